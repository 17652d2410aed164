#include "movie_player.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "archives.h"
#include "divx/decore.h"
#include "host/image.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "movie_loader.h"
#include "movie_maker.h"
#include "page_memory.h"
#include "support/archive_writer.h"
#include "support/page_probe.h"
#include "support/plain_picture_steps.h"

namespace tess {
namespace {

namespace fs = std::filesystem;
using host::Addr;
using movietest::Picture;

// The player's view of the decoder records matches the module's.
static_assert(sizeof(DecoderParams) == sizeof(DecParam));
static_assert(offsetof(DecoderParams, time_incr) == offsetof(DecParam, time_incr));
static_assert(offsetof(DecoderParams, buffers) == offsetof(DecParam, buffers));
static_assert(sizeof(DecoderMemReqs) == sizeof(DecMemReqs));
static_assert(offsetof(DecoderMemReqs, mp4_display_buffers_size) == offsetof(DecMemReqs, mp4_display_buffers_size));
static_assert(offsetof(DecoderMemReqs, mp4_stream_size) == offsetof(DecMemReqs, mp4_stream_size));
static_assert(sizeof(DecoderFrame) == sizeof(DecFrame));
static_assert(offsetof(DecoderFrame, length) == offsetof(DecFrame, length));
static_assert(offsetof(DecoderFrame, stride) == offsetof(DecFrame, stride));
static_assert(kDecOptFrame == DEC_OPT_FRAME && kDecOptMemoryReqs == DEC_OPT_MEMORY_REQS &&
              kDecOptInit == DEC_OPT_INIT && kDecOptSetPp == DEC_OPT_SETPP && kDecOptSetOut == DEC_OPT_SETOUT);

constexpr Addr kObject = 0x5f0000;
constexpr Addr kObject2 = 0x5f0100;
constexpr Addr kRequest = 0x5f1000;
constexpr Addr kCaller = 0x4a7777;  // the host's return address after its call
constexpr std::array<uint8_t, 7> kRoutineEntryBytes{0x55, 0x8B, 0xEC, 0x53, 0x8B, 0x5D, 0x0C};

// ---- decoders standing in the module's place --------------------------------------------

struct DecoderLog {
    std::vector<uint32_t> options;
    int FrameCalls() const { return static_cast<int>(std::count(options.begin(), options.end(), kDecOptFrame)); }
};
DecoderLog gLog;
DecoreFunction gRealDecore = nullptr;

int CountingDecore(uint32_t handle, uint32_t option, void* p1, void* p2) {
    gLog.options.push_back(option);
    return gRealDecore(handle, option, p1, p2);
}

// Paints each frame in one colour, the frame's first three bytes (blue, green, red), so
// pictures are exact where codec loss would blur them.
DecoderMemReqs gFakeReqs{};
int gFakeWidth = 0, gFakeHeight = 0;
int FakeDecore(uint32_t, uint32_t option, void* p1, void* p2) {
    gLog.options.push_back(option);
    if (option == kDecOptMemoryReqs) {
        *static_cast<DecoderMemReqs*>(p2) = gFakeReqs;
    } else if (option == kDecOptInit) {
        gFakeWidth = static_cast<DecoderParams*>(p1)->x_dim;
        gFakeHeight = static_cast<DecoderParams*>(p1)->y_dim;
    } else if (option == kDecOptFrame) {
        const auto* f = static_cast<DecoderFrame*>(p1);
        const auto* bits = static_cast<const uint8_t*>(f->bitstream);
        auto* bmp = static_cast<uint8_t*>(f->bmp);
        for (int y = 0; y < gFakeHeight; ++y)
            for (int x = 0; x < gFakeWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    bmp[(static_cast<size_t>(y) * f->stride + x) * 3 + c] = f->length >= 3 ? bits[c] : 0;
    }
    return 0;
}

std::string ColourFrames(std::initializer_list<movietest::Bgr> colours) {
    std::vector<std::vector<uint8_t>> frames;
    for (auto c : colours) frames.push_back({c.b, c.g, c.r, 0x00});
    return movietest::MovieFileBytes(frames);
}

// ---- fixture -----------------------------------------------------------------------------

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return "movies_" + name;
}

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Mem().Seed(kMovieFrameRoutine, kRoutineEntryBytes);
        ResetArchiveRegistry();
        gLog = DecoderLog{};
        gFakeReqs = DecoderMemReqs{1000, 1000, 1000, 1000, 1000, 1000};
    }
    void TearDown() override { SetDecore(nullptr); }

    // Installs with the module in the game folder, recording the calls it gets.
    void InstallWithModule() {
        fs::copy_file(TESS_DIVX_MODULE, folder.Path() / "libdivx.so");
        InstallMoviePlayer();
        ASSERT_NE(Decore(), nullptr);
        gRealDecore = Decore();
        SetDecore(&CountingDecore);
    }
    void InstallWithFake() {
        InstallMoviePlayer();
        SetDecore(&FakeDecore);
    }

