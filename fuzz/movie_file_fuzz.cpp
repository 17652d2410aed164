// Arbitrary movie files played through the movie player: the records are outside bytes.
// The first bytes choose the frame size and three frames asked for; the rest (from the
// eighth byte) is the file.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "archives.h"
#include "hostsim/sim_host.h"
#include "movie_loader.h"
#include "movie_player.h"
#include "support/scratch_folder.h"

namespace {

constexpr tess::host::Addr kObjects = 0x5e0000;
constexpr tess::host::Addr kRequest = 0x5f1000;
int gWidth = 0, gHeight = 0;

// Stands in for the decoder and checks what the player hands it.
int CheckingDecore(uint32_t, uint32_t option, void* p1, void*) {
    if (option == tess::kDecOptInit) {
        gWidth = static_cast<tess::DecoderParams*>(p1)->x_dim;
        gHeight = static_cast<tess::DecoderParams*>(p1)->y_dim;
    } else if (option == tess::kDecOptFrame) {
        auto* f = static_cast<tess::DecoderFrame*>(p1);
        if (f->length <= 0 || f->length > static_cast<int32_t>(tess::kCompressedFrameSize)) __builtin_trap();
        const auto* bits = static_cast<const uint8_t*>(f->bitstream);
        auto* bmp = static_cast<uint8_t*>(f->bmp);
        for (size_t i = 0; i < static_cast<size_t>(gWidth) * gHeight * 3; ++i) bmp[i] = bits[i % f->length];
    }
    return 0;
}

struct Setup {
    tess::sim::SimHost sim;
    Setup() {
        tess::fuzz::EnterScratchFolder("tess_movie_fuzz");
        std::filesystem::create_directories("divx");
        tess::ResetArchiveRegistry();
        tess::InstallMoviePlayer();
        tess::SetDecore(&CheckingDecore);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    static uint32_t round = 0;
    if (size < 8) return 0;
    const int width = data[0] % 2 ? 96 : 8 + data[0] % 64;
    const int height = 1 + data[1] % 48;
    tess::fuzz::WriteWholeFile("divx/f.mov", data + 8, size - 8);
    // A fresh object each time, so every input opens its movie anew.
    const tess::host::Addr object = kObjects + (round++ % 1024) * 0x40;
    setup.sim.Mem().Seed(object, std::vector<uint8_t>(0x40, 0));
    for (int i = 2; i < 5; ++i) {
        setup.sim.Mem().Seed(kRequest, std::vector<uint8_t>(0x20, 0));
        setup.sim.Mem().Seed(kRequest, {static_cast<uint8_t>(width), 0, static_cast<uint8_t>(height), 0});
        setup.sim.Mem().Seed(kRequest + 8, {'D', 'I', 'V', 'X'});
        setup.sim.Mem().Seed32(kRequest + 0xC, static_cast<uint32_t>(static_cast<int8_t>(data[i])));
        setup.sim.Mem().SeedString(kRequest + 0x10, "F.MOV");
        tess::host::HostFrame f = tess::sim::SimHost::NewFrame();
        setup.sim.RunAsCall(tess::kMovieFrameRoutine, 0x4a7777, {object, kRequest}, f);
    }
    return 0;
}
