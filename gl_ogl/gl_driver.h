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

inline constexpr int kSlotCount = 41;
inline constexpr uint32_t kFreeObject = 0x1;

class GlDriver {
public:
    /* 0 */ virtual void* Destroy(uint32_t flags);
    /* 1 */ virtual DriverInfo GetDriverInfo() = 0;
    /* 2 */ virtual bool Reserved2(uint32_t) = 0;
    /* 3 */ virtual void Reserved3();
    /* 4 */ virtual bool Initialize(const HostWindow* hostWindow, DisplayFormat* displayFormat);
    /* 5 */ virtual void Reserved5(uint32_t) = 0;
    /* 6 */ virtual void SetClearColor(uint32_t colour);
    /* 7 */ virtual void Reserved7(uint32_t);
    /* 8 */ virtual int32_t Reserved8(uint32_t) = 0;
    /* 9 */ virtual void Reserved9(uint32_t) = 0;
    /* 10 */ virtual int32_t Reserved10(uint32_t) = 0;
    /* 11 */ virtual void Reserved11(uint32_t) = 0;
    /* 12 */ virtual bool BeginFrame() = 0;
    /* 13 */ virtual void EndFrame(uint32_t) = 0;
    /* 14 */ virtual void RequestScreenshot(const char* fileName);
    /* 15 */ virtual bool Reserved15() = 0;
    /* 16 */ virtual void Reserved16(uint32_t, uint32_t) = 0;
    /* 17 */ virtual void AddPoint3D(const vkr::Vec3* point, uint32_t colour) = 0;
    /* 18 */ virtual void DrawPixel(int32_t x, int32_t y, uint32_t colour) = 0;
    /* 19 */ virtual void DrawIndexedLine3D(int32_t i, int32_t j, uint32_t colour) = 0;
    /* 20 */ virtual void DrawLine3D(const vkr::Vec3* a, const vkr::Vec3* b, uint32_t colour) = 0;
    /* 21 */ virtual void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
    /* 22 */ virtual void DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, bool filled);
    /* 23 */ virtual void DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, bool filled);
    /* 24 */ virtual void DrawBitmap(Bitmap* bitmap, int32_t x, int32_t y) = 0;
    /* 25 */ virtual Bitmap* CreateBitmap16(int32_t width, int32_t height, const uint16_t* stream, uint32_t,
                                            const HostPalette* palette) = 0;
    /* 26 */ virtual Bitmap* CreateBitmap8(int32_t width, int32_t height, const uint8_t* stream, uint32_t,
                                           const HostPalette* palette) = 0;
    /* 27 */ virtual void DeleteBitmap(Bitmap* bitmap) = 0;
    /* 28 */ virtual void DrawImage16(const HostImage16* image);
    /* 29 */ virtual Material* CreateMaterial(const HostTexture* texture) = 0;
    /* 30 */ virtual void DeleteMaterial(Material* material) = 0;
    /* 31 */ virtual void BeginScene(const HostCamera* camera) = 0;
    /* 32 */ virtual void SetObjectTransform(const Host3x4* matrix) = 0;
    /* 33 */ virtual void SetLights(const HostLight* const* lights, int32_t count) = 0;
    /* 34 */ virtual bool PushVertexArrays(const vkr::Vec3* positions, const void* second, const vkr::Vec3* normals,
                                           const void* fourth) = 0;
    /* 35 */ virtual void PopVertexArrays() = 0;
    /* 36 */ virtual void BeginView3D(bool clear, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    /* 37 */ virtual void EndView3D() = 0;
    /* 38 */ virtual void DrawPolygons(const HostPolygon* polygons, int32_t count) = 0;
    /* 39 */ virtual void DrawScreenPolygons(const HostScreenPolygon* polygons, int32_t count) = 0;
    /* 40 */ virtual bool ApplyEffect(uint32_t type, const void* data);

protected:
    GlDriver() = default;
    // Not virtual: destruction goes through slot 0.
    ~GlDriver() = default;
    GlDriver(const GlDriver&) = delete;
    GlDriver& operator=(const GlDriver&) = delete;
};

}  // namespace tess::ogl
