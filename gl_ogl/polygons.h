// Host polygon records, the vertex-array stack, the translucent queue and the
// point queue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vkr/matrix.h"

namespace tess::ogl {

class Material;

inline constexpr int kVertexArrayRecords = 40;  // record 0 is the base: 39 pushes
inline constexpr int kTranslucentVertexCapacity = 10000;
inline constexpr int kTranslucentPolygonCapacity = 3000;
inline constexpr int kPointCapacity = 2000;

// Polygon flags.
inline constexpr uint32_t kPolygonUnlit = 0x2;
inline constexpr uint32_t kPolygonFlat = 0x8;
inline constexpr uint32_t kPolygonTranslucent = 0x20;

// A polygon's reference to the pushed vertex arrays, 20 bytes.
struct HostVertexRef {
    int32_t position;
    int32_t normal;
    float u;
    float v;
    uint8_t reserved[4];
};
static_assert(sizeof(HostVertexRef) == 20);

struct HostPolygon {
    const void* object;  // host object: operation 2 gives the material holder
    const HostVertexRef* vertices;
    int32_t count;
    uint32_t reserved0;
    uint32_t flags;
    uint8_t alpha;  // 0 opaque, 255 invisible
    uint8_t reserved1[7];
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostPolygon) == 28 && offsetof(HostPolygon, flags) == 16 && offsetof(HostPolygon, alpha) == 20);
#endif

// Host objects are reached through their tables of virtual operations, as the
// host's own code reaches them: in every 32-bit x86 build, the object in ECX.
#if defined(__i386__)
#define TESS_HOST_METHOD __attribute__((thiscall))
#else
#define TESS_HOST_METHOD
#endif
inline const void* CallHostOperation(const void* object, int slot) {
    if (!object) return nullptr;
    using Operation = const void*(TESS_HOST_METHOD*)(const void*);
    const Operation* table = *static_cast<const Operation* const*>(object);
    return table ? table[slot](object) : nullptr;
}

// The holder keeps its material at this byte offset.
inline constexpr size_t kHolderMaterialOffset = 0x18;
// Operation 2 of the object gives the holder, whose operation 3 gives the material.
const Material* HostObjectMaterial(const void* object);
// Operation 2 of the object gives the holder; the material is the one it keeps.
const Material* HostHolderMaterial(const void* object);

struct VertexArrays {
    const vkr::Vec3* positions = nullptr;
    const void* second = nullptr;
    const vkr::Vec3* normals = nullptr;
    const void* fourth = nullptr;
};

struct TranslucentVertex {
    vkr::Vec3 position;  // world space
    float u = 0.0f;
    float v = 0.0f;
};

struct TranslucentPolygon {
    const Material* material = nullptr;
    float distance2 = 0.0f;
    uint32_t flags = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    uint8_t alpha = 0;
};

struct Point3D {
    vkr::Vec3 position;  // world space
    float alpha = 0.0f;
};

}  // namespace tess::ogl
