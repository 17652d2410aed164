// The message and score texts of config\score_ex.txt, one per line, numbered from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tess {

inline constexpr int kScoreTextSlots = 255;          // slots 0 to 254; slot 0 stays empty
inline constexpr std::size_t kScoreTextSize = 255;   // 254 characters and the NUL

struct ScoreTextTable {
    char slot[kScoreTextSlots][kScoreTextSize];
};

// The process-wide table, read by slot number.
const ScoreTextTable& ScoreTexts();

// Line n (slot n), or null when n names no line (below 0 or above 254). Most lines are
// formats taking one integer: format them with FormatWithOneInt (bounded_format.h).
const char* ScoreTextLine(int32_t n);

// Reads config\score_ex.txt (archive member first, else the loose file) line by line
// into slots 1, 2, ... up to and including the line that begins with "end".
void LoadScoreTexts();

// Empties every slot.
void ResetScoreTexts();

// Puts a text into slot n (1 to 254), cut to 254 characters; false for other n. For
// tests of the texts' users.
bool StoreScoreText(int32_t n, std::string_view text);

}  // namespace tess
