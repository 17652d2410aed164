// The game window through the system's window manager.
#include <windows.h>

#include "platform/clear_drawable.h"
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
    RECT before{};
    const bool hadClient = ::GetClientRect(window, &before) != FALSE;
    const bool placed = ::SetWindowPos(window, reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags) != FALSE;
    RECT after{};
    if (placed && hadClient && ::GetClientRect(window, &after) &&
        (after.right - after.left != before.right - before.left ||
         after.bottom - after.top != before.bottom - before.top)) {
        // GL takes a window's new size at a buffer swap: one now, before the host draws,
        // so that its very next frame fills the resized window. What it presents is black.
        HDC current = ::wglGetCurrentDC();
        if (current && ::wglGetCurrentContext() && ::WindowFromDC(current) == window) {
            ClearBackBufferToBlack();
            ::SwapBuffers(current);
        }
    }
    return placed;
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
