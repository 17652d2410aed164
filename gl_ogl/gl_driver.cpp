#include "gl_driver.h"

#include <new>

namespace tess::ogl {

void* GlDriver::Destroy(uint32_t flags) {
    // The base part holds nothing to release. A derived driver that frees itself
    // overrides this slot; here only raw storage can be handed back.
    if (flags & kFreeObject) ::operator delete(static_cast<void*>(this));
    return this;
}

void GlDriver::Reserved3() {}

bool GlDriver::Initialize(const HostWindow*, DisplayFormat*) { return true; }

void GlDriver::SetClearColor(uint32_t) {}

void GlDriver::Reserved7(uint32_t) {}

void GlDriver::RequestScreenshot(const char*) {}

void GlDriver::DrawLine(int32_t, int32_t, int32_t, int32_t, uint32_t) {}

void GlDriver::DrawRect(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) {}

void GlDriver::DrawCircle(int32_t, int32_t, int32_t, uint32_t, bool) {}

void GlDriver::DrawImage16(const HostImage16*) {}

bool GlDriver::ApplyEffect(uint32_t, const void*) { return false; }

}  // namespace tess::ogl
