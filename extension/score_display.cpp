#include "score_display.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "bounded_format.h"
#include "host/address_table.h"
#include "host/addresses.h"
#include "host/memory.h"
#include "message_queue.h"
#include "patch_forms.h"
#include "score_texts.h"
#include "scoreboard.h"
#include "script_state.h"
#include "text_fonts.h"

namespace tess {

namespace {

using host::Reg;

constexpr host::HostAddress kScoreBreakdownNext{"ScoreBreakdownNext", 0x40f8e5};

// Slots whose fonts measure the texts that are centred or right-aligned.
constexpr int32_t kCentreSlot = 1;
constexpr int32_t kPointsSlot = 6;

using TextBuffer = std::array<char, kScoreDisplayBuffer>;

struct Screen {
    int32_t w;
    int32_t h;
};

Screen CurrentScreen() {
    return {host::Memory().ReadI32(host::HostScreenWidth), host::Memory().ReadI32(host::HostScreenHeight)};
}

// A fixed text with one integer, cut to the buffer.
TextBuffer Formatted(const char* format, int32_t value) {
    TextBuffer text{};
    FormatWithOneInt(text.data(), text.size(), format, value);
    return text;
}

void Draw(int32_t x, int32_t y, const char* text, const Screen& s) { DrawMarkupText(x, y, s.w, s.h, text); }

// Centred on the screen by its width in the centring slot.
int32_t CentredX(const char* text, const Screen& s) {
    return Clamp32((static_cast<int64_t>(s.w) - MeasureMarkupText(text, kCentreSlot)) / 2);
}

// Rows above the top of the screen are drawn where they fall: the host shows what of
// them reaches the screen.
void DrawBreakdownText(int32_t x, int64_t y, const char* text, const Screen& s) { Draw(x, Clamp32(y), text, s); }

}  // namespace

void DrawFlightScore() {
    const Screen s = CurrentScreen();
    const int32_t y = Clamp32(static_cast<int64_t>(65) * s.h / 100);

    if (SimMissionId > -1) {
        const TextBuffer score = Formatted("#2Score: %d", ScriptScore);
        Draw(CentredX(score.data(), s), y, score.data(), s);
    }

    UpdateMessageLine();
    TextBuffer line{};
    // The queue's line is longer than a drawn line: it is cut to fit.
    const char* current = Messages().currentLine;
    const std::size_t n = ::strnlen(current, line.size() - 1);
    std::memcpy(line.data(), current, n);
    line[n] = '\0';
    if (line[0] != '\0') Draw(CentredX(line.data(), s), Clamp32(static_cast<int64_t>(y) + 15), line.data(), s);
}

void DrawScoreBreakdown() {
    const ScoreBreakdown& breakdown = Breakdown();
    const int32_t n = std::min(breakdown.count, ScoreBreakdown::kCapacity);
    if (n <= 0) return;
    const Screen s = CurrentScreen();
    const int64_t half = s.w / 2;
    const int64_t y0 = static_cast<int64_t>(50) * s.h / 100 - 16 * (static_cast<int64_t>(n) + 1);
    const int32_t xl = Clamp32(half - 139);

    DrawBreakdownText(xl, y0 - 12, "#90", s);
    DrawBreakdownText(xl, y0 + 28, "#91", s);

    const TextBuffer score = Formatted("#6Score: %d", ScriptScore);
    DrawBreakdownText(Clamp32(static_cast<int64_t>(CentredX(score.data(), s)) - 20), y0, score.data(), s);

    for (int32_t i = 1; i <= n; ++i) {
        const BreakdownRow& row = breakdown.rows[static_cast<std::size_t>(i - 1)];
        const int64_t ri = y0 + 30 + 16 * static_cast<int64_t>(i - 1);
        DrawBreakdownText(xl, ri + 10, i == n ? "#9!" : "#91", s);

        if (const char* format = ScoreTextLine(row.format)) {
            const TextBuffer label = Formatted(format, row.value);
            DrawBreakdownText(Clamp32(half - 125), ri, label.data(), s);
        }

        if (row.points != 0) {
            const TextBuffer points = Formatted(row.points < 0 ? "#7%i" : "#8%i", row.points);
            const int64_t x = half + 125 - MeasureMarkupText(points.data(), kPointsSlot);
            DrawBreakdownText(Clamp32(x), ri, points.data(), s);
        }
    }
}

// pop edi; pop esi; mov al, 1; pop ebx; mov esp, ebp
uint32_t ScoreBreakdownCovered(host::HostFrame& f) {
    f.edi = f.Pop();
    f.esi = f.Pop();
    f.eax = (f.eax & 0xFFFFFF00u) | 1u;
    f.ebx = f.Pop();
    f.esp = f.ebp;
    return kScoreBreakdownNext;
}

uint32_t ScoreBreakdownHook(host::HostFrame& f) {
    f.PushAll();
    DrawScoreBreakdown();
    f.PopAll();
    return ScoreBreakdownCovered(f);
}

namespace {

constexpr std::array<PatchSite, 1> kScoreBreakdownHookSites{{
    PushRetSite(0x40f8de, TESS_HANDLER(ScoreBreakdownHook), {kScoreBreakdownNext},
                host::Regs({Reg::Eax, Reg::Ebx, Reg::Esi, Reg::Edi, Reg::Esp}), &ScoreBreakdownCovered),
}};

}  // namespace

void InstallScoreBreakdownHook() { WriteSites(kScoreBreakdownHookSites); }

}  // namespace tess
