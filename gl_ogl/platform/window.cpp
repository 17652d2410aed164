/*
 * Keeps what the driver asks of the window manager and mirrors it onto the real window when one is
 * attached. Position and outer size are stored as given; the client area is derived from them by
 * removing a classic frame while framed is set. SetWindowPos updates the record first, then places
 * the native window and resizes the device context's drawable to the new client size. GetDC
 * creates the window's one device context on first use.
 */
#include "platform/window.h"

#include <algorithm>

#include "platform/gl_context.h"
#include "platform/x11_window.h"

namespace tess::ogl::platform {

namespace {
// Classic window frame sizes.
constexpr int kFrameWidth = 4;
constexpr int kFrameHeight = 4;
constexpr int kCaptionHeight = 19;
// The record's placement on the real window: the client area's size and place, the
// z-order, and a pop-up window that fills the screen as the full-screen state.
void PlaceNative(PlatformWindow& window, intptr_t insertAfter, uint32_t flags) {
    NativeWindow* native = window.native;
    if (insertAfter == kInsertTopmost) NativeSetAbove(native, true);
    if (insertAfter == kInsertNotTopmost) NativeSetAbove(native, false);
    // Resize and move use the client area derived from the record, not the outer values given to
    // SetWindowPos.
    if (!(flags & kPosNoSize)) NativeResize(native, window.ClientWidth(), window.ClientHeight());
    if (!(flags & kPosNoMove)) NativeMove(native, window.ClientX(), window.ClientY());
    // A pop-up without the full caption bits whose client area is at 0,0 and exactly the screen's
    // size is shown full screen; anything else clears that state. Example: popup style, unframed,
    // 1920x1080 at 0,0 on a 1920x1080 screen gives full screen; with framed set the client would
    // start at 4,23 and would not.
    const bool popup = (window.style & kStylePopup) && (window.style & kStyleCaption) != kStyleCaption;
    const bool coversScreen = window.ClientX() == 0 && window.ClientY() == 0 &&
                              window.ClientWidth() == native->screenWidth &&
                              window.ClientHeight() == native->screenHeight;
    NativeSetFullscreen(native, popup && coversScreen);
    if (flags & kPosShowWindow) NativeShow(native, true);
    NativeFlush(native);
}

}  // namespace

PlatformWindow::PlatformWindow() : PlatformWindow(640, 480) {}

// Outer size is the client size plus the frame: 640x480 gives 648 (640+4+4) by 507 (480+4+4+19).
PlatformWindow::PlatformWindow(int clientWidth, int clientHeight)
    : outerWidth(clientWidth + 2 * kFrameWidth),
      outerHeight(clientHeight + 2 * kFrameHeight + kCaptionHeight) {}

PlatformWindow::~PlatformWindow() = default;

int PlatformWindow::ClientWidth() const {
    // Clamped at 0, so an outer size smaller than the frame yields an empty client area, never a
    // negative one.
    return std::max(0, framed ? outerWidth - 2 * kFrameWidth : outerWidth);
}

int PlatformWindow::ClientHeight() const {
    return std::max(0, framed ? outerHeight - 2 * kFrameHeight - kCaptionHeight : outerHeight);
}

int PlatformWindow::ClientX() const { return framed ? x + kFrameWidth : x; }

int PlatformWindow::ClientY() const { return framed ? y + kFrameHeight + kCaptionHeight : y; }

int GetSystemMetric(Metric metric) {
    switch (metric) {
        case Metric::FrameWidth: return kFrameWidth;
        case Metric::FrameHeight: return kFrameHeight;
        case Metric::CaptionHeight: return kCaptionHeight;
    }
    return 0;
}

DeviceContext* GetDC(WindowHandle window) {
    if (!window) return nullptr;
    // Created on the first call and kept for the window's life, so every later call returns the
    // same device context.
    if (!window->dc) {
        window->dc = std::make_unique<DeviceContext>();
        window->dc->window = window;
    }
    return window->dc.get();
}

void SetWindowStyle(WindowHandle window, uint32_t style) {
    if (!window) return;
    window->style = style;
    // The frame follows the style at once on screen; the record's client area still
    // waits for a frame change, so the client keeps its place and size either way.
    if (window->native) NativeSetDecorated(window->native, (style & kStyleCaption) == kStyleCaption);
}

bool SetWindowPos(WindowHandle window, intptr_t insertAfter, int x, int y, int cx, int cy, uint32_t flags) {
    if (!window) return false;
    window->insertAfter = insertAfter;
    window->lastPosFlags = flags;
    ++window->setPosCalls;
    if (!(flags & kPosNoMove)) {
        window->x = x;
        window->y = y;
    }
    if (!(flags & kPosNoSize)) {
        window->outerWidth = cx;
        window->outerHeight = cy;
    }
    // Only this flag moves framed to the style; without it the client area is derived with the old
    // frame.
    if (flags & kPosFrameChanged) window->framed = (window->style & kStyleCaption) == kStyleCaption;
    if (flags & kPosShowWindow) window->visible = true;
    if (window->native) PlaceNative(*window, insertAfter, flags);
    // Runs after the record is updated, so the drawable takes the new client size.
    if (window->dc) window->dc->FollowWindowSize();
    return true;
}

void UpdateWindow(WindowHandle window) {
    if (!window) return;
    ++window->updateCalls;
    NativeFlush(window->native);
}

void ShowWindow(WindowHandle window, int command) {
    if (!window) return;
    window->showCommand = command;
    // Any nonzero command counts as shown.
    window->visible = command != 0;
    NativeShow(window->native, window->visible);
    NativeFlush(window->native);
}

void SetForegroundWindow(WindowHandle window) {
    if (!window) return;
    window->foreground = true;
    NativeRaise(window->native);
    NativeFlush(window->native);
}

}  // namespace tess::ogl::platform
