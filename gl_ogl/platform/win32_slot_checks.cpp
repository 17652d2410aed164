// Compile-time checks of the Windows build: every one of the 41 operations the host calls
// is a member function in the host compiler's convention (thiscall: the object in ECX,
// the arguments on the stack, removed by the operation), and the driver overrides them in
// the same convention. A slot in any other convention does not compile.
#include <type_traits>

#include "gl_driver.h"
#include "ogl_driver.h"

namespace tess::ogl {
namespace {

// The operations also realign the stack; that attribute does not take part in the match.
#pragma GCC diagnostic ignored "-Wignored-attributes"

template <typename T>
struct IsHostMember : std::false_type {};
template <typename R, typename C, typename... A>
struct IsHostMember<R (__attribute__((thiscall)) C::*)(A...)> : std::true_type {};

// The same check must fail for the other conventions, or it proves nothing.
struct Probe {
    void __attribute__((cdecl)) Cdecl(int);
    void __attribute__((stdcall)) Stdcall(int);
    void __attribute__((thiscall)) Thiscall(int);
    void __attribute__((cdecl, force_align_arg_pointer)) AlignedCdecl(int);
    void __attribute__((thiscall, force_align_arg_pointer)) AlignedThiscall(int);
};
static_assert(!IsHostMember<decltype(&Probe::Cdecl)>::value &&
              !IsHostMember<decltype(&Probe::Stdcall)>::value);
static_assert(!IsHostMember<decltype(&Probe::AlignedCdecl)>::value);
static_assert(IsHostMember<decltype(&Probe::Thiscall)>::value &&
              IsHostMember<decltype(&Probe::AlignedThiscall)>::value);

#define TESS_HOST_SLOT(name)                                                                                 \
    static_assert(IsHostMember<decltype(&GlDriver::name)>::value, #name " is not in the host's convention"); \
    static_assert(IsHostMember<decltype(&OglDriver::name)>::value,                                           \
                  #name " of the driver is not in the host's convention");

TESS_HOST_SLOT(Destroy)             // 0
TESS_HOST_SLOT(GetDriverInfo)       // 1
TESS_HOST_SLOT(Reserved2)           // 2
TESS_HOST_SLOT(Reserved3)           // 3
TESS_HOST_SLOT(Initialize)          // 4
TESS_HOST_SLOT(Reserved5)           // 5
TESS_HOST_SLOT(SetClearColor)       // 6
TESS_HOST_SLOT(Reserved7)           // 7
TESS_HOST_SLOT(Reserved8)           // 8
TESS_HOST_SLOT(Reserved9)           // 9
TESS_HOST_SLOT(Reserved10)          // 10
TESS_HOST_SLOT(Reserved11)          // 11
TESS_HOST_SLOT(BeginFrame)          // 12
TESS_HOST_SLOT(EndFrame)            // 13
TESS_HOST_SLOT(RequestScreenshot)   // 14
TESS_HOST_SLOT(Reserved15)          // 15
TESS_HOST_SLOT(Reserved16)          // 16
TESS_HOST_SLOT(AddPoint3D)          // 17
TESS_HOST_SLOT(DrawPixel)           // 18
TESS_HOST_SLOT(DrawIndexedLine3D)   // 19
TESS_HOST_SLOT(DrawLine3D)          // 20
TESS_HOST_SLOT(DrawLine)            // 21
TESS_HOST_SLOT(DrawRect)            // 22
TESS_HOST_SLOT(DrawCircle)          // 23
TESS_HOST_SLOT(DrawBitmap)          // 24
TESS_HOST_SLOT(CreateBitmap16)      // 25
TESS_HOST_SLOT(CreateBitmap8)       // 26
TESS_HOST_SLOT(DeleteBitmap)        // 27
TESS_HOST_SLOT(DrawImage16)         // 28
TESS_HOST_SLOT(CreateMaterial)      // 29
TESS_HOST_SLOT(DeleteMaterial)      // 30
TESS_HOST_SLOT(BeginScene)          // 31
TESS_HOST_SLOT(SetObjectTransform)  // 32
TESS_HOST_SLOT(SetLights)           // 33
TESS_HOST_SLOT(PushVertexArrays)    // 34
TESS_HOST_SLOT(PopVertexArrays)     // 35
TESS_HOST_SLOT(BeginView3D)         // 36
TESS_HOST_SLOT(EndView3D)           // 37
TESS_HOST_SLOT(DrawPolygons)        // 38
TESS_HOST_SLOT(DrawScreenPolygons)  // 39
TESS_HOST_SLOT(ApplyEffect)         // 40

#undef TESS_HOST_SLOT

}  // namespace
}  // namespace tess::ogl
