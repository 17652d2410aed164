// The host's records read through the plug-in's structs: each field's bytes are written
// at the host's byte offset into an otherwise zero record, and the struct must read back
// exactly them. Fields at or after a pointer have the host's offsets only in 32-bit builds.
#include "host_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "polygons.h"
#include "primitives.h"
#include "textures.h"

namespace tess::ogl::testing {
namespace {

// kHostWidth is true only where pointers are 4 bytes, as in the host's build. The cases marked
// needsHostPointers are checked only then, because a wider pointer moves that field and every
// field after it.
constexpr bool kHostWidth = UINTPTR_MAX == 0xFFFFFFFFu;

// Bits copies a field's bytes into a zeroed 64-bit integer, so a 1-, 2- or 4-byte field of any
// type can be compared with the pattern's first bytes. A float is compared by its bits, not its
// value. The expected value is built by the same copy, so the comparison holds on either byte
// order.
template <typename T>
uint64_t Bits(const T& v) {
    // A field wider than 8 bytes fails to compile here instead of being cut short.
    static_assert(sizeof(T) <= sizeof(uint64_t));
    uint64_t out = 0;
    std::memcpy(&out, &v, sizeof v);
    return out;
}

// Copies a record out of raw host bytes, as the host's memory would hold it.
template <typename R>
R As(const uint8_t* bytes) {
    R r;
    // This reads sizeof(R) bytes from the buffer, so every record listed must fit in the 256-byte
    // record the test passes.
    std::memcpy(static_cast<void*>(&r), bytes, sizeof r);
    return r;
}

// A FieldCase is one field's place in the host's record: a name for the trace, the host's offset
// and width, whether a pointer field precedes it, and a reader that decodes the whole record
// through the plug-in's struct and returns that field's bits.
struct FieldCase {
    const char* field;
    size_t offset;           // the host's byte offset
    size_t width;            // bytes of the field in the host's record
    bool needsHostPointers;  // at or after a pointer field
    uint64_t (*read)(const uint8_t* record);
};

// The macro builds a captureless lambda, which converts to FieldCase's function pointer. The
// expression is pasted after the dot, so a nested path or an index such as axes.q[11] works.
#define TESS_FIELD(Record, expr) [](const uint8_t* p) { return Bits(As<Record>(p).expr); }

// The offsets are the host's, written by hand, and arrays list only their first and last elements.
// For example, HostCamera.axes[11] at 0x5C is 0x30 + 11 x 4, which checks that axes starts at 0x30
// with 4-byte entries.
const FieldCase kFields[] = {
    {"HostWindow.window", 0x1C, 4, true, TESS_FIELD(HostWindow, window)},
    {"HostCamera.axes[0]", 0x30, 4, false, TESS_FIELD(HostCamera, axes.q[0])},
    {"HostCamera.axes[11]", 0x5C, 4, false, TESS_FIELD(HostCamera, axes.q[11])},
    {"HostCamera.x0", 0x60, 4, false, TESS_FIELD(HostCamera, x0)},
    {"HostCamera.y0", 0x64, 4, false, TESS_FIELD(HostCamera, y0)},
    {"HostCamera.x1", 0x68, 4, false, TESS_FIELD(HostCamera, x1)},
    {"HostCamera.y1", 0x6C, 4, false, TESS_FIELD(HostCamera, y1)},
    {"HostCamera.near", 0x80, 4, false, TESS_FIELD(HostCamera, nearClip)},
    {"HostCamera.far", 0x84, 4, false, TESS_FIELD(HostCamera, farClip)},
    {"HostCamera.sx", 0x8C, 4, false, TESS_FIELD(HostCamera, sx)},
    {"HostCamera.sy", 0x90, 4, false, TESS_FIELD(HostCamera, sy)},
    {"HostLight.axes[3]", 0x3C, 4, false, TESS_FIELD(HostLight, axes.q[3])},
    {"HostLight.type", 0x60, 4, false, TESS_FIELD(HostLight, type)},
    {"HostLight.red", 0x64, 4, false, TESS_FIELD(HostLight, colour[0])},
    {"HostLight.alpha", 0x70, 4, false, TESS_FIELD(HostLight, colour[3])},
    {"HostLight.range", 0x78, 4, false, TESS_FIELD(HostLight, range)},
    {"HostLight.constant", 0x7C, 4, false, TESS_FIELD(HostLight, constantAttenuation)},
    {"HostLight.linear", 0x80, 4, false, TESS_FIELD(HostLight, linearAttenuation)},
    {"HostLight.quadratic", 0x84, 4, false, TESS_FIELD(HostLight, quadraticAttenuation)},
    {"DisplayFormat.flags[0]", 0, 1, false, TESS_FIELD(DisplayFormat, flags[0])},
    {"DisplayFormat.flags[5]", 5, 1, false, TESS_FIELD(DisplayFormat, flags[5])},
    {"DisplayFormat.marker", 12, 4, false, TESS_FIELD(DisplayFormat, marker)},
    {"DisplayFormat.redLoss", 16, 1, false, TESS_FIELD(DisplayFormat, redLoss)},
    {"DisplayFormat.redShift", 17, 1, false, TESS_FIELD(DisplayFormat, redShift)},
    {"DisplayFormat.greenLoss", 18, 1, false, TESS_FIELD(DisplayFormat, greenLoss)},
    {"DisplayFormat.greenShift", 19, 1, false, TESS_FIELD(DisplayFormat, greenShift)},
    {"DisplayFormat.blueLoss", 20, 1, false, TESS_FIELD(DisplayFormat, blueLoss)},
    {"DisplayFormat.blueShift", 21, 1, false, TESS_FIELD(DisplayFormat, blueShift)},
    {"DriverInfo.banner", 0, 4, true, TESS_FIELD(DriverInfo, banner)},
    {"DriverInfo.value4", 4, 4, true, TESS_FIELD(DriverInfo, value4)},
    {"DriverInfo.value8", 8, 4, true, TESS_FIELD(DriverInfo, value8)},
    {"DriverInfo.value12", 12, 4, true, TESS_FIELD(DriverInfo, value12)},
    {"HostPalette.entries", 0x18, 4, true, TESS_FIELD(HostPalette, entries)},
    {"HostTexture.red", 0x1C, 1, false, TESS_FIELD(HostTexture, red)},
    {"HostTexture.green", 0x1D, 1, false, TESS_FIELD(HostTexture, green)},
    {"HostTexture.blue", 0x1E, 1, false, TESS_FIELD(HostTexture, blue)},
    {"HostTexture.alpha", 0x1F, 1, false, TESS_FIELD(HostTexture, alpha)},
    {"HostTexture.width", 0x20, 2, false, TESS_FIELD(HostTexture, width)},
    {"HostTexture.height", 0x24, 2, false, TESS_FIELD(HostTexture, height)},
    {"HostTexture.indices", 0x28, 4, true, TESS_FIELD(HostTexture, indices)},
    {"HostTexture.alphaMap", 0x2C, 4, true, TESS_FIELD(HostTexture, alphaMap)},
    {"HostTexture.palette", 0x30, 4, true, TESS_FIELD(HostTexture, palette)},
    {"HostTexture.colourKey", 0x34, 1, true, TESS_FIELD(HostTexture, colourKey)},
    {"HostPolygon.object", 0, 4, true, TESS_FIELD(HostPolygon, object)},
    {"HostPolygon.vertices", 4, 4, true, TESS_FIELD(HostPolygon, vertices)},
    {"HostPolygon.count", 8, 4, true, TESS_FIELD(HostPolygon, count)},
    {"HostPolygon.flags", 16, 4, true, TESS_FIELD(HostPolygon, flags)},
    {"HostPolygon.alpha", 20, 1, true, TESS_FIELD(HostPolygon, alpha)},
    {"HostVertexRef.position", 0, 4, false, TESS_FIELD(HostVertexRef, position)},
    {"HostVertexRef.normal", 4, 4, false, TESS_FIELD(HostVertexRef, normal)},
    {"HostVertexRef.u", 8, 4, false, TESS_FIELD(HostVertexRef, u)},
    {"HostVertexRef.v", 12, 4, false, TESS_FIELD(HostVertexRef, v)},
    {"HostImage16.height", 4, 4, false, TESS_FIELD(HostImage16, height)},
    {"HostImage16.width", 8, 4, false, TESS_FIELD(HostImage16, width)},
    {"HostImage16.pixels", 16, 4, true, TESS_FIELD(HostImage16, pixels)},
    {"HostImage16.flags", 32, 4, false, TESS_FIELD(HostImage16, flags)},
    {"HostImage16.x", 36, 4, false, TESS_FIELD(HostImage16, x)},
    {"HostImage16.y", 40, 4, false, TESS_FIELD(HostImage16, y)},
    {"HostScreenVertex.x", 0, 4, false, TESS_FIELD(HostScreenVertex, x)},
    {"HostScreenVertex.y", 4, 4, false, TESS_FIELD(HostScreenVertex, y)},
    {"HostScreenVertex.z", 8, 4, false, TESS_FIELD(HostScreenVertex, z)},
    {"HostScreenVertex.u", 16, 4, false, TESS_FIELD(HostScreenVertex, u)},
    {"HostScreenVertex.v", 20, 4, false, TESS_FIELD(HostScreenVertex, v)},
    {"HostScreenPolygon.object", 0, 4, true, TESS_FIELD(HostScreenPolygon, object)},
    {"HostScreenPolygon.vertices", 4, 4, true, TESS_FIELD(HostScreenPolygon, vertices)},
    {"HostScreenPolygon.count", 8, 4, true, TESS_FIELD(HostScreenPolygon, count)},
    {"SpriteEffect.x", 0, 4, false, TESS_FIELD(SpriteEffect, x)},
    {"SpriteEffect.y", 4, 4, false, TESS_FIELD(SpriteEffect, y)},
    {"SpriteEffect.size", 8, 4, false, TESS_FIELD(SpriteEffect, size)},
    {"SpriteEffect.index", 16, 4, false, TESS_FIELD(SpriteEffect, index)},
    {"SpriteEffect.objects[0]", 20, 4, true, TESS_FIELD(SpriteEffect, objects[0])},
    {"SpriteEffect.objects[3]", 32, 4, true, TESS_FIELD(SpriteEffect, objects[3])},
    {"FogEffect.on", 0, 1, false, TESS_FIELD(FogEffect, on)},
    {"FogEffect.density", 4, 4, false, TESS_FIELD(FogEffect, density)},
    {"FogEffect.red", 8, 4, false, TESS_FIELD(FogEffect, red)},
    {"FogEffect.green", 12, 4, false, TESS_FIELD(FogEffect, green)},
    {"FogEffect.blue", 16, 4, false, TESS_FIELD(FogEffect, blue)},
    {"TintEffect.red", 0, 4, false, TESS_FIELD(TintEffect, red)},
    {"TintEffect.green", 4, 4, false, TESS_FIELD(TintEffect, green)},
    {"TintEffect.blue", 8, 4, false, TESS_FIELD(TintEffect, blue)},
    {"AlphaModulationEffect.on", 0, 1, false, TESS_FIELD(AlphaModulationEffect, on)},
    {"AlphaModulationEffect.factor", 4, 1, false, TESS_FIELD(AlphaModulationEffect, factor)},
    {"FilledRectEffect.x0", 0, 4, false, TESS_FIELD(FilledRectEffect, x0)},
    {"FilledRectEffect.y1", 12, 4, false, TESS_FIELD(FilledRectEffect, y1)},
    {"FilledRectEffect.red", 16, 4, false, TESS_FIELD(FilledRectEffect, red)},
    {"FilledRectEffect.alpha", 28, 4, false, TESS_FIELD(FilledRectEffect, alpha)},
    {"LineSmoothEffect.on", 0, 1, false, TESS_FIELD(LineSmoothEffect, on)},
    {"Host3x4.q[0]", 0, 4, false, TESS_FIELD(Host3x4, q[0])},
    {"Host3x4.q[11]", 44, 4, false, TESS_FIELD(Host3x4, q[11])},
};

#undef TESS_FIELD

// Consider HostTexture.width, at 0x20 with width 2. Bytes 0x81 and 0x42 go to 0x20 and 0x21, and
// the struct's width must read exactly those bytes. If the field sat at 0x22 it would read 0, and
// a shift of one byte would give a different value, since no two pattern bytes are equal.
TEST(HostRecordsTest, EveryFieldReadsTheBytesAtTheHostsOffset) {
    int checked = 0;
    for (const FieldCase& c : kFields) {
        // In wider builds these cases are skipped, because the plug-in's pointers there are wider
        // than the host's.
        if (c.needsHostPointers && !kHostWidth) continue;
        SCOPED_TRACE(c.field);
        // A pattern no neighbouring zero byte could give, distinct in every byte.
        const uint8_t pattern[4] = {0x81, 0x42, 0xC3, 0x24};
        // The braces zero every byte outside the field, so a misplaced field reads zeros. The
        // highest offset plus width, 0x94, stays well inside 256 bytes.
        alignas(16) std::array<uint8_t, 256> record{};
        std::memcpy(&record[c.offset], pattern, c.width);
        uint64_t expected = 0;
        std::memcpy(&expected, pattern, c.width);
        EXPECT_EQ(c.read(record.data()), expected);
        ++checked;
    }
    // In the host's build no case is skipped, so the count must equal the table's size. This
    // catches a skip that was taken by mistake.
    if (kHostWidth) {
        EXPECT_EQ(checked, static_cast<int>(std::size(kFields))) << "every field in the host's build";
    }
}

// These records are read as arrays, where each element's address steps by sizeof. For example,
// HostVertexRef's 20 bytes are position, normal, u and v at 0, 4, 8 and 12, plus a fifth member at
// 16.
TEST(HostRecordsTest, ArrayRecordsHaveTheHostsStrides) {
    EXPECT_EQ(sizeof(HostVertexRef), 20u);
    EXPECT_EQ(sizeof(HostScreenVertex), 40u);
    EXPECT_EQ(sizeof(Host3x4), 48u);
    EXPECT_EQ(sizeof(vkr::Vec3), 12u);
    // These records hold pointers, so they have the host's sizes only with 4-byte pointers.
    if (kHostWidth) {
        EXPECT_EQ(sizeof(HostPolygon), 28u);
        EXPECT_EQ(sizeof(HostScreenPolygon), 20u);
        EXPECT_EQ(sizeof(DriverInfo), 16u);
    }
}

}  // namespace
}  // namespace tess::ogl::testing
