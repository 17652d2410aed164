/*
 * Builds and tears down the OpenGL driver object and answers the host's simplest slots:
 * destruction, driver info, the reserved slots and the clear colour. Each slot runs its work
 * through GuardSlot, and the slots that return a value also pass a second lambda giving a fixed
 * answer. Teardown releases GL objects while the driver's own context is current, then deletes
 * that context and makes current again whatever context was current before.
 */
#include "ogl_driver.h"

#include <epoxy/gl.h>

#include "process_state.h"
#include "slot_guard.h"

namespace tess::ogl {

ProjectionSet::ProjectionSet() {
    perspective.SetIdentity();
    orthoScreen.SetIdentity();
}

OglDriver::OglDriver() {
    view.SetIdentity();
    model.SetIdentity();
    // The first record is the current one at depth 0, so currentArrays is never null once
    // constructed.
    currentArrays = &vertexArrays[0];
}

OglDriver::~OglDriver() { Teardown(); }

void OglDriver::Teardown() {
    background.reset();
    ClearLights(globalLights);
    ClearLights(pointLights);
    if (context) {
        // GL objects go before their context; another driver's context may be the
        // current one, so ours is made current for the release and the other restored.
        platform::ContextHandle ours = context;
        platform::ContextHandle previous = platform::CurrentContext();
        platform::DeviceContext* previousDc = platform::ContextDevice(previous);
        // Switching fails quietly when dc is null or unusable; the check below then skips the GL
        // releases instead of touching another context's objects.
        if (previous != ours && dc) platform::MakeCurrent(dc, ours);
        if (platform::CurrentContext() == ours) {
            starboxFaces.Release();
            imageTextures.Release();
        }
        platform::DeleteContext(ours);
        context = nullptr;
        // previousDc was looked up before our context was deleted, so restoring the earlier
        // context does not depend on ours.
        if (previous && previous != ours && previousDc) platform::MakeCurrent(previousDc, previous);
    }
    spareLights.clear();
    globalLights.shrink_to_fit();
    pointLights.shrink_to_fit();
    spareLights.shrink_to_fit();
    screenshotName.reset();
    // The archive closes when the object's members are destroyed, after this.
}

// With kFreeObject the storage is freed as well; otherwise only the destructor runs and the
// storage stays with the caller. The address is saved first because this object is gone by the
// return.
void* OglDriver::Destroy(uint32_t flags) {
    void* self = this;
    GuardSlot("Destroy", [&] {
        if (flags & kFreeObject) {
            delete this;
        } else {
            this->~OglDriver();
        }
    });
    return self;
}

DriverInfo* OglDriver::GetDriverInfo(DriverInfo* out) {
    GuardSlot("GetDriverInfo", [&] { *out = DriverInfo{banner, 0, 4, 0}; });
    return out;
}

// The reserved slots give the host fixed answers.
bool OglDriver::Reserved2(uint32_t) {
    return GuardSlot(
        "Reserved2", [] { return true; }, [] { return true; });
}
void OglDriver::Reserved5(uint32_t) {
    GuardSlot("Reserved5", [] {});
}
int32_t OglDriver::Reserved8(uint32_t) {
    return GuardSlot(
        "Reserved8", [] { return 0; }, [] { return 0; });
}
void OglDriver::Reserved9(uint32_t) {
    GuardSlot("Reserved9", [] {});
}
int32_t OglDriver::Reserved10(uint32_t) {
    return GuardSlot(
        "Reserved10", [] { return 0; }, [] { return 0; });
}
void OglDriver::Reserved11(uint32_t) {
    GuardSlot("Reserved11", [] {});
}
bool OglDriver::Reserved15() {
    return GuardSlot(
        "Reserved15", [] { return true; }, [] { return true; });
}
void OglDriver::Reserved16(uint32_t, uint32_t) {
    GuardSlot("Reserved16", [] {});
}

void OglDriver::SetClearColor(uint32_t colour) {
    GuardSlot("SetClearColor", [&] {
        if (!GlReady()) return;
        // The colour is 16-bit 5-6-5, each field widened to 8 bits by shifting. For example,
        // 0xFFFF gives 248, 252 and 248, so even white clears to about 0.97, 0.99 and 0.97, with
        // alpha 0.
        const float red = static_cast<float>((colour >> 8) & 0xF8);
        const float green = static_cast<float>((colour >> 3) & 0xFC);
        const float blue = static_cast<float>((colour & 0x1F) << 3);
        glClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, 0.0f);
    });
}

}  // namespace tess::ogl
