// The in-flight score with the message line, and the score breakdown with its hook,
// recorded glyph by glyph.
#include "score_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attach.h"
#include "host/addresses.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "message_queue.h"
#include "score_texts.h"
#include "scoreboard.h"
#include "script_state.h"
#include "support/glyph_recorder.h"
#include "text_fonts.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using host::Reg;
using sim::SimHost;
using testing::GlyphDraw;
using testing::GlyphRecorder;

// The glyphs of a plain text drawn from (x, y) in one slot's font.
std::vector<GlyphDraw> Line(int slot, std::string_view text, int32_t x, int32_t y) {
    std::vector<GlyphDraw> out;
    for (char c : text) {
        out.push_back({GlyphRecorder::FontHandle(slot), static_cast<uint8_t>(c), x, y});
        x += GlyphRecorder::Width(slot);
    }
    return out;
}

void Append(std::vector<GlyphDraw>& to, const std::vector<GlyphDraw>& more) { to.insert(to.end(), more.begin(), more.end()); }

std::vector<GlyphDraw> InSlot(const std::vector<GlyphDraw>& draws, int slot) {
    std::vector<GlyphDraw> out;
    for (const GlyphDraw& g : draws)
        if (g.font == GlyphRecorder::FontHandle(slot)) out.push_back(g);
    return out;
}

class ScoreDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAttachState();
        ResetTextState();
        ResetScriptState();
        ResetMessages();
        ClearBreakdownRows();
        ResetScoreTexts();
        SimMissionId = -1;
        SetScreen(640, 480);
    }
    void TearDown() override {
        ResetTextState();
        ResetScriptState();
        ResetMessages();
        ClearBreakdownRows();
        ResetScoreTexts();
        SimMissionId = 0;
    }
    void SetScreen(int32_t w, int32_t h) {
        sim.Mem().Seed32(host::HostScreenWidth, static_cast<uint32_t>(w));
        sim.Mem().Seed32(host::HostScreenHeight, static_cast<uint32_t>(h));
    }

    SimHost sim;
    GlyphRecorder rec{sim};
};

// Widths: slot 0 = 6, 1 = 7, 2 = 8, 6 = 10, 7 = 11, 8 = 12, 9 = 14 pixels.
TEST_F(ScoreDisplayTest, InFlightScoreAndMessageAreCentred) {
    struct Case {
        int32_t w, h, y;
    };
    const Case cases[] = {{640, 480, 312}, {800, 600, 390}, {1024, 768, 499}};
    SimMissionId = 1;
    ScriptScore = -35;
    for (const Case& c : cases) {
        SetScreen(c.w, c.h);
        ResetMessages();  // a shown message holds the line for 3 seconds: start each case fresh
        ASSERT_TRUE(QueueMessage("hi"));
        rec.Clear();
        DrawFlightScore();
        // "Score: -35" is 10 characters of slot 1 wide; "hi" 2 characters of slot 1.
        std::vector<GlyphDraw> expected = Line(2, "Score: -35", (c.w - 70) / 2, c.y);
        Append(expected, Line(0, "hi", (c.w - 14) / 2, c.y + 15));
        EXPECT_EQ(rec.draws, expected) << c.w;
    }
}

TEST_F(ScoreDisplayTest, ScoreOnlyInSimulatorMissionsAndMessageOnlyWhenThere) {
    SimMissionId = 9;
    ScriptScore = 7;
    DrawFlightScore();
    EXPECT_EQ(rec.draws, Line(2, "Score: 7", (640 - 56) / 2, 312));

    SimMissionId = -1;
    ASSERT_TRUE(QueueMessage("#5go"));
    rec.Clear();
    DrawFlightScore();
    EXPECT_EQ(rec.draws, Line(5, "go", (640 - 14) / 2, 327));
    EXPECT_STREQ(Messages().currentLine, "#5go");
}

TEST_F(ScoreDisplayTest, FlightHookDrawsTheScore) {
    sim.Mem().Seed(0x4919ac, {0x8B, 0x4D, 0xF0, 0x3B, 0x41, 0x44, 0x74, 0x06});
    InstallFlightScoreHook();
    SimMissionId = 2;
    ScriptScore = 5;
    HostFrame f = SimHost::NewFrame();
    sim.Mem().Seed32(f.ebp - 0x10, 0x5d0000);
    sim.Run(0x4919ac, f);
    EXPECT_EQ(rec.draws, Line(2, "Score: 5", (640 - 56) / 2, 312));
}

TEST_F(ScoreDisplayTest, LongMessageLineIsCut) {
    ASSERT_TRUE(QueueMessage(std::string(200, 'm')));
    DrawFlightScore();
    EXPECT_EQ(rec.draws.size(), kScoreDisplayBuffer - 1);
}

