/*
 * Drives the decore entry the way the header describes a player using it: DEC_OPT_INIT, then
 * SETOUT and SETPP, then one DEC_OPT_FRAME per compressed packet, with DEC_OPT_RELEASE in TearDown
 * so the next test finds no decoder under kHandle. Test movies come from EncodeMpeg4, and decoded
 * bottom-up output is flipped with FromBottomUp before MeanAbsDiff compares it with the source
 * pictures; one test compares raw bytes with RawDecoder instead. Other tests cover the memory-size
 * table, refused arguments, damaged packets and loading the module with dlopen.
 */
#include "divx/decore.h"
#include "movie_maker.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using movietest::Picture;

namespace {

// Every test here uses this single handle; the bad-call test uses 7 as a handle that was never
// opened.
constexpr uint32_t kHandle = 1;

// The decoder's bottom-up output as a top-down picture.
Picture FromBottomUp(const std::vector<uint8_t>& bmp, int width, int height, int stride) {
    // Output row y is read from bmp row height-1-y at stride*3 bytes per row, and only width*3
    // bytes are copied, so the gap past each row is ignored; for height 72, top row 0 comes from
    // bmp row 71.
    Picture p;
    p.width = width;
    p.height = height;
    p.bgr.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(p.bgr.data() + static_cast<size_t>(y) * width * 3,
                    bmp.data() + static_cast<size_t>(height - 1 - y) * stride * 3, static_cast<size_t>(width) * 3);
    return p;
}

class DecoreTest : public ::testing::Test {
protected:
    // Runs even when a test failed or never opened a decoder; the result is ignored.
    void TearDown() override { decore(kHandle, DEC_OPT_RELEASE, nullptr, nullptr); }

    // If INIT fails, SETOUT and SETPP are not tried; SETOUT's result is ignored and the code
    // returned is SETPP's.
    int Open(int width, int height) {
        DecParam param{};
        param.x_dim = width;
        param.y_dim = height;
        param.output_format = DEC_RGB24;
        param.time_incr = 15;
        int rc = decore(kHandle, DEC_OPT_INIT, &param, nullptr);
        if (rc != DEC_OK) return rc;
        // 99 lies inside the 0 to 100 range the header gives for postproc_level.
        DecSet pp{99};
        decore(kHandle, DEC_OPT_SETOUT, &param, nullptr);
        return decore(kHandle, DEC_OPT_SETPP, &pp, nullptr);
    }

