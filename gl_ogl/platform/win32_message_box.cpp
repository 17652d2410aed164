// Message boxes through the system; the call returns when the player has closed the box.
#include <windows.h>

#include "platform/message_box.h"

namespace tess::ogl::platform {

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    return ::MessageBoxA(owner, text ? text : "", caption ? caption : "", type);
}

}  // namespace tess::ogl::platform
