// The star box: six textured faces around the scene.
#include "starbox.h"

#include <epoxy/gl.h>

#include "ogl_driver.h"
#include "vkr/tre_archive.h"
#include "vkr/variable_table.h"

namespace tess::ogl {

namespace {

struct FaceVertex {
    float s, t, x, y, z;
};

constexpr float E = kStarboxExtent;
// Drawing order of the faces and their fans.
constexpr int kDrawOrder[kStarboxFaceCount] = {0, 2, 5, 1, 3, 4};
constexpr FaceVertex kFans[kStarboxFaceCount][4] = {
    {{1, 0, -E, E, -E}, {1, 1, -E, -E, -E}, {0, 1, E, -E, -E}, {0, 0, E, E, -E}},  // 0
    {{0, 0, -E, E, -E}, {1, 0, -E, E, E}, {1, 1, -E, -E, E}, {0, 1, -E, -E, -E}},  // 1
    {{1, 0, E, E, E}, {1, 1, E, -E, E}, {0, 1, -E, -E, E}, {0, 0, -E, E, E}},      // 2
    {{1, 1, E, -E, -E}, {0, 1, E, -E, E}, {0, 0, E, E, E}, {1, 0, E, E, -E}},      // 3
    {{1, 0, -E, -E, -E}, {1, 1, -E, -E, E}, {0, 1, E, -E, E}, {0, 0, E, -E, -E}},  // 4
    {{0, 1, E, E, -E}, {0, 0, E, E, E}, {1, 0, -E, E, E}, {1, 1, -E, E, -E}},      // 5
};

}  // namespace

void StarboxFaces::Release() {
    for (Texture& face : faces) face.Release();
}

bool LoadStarboxFace(vkr::TreArchive& archive, const std::string& member, StarboxFaces& faces, int face) {
    if (face < 0 || face >= kStarboxFaceCount) return false;
    std::FILE* file = nullptr;
    uint32_t size = 0;
    if (!archive.Find(member, file, size) || !file) return false;
    Texture& texture = faces.faces[static_cast<size_t>(face)];
    // The faces load after a frame's drawing: its texturing and binding stay as they were.
    const KeepTextureState keep;
    texture.Release();
    // The member's size bounds the read: the next member's bytes are not this image.
    if (!texture.LoadTga(file, size)) return false;
    texture.BindClamped();
    return true;
}

void LoadStarboxFromTable(vkr::TreArchive& archive, const vkr::VariableTable& table, StarboxFaces& faces) {
    static constexpr const char* kKeys[kStarboxFaceCount] = {"tex0",   "tex90",     "tex180",
                                                             "tex270", "texBottom", "texTop"};
    for (int face = 0; face < kStarboxFaceCount; ++face) {
        std::string member;
        if (table.GetString(kKeys[face], member)) LoadStarboxFace(archive, member, faces, face);
    }
}

void OglDriver::LoadStarbox(vkr::TreArchive& from) {
    for (int face = 0; face < kStarboxFaceCount; ++face) LoadStarboxFace(from, kStarboxMembers[face], starboxFaces, face);
}

void OglDriver::DrawStarbox() {
    if (!GlReady()) return;
    for (const int face : kDrawOrder) {
        // A face without texture binds texture 0 and comes out plain white.
        starboxFaces.faces[static_cast<size_t>(face)].Bind(0);
        glBegin(GL_TRIANGLE_FAN);
        for (const FaceVertex& v : kFans[face]) {
            glTexCoord2f(v.s, v.t);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }
}

}  // namespace tess::ogl
