// Once the first frame has run, the handlers the host runs every frame allocate nothing:
// the in-flight score with the message line, the score breakdown, the text layer and the
// fiction text, and the movie player's frames (read, decoded by the real module, converted).
// The simulated host's own allocations (its call records) and the decoder library's (an
// outside library with its own memory) are not counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "archives.h"
#include "attach.h"
#include "fiction.h"
#include "host/addresses.h"
#include "hostsim/sim_host.h"
#include "message_queue.h"
#include "movie_loader.h"
#include "movie_maker.h"
#include "movie_player.h"
#include "score_display.h"
#include "score_texts.h"
#include "scoreboard.h"
#include "script_state.h"
#include "support/archive_writer.h"
#include "support/glyph_recorder.h"
#include "text_fonts.h"

namespace tess {
namespace {

using host::Addr;

constexpr Addr kMovieObject = 0x5f0000;
constexpr Addr kMovieRequest = 0x5f1000;

// The decoder library allocates as it likes; its calls are not the player's.
DecoreFunction gModuleDecore = nullptr;
int UncountedDecore(uint32_t handle, uint32_t option, void* p1, void* p2) {
    testing::AllocationPause outside;
    return gModuleDecore(handle, option, p1, p2);
}

// The process-wide state the handlers read, back to its load values.
void ResetHandlerState() {
    ResetAttachState();
    ResetTextState();
    ResetScriptState();
    ResetMessages();
    ClearBreakdownRows();
    ResetScoreTexts();
    ResetFiction();
    ResetArchiveRegistry();
    SimMissionId = 0;
}

class FrameHandlerAllocations : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetHandlerState();
        sim.Mem().Seed32(host::HostScreenWidth, 640);
        sim.Mem().Seed32(host::HostScreenHeight, 480);
    }
    void TearDown() override {
        SetDecore(nullptr);
        ResetHandlerState();
    }

    // The host's request record (the host's writing is not counted).
    void MovieRequest(int32_t frame) {
        testing::AllocationPause host;
        sim.Mem().Seed(kMovieRequest, std::vector<uint8_t>(0x10 + 64, 0));
        sim.Mem().Seed(kMovieRequest + kMovieReqWidth, {320 & 0xFF, 320 >> 8});
        sim.Mem().Seed(kMovieRequest + kMovieReqHeight, {240, 0});
        sim.Mem().Seed(kMovieRequest + kMovieReqTag, {'D', 'I', 'V', 'X'});
        sim.Mem().Seed32(kMovieRequest + kMovieReqFrame, static_cast<uint32_t>(frame));
        sim.Mem().SeedString(kMovieRequest + kMovieReqName, "intro.mov");
    }

    testing::TempGameFolder folder{"frame_handler_allocations"};
    sim::SimHost sim;
    testing::GlyphRecorder rec{sim};
};

TEST_F(FrameHandlerAllocations, TextsScoresAndMessageLine) {
    SimMissionId = 1;
    ScriptScore = 123456;
    for (int row = 0; row < 5; ++row) ASSERT_TRUE(AddBreakdownRow(row, row * 100, row * 7));
    ASSERT_TRUE(QueueMessage("#3Incoming transmission from the carrier group"));
    ASSERT_TRUE(QueueMessage("Second message of the line, long enough to leave the small buffer"));
    StartCountdown(90);
    SetTextVariable(-4242, 7);
    SetTextBox(100, 100, 900, 900);
    folder.WriteFile("fiction\\00000003.txt",
                     "#1Chapter three#0\nThe fleet waits at #v7 klicks. A long line "
                     "of text that wraps around the box more than once, word by word.");
    FictionNumber = 3;
    const std::string layer = "#2Layer text with #v7 and a tab\tand words that wrap at the right edge";

    auto frame = [&] {
        rec.Clear();
        DrawFlightScore();
        DrawScoreBreakdown();
        DrawFiction();
        DrawMarkupText(20, 20, 300, 460, layer.c_str());
    };
    frame();
    ASSERT_FALSE(rec.draws.empty());
    ASSERT_NE(HeldFictionText(), nullptr);
    testing::AllocationCount count;
    for (int n = 0; n < 100; ++n) frame();
    EXPECT_EQ(count.Count(), 0u) << "heap allocations in 100 frames after the first";
}

TEST_F(FrameHandlerAllocations, MovieFrames) {
    std::vector<movietest::Picture> pictures;
    for (int i = 0; i < 24; ++i) pictures.push_back(movietest::PatternFrame(320, 240, i));
    folder.WriteFile("divx\\intro.mov", movietest::MovieFileBytes(movietest::EncodeMpeg4(pictures)));
    std::filesystem::copy_file(TESS_DIVX_MODULE, folder.Path() / "libdivx.so");
    sim.Mem().Seed(kMovieFrameRoutine, {0x55, 0x8B, 0xEC, 0x53, 0x8B, 0x5D, 0x0C});
    sim.Mem().Seed(kMovieObject, std::vector<uint8_t>(0x40, 0));
    sim.Mem().Seed(kMovieObject + kMovieObjPixelFormat, {kPixelFormat565});
    InstallMoviePlayer();
    ASSERT_NE(Decore(), nullptr);
    gModuleDecore = Decore();
    SetDecore(&UncountedDecore);

    host::HostFrame f = sim::SimHost::NewFrame();
    MovieRequest(0);
    DecodeMovieFrame(f, kMovieObject, kMovieRequest);
    ASSERT_EQ(Movie().DecodedFrames, 1);
    testing::AllocationCount count;
    // Forward frame by frame, the same frame again, and back to the start (a rewind).
    for (int n = 1; n <= 100; ++n) {
        MovieRequest(n % 25 == 0 ? 0 : n % 24);
        DecodeMovieFrame(f, kMovieObject, kMovieRequest);
    }
    EXPECT_EQ(count.Count(), 0u) << "heap allocations in 100 movie frames after the first";
    // The requests really played the movie.
    MovieRequest(10);
    DecodeMovieFrame(f, kMovieObject, kMovieRequest);
    EXPECT_EQ(Movie().DecodedFrames, 11);
    EXPECT_NE(sim.Mem().Peek32(MovieOutputBuffer() + 640 * 120 * 2), 0u);
}

}  // namespace
}  // namespace tess