    // stride is in pixels, not bytes; render defaults to 1 so the picture is written.
    static int Frame(const std::vector<uint8_t>& bits, std::vector<uint8_t>& bmp, uint32_t stride, int render = 1) {
        DecFrame f{};
        f.bmp = bmp.data();
        f.bitstream = bits.data();
        f.length = static_cast<int32_t>(bits.size());
        f.render_flag = render;
        f.stride = stride;
        return decore(kHandle, DEC_OPT_FRAME, &f, nullptr);
    }
};

// The expected sizes fit (w+64)*(h+64)*3/2 for both edged buffers, w*h*3 for display and
// w*h*3/2+4096 for the stream, with state and tables fixed: 320x240 gives 384*304*3/2 = 175104 and
// 76800*3/2+4096 = 119296. The record is filled even when the code is DEC_BAD_FORMAT, and
// 65535x65535 saturates at INT32_MAX.
TEST(DecoreMemoryReqs, SizesFollowTheFrameSize) {
    struct Case {
        int w, h;
        int rc;
        DecMemReqs reqs;
    } cases[] = {
        {320, 240, DEC_OK, {175104, 175104, 230400, 16384, 65536, 119296}},
        {96, 72, DEC_OK, {32640, 32640, 20736, 16384, 65536, 14464}},
        {640, 480, DEC_OK, {574464, 574464, 921600, 16384, 65536, 464896}},
        {0, 240, DEC_BAD_FORMAT, {29184, 29184, 0, 16384, 65536, 4096}},
        {65535, 65535, DEC_BAD_FORMAT, {INT32_MAX, INT32_MAX, INT32_MAX, 16384, 65536, INT32_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        DecParam param{};
        param.x_dim = c.w;
        param.y_dim = c.h;
        DecMemReqs reqs{};
        // All six fields are checked after every call, including the refused sizes.
        EXPECT_EQ(decore(kHandle, DEC_OPT_MEMORY_REQS, &param, &reqs), c.rc);
        EXPECT_EQ(reqs.mp4_edged_ref_buffers_size, c.reqs.mp4_edged_ref_buffers_size);
        EXPECT_EQ(reqs.mp4_edged_forward_buffers_size, c.reqs.mp4_edged_forward_buffers_size);
        EXPECT_EQ(reqs.mp4_display_buffers_size, c.reqs.mp4_display_buffers_size);
        EXPECT_EQ(reqs.mp4_state_size, c.reqs.mp4_state_size);
        EXPECT_EQ(reqs.mp4_tables_size, c.reqs.mp4_tables_size);
        EXPECT_EQ(reqs.mp4_stream_size, c.reqs.mp4_stream_size);
    }
}

// Every packet gives its own picture at once, bottom row first, close to what was encoded.
TEST_F(DecoreTest, DecodesEachFrameAtOnceBottomUp) {
    const int w = 320, h = 240;
    std::vector<Picture> pictures;
    for (int i = 0; i < 8; ++i) pictures.push_back(movietest::PatternFrame(w, h, i));
    auto frames = movietest::EncodeMpeg4(pictures);
    ASSERT_EQ(Open(w, h), DEC_OK);
    std::vector<uint8_t> bmp(static_cast<size_t>(w) * h * 3);
    // Packets must be fed in order because later ones are predicted from earlier pictures, and
    // each call must yield that packet's own picture with no delay.
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Frame(frames[i], bmp, w), DEC_OK);
        Picture out = FromBottomUp(bmp, w, h, w);
        EXPECT_LT(movietest::MeanAbsDiff(out, pictures[i]), 3.0);
        // The square marks the frame: a neighbour's picture would be much further off.
        if (i > 0) {
            // The bright square moves between frames, so matching the previous picture as well
            // would mean the output lags by a frame.
            EXPECT_GT(movietest::MeanAbsDiff(out, pictures[i - 1]), 5.0);
        }
    }
}

// The module's pictures are those of libavcodec and sws_scale used directly, pixel by
// pixel within a small rounding tolerance, over a whole group of pictures and a second
// key frame.
TEST_F(DecoreTest, PicturesMatchRawLibavcodecAndSwscale) {
    // Sixteen pictures are more than the encoder's gop_size of 12, so the run crosses into a
    // second group.
    const int w = 320, h = 240;
    std::vector<Picture> pictures;
    for (int i = 0; i < 16; ++i) pictures.push_back(movietest::PatternFrame(w, h, i));
    auto frames = movietest::EncodeMpeg4(pictures);
    ASSERT_EQ(Open(w, h), DEC_OK);
    movietest::RawDecoder raw(w, h);
    std::vector<uint8_t> ours(static_cast<size_t>(w) * h * 3), theirs(ours.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Frame(frames[i], ours, w), DEC_OK);
        // Both buffers are bottom-up at stride w, so their bytes are compared directly without
        // flipping.
        ASSERT_TRUE(raw.Decode(frames[i], theirs.data()));
        int worst = 0;
        // A byte-by-byte maximum, not a mean: one pixel off by 3 fails the test.
        for (size_t b = 0; b < ours.size(); ++b) worst = std::max(worst, std::abs(ours[b] - theirs[b]));
        EXPECT_LE(worst, 2);
    }
}

// Stride 100 against width 96 leaves a 4-pixel gap, bytes 288 to 299 of each row, prefilled with
// 0xAB that must survive.
TEST_F(DecoreTest, StrideLeavesTheGapBetweenRowsAlone) {
    const int w = 96, h = 72, stride = 100;
    auto frames = movietest::EncodeMpeg4({movietest::PatternFrame(w, h, 3)});
    ASSERT_EQ(Open(w, h), DEC_OK);
    std::vector<uint8_t> bmp(static_cast<size_t>(stride) * h * 3, 0xAB);
    ASSERT_EQ(Frame(frames[0], bmp, stride), DEC_OK);
    for (int y = 0; y < h; ++y)
        for (int x = w * 3; x < stride * 3; ++x) ASSERT_EQ(bmp[static_cast<size_t>(y) * stride * 3 + x], 0xAB);
    EXPECT_LT(movietest::MeanAbsDiff(FromBottomUp(bmp, w, h, stride), movietest::PatternFrame(w, h, 3)), 3.0);
}

