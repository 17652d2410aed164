// Reading rules shared by every config\ data file: the archive member first, else the
// loose file; words split on white space; lists end at a word beginning "end".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tess {

// The text of a data file: the member of the first registered archive holding `path`,
// cut at its dataSize, or else the loose file. Empty optional when the chosen source
// cannot be opened (a member whose archive fails is not replaced by the loose file).
// Text mode drops the CR of CR LF.
std::optional<std::string> ReadConfigFile(std::string_view path, bool text);

// Walks a data file's text word by word or line by line.
class ConfigText {
public:
    explicit ConfigText(std::string_view text) : text_(text) {}

    // The next run of non-white characters into `word` (capacity `size`, NUL-terminated).
    // A longer word keeps its first size - 1 characters; the rest of it is dropped.
    // False when no word is left.
    bool NextWord(char* word, size_t size);

    // The next line without its LF (and a CR just before it). A longer line keeps its first
    // size - 1 characters. A last line without LF counts; false at the end of the text.
    bool NextLine(char* line, size_t size);

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// True for blank, TAB, LF, VT, FF and CR.
bool IsConfigSpace(char c);

// A list ends at a word whose first three letters are "end", case ignored.
bool IsEndWord(const char* word);

// The integer at the start of a word (optional sign, decimal digits); 0 when there is none.
// Values beyond 32 bits saturate.
int32_t WordToInt(const char* word);

// The decimal real number at the start of a word; 0.0 when there is none or when it is too
// large for a double.
double WordToReal(const char* word);

}  // namespace tess