    void SetRequest(int width, int height, const char* tag, int32_t frame, const std::string& name) {
        sim.Mem().Seed(kRequest, std::vector<uint8_t>(0x10 + 256, 0));
        sim.Mem().Seed(kRequest + kMovieReqWidth, {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8)});
        sim.Mem().Seed(kRequest + kMovieReqHeight, {static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)});
        sim.Mem().Seed(kRequest + kMovieReqTag, std::span(reinterpret_cast<const uint8_t*>(tag), 4));
        sim.Mem().Seed32(kRequest + kMovieReqFrame, static_cast<uint32_t>(frame));
        sim.Mem().SeedString(kRequest + kMovieReqName, name);
    }
    // The host calls its movie-frame routine for one frame of the movie.
    sim::RunResult Play(int width, int height, int32_t frame, const std::string& name, Addr object = kObject,
                        const char* tag = "DIVX") {
        SetRequest(width, height, tag, frame, name);
        host::HostFrame f = sim::SimHost::NewFrame();
        f.eax = 0x1111;
        f.ebx = 0x2222;
        f.ecx = 0x3333;
        f.edx = 0x4444;
        f.esi = 0x5555;
        f.edi = 0x6666;
        return sim.RunAsCall(kMovieFrameRoutine, kCaller, {object, kRequest}, f);
    }

    std::vector<uint16_t> Output(size_t pixels) {
        std::vector<uint8_t> bytes = sim.Mem().Peek(MovieOutputBuffer(), pixels * 2);
        std::vector<uint16_t> out(pixels);
        for (size_t i = 0; i < pixels; ++i) out[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return out;
    }

    // The output picture back in 8-bit channels (doubled pixels taken once), top-down.
    Picture OutputPicture(int width, int height, bool is565) {
        const int step = width == 96 ? 1 : 2;
        std::vector<uint16_t> px = Output(static_cast<size_t>(width) * step * height);
        return movietest::MakePicture(width, height, [&](int x, int y) {
            const uint16_t v = px[(static_cast<size_t>(y) * width + x) * step];
            if (is565)
                return movietest::Bgr{static_cast<uint8_t>(v << 3), static_cast<uint8_t>((v >> 3) & 0xFC),
                                      static_cast<uint8_t>((v >> 8) & 0xF8)};
            return movietest::Bgr{static_cast<uint8_t>(v << 3), static_cast<uint8_t>((v >> 2) & 0xF8),
                                  static_cast<uint8_t>((v >> 7) & 0xF8)};
        });
    }

    std::string ReadLimitsLog() const { return folder.ReadFile("c:/windows/desktop/limits.txt"); }

    testing::TempGameFolder folder{TestName()};
    sim::SimHost sim;
};

// Pictures of a real movie and its file.
struct RealMovie {
    std::vector<Picture> pictures;
    std::vector<std::vector<uint8_t>> frames;
};
RealMovie MakeRealMovie(int width, int height, int count) {
    RealMovie m;
    for (int i = 0; i < count; ++i) m.pictures.push_back(movietest::PatternFrame(width, height, i));
    m.frames = movietest::EncodeMpeg4(m.pictures);
    return m;
}

// Mean difference a shown picture keeps from what was encoded: codec loss, the decoder's
// direct conversion (chroma taken per 2x2 block) and the 16-bit truncation together.
constexpr double kShownTolerance = 3.5;

// The picture as the 16-bit format keeps it.
Picture Quantized(Picture p, bool is565) {
    for (size_t i = 0; i < p.bgr.size(); i += 3) {
        p.bgr[i] &= 0xF8;
        p.bgr[i + 1] &= is565 ? 0xFC : 0xF8;
        p.bgr[i + 2] &= 0xF8;
    }
    return p;
}

// A picture with its bottom rows black, as the player shows it.
Picture WithBlackBottom(Picture p, int rows) {
    for (int y = p.height - rows; y < p.height; ++y)
        std::fill_n(p.bgr.begin() + static_cast<ptrdiff_t>(y) * p.width * 3, p.width * 3, 0);
    return p;
}

// ---- tests ---------------------------------------------------------------------------------

TEST(MovieLoader, MapsWindowsModuleNames) {
    struct {
        const char* windows;
        const char* platform;
    } cases[] = {{"divx.dll", "libdivx.so"}, {"DIVX.DLL", "libDIVX.so"}, {"decoder", "libdecoder.so"}};
    for (auto c : cases) EXPECT_EQ(ModuleFileName(c.windows), c.platform);
}

