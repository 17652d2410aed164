// Run-length bitmaps: decoding, the direct/composite decision per frame, the
// background buffer and pixel writes, read back from real rendering.
#include "bitmaps.h"

#include <epoxy/gl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_support.h"
#include "driver_harness.h"

namespace tess::ogl::testing {
namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 255, 0};

// Entry i: (i mod 256, i / 256, 0x55); the 8-bit tests use 1 red, 2 blue.
std::vector<uint8_t> TestEntries() {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 65536; ++i) {
        rgb.push_back(static_cast<uint8_t>(i & 0xFF));
        rgb.push_back(static_cast<uint8_t>(i >> 8));
        rgb.push_back(0x55);
    }
    rgb[3] = 255, rgb[4] = 0, rgb[5] = 0;
    rgb[6] = 0, rgb[7] = 0, rgb[8] = 255;
    return rgb;
}

struct Expected {
    bool opaque;
    uint8_t r, g, b;
};
constexpr Expected kClear{false, 0, 0, 0};
constexpr Expected Entry(int i) {
    return i == 1 ? Expected{true, 255, 0, 0}
                  : i == 2 ? Expected{true, 0, 0, 255}
                           : Expected{true, static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8), 0x55};
}

template <typename Element>
void ExpectPixels(const Bitmap& b, const std::vector<Expected>& want) {
    ASSERT_EQ(b.mask.size(), want.size());
    for (size_t p = 0; p < want.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(b.mask[p], want[p].opaque ? 1 : 0);
        const uint8_t alpha = want[p].opaque ? 255 : 0;
        EXPECT_EQ(std::vector<uint8_t>(b.rgba.begin() + static_cast<long>(p * 4), b.rgba.begin() + static_cast<long>(p * 4 + 4)),
                  (std::vector<uint8_t>{want[p].r, want[p].g, want[p].b, alpha}));
    }
}

