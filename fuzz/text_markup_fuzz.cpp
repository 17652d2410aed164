// Arbitrary mark-up texts (fiction files are outside bytes) drawn through the
// renderer, directly or read as a fiction text from its file, or measured. The first bytes
// choose the box, the screen width, the "#c" host string and the way in; the rest is the text.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fiction.h"
#include "host/addresses.h"
#include "hostsim/sim_host.h"
#include "support/scratch_folder.h"
#include "text_fonts.h"

namespace {

constexpr tess::host::Addr kInserted = 0x5d0000;

int32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) v |= static_cast<uint32_t>(*data) << (8 * i);
    return static_cast<int32_t>(v);
}

struct Setup {
    tess::sim::SimHost sim;
    Setup() {
        tess::fuzz::EnterScratchFolder("tess_text_markup_fuzz");
        sim.SetRecordCalls(false);
        std::filesystem::create_directories("fiction");
        // Glyphs of 4 to 32 pixels, so that short texts fill their lines, wrap and break:
        // each glyph costs a host call, so long texts would slow every input.
        sim.Routine(tess::host::routine::HostGlyphWidth).SetCallback([](const tess::sim::SimCall& c, auto&) {
            return ((c.args[0] & 7u) + 1u) * 4u;
        });
        sim.Routine(tess::host::routine::HostCreateFont).SetResult(0x7f0000);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    tess::sim::SimMemory& mem = setup.sim.Mem();
    const int32_t left = Take32(data, size) % 1100;
    const int32_t top = Take32(data, size) % 800;
    const int32_t right = Take32(data, size) % 1100;
    const int32_t bottom = Take32(data, size) % 800;
    const int32_t pick = Take32(data, size);
    const int32_t widths[] = {640, 800, 1024, 720};
    mem.Seed32(tess::host::HostScreenWidth, static_cast<uint32_t>(widths[pick & 3]));
    mem.Seed32(tess::host::HostMarkupString, (pick & 4) ? kInserted : 0);
    mem.SeedString(kInserted, "ins #v9 text");
    tess::SetTextVariable(pick, (pick >> 3) & 15);
    tess::SetFixedTextPosition(left, top, widths[(pick >> 8) & 3]);

    const std::string text(reinterpret_cast<const char*>(data), size);
    // One way in per input: each costs a host call per glyph, so two would halve the rate.
    switch ((pick >> 20) & 3) {
        case 0:
            tess::DrawMarkupText(left, top, right, bottom, text.c_str());
            break;
        case 1: {
            // As a fiction text: read from its file, held whole, drawn into the text box.
            tess::fuzz::WriteWholeFile("fiction/00000005.txt", text);
            tess::ResetFiction();
            tess::FictionNumber = 5;
            tess::SetTextBox(left, top, right, bottom);
            tess::DrawFiction();
            const char* held = tess::HeldFictionText();
            if (tess::LoadedFictionNumber != 5 || !held || std::strcmp(held, text.c_str()) != 0) __builtin_trap();
            tess::ResetFiction();  // frees the text before the input ends
            break;
        }
        default: {
            // One of the slots -1 to 10 a measure may name.
            const int32_t slot = (pick >> 12 & 15) % 12 - 1;
            const int32_t width = tess::MeasureMarkupText(text.c_str(), slot);
            // Glyphs are never narrower than nothing; a slot that names no font measures 0.
            if (width < 0 || ((slot < 0 || slot > 9) && width != 0)) __builtin_trap();
        }
    }
    return 0;
}