TEST_F(ScoreDisplayTest, BreakdownAt640x480MatchesTheWorkedLayout) {
    ASSERT_TRUE(StoreScoreText(2, "Kills %i"));
    ASSERT_TRUE(StoreScoreText(3, "Hits %i"));
    ScriptScore = 100;
    ASSERT_TRUE(AddBreakdownRow(2, 50, 3));
    ASSERT_TRUE(AddBreakdownRow(3, -50, 12));
    ASSERT_TRUE(AddBreakdownRow(300, 0, 1));  // names no line, no points

    // Entered as the host's screen routine reaches its end.
    sim.Mem().Seed(0x40f8de, {0x5F, 0x5E, 0xB0, 0x01, 0x5B, 0x8B, 0xE5});
    InstallScoreBreakdownHook();
    HostFrame f = SimHost::NewFrame();
    f.Push(0xB0B);  // ebx, esi, edi as the routine saved them
    f.Push(0x515);
    f.Push(0xED1);
    f.eax = 0x12345600;
    const auto r = sim.Run(0x40f8de, f);

    // y0 = 176, separators at x 181, labels at 195, points end at 445 (measured in slot 6).
    std::vector<GlyphDraw> expected = Line(9, "0", 181, 164);
    Append(expected, Line(9, "1", 181, 204));
    Append(expected, Line(6, "Score: 100", (640 - 70) / 2 - 20, 176));
    Append(expected, Line(9, "1", 181, 216));
    Append(expected, Line(0, "Kills 3", 195, 206));
    Append(expected, Line(8, "50", 445 - 20, 206));
    Append(expected, Line(9, "1", 181, 232));
    Append(expected, Line(0, "Hits 12", 195, 222));
    Append(expected, Line(7, "-50", 445 - 30, 222));
    Append(expected, Line(9, "!", 181, 248));
    EXPECT_EQ(rec.draws, expected);

    // The routine's covered end: pop edi; pop esi; mov al, 1; pop ebx; mov esp, ebp.
    EXPECT_EQ(r.continuation, 0x40f8e5u);
    EXPECT_EQ(r.after.edi, 0xED1u);
    EXPECT_EQ(r.after.esi, 0x515u);
    EXPECT_EQ(r.after.ebx, 0xB0Bu);
    EXPECT_EQ(r.after.eax, 0x12345601u);
    EXPECT_EQ(r.after.esp, r.before.ebp);
    sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax, Reg::Ebx, Reg::Esi, Reg::Edi, Reg::Esp});
}

TEST_F(ScoreDisplayTest, OneRowHasOnlyTheClosingSeparator) {
    ASSERT_TRUE(AddBreakdownRow(0, 0, 0));
    DrawScoreBreakdown();
    // y0 = 240 - 32 = 208: the frame's "0" and "1", then the closing "!".
    EXPECT_EQ(InSlot(rec.draws, 9), (std::vector<GlyphDraw>{Line(9, "0", 181, 196)[0], Line(9, "1", 181, 236)[0],
                                                             Line(9, "!", 181, 248)[0]}));
}

TEST_F(ScoreDisplayTest, NoRowsDrawNothing) {
    DrawScoreBreakdown();
    EXPECT_TRUE(rec.draws.empty());
}

TEST_F(ScoreDisplayTest, LabelsGoThroughTheBoundedFormatter) {
    // A screen wide enough for the whole label: what lies off the screen is not drawn.
    SetScreen(8192, 480);
    ASSERT_TRUE(StoreScoreText(4, "%s %i %n %i"));
    ASSERT_TRUE(StoreScoreText(5, std::string(200, 'L') + "%i"));
    ASSERT_TRUE(AddBreakdownRow(4, 0, 3));
    ASSERT_TRUE(AddBreakdownRow(5, 0, 3));
    DrawScoreBreakdown();
    const std::string text = rec.Text();
    EXPECT_NE(text.find("%s 3 %n %i"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(149, 'L')), std::string::npos);
    EXPECT_EQ(text.find(std::string(150, 'L')), std::string::npos);
}

TEST_F(ScoreDisplayTest, RowsAboveTheTopOfTheScreenAreDrawnWhereTheyFall) {
    for (int i = 0; i < ScoreBreakdown::kCapacity; ++i) ASSERT_TRUE(AddBreakdownRow(0, i + 1, 0));
    ScriptScore = 1;
    DrawScoreBreakdown();
    // y0 = 240 - 320 = -80: the frame's top, the score line and rows 1 to 4 lie wholly or
    // partly above the screen and still reach the host at their own positions.
    std::vector<GlyphDraw> expected = Line(9, "0", 181, -92);
    Append(expected, Line(9, "1", 181, -52));
    Append(expected, Line(6, "Score: 1", (640 - 56) / 2 - 20, -80));
    for (int i = 1; i <= ScoreBreakdown::kCapacity; ++i) {
        const int32_t ri = -80 + 30 + 16 * (i - 1);
        Append(expected, Line(9, i == ScoreBreakdown::kCapacity ? "!" : "1", 181, ri + 10));
        const std::string points = std::to_string(i);
        Append(expected, Line(8, points, 445 - 10 * static_cast<int32_t>(points.size()), ri));
    }
    EXPECT_EQ(rec.draws, expected);
}

}  // namespace
}  // namespace tess
