// 3D polygons: opaque drawing, the translucent queue drawn far to near, the
// queue's limits, the vertex-array stack and points, on real rendering.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "driver_harness.h"
#include "drawing_support.h"
#include "process_state.h"

namespace tess::ogl::testing {
namespace {

// Ones at 0, 5 and 10 and zeros elsewhere: no rotation, scale or offset, so the quads keep the
// coordinates AddQuad gives them.
const Host3x4 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// Only the colour is set; width, height and every pointer stay zero from the value-initialisation,
// so slot 29 makes a material of one flat colour, as the red and green pixels in the tests show.
HostTexture Plain(uint8_t r, uint8_t g, uint8_t b) {
    HostTexture t{};
    t.red = r;
    t.green = g;
    t.blue = b;
    return t;
}

// Square quads facing the camera, centred on its axis.
struct Scene {
    // Shared by every quad. OpenView hands data() to slot 34, so all quads must be added before
    // OpenView, since a later push_back may move the buffer.
    std::vector<vkr::Vec3> positions;
    // One vertex-reference list per quad, indexing into positions; Polygon points a HostPolygon at
    // one of them.
    std::vector<std::vector<HostVertexRef>> refs;

    // Appends the first `vertices` of five points at depth z and returns the new quad's index in
    // refs. 4 gives the square, 5 adds the midpoint of the left side for a pentagon, 3 a triangle,
    // 2 the bottom edge and 1 its left corner; more than five would read past corners.
    int AddQuad(float z, float half, int vertices = 4) {
        // Indices carry on from earlier quads: a square added after a first square gets positions
        // 4 to 7.
        const int first = static_cast<int>(positions.size());
        const vkr::Vec3 corners[5] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z},
                                      {-half, 0, z}};
        std::vector<HostVertexRef> r;
        for (int i = 0; i < vertices; ++i) {
            positions.push_back(corners[i]);
            // Only the position index is set; the other fields stay zero.
            r.push_back(HostVertexRef{first + i, 0, 0, 0, {}});
        }
        refs.push_back(r);
        return static_cast<int>(refs.size()) - 1;
    }
    // Points the polygon at the object and at the quad's list without copying either, so both must
    // outlive every use of it. The count is the list's length, which some tests overwrite to make
    // degenerate polygons.
    HostPolygon Polygon(int quad, const HostObject& object, uint32_t flags, uint8_t alpha) const {
        HostPolygon p{};
        p.object = &object;
        p.vertices = refs[static_cast<size_t>(quad)].data();
        p.count = static_cast<int32_t>(refs[static_cast<size_t>(quad)].size());
        p.flags = flags;
        p.alpha = alpha;
        return p;
    }
};

