#include "text_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "host/addresses.h"
#include "host/image.h"
#include "host/memory.h"
#include "host/routines.h"

namespace tess {

std::array<host::Addr, kTextFontSlots> TextFonts{};
int32_t fontsCreated = 0;
std::array<int32_t, kTextVariableSlots> TextVariables{};
FixedTextPositionTable FixedTextPositions{};
TextBoxRect TextBox{};

namespace {

struct FontRow {
    std::string_view name;
    uint32_t red, green, blue;
};

constexpr std::array<FontRow, kTextFontSlots> kTextFontRows{{
    {"ansi08aa", 248, 248, 248},
    {"ansi08aa", 48, 248, 0},
    {"ansi08aa", 0, 160, 0},
    {"ansi08aa", 0, 244, 0},
    {"ansi08aa", 244, 244, 0},
    {"ansi08aa", 244, 0, 0},
    {"mik16aa", 248, 248, 248},
    {"mik12aa", 244, 0, 0},
    {"mik12aa", 248, 248, 248},
    {"mikity22", 248, 248, 248},
}};

// A host string shown by "#c" is read no further than this.
constexpr std::size_t kMaxInsertedChars = 1024;
constexpr int32_t kTabBlanks = 8;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

int32_t Add(int32_t a, int64_t b) { return Clamp32(static_cast<int64_t>(a) + b); }

std::string InsertedHostString() {
    const host::Addr text = host::Memory().Read32(host::HostMarkupString);
    if (text == 0) return {};
    return host::Memory().ReadCString(text, kMaxInsertedChars);
}

std::string VariableText(char digit) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", TextVariables[static_cast<std::size_t>(digit - '0')]);
    return buffer;
}

int64_t StringWidth(std::string_view s, host::Addr font) {
    int64_t w = 0;
    for (char c : s) w += GlyphWidth(static_cast<uint8_t>(c), font);
    return w;
}

// Measures from `text` in one font; with stopAtBlank, up to the first blank that is not
// introduced by "#". Stops early once the width passes `enough` (advances are never
// negative), so that a wrap test does not measure all of a huge word.
int32_t MeasureRun(const char* text, host::Addr font, bool stopAtBlank,
                   int64_t enough = std::numeric_limits<int64_t>::max()) {
    int64_t w = 0;
    const char* p = text;
    while (*p && w <= enough) {
        if (*p == ' ' && stopAtBlank) break;
        if (*p != '#') {
            w += GlyphWidth(static_cast<uint8_t>(*p), font);
            ++p;
            continue;
        }
        const char n = p[1];
        if (n == '\0') break;
        if (IsDigit(n)) {
            p += 2;  // a font change does not change the measuring font
        } else if (n == 'c') {
            w += StringWidth(InsertedHostString(), font);
            p += 2;
        } else if (n == 'v') {
            if (p[2] == '\0') break;
            // Any third character is part of the sequence; one that is no digit names no
            // variable and adds nothing.
            if (IsDigit(p[2])) w += StringWidth(VariableText(p[2]), font);
            p += 3;
        } else {
            // "#f" measures as its letter; any other character as itself.
            w += GlyphWidth(static_cast<uint8_t>(n), font);
            p += 2;
        }
    }
    return Clamp32(w);
}

class Pen {
public:
    Pen(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : left_(left), right_(right), bottom_(bottom), x_(left), y_(top), font_(TextFonts[0]) {
        // Without a known screen size nothing counts as off screen.
        const int32_t w = host::Memory().ReadI32(host::HostScreenWidth);
        const int32_t h = host::Memory().ReadI32(host::HostScreenHeight);
        if (w > 0 && h > 0) {
            seenRight_ = static_cast<int64_t>(w) + kGlyphReach;
            seenBottom_ = static_cast<int64_t>(h) + kGlyphReach;
        }
    }

    // Nothing the pen draws from here on this line can be seen, and the line's next blank
    // wraps whatever word follows it.
    bool PastRightEdge() const { return x_ > seenRight_ && x_ > right_; }
    // Only a "#f" could bring the pen back.
    bool BelowScreen() const { return y_ > seenBottom_; }

    void SetFont(host::Addr font) { font_ = font; }
    void MoveTo(PenPosition p) {
        x_ = p.x;
        y_ = p.y;
    }

    void Glyph(char c) {
        const auto ch = static_cast<uint8_t>(c);
        if (x_ <= seenRight_ && y_ <= seenBottom_) DrawGlyph(ch, x_, y_, font_);
        x_ = Add(x_, GlyphWidth(ch, font_));
    }
    void Glyphs(std::string_view s) {
        for (char c : s) Glyph(c);
    }
    void Tab() { x_ = Add(x_, static_cast<int64_t>(kTabBlanks) * GlyphWidth(' ', font_)); }

    // A blank wraps the line when the next word and the blank itself do not fit.
    void Blank(const char* after) {
        // The word wraps when its width and the blank's pass the room left on the line.
        const int64_t room = static_cast<int64_t>(right_) - x_ - GlyphWidth(' ', font_);
        const int32_t word = *after == ' ' ? 0 : MeasureRun(after, font_, true, room);
        if (word > room) {
            NewLine();
            return;
        }
        Glyph(' ');
    }
    // False when the new line lies below the box: the text ends there.
    bool LineBreak() {
        NewLine();
        return y_ <= bottom_;
    }

private:
    void NewLine() {
        y_ = Add(y_, kTextLineHeight);
        x_ = left_;
    }

    int32_t left_, right_, bottom_;
    int32_t x_, y_;
    host::Addr font_;
    int64_t seenRight_ = std::numeric_limits<int64_t>::max();
    int64_t seenBottom_ = std::numeric_limits<int64_t>::max();
};

// Passes over glyphs the pen cannot show, past the right edge: stops at whatever can end
// the line or move the pen (a line break, a blank, "# ", "#f") and at the end; font
// changes on the way still take effect.
const char* SkipUnseenRun(const char* p, Pen& pen) {
    for (;;) {
        p += std::strcspn(p, "\r\n #");
        if (*p != '#') return p;
        const char n = p[1];
        if (n == '\0' || n == ' ' || n == 'f') return p;
        if (IsDigit(n)) {
            pen.SetFont(TextFonts[static_cast<std::size_t>(n - '0')]);
            p += 2;
        } else if (n == 'v') {
            if (p[2] == '\0') return p;
            p += 3;
        } else {
            p += 2;
        }
    }
}

}  // namespace

void CreateTextFonts() {
    fontsCreated = 1;
    for (std::size_t slot = 0; slot < kTextFontRows.size(); ++slot) {
        const FontRow& row = kTextFontRows[slot];
        const host::Addr name = host::Image().AllocateString(row.name);
        TextFonts[slot] = host::HostCreateFont(name, row.red, row.green, row.blue);
    }
}

void EnsureTextFonts() {
    if (fontsCreated == 0) CreateTextFonts();
}

void SetTextVariable(int32_t value, int32_t slot) {
    if (slot < 0 || slot >= kTextVariableSlots) return;
    TextVariables[static_cast<std::size_t>(slot)] = value;
}

void SetFixedTextPosition(int32_t x, int32_t y, int32_t screenWidth) {
    const auto& widths = FixedTextPositionTable::kWidths;
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (widths[i] == screenWidth) FixedTextPositions.at[i] = {x, y};
}

void SetTextBox(int32_t leftPm, int32_t topPm, int32_t rightPm, int32_t bottomPm) {
    const int32_t w = host::Memory().ReadI32(host::HostScreenWidth);
    const int32_t h = host::Memory().ReadI32(host::HostScreenHeight);
    const auto scale = [](int32_t dimension, int32_t perMille) {
        const float v = static_cast<float>(dimension) * static_cast<float>(perMille) * 0.1f * 0.01f;
        // Far out-of-range per-mille values saturate instead of overflowing the cast.
        if (!(v > -2147483648.0f)) return std::numeric_limits<int32_t>::min();
        if (!(v < 2147483648.0f)) return std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(v);
    };
    TextBox = {scale(w, leftPm), scale(h, topPm), scale(w, rightPm), scale(h, bottomPm)};
}

void DrawGlyph(uint8_t ch, int32_t x, int32_t y, host::Addr font) { host::HostDrawGlyph(font, ch, x, y); }

int32_t GlyphWidth(uint8_t ch, host::Addr font) { return host::HostGlyphWidth(font, ch); }

int32_t MeasureWord(const char* text, host::Addr font) {
    if (!text) return 0;
    return MeasureRun(text, font, true);
}

int32_t MeasureMarkupText(const char* text, int32_t slot) {
    if (!text || slot < 0 || slot >= kTextFontSlots) return 0;
    EnsureTextFonts();
    return MeasureRun(text, TextFonts[static_cast<std::size_t>(slot)], false);
}

const char* FixedMovesEnd(const char* text) {
    if (!text) return text;
    const char* end = text;
    // Sequences are read from the start: "##f" is a "#" and an "f".
    for (const char* p = std::strchr(text, '#'); p; p = std::strchr(p, '#')) {
        const char n = p[1];
        if (n == '\0') break;
        if (n == 'v' && p[2] == '\0') break;
        if (n == 'f') end = p + 2;
        p += n == 'v' ? 3 : 2;
    }
    return end;
}

void DrawMarkupText(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text) {
    DrawMarkupText(left, top, right, bottom, text, nullptr);
}

void DrawMarkupText(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text,
                    const char* fixedMovesEnd) {
    if (!text || *text == '\0') return;
    EnsureTextFonts();
    Pen pen(left, top, right, bottom);
    const char* p = text;
    while (*p) {
        if (pen.BelowScreen()) {
            // Read ahead once, from a sequence boundary.
            if (!fixedMovesEnd) fixedMovesEnd = FixedMovesEnd(p);
            if (p >= fixedMovesEnd) return;
        }
        if (pen.PastRightEdge()) {
            p = SkipUnseenRun(p, pen);
            if (!*p) return;
        }
        const char c = *p;
        if (c == '#') {
            const char n = p[1];
            if (n == '\0') return;
            if (IsDigit(n)) {
                pen.SetFont(TextFonts[static_cast<std::size_t>(n - '0')]);
                p += 2;
            } else if (n == 'c') {
                pen.Glyphs(InsertedHostString());
                p += 2;
            } else if (n == 'v') {
                if (p[2] == '\0') return;
                // A third character that is no digit names no variable: it is consumed
                // and nothing is drawn for it.
                if (IsDigit(p[2])) pen.Glyphs(VariableText(p[2]));
                p += 3;
            } else if (n == 'f') {
                const int32_t width = host::Memory().ReadI32(host::HostScreenWidth);
                const auto& widths = FixedTextPositionTable::kWidths;
                for (std::size_t i = 0; i < widths.size(); ++i)
                    if (widths[i] == width) pen.MoveTo(FixedTextPositions.at[i]);
                p += 2;
            } else {
                // Any other character stands for itself; an escaped blank still wraps,
                // an escaped TAB, CR or LF is drawn as its glyph.
                p += 2;
                if (n == ' ') pen.Blank(p);
                else pen.Glyph(n);
            }
            continue;
        }
        ++p;
        if (c == '\t') {
            pen.Tab();
        } else if (IsLineBreak(c)) {
            if (!pen.LineBreak()) return;
            if (IsLineBreak(*p)) ++p;
        } else if (c == ' ') {
            pen.Blank(p);
        } else {
            pen.Glyph(c);
        }
    }
}

void ResetTextState() {
    TextFonts = {};
    fontsCreated = 0;
    TextVariables = {};
    FixedTextPositions = {};
    TextBox = {};
}

}  // namespace tess