TEST(RunLengthTest, DecodesBothElementWidths) {
    TestPalette palette(TestEntries());
    struct Case {
        const char* name;
        std::vector<uint16_t> stream;
        size_t elements;  // read limit
        std::vector<Expected> pixels;
    };
    const Expected e1 = Entry(1), e2 = Entry(2), e5 = Entry(5), e9 = Entry(9);
    const Case cases[] = {
        {"literal, repeat, transparent", {0, 2, 5, 1, 1, 2, 9, 2, 2}, 99, {e5, e1, e9, e9, kClear, kClear}},
        {"any other op is transparent", {7, 3, 1, 3, 2}, 99, {kClear, kClear, kClear, e2, e2, e2}},
        {"a long last run is cut at the end", {1, 200, 9}, 99, {e9, e9, e9, e9, e9, e9}},
        {"a long literal is cut at the end", {0, 10, 1, 2, 5, 9, 1, 2, 7, 7, 7, 7}, 99, {e1, e2, e5, e9, e1, e2}},
        {"zero counts produce nothing", {1, 0, 5, 0, 0, 1, 6, 2}, 99, {e2, e2, e2, e2, e2, e2}},
        {"a stream that ends leaves the rest transparent", {1, 3, 1, 1, 3}, 4,
         {e1, e1, e1, kClear, kClear, kClear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> narrow(c.stream.begin(), c.stream.end());
        Bitmap b8(3, 2, narrow.data(), c.elements, &palette.record);
        EXPECT_EQ(b8.width, 3);
        EXPECT_EQ(b8.height, 2);
        ExpectPixels<uint8_t>(b8, c.pixels);
        Bitmap b16(3, 2, c.stream.data(), c.elements, &palette.record);
        ExpectPixels<uint16_t>(b16, c.pixels);
    }
    const std::vector<uint16_t> wide = {0, 1, 300, 1, 1, 65535};
    Bitmap b(2, 1, wide.data(), wide.size(), &palette.record);
    ExpectPixels<uint16_t>(b, {Entry(300), Entry(65535)});
}

TEST(RunLengthTest, RefusedSizesKeepTheirSizesButNoPixels) {
    const uint8_t stream[] = {1, 255, 1};
    struct Case {
        int32_t w, h, texW, texH;
    };
    const Case cases[] = {
        {0, 5, 1, 8},
        {1, 0, 1, 1},
        {-3, 4, 1, 4},
        {4, -1, 4, 1},
        // More pixels than a 32-bit host could hold.
        {1, 1 << 30, 1, 1 << 30},
        {46341, 46341, 65536, 65536},
        {INT32_MAX, 1, 1 << 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Bitmap b(c.w, c.h, stream, sizeof(stream), nullptr);
        EXPECT_TRUE(b.rgba.empty());
        EXPECT_FALSE(b.HasPixels());
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
        EXPECT_EQ(b.texWidth, c.texW);
        EXPECT_EQ(b.texHeight, c.texH);
        // Nothing to draw or composite, and nothing read out of the empty pixels.
        b.BuildTexture();
        EXPECT_FALSE(b.texture);
        BackgroundBuffer buffer(640, 480);
        buffer.Composite(b, 0, 0);
        EXPECT_TRUE(buffer.dirty);
    }
    Bitmap noPalette(2, 1, stream, sizeof(stream), nullptr);
    ExpectPixels<uint8_t>(noPalette, {{true, 0, 0, 0}, {true, 0, 0, 0}});
    EXPECT_EQ(noPalette.texWidth, 2);
    EXPECT_EQ(Bitmap(1, 1, stream, sizeof(stream), nullptr).texWidth, 1);
}

// Zero-count packets cost stream elements but no pixels: a consistent stream may be much
// longer than three elements a pixel, and it decodes whole.
TEST(RunLengthTest, ZeroCountPacketsDoNotCutTheStream) {
    TestPalette palette(TestEntries());
    std::vector<uint8_t> stream;
    for (int i = 0; i < 40; ++i) stream.insert(stream.end(), {9, 0, 1, 0, 7, 0, 0});
    stream.insert(stream.end(), {1, 2, 2});
    Bitmap b(2, 1, stream.data(), kWholeHostStream, &palette.record);
    ExpectPixels<uint8_t>(b, {Entry(2), Entry(2)});
}

// Pages that end the host's readable memory end the stream: the rest stays transparent and
// nothing past the last readable byte is touched.
// Whether this process may read its own memory through the kernel (qemu-user, for one,
// does not pass the call on); without it only the element limit bounds a stream.
bool CanProbeOwnMemory() {
    uint8_t from = 1, to = 0;
    iovec local{&to, 1};
    iovec remote{&from, 1};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1 && to == 1;
}

TEST(RunLengthTest, StreamEndsWhereReadableMemoryEnds) {
    if (!CanProbeOwnMemory()) GTEST_SKIP() << "process_vm_readv is not available in this process";
    TestPalette palette(TestEntries());
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<uint8_t*>(map) + page, page, PROT_NONE), 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;  // the last bytes of the readable page
        std::vector<Expected> pixels;
    };
    const Case cases[] = {
        {"repeat then zero runs to the page end",
         {1, 2, 1, 9, 0, 9, 0},
         {Entry(1), Entry(1), kClear, kClear}},
        {"a literal cut by the page end", {0, 4, 2, 1}, {Entry(2), Entry(1), kClear, kClear}},
        {"a packet without its count", {1, 1, 2, 1}, {Entry(2), kClear, kClear, kClear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* start = static_cast<uint8_t*>(map) + page - c.tail.size();
        std::copy(c.tail.begin(), c.tail.end(), start);
        Bitmap b8(4, 1, start, kWholeHostStream, &palette.record);
        ExpectPixels<uint8_t>(b8, c.pixels);
    }
    // 16-bit elements: an element split by the page end is not read.
    uint8_t* start = static_cast<uint8_t*>(map) + page - 7;
    const uint16_t elements[] = {1, 3, 1};
    std::memcpy(start, elements, sizeof elements);
    start[6] = 0;  // half of the next op
    Bitmap b16(4, 1, reinterpret_cast<const uint16_t*>(start), kWholeHostStream, &palette.record);
    ExpectPixels<uint16_t>(b16, {Entry(1), Entry(1), Entry(1), kClear});
    munmap(map, 2 * page);
}

// The host's stream for a bitmap whose rows are `red` pixels of entry 1, then
// `gap` transparent pixels, then blue (entry 2) to the width.
std::vector<uint8_t> Stream(int width, int height, int red, int gap) {
    std::vector<uint8_t> s;
    auto run = [&](uint8_t op, int count, int index) {
        while (count > 0) {
            const int n = count > 255 ? 255 : count;
            s.push_back(op);
            s.push_back(static_cast<uint8_t>(n));
            if (op == 1) s.push_back(static_cast<uint8_t>(index));
            count -= n;
        }
    };
    for (int r = 0; r < height; ++r) {
        run(1, red, 1);
        run(9, gap, 0);
        run(1, width - red - gap, 2);
    }
    return s;
}

class BitmapTest : public DriverTest {
protected:
    void Start(bool fastScaling = false, bool scaleBackground = true) {
        WriteSettings(LauncherSettings(640, 480, false, fastScaling, scaleBackground));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
    }
    Bitmap* Create(int width, int height, int red, int gap) {
        const std::vector<uint8_t> s = Stream(width, height, red, gap);
        return Slot<Bitmap*>(26, int32_t{width}, int32_t{height}, s.data(), 0u,
                             static_cast<const HostPalette*>(&palette.record));
    }
    TestPalette palette{TestEntries()};
};

TEST_F(BitmapTest, OpaqueAndTransparentRunsDirectAndComposited) {
    Start();
    for (const int width : {511, 512}) {
        SCOPED_TRACE(width);
        Bitmap* bitmap = Create(width, 4, 4, 4);
        ASSERT_NE(bitmap->texture, nullptr);
        EXPECT_EQ(bitmap->texWidth, 512);
        EXPECT_EQ(bitmap->texHeight, 4);
        Slot<bool>(12);
        FillRect(0, 0, 640, 480, kGreen);
        Slot(24, bitmap, int32_t{100}, int32_t{50});
        const bool composited = width >= kWideBitmap;
        EXPECT_EQ(Ogl().directBitmaps, composited ? 0 : 1);
        EXPECT_EQ(Ogl().background->dirty, composited);
        Slot(13, 0u);
        EXPECT_FALSE(Ogl().background->dirty) << "the end of the frame flushes";
        EXPECT_EQ(Pixel(100, 50), kRed);
        EXPECT_EQ(Pixel(103, 53), kRed);
        EXPECT_EQ(Pixel(104, 50), kGreen) << "transparent run";
        EXPECT_EQ(Pixel(107, 53), kGreen) << "transparent run";
        EXPECT_EQ(Pixel(108, 50), kBlue);
        EXPECT_EQ(Pixel(100 + width - 1, 53), kBlue);
        EXPECT_EQ(Pixel(100, 54), kGreen) << "below the bitmap";
        Slot(27, bitmap);
    }
}

// Through the create slot: a stream padded with zero-count packets far beyond three
// elements a pixel is read to its last pixel, and drawn.
TEST_F(BitmapTest, CreateSlotReadsTheWholeConsistentStream) {
    Start();
    std::vector<uint8_t> stream;
    for (int i = 0; i < 100; ++i) stream.insert(stream.end(), {9, 0, 0, 0});
    stream.insert(stream.end(), {1, 4, 1, 1, 4, 2});
    auto* bitmap = Slot<Bitmap*>(26, int32_t{4}, int32_t{2}, stream.data(), 0u,
                                 static_cast<const HostPalette*>(&palette.record));
    ASSERT_TRUE(bitmap->HasPixels());
    EXPECT_EQ(std::vector<uint8_t>(bitmap->mask.begin(), bitmap->mask.end()), std::vector<uint8_t>(8, 1));
    Slot<bool>(12);
    FillRect(0, 0, 640, 480, kGreen);
    Slot(24, bitmap, int32_t{10}, int32_t{20});
    Slot(13, 0u);
    EXPECT_EQ(Pixel(10, 20), kRed);
    EXPECT_EQ(Pixel(13, 21), kBlue);
    Slot(27, bitmap);
}

// A bitmap whose size is refused still counts by its width: one far wider than 512
// switches the frame to compositing, and drawing it touches no pixels.
TEST_F(BitmapTest, RefusedWideBitmapStillSwitchesToCompositing) {
    Start();
    const uint8_t stream[] = {1, 255, 1};
    auto* refused = Slot<Bitmap*>(26, int32_t{1 << 30}, int32_t{2}, stream, 0u,
                                  static_cast<const HostPalette*>(&palette.record));
    EXPECT_FALSE(refused->HasPixels());
    EXPECT_EQ(refused->width, 1 << 30);
    Slot<bool>(12);
    Slot(24, refused, int32_t{0}, int32_t{0});
    EXPECT_EQ(Ogl().directBitmaps, 0);
    Slot(13, 0u);
    Slot(27, refused);
}

// Bitmaps wider than 4096 pixels are drawn in every way a bitmap reaches the screen: the
// part of a 5000-pixel row that starts 4400 pixels left of the screen shows.
TEST_F(BitmapTest, BitmapsWiderThan4096AreDrawn) {
    struct Case {
        const char* name;
        bool fastScaling, scaleBackground, afterStarbox;
    };
    const Case cases[] = {
        {"composited", false, true, false},
        {"textured quad", false, true, true},
        {"pixel zoom", true, true, false},
        {"unscaled", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.fastScaling, c.scaleBackground);
        Bitmap* bitmap = Create(5000, 3, 4500, 0);
        ASSERT_TRUE(bitmap->HasPixels());
        EXPECT_EQ(bitmap->texWidth, 8192);
        EXPECT_EQ(bitmap->texture != nullptr, !c.fastScaling && c.scaleBackground);
        Slot<bool>(12);
        FillRect(0, 0, 640, 480, kGreen);
        if (c.afterStarbox) Ogl().starboxDrawn = true;
        Slot(24, bitmap, int32_t{-4400}, int32_t{10});
        Slot(13, 0u);
        // Screen column x shows bitmap column x + 4400: red to 4499, blue to 4999.
        const struct {
            int x, y;
            Rgb colour;
        } probes[] = {{50, 10, kRed}, {98, 12, kRed},    {102, 11, kBlue},
                      {598, 12, kBlue}, {600, 11, kGreen}, {50, 13, kGreen}};
        for (const auto& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
        Slot(27, bitmap);
        Destroy();
    }
}

TEST_F(BitmapTest, CompositingLastsForTheFrameUntilTheStarBox) {
    Start();
    Bitmap* wide = Create(512, 2, 2, 0);
    Bitmap* small = Create(16, 2, 2, 0);
    Slot<bool>(12);
    Slot(24, small, int32_t{0}, int32_t{0});
    EXPECT_FALSE(Ogl().background->dirty) << "the first small bitmap is direct";
    Slot(24, wide, int32_t{0}, int32_t{100});
    Slot(24, small, int32_t{0}, int32_t{200});
    EXPECT_EQ(Ogl().directBitmaps, 0) << "a small one does not undo the decision";
    EXPECT_EQ(Ogl().background->pixels[200 * 1024 + 15], 0xFFFF0000u) << "composited too (blue, little-endian RGBA)";
    Ogl().starboxDrawn = true;
    Ogl().FlushBackground();
    Slot(24, wide, int32_t{0}, int32_t{300});
    EXPECT_FALSE(Ogl().background->dirty) << "after the star box even wide bitmaps are direct";
    Slot(13, 0u);
    Slot<bool>(12);
    Slot(24, small, int32_t{0}, int32_t{0});
    EXPECT_EQ(Ogl().directBitmaps, 1) << "a new frame decides again";
    EXPECT_FALSE(Ogl().background->dirty);
    Slot(13, 0u);
    Slot(27, wide);
    Slot(27, small);
    Slot(27, static_cast<Bitmap*>(nullptr));
}

// x = -10 and y = -5 keep the visible part in every scaling mode: composited, as
// a textured quad, and written as pixels.
TEST_F(BitmapTest, BitmapsPartlyOffTheScreen) {
    struct Case {
        const char* name;
        bool fastScaling, scaleBackground;
        int width;
    };
    for (const Case& c : {Case{"composited", false, true, 512}, Case{"textured quad", false, true, 20},
                          Case{"pixel zoom", true, true, 20}, Case{"unscaled pixels", false, false, 20}}) {
        SCOPED_TRACE(c.name);
        Start(c.fastScaling, c.scaleBackground);
        Bitmap* left = Create(c.width, 4, 10, 0);  // columns 0..9 red, then blue
        Bitmap* top = Create(c.width, 10, 10, 0);
        Slot<bool>(12);
        FillRect(0, 0, 640, 480, kGreen);
        Slot(24, left, int32_t{-10}, int32_t{20});
        Slot(24, top, int32_t{100}, int32_t{-5});
        Slot(13, 0u);
        EXPECT_EQ(Pixel(0, 20), kBlue) << "column 10 at the left edge";
        EXPECT_EQ(Pixel(c.width - 11, 23), kBlue);
        EXPECT_EQ(Pixel(c.width - 10, 20), kGreen);
        EXPECT_EQ(Pixel(0, 24), kGreen);
        EXPECT_EQ(Pixel(100, 0), kRed) << "row 5 at the top edge";
        EXPECT_EQ(Pixel(100, 4), kRed);
        EXPECT_EQ(Pixel(100, 5), kGreen);
        Slot(27, left);
        Slot(27, top);
        Destroy();
    }
}

// A bitmap made between two frames (its texture built and bound) leaves the next frame's
// untextured rectangle its own colour.
TEST_F(BitmapTest, MakingABitmapLeavesTheNextRectangleUntextured) {
    Start();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Bitmap* made = frame == 1 ? Create(600, 4, 300, 0) : nullptr;
        ASSERT_TRUE(frame == 0 || made->texture);
        Slot<bool>(12);
        Slot(22, int32_t{100}, int32_t{100}, int32_t{300}, int32_t{200}, uint32_t{0x07E0}, true);
        Slot(13, 0u);
        EXPECT_EQ(Pixel(200, 150), (Rgb{0, 252, 0}));
        Slot(27, made);
    }
}

TEST_F(BitmapTest, UnscaledModeNeverComposites) {
    Start(false, false);
    Bitmap* wide = Create(600, 2, 2, 0);
    EXPECT_EQ(wide->texture, nullptr) << "no textures outside scaling mode 0";
    Slot<bool>(12);
    Slot(24, wide, int32_t{0}, int32_t{0});
    EXPECT_EQ(Ogl().directBitmaps, 0);
    EXPECT_FALSE(Ogl().background->dirty);
    Ogl().background->dirty = true;
    Ogl().FlushBackground();
    EXPECT_TRUE(Ogl().background->dirty) << "nothing to flush in scaling mode 2";
    Ogl().background->dirty = false;
    Slot(13, 0u);
    Slot(27, wide);
}

TEST(BackgroundBufferTest, CompositeClipsAndMarksDirty) {
    BackgroundBuffer buffer(640, 480);
    EXPECT_EQ(buffer.texWidth, 1024);
    EXPECT_EQ(buffer.texHeight, 512);
    const uint8_t stream[] = {1, 4, 1};
    Bitmap b(2, 2, stream, sizeof(stream), nullptr);
    buffer.Composite(b, 639, 511);
    EXPECT_NE(buffer.pixels[511 * 1024 + 639], 0u);
    EXPECT_EQ(buffer.pixels[511 * 1024 + 640], 0u) << "column 640 is outside";
    const uint8_t clear[] = {9, 4};
    Bitmap transparent(2, 2, clear, sizeof(clear), nullptr);
    buffer.dirty = false;
    buffer.Composite(transparent, 0, 0);
    EXPECT_TRUE(buffer.dirty) << "even when nothing was written";
    buffer.Draw();  // no context: only clears
    EXPECT_EQ(buffer.pixels[511 * 1024 + 639], 0u);
    EXPECT_FALSE(buffer.dirty);
    EXPECT_EQ(buffer.StorageIndex(641), 641 + 384);
    const uint8_t colour[3] = {1, 2, 3};
    buffer.SetPixel(-1, colour, 255);
    buffer.SetPixel(1024 * 512, colour, 255);
    buffer.SetPixel(5, colour, 255);
    EXPECT_EQ(buffer.pixels[5], 0xFF030201u);
}

}  // namespace
}  // namespace tess::ogl::testing
