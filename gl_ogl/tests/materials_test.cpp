// Materials: kinds from host records, the current-material cache, opacity and
// colour keys on real rendering.
#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "driver_harness.h"
#include "drawing_support.h"
#include "primitives.h"
#include "process_state.h"

namespace tess::ogl::testing {
namespace {

// kBlue is the blue clear colour as read back from the window.
constexpr Rgb kBlue{0, 0, 248};

class MaterialsTest : public DriverTest {
protected:
    // The window is 640x480, so pixel coordinates match the 640x480 rectangles of OpenView and the
    // screen quads.
    void Start() {
        WriteSettings(LauncherSettings(640, 480));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
    }
    // An 8x8 texture: left half index 0, right half index 1 (red).
    HostTexture Record(uint8_t alpha, uint8_t colourKey, bool withIndices = true, bool withMap = false) {
        HostTexture t{};
        t.red = 10;
        t.green = 20;
        t.blue = 30;
        t.alpha = alpha;
        t.width = 8;
        t.height = 8;
        t.indices = withIndices ? indices.data() : nullptr;
        t.alphaMap = withMap ? map.data() : nullptr;
        t.palette = &palette.record;
        t.colourKey = colourKey;
        return t;
    }
    // A screen polygon over (x0, y0) to (x0 + 100, y0 + 100) with the whole texture.
    void DrawScreenQuad(const Material* material, float x0, float y0) {
        // The host object lives only for this call, and the polygon reaches the material through
        // it.
        HostObject object(material);
        const auto v = ScreenQuad(x0, y0, 100);
        HostScreenPolygon polygon{};
        polygon.object = &object;
        polygon.vertices = v.data();
        polygon.count = 4;
        Slot(39, static_cast<const HostScreenPolygon*>(&polygon), int32_t{1});
    }

