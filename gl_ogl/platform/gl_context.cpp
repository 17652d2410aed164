#include "platform/gl_context.h"

// The X window arrives as a plain handle; Xlib's macros stay out of this file.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <vector>

#include "platform/clear_drawable.h"
#include "platform/x11_window.h"

namespace tess::ogl::platform {

struct RenderContext {
    EGLContext context = EGL_NO_CONTEXT;
    EGLDisplay display = EGL_NO_DISPLAY;
    DeviceContext* dc = nullptr;  // where it is current, if anywhere
};

namespace {

thread_local RenderContext* currentContext = nullptr;

constexpr int kResizeWaitMs = 2000;

// Displays are asked for through the extension entry point: the core EGL 1.5 entry
// aborts in some loaders before any display exists.
EGLDisplay PlatformDisplay(EGLenum platform, void* native) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return getPlatformDisplay ? getPlatformDisplay(platform, native, nullptr) : EGL_NO_DISPLAY;
}

EGLDisplay Ready(EGLDisplay d) {
    if (d != EGL_NO_DISPLAY && !eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
    if (d != EGL_NO_DISPLAY && !eglBindAPI(EGL_OPENGL_API)) return EGL_NO_DISPLAY;
    return d;
}

// The off-screen display, one for the process.
EGLDisplay OffscreenDisplay() {
    static EGLDisplay display = [] {
        EGLDisplay d = PlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
        if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        return Ready(d);
    }();
    return display;
}

const NativeWindow* NativeOf(const DeviceContext* dc) {
    if (!dc || dc->offscreen || !dc->window || !dc->window->native) return nullptr;
    return dc->window->native->display ? dc->window->native : nullptr;
}

// The display a window's drawable lives on: the window's X server when it has a real
// window, otherwise the off-screen one. The X one is asked for each time: the same
// connection gives the same display.
EGLDisplay DisplayFor(const DeviceContext* dc) {
    if (const NativeWindow* native = NativeOf(dc)) return Ready(PlatformDisplay(EGL_PLATFORM_X11_KHR, native->display));
    return OffscreenDisplay();
}

EGLDisplay CurrentDisplay() { return currentContext ? currentContext->display : OffscreenDisplay(); }

std::vector<EGLConfig> AllConfigs(EGLDisplay display) {
    EGLint count = 0;
    if (!eglGetConfigs(display, nullptr, 0, &count) || count <= 0) return {};
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglGetConfigs(display, configs.data(), count, &count)) return {};
    configs.resize(static_cast<size_t>(std::max(count, 0)));
    return configs;
}

EGLint Attrib(EGLDisplay display, EGLConfig config, EGLint name) {
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

EGLSurface MakePbuffer(EGLDisplay display, EGLConfig config, int width, int height) {
    const EGLint attribs[] = {EGL_WIDTH, std::max(1, width), EGL_HEIGHT, std::max(1, height), EGL_NONE};
    return eglCreatePbufferSurface(display, config, attribs);
}

}  // namespace

DeviceContext::~DeviceContext() {
    auto display = static_cast<EGLDisplay>(this->display);
    if (current) {
        if (current == currentContext) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            currentContext = nullptr;
        }
        current->dc = nullptr;
    }
    if (surface) eglDestroySurface(display, static_cast<EGLSurface>(surface));
}

void DeviceContext::FollowWindowSize() {
    if (!config || !window || !this->display) return;
    const int w = std::max(1, window->ClientWidth());
    const int h = std::max(1, window->ClientHeight());
    if (surface && w == surfaceWidth && h == surfaceHeight) return;
    auto display = static_cast<EGLDisplay>(this->display);
    if (const NativeWindow* native = NativeOf(this)) {
        // A window's drawable follows the window by itself.
        if (!surface) {
            const EGLint attribs[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};
            EGLSurface made = eglCreateWindowSurface(display, static_cast<EGLConfig>(config),
                                                     static_cast<EGLNativeWindowType>(native->window), attribs);
            if (made == EGL_NO_SURFACE) return;
            surface = made;
        } else if (NativeWaitSize(const_cast<NativeWindow*>(native), w, h, kResizeWaitMs) && current &&
                   current == currentContext) {
            // GL takes a window's new size at a buffer swap: one now, before the host
            // draws, so that its very next frame fills the resized window. What it
            // presents is black.
            ClearBackBufferToBlack();
            eglSwapBuffers(display, static_cast<EGLSurface>(surface));
        }
        surfaceWidth = w;
        surfaceHeight = h;
        return;
    }
    EGLSurface fresh = MakePbuffer(display, static_cast<EGLConfig>(config), w, h);
    if (fresh == EGL_NO_SURFACE) return;
    if (current && current == currentContext) eglMakeCurrent(display, fresh, fresh, current->context);
    if (surface) eglDestroySurface(display, static_cast<EGLSurface>(surface));
    surface = fresh;
    surfaceWidth = w;
    surfaceHeight = h;
}

