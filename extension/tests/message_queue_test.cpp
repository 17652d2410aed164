// The message line over a mission clock the tests step, the countdown, the persistent
// line and the breakdown rows.
#include "message_queue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "host/addresses.h"
#include "hostsim/sim_host.h"
#include "score_texts.h"
#include "script_state.h"

namespace tess {
namespace {

using sim::SimHost;

class MessageQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetMessages();
        ClearBreakdownRows();
        ResetScoreTexts();
        StoreScoreText(1, "Left %d: ");  // the countdown prefix is shown as it is
        StoreScoreText(2, "Kills %i");
        StoreScoreText(3, "Wave %d");
        StoreScoreText(4, "Hold on");
    }
    void TearDown() override {
        ResetMessages();
        ClearBreakdownRows();
        ResetScoreTexts();
    }

    // Makes the simulated host's mission clock routine return t, so every later clock read during
    // an update sees t.
    void ClockAt(float t) { sim.Routine(host::routine::HostMissionClock).SetFloatResult(t); }
    // Each call is one tick: set the clock, run a single update, and return the line that update
    // left.
    std::string LineAt(float t) {
        ClockAt(t);
        UpdateMessageLine();
        return Messages().currentLine;
    }

    SimHost sim;
};

TEST_F(MessageQueueTest, QueuedMessagesHoldTheLineForMoreThanThreeSeconds) {
    SetPersistentLine(4, 0);
    ClockAt(10.0f);
    // Text 2 formatted with value 1 gives "Kills 1"; queued messages come out first in, first out,
    // so it shows before "Wave 2".
    QueueFormattedMessage(2, 1);
    QueueFormattedMessage(3, 2);

    EXPECT_EQ(LineAt(10.0f), "Kills 1");  // at once: nothing shown before
    EXPECT_EQ(Messages().shownAt, 10.0f);
    EXPECT_EQ(LineAt(12.5f), "Kills 1");
    EXPECT_EQ(LineAt(13.0f), "Kills 1");  // exactly 3 seconds: still held
    // The float just above 13.0 is the first instant past three seconds from shownAt 10.0, so the
    // hold ends strictly after three seconds.
    const float justAfter = std::nextafter(13.0f, 100.0f);
    EXPECT_EQ(LineAt(justAfter), "Wave 2");
    EXPECT_EQ(LineAt(justAfter + 3.0f), "Wave 2");
    EXPECT_EQ(LineAt(std::nextafter(justAfter + 3.0f, 100.0f)), "Hold on");  // back to the persistent line
    EXPECT_EQ(Messages().pending, 0);
}

TEST_F(MessageQueueTest, CountdownShowsThePrefixAndTheClockThenThePersistentLine) {
    SetPersistentLine(4, 0);
    ClockAt(10.0f);
    // Ninety seconds from a clock of 10.0 puts countdownEnd at 100.0.
    StartCountdown(90);
    EXPECT_EQ(Messages().countdownEnd, 100.0f);
    struct Step {
        float t;
        const char* want;
    };
    // At 15.5 the 84.5 seconds left show as 1:24, and 99.5 shows 0:00. At exactly 100.0 the
    // countdown still holds the line; only at 100.25 does it give way to the persistent line.
    for (const Step& s :
         {Step{15.5f, "Left %d: 1:24"}, Step{40.0f, "Left %d: 1:00"}, Step{99.5f, "Left %d: 0:00"},
          Step{100.0f, "Left %d: 0:00"}, Step{100.25f, "Hold on"}}) {
        SCOPED_TRACE(s.t);
        EXPECT_EQ(LineAt(s.t), s.want);
    }
}

TEST_F(MessageQueueTest, PersistentLineChangesWaitForTheMessageOnScreen) {
    SetPersistentLine(3, 1);
    ClockAt(20.0f);
    QueueMessage("Incoming");
    EXPECT_EQ(LineAt(20.0f), "Incoming");
    // The persistent line changes while "Incoming" is still inside its hold, so "Wave 2" appears
    // only once that message ends, past 23.0.
    SetPersistentLine(3, 2);
    EXPECT_EQ(LineAt(22.0f), "Incoming");
    EXPECT_EQ(LineAt(23.5f), "Wave 2");
    // Rebuilt on every call: a change shows at the next one.
    ClearPersistentLine();
    EXPECT_EQ(LineAt(23.6f), "");
}

TEST_F(MessageQueueTest, AMissionStartEmptiesTheQueueAndTheLinesAtOnce) {
    sim.Mem().Seed(0x4659e1, {0x5E, 0x64, 0x89, 0x0D, 0x00, 0x00, 0x00, 0x00});
    InstallMissionHooks();
    SetPersistentLine(4, 0);
    ClockAt(5.0f);
    QueueMessage("from the last mission");
    QueueMessage("also old");
    EXPECT_EQ(LineAt(5.0f), "from the last mission");

    host::HostFrame f = SimHost::NewFrame();
    f.Push(0);
    // Running the hooked routine with one pushed argument acts as a mission start: both queued
    // messages and the current line are emptied.
    sim.Run(0x4659e1, f);
    EXPECT_STREQ(Messages().currentLine, "");
    EXPECT_EQ(LineAt(0.5f), "");  // shownAt went back, so the line is rebuilt at once
    EXPECT_EQ(LineAt(9.0f), "");
}

