/*
 * Checks that the reflowed troubleshooting text has, for each of two Windows versions, an answer
 * naming compatibility mode, the game's program and sound hardware. AnswerTo reads the text as "Q:
 * "/"A: " pairs separated by blank lines.
 */
#include "help_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace launcher {
namespace {

// The answer that follows the first question naming `what`; empty when none does.
std::string AnswerTo(std::string_view text, std::string_view what) {
    // The first question may open the text without a newline; later ones are found as "\nQ: ".
    for (std::size_t q = text.find("Q: "); q != std::string_view::npos; q = text.find("\nQ: ", q + 1)) {
        const std::size_t a = text.find("\nA: ", q);
        if (a == std::string_view::npos) break;
        // The name is looked for only between the question and its answer, so a match in an answer
        // does not count.
        if (text.substr(q, a - q).find(what) == std::string_view::npos) continue;
        const std::size_t end = text.find("\n\n", a);
        // a + 1 skips the newline, so the answer starts at "A: " and runs to the next blank line.
        // A length of npos takes the rest of the text.
        return std::string(text.substr(a + 1, end == std::string_view::npos ? end : end - a - 1));
    }
    return {};
}

TEST(LauncherHelpTexts, TroubleshootingGivesCompatibilitySettingsForTwoOlderWindows) {
    const std::string text = ReflowHelpText(kHelpTroubleshooting);
    for (const char* version : {"Windows XP", "Windows 2000"}) {
        const std::string answer = AnswerTo(text, version);
        ASSERT_FALSE(answer.empty()) << "no question on " << version;
        EXPECT_NE(answer.find("compatibility mode"), std::string::npos) << version << ": " << answer;
        EXPECT_NE(answer.find("tessaral.exe"), std::string::npos) << version << ": " << answer;
        EXPECT_NE(answer.find("sound hardware"), std::string::npos) << version << ": " << answer;
    }
}

}  // namespace
}  // namespace launcher
