// The Windows build's GL header. The drawing code is written against the epoxy loader's
// header; Windows has no epoxy, so this stands in for the part the plug-in uses: the
// OpenGL 1.1 API of the system's opengl32, the constants above 1.1, the two entry points
// above 1.1 the plug-in calls (bound through wglGetProcAddress at first use), and the
// version and extension queries.
#pragma once

// Keep <windows.h> (and its macros) out of the drawing code: GL/gl.h needs only these.
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif

#include <GL/gl.h>
#include <GL/glext.h>

namespace tess::ogl::platform {

// The context's entry point of that name, or null (no context, or not offered).
void* GlEntryPoint(const char* name);

// The current context's version as major * 10 + minor (21 for 2.1), 0 without a context.
int GlVersion();

// Whether the current context's extension string names the extension.
bool GlHasExtension(const char* name);

// Calls go through these; an entry point that is not there makes the call do nothing.
void ActiveTexture(GLenum unit);
void WindowPos2f(GLfloat x, GLfloat y);
// Whether the current context offers glWindowPos2f (OpenGL 1.4; not the generic renderer).
bool HasWindowPos();
// The entry points belong to a context: they are looked up again once another is current.
void ForgetGlEntryPoints();

}  // namespace tess::ogl::platform

#define glActiveTexture ::tess::ogl::platform::ActiveTexture
#define glWindowPos2f ::tess::ogl::platform::WindowPos2f

inline int epoxy_gl_version() { return ::tess::ogl::platform::GlVersion(); }
inline bool epoxy_has_gl_extension(const char* name) { return ::tess::ogl::platform::GlHasExtension(name); }
