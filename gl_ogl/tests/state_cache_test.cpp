// The driver's caches of GL state (the bundle in force, the current material, texturing)
// against what GL really holds, on real rendering driven through the slot table: each
// drawing of a set, in a region of its own, gives the same pixels after any other, in the
// same frame or in the frame after, as it gives as the first drawing of a driver's first
// frame; in the pixel-zoom and the unscaled modes. Then the cases that showed it one by one.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_support.h"
#include "driver_harness.h"
#include "process_state.h"

namespace tess::ogl::testing {
namespace {

constexpr Rgb kClear{0, 0, 248};
constexpr uint32_t kClearBlue = 0x001F;

struct Mode {
    const char* name;
    int scaling;
    int width, height;
};
// Pixel zoom at 1.5 window pixels a unit, and unscaled.
constexpr std::array<Mode, 2> kModes{
    {{"pixel zoom", kScalePixelZoom, 960, 720}, {"unscaled", kScaleNone, 640, 480}}};

// The drawings of the table.
enum Op : int {
    kLine,
    kFilledRect,
    kOutlineRect,
    kFilledCircle,
    kOutlineCircle,
    kPixels,
    kImage16,
    kBitmap,
    kEffectRectOpaque,  // effect 6 at alpha 0
    kEffectRectHalf,    // effect 6 at alpha 1/2
    kSprites,
    kScreenOpaque,
    kScreenTranslucent,
    kPolygonOpaque,
    kPolygonQueued,     // translucent, in a view whose depth was cleared: queued
    kPolygonUncleared,  // translucent, in a view without depth clear: drawn at once
    kPoints3D,
    kLine3D,
    kOpCount
};
constexpr const char* kOpNames[kOpCount] = {"line",
                                            "filled rectangle",
                                            "outline rectangle",
                                            "filled circle",
                                            "outline circle",
                                            "pixels",
                                            "16-bit image",
                                            "bitmap",
                                            "effect 6 at alpha 0",
                                            "effect 6 at alpha 1/2",
                                            "sprites",
                                            "opaque screen polygon",
                                            "translucent screen polygon",
                                            "opaque 3D polygon",
                                            "queued translucent polygon",
                                            "translucent polygon in a view without depth clear",
                                            "3D points",
                                            "3D line"};

// Each drawing's region of the virtual screen: a grid of 5 x 4 cells of 128 x 120; the
// drawing keeps to the 80 x 80 square at (24, 20) inside its cell.
constexpr int kColumns = 5;
constexpr int kCellWidth = 128;
constexpr int kCellHeight = 120;
constexpr int kSide = 80;
int CellX(int op) { return (op % kColumns) * kCellWidth; }
int CellY(int op) { return (op / kColumns) * kCellHeight; }
int Left(int op) { return CellX(op) + 24; }
int Top(int op) { return CellY(op) + 20; }

constexpr float kDepth = 10;  // of the 3D drawings

// Where a point of the virtual screen lies at kDepth in front of WholeScreenCamera.
vkr::Vec3 WorldAt(float x, float y) {
    return {(x / 320.0f - 1.0f) * kDepth, (1.0f - y / 240.0f) * kDepth, kDepth};
}

// The objects of the drawings, made through the slots for each driver as the host makes them.
class CacheTest : public DriverTest {
  protected:
    void Start(const Mode& mode) {
        WriteSettings(LauncherSettings(mode.width, mode.height, false, mode.scaling == kScalePixelZoom,
                                       mode.scaling != kScaleNone));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
        ASSERT_EQ(Ogl().scalingMode, mode.scaling);
        Slot(6, kClearBlue);
        red = MakeMaterial(redIndices, 0);
        yellow = MakeMaterial(yellowIndices, 128);
        twin = MakeMaterial(yellowIndices, 128);
        redObject.holder.material = red;
        yellowObject.holder.material = yellow;
        twinObject.holder.material = twin;
        // Green on the left half of every row, transparent on the right.
        std::vector<uint8_t> stream;
        for (int r = 0; r < 48; ++r) stream.insert(stream.end(), {1, 32, 1, 2, 32});
        bitmap = Slot<Bitmap*>(26, int32_t{64}, int32_t{48}, stream.data(), 0u,
                               static_cast<const HostPalette*>(&palette.record));
        frameHasScene = false;
    }
    void Stop() {
        if (!driver) return;
        Slot(27, bitmap);
        for (Material* m : {red, yellow, twin}) Slot(30, m);
        Destroy();
    }
    void TearDown() override {
        Stop();
        DriverTest::TearDown();
    }

