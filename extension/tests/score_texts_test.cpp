// config\score_ex.txt read line by line into its slots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archives.h"
#include "hostsim/sim_host.h"
#include "score_texts.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"

namespace tess {
namespace {

using testing::ArchiveWriter;
using testing::TempGameFolder;

// Each test gets a temporary game folder named after the running test, plus a simulated host;
// startup state is reset in the constructor so nothing left by an earlier test carries over.
class ScoreTextsTest : public ::testing::Test {
protected:
    ScoreTextsTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
    }
    // Slots 1 up to the last non-empty one.
    std::vector<std::string> Filled() {
        // Finds the highest non-empty slot below kScoreTextSlots, so empty lines in the middle
        // stay in the result and trailing empty slots are dropped; slot 0 is never included.
        int last = 0;
        for (int n = 1; n < kScoreTextSlots; ++n)
            if (ScoreTextLine(n)[0] != '\0') last = n;
        std::vector<std::string> out;
        for (int n = 1; n <= last; ++n) out.emplace_back(ScoreTextLine(n));
        return out;
    }

    sim::SimHost sim_;
    TempGameFolder folder_;
};

using Texts = std::vector<std::string>;

TEST_F(ScoreTextsTest, LinesUpToAndWithTheEndLine) {
    // Reading stops after the first line that begins with "end" in any letter case, so "endurance
    // %i" and "End of texts" also stop it. A CR before LF is dropped, and a last line without LF
    // still counts. "end" after leading spaces does not stop reading.
    const std::pair<const char*, Texts> cases[] = {
        {"Countdown:\nKills %i\nend\nafter\n", {"Countdown:", "Kills %i", "end"}},
        {"a\nEnd of texts\nb\n", {"a", "End of texts"}},
        {"endurance %i\nb", {"endurance %i"}},
        {"a\n\nc\nend", {"a", "", "c", "end"}},
        {"a\r\nb\r\nEND\r\n", {"a", "b", "END"}},
        {"no end line\nlast without LF", {"no end line", "last without LF"}},
        {"  end is not first\nx", {"  end is not first", "x"}},
    };
    for (const auto& [text, texts] : cases) {
        SCOPED_TRACE(text);
        // Slots are cleared between cases; otherwise a shorter file would leave lines from the
        // previous case in place.
        ResetScoreTexts();
        folder_.WriteFile("config\\score_ex.txt", text);
        LoadScoreTexts();
        EXPECT_EQ(Filled(), texts);
        EXPECT_STREQ(ScoreTextLine(0), "");
    }
}

TEST_F(ScoreTextsTest, CapacityAndLongLines) {
    // The first line is longer than a slot, and there are more lines than slots.
    std::string text = std::string(300, 'L') + "\n";
    for (int i = 2; i <= 300; ++i) text += "line " + std::to_string(i) + "\n";
    folder_.WriteFile("config\\score_ex.txt", text);
    LoadScoreTexts();
    // Text is cut to 254 characters. Slots 1 to 254 are filled, and 255, like -1, is out of range
    // and gives nullptr.
    EXPECT_EQ(std::string(ScoreTextLine(1)), std::string(254, 'L'));
    EXPECT_STREQ(ScoreTextLine(2), "line 2");
    EXPECT_STREQ(ScoreTextLine(254), "line 254");
    EXPECT_EQ(ScoreTextLine(255), nullptr);
    EXPECT_EQ(ScoreTextLine(-1), nullptr);
}

TEST_F(ScoreTextsTest, ArchiveMemberIsReadAsTextUpToItsSize) {
    // The member has no end line, so it is read only up to its own size: neither the extra text
    // given to Write nor the loose file's lines may appear.
    ArchiveWriter().Add("config\\score_ex.txt", "Countdown:\r\nScore %d\r\n").Write(folder_.Path() / "s.tre", "leak\nend\n");
    folder_.WriteFile("config\\score_ex.txt", "loose\nend\n");
    ASSERT_TRUE(RegisterArchive("s.tre", 0));
    LoadScoreTexts();
    EXPECT_EQ(Filled(), (Texts{"Countdown:", "Score %d"}));
}

TEST_F(ScoreTextsTest, MemberWhoseArchiveCannotBeOpenedLeavesEverySlotEmpty) {
    ArchiveWriter().Add("config\\score_ex.txt", "member\nend\n").Write(folder_.Path() / "s.tre");
    folder_.WriteFile("config\\score_ex.txt", "loose\nend\n");
    ASSERT_TRUE(RegisterArchive("s.tre", 0));
    // The archive stays registered but its file is gone; the load then fills nothing and does not
    // fall back to the loose file.
    std::filesystem::remove(folder_.Path() / "s.tre");
    LoadScoreTexts();
    EXPECT_TRUE(Filled().empty());
}

TEST_F(ScoreTextsTest, StoreForTestsIsBounded) {
    // The setter cuts to 254 characters like the loader, and refuses slots 0 and 255.
    EXPECT_TRUE(StoreScoreText(3, std::string(400, 'x')));
    EXPECT_EQ(std::string(ScoreTextLine(3)).size(), 254u);
    EXPECT_FALSE(StoreScoreText(0, "x"));
    EXPECT_FALSE(StoreScoreText(255, "x"));
}

}  // namespace
}  // namespace tess
