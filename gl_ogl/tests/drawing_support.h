// Stand-ins for the host's objects and files in the drawing tests: material
// holders reached through their tables of virtual operations, TGA images,
// archives and run-length streams.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_objects.h"
#include "host_records.h"
#include "materials.h"
#include "polygons.h"
#include "primitives.h"
#include "tess/game_files.h"
#include "textures.h"
#include "vkr/tre_archive.h"

namespace tess::ogl::testing {

inline constexpr Host3x4 kHostIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// A camera at the origin looking along +z over the whole virtual screen, the sides of its
// frustum at 45 degrees.
inline HostCamera WholeScreenCamera() {
    HostCamera camera{};
    camera.axes = kHostIdentity;
    camera.x1 = 640;
    camera.y1 = 480;
    camera.nearClip = 1;
    camera.farClip = 1000;
    camera.sx = 1;
    camera.sy = 1;
    return camera;
}

inline void CheckHolderLayout(const HostHolder& h) {
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(&h.material) - reinterpret_cast<const uint8_t*>(&h),
              static_cast<ptrdiff_t>(kHolderMaterialOffset));
}

// The corners of a screen polygon from (x0, y0) to (x0 + side, y0 + side), clockwise from the
// top-left, with the whole texture.
inline std::array<HostScreenVertex, 4> ScreenQuad(float x0, float y0, float side) {
    static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::array<HostScreenVertex, 4> v{};
    for (size_t i = 0; i < v.size(); ++i) {
        v[i].x = x0 + kCorners[i][0] * side;
        v[i].y = y0 + kCorners[i][1] * side;
        v[i].u = kCorners[i][0];
        v[i].v = kCorners[i][1];
    }
    return v;
}

// A palette whose entries the test fills.
struct TestPalette {
    HostPalette record{};
    std::vector<uint8_t> entries;
    explicit TestPalette(std::vector<uint8_t> rgb) : entries(std::move(rgb)) { record.entries = entries.data(); }
};

// A TGA file: pixels in file order (bottom row first unless the descriptor says
// otherwise), BGR(A) bytes, given as they are to be written after the header and id.
inline std::string MakeTga(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, const std::string& data,
                           uint8_t idLength = 0, uint8_t descriptor = 0, uint8_t colourMapType = 0) {
    std::string s(18, '\0');
    s[0] = static_cast<char>(idLength);
    s[1] = static_cast<char>(colourMapType);
    s[2] = static_cast<char>(type);
    s[12] = static_cast<char>(w & 0xFF);
    s[13] = static_cast<char>(w >> 8);
    s[14] = static_cast<char>(h & 0xFF);
    s[15] = static_cast<char>(h >> 8);
    s[16] = static_cast<char>(depth);
    s[17] = static_cast<char>(descriptor);
    s += std::string(idLength, 'I');
    return s + data;
}

inline std::string Bgr(uint8_t r, uint8_t g, uint8_t b) {
    return std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
}

// A 24-bit uncompressed TGA of w x h whose image (top row first) is coloured by
// colourAt(column, rowFromTop); written bottom row first as TGA files are.
template <typename F>
std::string MakeImageTga(uint16_t w, uint16_t h, F colourAt) {
    std::string data;
    for (int r = h - 1; r >= 0; --r) {
        for (int c = 0; c < w; ++c) {
            const auto [red, green, blue] = colourAt(c, r);
            data += Bgr(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
        }
    }
    return MakeTga(2, w, h, 24, data);
}

// An archive of the shared format with these members, in order.
inline void WriteArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out(vkr::kTreHeaderSize, '\0');
    const uint32_t count = static_cast<uint32_t>(members.size());
    std::memcpy(out.data(), &count, 4);
    uint32_t offset = static_cast<uint32_t>(vkr::kTreHeaderSize + members.size() * vkr::kTreEntrySize);
    std::string data;
    for (const auto& [member, bytes] : members) {
        vkr::TreEntry entry;
        entry.dataSize = static_cast<uint32_t>(bytes.size());
        entry.dataOffset = offset;
        std::strncpy(entry.name, member.c_str(), vkr::kTreNameSize - 1);
        out.append(reinterpret_cast<const char*>(&entry), sizeof(entry));
        offset += entry.dataSize;
        data += bytes;
    }
    ASSERT_TRUE(tess::WriteGameFileAtomic(name, out + data));
}

}  // namespace tess::ogl::testing