TEST_F(MoviePlayerTest, InstallWritesTheEntryPatchWithOrWithoutTheModule) {
    InstallMoviePlayer();  // no module in the game folder
    EXPECT_EQ(Decore(), nullptr);
    const std::vector<uint8_t> bytes = sim.Mem().Peek(kMovieFrameRoutine, 7);
    const Addr handler = host::Image().AddressOf(static_cast<host::Handler>(&DecodeMovieFrame));
    const uint32_t rel = handler - (kMovieFrameRoutine + 6);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x90, 0xE9, static_cast<uint8_t>(rel), static_cast<uint8_t>(rel >> 8),
                                           static_cast<uint8_t>(rel >> 16), static_cast<uint8_t>(rel >> 24), 0xC3}));
    auto d = sim.Decode(kMovieFrameRoutine);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->handler, handler);
    EXPECT_EQ(host::AddressTable().Find(kHostMovieFrameBody.name), 0x4b50f7u);

    // The module is found in the game folder whatever the case of its name.
    fs::copy_file(TESS_DIVX_MODULE, folder.Path() / "LibDivx.so");
    EXPECT_NE(BindMovieDecoder(), nullptr);
    EXPECT_EQ(Decore(), BindMovieDecoder());
    fs::remove(folder.Path() / "LibDivx.so");
    EXPECT_EQ(BindMovieDecoder(), nullptr);
}

// The request sequence 0, 1, 2, 2, 5, 3 of a real 320x240 movie: forward decoding, a repeat
// that decodes nothing, a jump forward and a rewind; every picture is the wanted frame.
class RealMoviePlayback : public MoviePlayerTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(RealMoviePlayback, RequestSequenceDecodesForwardAndRewinds) {
    const uint8_t format = GetParam();
    const bool is565 = format == kPixelFormat565;
    InstallWithModule();
    RealMovie movie = MakeRealMovie(320, 240, 8);
    folder.WriteFile("divx\\Intro.mov", movietest::MovieFileBytes(movie.frames));
    sim.Mem().Seed(kObject + kMovieObjPixelFormat, {format});

    struct Step {
        int32_t wanted;
        int frameCalls;
        int decodedAfter;
    } steps[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {2, 0, 3}, {5, 3, 6}, {3, 4, 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE("frame " + std::to_string(s.wanted));
        const int before = gLog.FrameCalls();
        sim::RunResult r = Play(320, 240, s.wanted, "intro.MOV");
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.continuation, kCaller);
        EXPECT_EQ(r.after.esp, r.before.esp + 4);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {host::Reg::Esp});
        EXPECT_EQ(gLog.FrameCalls() - before, s.frameCalls);
        EXPECT_EQ(Movie().DecodedFrames, s.decodedAfter);
        // 240 rows: none black; each pixel doubled.
        Picture shown = OutputPicture(320, 240, is565);
        EXPECT_LT(movietest::MeanAbsDiff(shown, Quantized(movie.pictures[s.wanted], is565)), kShownTolerance);
        EXPECT_GT(movietest::MeanAbsDiff(shown, Quantized(movie.pictures[s.wanted == 0 ? 1 : s.wanted - 1], is565)),
                  8.0);
        std::vector<uint16_t> px = Output(640 * 240);
        for (size_t i = 0; i < px.size(); i += 2) ASSERT_EQ(px[i], px[i + 1]) << i;
    }
    // The first request set the decoder up, once.
    EXPECT_EQ(std::vector<uint32_t>(gLog.options.begin(), gLog.options.begin() + 5),
              (std::vector<uint32_t>{kDecOptMemoryReqs, kDecOptInit, kDecOptSetOut, kDecOptSetPp, kDecOptFrame}));
    EXPECT_EQ(std::count(gLog.options.begin(), gLog.options.end(), kDecOptInit), 1);
    EXPECT_EQ(sim.Mem().Peek32(kObject + kMovieObjWidth), 320u);
    EXPECT_EQ(sim.Mem().Peek32(kObject + kMovieObjHeight), 240u);
    EXPECT_EQ(sim.Mem().Peek32(kObject + kMovieObjFrame16), MovieFrame16Buffer());
    EXPECT_EQ(sim.Mem().Peek32(kObject + kMovieObjPicture), MovieOutputBuffer());
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, RealMoviePlayback, ::testing::Values(uint8_t{6}, uint8_t{0}),
                         [](const auto& info) { return info.param == 6 ? "Rgb565" : "Rgb555"; });

// Heights that are not a multiple of 16 lose their bottom rows to black; width 96 is not
// doubled. Real movies, compared within codec tolerance.
TEST_F(MoviePlayerTest, BlackBottomRowsAndUndoubledWidth96) {
    InstallWithModule();
    struct Case {
        int width, height, blackRows;
        Addr object;
        const char* name;
    } cases[] = {{320, 200, 8, kObject, "short.mov"}, {96, 72, 8, kObject2, "small.mov"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealMovie movie = MakeRealMovie(c.width, c.height, 2);
        folder.WriteFile(std::string("divx\\") + c.name, movietest::MovieFileBytes(movie.frames));
        sim.Mem().Seed(c.object + kMovieObjPixelFormat, {kPixelFormat565});
        const int rowPixels = c.width == 96 ? c.width : 2 * c.width;
        const size_t shown = static_cast<size_t>(rowPixels) * c.height;
        const uint32_t used = MovieOutputBuffer() + static_cast<uint32_t>(shown) * 2;
        sim.Mem().Seed(used, {0xAB, 0xAB, 0xAB, 0xAB});
        Play(c.width, c.height, 1, c.name, c.object);
        std::vector<uint16_t> px = Output(shown);
        const size_t blackFrom = static_cast<size_t>(rowPixels) * (c.height - c.blackRows);
        for (size_t i = blackFrom; i < shown; ++i) ASSERT_EQ(px[i], 0) << i;
        EXPECT_NE(px[blackFrom - 1], 0);
        EXPECT_LT(movietest::MeanAbsDiff(OutputPicture(c.width, c.height, true),
                                         Quantized(WithBlackBottom(movie.pictures[1], c.blackRows), true)),
                  kShownTolerance);
        EXPECT_EQ(sim.Mem().Peek(used, 4), (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 0xAB}));  // nothing past the frame
    }
}

