/*
 * Keeps every requested display change in one list for the whole process and always reports
 * success. DisplayChanges reads the list and ClearDisplayChanges empties it.
 */
#include "platform/display.h"

namespace tess::ogl::platform {

namespace {
std::vector<DisplayChange>& Changes() {
    static std::vector<DisplayChange> changes;
    return changes;
}
}  // namespace

int ChangeDisplaySettings(const DisplayMode& mode, uint32_t flags) {
    Changes().push_back({mode, flags});
    return 0;
}

const std::vector<DisplayChange>& DisplayChanges() { return Changes(); }

void ClearDisplayChanges() { Changes().clear(); }

}  // namespace tess::ogl::platform
