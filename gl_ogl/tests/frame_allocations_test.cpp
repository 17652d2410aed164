// Once the first frame has run, a frame allocates nothing: a scene that uses every group
// of slots (2D primitives, bitmaps direct and composited, 16-bit images, lights, 3D
// polygons opaque and translucent, points and 3D lines, screen polygons, sprites and
// effects) runs 100 more frames while the driver's thread's heap allocations are counted.
#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "allocation_counter.h"
#include "drawing_support.h"
#include "driver_harness.h"
#include "primitives.h"

namespace tess::ogl::testing {
namespace {

// Identity rows of a 3x4 matrix; q[3], q[7] and q[11] hold the translation, as Light and Frame use
// them.
const Host3x4 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// A row of one palette entry, as the host's run-length stream gives it.
std::vector<uint8_t> SolidStream(int width, int height, uint8_t entry) {
    std::vector<uint8_t> s;
    for (int r = 0; r < height; ++r) {
        // A run's length is one byte, so wide rows split into runs of at most 255. Width 600 gives
        // runs of 255, 255 and 90, each three bytes long.
        for (int left = width; left > 0; left -= 255) {
            s.push_back(1);
            s.push_back(static_cast<uint8_t>(left > 255 ? 255 : left));
            s.push_back(entry);
        }
    }
    return s;
}

// A white light of the given type, placed by the translation column of identity axes, with range
// 1000 and constant attenuation 1.
HostLight Light(int32_t type, float x, float y, float z) {
    HostLight l{};
    l.axes = kIdentity;
    l.axes.q[3] = x;
    l.axes.q[7] = y;
    l.axes.q[11] = z;
    l.type = type;
    l.colour[0] = l.colour[1] = l.colour[2] = l.colour[3] = 1.0f;
    l.range = 1000;
    l.constantAttenuation = 1;
    return l;
}

class FrameAllocations : public DriverTest {
  protected:
    // Everything the frames use is built once here, at 1024 x 768, so the counted frames only call
    // slots.
    void SetUp() override {
        DriverTest::SetUp();
        WriteSettings(LauncherSettings(1024, 768));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());

        // What the host makes once, at load: bitmaps and materials.
        const std::vector<uint8_t> small = SolidStream(32, 16, 1), wide = SolidStream(600, 40, 2);
        // Slot 26 makes an 8-bit bitmap from a run-length stream and the palette. The streams are
        // locals of SetUp, so the slot must take what it needs before SetUp returns.
        smallBitmap = Slot<Bitmap*>(26, int32_t{32}, int32_t{16}, small.data(), 0u,
                                    static_cast<const HostPalette*>(&palette.record));
        wideBitmap = Slot<Bitmap*>(26, int32_t{600}, int32_t{40}, wide.data(), 0u,
                                   static_cast<const HostPalette*>(&palette.record));
        texture.red = 200;
        texture.width = 4;
        texture.height = 4;
        texture.indices = indices.data();
        texture.palette = &palette.record;
        // A 4 x 4 texture of palette index 1 becomes a material through slot 29. The object that
        // holds it lives in a unique_ptr, so its address stays fixed for the polygons.
        material = Slot<Material*>(29, static_cast<const HostTexture*>(&texture));
        object = std::make_unique<HostObject>(material);

        // A 640 x 480 image of varying pixels: i * 37 truncated to 16 bits.
        for (int i = 0; i < 640 * 480; ++i) image16.push_back(static_cast<uint16_t>(i * 37));
        for (int i = 0; i < 100 * 60; ++i) image32.push_back(0xABCD0000u | static_cast<uint16_t>(i * 11));
        fullImage.width = 640;
        fullImage.height = 480;
        fullImage.pixels = image16.data();
        fullImage.x = fullImage.y = 1;
        magnifiedImage.width = 100;
        magnifiedImage.height = 60;
        magnifiedImage.pixels = image32.data();
        magnifiedImage.flags = 0x40;
        magnifiedImage.x = magnifiedImage.y = 20;