// Exact pixels through a decoder that paints one colour.
TEST_F(MoviePlayerTest, PixelFormatsAreExact) {
    InstallWithFake();
    struct Case {
        uint8_t format;
        movietest::Bgr colour;
        uint16_t pixel;
    } cases[] = {
        {6, {0, 0, 255}, 0xF800}, {0, {0, 0, 255}, 0x7C00}, {5, {0, 0, 255}, 0x7C00},
        {6, {255, 255, 255}, 0xFFFF}, {1, {255, 255, 255}, 0x7FFF}, {6, {0x08, 0x84, 0x21}, 0x2421},
        {0, {0x08, 0x84, 0x21}, 0x1201},
    };
    Addr object = kObject;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.pixel));
        folder.WriteFile("divx\\colour.mov", ColourFrames({c.colour}));
        sim.Mem().Seed(object + kMovieObjPixelFormat, {c.format});
        Play(64, 32, 0, "colour.mov", object);
        for (uint16_t v : Output(128 * 32)) ASSERT_EQ(v, c.pixel);
        object += 0x40;  // each case a new movie object
    }
}

// The picture steps give the bytes of one plain loop, for widths that do and do not fill
// whole groups of pixels, heights with and without black rows, both pixel formats; the
// 16-bit frame holds the unflipped rows with its first 16 rows cleared.
TEST_F(MoviePlayerTest, PictureStepsMatchOnePlainLoop) {
    InstallWithFake();
    struct Case {
        int width, height;
    } cases[] = {{320, 240}, {320, 200}, {98, 50}, {96, 72}, {13, 7}, {1, 1}, {75, 33}};
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        for (bool is565 : {true, false}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (is565 ? " 565" : " 555"));
            const size_t pixels = static_cast<size_t>(c.width) * c.height;
            uint8_t* picture = MoviePicture24();
            for (size_t i = 0; i < pixels * 3; ++i) {
                seed = seed * 1103515245u + 12345u;
                picture[i] = static_cast<uint8_t>(seed >> 16);
            }
            const size_t frameBytes = static_cast<size_t>(c.width) * 2 * std::max(c.height, 16);
            sim.Mem().Seed(MovieFrame16Buffer(), std::vector<uint8_t>(frameBytes, 0xCD));
            const bool doubled = c.width != 96;
            const size_t shown = doubled ? 2 * pixels : pixels;
            sim.Mem().Seed(MovieOutputBuffer(), std::vector<uint8_t>(shown * 2 + 8, 0xCD));

            ConvertFrameTo16(c.width, c.height, is565);
            if (doubled) {
                FlipFrameDoubled(c.width, c.height);
            } else {
                FlipFrame(c.width, c.height);
            }

            std::vector<uint16_t> expected(shown);
            testing::PlainPictureSteps(picture, c.width, c.height, is565, doubled, expected.data());
            ASSERT_EQ(Output(shown), expected);
            EXPECT_EQ(sim.Mem().Peek(MovieOutputBuffer() + static_cast<Addr>(shown * 2), 8),
                      std::vector<uint8_t>(8, 0xCD));
            // Row k of the 16-bit frame is row height - 1 - k of the undoubled output.
            std::vector<uint16_t> flat(pixels);
            testing::PlainPictureSteps(picture, c.width, c.height, is565, false, flat.data());
            const std::vector<uint8_t> frame = sim.Mem().Peek(MovieFrame16Buffer(), frameBytes);
            for (int k = 0; k < std::max(c.height, 16); ++k)
                for (int x = 0; x < c.width; ++x) {
                    const size_t at = (static_cast<size_t>(k) * c.width + x) * 2;
                    const uint16_t v = static_cast<uint16_t>(frame[at] | frame[at + 1] << 8);
                    const uint16_t want =
                        k < c.height ? flat[static_cast<size_t>(c.height - 1 - k) * c.width + x] : 0;
                    ASSERT_EQ(v, want) << "row " << k << " column " << x;
                }
        }
    }
}

