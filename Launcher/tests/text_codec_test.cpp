#include "text_codec.h"

#include <gtest/gtest.h>

#include "user_name_cases.h"

namespace launcher {
namespace {

// The core's own code page is Windows-1252, the Linux front end's; the other rows run
// through Windows' conversion in the Win32 front end's tests.
TEST(LauncherUserName, TheTableInWindows1252) {
    int rows = 0;
    for (const testing::UserNameCase& c : testing::UserNameCases()) {
        if (c.codePage != 1252) continue;
        ++rows;
        EXPECT_EQ(EncodeUserName(c.typed, Windows1252()), c.written) << c.typed;
        EXPECT_EQ(DecodeUserName(c.written, Windows1252()), c.readBack) << c.typed;
    }
    EXPECT_GT(rows, 0);
}

// A code page of two-byte characters: the cap never keeps half of one.
class TwoBytesEach final : public CodePage {
  public:
    std::string FromUtf8(std::string_view utf8) const override {
        return utf8.size() == 1 ? std::string(utf8) : std::string("\x82\xA0");
    }
    std::string ToUtf8(std::string_view bytes) const override { return std::string(bytes); }
};

TEST(LauncherUserName, TheCapKeepsWholeCharacters) {
    std::string typed = "a";
    for (int i = 0; i < 200; ++i) typed += "\xE3\x81\x82";
    const std::string written = EncodeUserName(typed, TwoBytesEach());
    EXPECT_EQ(written.size(), kMaxUserNameBytes);
    EXPECT_EQ(written.substr(written.size() - 2), "\x82\xA0");
    const std::string even = EncodeUserName(typed.substr(1), TwoBytesEach());
    EXPECT_EQ(even.size(), kMaxUserNameBytes - 1);
    // A character beyond the Basic Multilingual Plane reaches the code page whole.
    EXPECT_EQ(EncodeUserName("\xF0\x9F\x98\x80", TwoBytesEach()), "\x82\xA0");
    EXPECT_EQ(EncodeUserName("\xF0\x9F\x98\x80"), "?");
}

}  // namespace
}  // namespace launcher
