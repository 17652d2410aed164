// The in-flight message line: queued script messages, the countdown and the persistent
// line; and the rows of the score breakdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tess {

struct MessageQueue {
    static constexpr int32_t kSlots = 254;          // queue slots 1..254
    static constexpr std::size_t kSlotChars = 254;  // characters of a queued text
    static constexpr std::size_t kLineChars = 255;  // characters of currentLine and persistentLine
    static constexpr float kNeverShown = -100.0f;
    static constexpr float kNoCountdown = -1.0f;
    // How long a queued message holds the line before the next may take it (seconds).
    static constexpr double kHoldSeconds = 3.0;

    int32_t pending = 0;
    char slot[kSlots + 1][kSlotChars + 1] = {};  // slot 0 unused; slot 1 the oldest
    char currentLine[kLineChars + 1] = {};
    char persistentLine[kLineChars + 1] = {};
    float shownAt = kNeverShown;        // mission time currentLine last took a queued message
    float countdownEnd = kNoCountdown;  // mission time the countdown reaches 0:00
};

struct BreakdownRow {
    int32_t format = 0;  // a ScoreTexts line number
    int32_t points = 0;
    int32_t value = 0;
};

struct ScoreBreakdown {
    static constexpr int32_t kCapacity = 19;
    BreakdownRow rows[kCapacity] = {};
    int32_t count = 0;
};

// The process-wide records, read by the score displays.
const MessageQueue& Messages();
const ScoreBreakdown& Breakdown();

// Queue, lines, display time and countdown back to their load values.
void ResetMessages();
// Appends a text (cut to 254 characters); with 254 pending the new text is dropped (false).
bool QueueMessage(std::string_view text);
// The oldest queued text, removed from the queue; empty when none is pending.
std::string NextMessage();

// ScoreTexts line n used as a format with the one integer v, cut to maxLength characters;
// empty when n names no line.
std::string FormatScoreText(int32_t n, int32_t v, std::size_t maxLength = 255);

// Script operations.
void QueueFormattedMessage(int32_t n, int32_t v);
void SetPersistentLine(int32_t n, int32_t v);
void ClearPersistentLine();
void StartCountdown(int32_t seconds);

// Chooses the line the in-flight display draws now (the score display calls it before
// each drawing of currentLine).
void UpdateMessageLine();
// Minutes, ":" and two-digit seconds of a time in seconds ("1:15", "0:05", "10:00").
std::string FormatClock(float t);

// Appends a row; with 19 rows stored the new row is dropped (false).
bool AddBreakdownRow(int32_t format, int32_t points, int32_t value);
void ClearBreakdownRows();

}  // namespace tess
