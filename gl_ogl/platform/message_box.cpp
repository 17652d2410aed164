/*
 * Records every message box in one process-wide list, prints its caption and text to standard
 * error and answers OK at once; a null text or caption becomes empty, and the list grows until
 * ClearMessageBoxes empties it.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace tess::ogl::platform {

namespace {
std::vector<MessageBoxRecord>& Boxes() {
    static std::vector<MessageBoxRecord> boxes;
    return boxes;
}
}  // namespace

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    MessageBoxRecord box{owner, text ? text : "", caption ? caption : "", type};
    std::fprintf(stderr, "tess_ogl message box [%s]: %s\n", box.caption.c_str(), box.text.c_str());
    Boxes().push_back(std::move(box));
    return kAnswerOk;
}

const std::vector<MessageBoxRecord>& MessageBoxes() { return Boxes(); }

void ClearMessageBoxes() { Boxes().clear(); }

}  // namespace tess::ogl::platform
