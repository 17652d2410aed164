// The six face textures of the star box.
#pragma once

#include <array>
#include <string>

#include "textures.h"

namespace vkr {
class TreArchive;
class VariableTable;
}  // namespace vkr

namespace tess::ogl {

inline constexpr int kStarboxFaceCount = 6;
// Half the side of the cube.
inline constexpr float kStarboxExtent = 25.0f;

// Archive members of faces 0 to 5 (z = -25, x = -25, z = +25, x = +25, y = -25, y = +25).
inline constexpr const char* kStarboxMembers[kStarboxFaceCount] = {
    "nebulas\\stars\\sides.tga", "nebulas\\stars\\sides.tga",  "nebulas\\stars\\sides.tga",
    "nebulas\\stars\\sides.tga", "nebulas\\stars\\bottom.tga", "nebulas\\stars\\top.tga"};

struct StarboxFaces {
    std::array<Texture, kStarboxFaceCount> faces;

    // Deletes the faces' GL textures. Needs the context.
    void Release();
};

// Loads one face from an archive member; the face stays without texture when the
// member is missing or not a readable image.
bool LoadStarboxFace(vkr::TreArchive& archive, const std::string& member, StarboxFaces& faces, int face);
// Loads the six faces from the member names under tex0, tex90, tex180, tex270,
// texBottom and texTop.
void LoadStarboxFromTable(vkr::TreArchive& archive, const vkr::VariableTable& table, StarboxFaces& faces);

}  // namespace tess::ogl
