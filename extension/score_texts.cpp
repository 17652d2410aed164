/*
 * Keeps one process-wide table of fixed-size text lines. LoadScoreTexts fills it from the score
 * text file, ScoreTextLine or ScoreTexts read it back by slot, and ResetScoreTexts or
 * StoreScoreText empty it or set one slot. Neither the loader nor StoreScoreText ever writes slot
 * 0.
 */
#include "score_texts.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "config_reader.h"

namespace tess {

namespace {

ScoreTextTable table{};

}  // namespace

const ScoreTextTable& ScoreTexts() { return table; }

const char* ScoreTextLine(int32_t n) {
    if (n < 0 || n >= kScoreTextSlots) return nullptr;
    return table.slot[n];
}

// The table is not emptied first, so slots past the last line read keep what they held; when the
// file is missing nothing changes.
void LoadScoreTexts() {
    std::optional<std::string> text = ReadConfigFile("config\\score_ex.txt", true);
    if (!text) return;
    ConfigText lines(*text);
    for (int n = 1; n < kScoreTextSlots; ++n) {
        if (!lines.NextLine(table.slot[n], kScoreTextSize)) break;
        // The line that ends the list is kept as well.
        if (IsEndWord(table.slot[n])) break;
    }
}

void ResetScoreTexts() { table = ScoreTextTable{}; }

bool StoreScoreText(int32_t n, std::string_view text) {
    if (n < 1 || n >= kScoreTextSlots) return false;
    // Example: a 300-character text keeps its first 254 characters, and slot[n][254] gets the NUL.
    std::size_t length = std::min(text.size(), kScoreTextSize - 1);
    if (length != 0) std::memcpy(table.slot[n], text.data(), length);
    table.slot[n][length] = '\0';
    return true;
}

}  // namespace tess