    // p % 8 is the column, so columns 4 to 7 hold index 1 in every row.
    std::vector<uint8_t> indices = [] {
        std::vector<uint8_t> i(64);
        for (int p = 0; p < 64; ++p) i[static_cast<size_t>(p)] = (p % 8) >= 4 ? 1 : 0;
        return i;
    }();
    std::vector<uint8_t> map = std::vector<uint8_t>(64, 0);
    TestPalette palette{{0, 255, 0, 255, 0, 0}};
    // Opens a frame with a 3D view whose camera looks along +z from the origin, over the
    // whole window cleared to blue, with these positions pushed.
    void OpenView(const vkr::Vec3* positions) {
        // Setting the diagonal gives an identity rotation with the eye at the origin. The near and
        // far planes of 1 and 100 keep quads at z 10 inside the view.
        camera.axes.q[0] = camera.axes.q[5] = camera.axes.q[10] = 1;
        camera.x1 = 640;
        camera.y1 = 480;
        camera.nearClip = 1;
        camera.farClip = 100;
        camera.sx = camera.sy = 1;
        Slot(6, 0x001Fu);
        Slot<bool>(12);
        Slot(31, static_cast<const HostCamera*>(&camera));
        Slot(36, false, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
        Slot(32, static_cast<const Host3x4*>(&camera.axes));
        Slot<bool>(34, positions, static_cast<const void*>(nullptr), static_cast<const vkr::Vec3*>(nullptr),
                   static_cast<const void*>(nullptr));
    }
    // Pixel reads the window only after slot 13 at the end of the view.
    void CloseView() {
        Slot(35);
        Slot(37);
        Slot(13, 0u);
    }
    // An unlit quad of the four positions from `first` (0 or 4), with the whole texture.
    HostPolygon Quad(const HostObject& object, int32_t first) {
        // Vertex 0, the (-x, -y) corner, takes u 0 and v 1, so texture column 0, which is index 0,
        // falls on the quad's left.
        static constexpr float kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        // first / 4 picks row 0 or row 1, so two quads in one view keep separate references.
        HostVertexRef* r = refs[first / 4];
        for (int32_t i = 0; i < 4; ++i) r[i] = {first + i, 0, kUv[i][0], kUv[i][1], {}};
        HostPolygon polygon{};
        polygon.object = &object;
        polygon.vertices = r;
        polygon.count = 4;
        // kPolygonUnlit keeps lighting out, so the texture's colours reach the pixels as they are.
        polygon.flags = kPolygonUnlit;
        return polygon;
    }

    HostCamera camera{};
    HostVertexRef refs[2][4] = {};
};

TEST_F(MaterialsTest, KindsFromHostRecords) {
    struct Case {
        const char* name;
        uint8_t alpha, key;
        bool indices, alphaMap;
        bool translucent, colourKey, untextured, alphaOnly;
    };
    // Without indices or an alpha map a material is untextured, and the untextured case is neither
    // translucent nor keyed despite alpha 40 and key 1. An alpha map without indices gives
    // alphaOnly. The green byte always gives colour[1] = 20/255.
    const Case cases[] = {
        {"opaque textured", 0, 0, true, false, false, false, false, false},
        {"colour key", 0, 1, true, false, false, true, false, false},
        {"colour key with alpha 40 is translucent", 40, 1, true, false, true, true, false, false},
        {"alpha map", 0, 0, true, true, true, false, false, false},
        {"alpha only", 0, 0, false, true, true, false, false, true},
        {"untextured", 40, 1, false, false, false, false, true, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostTexture record = Record(c.alpha, c.key, c.indices, c.alphaMap);
        Material* m = Slot<Material*>(29, &record);
        EXPECT_EQ(m->translucent, c.translucent);
        EXPECT_EQ(m->colourKey, c.colourKey);
        EXPECT_EQ(m->untextured, c.untextured);
        EXPECT_EQ(m->alphaOnly, c.alphaOnly);
        EXPECT_EQ(m->texture == nullptr, c.untextured);
        EXPECT_FLOAT_EQ(m->opacity, (255.0f - c.alpha) / 255.0f);
        EXPECT_FLOAT_EQ(m->colour[1], 20.0f / 255.0f);
        // Each material is released before the next one is made. The null release at the end must
        // be accepted.
        Slot(30, m);
    }
    Slot(30, static_cast<Material*>(nullptr));
}

// Apply with the same arguments as last time makes no GL call, so GL_BLEND, enabled by hand,
// survives. A blended Apply reconfigures even for the same material. Releasing the material clears
// currentMaterial, so a new material at the same address is not skipped.
TEST_F(MaterialsTest, CacheSkipsOnlyUnblendedRepeatsAndForgetsDeletedMaterials) {
    Start();
    const HostTexture record = Record(0, 0);
    Material* m = Slot<Material*>(29, &record);
    m->Apply(false, 0, false);
    EXPECT_EQ(currentMaterial, m);
    glEnable(GL_BLEND);
    m->Apply(false, 0, false);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the repeat makes no GL call";
    m->Apply(true, 0.5f, false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "a blended application reconfigures (opaque: blending off)";
    Slot(30, m);
    EXPECT_EQ(currentMaterial, nullptr);
}

TEST_F(MaterialsTest, OpacityOverAKnownBackgroundAndAColourKeyedHole) {
    Start();
    const HostTexture translucentRecord = Record(40, 0);
    const HostTexture keyedRecord = Record(0, 1);
    Material* translucent = Slot<Material*>(29, &translucentRecord);
    Material* keyed = Slot<Material*>(29, &keyedRecord);
    Slot<bool>(12);
    FillRect(0, 0, 640, 480, kBlue);
    DrawScreenQuad(translucent, 0, 0);
    DrawScreenQuad(keyed, 200, 0);
    Slot(13, 0u);
    // Opacity 215/255 of red over blue; the left half of the texture is palette green.
    const Rgb mixed = Pixel(80, 50);
    EXPECT_NEAR(mixed.r, 215, 2);
    EXPECT_EQ(mixed.g, 0);
    EXPECT_NEAR(mixed.b, 39, 2);
    EXPECT_NEAR(Pixel(20, 50).g, 215, 2);
    // The keyed quad spans x 200 to 300. At x 220 it shows index 0, which is cut out, and at x 280
    // index 1 draws opaque red.
    EXPECT_EQ(Pixel(220, 50), kBlue) << "index 0 is a hole";
    EXPECT_EQ(Pixel(280, 50), (Rgb{255, 0, 0}));
    Slot(30, translucent);
    Slot(30, keyed);
}


TEST_F(MaterialsTest, ColourKeyIsAlphaTestedOnPolygons) {
    Start();
    const HostTexture keyedRecord = Record(0, 1);
    Material* keyed = Slot<Material*>(29, &keyedRecord);
    HostObject object(keyed);
    const vkr::Vec3 positions[4] = {{-5, -5, 10}, {5, -5, 10}, {5, 5, 10}, {-5, 5, 10}};
    const HostPolygon polygon = Quad(object, 0);
    Slot<bool>(12);
    OpenView(positions);
    Slot(38, &polygon, int32_t{1});
    CloseView();
    // Pixel 200 lies in the quad's left half, where index 0 is keyed out, and pixel 440 lies in
    // its red right half.
    EXPECT_EQ(Pixel(200, 240), kBlue) << "the keyed half is cut out";
    EXPECT_EQ(Pixel(440, 240), (Rgb{255, 0, 0}));
    Slot(30, keyed);
}

// A material made in the middle of a view uploads its texture; the material applied before
// it still draws with its own texture afterwards.
TEST_F(MaterialsTest, MakingAMaterialKeepsTheCurrentMaterialsTexture) {
    Start();
    const HostTexture record = Record(0, 0);
    Material* m = Slot<Material*>(29, &record);
    HostObject object(m);
    // Two quads at z 10: one left of the centre, one right of it (window x 64..288, 352..576).
    const vkr::Vec3 positions[8] = {{-9, -5, 10}, {-1, -5, 10}, {-1, 5, 10}, {-9, 5, 10},
                                    {1, -5, 10},  {9, -5, 10},  {9, 5, 10},  {1, 5, 10}};
    // Both quads share one object and so one material. After the left quad, the right quad's Apply
    // can be skipped by the cache, so the texture left bound must still be m's.
    const HostPolygon left = Quad(object, 0), right = Quad(object, 4);
    TestPalette bluePalette{{0, 0, 255}};
    const std::vector<uint8_t> blueIndices(64, 0);
    HostTexture blueRecord = Record(0, 0);
    blueRecord.indices = blueIndices.data();
    blueRecord.palette = &bluePalette.record;

    OpenView(positions);
    Slot(38, &left, int32_t{1});
    ASSERT_EQ(currentMaterial, m);
    // n's texture is a single blue palette entry. If making n left its texture bound, the right
    // quad would draw blue.
    Material* n = Slot<Material*>(29, static_cast<const HostTexture*>(&blueRecord));
    Slot(38, &right, int32_t{1});
    CloseView();
    for (const int x0 : {64, 352}) {
        SCOPED_TRACE(x0);
        // The texture's left half is palette green, its right half red.
        EXPECT_EQ(Pixel(x0 + 56, 240), (Rgb{0, 255, 0}));
        EXPECT_EQ(Pixel(x0 + 168, 240), (Rgb{255, 0, 0}));
    }
    Slot(30, n);
    Slot(30, m);
}

}  // namespace
}  // namespace tess::ogl::testing
