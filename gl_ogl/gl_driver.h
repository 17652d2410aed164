// The host engine's graphics-library interface: 41 virtual operations in slot
// order. Slot 0 is an ordinary virtual operation that takes the free flag (a C++
// virtual destructor would take two table slots), so the host's slot numbers are
// the table's indices. Nothing else may be declared virtual here.
#pragma once

#include <cstdint>

#include "host_records.h"
#include "vkr/matrix.h"

namespace tess::ogl {

class Bitmap;
class Material;
struct HostPalette;
struct HostTexture;
struct HostImage16;
struct HostPolygon;
struct HostScreenPolygon;

// The host calls the operations as 32-bit member functions: the object in ECX, the
// arguments on the stack, removed by the operation. GCC on i386 Linux would use its own
// convention for members unless told; 64-bit builds have one convention only. The host
// keeps its stack 4-byte aligned, so each operation aligns it again for SSE code.
#if defined(__i386__)
#define TESS_SLOT_CALL __attribute__((thiscall, force_align_arg_pointer))
#else
#define TESS_SLOT_CALL
#endif

inline constexpr int kSlotCount = 41;
inline constexpr uint32_t kFreeObject = 0x1;

class GlDriver {
public:
    /* 0 */ virtual void* TESS_SLOT_CALL Destroy(uint32_t flags);
    // The host's callers pass the place for the record on the stack and take its address
    // back in EAX: spelled out, since compilers differ on where a returned record's hidden
    // pointer goes beside a member's object.
    /* 1 */ virtual DriverInfo* TESS_SLOT_CALL GetDriverInfo(DriverInfo* out) = 0;
    /* 2 */ virtual bool TESS_SLOT_CALL Reserved2(uint32_t) = 0;
    /* 3 */ virtual void TESS_SLOT_CALL Reserved3();
    /* 4 */ virtual bool TESS_SLOT_CALL Initialize(const HostWindow* hostWindow, DisplayFormat* displayFormat);
    /* 5 */ virtual void TESS_SLOT_CALL Reserved5(uint32_t) = 0;
    /* 6 */ virtual void TESS_SLOT_CALL SetClearColor(uint32_t colour);
    /* 7 */ virtual void TESS_SLOT_CALL Reserved7(uint32_t);
    /* 8 */ virtual int32_t TESS_SLOT_CALL Reserved8(uint32_t) = 0;
    /* 9 */ virtual void TESS_SLOT_CALL Reserved9(uint32_t) = 0;
    /* 10 */ virtual int32_t TESS_SLOT_CALL Reserved10(uint32_t) = 0;
    /* 11 */ virtual void TESS_SLOT_CALL Reserved11(uint32_t) = 0;
    /* 12 */ virtual bool TESS_SLOT_CALL BeginFrame() = 0;
    /* 13 */ virtual void TESS_SLOT_CALL EndFrame(uint32_t) = 0;
    /* 14 */ virtual void TESS_SLOT_CALL RequestScreenshot(const char* fileName);
    /* 15 */ virtual bool TESS_SLOT_CALL Reserved15() = 0;
    /* 16 */ virtual void TESS_SLOT_CALL Reserved16(uint32_t, uint32_t) = 0;
    /* 17 */ virtual void TESS_SLOT_CALL AddPoint3D(const vkr::Vec3* point, uint32_t colour) = 0;
    /* 18 */ virtual void TESS_SLOT_CALL DrawPixel(int32_t x, int32_t y, uint32_t colour) = 0;
    /* 19 */ virtual void TESS_SLOT_CALL DrawIndexedLine3D(int32_t i, int32_t j, uint32_t colour) = 0;
    /* 20 */ virtual void TESS_SLOT_CALL DrawLine3D(const vkr::Vec3* a, const vkr::Vec3* b, uint32_t colour) = 0;
    /* 21 */ virtual void TESS_SLOT_CALL DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
    /* 22 */ virtual void TESS_SLOT_CALL DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, bool filled);
    /* 23 */ virtual void TESS_SLOT_CALL DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, bool filled);
    /* 24 */ virtual void TESS_SLOT_CALL DrawBitmap(Bitmap* bitmap, int32_t x, int32_t y) = 0;
    /* 25 */ virtual Bitmap* TESS_SLOT_CALL CreateBitmap16(int32_t width, int32_t height, const uint16_t* stream, uint32_t,
                                            const HostPalette* palette) = 0;
    /* 26 */ virtual Bitmap* TESS_SLOT_CALL CreateBitmap8(int32_t width, int32_t height, const uint8_t* stream, uint32_t,
                                           const HostPalette* palette) = 0;
    /* 27 */ virtual void TESS_SLOT_CALL DeleteBitmap(Bitmap* bitmap) = 0;
    /* 28 */ virtual void TESS_SLOT_CALL DrawImage16(const HostImage16* image);
    /* 29 */ virtual Material* TESS_SLOT_CALL CreateMaterial(const HostTexture* texture) = 0;
    /* 30 */ virtual void TESS_SLOT_CALL DeleteMaterial(Material* material) = 0;
    /* 31 */ virtual void TESS_SLOT_CALL BeginScene(const HostCamera* camera) = 0;
    /* 32 */ virtual void TESS_SLOT_CALL SetObjectTransform(const Host3x4* matrix) = 0;
    /* 33 */ virtual void TESS_SLOT_CALL SetLights(const HostLight* const* lights, int32_t count) = 0;
    /* 34 */ virtual bool TESS_SLOT_CALL PushVertexArrays(const vkr::Vec3* positions, const void* second, const vkr::Vec3* normals,
                                           const void* fourth) = 0;
    /* 35 */ virtual void TESS_SLOT_CALL PopVertexArrays() = 0;
    /* 36 */ virtual void TESS_SLOT_CALL BeginView3D(bool clear, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    /* 37 */ virtual void TESS_SLOT_CALL EndView3D() = 0;
    /* 38 */ virtual void TESS_SLOT_CALL DrawPolygons(const HostPolygon* polygons, int32_t count) = 0;
    /* 39 */ virtual void TESS_SLOT_CALL DrawScreenPolygons(const HostScreenPolygon* polygons, int32_t count) = 0;
    /* 40 */ virtual bool TESS_SLOT_CALL ApplyEffect(uint32_t type, const void* data);

protected:
    GlDriver() = default;
    // Not virtual: destruction goes through slot 0.
    ~GlDriver() = default;
    GlDriver(const GlDriver&) = delete;
    GlDriver& operator=(const GlDriver&) = delete;
};

}  // namespace tess::ogl
