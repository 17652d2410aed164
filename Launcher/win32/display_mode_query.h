// The display's modes and the desktop size, from the system.
#pragma once

#include <windows.h>

#include <vector>

#include "display_modes.h"

namespace launcher::win32 {

// EnumDisplaySettingsA over the current display, mode 0 upwards, until it fails.
std::vector<DisplayMode> SystemDisplayModes();
// HORZRES and VERTRES of the window's device context.
DisplayMode DesktopSize(HWND hwnd);

}  // namespace launcher::win32
