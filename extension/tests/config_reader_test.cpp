// The reading rules every config\ file shares.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "archives.h"
#include "config_reader.h"
#include "hostsim/sim_host.h"
#include "support/archive_writer.h"

namespace tess {
namespace {

using testing::ArchiveWriter;
using testing::TempGameFolder;

// Tests the reading rules shared by config files. It covers how ConfigText splits words and lines
// into buffers of a size the caller chooses, the end-word test, and reading numbers from the front
// of a word. It also covers how ReadConfigFile chooses between an archive member and a loose file.
// Words and Lines drain a ConfigText into a list, and the fixture gives each file test its own
// folder and an empty archive registry.
std::vector<std::string> Words(std::string_view text, std::size_t size) {
    ConfigText t(text);
    std::vector<std::string> out;
    // The buffer holds size bytes, so at most size-1 characters plus the terminator; emplace_back
    // from c_str stops at that terminator.
    std::string word(size, '\0');
    while (t.NextWord(word.data(), size)) out.emplace_back(word.c_str());
    return out;
}

std::vector<std::string> Lines(std::string_view text, std::size_t size) {
    ConfigText t(text);
    std::vector<std::string> out;
    std::string line(size, '\0');
    while (t.NextLine(line.data(), size)) out.emplace_back(line.c_str());
    return out;
}

using List = std::vector<std::string>;

TEST(ConfigTextTest, WordsSplitOnAnyWhiteSpace) {
    const std::pair<const char*, List> cases[] = {
        {"7 250 8 251", {"7", "250", "8", "251"}},
        {"7\n250\r\n\t8\v251\f", {"7", "250", "8", "251"}},
        {"   ", {}},
        {"", {}},
        {"end99 x", {"end99", "x"}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(Words(text, 100), words) << text;
}

TEST(ConfigTextTest, LongWordKeepsItsFirstCharactersOnly) {
    // Size 5 keeps "abcd" of "abcdefgh"; the rest of that word is skipped rather than returned as
    // the next word, so "ij" follows.
    EXPECT_EQ(Words("abcdefgh ij klmno", 5), (List{"abcd", "ij", "klmn"}));
    EXPECT_EQ(Words(std::string(1000, 'w') + " next", 100), (List{std::string(99, 'w'), "next"}));
}

TEST(ConfigTextTest, LinesDropTheirEndAndLongLinesAreCut) {
    const std::pair<const char*, List> cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\n\nc", {"", "", "c"}},
        {"x\ry\n", {"x\ry"}},
        {"", {}},
    };
    // A trailing newline ends the last line without adding an empty one, and only "\r\n" loses its
    // carriage return; a lone "\r" stays inside the line.
    for (const auto& [text, lines] : cases) EXPECT_EQ(Lines(text, 255), lines) << text;
    // Size 4 keeps three characters, "abc", and the rest of that line is dropped before "ij".
    EXPECT_EQ(Lines("abcdefgh\nij", 4), (List{"abc", "ij"}));
}

TEST(ConfigTextTest, EndWordIsItsFirstThreeLetters) {
    for (const char* w : {"end", "END", "Endless", "end99", "eNd"}) EXPECT_TRUE(IsEndWord(w)) << w;
    for (const char* w : {"en", "", "e", "xend", "ned"}) EXPECT_FALSE(IsEndWord(w)) << w;
}

TEST(ConfigTextTest, NumbersFromTheStartOfAWord) {
    const std::pair<const char*, int32_t> ints[] = {
        {"12abc", 12}, {"-12", -12},  {"+5", 5}, {"x", 0}, {"-", 0}, {"", 0},
        {"2147483647", INT32_MAX}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    // Values beyond int32 clamp to INT32_MAX or INT32_MIN, and a word with no leading digits gives
    // 0.
    for (auto [w, v] : ints) EXPECT_EQ(WordToInt(w), v) << w;
    const std::pair<const char*, double> reals[] = {
        {"1.5", 1.5}, {"-2e1", -20.0}, {"3.", 3.0}, {".5", 0.5}, {"1e", 1.0}, {"7deg", 7.0},
        {"x", 0.0},   {"0x10", 0.0},   {"inf", 0.0}, {"nan", 0.0}, {"-", 0.0},
    };
    // Hex, inf and nan forms are not numbers here and give 0, while "1e" and "7deg" keep their
    // numeric prefix.
    for (auto [w, v] : reals) EXPECT_DOUBLE_EQ(WordToReal(w), v) << w;
    // Beyond a double's range there is no number, as for "inf".
    const std::string manyDigits = "9" + std::string(4000, '0');
    for (const std::string& w : {std::string("1e400"), std::string("-1e400"), manyDigits, manyDigits + ".5"})
        EXPECT_EQ(WordToReal(w.c_str()), 0.0) << w.substr(0, 20);
    EXPECT_EQ(WordToReal("1e-400"), 0.0);
    // The digits alone stand for 1e-4001, so only a parse that keeps every digit before applying
    // the exponent arrives at exactly 1.0.
    EXPECT_DOUBLE_EQ(WordToReal(("0." + std::string(4000, '0') + "1e4001").c_str()), 1.0);
}

class ConfigFileTest : public ::testing::Test {
protected:
    ConfigFileTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        // The registry is emptied so that archives registered by one test do not reach the next.
        ResetArchiveRegistry();
    }
    sim::SimHost sim_;
    TempGameFolder folder_;
};

TEST_F(ConfigFileTest, MemberFirstAndCutAtItsSize) {
    // The bytes " 3 4 end" are written after the member's data, and reading must stop at the
    // member's size.
    ArchiveWriter().Add("config\\a.cfg", "1 2").Write(folder_.Path() / "x.tre", " 3 4 end");
    folder_.WriteFile("config\\a.cfg", "loose");
    ASSERT_TRUE(RegisterArchive("x.tre", 1));
    // The member is chosen over the loose file, and the second read shows the name is matched
    // regardless of case.
    EXPECT_EQ(ReadConfigFile("config\\a.cfg", false), "1 2");
    EXPECT_EQ(ReadConfigFile("CONFIG\\A.CFG", false), "1 2");
}

TEST_F(ConfigFileTest, LooseFileWhenNoArchiveHoldsIt) {
    folder_.WriteFile("config\\b.cfg", "a\r\nb");
    // With true, "\r\n" becomes "\n"; with false, the bytes come back as stored.
    EXPECT_EQ(ReadConfigFile("config\\b.cfg", true), "a\nb");
    EXPECT_EQ(ReadConfigFile("config\\b.cfg", false), "a\r\nb");
    EXPECT_FALSE(ReadConfigFile("config\\none.cfg", false));
}

TEST_F(ConfigFileTest, MemberWhoseArchiveIsGoneIsNotReplacedByTheLooseFile) {
    ArchiveWriter().Add("config\\a.cfg", "member").Write(folder_.Path() / "x.tre");
    folder_.WriteFile("config\\a.cfg", "loose");
    ASSERT_TRUE(RegisterArchive("x.tre", 1));
    std::filesystem::remove(folder_.Path() / "x.tre");
    // Once registered, the name stays claimed by that archive: with its file gone the read gives
    // no result rather than the loose copy.
    EXPECT_FALSE(ReadConfigFile("config\\a.cfg", false));
}

}  // namespace
}  // namespace tess
