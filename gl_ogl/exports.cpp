#include "exports.h"

#include <new>

#include "ogl_driver.h"

extern "C" {

tess::ogl::GlDriver* CreateGl() { return new (std::nothrow) tess::ogl::OglDriver; }

void DestroyGl(tess::ogl::GlDriver* driver) {
    if (driver) driver->Destroy(tess::ogl::kFreeObject);
}

void InitGl() {}

}
