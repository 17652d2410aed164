// Full-screen display modes through the system.
#include <windows.h>
// The layer's own function has the plain name; the system's is called by its A name.
#undef ChangeDisplaySettings

#include <cstring>

#include "platform/display.h"

namespace tess::ogl::platform {

int ChangeDisplaySettings(const DisplayMode& mode, uint32_t flags) {
    DEVMODEA devmode;
    std::memset(&devmode, 0, sizeof devmode);
    // The record's size as the caller gives it, never more than the system's record.
    devmode.dmSize = static_cast<WORD>(mode.size <= sizeof devmode ? mode.size : sizeof devmode);
    devmode.dmFields = mode.fields;
    devmode.dmBitsPerPel = mode.bitsPerPel;
    devmode.dmPelsWidth = mode.pelsWidth;
    devmode.dmPelsHeight = mode.pelsHeight;
    return static_cast<int>(::ChangeDisplaySettingsA(&devmode, flags));
}

}  // namespace tess::ogl::platform
