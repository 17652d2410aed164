// Host records of the 2D primitives, 16-bit images, screen polygons, sprites and
// effects, and the sprite queue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vkr/matrix.h"

namespace tess::ogl {

class Material;

inline constexpr int kSpriteVertexCapacity = 400;
inline constexpr int kSpriteItemCapacity = 100;

// Any of these flag bits: 32-bit pixel words and a magnified image.
inline constexpr uint32_t kImageMagnified = 0x1E0;
// Magnified images at least this wide are fitted to the window width.
inline constexpr int32_t kImageFitWidth = 300;

struct HostImage16 {
    uint32_t reserved0;
    int32_t height;
    int32_t width;
    uint32_t reserved1;
    const void* pixels;  // RGB565, 16-bit values or the low half of 32-bit words
    uint8_t reserved2[32 - 16 - sizeof(void*)];
    uint32_t flags;
    int32_t x;
    int32_t y;
};
static_assert(offsetof(HostImage16, height) == 4 && offsetof(HostImage16, width) == 8);
static_assert(offsetof(HostImage16, pixels) == 16 && offsetof(HostImage16, flags) == 32);
static_assert(offsetof(HostImage16, x) == 36 && offsetof(HostImage16, y) == 40);

// A vertex of a screen polygon, 40 bytes.
struct HostScreenVertex {
    float x, y, z;
    uint8_t reserved0[4];
    float u, v;
    uint8_t reserved1[16];
};
static_assert(sizeof(HostScreenVertex) == 40 && offsetof(HostScreenVertex, u) == 16);

struct HostScreenPolygon {
    const void* object;  // host object: operation 2 gives the material holder
    const HostScreenVertex* vertices;
    int32_t count;
    uint32_t reserved0;
    uint8_t reserved1;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostScreenPolygon) == 20 && offsetof(HostScreenPolygon, count) == 8);
#endif

// Effect records, by effect type.
struct SpriteEffect {  // 1
    int32_t x, y, size;
    uint32_t reserved;
    uint32_t index;  // 0 to 3
    const void* objects[4];
};
struct FogEffect {  // 2
    uint8_t on;
    float density;
    int32_t red, green, blue;
};
struct TintEffect {  // 4
    int32_t red, green, blue;
};
struct AlphaModulationEffect {  // 5
    uint8_t on;
    alignas(4) uint8_t factor;
};
struct FilledRectEffect {  // 6
    int32_t x0, y0, x1, y1;
    int32_t red, green, blue, alpha;  // GL's integer colour scale
};
struct LineSmoothEffect {  // 8
    uint8_t on;
};
static_assert(offsetof(SpriteEffect, index) == 16);
static_assert(offsetof(FogEffect, density) == 4 && offsetof(FogEffect, blue) == 16);
static_assert(offsetof(AlphaModulationEffect, factor) == 4);
static_assert(offsetof(FilledRectEffect, alpha) == 28);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(SpriteEffect, objects) == 20);
#endif

inline constexpr uint32_t kEffectSprite = 1;
inline constexpr uint32_t kEffectFog = 2;
inline constexpr uint32_t kEffectTint = 4;
inline constexpr uint32_t kEffectAlphaModulation = 5;
inline constexpr uint32_t kEffectFilledRect = 6;
inline constexpr uint32_t kEffectLineSmooth = 8;

struct SpriteVertex {
    vkr::Vec3 position;  // virtual-screen coordinates
    float u = 0.0f;
    float v = 0.0f;
};

struct SpriteItem {
    const Material* material = nullptr;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
};

// GL colour from an RGB565 value.
void SetColour565(uint32_t colour);
// Line smoothing on or off.
void SetLineSmoothing(bool on);

}  // namespace tess::ogl
