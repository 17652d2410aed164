/*
 * Creates and deletes the two GL buffer names of a MatrixBuffers, looking up glGenBuffers and
 * glDeleteBuffers per platform. The constructor records the context that was current when the
 * names were made. The destructor deletes them only while that same context is current, and
 * otherwise leaves them to go with their context.
 */
#include "matrix_buffers.h"

#include <epoxy/gl.h>

namespace tess::ogl {

namespace {

// Buffer objects are OpenGL 1.5; Windows' opengl32 exports only 1.1, so there they come
// from the context.
#ifdef _WIN32
PFNGLGENBUFFERSPROC GenBuffersEntry() {
    return reinterpret_cast<PFNGLGENBUFFERSPROC>(platform::GlEntryPoint("glGenBuffers"));
}
PFNGLDELETEBUFFERSPROC DeleteBuffersEntry() {
    return reinterpret_cast<PFNGLDELETEBUFFERSPROC>(platform::GlEntryPoint("glDeleteBuffers"));
}
#else
// libepoxy reports GL 1.5 as 15, so any older context gets no entry point and the names stay 0.
PFNGLGENBUFFERSPROC GenBuffersEntry() { return epoxy_gl_version() >= 15 ? glGenBuffers : nullptr; }
PFNGLDELETEBUFFERSPROC DeleteBuffersEntry() { return epoxy_gl_version() >= 15 ? glDeleteBuffers : nullptr; }
#endif

}  // namespace

MatrixBuffers::MatrixBuffers() {
    matrix.SetIdentity();
    if (!platform::HasCurrentContext()) return;
    const PFNGLGENBUFFERSPROC generate = GenBuffersEntry();
    if (!generate) return;
    GLuint names[2] = {0, 0};
    generate(2, names);
    buffers = {names[0], names[1]};
    owner_ = platform::CurrentContext();
}

MatrixBuffers::~MatrixBuffers() {
    // owner_ is still null when no names were made (no context or no entry point), so there is
    // nothing to delete then.
    if (owner_ == nullptr || platform::CurrentContext() != owner_) return;
    const PFNGLDELETEBUFFERSPROC remove = DeleteBuffersEntry();
    if (!remove) return;
    const GLuint names[2] = {buffers[0], buffers[1]};
    remove(2, names);
}

}  // namespace tess::ogl