// Frame 1 is predicted from frame 0, so a correct second picture shows frame 0 was still decoded
// into the reference while its output was skipped.
TEST_F(DecoreTest, WithoutRenderFlagThePictureStaysButDecodingGoesOn) {
    const int w = 96, h = 72;
    std::vector<Picture> pictures = {movietest::PatternFrame(w, h, 0), movietest::PatternFrame(w, h, 1)};
    auto frames = movietest::EncodeMpeg4(pictures);
    ASSERT_EQ(Open(w, h), DEC_OK);
    std::vector<uint8_t> bmp(static_cast<size_t>(w) * h * 3, 0x11);
    ASSERT_EQ(Frame(frames[0], bmp, w, 0), DEC_OK);
    EXPECT_EQ(bmp, std::vector<uint8_t>(bmp.size(), 0x11));
    ASSERT_EQ(Frame(frames[1], bmp, w), DEC_OK);
    EXPECT_LT(movietest::MeanAbsDiff(FromBottomUp(bmp, w, h, w), pictures[1]), 3.0);
}

// A stream whose pictures are smaller than the size asked at init is scaled to that
// size; the output never exceeds the caller's picture.
TEST_F(DecoreTest, OtherStreamSizeIsScaledToTheInitSize) {
    // A single colour is used so the scaled picture's centre has a known value whatever filter
    // scaling uses.
    auto frames = movietest::EncodeMpeg4({movietest::MakePicture(160, 120, [](int, int) {
        return movietest::Bgr{30, 120, 200};
    })});
    ASSERT_EQ(Open(96, 72), DEC_OK);
    std::vector<uint8_t> bmp(96 * 72 * 3, 0);
    ASSERT_EQ(Frame(frames[0], bmp, 96), DEC_OK);
    Picture out = FromBottomUp(bmp, 96, 72, 96);
    movietest::Bgr c = out.At(48, 36);
    EXPECT_NEAR(c.b, 30, 4);
    EXPECT_NEAR(c.g, 120, 4);
    EXPECT_NEAR(c.r, 200, 4);
}

// The second Open comes without a release, so INIT must replace the 320x240 decoder with a 96x72
// one.
TEST_F(DecoreTest, ReinitUnderTheSameHandleStartsANewMovie) {
    auto big = movietest::EncodeMpeg4({movietest::PatternFrame(320, 240, 1)});
    auto small = movietest::EncodeMpeg4({movietest::PatternFrame(96, 72, 2)});
    ASSERT_EQ(Open(320, 240), DEC_OK);
    std::vector<uint8_t> bmp(320 * 240 * 3);
    ASSERT_EQ(Frame(big[0], bmp, 320), DEC_OK);
    ASSERT_EQ(Open(96, 72), DEC_OK);
    std::vector<uint8_t> bmp2(96 * 72 * 3);
    ASSERT_EQ(Frame(small[0], bmp2, 96), DEC_OK);
    EXPECT_LT(movietest::MeanAbsDiff(FromBottomUp(bmp2, 96, 72, 96), movietest::PatternFrame(96, 72, 2)), 3.0);
}

// Each refused call must also leave the 0x77 picture untouched; an empty frame is accepted and
// still writes nothing.
TEST_F(DecoreTest, BadCallsAreRefusedAndTouchNothing) {
    ASSERT_EQ(Open(96, 72), DEC_OK);
    std::vector<uint8_t> bits(64, 0x5A);
    std::vector<uint8_t> bmp(96 * 72 * 3, 0x77);
    struct Case {
        const char* what;
        DecFrame frame;
        uint32_t handle;
        int rc;
    } cases[] = {
        {"negative length", {bmp.data(), bits.data(), -1, 1, 96}, kHandle, DEC_BAD_ARGUMENT},
        {"no bitstream", {bmp.data(), nullptr, 10, 1, 96}, kHandle, DEC_BAD_ARGUMENT},
        {"no picture", {nullptr, bits.data(), 64, 1, 96}, kHandle, DEC_BAD_ARGUMENT},
        {"stride below width", {bmp.data(), bits.data(), 64, 1, 95}, kHandle, DEC_BAD_ARGUMENT},
        {"unknown handle", {bmp.data(), bits.data(), 64, 1, 96}, 7, DEC_BAD_ARGUMENT},
        {"garbage bytes", {bmp.data(), bits.data(), 64, 1, 96}, kHandle, DEC_BAD_FORMAT},
        {"empty frame", {bmp.data(), bits.data(), 0, 1, 96}, kHandle, DEC_OK},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decore(c.handle, DEC_OPT_FRAME, &c.frame, nullptr), c.rc);
        EXPECT_EQ(bmp, std::vector<uint8_t>(bmp.size(), 0x77));
    }
    // Null records and an unknown option number are refused before anything is read.
    EXPECT_EQ(decore(kHandle, DEC_OPT_FRAME, nullptr, nullptr), DEC_BAD_ARGUMENT);
    EXPECT_EQ(decore(kHandle, 0x1234, nullptr, nullptr), DEC_BAD_ARGUMENT);
    EXPECT_EQ(decore(kHandle, DEC_OPT_MEMORY_REQS, nullptr, nullptr), DEC_BAD_ARGUMENT);
}