    Material* MakeMaterial(const uint8_t* indices, uint8_t alpha) {
        HostTexture t{};
        t.width = t.height = 4;
        t.indices = indices;
        t.palette = &palette.record;
        t.alpha = alpha;
        return Slot<Material*>(29, static_cast<const HostTexture*>(&t));
    }

    void BeginFrame() {
        Slot<bool>(12);
        frameHasScene = false;
    }
    void EndFrame() { Slot(13, 0u); }

    // The frame's scene, begun by its first 3D drawing as the host begins it.
    void Scene() {
        if (frameHasScene) return;
        Slot(31, static_cast<const HostCamera*>(&camera));
        Slot(33, static_cast<const HostLight* const*>(nullptr), int32_t{0});
        frameHasScene = true;
    }
    // A view with one object at the centre of op's square.
    void OpenObject(int op, bool clear) {
        Scene();
        Slot(36, clear, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
        const vkr::Vec3 at =
            WorldAt(static_cast<float>(Left(op) + kSide / 2), static_cast<float>(Top(op) + kSide / 2));
        Host3x4 transform = kHostIdentity;
        transform.q[3] = at.x;
        transform.q[7] = at.y;
        transform.q[11] = at.z;
        Slot(32, static_cast<const Host3x4*>(&transform));
        Slot<bool>(34, static_cast<const vkr::Vec3*>(quad.data()), static_cast<const void*>(nullptr),
                   static_cast<const vkr::Vec3*>(nullptr), static_cast<const void*>(nullptr));
    }
    void CloseObject() {
        Slot(35);
        Slot(37);
    }
    void Polygon(int op, const HostObject& object, bool clear) {
        OpenObject(op, clear);
        HostPolygon p{};
        p.object = &object;
        p.vertices = quadRefs.data();
        p.count = 4;
        p.flags = kPolygonUnlit;
        Slot(38, static_cast<const HostPolygon*>(&p), int32_t{1});
        CloseObject();
    }
    void ScreenPolygon(int op, const HostObject& object) {
        const auto v = ScreenQuad(static_cast<float>(Left(op)), static_cast<float>(Top(op)), kSide);
        HostScreenPolygon p{};
        p.object = &object;
        p.vertices = v.data();
        p.count = 4;
        Slot(39, static_cast<const HostScreenPolygon*>(&p), int32_t{1});
    }
    void EffectRect(int op, int32_t alpha) {
        const FilledRectEffect e{Left(op), Top(op), Left(op) + kSide, Top(op) + kSide, 0x7FFFFFFF, 0,
                                 0,        alpha};
        Slot<bool>(40, kEffectFilledRect, static_cast<const void*>(&e));
    }

    void Draw(int op) {
        const int32_t x = Left(op), y = Top(op), s = kSide;
        switch (op) {
            case kLine:
                Slot(21, x, y, x + s, y + s, 0xFFFFu);
                break;
            case kFilledRect:
                Slot(22, x, y, x + s, y + s, 0xFFE0u, true);
                break;
            case kOutlineRect:
                Slot(22, x, y, x + s, y + s, 0x07FFu, false);
                break;
            case kFilledCircle:
                Slot(23, x + s / 2, y + s / 2, int32_t{36}, 0xF81Fu, true);
                break;
            case kOutlineCircle:
                Slot(23, x + s / 2, y + s / 2, int32_t{36}, 0xFFFFu, false);
                break;
            case kPixels:
                for (int32_t i = 0; i < 5; ++i)
                    for (int32_t j = 0; j < 5; ++j) Slot(18, x + 8 + 16 * i, y + 8 + 16 * j, 0xFFFFu);
                break;
            case kImage16: {
                HostImage16 image{};
                image.width = 64;
                image.height = 48;
                image.pixels = imagePixels.data();
                image.x = x + 1;
                image.y = y + 1;
                Slot(28, static_cast<const HostImage16*>(&image));
                break;
            }
            case kBitmap:
                Slot(24, bitmap, x, y);
                break;
            case kEffectRectOpaque:
                EffectRect(op, 0);
                break;
            case kEffectRectHalf:
                EffectRect(op, 0x3FFFFFFF);
                break;
            case kSprites: {
                const SpriteEffect e{x + s / 2, y + s / 2, 36, 0, 0, {&redObject, nullptr, nullptr, nullptr}};
                Slot<bool>(40, kEffectSprite, static_cast<const void*>(&e));
                break;
            }
            case kScreenOpaque:
                ScreenPolygon(op, redObject);
                break;
            case kScreenTranslucent:
                ScreenPolygon(op, yellowObject);
                break;
            case kPolygonOpaque:
                Polygon(op, redObject, true);
                break;
            case kPolygonQueued:
                Polygon(op, yellowObject, true);
                break;
            case kPolygonUncleared:
                Polygon(op, yellowObject, false);
                break;
            case kPoints3D:
                OpenObject(op, true);
                for (const vkr::Vec3& p : quad) {
                    const vkr::Vec3 inside{p.x * 0.5f, p.y * 0.5f, p.z};
                    Slot(17, &inside, 0xFFFFu);
                }
                CloseObject();
                break;
            case kLine3D:
                OpenObject(op, true);
                Slot(20, &quad[0], &quad[2], 0xF800u);
                CloseObject();
                break;
            default:
                break;
        }
    }

    // op's cell in window pixels, as RGB bytes row by row.
    std::vector<uint8_t> Cell(int op) {
        const OglDriver& d = Ogl();
        const int x0 = static_cast<int>(d.offsetX + d.scale * static_cast<float>(CellX(op)));
        const int y0 = static_cast<int>(d.offsetY + d.scale * static_cast<float>(CellY(op)));
        const int w = static_cast<int>(d.scale * kCellWidth);
        const int h = static_cast<int>(d.scale * kCellHeight);
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x0, d.height - y0 - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return rgb;
    }
    // Where two readings of op's cell differ first; empty when they do not.
    std::string Difference(int op, const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
        if (got == want) return {};
        const int w = static_cast<int>(Ogl().scale * kCellWidth);
        size_t count = 0, first = got.size();
        for (size_t i = 0; i < got.size(); i += 3) {
            if (got[i] == want[i] && got[i + 1] == want[i + 1] && got[i + 2] == want[i + 2]) continue;
            ++count;
            if (first == got.size()) first = i;
        }
        std::ostringstream s;
        const size_t p = first / 3;
        s << count << " pixels of the " << kOpNames[op] << " differ, first at (" << p % static_cast<size_t>(w)
          << ", " << p / static_cast<size_t>(w) << ") of its cell from the bottom: (" << int{got[first]}
          << ", " << int{got[first + 1]} << ", " << int{got[first + 2]} << ") for (" << int{want[first]}
          << ", " << int{want[first + 1]} << ", " << int{want[first + 2]} << ")";
        return s.str();
    }

    static bool Drawn(const std::vector<uint8_t>& cell) {
        for (size_t i = 0; i < cell.size(); i += 3)
            if (Rgb{cell[i], cell[i + 1], cell[i + 2]} != kClear) return true;
        return false;
    }

    // A window pixel at a point of the virtual screen.
    Rgb At(float x, float y) {
        return Pixel(static_cast<int>(Ogl().offsetX + Ogl().scale * x),
                     static_cast<int>(Ogl().offsetY + Ogl().scale * y));
    }
    Rgb Centre(int op) {
        return At(static_cast<float>(Left(op) + kSide / 2), static_cast<float>(Top(op) + kSide / 2));
    }

    const uint8_t redIndices[16] = {};
    const uint8_t yellowIndices[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    TestPalette palette{{255, 0, 0, 0, 252, 0, 255, 255, 0}};
    std::vector<uint16_t> imagePixels = [] {
        std::vector<uint16_t> p;
        for (int r = 0; r < 48; ++r)
            for (int c = 0; c < 64; ++c)
                p.push_back(static_cast<uint16_t>(((c / 2) << 11) | ((r + 8) << 5) | 12));
        return p;
    }();
    // The quad of the 3D drawings around their object's origin: the square's extent at kDepth.
    const std::array<vkr::Vec3, 4> quad{
        {{-1.25f, -5.0f / 3, 0}, {1.25f, -5.0f / 3, 0}, {1.25f, 5.0f / 3, 0}, {-1.25f, 5.0f / 3, 0}}};
    const std::array<HostVertexRef, 4> quadRefs{
        {{0, 0, 0, 0, {}}, {1, 0, 1, 0, {}}, {2, 0, 1, 1, {}}, {3, 0, 0, 1, {}}}};
    const HostCamera camera = WholeScreenCamera();
    Material* red = nullptr;
    Material* yellow = nullptr;
    Material* twin = nullptr;  // made from the same record as yellow
    HostObject redObject{nullptr};
    HostObject yellowObject{nullptr};
    HostObject twinObject{nullptr};
    Bitmap* bitmap = nullptr;
    bool frameHasScene = false;
};

// Every ordered pair X, Y: Y after X in one frame, and Y as the first drawing of the frame
// after one that ended with X, give Y's pixels of a first frame.
TEST_F(CacheTest, EveryDrawingAfterEveryOtherGivesItsOwnPixels) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        std::array<std::vector<uint8_t>, kOpCount> first;
        bool drawn = true;
        for (int op = 0; op < kOpCount; ++op) {
            Start(mode);
            BeginFrame();
            Draw(op);
            EndFrame();
            first[static_cast<size_t>(op)] = Cell(op);
            const bool cellDrawn = Drawn(first[static_cast<size_t>(op)]);
            EXPECT_TRUE(cellDrawn) << kOpNames[op] << " draws nothing in its cell";
            drawn = drawn && cellDrawn;
            Stop();
        }
        if (!drawn) continue;

        Start(mode);
        std::vector<std::string> faults;
        const auto check = [&](const std::string& when, int op) {
            const std::string d = Difference(op, Cell(op), first[static_cast<size_t>(op)]);
            if (!d.empty()) faults.push_back(when + ": " + d);
        };
        for (int x = 0; x < kOpCount; ++x) {
            for (int y = 0; y < kOpCount; ++y) {
                // A drawing twice in its own region would cover itself.
                BeginFrame();
                if (x != y) Draw(x);
                Draw(y);
                EndFrame();
                if (x != y) {
                    check(std::string(kOpNames[y]) + " after " + kOpNames[x] + " in one frame", y);
                    check(std::string(kOpNames[x]) + " before " + kOpNames[y] + " in one frame", x);
                }
                BeginFrame();
                Draw(x);
                EndFrame();
                check(std::string(kOpNames[x]) + " in the frame after one that ended with " + kOpNames[y], x);
            }
        }
        Stop();
        std::string all;
        for (const std::string& f : faults) all += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << faults.size() << " drawings differ:" << all;
    }
}

// Effect 6 blends through bundle 5; screen polygons and sprites apply their materials over
// that bundle, so that it no longer holds when they are done.
TEST_F(CacheTest, EffectRectangleAfterScreenPolygonsAndSpritesBlendsByItsAlpha) {
    constexpr Rgb kFull{255, 0, 0};
    constexpr Rgb kHalf{127, 0, 124};
    struct Case {
        int before;
        bool sceneBetween;  // BeginScene, which draws the queued sprites
        int effect;
        Rgb want;
    };
    const Case cases[] = {{kScreenOpaque, false, kEffectRectHalf, kHalf},
                          {kScreenTranslucent, false, kEffectRectOpaque, kFull},
                          {kScreenTranslucent, false, kEffectRectHalf, kHalf},
                          {kSprites, true, kEffectRectHalf, kHalf}};
    for (const Mode& mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ": " + kOpNames[c.effect] + " after " + kOpNames[c.before]);
            Start(mode);
            BeginFrame();
            Draw(c.before);
            if (c.sceneBetween) Slot(31, static_cast<const HostCamera*>(&camera));
            Draw(c.effect);
            EndFrame();
            EXPECT_EQ(Centre(c.effect), c.want);
            Stop();
        }
    }
}

