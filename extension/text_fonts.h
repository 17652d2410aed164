// The extension's own texts: ten host fonts, the "#" mark-up with its variables, fixed
// pen positions and the fiction text box, and the routines that measure and draw it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "host/types.h"

namespace tess {

// Pen arithmetic saturates: script-set positions and host widths must never overflow.
constexpr int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

inline constexpr int kTextFontSlots = 10;
inline constexpr int kTextVariableSlots = 10;
// Every font of these texts advances a line by the same height.
inline constexpr int32_t kTextLineHeight = 10;

// Host font handles, slots 0 to 9, as HostCreateFont gives them; never released.
extern std::array<host::Addr, kTextFontSlots> TextFonts;
// 0 at load; 1 from the moment CreateTextFonts starts.
extern int32_t fontsCreated;
// The values "#v" shows.
extern std::array<int32_t, kTextVariableSlots> TextVariables;

struct PenPosition {
    int32_t x = 0;
    int32_t y = 0;
};

// One "#f" position per supported screen width.
struct FixedTextPositionTable {
    static constexpr std::array<int32_t, 3> kWidths{640, 800, 1024};
    std::array<PenPosition, 3> at{};
};
extern FixedTextPositionTable FixedTextPositions;

struct TextBoxRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
// Where the fiction text is drawn.
extern TextBoxRect TextBox;

// fontsCreated := 1, then the ten fonts in slot order through HostCreateFont.
void CreateTextFonts();
// CreateTextFonts when it has not run yet: a text drawn before the per-frame hook has
// created the fonts still gets real fonts.
void EnsureTextFonts();

// Setters used by the fiction script operations; out-of-range slots and unsupported
// widths change nothing.
void SetTextVariable(int32_t value, int32_t slot);
void SetFixedTextPosition(int32_t x, int32_t y, int32_t screenWidth);
// Per-mille of the current screen size, truncated toward zero.
void SetTextBox(int32_t leftPm, int32_t topPm, int32_t rightPm, int32_t bottomPm);

// One glyph through the host, the code as an unsigned byte.
void DrawGlyph(uint8_t ch, int32_t x, int32_t y, host::Addr font);
int32_t GlyphWidth(uint8_t ch, host::Addr font);

// Width of the text up to (not including) the next blank or the end, in `font`, by the
// mark-up's measuring rules.
int32_t MeasureWord(const char* text, host::Addr font);
// Width of the whole text in the font of `slot` (0 to 9; any other slot measures 0).
int32_t MeasureMarkupText(const char* text, int32_t slot);
// Draws a NUL-terminated mark-up text from (left, top), wrapping at blanks against
// `right` and stopping at a line break that passes `bottom`. What lies past the right or
// bottom edge of the host's screen is not drawn, and the work of a frame does not grow
// with it: a line's unseen rest is passed over without the host, and once the pen is
// below the screen with no "#f" ahead the text ends.
void DrawMarkupText(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text);
// As above, for a held text whose FixedMovesEnd is known.
void DrawMarkupText(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text,
                    const char* fixedMovesEnd);
// Where the last "#f" of the text ends; the text itself when it has none.
const char* FixedMovesEnd(const char* text);
// How far a glyph's pixels may lie from its pen position.
inline constexpr int32_t kGlyphReach = 64;

// Everything back to its load values (a fresh process; for tests).
void ResetTextState();

}  // namespace tess