// Cut and corrupted frames of a real movie: decoding carries on without a crash and
// writes only inside the picture (the sanitizers watch the rest).
TEST_F(DecoreTest, DamagedFramesNeverCrash) {
    // Return codes of the damaged calls are not checked; the test only needs them to return.
    const int w = 96, h = 72;
    std::vector<Picture> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(movietest::PatternFrame(w, h, i));
    auto frames = movietest::EncodeMpeg4(pictures);
    ASSERT_EQ(Open(w, h), DEC_OK);
    std::vector<uint8_t> bmp(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> cut(frames[i].begin(), frames[i].begin() + frames[i].size() / 2);
        Frame(cut, bmp, w);
        std::vector<uint8_t> flipped = frames[i];
        // Inverts every seventh byte from index 8 on, leaving the first eight bytes as encoded.
        for (size_t k = 8; k < flipped.size(); k += 7) flipped[k] ^= 0xFF;
        Frame(flipped, bmp, w);
    }
    // The next whole key frame restores a clean picture.
    auto again = movietest::EncodeMpeg4({pictures[2]});
    ASSERT_EQ(Frame(again[0], bmp, w), DEC_OK);
    EXPECT_LT(movietest::MeanAbsDiff(FromBottomUp(bmp, w, h, w), pictures[2]), 3.0);
}

// Format 4 is refused, then widths 0 and 4097 and height -1 with the right format.
TEST_F(DecoreTest, InitRefusesUnsupportedSizesAndFormats) {
    DecParam param{};
    param.output_format = 4;
    param.x_dim = 96;
    param.y_dim = 72;
    EXPECT_EQ(decore(kHandle, DEC_OPT_INIT, &param, nullptr), DEC_BAD_FORMAT);
    param.output_format = DEC_RGB24;
    for (auto [w, h] : {std::pair{0, 72}, {96, -1}, {DEC_MAX_DIM + 1, 16}}) {
        param.x_dim = w;
        param.y_dim = h;
        EXPECT_EQ(decore(kHandle, DEC_OPT_INIT, &param, nullptr), DEC_BAD_FORMAT);
    }
    DecSet pp{50};
    // Every INIT above failed and the previous test's TearDown released its decoder, so no decoder
    // exists under kHandle.
    EXPECT_EQ(decore(kHandle, DEC_OPT_SETPP, &pp, nullptr), DEC_BAD_ARGUMENT);  // no decoder yet
}

// The game binds the module by file and entry name only.
TEST(DecoreModule, LoadsByFileNameAndExportsDecore) {
    // DIVX_MODULE_PATH comes from the build; RTLD_LOCAL keeps the module's symbols from resolving
    // other code, so only dlsym reaches decore.
    void* module = dlopen(DIVX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<DecoreEntry>(dlsym(module, "decore"));
    ASSERT_NE(entry, nullptr);
    DecParam param{};
    param.x_dim = 320;
    param.y_dim = 240;
    DecMemReqs reqs{};
    // MEMORY_REQS needs no INIT; 230400 is 320*240*3.
    EXPECT_EQ(entry(1, DEC_OPT_MEMORY_REQS, &param, &reqs), DEC_OK);
    EXPECT_EQ(reqs.mp4_display_buffers_size, 230400u);
    dlclose(module);
}

}  // namespace
