#include "platform/window.h"

#include <algorithm>

#include "platform/gl_context.h"

namespace tess::ogl::platform {

namespace {
// Classic window frame sizes.
constexpr int kFrameWidth = 4;
constexpr int kFrameHeight = 4;
constexpr int kCaptionHeight = 19;
}  // namespace

PlatformWindow::PlatformWindow() : PlatformWindow(640, 480) {}

PlatformWindow::PlatformWindow(int clientWidth, int clientHeight)
    : outerWidth(clientWidth + 2 * kFrameWidth),
      outerHeight(clientHeight + 2 * kFrameHeight + kCaptionHeight) {}

PlatformWindow::~PlatformWindow() = default;

int PlatformWindow::ClientWidth() const {
    return std::max(0, framed ? outerWidth - 2 * kFrameWidth : outerWidth);
}

int PlatformWindow::ClientHeight() const {
    return std::max(0, framed ? outerHeight - 2 * kFrameHeight - kCaptionHeight : outerHeight);
}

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
    if (!window->dc) {
        window->dc = std::make_unique<DeviceContext>();
        window->dc->window = window;
    }
    return window->dc.get();
}

void SetWindowStyle(WindowHandle window, uint32_t style) {
    if (window) window->style = style;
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
    if (flags & kPosFrameChanged) window->framed = (window->style & kStyleCaption) == kStyleCaption;
    if (flags & kPosShowWindow) window->visible = true;
    if (window->dc) window->dc->FollowWindowSize();
    return true;
}

void UpdateWindow(WindowHandle window) {
    if (window) ++window->updateCalls;
}

void ShowWindow(WindowHandle window, int command) {
    if (!window) return;
    window->showCommand = command;
    window->visible = command != 0;
}

void SetForegroundWindow(WindowHandle window) {
    if (window) window->foreground = true;
}

}  // namespace tess::ogl::platform
