// Frames, the 2D virtual screen, the camera's 3D view and the state bundles,
// checked on real rendering.
#include <epoxy/gl.h>

#include <cmath>
#include <string>
#include <utility>

#include "driver_harness.h"
#include "drawing_support.h"
#include "process_state.h"

namespace tess::ogl::testing {
namespace {

using FrameTest = DriverTest;

// Slot 6 with kClearBlue makes cleared pixels read back as kBlue, the colour the tests below
// expect outside what they draw.
constexpr Rgb kBlue{0, 0, 248};
constexpr Rgb kRed{255, 0, 0};
constexpr uint32_t kClearBlue = 0x001F;

// Identity 3x4 transform: the rotation part is the unit matrix, and entries 3, 7 and 11 hold the
// translation, which MakeCamera fills with the eye.
const Host3x4 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// Builds a camera at eye, looking along +z, whose view covers (x0, y0)-(x1, y1) of the 640x480
// virtual screen, clipping from 1 to 1000 with both projection scales 1.
HostCamera MakeCamera(int32_t x0, int32_t y0, int32_t x1, int32_t y1, vkr::Vec3 eye = {}) {
    HostCamera camera{};
    camera.axes = kIdentity;  // looks along +z
    camera.axes.q[3] = eye.x;
    camera.axes.q[7] = eye.y;
    camera.axes.q[11] = eye.z;
    camera.x0 = x0;
    camera.y0 = y0;
    camera.x1 = x1;
    camera.y1 = y1;
    camera.nearClip = 1;
    camera.farClip = 1000;
    camera.sx = 1;
    camera.sy = 1;
    return camera;
}

// A red quad from (x0, y0) to (x1, y1) at depth z under the driver's current 3D set-up.
void RedQuad(float x0, float y0, float x1, float y1, float z) {
    // Saving the enable and current-colour state lets the quad switch off lighting and texturing
    // and set red without changing what the driver left behind.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3ub(255, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
    glPopAttrib();
}

// Examples: 1280x720 scales by min(1280/640, 720/480) = 1.5 to 960 wide, centred with 160-pixel
// bars; 1280x1024 scales by 2 to 960 high, with 32-pixel bars above and below; 1024x768 scales by
// 1.6 and fills the window.
struct LetterboxCase {
    int width, height;
    int x0, y0, x1, y1;  // where the 640x480 screen lands in the window
};

class LetterboxTest : public FrameTest, public ::testing::WithParamInterface<LetterboxCase> {};

TEST_P(LetterboxTest, FullVirtualScreenRectangleLeavesTheBars) {
    const LetterboxCase& c = GetParam();
    WriteSettings(LauncherSettings(c.width, c.height));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    // Slot 6 sets the clear colour and slot 12 begins a frame, clearing the window; slot 13 ends
    // it before the pixels are read.
    Slot(6, kClearBlue);
    Slot<bool>(12);
    FillRect(0, 0, 640, 480, kRed);
    Slot(13, 0u);
    // Each edge of the screen is checked one pixel inside for red and, where a bar exists, one
    // pixel outside for the clear colour.
    const int midX = (c.x0 + c.x1) / 2, midY = (c.y0 + c.y1) / 2;
    EXPECT_EQ(Pixel(c.x0, midY), kRed);
    EXPECT_EQ(Pixel(c.x1 - 1, midY), kRed);
    EXPECT_EQ(Pixel(midX, c.y0), kRed);
    EXPECT_EQ(Pixel(midX, c.y1 - 1), kRed);
    if (c.x0 > 0) {
        EXPECT_EQ(Pixel(c.x0 - 1, midY), kBlue) << "left bar";
    }
    if (c.x1 < c.width) {
        EXPECT_EQ(Pixel(c.x1, midY), kBlue) << "right bar";
    }
    if (c.y0 > 0) {
        EXPECT_EQ(Pixel(midX, c.y0 - 1), kBlue) << "top bar";
    }
    if (c.y1 < c.height) {
        EXPECT_EQ(Pixel(midX, c.y1), kBlue) << "bottom bar";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LetterboxTest,
                         ::testing::Values(LetterboxCase{1280, 720, 160, 0, 1120, 720},
                                           LetterboxCase{1280, 1024, 0, 32, 1280, 992},
                                           LetterboxCase{1024, 768, 0, 0, 1024, 768}));

// Pixel writes: scaling mode 1 zooms by the window scale, mode 2 writes 1:1 into
// the top-left corner, as does the unscaled 2D screen.
TEST_F(FrameTest, PixelZoomOfScalingModes) {
    struct Case {
        bool fastScaling, scaleBackground;
        int width, height, zoom;
    };
    // First case: 1280x960 scales by 2, so raster position (10, 20) lands at (20, 40) and the 3x2
    // block covers x 20..25 and y 40..43; the second case keeps zoom 1.
    for (const Case& c : {Case{true, true, 1280, 960, 2}, Case{false, false, 1024, 768, 1}}) {
        WriteSettings(LauncherSettings(c.width, c.height, false, c.fastScaling, c.scaleBackground));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        Slot(6, kClearBlue);
        Slot<bool>(12);
        // Bundle 4 has blending, depth testing and texturing off, so none of them alters the
        // written pixels.
        Ogl().SetRenderState(4);
        const uint8_t red[3 * 2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                        255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        glRasterPos2i(10, 20);
        glDrawPixels(3, 2, GL_RGBA, GL_UNSIGNED_BYTE, red);
        Slot(13, 0u);
        const int z = c.zoom;
        EXPECT_EQ(Pixel(10 * z, 20 * z), kRed) << "zoom " << z;
        EXPECT_EQ(Pixel(13 * z - 1, 22 * z - 1), kRed);
        EXPECT_EQ(Pixel(13 * z, 20 * z), kBlue);
        EXPECT_EQ(Pixel(10 * z, 22 * z), kBlue) << "rows run downwards";
        EXPECT_EQ(Pixel(10 * z - 1, 20 * z), kBlue);
        // Without background scaling the 640x480 screen maps 1:1, so a full-screen fill stops at
        // column 639 and row 479.
        if (!c.scaleBackground) {
            FillRect(0, 0, 640, 480, kRed);
            EXPECT_EQ(Pixel(639, 479), kRed);
            EXPECT_EQ(Pixel(640, 100), kBlue);
            EXPECT_EQ(Pixel(100, 480), kBlue);
        }
        Destroy();
    }
}

// expected is the GL viewport: x and y of its lower-left corner counted from the window's bottom,
// then width and height.
struct ViewportCase {
    const char* name;
    std::string settings;
    int32_t x0, y0, x1, y1;
    int32_t expected[4];
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.name; }

class ViewportTest : public FrameTest, public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(ViewportTest, CameraRectangleGivesTheSceneViewport) {
    const ViewportCase& c = GetParam();
    WriteSettings(c.settings);
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    const HostCamera camera = MakeCamera(c.x0, c.y0, c.x1, c.y1);
    Slot<bool>(12);
    Slot(31, &camera);
    // Slot 31 hands the driver the camera, which fills the scene viewport; slot 36 then applies it
    // to GL, and both must agree.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Ogl().sceneProjection.viewport[i], c.expected[i]) << i;
    Slot(36, false, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0});
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], c.expected[i]) << i;
}

// Traced for Inset1280x720: scale 1.5 and a 160-pixel left bar give x = 160 + 150 = 310 and width
// 300; the top edge is 75 pixels down and the bottom 375, so y = 720 - 375 = 345.
INSTANTIATE_TEST_SUITE_P(
    Cameras, ViewportTest,
    ::testing::Values(ViewportCase{"Full1280x1024", LauncherSettings(1280, 1024), 0, 0, 640, 480, {0, 32, 1280, 960}},
                      ViewportCase{"UnscaledTopLeft", LauncherSettings(1024, 768, false, false, false), 0, 0, 640, 480,
                                   {0, 288, 640, 480}},
                      ViewportCase{"Inset1280x1024", LauncherSettings(1280, 1024), 100, 50, 300, 250,
                                   {200, 492, 400, 400}},
                      ViewportCase{"Inset1280x720", LauncherSettings(1280, 720), 100, 50, 300, 250,
                                   {310, 345, 300, 300}}),
    [](const auto& info) { return std::string(info.param.name); });

// A quad in front of the camera covering the upper-right quarter of its view lands
// in that quarter of the camera's viewport, and nothing is drawn outside it.
TEST_F(FrameTest, QuadLandsInTheCamerasViewport) {
    WriteSettings(LauncherSettings(1280, 1024));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    // At scale 2 with a 32-pixel top bar, the camera rectangle maps to x 2*100 = 200 to 2*300 =
    // 600 and y 32 + 2*50 = 132 to 32 + 2*250 = 532, the pixels the checks below rely on.
    const HostCamera camera = MakeCamera(100, 50, 300, 250, {0, 0, -10});
    Slot(6, kClearBlue);
    Slot<bool>(12);
    Slot(31, &camera);
    Slot(36, true, int32_t{100}, int32_t{50}, int32_t{300}, int32_t{250});
    Slot(32, &kIdentity);
    // World z = 10 is 20 units ahead; x and y of 20 reach the frustum's edge.
    RedQuad(0, 0, 40, 40, 10);
    Slot(37);
    Slot(13, 0u);
    // Viewport in window pixels from the top: x 200..599, y 132..531; centre (400, 332).
    EXPECT_EQ(Pixel(401, 331), kRed) << "just up and right of the centre";
    EXPECT_EQ(Pixel(598, 133), kRed) << "top-right corner of the viewport";
    EXPECT_EQ(Pixel(398, 331), kBlue) << "left half stays clear";
    EXPECT_EQ(Pixel(401, 334), kBlue) << "lower half stays clear";
    EXPECT_EQ(Pixel(600, 133), kBlue) << "clipped at the viewport's right edge";
    EXPECT_EQ(Pixel(598, 131), kBlue) << "clipped at the viewport's top edge";
}

// A camera without a projection scale on an axis has no frustum: its view draws nothing,
// neither under the frustum of the camera before it nor anywhere else, and a camera with
// both scales draws again.
TEST_F(FrameTest, CameraWithoutAProjectionScaleDrawsNothing) {
    WriteSettings(LauncherSettings(320, 240));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    struct Case {
        float sx, sy;
        bool drawn;
    };
    // Zero in either scale must suppress drawing; 2 by 0.5 is a well-scaled camera again.
    const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}, {0, 0, false}, {2, 0.5f, true}};
    const HostCamera wellScaled = MakeCamera(0, 0, 640, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sx) + " x " + std::to_string(c.sy));
        HostCamera camera = MakeCamera(0, 0, 640, 480);
        camera.sx = c.sx;
        camera.sy = c.sy;
        Slot(6, kClearBlue);
        Slot<bool>(12);
        // The well-scaled camera's view comes first, so a zero-scale camera that kept the previous
        // frustum would still draw.
        for (const HostCamera* scene : {&wellScaled, static_cast<const HostCamera*>(&camera)}) {
            Slot(31, scene);
            Slot(36, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
            Slot(32, &kIdentity);
            if (scene == &camera) {
                // Far wider than any frustum of these scales, so that it covers the view.
                RedQuad(-1000, -1000, 1000, 1000, 10);
                const vkr::Vec3 a{-1000, -5, 10}, b{1000, -5, 10};
                // Slot 20 draws a 3D line from a to b in a colour with green, which the column
                // scan below looks for.
                Slot(20, &a, &b, 0x07E0u);
            }
            Slot(37);
        }
        // Even with a zero scale, every element of the perspective matrix must stay finite.
        for (float m : Ogl().sceneProjection.perspective.m) EXPECT_TRUE(std::isfinite(m));
        Slot(13, 0u);
        // The window is 320x240 at scale 0.5: its centre and three points near the corners.
        for (const auto& [x, y] : {std::pair{160, 120}, std::pair{5, 5}, std::pair{314, 234}, std::pair{20, 230}}) {
            EXPECT_EQ(Pixel(x, y), c.drawn ? kRed : kBlue) << x << ", " << y;
        }
        // The line lies below the centre, somewhere in this stretch of the column.
        bool lineSeen = false;
        for (int y = 121; y < 239; ++y) lineSeen = lineSeen || Pixel(160, y).g > 0;
        EXPECT_EQ(lineSeen, c.drawn);
    }
}

