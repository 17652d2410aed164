/*
 * Keeps one process-wide message queue and one score breakdown. Script operations queue formatted
 * texts, set or clear the persistent line and start the countdown, all through the shared queue.
 * UpdateMessageLine, run before each drawing, picks the line in a fixed order. A queued message
 * holds the line for its hold time. After that the next queued text takes it. With nothing queued,
 * a running countdown shows as prefix plus clock; otherwise the persistent line shows.
 */
#include "message_queue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "bounded_format.h"
#include "host/routines.h"
#include "score_texts.h"

namespace tess {

namespace {

MessageQueue gQueue;
ScoreBreakdown gBreakdown;

// The countdown prefix is line 1, shown as it is (not a format).
constexpr int32_t kCountdownPrefixLine = 1;
// 1/60 rounded to single precision, as the host's clock display multiplies by it.
constexpr float kOneSixtieth = std::bit_cast<float>(0x3C888889u);
// Far beyond any mission; keeps the integer conversions defined.
constexpr double kLongestClock = 1e12;

// Copies at most N-1 characters and always ends with a terminator, so a 300-character text in a
// 255-byte slot keeps its first 254.
template <std::size_t N>
void CopyCut(char (&dst)[N], std::string_view text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

}  // namespace

const MessageQueue& Messages() { return gQueue; }
const ScoreBreakdown& Breakdown() { return gBreakdown; }

void ResetMessages() {
    gQueue.shownAt = MessageQueue::kNeverShown;
    gQueue.countdownEnd = MessageQueue::kNoCountdown;
    gQueue.pending = 0;
    gQueue.currentLine[0] = '\0';
    gQueue.persistentLine[0] = '\0';
}

// The count goes up before the copy, so texts fill slots 1 to 254 in order and slot 0 is never
// written.
bool QueueMessage(std::string_view text) {
    if (gQueue.pending >= MessageQueue::kSlots) return false;
    ++gQueue.pending;
    CopyCut(gQueue.slot[gQueue.pending], text);
    return true;
}

// Each remaining slot moves down one by a whole-slot copy, so slot 1 is always the oldest.
std::string NextMessage() {
    if (gQueue.pending <= 0) return {};
    std::string oldest = gQueue.slot[1];
    for (int32_t i = 1; i < gQueue.pending; ++i)
        std::memcpy(gQueue.slot[i], gQueue.slot[i + 1], sizeof gQueue.slot[i]);
    --gQueue.pending;
    return oldest;
}

std::string FormatScoreText(int32_t n, int32_t v, std::size_t maxLength) {
    const char* line = ScoreTextLine(n);
    if (!line) return {};
    return FormatWithOneInt(line, v, maxLength);
}

void QueueFormattedMessage(int32_t n, int32_t v) { QueueMessage(FormatScoreText(n, v)); }

void SetPersistentLine(int32_t n, int32_t v) { CopyCut(gQueue.persistentLine, FormatScoreText(n, v)); }

void ClearPersistentLine() { gQueue.persistentLine[0] = '\0'; }

void StartCountdown(int32_t seconds) {
    gQueue.countdownEnd = static_cast<float>(static_cast<double>(host::HostMissionClock()) + seconds);
}

void UpdateMessageLine() {
    const float now = host::HostMissionClock();
    // A queued message holds the line until strictly more than 3 seconds have passed.
    if (!(static_cast<double>(gQueue.shownAt) + MessageQueue::kHoldSeconds < static_cast<double>(now)))
        return;

    if (gQueue.pending > 0) {
        CopyCut(gQueue.currentLine, NextMessage());
        gQueue.shownAt = host::HostMissionClock();
        return;
    }
    // With countdownEnd at -1 and a clock at 0 or later, remaining is negative, and a NaN also
    // fails the test below; both cases fall back to the persistent line.
    const float remaining = gQueue.countdownEnd - host::HostMissionClock();
    if (!(remaining >= 0.0f)) {
        std::memcpy(gQueue.currentLine, gQueue.persistentLine, sizeof gQueue.currentLine);
        return;
    }
    const char* prefix = ScoreTextLine(kCountdownPrefixLine);
    CopyCut(gQueue.currentLine, std::string(prefix ? prefix : "") + FormatClock(remaining));
}

std::string FormatClock(float t) {
    // Negative or undefined times never come from a running countdown; show them as 0:00.
    const double time = std::isfinite(t) && t > 0.0f ? std::min(static_cast<double>(t), kLongestClock) : 0.0;
    // For t = 75, 75 × 0.016666668 truncates to 1 minute, and 75 − 60 leaves 15 seconds, giving
    // "1:15".
    const auto minutes = static_cast<int64_t>(time * static_cast<double>(kOneSixtieth));
    auto seconds = static_cast<int64_t>(time - 60.0 * static_cast<double>(minutes));
    // Two digits whatever the rounding of the product.
    seconds = std::clamp<int64_t>(seconds, 0, 59);
    std::string text = std::to_string(minutes) + ":";
    if (seconds < 10) text += '0';
    return text + std::to_string(seconds);
}

bool AddBreakdownRow(int32_t format, int32_t points, int32_t value) {
    // A negative count is refused as well as a full table, so the index below stays within 0 to
    // 18.
    if (gBreakdown.count < 0 || gBreakdown.count >= ScoreBreakdown::kCapacity) return false;
    gBreakdown.rows[gBreakdown.count++] = BreakdownRow{format, points, value};
    return true;
}

void ClearBreakdownRows() { gBreakdown.count = 0; }

}  // namespace tess
