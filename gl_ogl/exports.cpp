/*
 * Exported plug-in entry points, each wrapped in GuardSlot under its own name; creation uses
 * nothrow new, so a failed allocation returns null rather than throwing.
 */
#include "exports.h"

#include <new>

#include "ogl_driver.h"
#include "slot_guard.h"

extern "C" {

tess::ogl::GlDriver* CreateGl() {
    return tess::ogl::GuardSlot(
        "CreateGl", []() -> tess::ogl::GlDriver* { return new (std::nothrow) tess::ogl::OglDriver; },
        []() -> tess::ogl::GlDriver* { return nullptr; });
}

void DestroyGl(tess::ogl::GlDriver* driver) {
    tess::ogl::GuardSlot("DestroyGl", [&] {
        if (driver) driver->Destroy(tess::ogl::kFreeObject);
    });
}

void InitGl() {}
}
