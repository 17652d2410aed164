/*
 * Line readers for the option files. They extract words, ignoring everything after "//". A
 * delimited-item reader walks a text split at commas, CR, LF or CR LF, and handles items in double
 * quotes. Two helpers read and normalise numbers. NextDelimitedItem is the shared step:
 * ReadDelimitedItems and LeadingItems loop it with a position the caller keeps between calls.
 */
#include "option_items.h"

#include <charconv>
#include <cmath>

namespace launcher {
namespace {

// A lone "/" also ends a word, not only a "//" comment.
bool IsWordChar(char c) { return c != ' ' && c != '/' && c != '\t'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The part of a line in front of its comment.
std::string_view BeforeComment(std::string_view text) {
    std::size_t cut = text.find("//");
    return cut == std::string_view::npos ? text : text.substr(0, cut);
}

}  // namespace

std::string_view TrimBlanks(std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

std::string_view FirstWordOf(std::string_view text) {
    std::string_view t = BeforeComment(text);
    // Example: "  width 1024 // px" loses its comment, skips the leading blanks and yields
    // "width".
    std::size_t start = 0;
    while (start < t.size() && !IsWordChar(t[start])) ++start;
    std::size_t end = start;
    while (end < t.size() && IsWordChar(t[end])) ++end;
    return t.substr(start, end - start);
}

std::string_view LastWordOf(std::string_view text) {
    std::string_view t = BeforeComment(text);
    std::size_t end = t.size();
    while (end > 0 && !IsWordChar(t[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && IsWordChar(t[start - 1])) --start;
    return t.substr(start, end - start);
}

std::string FirstWord(std::string_view text) { return std::string(FirstWordOf(text)); }

std::string LastWord(std::string_view text) { return std::string(LastWordOf(text)); }

// Every item is a run of the text, so none is copied.
bool NextDelimitedItem(std::string_view text, std::size_t& pos, std::string_view& item) {
    const std::size_t n = text.size();
    // A text ending in a delimiter yields no empty last item, but ",," in the middle yields an
    // empty one; an empty text yields no items.
    if (pos >= n) return false;
    while (pos < n && IsBlank(text[pos])) ++pos;
    if (pos < n && text[pos] == '"') {
        std::size_t close = text.find('"', pos + 1);
        // An unclosed quote takes the rest of the text as the item.
        if (close == std::string_view::npos) close = n;
        // Quoted items are not trimmed, so blanks inside the quotes stay.
        item = text.substr(pos + 1, close - pos - 1);
        // When the quote was unclosed, close is n and close + 1 would pass the end; min keeps pos
        // at n.
        pos = std::min(n, close + 1);
        // Whatever follows the closing quote up to the delimiter is dropped.
        while (pos < n && text[pos] != ',' && !IsLineEnd(text[pos])) ++pos;
    } else {
        std::size_t start = pos;
        while (pos < n && text[pos] != ',' && !IsLineEnd(text[pos])) ++pos;
        item = TrimBlanks(text.substr(start, pos - start));
    }
    if (pos < n) {
        // CR LF counts as a single delimiter, so it produces no empty item between the two bytes;
        // a lone CR is a delimiter too.
        if (text[pos] == '\r') {
            ++pos;
            if (pos < n && text[pos] == '\n') ++pos;
        } else {
            ++pos;  // a comma or an LF
        }
    }
    return true;
}

std::vector<std::string> ReadDelimitedItems(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    std::string_view item;
    while (NextDelimitedItem(text, pos, item)) items.emplace_back(item);
    return items;
}

std::optional<double> ParseNumberItem(std::string_view item) {
    item = TrimBlanks(item);
    // from_chars does not accept a leading "+", so it is removed here; "+-1" is refused.
    if (!item.empty() && item.front() == '+') {
        item.remove_prefix(1);
        if (!item.empty() && item.front() == '-') return std::nullopt;
    }
    // Digits must start it (after a sign), so "inf", "nan" and hexadecimal are no numbers.
    std::size_t first = !item.empty() && item.front() == '-' ? 1 : 0;
    // Skipping the point first lets ".5" and "-.5" pass the digit check, while "." and "-" alone
    // fail.
    if (first < item.size() && item[first] == '.') ++first;
    if (first >= item.size() || item[first] < '0' || item[first] > '9') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The parse must use up the whole item, so "1x" is refused. An out-of-range value gives an
    // error code and is refused as well.
    if (ec != std::errc() || end != item.data() + item.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string LeadingNumberText(std::string_view v) {
    std::size_t i = 0;
    while (i < v.size() && IsBlank(v[i])) ++i;
    bool negative = false;
    // A "+" is consumed and dropped; only "-" is remembered.
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    std::string whole;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
        // Leading zeros are skipped until the first other digit: "007" gives "7", and "0" leaves
        // whole empty, which becomes "0" below.
        if (!(whole.empty() && v[i] == '0')) whole.push_back(v[i]);
        ++i;
    }
    std::string fraction;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') fraction.push_back(v[i++]);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    if (whole.empty()) whole = "0";
    std::string out = whole;
    if (!fraction.empty()) out += "." + fraction;
    // This keeps "-0.0" from turning into "-0".
    if (negative && out != "0") out.insert(out.begin(), '-');
    return out;
}

}  // namespace launcher
