// Movie playback per 320x240 frame, side by side: the decoder module against libavcodec
// and sws_scale used directly and against libavcodec's decoding alone (what the module's
// picture conversion adds), and the player's picture steps (16-bit conversion, flip,
// doubling) against one plain loop and against sws_scale's own 16-bit conversion, and the
// zeroing of the decoder's work buffers at each movie start against a plain fill.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "divx/decore.h"
#include "guarded_buffers.h"
#include "hostsim/sim_host.h"
#include "movie_maker.h"
#include "movie_player.h"
#include "side_by_side.h"
#include "support/plain_picture_steps.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 120;
constexpr size_t kPictureBytes = size_t{kWidth} * kHeight * 3;

bool Close(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// decore and the raw pair over the same 120-frame stream; a call decodes all of it.
bool CompareDecoding() {
    std::vector<movietest::Picture> pictures;
    for (int i = 0; i < kFrames; ++i) pictures.push_back(movietest::PatternFrame(kWidth, kHeight, i));
    const auto frames = movietest::EncodeMpeg4(pictures);

    DecParam param{};
    param.x_dim = kWidth;
    param.y_dim = kHeight;
    param.output_format = DEC_RGB24;
    param.time_incr = 15;
    if (decore(1, DEC_OPT_INIT, &param, nullptr) != DEC_OK) return false;
    std::vector<uint8_t> ours(kPictureBytes), theirs(kPictureBytes);
    movietest::RawDecoder raw(kWidth, kHeight);
    movietest::RawDecoder rawOnly(kWidth, kHeight);

    auto decoreAll = [&] {
        for (const auto& f : frames) {
            DecFrame request{ours.data(), f.data(), static_cast<int32_t>(f.size()), 1, kWidth};
            decore(1, DEC_OPT_FRAME, &request, nullptr);
        }
    };
    auto rawAll = [&] {
        for (const auto& f : frames) raw.Decode(f, theirs.data());
    };
    auto decodeOnly = [&] {
        for (const auto& f : frames) rawOnly.Decode(f, nullptr);
    };
    // Decoding runs on this thread alone (one decoder thread): timed in its processor time.
    const auto pair = tess::bench::CompareCpu(decoreAll, rawAll, 15, 40.0);
    const auto alone = tess::bench::CompareCpu(decoreAll, decodeOnly, 21, 40.0);
    tess::bench::PrintRow("decore 320x240 frame vs libavcodec + sws_scale",
                          {pair.ours / kFrames, pair.reference / kFrames, pair.ratio}, 1.1);
    // The picture conversion may cost at most a fifth of the decoding.
    tess::bench::PrintRow("decore 320x240 frame vs libavcodec decoding alone",
                          {alone.ours / kFrames, alone.reference / kFrames, alone.ratio}, 1.2);
    decore(1, DEC_OPT_RELEASE, nullptr, nullptr);
    if (!Close(ours, theirs, 2)) {
        std::fprintf(stderr, "decore's picture differs from the raw pair's\n");
        return false;
    }
    return true;
}

bool ComparePictureSteps() {
    tess::sim::SimHost sim;
    tess::InstallMoviePlayer();
    uint8_t* picture = tess::MoviePicture24();
    for (size_t i = 0; i < kPictureBytes; ++i) picture[i] = static_cast<uint8_t>(i * 7 + i / 641);
    std::vector<uint16_t> plain(size_t{kWidth} * 2 * kHeight);

    auto ours = [&] {
        tess::ConvertFrameTo16(kWidth, kHeight, true);
        tess::FlipFrameDoubled(kWidth, kHeight);
    };
    auto loop = [&] { tess::testing::PlainPictureSteps(picture, kWidth, kHeight, true, true, plain.data()); };
    tess::bench::PrintRow("picture steps 320x240 vs one plain loop", tess::bench::Compare(ours, loop), 1.0);

    // Point sampling at 1:1 is swscale's direct packed-to-packed conversion.
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight, AV_PIX_FMT_RGB565LE,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<uint16_t> rgb565(size_t{kWidth} * kHeight);
    auto scale = [&] {
        const uint8_t* src[4] = {picture, nullptr, nullptr, nullptr};
        int srcStride[4] = {kWidth * 3, 0, 0, 0};
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(rgb565.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {kWidth * 2, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
    };
    tess::bench::PrintRow("picture steps 320x240 vs sws_scale BGR24->RGB565 1:1",
                          tess::bench::Compare(ours, scale), 0);
    tess::bench::PrintNote("our conversion, flip and doubling against swscale's conversion alone");
    sws_freeContext(sws);

    ours();
    loop();
    const std::vector<uint8_t> shown = sim.Mem().Peek(tess::MovieOutputBuffer(), plain.size() * 2);
    std::vector<uint8_t> expected(plain.size() * 2);
    for (size_t i = 0; i < plain.size(); ++i) {
        expected[2 * i] = static_cast<uint8_t>(plain[i]);
        expected[2 * i + 1] = static_cast<uint8_t>(plain[i] >> 8);
    }
    if (shown != expected) {
        std::fprintf(stderr, "the picture steps' bytes differ from the plain loop's\n");
        return false;
    }
    return true;
}

// The six work buffers zeroed after a decoder wrote the given share of each, with fresh
// pages and with one fill of ordinary storage; the writes are part of both. This project's
// decoder module never writes them (the goal's row); a decoder that does pays a page fault
// for each page it writes again, whose cost depends much on the machine.
bool CompareWorkZeroing() {
    constexpr size_t kCount = 6, kSize = 900000;
    tess::GuardedBuffers pages(kCount, kSize);
    std::vector<uint8_t> plain(kCount * kSize);
    if (!pages.Guarded()) {
        std::fprintf(stderr, "no guarded pages for the work buffers\n");
        return false;
    }
    const struct {
        const char* name;
        size_t written;
        double goal;
        const char* note;
    } cases[] = {{"work buffers zeroed, none written, pages vs fill", 0, 0.25, nullptr},
                 {"work buffers zeroed, 4 KB of each written", 4096, 0,
                  "what fresh pages would cost a decoder that wrote a page of each buffer"},
                 {"work buffers zeroed, all of each written", kSize, 0,
                  "what fresh pages would cost a decoder that wrote all of each buffer"}};
    for (const auto& c : cases) {
        auto fresh = [&] {
            for (size_t i = 0; i < kCount; ++i) std::memset(pages.Buffer(i), 1, c.written);
            pages.Zero();
        };
        auto fill = [&] {
            for (size_t i = 0; i < kCount; ++i) std::memset(plain.data() + i * kSize, 1, c.written);
            std::memset(plain.data(), 0, plain.size());
        };
        tess::bench::PrintRow(c.name, tess::bench::Compare(fresh, fill, 15, 20.0), c.goal);
        if (c.note) tess::bench::PrintNote(c.note);
    }
    for (size_t i = 0; i < kCount; ++i)
        for (size_t k = 0; k < kSize; k += 4093)
            if (pages.Buffer(i)[k] != 0) return false;
    return true;
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_ERROR);
    const bool decoding = CompareDecoding();
    const bool steps = ComparePictureSteps();
    const bool zeroing = CompareWorkZeroing();
    return decoding && steps && zeroing ? 0 : 1;
}