// Without the decoder, and for other formats, the host's own routine runs the request on
// the same object, with the routine's entry instructions done and every register kept.
TEST_F(MoviePlayerTest, OtherRequestsReachTheHostRoutine) {
    struct Case {
        bool withModule;
        const char* tag;
    } cases[] = {{false, "DIVX"}, {true, "IV50"}, {true, "divx"}};
    InstallMoviePlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        sim::SimHost* s = &sim;
        fs::remove(folder.Path() / "libdivx.so");
        if (c.withModule) fs::copy_file(TESS_DIVX_MODULE, folder.Path() / "libdivx.so");
        gRealDecore = BindMovieDecoder();
        if (gRealDecore) SetDecore(&CountingDecore);
        gLog = DecoderLog{};
        sim.Mem().Seed(kObject, std::vector<uint8_t>(0x40, 0));
        struct Seen {
            uint32_t ebx, object, request, height, width, frame16, picture;
        };
        std::vector<Seen> seen;
        sim.Routine(kHostMovieFrameBody).SetCallback([&](const sim::SimCall&, host::HostFrame& fr) -> uint32_t {
            host::HostMemory& m = s->Mem();
            seen.push_back({fr.ebx, m.Read32(fr.ebp + 8), m.Read32(fr.ebp + 0xC), m.Read32(kObject + 4),
                            m.Read32(kObject + 8), m.Read32(kObject + 0xC), m.Read32(kObject + 0x10)});
            return 0xDEAD;
        });
        for (int i = 0; i < 2; ++i) {
            sim::RunResult r = Play(320, 240, i, "intro.mov", kObject, c.tag);
            EXPECT_EQ(r.continuation, kCaller);
            EXPECT_EQ(r.after.esp, r.before.esp + 4);
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {host::Reg::Esp});  // the routine's EAX is dropped
            if (i == 0) sim.Mem().Seed32(kObject + 4, 77);  // a later request leaves the fields alone
        }
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].ebx, kRequest);
        EXPECT_EQ(seen[0].object, kObject);
        EXPECT_EQ(seen[0].request, kRequest);
        EXPECT_EQ(seen[0].height, 240u);
        EXPECT_EQ(seen[0].width, 320u);
        EXPECT_EQ(seen[0].frame16, MovieFrame16Buffer());
        EXPECT_EQ(seen[0].picture, MovieOutputBuffer());
        EXPECT_EQ(seen[1].height, 77u);
        EXPECT_TRUE(gLog.options.empty());
        sim.Routine(kHostMovieFrameBody).ClearCalls();
    }
}

// Damaged records stop reading where they start; the last picture stays, nothing more is
// read until a request goes back, and the rewind plays the good frames again.
TEST_F(MoviePlayerTest, DamagedMoviesStopAndKeepTheLastPicture) {
    InstallWithModule();
    RealMovie movie = MakeRealMovie(96, 72, 5);
    const std::string good = movietest::MovieFileBytes({movie.frames[0], movie.frames[1], movie.frames[2]});
    const std::string tail = movietest::MovieFileBytes({movie.frames[3], movie.frames[4]});
    const std::string frame3(movie.frames[3].begin(), movie.frames[3].end());
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"length past the end", good + movietest::U32Bytes(static_cast<uint32_t>(frame3.size() + 1)) + frame3},
        {"zero length", good + movietest::U32Bytes(0) + tail},
        {"length over 900,000", good + movietest::U32Bytes(900001) + tail},
        {"cut length", good + std::string("\x10\x00", 2)},
        {"cut member", good},  // the archive case below: the member ends where the file goes on
    };
    Addr object = kObject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "damaged" + std::to_string(object - kObject) + ".mov";
        if (std::string(c.what) == "cut member") {
            // The next member's bytes follow this one's in the file: they are not this movie.
            testing::ArchiveWriter()
                .Add("divx\\" + name, good)
                .Add("divx\\other.mov", tail)
                .Write(folder.Path() / "movies.tre");
            ASSERT_TRUE(RegisterArchive("movies.tre", 1));
        } else {
            folder.WriteFile("divx\\" + name, c.bytes);
        }
        sim.Mem().Seed(object + kMovieObjPixelFormat, {kPixelFormat565});
        gLog = DecoderLog{};
        Play(96, 72, 4, name, object);
        EXPECT_EQ(gLog.FrameCalls(), 3);
        EXPECT_EQ(Movie().DecodedFrames, 3);
        EXPECT_TRUE(Movie().readStopped);
        EXPECT_LT(movietest::MeanAbsDiff(OutputPicture(96, 72, true), Quantized(WithBlackBottom(movie.pictures[2], 8), true)), kShownTolerance);
        Play(96, 72, 6, name, object);
        EXPECT_EQ(gLog.FrameCalls(), 3);  // nothing read after the damaged record
        Play(96, 72, 1, name, object);
        EXPECT_EQ(gLog.FrameCalls(), 5);  // rewound: frames 0 and 1
        EXPECT_FALSE(Movie().readStopped);
        EXPECT_LT(movietest::MeanAbsDiff(OutputPicture(96, 72, true), Quantized(WithBlackBottom(movie.pictures[1], 8), true)), kShownTolerance);
        object += 0x40;
    }
}