TEST_F(FrameTest, TwoBeginFramesClearTwiceAndKeepTheCamera) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    const HostCamera camera = MakeCamera(0, 0, 640, 480);
    Slot<bool>(12);
    Slot(31, &camera);
    FillRect(0, 0, 640, 480, kRed);
    Slot(6, kClearBlue);
    // A second begin-frame within the same frame clears again, wiping the red fill, yet keeps the
    // camera set by slot 31.
    EXPECT_TRUE(Slot<bool>(12));
    EXPECT_EQ(Pixel(10, 10), kBlue);
    EXPECT_EQ(Ogl().camera, &camera);
    Slot(13, 0u);
    EXPECT_EQ(Ogl().camera, nullptr) << "the end of the frame forgets the camera";
    // Only ending a frame swaps buffers: two begins and one end give one swap.
    EXPECT_EQ(gameWindow.dc->swapCount, 1);
}

TEST_F(FrameTest, BundlesApplyOnceAndClearTheMaterialCacheUnlessLeaving2) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    OglDriver& d = Ogl();
    d.SetRenderState(3);
    // The bundle enables alpha testing; disabling it behind the driver's back shows whether
    // re-applying the same bundle touches GL.
    glDisable(GL_ALPHA_TEST);
    d.SetRenderState(3);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST)) << "an applied bundle makes no GL call";
    d.renderState = kRenderStateUnknown;
    d.SetRenderState(3);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST)) << "an unknown state applies in full";

    // The driver's address serves as a non-null marker for the material cache.
    const auto* marker = reinterpret_cast<const Material*>(&d);
    struct Case {
        int32_t from, to;
        bool cleared;
    };
    // The cache is cleared on 3 to 1 and 9 to 2, and kept on 2 to 3 and when the state does not
    // change.
    for (const Case& c : {Case{3, 1, true}, Case{2, 3, false}, Case{3, 3, false}, Case{9, 2, true}}) {
        d.renderState = kRenderStateUnknown;
        d.SetRenderState(c.from);
        currentMaterial = marker;
        d.SetRenderState(c.to);
        EXPECT_EQ(currentMaterial == nullptr, c.cleared) << c.from << " -> " << c.to;
        EXPECT_EQ(d.renderState, c.to);
    }
}

