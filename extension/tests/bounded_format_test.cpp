// The one-integer formatter for texts from data files.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "bounded_format.h"

namespace tess {
namespace {

// Checks FormatWithOneInt against printf for formats holding at most one integer conversion, in
// both its string-returning form and its buffer form. It also checks that the buffer form never
// writes past the size it is given. Each Case pairs a format and a single int32_t value with the
// exact text expected.
struct Case {
    const char* format;
    int32_t value;
    const char* text;
};

TEST(BoundedFormatTest, OneIntegerConversionLikePrintf) {
    const Case cases[] = {
        {"Kills %i", 7, "Kills 7"},
        {"%d", -7, "-7"},
        {"[%5d]", 42, "[   42]"},
        {"[%-5d]", 42, "[42   ]"},
        {"[%05d]", -42, "[-0042]"},
        {"%+d % d", 3, "+3 % d"},
        {"%x %X", 255, "ff %X"},
        {"%#x", 255, "0xff"},
        {"%#o", 8, "010"},
        {"%u", -1, "4294967295"},
        {"%.3d", 5, "005"},
        {"%.0d|", 0, "|"},
        {"%ld", INT32_MIN, "-2147483648"},
        {"#7%i", -12, "#7-12"},
        {"100%% of %d", 3, "100% of 3"},
        {"no conversion", 9, "no conversion"},
        {"", 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatWithOneInt(c.format, c.value), c.text);
        char out[64];
        char ref[64];
        // ref is the expected text copied through snprintf, so the buffer form's return value is
        // checked against that text's length, terminator excluded.
        std::snprintf(ref, sizeof ref, "%s", c.text);
        EXPECT_EQ(FormatWithOneInt(out, sizeof out, c.format, c.value), std::string(ref).size());
        EXPECT_STREQ(out, ref);
    }
}

TEST(BoundedFormatTest, OtherConversionsAndASecondIntegerArePrintedAsWritten) {
    const Case cases[] = {
        {"%s and %d", 5, "%s and 5"},
        {"%d and %d", 5, "5 and %d"},
        {"%n%p%f%c %i", 1, "%n%p%f%c 1"},
        {"%*d", 4, "%*d"},
        {"ends with %", 1, "ends with %"},
        {"%-", 1, "%-"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatWithOneInt(c.format, c.value), c.text) << c.format;
}

TEST(BoundedFormatTest, OutputNeverPassesTheBuffer) {
    char out[8];
    std::memset(out, 'Z', sizeof out);
    // Size 6 leaves room for five characters and the terminator: "123 a" fills out[0..5], so
    // out[6] keeps the 'Z' that memset put there.
    EXPECT_EQ(FormatWithOneInt(out, 6, "%d abcdef", 123), 5u);
    EXPECT_STREQ(out, "123 a");
    EXPECT_EQ(out[6], 'Z');
    // A width far beyond any buffer is cut, not honoured.
    std::string wide = FormatWithOneInt("%999999999d", 1, 255);
    EXPECT_EQ(wide.size(), 255u);
    // With size 0 nothing is written, not even a terminator: out[0] still holds the '1' from the
    // previous call.
    EXPECT_EQ(FormatWithOneInt(out, 0, "abc", 1), 0u);
    EXPECT_EQ(out[0], '1');
    EXPECT_EQ(FormatWithOneInt(out, sizeof out, nullptr, 1), 0u);
    EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace tess
