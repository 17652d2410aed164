// The game window as this plug-in sees it: a record that keeps what the driver
// asks of the window manager (style, placement, size, visibility), and the
// window's device context, which carries the drawable the GL context renders to.
// When the host gave the record a real window, the calls act on that window as well.
#pragma once

#include <cstdint>
#include <memory>

#if defined(_WIN32)
struct HWND__;
struct HDC__;
#endif

namespace tess::ogl::platform {

// Window styles.
inline constexpr uint32_t kStylePopup = 0x80000000u;
inline constexpr uint32_t kStyleCaption = 0x00C00000u;
inline constexpr uint32_t kStyleSysMenu = 0x00080000u;

// Z-order targets of SetWindowPos.
inline constexpr intptr_t kInsertTopmost = -1;
inline constexpr intptr_t kInsertNotTopmost = -2;

// SetWindowPos flags.
inline constexpr uint32_t kPosNoSize = 0x0001;
inline constexpr uint32_t kPosNoMove = 0x0002;
inline constexpr uint32_t kPosNoRedraw = 0x0008;
inline constexpr uint32_t kPosFrameChanged = 0x0020;
inline constexpr uint32_t kPosShowWindow = 0x0040;

// ShowWindow commands.
inline constexpr int kShowNormal = 1;

// System metrics the driver asks for.
enum class Metric { FrameWidth, FrameHeight, CaptionHeight };

#if defined(_WIN32)
// On Windows the window and its device context are the system's own handles (HWND, HDC).
using PlatformWindow = ::HWND__;
using DeviceContext = ::HDC__;
#else
struct DeviceContext;
struct NativeWindow;

struct PlatformWindow {
    PlatformWindow();
    PlatformWindow(int clientWidth, int clientHeight);
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    uint32_t style = kStyleCaption | kStyleSysMenu;
    // Whether the non-client frame (border and caption) is present. The frame is
    // recomputed from the style only when SetWindowPos is told the frame changed.
    bool framed = true;
    int x = 0;
    int y = 0;
    int outerWidth = 0;
    int outerHeight = 0;
    intptr_t insertAfter = 0;
    uint32_t lastPosFlags = 0;
    int setPosCalls = 0;
    bool visible = false;
    int showCommand = 0;
    bool foreground = false;
    int updateCalls = 0;
    std::unique_ptr<DeviceContext> dc;
    // The real window on screen, when the host made one (not owned): the calls below act
    // on it too, and the GL drawable is that window.
    NativeWindow* native = nullptr;

    int ClientWidth() const;
    int ClientHeight() const;
    // The client area's top-left corner on the screen.
    int ClientX() const;
    int ClientY() const;
};
#endif

using WindowHandle = PlatformWindow*;

int GetSystemMetric(Metric metric);

// The window's one device context (class-style DC: the same one on every call).
// Null for a null window.
DeviceContext* GetDC(WindowHandle window);

void SetWindowStyle(WindowHandle window, uint32_t style);
bool SetWindowPos(WindowHandle window, intptr_t insertAfter, int x, int y, int cx, int cy, uint32_t flags);
void UpdateWindow(WindowHandle window);
void ShowWindow(WindowHandle window, int command);
void SetForegroundWindow(WindowHandle window);

}  // namespace tess::ogl::platform
