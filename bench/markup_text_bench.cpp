// One frame of a mark-up text that is one long line, by the line's length: the time must
// stay that of the screen's worth of it (wrapped words below the screen, one word past its
// right edge).
#include <benchmark/benchmark.h>

#include <string>

#include "host/addresses.h"
#include "hostsim/sim_host.h"
#include "support/glyph_recorder.h"
#include "text_fonts.h"

namespace {

std::string LongLine(std::size_t bytes, bool words) {
    std::string text = "ab ";
    while (text.size() < bytes) text += words ? "word " : "x";
    return text;
}

void Frames(benchmark::State& state, bool words) {
    tess::sim::SimHost sim;
    sim.SetRecordCalls(false);
    tess::testing::GlyphRecorder rec(sim);
    sim.Mem().Seed32(tess::host::HostScreenWidth, 640);
    sim.Mem().Seed32(tess::host::HostScreenHeight, 480);
    const std::string text = LongLine(static_cast<std::size_t>(state.range(0)), words);
    for (auto _ : state) {
        rec.Clear();
        tess::DrawMarkupText(64, 72, 576, 408, text.c_str());
        benchmark::DoNotOptimize(rec.draws.size());
    }
    state.SetLabel(std::to_string(rec.draws.size()) + " glyphs drawn");
}

void BM_LongLineOfWords(benchmark::State& state) { Frames(state, true); }
void BM_OneLongWord(benchmark::State& state) { Frames(state, false); }
BENCHMARK(BM_LongLineOfWords)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Arg(10 << 20);
BENCHMARK(BM_OneLongWord)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Arg(10 << 20);

}  // namespace
