// The mark-up renderer and its measures, recorded glyph by glyph through the simulated
// host's font routines.
#include "text_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "attach.h"
#include "font_override.h"
#include "host/addresses.h"
#include "hostsim/sim_host.h"
#include "support/glyph_recorder.h"

namespace tess {
namespace {

using host::Addr;
using sim::SimHost;
using testing::GlyphDraw;
using testing::GlyphRecorder;

constexpr Addr kMarkupText = 0x5d0000;

GlyphDraw G(int slot, char ch, int32_t x, int32_t y) {
    return {GlyphRecorder::FontHandle(slot), static_cast<uint8_t>(ch), x, y};
}

class TextFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTextState();
        ResetAttachState();
        SetScreen(640, 480);
    }
    void TearDown() override { ResetTextState(); }

    void SetScreen(int32_t w, int32_t h) {
        sim.Mem().Seed32(host::HostScreenWidth, static_cast<uint32_t>(w));
        sim.Mem().Seed32(host::HostScreenHeight, static_cast<uint32_t>(h));
    }
    void SetMarkupString(const char* text) {
        sim.Mem().SeedString(kMarkupText, text);
        sim.Mem().Seed32(host::HostMarkupString, kMarkupText);
    }

    SimHost sim;
    GlyphRecorder rec{sim};
};

struct LayoutCase {
    const char* name;
    std::string text;
    int32_t left, top, right, bottom;
    std::vector<GlyphDraw> expected;
};

