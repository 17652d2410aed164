// Pixel formats, rendering contexts and presenting through WGL and GDI.
#include <windows.h>

#include <cstring>
#include <new>

#include "epoxy/gl.h"
#include "platform/gl_context.h"

namespace tess::ogl::platform {

// Wraps the WGL context so a handle can report, through ContextDevice, the HDC it was last made
// current with; dc stays null until a MakeCurrent succeeds.
struct RenderContext {
    HGLRC glrc = nullptr;
    HDC dc = nullptr;  // where it was last made current
};

namespace {

// The host runs every call on its one game thread.
RenderContext* currentContext = nullptr;

using SwapIntervalProc = BOOL(WINAPI*)(int);

// Copies the layer's descriptor into a zeroed system descriptor, so every system field the layer
// has no member for is zero.
PIXELFORMATDESCRIPTOR ToSystem(const PixelFormatDescriptor& d) {
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    pfd.nSize = d.size;
    pfd.nVersion = d.version;
    pfd.dwFlags = d.flags;
    pfd.iPixelType = d.pixelType;
    pfd.cColorBits = d.colorBits;
    pfd.cDepthBits = d.depthBits;
    pfd.cStencilBits = d.stencilBits;
    return pfd;
}

static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor the driver asks for is 40 bytes");

}  // namespace

int ChoosePixelFormat(DeviceContext* dc, const PixelFormatDescriptor& descriptor) {
    if (!dc) return 0;
    const PIXELFORMATDESCRIPTOR pfd = ToSystem(descriptor);
    return ::ChoosePixelFormat(dc, &pfd);
}

bool SetPixelFormat(DeviceContext* dc, int pixelFormat, const PixelFormatDescriptor& descriptor) {
    if (!dc || pixelFormat <= 0) return false;
    const PIXELFORMATDESCRIPTOR pfd = ToSystem(descriptor);
    return ::SetPixelFormat(dc, pixelFormat, &pfd) != FALSE;
}

ContextHandle CreateContext(DeviceContext* dc) {
    if (!dc) return nullptr;
    HGLRC glrc = ::wglCreateContext(dc);
    if (!glrc) return nullptr;
    // On allocation failure the WGL context just made is deleted again, so a null result leaves
    // nothing behind.
    auto* handle = new (std::nothrow) RenderContext;
    if (!handle) {
        ::wglDeleteContext(glrc);
        return nullptr;
    }
    handle->glrc = glrc;
    return handle;
}

bool MakeCurrent(DeviceContext* dc, ContextHandle context) {
    // Runs on every call, even one that fails, because the bound entry points belong to whichever
    // context was current.
    ForgetGlEntryPoints();
    // A null context releases whatever is current and always reports success.
    if (!context) {
        ::wglMakeCurrent(nullptr, nullptr);
        currentContext = nullptr;
        return true;
    }
    // A null dc fails before WGL is asked; currentContext and the context's dc change only when
    // the call succeeds.
    if (!dc || !::wglMakeCurrent(dc, context->glrc)) return false;
    currentContext = context;
    context->dc = dc;
    return true;
}

bool DeleteContext(ContextHandle context) {
    if (!context) return false;
    // Deleting the current context releases it first, so currentContext never keeps a freed handle
    // and later entry-point lookups start afresh.
    if (context == currentContext) {
        ::wglMakeCurrent(nullptr, nullptr);
        currentContext = nullptr;
        ForgetGlEntryPoints();
    }
    // The handle is freed even when wglDeleteContext fails; the result only reports that failure.
    const bool deleted = ::wglDeleteContext(context->glrc) != FALSE;
    delete context;
    return deleted;
}

bool SwapBuffers(DeviceContext* dc) { return dc && ::SwapBuffers(dc) != FALSE; }

// Needs a current context because the extension's entry point is looked up through it; false too
// when the context does not offer it.
bool SetSwapInterval(int interval) {
    if (!currentContext) return false;
    // Through the same filter as the GL entry points: opengl32 may answer a small integer.
    auto setInterval = reinterpret_cast<SwapIntervalProc>(GlEntryPoint("wglSwapIntervalEXT"));
    return setInterval && setInterval(interval) != FALSE;
}

bool HasCurrentContext() { return currentContext != nullptr; }

ContextHandle CurrentContext() { return currentContext; }

// Null for a null handle and for a context never made current.
DeviceContext* ContextDevice(ContextHandle context) { return context ? context->dc : nullptr; }

}  // namespace tess::ogl::platform
