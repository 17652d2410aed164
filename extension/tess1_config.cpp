#include "tess1_config.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "config_reader.h"

namespace tess {

namespace {

// The text as the host's "%s %s %d\n" scan sees it: words and numbers after any white
// space, line ends no different from blanks.
class Tess1Scanner {
  public:
    explicit Tess1Scanner(std::string_view text) : text_(text) {}

    // The next word, or an empty view at the end of the text.
    std::string_view Word() {
        SkipSpace();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsConfigSpace(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // An optional sign and decimal digits, consumed only when there is at least one digit;
    // otherwise nothing is consumed and the text stays for the next word. Saturates at the
    // 32-bit range.
    std::optional<int32_t> Number() {
        SkipSpace();
        std::size_t p = pos_;
        const bool negative = p < text_.size() && text_[p] == '-';
        if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
        const std::size_t digits = p;
        int64_t value = 0;
        for (; p < text_.size() && text_[p] >= '0' && text_[p] <= '9'; ++p)
            value = std::min<int64_t>(value * 10 + (text_[p] - '0'), int64_t(INT32_MAX) + 1);
        if (p == digits) return std::nullopt;
        pos_ = p;
        if (negative) value = -value;
        return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
    }

    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }

  private:
    void SkipSpace() {
        while (pos_ < text_.size() && IsConfigSpace(text_[pos_])) ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool CopyWord(std::string_view word, char (&out)[kTess1WordSize]) {
    if (word.size() >= kTess1WordSize) return false;
    if (!word.empty()) std::memcpy(out, word.data(), word.size());
    out[word.size()] = '\0';
    return true;
}

}  // namespace

std::vector<Tess1Line> ParseTess1Config(std::string_view text, std::vector<std::string>* refused) {
    std::vector<Tess1Line> lines;
    Tess1Scanner scan(text);
    while (!scan.AtEnd()) {
        const std::string_view first = scan.Word();
        const std::string_view second = scan.Word();
        const std::optional<int32_t> number = scan.Number();
        // "end" is the first test of an entry, whatever follows it.
        if (first == "end") break;
        Tess1Line l{};
        l.number = number.value_or(0);
        if (!CopyWord(first, l.first) || !CopyWord(second, l.second)) {
            // Cut, the name would open and register another file.
            if (refused) refused->emplace_back(first.size() >= kTess1WordSize ? first : second);
            continue;
        }
        lines.push_back(l);
    }
    return lines;
}

int32_t Tess1WordValue(const char* word) {
    // Leading decimal digits only: "all" and "install" are 0, never a width.
    int64_t value = 0;
    for (const char* p = word; *p >= '0' && *p <= '9'; ++p) value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
    return static_cast<int32_t>(value);
}

}  // namespace tess
