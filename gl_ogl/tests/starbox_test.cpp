// The star box on real rendering: white before its faces are loaded, textured
// from the next frame, a face missing from the archive staying white, a face cut short
// keeping what its file holds.
#include <epoxy/gl.h>

#include <string>
#include <tuple>

#include "driver_harness.h"
#include "drawing_support.h"
#include "process_state.h"

namespace tess::ogl::testing {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

const Host3x4 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
// The object's up axis along the world's forward: the box's top face is ahead.
const Host3x4 kTopAhead{{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0}};

std::string Solid(int r, int g, int b) {
    return MakeImageTga(4, 4, [=](int, int) { return std::tuple{r, g, b}; });
}

class StarboxTest : public DriverTest {
protected:
    void Start(const std::vector<std::pair<std::string, std::string>>& members, bool starbox = true) {
        WriteSettings(LauncherSettings(320, 240, false, false, true, 4, 0, starbox));
        WriteArchive("tess_ogl.tre", members);
        starboxPending = true;
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
    }
    // One frame with star pixels and an object; the centre pixel after it.
    Rgb Frame(const Host3x4& object, bool stars = true) {
        Slot<bool>(12);
        Slot(31, static_cast<const HostCamera*>(&camera));
        Slot(36, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
        if (stars) Slot(18, int32_t{5}, int32_t{5}, 0xFFFFu);
        Slot(32, &object);
        Slot(37);
        Slot(13, 0u);
        return Pixel(160, 120);
    }

    HostCamera camera = WholeScreenCamera();
};

TEST_F(StarboxTest, WhiteOnTheFirstFrameTexturedFromTheSecond) {
    Start({{"nebulas\\stars\\sides.tga", Solid(200, 0, 0)}, {"nebulas\\stars\\top.tga", Solid(0, 0, 200)}});
    EXPECT_EQ(Frame(kIdentity), kWhite) << "faces are loaded after the first frame";
    EXPECT_FALSE(starboxPending);
    EXPECT_EQ(Frame(kIdentity), (Rgb{200, 0, 0}));
    EXPECT_EQ(Frame(kTopAhead), (Rgb{0, 0, 200}));
    EXPECT_EQ(Frame(kIdentity, false), kBlack) << "no star pixels, no box";
}

TEST_F(StarboxTest, FacesMissingFromTheArchiveStayWhite) {
    Start({{"nebulas\\stars\\top.tga", Solid(0, 200, 0)}, {"nebulas/stars/sides.tga", Solid(200, 0, 0)}});
    Frame(kIdentity);
    EXPECT_EQ(Frame(kTopAhead), (Rgb{0, 200, 0}));
    EXPECT_EQ(Frame(kIdentity), kWhite) << "names are matched exactly";
    for (int face = 0; face < 5; ++face) EXPECT_EQ(Ogl().starboxFaces.faces[static_cast<size_t>(face)].glName, 0u);
}

TEST_F(StarboxTest, FaceCutShortKeepsWhatWasReadAndTheBoxIsDrawnOncePerFrame) {
    const std::string good = Solid(200, 0, 0);
    // A member that claims more pixels than it holds: the two last pixels of the file (the
    // top row's right end) are missing, and the next member's bytes must not be read.
    Start({{"nebulas\\stars\\sides.tga", good.substr(0, good.size() - 6)}, {"filler", std::string(64, 'x')}});
    Frame(kIdentity);
    ASSERT_NE(Ogl().starboxFaces.faces[0].glName, 0u) << "the face is loaded";
    Ogl().starboxFaces.faces[0].Bind(0);
    uint8_t texels[4 * 4 * 3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    for (int t = 0; t < 16; ++t) {
        const bool missing = t == 2 || t == 3;
        EXPECT_EQ((Rgb{texels[3 * t], texels[3 * t + 1], texels[3 * t + 2]}), missing ? kBlack : (Rgb{200, 0, 0}))
            << "texel " << t;
    }
    EXPECT_EQ(Frame(kIdentity), (Rgb{200, 0, 0}));
    Slot<bool>(12);
    Slot(31, static_cast<const HostCamera*>(&camera));
    Slot(18, int32_t{5}, int32_t{5}, 0xFFFFu);
    Slot(32, &kIdentity);
    EXPECT_TRUE(Ogl().starboxDrawn);
    Ogl().SetProjectionMode2D(false, kProjection2D);
    FillRect(0, 0, 640, 480, {0, 0, 248});
    Slot(18, int32_t{5}, int32_t{5}, 0xFFFFu);
    Slot(32, &kIdentity);
    Slot(13, 0u);
    EXPECT_EQ(Pixel(160, 120), (Rgb{0, 0, 248})) << "not drawn twice";
}

// The faces load at the end of a frame, behind the cached state of its last drawing.
TEST_F(StarboxTest, LoadingTheFacesLeavesTexturingAndTheBindingAsTheFrameLeftThem) {
    Start({{"nebulas\\stars\\sides.tga", Solid(200, 0, 0)}, {"nebulas\\stars\\top.tga", Solid(0, 0, 200)}});
    Slot<bool>(12);
    Slot(21, int32_t{10}, int32_t{10}, int32_t{100}, int32_t{10}, 0xFFFFu);
    ASSERT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint before = -1, after = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
    Slot(13, 0u);
    ASSERT_NE(Ogl().starboxFaces.faces[0].glName, 0u) << "the faces are loaded";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &after);
    EXPECT_EQ(after, before);
}

TEST_F(StarboxTest, OffMeansPixelsAreDrawnAndNoBox) {
    Start({{"nebulas\\stars\\sides.tga", Solid(200, 0, 0)}}, false);
    EXPECT_EQ(Frame(kIdentity), kBlack);
    EXPECT_TRUE(starboxPending) << "nothing loaded while the box is off";
    EXPECT_FALSE(Ogl().starboxDrawn);
}

}  // namespace
}  // namespace tess::ogl::testing
