// GL entry points above 1.1, the version and the extension list of the current context.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "epoxy/gl.h"
#include "platform/gl_context.h"

namespace tess::ogl::platform {

namespace {

// opengl32 answers some names with small integers instead of null when it has no entry.
bool IsEntry(PROC p) {
    const auto v = reinterpret_cast<intptr_t>(p);
    return v < -1 || v > 3;
}

// An entry point of the current context, looked up once (a missing one too: the system's
// 1.1 renderer lacks glWindowPos2f, and the pixel writes ask for it at every draw).
template <typename Proc>
struct Entry {
    Proc proc = nullptr;
    bool looked = false;
};

template <typename Proc>
Proc Bound(Entry<Proc>& entry, const char* name) {
    if (!entry.looked && HasCurrentContext()) {
        entry.proc = reinterpret_cast<Proc>(GlEntryPoint(name));
        entry.looked = true;
    }
    return entry.proc;
}

Entry<PFNGLACTIVETEXTUREPROC> activeTexture;
Entry<PFNGLWINDOWPOS2FPROC> windowPos2f;

}  // namespace

void* GlEntryPoint(const char* name) {
    if (!name || !HasCurrentContext()) return nullptr;
    PROC p = ::wglGetProcAddress(name);
    return IsEntry(p) ? reinterpret_cast<void*>(p) : nullptr;
}

int GlVersion() {
    if (!HasCurrentContext()) return 0;
    const char* text = reinterpret_cast<const char*>(::glGetString(GL_VERSION));
    if (!text) return 0;
    char* end = nullptr;
    const long major = std::strtol(text, &end, 10);
    long minor = 0;
    if (end && *end == '.') minor = std::strtol(end + 1, nullptr, 10);
    if (major < 0 || major > 99 || minor < 0 || minor > 9) return 0;
    return static_cast<int>(major * 10 + minor);
}

bool GlHasExtension(const char* name) {
    if (!name || !*name || !HasCurrentContext()) return false;
    const char* list = reinterpret_cast<const char*>(::glGetString(GL_EXTENSIONS));
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    // Whole words only: GL_EXT_foo must not match GL_EXT_foo_bar.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

void ActiveTexture(GLenum unit) {
    if (auto f = Bound(activeTexture, "glActiveTexture")) f(unit);
}

void WindowPos2f(GLfloat x, GLfloat y) {
    if (auto f = Bound(windowPos2f, "glWindowPos2f")) f(x, y);
}

bool HasWindowPos() { return Bound(windowPos2f, "glWindowPos2f") != nullptr; }

void ForgetGlEntryPoints() {
    activeTexture = {};
    windowPos2f = {};
}

}  // namespace tess::ogl::platform
