// Movie playback cost per frame: the decoder module on a 320x240 frame, and the player's
// picture steps (16-bit conversion, flip and doubling) on the same size.
#include <benchmark/benchmark.h>

#include <vector>

#include "divx/decore.h"
#include "hostsim/sim_host.h"
#include "movie_maker.h"
#include "movie_player.h"

namespace {

void BM_DecodeFrame320x240(benchmark::State& state) {
    std::vector<movietest::Picture> pictures;
    for (int i = 0; i < 12; ++i) pictures.push_back(movietest::PatternFrame(320, 240, i));
    const auto frames = movietest::EncodeMpeg4(pictures);
    DecParam param{};
    param.x_dim = 320;
    param.y_dim = 240;
    param.output_format = DEC_RGB24;
    decore(1, DEC_OPT_INIT, &param, nullptr);
    std::vector<uint8_t> bmp(320 * 240 * 3);
    size_t i = 0;
    for (auto _ : state) {
        // A whole group of pictures, from its key frame, keeps the stream valid.
        if (i == frames.size()) i = 0;
        DecFrame f{bmp.data(), frames[i].data(), static_cast<int32_t>(frames[i].size()), 1, 320};
        benchmark::DoNotOptimize(decore(1, DEC_OPT_FRAME, &f, nullptr));
        ++i;
    }
    decore(1, DEC_OPT_RELEASE, nullptr, nullptr);
}
BENCHMARK(BM_DecodeFrame320x240);

void BM_ConvertFlipDouble320x240(benchmark::State& state) {
    tess::sim::SimHost sim;
    tess::InstallMoviePlayer();
    for (auto _ : state) {
        tess::ConvertFrameTo16(320, 240, true);
        tess::FlipFrameDoubled(320, 240);
    }
}
BENCHMARK(BM_ConvertFlipDouble320x240);

}  // namespace
