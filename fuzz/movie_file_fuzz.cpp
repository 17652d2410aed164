// Arbitrary movie files played through the movie player: the records are outside bytes.
// The first bytes choose the frame size and three frames asked for; the rest (from the
// eighth byte) is the file.
#include <algorithm>
#include <array>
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
constexpr std::array<uint8_t, 0x40> kZeroObject{};
constexpr std::array<uint8_t, 0x20> kZeroRequest{};
int gWidth = 0, gHeight = 0;

// Stands in for the decoder and checks what the player hands it.
int CheckingDecore(uint32_t, uint32_t option, void* p1, void*) {
    if (option == tess::kDecOptInit) {
        gWidth = static_cast<tess::DecoderParams*>(p1)->x_dim;
        gHeight = static_cast<tess::DecoderParams*>(p1)->y_dim;
    } else if (option == tess::kDecOptFrame) {
        auto* f = static_cast<tess::DecoderFrame*>(p1);
        if (f->length <= 0 || f->length > static_cast<int32_t>(tess::kCompressedFrameSize)) __builtin_trap();
        // The picture is the record repeated: one copy, then the picture copies itself in
        // doubling runs.
        auto* bmp = static_cast<uint8_t*>(f->bmp);
        const size_t bytes = static_cast<size_t>(gWidth) * gHeight * 3;
        size_t done = std::min(bytes, static_cast<size_t>(f->length));
        std::memcpy(bmp, f->bitstream, done);
        for (; done < bytes; done *= 2) std::memcpy(bmp + done, bmp, std::min(done, bytes - done));
    }
    return 0;
}

struct Setup {
    tess::sim::SimHost sim;
    Setup() {
        tess::fuzz::EnterScratchFolder("tess_movie_fuzz");
        sim.SetRecordCalls(false);  // nothing looks at them; kept, they grow with every input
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
    // Named as asked for, so the lookup finds it without reading the folder.
    tess::fuzz::WriteWholeFile("divx/F.MOV", data + 8, size - 8);
    // A fresh object each time, so every input opens its movie anew.
    const tess::host::Addr object = kObjects + (round++ % 1024) * 0x40;
    setup.sim.Mem().Seed(object, kZeroObject);
    // The player only reads the request: between frames only the frame asked for changes.
    setup.sim.Mem().Seed(kRequest, kZeroRequest);
    setup.sim.Mem().Seed(kRequest, {static_cast<uint8_t>(width), 0, static_cast<uint8_t>(height), 0});
    setup.sim.Mem().Seed(kRequest + 8, {'D', 'I', 'V', 'X'});
    setup.sim.Mem().SeedString(kRequest + 0x10, "F.MOV");
    for (int i = 2; i < 5; ++i) {
        setup.sim.Mem().Seed32(kRequest + 0xC, static_cast<uint32_t>(static_cast<int8_t>(data[i])));
        tess::host::HostFrame f = tess::sim::SimHost::NewFrame();
        setup.sim.RunAsCall(tess::kMovieFrameRoutine, 0x4a7777, {object, kRequest}, f);
    }
    setup.sim.Mem().ClearWrites();  // the write log would grow with every input
    return 0;
}