// The 2D switch turns texturing on while the bundle in force (the bitmap's pixel writes) has it
// off: the second bitmap is written as it is, not modulated by the texture that a screen
// polygon left bound.
TEST_F(CacheTest, BitmapAfterTheSwitchTurnedTexturingOnIsWrittenUntextured) {
    constexpr Rgb kGreen{0, 252, 0};
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        Start(mode);
        BeginFrame();
        Draw(kScreenOpaque);
        Slot(31, static_cast<const HostCamera*>(&camera));
        Draw(kLine);
        Slot(24, bitmap, int32_t{Left(kBitmap)}, int32_t{Top(kBitmap)});
        Slot(31, static_cast<const HostCamera*>(&camera));
        Slot(24, bitmap, int32_t{Left(kImage16)}, int32_t{Top(kImage16)});
        EndFrame();
        EXPECT_EQ(At(static_cast<float>(Left(kBitmap) + 16), static_cast<float>(Top(kBitmap) + 24)), kGreen)
            << "the first bitmap";
        EXPECT_EQ(At(static_cast<float>(Left(kImage16) + 16), static_cast<float>(Top(kImage16) + 24)), kGreen)
            << "the second bitmap";
        Stop();
    }
}

// EndView3D binds texture 0 under the material applied last: a queued polygon of the material
// that a later view drew at once keeps its texture when the queue is drawn, as it does when the
// later view drew its twin.
TEST_F(CacheTest, QueuedPolygonKeepsItsTextureAfterALaterViewDrewItsMaterial) {
    constexpr Rgb kHalfYellow{127, 127, 124};
    const char* const flushes[] = {"the end of the frame", "the next scene", "a bitmap"};
    for (const Mode& mode : kModes) {
        for (int flush = 0; flush < 3; ++flush) {
            for (const bool sameMaterial : {false, true}) {
                SCOPED_TRACE(
                    std::string(mode.name) + ", drawn at " + flushes[flush] +
                    (sameMaterial ? ", its own material in the later view" : ", its twin in the later view"));
                Start(mode);
                BeginFrame();
                Polygon(kPolygonQueued, yellowObject, true);
                Polygon(kPolygonUncleared, sameMaterial ? yellowObject : twinObject, false);
                if (flush == 1) Slot(31, static_cast<const HostCamera*>(&camera));
                if (flush == 2) Slot(24, bitmap, int32_t{Left(kBitmap)}, int32_t{Top(kBitmap)});
                EndFrame();
                EXPECT_EQ(Centre(kPolygonQueued), kHalfYellow);
                EXPECT_EQ(Centre(kPolygonUncleared), kHalfYellow);
                Stop();
            }
        }
    }
}