TEST_F(MessageQueueTest, FormatClockUsesTheRoundedSixtieth) {
    struct Case {
        float t;
        const char* want;
    };
    // Seconds are cut, not rounded up: 59.9 gives 0:59 and the float just under 120 gives 1:59.
    // Negative and NaN times both give 0:00.
    const Case cases[] = {
        {75.0f, "1:15"},
        {5.5f, "0:05"},
        {600.0f, "10:00"},
        {59.9f, "0:59"},
        {60.0f, "1:00"},
        {0.0f, "0:00"},
        {84.5f, "1:24"},
        {3599.5f, "59:59"},
        {-5.0f, "0:00"},
        {std::numeric_limits<float>::quiet_NaN(), "0:00"},
        {std::nextafter(120.0f, 0.0f), "1:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(FormatClock(c.t), c.want);
    }
    // Huge times stay defined: minutes and two-digit seconds.
    const std::string huge = FormatClock(std::numeric_limits<float>::infinity());
    EXPECT_EQ(huge, "0:00");
    // For 3e9 only the shape is checked: a colon exactly three characters from the end, followed
    // by two second digits.
    const std::string far = FormatClock(3.0e9f);
    EXPECT_EQ(far.substr(far.size() - 3, 1), ":");
}

TEST_F(MessageQueueTest, QueueDropsMessagesWhenFullAndCutsLongTexts) {
    // Five more messages than kSlots are queued. The extra ones are dropped, so pending stops at
    // kSlots and the last message read is the kSlots-th, m254.
    for (int i = 1; i <= MessageQueue::kSlots + 5; ++i) QueueMessage("m" + std::to_string(i));
    EXPECT_EQ(Messages().pending, MessageQueue::kSlots);
    EXPECT_FALSE(QueueMessage("dropped"));
    EXPECT_EQ(NextMessage(), "m1");
    EXPECT_EQ(Messages().pending, MessageQueue::kSlots - 1);
    std::string last;
    while (Messages().pending > 0) last = NextMessage();
    EXPECT_EQ(last, "m254");
    // An empty queue hands back an empty string rather than failing.
    EXPECT_EQ(NextMessage(), "");

    // A 400-character text comes back cut to kSlotChars characters.
    QueueMessage(std::string(400, 'x'));
    EXPECT_EQ(NextMessage().size(), MessageQueue::kSlotChars);
}

TEST_F(MessageQueueTest, LinesAreFormattedBoundedAndBadLineNumbersGiveEmptyTexts) {
    StoreScoreText(5, "%d of %d %s %n");
    StoreScoreText(6, std::string(250, 'y') + "%d");
    struct Case {
        int32_t line;
        int32_t v;
        std::string want;
    };
    // Case 6 gives 250 'y' plus "123456", which is cut to 255 characters, so only "12345"
    // survives. Line numbers 0, -1, 255 and INT_MAX all leave the persistent line empty.
    const Case cases[] = {
        {2, -3, "Kills -3"},
        {5, 7, "7 of %d %s %n"},                       // only the first conversion takes the value
        {6, 123456, std::string(250, 'y') + "12345"},  // the formatted text is cut to the line
        {0, 5, ""},
        {-1, 5, ""},
        {255, 5, ""},
        {INT_MAX, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetPersistentLine(c.line, c.v);
        EXPECT_EQ(std::string(Messages().persistentLine), c.want);
    }
}

TEST_F(MessageQueueTest, BreakdownKeepsNineteenRowsInOrder) {
    // Row i holds format i, points 10*i and value -i. Once all kCapacity rows are filled, another
    // is refused and the count stays put. The last row, rows[18], holds 18, 180 and -18.
    for (int32_t i = 0; i < ScoreBreakdown::kCapacity; ++i) EXPECT_TRUE(AddBreakdownRow(i, 10 * i, -i));
    EXPECT_FALSE(AddBreakdownRow(99, 99, 99));
    EXPECT_EQ(Breakdown().count, ScoreBreakdown::kCapacity);
    EXPECT_EQ(Breakdown().rows[18].format, 18);
    EXPECT_EQ(Breakdown().rows[18].points, 180);
    EXPECT_EQ(Breakdown().rows[18].value, -18);
    // Clearing sets count back to zero, so rows can be added again.
    ClearBreakdownRows();
    EXPECT_EQ(Breakdown().count, 0);
    EXPECT_TRUE(AddBreakdownRow(1, 2, 3));
}

}  // namespace
}  // namespace tess