TEST_F(FrameTest, BundleStates) {
    WriteSettings(LauncherSettings(1024, 768));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    struct Case {
        int32_t bundle;
        bool blend, depthTest, alphaTest, texture, depthMask;
        GLenum blendSrc, blendDst;
    };
    // Bundle 2 comes last and is the only one that skips the lighting check below; every other
    // bundle must leave lighting off.
    const Case cases[] = {
        {0, true, true, false, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {1, true, false, false, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {3, false, false, true, true, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {4, false, false, true, false, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {5, true, false, false, true, false, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
        {6, false, false, false, true, false, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
        {7, true, false, false, false, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {2, false, true, false, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const Case& c : cases) {
        Ogl().SetRenderState(c.bundle);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend) << c.bundle;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTest) << c.bundle;
        EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST) == GL_TRUE, c.alphaTest) << c.bundle;
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.texture) << c.bundle;
        if (c.bundle != 2) {
            EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << c.bundle;
        }
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask == GL_TRUE, c.depthMask) << c.bundle;
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
        EXPECT_EQ(static_cast<GLenum>(src), c.blendSrc) << c.bundle;
        EXPECT_EQ(static_cast<GLenum>(dst), c.blendDst) << c.bundle;
    }
    GLfloat pointSize = 0;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    // Point size scales with the window: 1024/640 = 1.6, times 1.2, gives 1.92.
    EXPECT_FLOAT_EQ(pointSize, 1024 / 640.0f * 1.2f);
}

TEST_F(FrameTest, Repeated2DSetUpChangesNothingNotEvenTexturing) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    currentMaterial = reinterpret_cast<const Material*>(&Ogl());
    // After CreateAndInitialize the projection is already 2D, so this call is a repetition and
    // leaves texturing and the material cache as they were.
    Ogl().SetProjectionMode2D(false, kProjection2D);
    EXPECT_TRUE(Ogl().texturing);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_NE(currentMaterial, nullptr);
    // Forgetting the projection forces a full 2D switch, which turns texturing off and clears the
    // material cache.
    Ogl().projectionMode = kProjectionNone;
    Ogl().SetProjectionMode2D(false, kProjection2D);
    EXPECT_FALSE(Ogl().texturing);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(currentMaterial, nullptr);
}

// A frame whose last full 2D switch turned texturing off (HUD lines after the 3D scene, a
// textured HUD polygon between them, which leaves its texture bound): the next frame's
// first line is drawn in its own colour, not modulated by that texture.
TEST_F(FrameTest, AFramesFirstLineIsNotDrawnTextured) {
    WriteSettings(LauncherSettings(1280, 960));  // scale 2: lines two pixels wide
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    // All indices are zero, so every texel takes the palette's first colour, red.
    const uint8_t redIndices[16] = {};
    TestPalette redPalette{{255, 0, 0}};
    HostTexture redRecord{};
    redRecord.width = redRecord.height = 4;
    redRecord.indices = redIndices;
    redRecord.palette = &redPalette.record;
    Material* red = Slot<Material*>(29, static_cast<const HostTexture*>(&redRecord));
    HostObject object(red);
    const auto v = ScreenQuad(400, 300, 100);
    HostScreenPolygon hud{};
    hud.object = &object;
    hud.vertices = v.data();
    hud.count = 4;
    const HostCamera camera = MakeCamera(0, 0, 640, 480);

    // Slot 21 draws the 2D lines and slot 39 the one HUD polygon, which binds the red texture
    // between them.
    Slot<bool>(12);
    Slot(31, &camera);
    Slot(36, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
    Slot(32, &kIdentity);
    Slot(37);
    Slot(21, int32_t{10}, int32_t{400}, int32_t{200}, int32_t{400}, 0xFFFFu);
    Slot(39, static_cast<const HostScreenPolygon*>(&hud), int32_t{1});
    Slot(21, int32_t{10}, int32_t{420}, int32_t{200}, int32_t{420}, 0xFFFFu);
    Slot(13, 0u);
    ASSERT_EQ(Pixel(900, 700), (Rgb{255, 0, 0})) << "the HUD polygon";

    Slot<bool>(12);
    // The line at virtual row 100 becomes window rows 199 and 200 at scale 2, two pixels wide.
    Slot(21, int32_t{100}, int32_t{100}, int32_t{300}, int32_t{100}, 0x07E0u);
    Slot(13, 0u);
    // Modulating by the red texture would zero the green channel, so exact green shows the line is
    // untextured; row 202 keeps the black clear colour.
    for (const int y : {199, 200}) EXPECT_EQ(Pixel(400, y), (Rgb{0, 252, 0})) << "row " << y;
    EXPECT_EQ(Pixel(400, 202), (Rgb{0, 0, 0}));
    Slot(30, red);
}

TEST_F(FrameTest, StarBoxIsDrawnOncePerFrameAfterStarsWereRequested) {
    WriteSettings(LauncherSettings(64, 48, false, false, true, 4, 0, true));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    const HostCamera camera = MakeCamera(0, 0, 640, 480);
    OglDriver& d = Ogl();
    Slot<bool>(12);
    Slot(31, &camera);
    Slot(32, &kIdentity);
    // Slot 32 draws the star box only once stars were requested in this frame.
    EXPECT_FALSE(d.starboxDrawn) << "no star pixels, no star box";
    d.starsRequested = true;
    Slot(32, &kIdentity);
    EXPECT_TRUE(d.starboxDrawn);
    // Bundle 6 is the one the star box leaves behind.
    EXPECT_EQ(d.renderState, 6);
    Slot(32, &kIdentity);
    EXPECT_EQ(d.renderState, kRenderStateUnknown) << "the second object draws no star box";
    Slot(13, 0u);
    // A new frame resets both the drawn flag and the request, so each frame draws at most one star
    // box.
    Slot<bool>(12);
    EXPECT_FALSE(d.starboxDrawn);
    EXPECT_FALSE(d.starsRequested);
}

}  // namespace
}  // namespace tess::ogl::testing