        camera.axes = kIdentity;
        camera.x1 = 640;
        camera.y1 = 480;
        camera.nearClip = 1;
        camera.farClip = 1000;
        camera.sx = camera.sy = 1;
        // lights is filled once and never resized afterwards, so the pointers taken from it on the
        // next line stay valid for every frame.
        lights = {Light(0, 0, 0, 0),  Light(1, 0, 0, 0), Light(2, 1, 0, 5),
                  Light(3, -1, 0, 5), Light(5, 0, 1, 5), Light(4, 0, 0, 0)};
        for (const HostLight& l : lights) lightPointers.push_back(&l);
        positions = {{-2, -2, 10}, {2, -2, 10}, {2, 2, 10}, {-2, 2, 10}};
        normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        // Vertex i uses position and normal i, with u alternating 0, 1, 0, 1 by i & 1 and v zero.
        for (int i = 0; i < 4; ++i) refs.push_back(HostVertexRef{i, i, static_cast<float>(i & 1), 0, {}});
        // Three polygons share the same four vertices: one plain, one unlit and flat, and one
        // translucent with alpha 100; the other two keep alpha 0.
        for (uint32_t flags : {0u, kPolygonUnlit | kPolygonFlat, kPolygonTranslucent}) {
            HostPolygon p{};
            p.object = object.get();
            p.vertices = refs.data();
            p.count = 4;
            p.flags = flags;
            p.alpha = flags & kPolygonTranslucent ? 100 : 0;
            polygons.push_back(p);
        }
        screenVertices.resize(4);
        const float corners[4][2] = {{300, 300}, {340, 300}, {340, 340}, {300, 340}};
        for (int i = 0; i < 4; ++i) {
            screenVertices[static_cast<size_t>(i)].x = corners[i][0];
            screenVertices[static_cast<size_t>(i)].y = corners[i][1];
        }
        screenPolygon.object = object.get();
        screenPolygon.vertices = screenVertices.data();
        screenPolygon.count = 4;
    }
    // The bitmaps and material go back through slots 27 and 30 while the driver still exists,
    // before the base TearDown destroys it. A SetUp that stopped before CreateAndInitialize leaves
    // driver null, and then this is skipped.
    void TearDown() override {
        if (driver) {
            Slot(27, smallBitmap);
            Slot(27, wideBitmap);
            Slot(30, material);
        }
        DriverTest::TearDown();
    }

