// The plug-in's exported functions, plain and unmangled, found by name by the host.
#pragma once

#include "gl_driver.h"

#if defined(_WIN32)
#define TESS_OGL_EXPORT  // the module-definition file names the exports
#else
#define TESS_OGL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// A new driver, or null when it cannot be allocated. Makes no window or GL call.
TESS_OGL_EXPORT tess::ogl::GlDriver* CreateGl();
// Destroys and frees the driver through slot 0; null is ignored.
TESS_OGL_EXPORT void DestroyGl(tess::ogl::GlDriver* driver);
TESS_OGL_EXPORT void InitGl();
}
