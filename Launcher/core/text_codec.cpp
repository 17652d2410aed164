/*
 * Converts between UTF-8 and Windows-1252 and encodes the user name for the record. Both
 * directions pass through code points. DecodeUtf8 turns the text into code points, and each one is
 * then mapped to a byte or to "?"; AppendUtf8 handles the way back. Cp1252 wraps the two free
 * functions as the CodePage that Windows1252 returns. EncodeUserName filters, encodes and caps the
 * name one character at a time through any CodePage, and DecodeUserName undoes only the space
 * marking.
 */
#include "text_codec.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace launcher {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned bytes, which Windows maps
// to the C1 control of the same number.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t Cp1252ToCodePoint(unsigned char b) {
    // Below 0x80, and from 0xA0 to 0xFF, each byte equals its code point.
    if (b < 0x80 || b >= 0xA0) return b;
    char32_t cp = kCp1252High[b - 0x80];
    return cp ? cp : b;
}

// The byte for a code point, or nothing when the code page lacks it.
std::optional<unsigned char> CodePointToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        // Unassigned entries stand for the code point of the same number, so such bytes survive a
        // round trip.
        char32_t mapped = kCp1252High[i] ? kCp1252High[i] : static_cast<char32_t>(0x80 + i);
        if (mapped == cp) return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

constexpr char32_t kBadCodePoint = 0xFFFD;

// Decodes UTF-8; a malformed sequence yields kBadCodePoint for its first byte.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());  // at most one code point a byte
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte sets the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and
        // 11110xxx four. A continuation byte or a byte from 0xF8 up in lead position is malformed.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        // The sequence's last byte is at i + extra, which must be inside the text; a sequence cut
        // off at the end is malformed.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            out.push_back(kBadCodePoint);
            // Only the lead byte is consumed, so each following byte is decoded afresh; a stray
            // continuation byte gives another replacement.
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms are refused by length: C0 80 decodes to 0, below the 0x80 that two bytes
        // require. Surrogates and values past 0x10FFFF are refused too.
        static constexpr char32_t kMinOf[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMinOf[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kBadCodePoint);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Callers pass either decoded, range-checked code points or Windows-1252 ones, so the four UTF-8
// lengths cover every input.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

class Cp1252 final : public CodePage {
  public:
    std::string FromUtf8(std::string_view utf8) const override { return Utf8ToCp1252(utf8); }
    std::string ToUtf8(std::string_view bytes) const override { return Cp1252ToUtf8(bytes); }
};

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    for (char32_t cp : DecodeUtf8(utf8)) {
        std::optional<unsigned char> b = CodePointToCp1252(cp);
        // A replacement code point from malformed UTF-8 is not in the code page, so it becomes "?"
        // as well.
        out.push_back(b ? static_cast<char>(*b) : '?');
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

const CodePage& Windows1252() {
    // A function-local static: a single instance is built on the first call and shared afterwards.
    static const Cp1252 page;
    return page;
}

std::string EncodeUserName(std::string_view utf8, const CodePage& page) {
    std::string out;
    std::string one;
    for (char32_t cp : DecodeUtf8(utf8)) {
        // A quote would end the record's name early; control characters would split it.
        if (cp == '"' || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) continue;
        one.clear();
        // A blank becomes kSpaceMark, which DecodeUserName turns back into a blank.
        if (cp == ' ') {
            one.push_back(kSpaceMark);
        } else {
            std::string piece;
            // Each character is encoded alone, so the cap below can be checked one whole character
            // at a time.
            AppendUtf8(piece, cp == kBadCodePoint ? U'?' : cp);
            one = page.FromUtf8(piece);
        }
        // Checking before appending keeps any character from being cut. The loop stops at the
        // first character that does not fit: 252 bytes plus a 2-byte character stops at 252, and
        // no later, shorter character is squeezed in.
        if (out.size() + one.size() > kMaxUserNameBytes) break;
        out += one;
    }
    return out;
}

std::string DecodeUserName(std::string_view bytes, const CodePage& page) {
    std::string plain(bytes);
    // Every kSpaceMark byte becomes a blank before the code page converts the rest.
    std::replace(plain.begin(), plain.end(), kSpaceMark, ' ');
    return page.ToUtf8(plain);
}

}  // namespace launcher
