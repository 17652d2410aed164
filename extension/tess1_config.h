// Reading tess_1.cfg, the list of archives and installs that start-up applies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

inline constexpr std::size_t kTess1WordSize = 20;  // 19 characters and the NUL

struct Tess1Line {
    char first[kTess1WordSize];
    char second[kTess1WordSize];
    int32_t number;
};

// The entries of a tess_1.cfg text, read as the host's "%s %s %d\n" scan reads it: a word,
// a word and a number, each after any white space (line ends count as blanks), up to (not
// including) the entry whose first word is exactly "end", or to the end of the text. A
// number that is not there is 0 and leaves the text for the next entry's first word; a
// missing second word is empty. An entry with a word of 20 characters or more is refused
// whole (its longest word goes to `refused`): cut, its name would open another file. The
// end word ends the reading whatever its entry's other words are.
std::vector<Tess1Line> ParseTess1Config(std::string_view text, std::vector<std::string>* refused = nullptr);

// The integer at the start of a tess_1.cfg word (0800 and 800x are 800).
int32_t Tess1WordValue(const char* word);

}  // namespace tess