// Each test runs on a 640 by 480 window with two flat materials, red and green, and frames opened
// by OpenView and closed by CloseView.
class PolygonsTest : public DriverTest {
protected:
    // Settings and the empty archive are written before CreateAndInitialize so the driver starts
    // with them. ASSERT_TRUE here only returns from Start, so the test body still runs after a
    // failure.
    void Start() {
        WriteSettings(LauncherSettings(640, 480));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
        red = Slot<Material*>(29, &redRecord);
        green = Slot<Material*>(29, &greenRecord);
    }
    // Opens a frame in the order the tests rely on: slot 12 first, then the camera through slot
    // 31, slot 36 with the 640 by 480 rectangle, the identity through slot 32, and a push of the
    // scene's positions through slot 34, which the polygons' indices then refer to.
    void OpenView(Scene& scene) {
        Slot<bool>(12);
        Slot(31, static_cast<const HostCamera*>(&camera));
        Slot(36, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
        Slot(32, &kIdentity);
        Slot<bool>(34, static_cast<const vkr::Vec3*>(scene.positions.data()), static_cast<const void*>(nullptr),
                   static_cast<const vkr::Vec3*>(nullptr), static_cast<const void*>(nullptr));
    }
    // Slot 35 pops the array OpenView pushed. By the time slot 13 returns, the translucent queue
    // has been drawn and emptied, so pixel checks of queued polygons belong after this.
    void CloseView() {
        Slot(35);
        Slot(37);
        Slot(13, 0u);
    }
    // Releases the two materials through slot 30 only while a driver exists; a test that destroys
    // the driver itself releases them first and sets the pointers to null.
    void TearDown() override {
        if (driver) {
            Slot(30, red);
            Slot(30, green);
        }
        DriverTest::TearDown();
    }

    HostCamera camera = WholeScreenCamera();
    const HostTexture redRecord = Plain(255, 0, 0);
    const HostTexture greenRecord = Plain(0, 255, 0);
    Material* red = nullptr;
    Material* green = nullptr;
};

// Both quads cover the centre pixel at alpha 128, about 0.5, over black. With green drawn first
// and red over it, red is about 255 × 0.5 and green about 255 × 0.5 × 0.5, within 2 of {127, 64,
// 0}; the other order swaps them. At equal distance green, queued second, ends on top, so ties
// keep queue order.
TEST_F(PolygonsTest, TranslucentPolygonsAreDrawnFarToNear) {
    struct Case {
        const char* name;
        float redZ, greenZ;  // red is queued first
        bool redOnTop;
    };
    for (const Case& c : {Case{"red nearer", 5, 10, true}, Case{"green nearer", 10, 5, false},
                          Case{"equal distance keeps queue order", 8, 8, false}}) {
        SCOPED_TRACE(c.name);
        // A fresh driver per case, destroyed at the end of the loop body, so no queue or material
        // crosses from one case to the next.
        Start();
        HostObject redObject(red), greenObject(green);
        Scene scene;
        const int a = scene.AddQuad(c.redZ, 2), b = scene.AddQuad(c.greenZ, 4);
        const HostPolygon polygons[2] = {scene.Polygon(a, redObject, kPolygonTranslucent | kPolygonUnlit, 128),
                                         scene.Polygon(b, greenObject, kPolygonTranslucent | kPolygonUnlit, 128)};
        OpenView(scene);
        Slot(38, static_cast<const HostPolygon*>(polygons), int32_t{2});
        // Both carry kPolygonTranslucent, so slot 38 only queues them and draws nothing until the
        // view closes.
        EXPECT_EQ(Ogl().translucentPolygonCount, 2);
        CloseView();
        EXPECT_EQ(Ogl().translucentPolygonCount, 0);
        const Rgb top{127, 64, 0};
        const Rgb centre = Pixel(320, 240);
        const Rgb expected = c.redOnTop ? top : Rgb{64, 127, 0};
        EXPECT_NEAR(centre.r, expected.r, 2);
        EXPECT_NEAR(centre.g, expected.g, 2);
        EXPECT_EQ(centre.b, 0);
        // Released and cleared here, before Destroy, so TearDown does not release them a second
        // time.
        Slot(30, red);
        Slot(30, green);
        red = green = nullptr;
        Destroy();
    }
}

// A small opaque red quad near the camera and a large green translucent one behind it: only the
// flagged one waits for the flush, and depth keeps the red in front even though the green is drawn
// later.
TEST_F(PolygonsTest, OpaquePolygonIsDrawnAtOnceAndTheFlaggedOneQueued) {
    Start();
    HostObject redObject(red), greenObject(green);
    Scene scene;
    const int near = scene.AddQuad(5, 1), far = scene.AddQuad(10, 10);
    const HostPolygon polygons[2] = {scene.Polygon(near, redObject, kPolygonUnlit, 0),
                                     scene.Polygon(far, greenObject, kPolygonTranslucent | kPolygonUnlit, 0)};
    OpenView(scene);
    Slot(38, static_cast<const HostPolygon*>(polygons), int32_t{2});
    EXPECT_EQ(Ogl().translucentPolygonCount, 1);
    EXPECT_EQ(Pixel(320, 240), (Rgb{255, 0, 0})) << "opaque drawn at once";
    EXPECT_EQ(Pixel(10, 10), (Rgb{0, 0, 0})) << "the flagged one waits";
    CloseView();
    EXPECT_EQ(Pixel(10, 10), (Rgb{0, 255, 0})) << "alpha 0 draws with alpha 1";
    EXPECT_EQ(Pixel(320, 240), (Rgb{255, 0, 0})) << "the opaque one in front still hides it";
}

TEST_F(PolygonsTest, QueueLimitsAndAlphaModulation) {
    Start();
    uint8_t map[4] = {};
    // A 2 by 2 record with an alpha map makes slot 29 return a material flagged alphaOnly, which
    // the modulation check below depends on.
    HostTexture alphaRecord = Plain(0, 0, 255);
    alphaRecord.width = 2;
    alphaRecord.height = 2;
    alphaRecord.alphaMap = map;
    Material* alphaOnly = Slot<Material*>(29, static_cast<const HostTexture*>(&alphaRecord));
    ASSERT_TRUE(alphaOnly->alphaOnly);
    HostObject redObject(red), alphaObject(alphaOnly);
    Scene scene;
    const int quad = scene.AddQuad(5, 1), pentagon = scene.AddQuad(5, 1, 5);
    const int triangle = scene.AddQuad(5, 1, 3);
    OpenView(scene);

    const AlphaModulationEffect modulation{1, 64};
    // Slot 40 with effect type 5 turns alpha modulation on with factor 64 for the polygons that
    // follow.
    Slot<bool>(40, 5u, static_cast<const void*>(&modulation));
    // The alpha-only polygon has no translucent flag, yet the count of 2 shows that it is queued
    // too.
    const HostPolygon modulated[2] = {scene.Polygon(quad, redObject, kPolygonTranslucent, 200),
                                      scene.Polygon(quad, alphaObject, 0, 200)};
    Slot(38, static_cast<const HostPolygon*>(modulated), int32_t{2});
    ASSERT_EQ(Ogl().translucentPolygonCount, 2);
    // From alpha 200: 149 sits near 200 × (1 − 64/256) and 50 near 200 × 64/256.
    EXPECT_EQ(Ogl().translucentPolygons[0].alpha, 149);
    EXPECT_EQ(Ogl().translucentPolygons[1].alpha, 50) << "alpha-only materials scale by the factor itself";

    // Room for exactly three more vertices: the pentagon is refused whole, not cut down, and the
    // triangle fills the pool to capacity.
    Ogl().translucentVertexCount = kTranslucentVertexCapacity - 3;
    const HostPolygon five = scene.Polygon(pentagon, redObject, kPolygonTranslucent, 0);
    Slot(38, &five, int32_t{1});
    EXPECT_EQ(Ogl().translucentPolygonCount, 2) << "five vertices do not fit";
    const HostPolygon three = scene.Polygon(triangle, redObject, kPolygonTranslucent, 0);
    Slot(38, &three, int32_t{1});
    EXPECT_EQ(Ogl().translucentPolygonCount, 3) << "three still do";
    EXPECT_EQ(Ogl().translucentVertexCount, kTranslucentVertexCapacity);

    // Vertices are set low again so only the polygon limit can refuse the triangle.
    Ogl().translucentVertexCount = 8;
    Ogl().translucentPolygonCount = kTranslucentPolygonCapacity;
    Slot(38, &three, int32_t{1});
    EXPECT_EQ(Ogl().translucentPolygonCount, kTranslucentPolygonCapacity) << "no 3001st polygon";
    // Back to the three real entries, so the flush draws only polygons that exist.
    Ogl().translucentPolygonCount = 3;

    // A deleted material is not reached by the flush.
    Slot(30, alphaOnly);
    EXPECT_EQ(Ogl().translucentPolygons[1].material, nullptr);
    CloseView();

    // A frame with depthView forced on but no camera from slot 31: slot 38 drops the polygon, and
    // the flag is cleared again before slot 13 ends the frame.
    Slot<bool>(12);
    Ogl().depthView = true;  // no camera
    Slot(38, &three, int32_t{1});
    EXPECT_EQ(Ogl().translucentPolygonCount, 0) << "no camera, nothing to sort by";
    Ogl().depthView = false;
    Slot(13, 0u);
}

// Translucent polygons of fewer than three vertices are queued like any other and draw
// nothing; one without vertices has no centre and sorts as nearest. The flush empties the
// queue whether or not it holds a vertex.
TEST_F(PolygonsTest, PolygonsOfFewerThanThreeVerticesAreQueuedAndDrawNothing) {
    Start();
    HostObject redObject(red);
    Scene scene;
    const int quad = scene.AddQuad(5, 1), two = scene.AddQuad(5, 1, 2), one = scene.AddQuad(5, 1, 1);
    struct Case {
        const char* name;
        int from;  // the vertex list, -1 for none
        int32_t count;
        float distance2;  // NaN: not a number
        int32_t vertices;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // distance2 is the squared distance from the origin to the mean of the queued vertices: (-1,
    // -1, 5) and (1, -1, 5) average to (0, -1, 5), so 0 + 1 + 25 = 26; the single vertex (-1, -1,
    // 5) gives 1 + 1 + 25 = 27. A count below 0 gives 0 and takes no vertices.
    const Case cases[] = {
        {"two vertices", two, 2, 26, 2},
        {"one vertex", one, 1, 27, 1},
        {"none, without a list", -1, 0, nan, 0},
        {"a count below 0", quad, -3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The no-list case starts from the square and then drops the pointer, so only the list and
        // the count differ from a normal polygon.
        HostPolygon polygon = scene.Polygon(c.from < 0 ? quad : c.from, redObject, kPolygonTranslucent, 0);
        if (c.from < 0) polygon.vertices = nullptr;
        polygon.count = c.count;
        OpenView(scene);
        Slot(38, static_cast<const HostPolygon*>(&polygon), int32_t{1});
        ASSERT_EQ(Ogl().translucentPolygonCount, 1);
        const TranslucentPolygon& item = Ogl().translucentPolygons[0];
        // The count is stored as given, even below 0, while translucentVertexCount grows only by
        // the vertices actually taken.
        EXPECT_EQ(item.vertexCount, c.count);
        EXPECT_EQ(item.firstVertex, 0);
        EXPECT_EQ(item.material, red);
        EXPECT_EQ(Ogl().translucentVertexCount, c.vertices);
        if (std::isnan(c.distance2)) {
            EXPECT_TRUE(std::isnan(item.distance2)) << item.distance2;
        } else {
            EXPECT_FLOAT_EQ(item.distance2, c.distance2);
        }
        CloseView();
        EXPECT_EQ(Pixel(320, 240), (Rgb{0, 0, 0})) << "nothing drawn";
        EXPECT_EQ(Ogl().translucentPolygonCount, 0);

        // A square after it: drawn.
        const HostPolygon square = scene.Polygon(quad, redObject, kPolygonTranslucent, 0);
        OpenView(scene);
        Slot(38, &square, int32_t{1});
        EXPECT_EQ(Ogl().translucentPolygonCount, 1);
        CloseView();
        EXPECT_EQ(Ogl().translucentPolygonCount, 0);
        EXPECT_EQ(Pixel(320, 240), (Rgb{255, 0, 0}));
    }
}

// Polygons without vertices, 3000 of them over several frames, never hold the queue: a
// polygon with vertices after them is queued and drawn.
TEST_F(PolygonsTest, PolygonsWithoutVerticesNeverHoldTheQueue) {
    Start();
    HostObject redObject(red);
    Scene scene;
    const int quad = scene.AddQuad(5, 1);
    // Half without a list, half with a count below 0.
    std::vector<HostPolygon> empty(1000, scene.Polygon(quad, redObject, kPolygonTranslucent, 0));
    for (size_t i = 0; i < empty.size(); ++i) {
        empty[i].count = i % 2 ? -3 : 0;
        if (i % 2 == 0) empty[i].vertices = nullptr;
    }
    // Each frame queues 1000 and the flush must empty the queue, so no entry stays behind to fill
    // it over the three frames.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        OpenView(scene);
        Slot(38, static_cast<const HostPolygon*>(empty.data()), static_cast<int32_t>(empty.size()));
        EXPECT_EQ(Ogl().translucentPolygonCount, 1000);
        CloseView();
        EXPECT_EQ(Ogl().translucentPolygonCount, 0);
        EXPECT_EQ(Pixel(320, 240), (Rgb{0, 0, 0}));
    }
    const HostPolygon square = scene.Polygon(quad, redObject, kPolygonTranslucent, 0);
    OpenView(scene);
    Slot(38, &square, int32_t{1});
    EXPECT_EQ(Ogl().translucentPolygonCount, 1);
    CloseView();
    EXPECT_EQ(Pixel(320, 240), (Rgb{255, 0, 0}));
}

// All 45 pushes through slot 34 report success although the depth stops one below
// kVertexArrayRecords; 45 pops then bring it to 0 at the base record, so pops past the pushed
// depth stay at the base.
TEST_F(PolygonsTest, VertexArrayStackStaysInsideItsRecords) {
    Start();
    vkr::Vec3 p[1];
    for (int i = 0; i < 45; ++i) {
        EXPECT_TRUE(Slot<bool>(34, static_cast<const vkr::Vec3*>(p), static_cast<const void*>(nullptr),
                               static_cast<const vkr::Vec3*>(nullptr), static_cast<const void*>(nullptr)));
    }
    EXPECT_EQ(Ogl().vertexArrayDepth, kVertexArrayRecords - 1);
    for (int i = 0; i < 45; ++i) Slot(35);
    EXPECT_EQ(Ogl().vertexArrayDepth, 0);
    EXPECT_EQ(Ogl().currentArrays, &Ogl().vertexArrays[0]);
    Slot(19, int32_t{0}, int32_t{1}, 0xFFFFu);  // no arrays at the base: nothing drawn
}

TEST_F(PolygonsTest, PointsWaitForACamera) {
    Start();
    const vkr::Vec3 point{0, 0, 10};
    Slot<bool>(12);
    // Slot 17 queues a point, and FlushPoints with no camera set keeps it queued; after slot 31
    // gives the camera, slot 13 draws the point and empties the queue.
    Slot(17, &point, 0x001Fu);
    Ogl().FlushPoints();
    EXPECT_EQ(Ogl().pointCount, 1) << "no camera yet";
    EXPECT_FLOAT_EQ(Ogl().points[0].alpha, 248.0f / 255.0f);
    Slot(31, static_cast<const HostCamera*>(&camera));
    Slot(13, 0u);
    EXPECT_EQ(Ogl().pointCount, 0);
    // The brightest green over a 4 by 4 block around the centre, since the point need not land on
    // one exact pixel.
    int brightest = 0;
    for (int y = 238; y < 242; ++y) {
        for (int x = 318; x < 322; ++x) brightest = std::max(brightest, Pixel(x, y).g);
    }
    EXPECT_GT(brightest, 100);
    // Outside a frame the queue still fills; calls past kPointCapacity are dropped.
    for (int i = 0; i < kPointCapacity + 5; ++i) Slot(17, &point, 0u);
    EXPECT_EQ(Ogl().pointCount, kPointCapacity);
}

TEST_F(PolygonsTest, Lines3D) {
    Start();
    Scene scene;
    scene.AddQuad(10, 5);
    OpenView(scene);
    // Vertices 0 and 2 of the square at z 10 are (-5, -5, 10) and (5, 5, 10), so the line crosses
    // the centre and misses (320, 100).
    Slot(19, int32_t{0}, int32_t{2}, 0x07E0u);  // the quad's diagonal
    CloseView();
    // Smoothing spreads the colour, so only a lower bound on green is checked.
    EXPECT_GT(Pixel(320, 240).g, 30) << "a smoothed line";
    EXPECT_EQ(Pixel(320, 100), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace tess::ogl::testing