// Movies are members "divx\" + name in the archives first (first registered wins, case
// ignored, played from the member's offset, also after a rewind), then loose files.
TEST_F(MoviePlayerTest, ArchiveMembersComeFirstInRegistrationOrder) {
    InstallWithFake();
    const movietest::Bgr first{10, 20, 30}, second{40, 50, 60}, loose{70, 80, 90};
    testing::ArchiveWriter().Add("readme.txt", "x").Add("DIVX\\Intro.MOV", ColourFrames({first, second}))
        .Write(folder.Path() / "a.tre");
    testing::ArchiveWriter().Add("divx\\intro.mov", ColourFrames({loose})).Write(folder.Path() / "b.tre");
    folder.WriteFile("divx\\intro.mov", ColourFrames({loose}));
    folder.WriteFile("divx\\alone.mov", ColourFrames({loose}));
    ASSERT_TRUE(RegisterArchive("a.tre", 1));
    ASSERT_TRUE(RegisterArchive("b.tre", 9));
    struct Step {
        Addr object;
        const char* name;
        int32_t frame;
        movietest::Bgr shown;
    } steps[] = {{kObject, "intro.mov", 1, second},
                 {kObject, "intro.mov", 0, first},
                 {kObject, "intro.mov", 1, second},
                 {kObject2, "alone.mov", 0, loose}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.frame));
        sim.Mem().Seed(s.object + kMovieObjPixelFormat, {kPixelFormat565});
        Play(16, 16, s.frame, s.name, s.object);
        const uint16_t want = static_cast<uint16_t>(((s.shown.r & 0xF8) << 8) | ((s.shown.g & 0xFC) << 3) | (s.shown.b >> 3));
        for (uint16_t v : Output(32 * 16)) ASSERT_EQ(v, want);
        if (s.object == kObject) {
            EXPECT_EQ(Movie().MovieStart, FindArchiveEntry("divx\\intro.mov")->entry->dataOffset);
        } else {
            EXPECT_EQ(Movie().MovieStart, 0);
        }
    }
}

// Names that reach no movie: nothing is decoded or converted.
TEST_F(MoviePlayerTest, MoviesFoundNowhereChangeNothing) {
    InstallWithFake();
    const std::string longest(74, 'm');  // "divx\" + 74 = 79 characters
    const std::string tooLong(75, 'm');
    folder.WriteFile("divx\\" + longest, ColourFrames({{1, 2, 3}}));
    folder.WriteFile("divx\\" + tooLong, ColourFrames({{1, 2, 3}}));
    testing::ArchiveWriter().Add("divx\\gone.mov", ColourFrames({{1, 2, 3}})).Write(folder.Path() / "gone.tre");
    ASSERT_TRUE(RegisterArchive("gone.tre", 1));
    fs::remove(folder.Path() / "gone.tre");  // registered, then the file went away
    folder.WriteFile("divx\\gone.mov", ColourFrames({{1, 2, 3}}));  // no fallback to a loose file
    struct Case {
        std::string name;
        bool plays;
    } cases[] = {{"missing.mov", false}, {tooLong, false}, {"gone.mov", false}, {longest, true}};
    Addr object = kObject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Mem().Seed(MovieOutputBuffer(), std::vector<uint8_t>(64, 0xEE));
        gLog = DecoderLog{};
        Play(16, 16, 0, c.name, object);
        EXPECT_EQ(gLog.FrameCalls(), c.plays ? 1 : 0);
        EXPECT_EQ(sim.Mem().Peek(MovieOutputBuffer(), 2) == std::vector<uint8_t>(2, 0xEE), !c.plays);
        object += 0x40;
    }
}

// Requirements above a work buffer are logged in their fixed order and the movie is
// refused; the log goes to its folder only where that folder exists.
TEST_F(MoviePlayerTest, DecoderNeedsAboveTheBuffersAreLoggedAndRefused) {
    InstallWithFake();
    folder.WriteFile("divx\\big.mov", ColourFrames({{1, 2, 3}, {4, 5, 6}}));
    gFakeReqs = DecoderMemReqs{900001, 900002, 900003, 900004, 900005, 900006};
    for (bool logFolder : {false, true}) {
        SCOPED_TRACE(logFolder);
        if (logFolder) fs::create_directories(folder.Path() / "C:" / "Windows" / "Desktop");
        sim.Mem().Seed(MovieOutputBuffer(), std::vector<uint8_t>(64, 0xEE));
        gLog = DecoderLog{};
        const Addr object = logFolder ? kObject2 : kObject;
        Play(320, 240, 0, "big.mov", object);
        Play(320, 240, 1, "big.mov", object);
        EXPECT_EQ(gLog.options, std::vector<uint32_t>{kDecOptMemoryReqs});
        EXPECT_EQ(sim.Mem().Peek(MovieOutputBuffer(), 64), std::vector<uint8_t>(64, 0xEE));
        if (!logFolder) {
            EXPECT_FALSE(fs::exists(folder.Path() / "c:") || fs::exists(folder.Path() / "C:"));
        }
    }
    const std::string log = folder.ReadFile("C:/Windows/Desktop/limits.txt");
    EXPECT_EQ(log,
              "Buffer overflow, decMemReqs.mp4_display_buffers_size = 900003\n"
              "Buffer overflow, decMemReqs.mp4_edged_for_buffers_size = 900002\n"
              "Buffer overflow, decMemReqs.mp4_edged_ref_buffers_size = 900001\n"
              "Buffer overflow, decMemReqs.mp4_state_size = 900004\n"
              "Buffer overflow, decMemReqs.mp4_stream_size = 900006\n"
              "Buffer overflow, decMemReqs.mp4_tables_size = 900005\n");
}