    void Frame(int n) {
        Slot<bool>(12);
        Slot(6, 0x0010u);
        // 2D art first: the wide bitmap switches the frame to compositing.
        Slot(24, wideBitmap, int32_t{10}, int32_t{400});
        Slot(24, smallBitmap, int32_t{20}, int32_t{20});
        Slot(28, static_cast<const HostImage16*>(&fullImage));
        Slot(28, static_cast<const HostImage16*>(&magnifiedImage));
        Slot(18, int32_t{5}, int32_t{5}, 0xFFFFu);
        // n only changes the end of this line (n % 100), so frames differ in content but take the
        // same path through the driver.
        Slot(21, int32_t{0}, int32_t{0}, int32_t{100}, int32_t{n % 100}, 0xF800u);
        Slot(22, int32_t{50}, int32_t{50}, int32_t{90}, int32_t{80}, 0x07E0u, true);
        Slot(22, int32_t{60}, int32_t{60}, int32_t{99}, int32_t{99}, 0x001Fu, false);
        Slot(23, int32_t{200}, int32_t{200}, int32_t{30}, 0xFFE0u, true);
        Slot(23, int32_t{200}, int32_t{200}, int32_t{40}, 0xFFE0u, false);
        // A scene.
        Slot(31, static_cast<const HostCamera*>(&camera));
        Slot(33, static_cast<const HostLight* const*>(lightPointers.data()),
             static_cast<int32_t>(lightPointers.size()));
        Slot(36, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
        Slot<bool>(34, static_cast<const vkr::Vec3*>(positions.data()), static_cast<const void*>(nullptr),
                   static_cast<const vkr::Vec3*>(normals.data()), static_cast<const void*>(nullptr));
        // Three placements of the same polygons, shifted along x to -1, 0 and 1. Each also adds a
        // point, a 3D line and an indexed line between pushed positions 0 and 2.
        for (int o = 0; o < 3; ++o) {
            Host3x4 at = kIdentity;
            at.q[3] = static_cast<float>(o - 1);
            Slot(32, static_cast<const Host3x4*>(&at));
            Slot(38, static_cast<const HostPolygon*>(polygons.data()), static_cast<int32_t>(polygons.size()));
            const vkr::Vec3 point{0, 0, 8}, a{-1, 0, 9}, b{1, 0, 9};
            Slot(17, &point, 0xFFFFu);
            Slot(20, &a, &b, 0xF800u);
            Slot(19, int32_t{0}, int32_t{2}, 0x07E0u);
        }
        Slot(35);
        Slot(37);
        // Screen polygons, sprites and effects.
        Slot(39, static_cast<const HostScreenPolygon*>(&screenPolygon), int32_t{1});
        // Effect records are locals of this frame and are built again each time; building them
        // takes no heap.
        const SpriteEffect sprite{320, 240, 16, 0, 0, {object.get(), nullptr, nullptr, nullptr}};
        const FogEffect fog{1, 0.001f, 10, 20, 30};
        const FogEffect noFog{0, 0, 0, 0, 0};
        const TintEffect tint{0, 0, 1};
        const AlphaModulationEffect modulation{1, 128};
        const FilledRectEffect rect{400, 10, 500, 60, 0, 0x7FFFFFFF, 0, 0x3FFFFFFF};
        const LineSmoothEffect smooth{1};
        Slot<bool>(40, kEffectSprite, static_cast<const void*>(&sprite));
        Slot<bool>(40, kEffectFog, static_cast<const void*>(&fog));
        Slot<bool>(40, kEffectFog, static_cast<const void*>(&noFog));
        Slot<bool>(40, kEffectTint, static_cast<const void*>(&tint));
        Slot<bool>(40, kEffectAlphaModulation, static_cast<const void*>(&modulation));
        Slot<bool>(40, kEffectFilledRect, static_cast<const void*>(&rect));
        Slot<bool>(40, kEffectLineSmooth, static_cast<const void*>(&smooth));
        Slot(13, 0u);
    }

    TestPalette palette{{0, 0, 0, 255, 0, 0, 0, 0, 255}};
    std::vector<uint8_t> indices = std::vector<uint8_t>(16, 1);
    HostTexture texture{};
    Bitmap* smallBitmap = nullptr;
    Bitmap* wideBitmap = nullptr;
    Material* material = nullptr;
    std::unique_ptr<HostObject> object;
    std::vector<uint16_t> image16;
    std::vector<uint32_t> image32;
    HostImage16 fullImage{};
    HostImage16 magnifiedImage{};
    HostCamera camera{};
    std::vector<HostLight> lights;
    std::vector<const HostLight*> lightPointers;
    std::vector<vkr::Vec3> positions;
    std::vector<vkr::Vec3> normals;
    std::vector<HostVertexRef> refs;
    std::vector<HostPolygon> polygons;
    std::vector<HostScreenVertex> screenVertices;
    HostScreenPolygon screenPolygon{};
};

TEST_F(FrameAllocations, NoneAfterTheFirstFrame) {
    // Frame 0 runs before the counter exists, so whatever the first frame creates once is outside
    // the count.
    Frame(0);
    // The scene really drew: the full-screen image covers the window's centre.
    EXPECT_NE(Pixel(512, 300), (Rgb{0, 0, 0}));
    tess::testing::AllocationCount count;
    for (int n = 1; n <= 100; ++n) Frame(n);
    EXPECT_EQ(count.Count(), 0u) << "heap allocations in 100 frames after the first";
}

// The counter sees the driver's own allocations: a screenshot keeps its read-back buffer
// and row only for the frame that writes it, and those are counted.
TEST_F(FrameAllocations, TheCounterSeesAScreenshotsBuffers) {
    Frame(0);
    tess::testing::AllocationCount count;
    Slot(14, "shot.bmp");
    Frame(1);
    // The check is at least two rather than exactly two: it only needs to show that the counter
    // sees the driver's allocations.
    EXPECT_GE(count.Count(), 2u);
}

}  // namespace
}  // namespace tess::ogl::testing
