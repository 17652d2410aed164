#include "config_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archives.h"
#include "tess/game_files.h"

namespace tess {

std::optional<std::string> ReadConfigFile(std::string_view path, bool text) {
    if (std::optional<ArchiveHit> hit = FindArchiveEntry(path)) return ReadArchiveMember(*hit, text);
    return ReadGameFile(path, text);
}

namespace {

// One look-up per character: the readers scan every byte of a file with it.
constexpr std::array<bool, 256> kConfigSpace = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[c] = true;
    return t;
}();

// Copies the run into a field of `size` bytes, cut to size - 1 characters and terminated.
void CopyCut(std::string_view run, char* out, size_t size) {
    if (size == 0) return;
    const size_t n = std::min(run.size(), size - 1);
    std::memcpy(out, run.data(), n);
    out[n] = '\0';
}

}  // namespace

bool IsConfigSpace(char c) { return kConfigSpace[static_cast<unsigned char>(c)]; }

bool ConfigText::NextWord(char* word, size_t size) {
    const size_t end = text_.size();
    while (pos_ < end && IsConfigSpace(text_[pos_])) ++pos_;
    if (pos_ >= end) return false;
    const size_t start = pos_;
    while (pos_ < end && !IsConfigSpace(text_[pos_])) ++pos_;
    CopyCut(text_.substr(start, pos_ - start), word, size);
    return true;
}

bool ConfigText::NextLine(char* line, size_t size) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    size_t next = end == std::string_view::npos ? text_.size() : end + 1;
    if (end == std::string_view::npos) end = text_.size();
    if (end > pos_ && text_[end - 1] == '\r' && end < text_.size()) --end;
    CopyCut(text_.substr(pos_, end - pos_), line, size);
    pos_ = next;
    return true;
}

bool IsEndWord(const char* word) {
    const char* end = "end";
    for (int i = 0; i < 3; ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

int32_t WordToInt(const char* word) {
    const char* p = word;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

double WordToReal(const char* word) {
    // Only the decimal form: sign, digits, point, digits, exponent. strtod alone would also
    // take hexadecimal, "inf" and "nan", so it sees only the decimal prefix of the word.
    auto digitsFrom = [](const char* p) {
        while (*p >= '0' && *p <= '9') ++p;
        return p;
    };
    const char* p = word;
    if (*p == '+' || *p == '-') ++p;
    const char* wholeEnd = digitsFrom(p);
    size_t digits = static_cast<size_t>(wholeEnd - p);
    p = wholeEnd;
    if (*p == '.') {
        const char* fractionEnd = digitsFrom(p + 1);
        digits += static_cast<size_t>(fractionEnd - (p + 1));
        p = fractionEnd;
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') p = digitsFrom(q);
    }
    const std::string number(word, static_cast<size_t>(p - word));
    // Too large for a double (1e400, a long run of digits): no number, as "inf" is none.
    const double value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace tess
