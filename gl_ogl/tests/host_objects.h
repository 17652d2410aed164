// The host's objects that lead the plug-in to a material, reached through their tables of
// virtual operations in the host's convention. Without the test framework: the Windows
// stand-ins use them too.
#pragma once

#include <cstdint>

#include "polygons.h"

namespace tess::ogl::testing {

// The host's material holder: operation 3 yields the material, which it also keeps
// at byte 0x18. Its operations use the host's convention, as the plug-in calls them.
class HostHolder {
public:
    explicit HostHolder(const Material* m) : material(m) {}
    virtual void TESS_HOST_METHOD Op0() {}
    virtual void TESS_HOST_METHOD Op1() {}
    virtual void TESS_HOST_METHOD Op2() {}
    virtual const Material* TESS_HOST_METHOD Op3() { return material; }

    uint8_t pad[kHolderMaterialOffset - sizeof(void*)] = {};
    const Material* material;
};

// The host object of a polygon: operation 2 yields its holder; operation 3 is counted.
class HostObject {
public:
    explicit HostObject(const Material* m) : holder(m) {}
    virtual void TESS_HOST_METHOD Op0() {}
    virtual void TESS_HOST_METHOD Op1() {}
    virtual HostHolder* TESS_HOST_METHOD Op2() { return &holder; }
    virtual void TESS_HOST_METHOD Op3() { ++op3Calls; }

    HostHolder holder;
    int op3Calls = 0;
};

}  // namespace tess::ogl::testing