// The clear honours the depth write mask, which several drawings leave off: a polygon drawn in
// a view without depth clear where the last frame drew it is not hidden by that frame's depth.
TEST_F(CacheTest, AFrameStartsFromAClearedDepthBufferWhateverTheLastDrawingLeft) {
    constexpr Rgb kHalfYellow{127, 127, 124};
    const int lasts[] = {kLine,   kFilledRect,       kOutlineRect,  kPixels,          kImage16,
                         kBitmap, kEffectRectOpaque, kScreenOpaque, kPolygonUncleared};
    for (const Mode& mode : kModes) {
        Start(mode);
        for (const int last : lasts) {
            SCOPED_TRACE(std::string(mode.name) + ": after a frame that ended with " + kOpNames[last]);
            BeginFrame();
            if (last != kPolygonUncleared) Draw(kPolygonUncleared);
            Draw(last);
            EndFrame();
            BeginFrame();
            Draw(kPolygonUncleared);
            EndFrame();
            EXPECT_EQ(Centre(kPolygonUncleared), kHalfYellow);
        }
        Stop();
    }
}

// Bundle 7 switches line smoothing on; effect 8 switches it off behind the bundle in force, so
// that an outline rectangle after it is still drawn smoothed, as the first one of a frame is.
TEST_F(CacheTest, OutlineRectangleAfterLineSmoothingWasSwitchedOffIsSmoothed) {
    const LineSmoothEffect off{0};
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        Start(mode);
        BeginFrame();
        Slot<bool>(40, kEffectLineSmooth, static_cast<const void*>(&off));
        Draw(kOutlineRect);
        EndFrame();
        const std::vector<uint8_t> first = Cell(kOutlineRect);
        BeginFrame();
        Draw(kFilledRect);
        Draw(kOutlineRect);
        Slot<bool>(40, kEffectLineSmooth, static_cast<const void*>(&off));
        const int32_t x = Left(kOutlineCircle), y = Top(kOutlineCircle);
        Slot(22, x, y, x + kSide, y + kSide, 0x07FFu, false);
        EndFrame();
        // The same rectangle one cell to the right.
        std::vector<uint8_t> later = Cell(kOutlineCircle);
        EXPECT_EQ(Difference(kOutlineRect, later, first), "");
        Stop();
    }
}

}  // namespace
}  // namespace tess::ogl::testing
