#include "config_reader.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "archives.h"
#include "tess/game_files.h"

namespace tess {

std::optional<std::string> ReadConfigFile(std::string_view path, bool text) {
    if (std::optional<ArchiveHit> hit = FindArchiveEntry(path)) return ReadArchiveMember(*hit, text);
    return ReadGameFile(path, text);
}

bool IsConfigSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool ConfigText::NextWord(char* word, size_t size) {
    while (pos_ < text_.size() && IsConfigSpace(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return false;
    size_t n = 0;
    for (; pos_ < text_.size() && !IsConfigSpace(text_[pos_]); ++pos_)
        if (n + 1 < size) word[n++] = text_[pos_];
    if (size != 0) word[n] = '\0';
    return true;
}

bool ConfigText::NextLine(char* line, size_t size) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    size_t next = end == std::string_view::npos ? text_.size() : end + 1;
    if (end == std::string_view::npos) end = text_.size();
    if (end > pos_ && text_[end - 1] == '\r' && end < text_.size()) --end;
    size_t n = 0;
    for (size_t i = pos_; i < end; ++i)
        if (n + 1 < size) line[n++] = text_[i];
    if (size != 0) line[n] = '\0';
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
    // take hexadecimal, "inf" and "nan".
    std::string number;
    const char* p = word;
    if (*p == '+' || *p == '-') number += *p++;
    size_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) number += *p;
    if (*p == '.') {
        number += *p++;
        for (; *p >= '0' && *p <= '9'; ++p, ++digits) number += *p;
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        std::string exponent = "e";
        if (*q == '+' || *q == '-') exponent += *q++;
        if (*q >= '0' && *q <= '9') {
            for (; *q >= '0' && *q <= '9'; ++q) exponent += *q;
            number += exponent;
        }
    }
    // Too large for a double (1e400, a long run of digits): no number, as "inf" is none.
    const double value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace tess
