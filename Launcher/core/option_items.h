// The pieces the option files are read by: words, delimited items and number items.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// Word functions of the read-back. A word character is anything but blank, "/" and
// TAB; a comment starts at the first "//".
std::string FirstWord(std::string_view text);
std::string LastWord(std::string_view text);
// The same words as views into the text.
std::string_view FirstWordOf(std::string_view text);
std::string_view LastWordOf(std::string_view text);

// Delimited input: leading blanks skipped; an item that starts with a double quote runs
// to the next double quote (returned without them), any other to the next comma or line end.
std::vector<std::string> ReadDelimitedItems(std::string_view text);

// The item that starts at `pos`, as a view into the text; `pos` moves past its delimiter.
// False at the end of the text.
bool NextDelimitedItem(std::string_view text, std::size_t& pos, std::string_view& item);

// Up to N leading items of the text; the count of those found.
template <std::size_t N>
std::size_t LeadingItems(std::string_view text, std::array<std::string_view, N>& items) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < N && NextDelimitedItem(text, pos, items[count])) ++count;
    return count;
}

// A number item of "ts_options.cfg": a decimal number with an optional sign, fraction and
// exponent ("1", "1.0", "2.5e4"); anything else, and a number that does not fit, is none.
std::optional<double> ParseNumberItem(std::string_view item);

// The leading decimal number of a text written back in plain decimal ("08" -> "8",
// "abc" -> "0", "4.5" -> "4.5").
std::string LeadingNumberText(std::string_view v);

// The text without blanks and TABs at either end.
std::string_view TrimBlanks(std::string_view t);

}  // namespace launcher
