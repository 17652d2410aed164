// The game window through the system's window manager.
#include <windows.h>

#include "platform/window.h"

namespace tess::ogl::platform {

int GetSystemMetric(Metric metric) {
    switch (metric) {
        case Metric::FrameWidth:
            return ::GetSystemMetrics(SM_CXFRAME);
        case Metric::FrameHeight:
            return ::GetSystemMetrics(SM_CYFRAME);
        case Metric::CaptionHeight:
            return ::GetSystemMetrics(SM_CYCAPTION);
    }
    return 0;
}

DeviceContext* GetDC(WindowHandle window) { return window ? ::GetDC(window) : nullptr; }

void SetWindowStyle(WindowHandle window, uint32_t style) {
    if (window) ::SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(style));
}

bool SetWindowPos(WindowHandle window, intptr_t insertAfter, int x, int y, int cx, int cy, uint32_t flags) {
    if (!window) return false;
    return ::SetWindowPos(window, reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags) != FALSE;
}

void UpdateWindow(WindowHandle window) {
    if (window) ::UpdateWindow(window);
}

void ShowWindow(WindowHandle window, int command) {
    if (window) ::ShowWindow(window, command);
}

void SetForegroundWindow(WindowHandle window) {
    if (window) ::SetForegroundWindow(window);
}

}  // namespace tess::ogl::platform