// Frame sizes that do not fit the buffers are refused before the decoder starts; the real
// decoder's own needs for 640x480 are logged too.
TEST_F(MoviePlayerTest, FrameSizesThatDoNotFitAreRefused) {
    struct Case {
        int width, height;
        bool fits;
    } cases[] = {{320, 240, true}, {480, 480, false}, {96, 3000, true}, {97, 3000, false},
                 {96, 3300, false}, {40000, 1, true}, {640, 480, false}};
    for (const Case& c : cases) EXPECT_EQ(MovieFrameFits(c.width, c.height), c.fits) << c.width << "x" << c.height;

    InstallWithModule();
    fs::create_directories(folder.Path() / "c:" / "windows" / "desktop");
    RealMovie movie = MakeRealMovie(640, 480, 1);
    folder.WriteFile("divx\\vga.mov", movietest::MovieFileBytes(movie.frames));
    Play(640, 480, 0, "vga.mov");
    EXPECT_EQ(gLog.options, std::vector<uint32_t>{kDecOptMemoryReqs});
    EXPECT_EQ(ReadLimitsLog(), "Buffer overflow, decMemReqs.mp4_display_buffers_size = 921600\n");
    gLog = DecoderLog{};
    Play(480, 480, 0, "vga.mov", kObject2);
    EXPECT_EQ(gLog.options, std::vector<uint32_t>{kDecOptMemoryReqs});
}

// A wide frame of few rows clears only the 16-bit buffer, and a later request of another
// size than the movie opened with is not played into buffers checked for the first.
TEST_F(MoviePlayerTest, ConversionStaysInsideItsBuffers) {
    InstallWithFake();
    const Addr guard = host::Image().Allocate(16);
    ASSERT_EQ(guard, MovieFrame16Buffer() + kFrame16Size);
    sim.Mem().Seed(guard, std::vector<uint8_t>(16, 0x5A));
    folder.WriteFile("divx\\wide.mov", ColourFrames({{0, 0, 255}, {0, 255, 0}}));
    Play(40000, 1, 0, "wide.mov");
    EXPECT_EQ(gLog.FrameCalls(), 1);
    EXPECT_EQ(sim.Mem().Peek(guard, 16), std::vector<uint8_t>(16, 0x5A));

    gLog = DecoderLog{};
    sim.Mem().Seed(MovieOutputBuffer(), std::vector<uint8_t>(64, 0xEE));
    Play(320, 240, 1, "wide.mov");  // same object, other size
    EXPECT_EQ(gLog.FrameCalls(), 0);
    EXPECT_EQ(sim.Mem().Peek(MovieOutputBuffer(), 64), std::vector<uint8_t>(64, 0xEE));
}

// A new movie object closes the open movie and starts the next from its first frame.
TEST_F(MoviePlayerTest, ANewObjectStartsTheNextMovie) {
    InstallWithFake();
    folder.WriteFile("divx\\one.mov", ColourFrames({{0, 0, 8}, {0, 0, 16}, {0, 0, 24}}));
    folder.WriteFile("divx\\two.mov", ColourFrames({{8, 0, 0}, {16, 0, 0}}));
    Play(16, 16, 2, "one.mov", kObject);
    EXPECT_EQ(Movie().DecodedFrames, 3);
    gLog = DecoderLog{};
    Play(16, 16, 1, "two.mov", kObject2);
    EXPECT_EQ(Movie().DecodedFrames, 2);
    EXPECT_EQ(gLog.options, (std::vector<uint32_t>{kDecOptMemoryReqs, kDecOptInit, kDecOptSetOut, kDecOptSetPp,
                                                   kDecOptFrame, kDecOptFrame}));
    for (uint16_t v : Output(32 * 16)) ASSERT_EQ(v, 16 >> 3);
}

// Stands in for whatever throws while a movie starts (a name or a log line that cannot be
// allocated): the decoder's memory query.
int ThrowingStartDecore(uint32_t handle, uint32_t option, void* p1, void* p2) {
    if (option == kDecOptMemoryReqs) throw std::runtime_error("no memory for the start");
    return FakeDecore(handle, option, p1, p2);
}

