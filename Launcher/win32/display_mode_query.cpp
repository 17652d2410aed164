/*
 * Reads the current display's modes and the desktop's pixel size from Win32 as DisplayMode values.
 */
#include "display_mode_query.h"

namespace launcher::win32 {

std::vector<DisplayMode> SystemDisplayModes() {
    std::vector<DisplayMode> modes;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        modes.push_back({static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight)});
    return modes;
}

DisplayMode DesktopSize(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    DisplayMode size{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    ReleaseDC(hwnd, dc);
    return size;
}

}  // namespace launcher::win32