namespace {

int BestFormat(const DeviceContext* dc, const PixelFormatDescriptor& descriptor) {
    EGLDisplay display = DisplayFor(dc);
    if (display == EGL_NO_DISPLAY) return 0;
    const NativeWindow* native = NativeOf(dc);
    const EGLint surfaceBit = native ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT;
    const std::vector<EGLConfig> configs = AllConfigs(display);
    // Closest match: colour first, then depth at least as asked (else the deepest),
    // then the least stencil that is enough.
    long bestScore = -1;
    int best = 0;
    for (size_t i = 0; i < configs.size(); ++i) {
        EGLConfig c = configs[i];
        if (!(Attrib(display, c, EGL_SURFACE_TYPE) & surfaceBit)) continue;
        // A window's format must draw in the window's own visual.
        if (native && static_cast<unsigned long>(Attrib(display, c, EGL_NATIVE_VISUAL_ID)) != native->visualId) continue;
        if (!(Attrib(display, c, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT)) continue;
        if (Attrib(display, c, EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER) continue;
        const EGLint r = Attrib(display, c, EGL_RED_SIZE), g = Attrib(display, c, EGL_GREEN_SIZE),
                     b = Attrib(display, c, EGL_BLUE_SIZE), a = Attrib(display, c, EGL_ALPHA_SIZE);
        if (r != 8 || g != 8 || b != 8) continue;
        const EGLint depth = Attrib(display, c, EGL_DEPTH_SIZE);
        const EGLint stencil = Attrib(display, c, EGL_STENCIL_SIZE);
        long score = 0;
        if (a == (descriptor.colorBits >= 32 ? 8 : 0)) score += 1000000;
        score += depth >= descriptor.depthBits ? 100000 - (depth - descriptor.depthBits) * 100 : depth * 100;
        score += stencil >= descriptor.stencilBits ? 100 - (stencil - descriptor.stencilBits) : 0;
        if (Attrib(display, c, EGL_SAMPLES) == 0) score += 10;
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(i) + 1;
        }
    }
    return best;
}

}  // namespace

int ChoosePixelFormat(DeviceContext* dc, const PixelFormatDescriptor& descriptor) {
    if (!dc) return 0;
    const int chosen = BestFormat(dc, descriptor);
    // A real window that GL cannot draw in (a visual without 8-bit colour, a server that
    // cannot take it): the game still runs, drawn off screen.
    if (chosen == 0 && NativeOf(dc) && dc->pixelFormat == 0) {
        dc->offscreen = true;
        return BestFormat(dc, descriptor);
    }
    return chosen;
}

bool SetPixelFormat(DeviceContext* dc, int pixelFormat, const PixelFormatDescriptor& descriptor) {
    if (!dc || pixelFormat <= 0) return false;
    // A window's pixel format is set once.
    if (dc->pixelFormat != 0) return dc->pixelFormat == pixelFormat;
    EGLDisplay display = DisplayFor(dc);
    if (display == EGL_NO_DISPLAY) return false;
    const std::vector<EGLConfig> configs = AllConfigs(display);
    if (static_cast<size_t>(pixelFormat) > configs.size()) return false;
    dc->display = display;
    dc->pixelFormat = pixelFormat;
    dc->config = configs[static_cast<size_t>(pixelFormat) - 1];
    dc->descriptor = descriptor;
    dc->FollowWindowSize();
    return dc->surface != nullptr;
}

ContextHandle CreateContext(DeviceContext* dc) {
    if (!dc || !dc->config || !dc->display) return nullptr;
    auto display = static_cast<EGLDisplay>(dc->display);
    EGLContext context = eglCreateContext(display, static_cast<EGLConfig>(dc->config), EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return nullptr;
    auto* handle = new RenderContext;
    handle->context = context;
    handle->display = display;
    return handle;
}

bool MakeCurrent(DeviceContext* dc, ContextHandle context) {
    if (!context) {
        EGLDisplay display = CurrentDisplay();
        if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (currentContext && currentContext->dc) currentContext->dc->current = nullptr;
        if (currentContext) currentContext->dc = nullptr;
        currentContext = nullptr;
        return true;
    }
    // A context draws only on drawables of its own display.
    if (!dc || !dc->surface || dc->display != context->display) return false;
    auto surface = static_cast<EGLSurface>(dc->surface);
    if (!eglMakeCurrent(context->display, surface, surface, context->context)) return false;
    if (currentContext && currentContext != context && currentContext->dc) currentContext->dc->current = nullptr;
    if (currentContext && currentContext != context) currentContext->dc = nullptr;
    currentContext = context;
    context->dc = dc;
    dc->current = context;
    return true;
}

bool DeleteContext(ContextHandle context) {
    if (!context) return false;
    EGLDisplay display = context->display;
    if (context == currentContext) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        currentContext = nullptr;
    }
    if (context->dc) context->dc->current = nullptr;
    eglDestroyContext(display, context->context);
    delete context;
    return true;
}

bool SwapBuffers(DeviceContext* dc) {
    if (!dc || !dc->surface) return false;
    ++dc->swapCount;
    // A pbuffer has one buffer: presenting keeps the finished frame readable. A window
    // shows its back buffer.
    return eglSwapBuffers(static_cast<EGLDisplay>(dc->display), static_cast<EGLSurface>(dc->surface)) == EGL_TRUE;
}

bool SetSwapInterval(int interval) {
    if (!currentContext) return false;
    return eglSwapInterval(currentContext->display, interval) == EGL_TRUE;
}

bool HasCurrentContext() { return currentContext != nullptr; }

ContextHandle CurrentContext() { return currentContext; }

DeviceContext* ContextDevice(ContextHandle context) { return context ? context->dc : nullptr; }

}  // namespace tess::ogl::platform
