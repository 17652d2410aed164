// Pixel formats, rendering contexts and presenting, over EGL. The drawable of a
// window is an off-screen pbuffer of the window's client size, which follows the
// window when SetWindowPos resizes it; a window the host made on a real X server is
// drawn into itself, double-buffered.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace tess::ogl::platform {

inline constexpr uint32_t kPfdDoubleBuffer = 0x00000001u;
inline constexpr uint32_t kPfdDrawToWindow = 0x00000004u;
inline constexpr uint32_t kPfdSupportOpenGL = 0x00000020u;
inline constexpr uint8_t kPfdTypeRgba = 0;

struct PixelFormatDescriptor {
    uint16_t size = 0;
    uint16_t version = 0;
    uint32_t flags = 0;
    uint8_t pixelType = 0;
    uint8_t colorBits = 0;
    uint8_t depthBits = 0;
    uint8_t stencilBits = 0;
};

struct RenderContext;
using ContextHandle = RenderContext*;

#if !defined(_WIN32)  // on Windows the device context is the system's HDC
struct DeviceContext {
    WindowHandle window = nullptr;
    int pixelFormat = 0;         // 1-based, 0 before SetPixelFormat
    void* display = nullptr;     // EGLDisplay of that format and the drawable
    void* config = nullptr;      // EGLConfig of that format
    void* surface = nullptr;     // EGLSurface: the pbuffer or the real window
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    ContextHandle current = nullptr;
    // The window is real but GL cannot draw in it: its drawable is off screen.
    bool offscreen = false;
    PixelFormatDescriptor descriptor;
    int swapCount = 0;

    ~DeviceContext();
    // Makes the drawable match the window's client size (at least 1x1).
    void FollowWindowSize();
};
#endif

// 0 when no format fits (no GL display, for example). A real window GL cannot draw in
// gets an off-screen format.
int ChoosePixelFormat(DeviceContext* dc, const PixelFormatDescriptor& descriptor);
bool SetPixelFormat(DeviceContext* dc, int pixelFormat, const PixelFormatDescriptor& descriptor);
// Null when the device context has no pixel format or the context cannot be made.
ContextHandle CreateContext(DeviceContext* dc);
bool MakeCurrent(DeviceContext* dc, ContextHandle context);
// Releases the context; when it is current, nothing is current afterwards.
bool DeleteContext(ContextHandle context);
bool SwapBuffers(DeviceContext* dc);
// False when the interval cannot be set (no current context).
bool SetSwapInterval(int interval);

// Whether a context of this layer is current on the calling thread.
bool HasCurrentContext();
// The context current on the calling thread, or null.
ContextHandle CurrentContext();
// The device context a context was last made current with, or null.
DeviceContext* ContextDevice(ContextHandle context);

}  // namespace tess::ogl::platform