// A request whose handler throws goes back to the host's caller with every register as at
// the call, and the host keeps the picture it had; the movie whose start was cut short
// plays no frame, so none reaches a decoder that was never set up for it.
TEST_F(MoviePlayerTest, AStartCutShortByAThrowReturnsToTheCallerAndKeepsTheLastPicture) {
    InstallWithFake();
    folder.WriteFile("divx\\one.mov", ColourFrames({{0, 0, 8}}));
    folder.WriteFile("divx\\two.mov", ColourFrames({{8, 0, 0}, {16, 0, 0}}));
    sim.Mem().Seed(kObject + kMovieObjPixelFormat, {kPixelFormat565});
    Play(16, 16, 0, "one.mov", kObject);
    const std::vector<uint8_t> shown = sim.Mem().Peek(MovieOutputBuffer(), 32 * 16 * 2);
    ASSERT_EQ(shown[1], 0x08);  // one.mov's red, 5-6-5

    SetDecore(&ThrowingStartDecore);
    const sim::RunResult r = Play(16, 16, 0, "two.mov", kObject2);
    ASSERT_TRUE(r.entered);
    EXPECT_EQ(r.continuation, kCaller);
    EXPECT_EQ(r.after.esp, r.before.esp + 4);
    EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, host::Regs({host::Reg::Esp}), true));
    EXPECT_NE(folder.ReadFile("ts_debug.txt").find("(DecodeMovieFrame): no memory for the start"),
              std::string::npos);
    EXPECT_EQ(sim.Mem().Peek(MovieOutputBuffer(), shown.size()), shown);

    SetDecore(&FakeDecore);
    gLog = DecoderLog{};
    for (int32_t frame : {0, 1}) EXPECT_EQ(Play(16, 16, frame, "two.mov", kObject2).continuation, kCaller);
    EXPECT_EQ(gLog.FrameCalls(), 0);
    EXPECT_FALSE(Movie().MovieFile);
    EXPECT_EQ(sim.Mem().Peek(MovieOutputBuffer(), shown.size()), shown);
}

// ---- the decoder's work buffers ------------------------------------------------------------

// What each start handed the decoder: the six buffers and how many of their bytes were not
// zero. The decoder then writes over every byte of all six.
struct WorkStart {
    std::array<uint8_t*, kDecoderBufferCount> buffers{};
    size_t nonZero = 0;
};
std::vector<WorkStart> gWorkStarts;
int ScribblingDecore(uint32_t handle, uint32_t option, void* p1, void* p2) {
    if (option == kDecOptInit) {
        WorkStart start;
        for (int i = 0; i < kDecoderBufferCount; ++i) {
            auto* b = static_cast<uint8_t*>(static_cast<DecoderParams*>(p1)->buffers[i]);
            start.buffers[i] = b;
            start.nonZero += kDecoderWorkSize - static_cast<size_t>(std::count(b, b + kDecoderWorkSize, 0));
            std::fill_n(b, kDecoderWorkSize, static_cast<uint8_t>(0xA5 + i));
        }
        gWorkStarts.push_back(start);
    }
    return FakeDecore(handle, option, p1, p2);
}

// After a movie whose decoder wrote over all six work buffers, the next start hands it six
// buffers zero everywhere; they do not overlap and each ends at an inaccessible page.
TEST_F(MoviePlayerTest, EachStartHandsTheDecoderSixZeroBuffersEndingAtAGuard) {
    InstallMoviePlayer();
    SetDecore(&ScribblingDecore);
    gWorkStarts.clear();
    folder.WriteFile("divx\\one.mov", ColourFrames({{0, 0, 8}, {0, 0, 16}}));
    const Addr objects[] = {kObject, kObject2, kObject + 0x40};
    for (Addr object : objects) Play(16, 16, 1, "one.mov", object);
    ASSERT_EQ(gWorkStarts.size(), std::size(objects));
    EXPECT_EQ(gLog.FrameCalls(), 2 * static_cast<int>(std::size(objects)));

    const size_t page = PageSize();
    for (size_t s = 0; s < gWorkStarts.size(); ++s) {
        SCOPED_TRACE(::testing::Message() << "start " << s);
        const WorkStart& start = gWorkStarts[s];
        EXPECT_EQ(start.nonZero, 0u);
        for (int i = 0; i < kDecoderBufferCount; ++i) {
            const uintptr_t b = reinterpret_cast<uintptr_t>(start.buffers[i]);
            const uintptr_t guard = (b + kDecoderWorkSize + page - 1) / page * page;
            EXPECT_FALSE(testing::Readable(reinterpret_cast<const void*>(guard))) << "buffer " << i;
            for (int j = i + 1; j < kDecoderBufferCount; ++j) {
                const uintptr_t o = reinterpret_cast<uintptr_t>(start.buffers[j]);
                EXPECT_TRUE(b + kDecoderWorkSize <= o || o + kDecoderWorkSize <= b) << i << " and " << j;
            }
        }
    }
}

}  // namespace
}  // namespace tess