// Slot widths: 0 = 6, 1 = 7, 3 = 5 pixels per character.
TEST_F(TextFontsTest, LayoutsAreDrawnGlyphByGlyph) {
    SetScreen(800, 600);
    SetFixedTextPosition(300, 50, 800);
    SetTextVariable(-12, 7);
    SetMarkupString("X Y");

    const LayoutCase cases[] = {
        {"font change", "ab#3cd", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 16, 100), G(3, 'c', 22, 100), G(3, 'd', 27, 100)}},
        {"negative variable", "#v7", 10, 100, 200, 300, {G(0, '-', 10, 100), G(0, '1', 16, 100), G(0, '2', 22, 100)}},
        {"variable in the current font", "#1#v7x", 10, 100, 200, 300,
         {G(1, '-', 10, 100), G(1, '1', 17, 100), G(1, '2', 24, 100), G(1, 'x', 31, 100)}},
        {"#v without a digit", "#vxa", 10, 100, 200, 300, {G(0, 'a', 10, 100)}},
        // The third character is consumed whatever it is: no font change, no line break.
        {"#v takes a following #", "#v#3ab", 10, 100, 200, 300,
         {G(0, '3', 10, 100), G(0, 'a', 16, 100), G(0, 'b', 22, 100)}},
        {"#v takes a following line break", "a#v\nb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 16, 100)}},
        {"#v at the end", "ab#v", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 16, 100)}},
        {"# at the end", "ab#", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 16, 100)}},
        {"fixed position, then back to the left edge", "a#fb\nc", 10, 100, 200, 300,
         {G(0, 'a', 10, 100), G(0, 'b', 300, 50), G(0, 'c', 10, 60)}},
        {"tab in slot 0", "a\tb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 64, 100)}},
        {"tab in slot 1", "#1a\tb", 10, 100, 200, 300, {G(1, 'a', 10, 100), G(1, 'b', 73, 100)}},
        {"CR", "a\rb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 10, 110)}},
        {"LF", "a\nb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 10, 110)}},
        {"CR LF", "a\r\nb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 10, 110)}},
        {"LF CR", "a\n\rb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 10, 110)}},
        {"CR CR", "a\r\rb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 10, 110)}},
        {"LF LF", "a\n\nb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 10, 110)}},
        {"CR LF CR LF", "a\r\n\r\nb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 10, 120)}},
        {"LF LF LF", "a\n\n\nb", 10, 100, 200, 300, {G(0, 'a', 10, 100), G(0, 'b', 10, 120)}},
        // After "ab" x is 22; "cd" and the blank need 18: right 40 fits exactly.
        {"word fits exactly", "ab cd", 10, 100, 40, 300,
         {G(0, 'a', 10, 100), G(0, 'b', 16, 100), G(0, ' ', 22, 100), G(0, 'c', 28, 100), G(0, 'd', 34, 100)}},
        {"one pixel over wraps", "ab cd", 10, 100, 39, 300,
         {G(0, 'a', 10, 100), G(0, 'b', 16, 100), G(0, 'c', 10, 110), G(0, 'd', 16, 110)}},
        {"escaped blank wraps too", "ab# cd", 10, 100, 39, 300,
         {G(0, 'a', 10, 100), G(0, 'b', 16, 100), G(0, 'c', 10, 110), G(0, 'd', 16, 110)}},
        // The word measured after a blank runs on over the line break ("cd\nef" = 30).
        {"measured word runs past a line break", "ab cd\nef", 10, 100, 57, 300,
         {G(0, 'a', 10, 100), G(0, 'b', 16, 100), G(0, 'c', 10, 110), G(0, 'd', 16, 110), G(0, 'e', 10, 120),
          G(0, 'f', 16, 120)}},
        {"same text one pixel wider", "ab cd\nef", 10, 100, 58, 300,
         {G(0, 'a', 10, 100), G(0, 'b', 16, 100), G(0, ' ', 22, 100), G(0, 'c', 28, 100), G(0, 'd', 34, 100),
          G(0, 'e', 10, 110), G(0, 'f', 16, 110)}},
        {"bottom 115: second break stops", "a\nb\nc", 10, 100, 200, 115, {G(0, 'a', 10, 100), G(0, 'b', 10, 110)}},
        {"a wrap below the bottom is still drawn", "ab cd", 10, 100, 39, 100,
         {G(0, 'a', 10, 100), G(0, 'b', 16, 100), G(0, 'c', 10, 110), G(0, 'd', 16, 110)}},
        {"host string is never wrapped", "a#cb", 10, 100, 20, 300,
         {G(0, 'a', 10, 100), G(0, 'X', 16, 100), G(0, ' ', 22, 100), G(0, 'Y', 28, 100), G(0, 'b', 34, 100)}},
        {"escaped characters are glyphs", "###\r#\tb", 10, 100, 200, 300,
         {G(0, '#', 10, 100), G(0, '\r', 16, 100), G(0, '\t', 22, 100), G(0, 'b', 28, 100)}},
        {"empty text", "", 10, 100, 200, 300, {}},
    };
    for (const LayoutCase& c : cases) {
        rec.Clear();
        DrawMarkupText(c.left, c.top, c.right, c.bottom, c.text.c_str());
        EXPECT_EQ(rec.draws, c.expected) << c.name;
    }
}

TEST_F(TextFontsTest, FixedPositionAndHostStringNeedTheirHostState) {
    SetFixedTextPosition(300, 50, 800);
    // No host string: "#c" inserts nothing.
    sim.Mem().Seed32(host::HostMarkupString, 0);
    SetScreen(720, 576);  // no fixed position for this width
    DrawMarkupText(10, 100, 200, 300, "a#c#fb");
    EXPECT_EQ(rec.draws, (std::vector<GlyphDraw>{G(0, 'a', 10, 100), G(0, 'b', 16, 100)}));

    // Width 1024 has its own entry, (0, 0) until a script sets it.
    SetScreen(1024, 768);
    rec.Clear();
    DrawMarkupText(10, 100, 200, 300, "a#fb");
    EXPECT_EQ(rec.draws, (std::vector<GlyphDraw>{G(0, 'a', 10, 100), G(0, 'b', 0, 0)}));
}

TEST_F(TextFontsTest, MeasuresFollowTheMeasuringRules) {
    SetTextVariable(-12, 7);
    SetMarkupString("X Y");
    struct Case {
        const char* text;
        int32_t slot;
        int32_t width;
    };
    const Case cases[] = {
        {"ab#3cd", 0, 24},  // a font change does not change the measuring font
        {"ab#3cd", 3, 20},  {"a b", 0, 18},   {"#v7", 0, 18},  {"#vx", 0, 0},   {"#v#3ab", 0, 18},   {"#f", 0, 6},
        {"#c", 0, 18},      {"a\tb\n", 0, 24}, {"ab#", 0, 12}, {"ab#v", 0, 12}, {"#7-50", 6, 30},
        {"", 0, 0},         {"ab", 10, 0},    {"ab", -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MeasureMarkupText(c.text, c.slot), c.width) << c.text << " slot " << c.slot;

    const Addr font0 = GlyphRecorder::FontHandle(0);
    EXPECT_EQ(MeasureWord("cd\nef gh", font0), 30);
    EXPECT_EQ(MeasureWord(" a", font0), 0);
    EXPECT_EQ(MeasureWord("a# b c", font0), 18);  // an escaped blank does not end the word
    EXPECT_EQ(MeasureWord("a#3b c", font0), 12);
    EXPECT_EQ(MeasureWord("a#v b c", font0), 12);  // "#v" takes the blank: the word goes on
}

TEST_F(TextFontsTest, FontsAreCreatedOnceOnFirstUse) {
    struct Font {
        const char* name;
        uint32_t r, g, b;
    };
    const Font table[] = {{"ansi08aa", 248, 248, 248}, {"ansi08aa", 48, 248, 0},  {"ansi08aa", 0, 160, 0},
                          {"ansi08aa", 0, 244, 0},     {"ansi08aa", 244, 244, 0}, {"ansi08aa", 244, 0, 0},
                          {"mik16aa", 248, 248, 248},  {"mik12aa", 244, 0, 0},    {"mik12aa", 248, 248, 248},
                          {"mikity22", 248, 248, 248}};
    // Through the host's entry with the font override in place: the extension's own
    // calls pass unchanged.
    InstallFontOverride();
    EXPECT_EQ(fontsCreated, 0);
    DrawMarkupText(0, 0, 640, 480, "#9a");
    EXPECT_EQ(fontsCreated, 1);
    ASSERT_EQ(rec.fonts.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(rec.fonts[i].name, table[i].name) << i;
        EXPECT_EQ(rec.fonts[i].red, table[i].r) << i;
        EXPECT_EQ(rec.fonts[i].green, table[i].g) << i;
        EXPECT_EQ(rec.fonts[i].blue, table[i].b) << i;
        EXPECT_EQ(TextFonts[i], GlyphRecorder::FontHandle(static_cast<int>(i)));
    }
    EXPECT_EQ(rec.draws, (std::vector<GlyphDraw>{G(9, 'a', 0, 0)}));
    EXPECT_EQ(sim.Mem().FaultCount(), 0u);

    MeasureMarkupText("a", 1);
    DrawMarkupText(0, 0, 640, 480, "b");
    EXPECT_EQ(rec.fonts.size(), 10u);
}

TEST_F(TextFontsTest, SettersIgnoreSlotsAndWidthsTheyDoNotHave) {
    SetTextVariable(5, 10);
    SetTextVariable(5, -1);
    SetFixedTextPosition(1, 2, 720);
    EXPECT_EQ(TextVariables, (std::array<int32_t, 10>{}));
    for (const PenPosition& p : FixedTextPositions.at) EXPECT_EQ(p.x + p.y, 0);

    SetTextVariable(-3, 9);
    SetFixedTextPosition(1, 2, 640);
    SetFixedTextPosition(3, 4, 800);
    SetFixedTextPosition(5, 6, 1024);
    EXPECT_EQ(TextVariables[9], -3);
    EXPECT_EQ(FixedTextPositions.at[0].x, 1);
    EXPECT_EQ(FixedTextPositions.at[1].y, 4);
    EXPECT_EQ(FixedTextPositions.at[2].x, 5);
}

TEST_F(TextFontsTest, TextBoxIsPerMilleOfTheScreenAtMostOnePixelShort) {
    struct Case {
        int32_t w, h;
        std::array<int32_t, 4> pm;
        std::array<int32_t, 4> exact;
    };
    const Case cases[] = {
        {640, 480, {100, 200, 900, 800}, {64, 96, 576, 384}},
        {1024, 768, {100, 200, 900, 800}, {102, 153, 921, 614}},
        {800, 600, {0, 1000, 1000, 333}, {0, 600, 800, 199}},
    };
    for (const Case& c : cases) {
        SetScreen(c.w, c.h);
        SetTextBox(c.pm[0], c.pm[1], c.pm[2], c.pm[3]);
        const std::array<int32_t, 4> got{TextBox.left, TextBox.top, TextBox.right, TextBox.bottom};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_LE(got[i], c.exact[i]) << c.w << " edge " << i;
            EXPECT_GE(got[i], c.exact[i] - 1) << c.w << " edge " << i;
        }
    }
    // Script values far outside 0..1000 saturate instead of overflowing.
    SetScreen(1024, 768);
    SetTextBox(INT_MAX, -500, INT_MIN, 2000);
    EXPECT_EQ(TextBox.left, INT_MAX);
    EXPECT_NEAR(TextBox.top, -384, 1);
    EXPECT_EQ(TextBox.right, INT_MIN);
    EXPECT_NEAR(TextBox.bottom, 1536, 1);
}

TEST_F(TextFontsTest, PenArithmeticSaturatesAtExtremePositions) {
    // Without a screen size nothing counts as off screen, so the saturated pen shows.
    SetScreen(0, 0);
    DrawMarkupText(INT_MAX - 7, INT_MAX - 2, INT_MAX, INT_MAX, "ab c\td\ne");
    ASSERT_GE(rec.draws.size(), 3u);
    EXPECT_EQ(rec.draws[0], G(0, 'a', INT_MAX - 7, INT_MAX - 2));
    EXPECT_EQ(rec.draws[1], G(0, 'b', INT_MAX - 1, INT_MAX - 2));
    EXPECT_EQ(rec.draws[2], G(0, 'c', INT_MAX - 7, INT_MAX));
    // On a real screen the same positions lie off it: nothing is drawn, nothing overflows.
    rec.Clear();
    SetScreen(640, 480);
    SetFixedTextPosition(INT_MAX - 3, INT_MAX - 2, 640);
    DrawMarkupText(INT_MAX - 1, 0, INT_MAX, INT_MAX, "#fab c\td\ne");
    EXPECT_TRUE(rec.draws.empty());
}

// The host calls one frame of a text costs (widths and glyphs).
std::size_t FontCalls(SimHost& sim) {
    return sim.Routine(host::routine::HostGlyphWidth).Calls().size() +
           sim.Routine(host::routine::HostDrawGlyph).Calls().size();
}

// Whatever lies past the screen's right or bottom edge costs nothing: ten times the text
// beyond the screen draws the same glyphs with the same host calls.
TEST_F(TextFontsTest, UnseenPartOfATextCostsTheFrameNothing) {
    struct Case {
        const char* name;
        std::string head, unit, tail;
        int count;  // of units in the shorter text; already past the screen
        int32_t bottom;
    };
    const Case cases[] = {
        {"one line of words wraps below the screen", "", "word ", "", 2000, INT_MAX},
        {"one huge word runs off the right edge", "ab ", "x", "\ncd", 2000, INT_MAX},
        {"a huge word with font changes", "ab ", "#1x#2y", "\ncd", 1000, INT_MAX},
        {"escaped blanks do not end the measured word", "", "a# ", "", 300, INT_MAX},
        {"line breaks below the screen", "", "line\n", "", 300, INT_MAX},
        {"a long line of tabs", "", "\t", "\ncd", 1000, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GlyphDraw> draws[2];
        std::size_t calls[2];
        for (int k = 0; k < 2; ++k) {
            std::string text = c.head;
            for (int i = 0; i < c.count * (k == 0 ? 1 : 10); ++i) text += c.unit;
            text += c.tail;
            rec.Clear();
            sim.ClearCalls();
            DrawMarkupText(10, 100, 600, c.bottom, text.c_str());
            draws[k] = rec.draws;
            calls[k] = FontCalls(sim);
        }
        EXPECT_EQ(draws[1], draws[0]);
        EXPECT_EQ(calls[1], calls[0]);
        // About what the screen's worth of text costs, whatever the text's length.
        EXPECT_LT(calls[0], 20000u);
        ASSERT_FALSE(draws[0].empty());
        const auto offScreen = std::count_if(draws[0].begin(), draws[0].end(), [](const GlyphDraw& g) {
            return g.x > 640 + kGlyphReach || g.y > 480 + kGlyphReach;
        });
        EXPECT_EQ(offScreen, 0);
        if (c.tail == "\ncd") {
            // The next line starts at the left edge again.
            ASSERT_GE(draws[0].size(), 2u);
            const GlyphDraw& c0 = draws[0][draws[0].size() - 2];
            EXPECT_EQ(c0.x, 10);
            EXPECT_EQ(draws[0].back(), (GlyphDraw{c0.font, 'd', 10 + GlyphRecorder::WidthOf(c0.font), c0.y}));
        }
    }
}

// A "#f" ahead brings a pen that left the screen back: the text is read on up to it.
TEST_F(TextFontsTest, FixedPositionAfterTheScreenIsStillDrawn) {
    SetFixedTextPosition(300, 50, 640);
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line\n";
    const char* endings[] = {"#fZ", "#fZ##f"};
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        rec.Clear();
        const std::string t = text + ending;
        DrawMarkupText(10, 100, 600, INT_MAX, t.c_str());
        EXPECT_NE(std::find(rec.draws.begin(), rec.draws.end(), G(0, 'Z', 300, 50)), rec.draws.end());
        // Given ahead of time, the end of the last "#f" gives the same frame.
        const std::vector<GlyphDraw> first = rec.draws;
        rec.Clear();
        DrawMarkupText(10, 100, 600, INT_MAX, t.c_str(), FixedMovesEnd(t.c_str()));
        EXPECT_EQ(rec.draws, first);
    }
    // "##f" is a "#" and an "f", no pen move: nothing after the screen is read.
    const struct {
        const char* text;
        std::size_t end;
    } ends[] = {{"abc", 0}, {"a#fb", 3}, {"#f##f", 2}, {"#v#f", 0}, {"#vf#fx", 5}, {"#f#", 2}, {"#f#v", 2}};
    for (const auto& e : ends) EXPECT_EQ(static_cast<std::size_t>(FixedMovesEnd(e.text) - e.text), e.end) << e.text;
}

}  // namespace
}  // namespace tess
