/*
 * Formats a text from a data file with exactly one 32-bit integer and never reads a second
 * argument. FormatWithOneInt walks the format, copying plain characters and "%%" into a Sink that
 * stops storing one byte short of capacity; at the first integer conversion ParseConversion reads
 * flags, width, precision and ignored length letters, and PutInteger writes sign, prefix, padding
 * and digits in printf order. Later conversions and unknown sequences are copied literally. The
 * string overload formats into a buffer of maxLength + 1 bytes and shrinks it to the count
 * written.
 */
#include "bounded_format.h"

#include <algorithm>
#include <cstring>

namespace tess {

namespace {

// Widths and precisions beyond any buffer the system formats into are clamped; the
// output is cut at the buffer anyway.
constexpr int kMaxField = 512;

// used counts the characters kept; Put stops once used + 1 reaches size, so one byte stays free
// for the terminator, and a size of 0 keeps nothing.
struct Sink {
    char* out;
    size_t size;
    size_t used = 0;
    void Put(char c) {
        if (size != 0 && used + 1 < size) out[used++] = c;
    }
    void Put(const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(s[i]);
    }
    void Repeat(char c, int n) {
        for (int i = 0; i < n; ++i) Put(c);
    }
};

struct Conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    char kind = 0;
    size_t length = 0;  // characters of the whole sequence, '%' included
};

bool IsIntegerKind(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
}

// Parses the sequence starting at the '%' at `p`; kind 0 when it is no integer conversion.
Conversion ParseConversion(const char* p) {
    Conversion c;
    const char* q = p + 1;
    // Flags may repeat and come in any order, so "%-08d" and "%0-8d" parse alike.
    for (;; ++q) {
        if (*q == '-') c.left = true;
        else if (*q == '+') c.plus = true;
        else if (*q == ' ') c.space = true;
        else if (*q == '#') c.alt = true;
        else if (*q == '0') c.zero = true;
        else break;
    }
    while (*q >= '0' && *q <= '9') {
        // Clamped at each digit, so "%99999999999d" gives width 512 instead of overflowing int.
        c.width = std::min(kMaxField, c.width * 10 + (*q - '0'));
        ++q;
    }
    if (*q == '.') {
        ++q;
        c.precision = 0;
        while (*q >= '0' && *q <= '9') {
            c.precision = std::min(kMaxField, c.precision * 10 + (*q - '0'));
            ++q;
        }
    }
    // Skips at most two h or l letters; "%lld" parses to kind 'd' with length 4.
    for (int i = 0; i < 2 && (*q == 'h' || *q == 'l'); ++i) ++q;
    // Any other letter leaves kind 0, and the caller then copies the '%' alone and resumes at the
    // next character.
    if (IsIntegerKind(*q)) {
        c.kind = *q;
        c.length = static_cast<size_t>(q - p) + 1;
    }
    return c;
}

void PutInteger(Sink& sink, const Conversion& c, int32_t value) {
    bool isSigned = c.kind == 'd' || c.kind == 'i';
    uint32_t magnitude;
    const char* sign = "";
    if (isSigned) {
        // Subtracting in unsigned arithmetic gives INT32_MIN a magnitude of 2147483648 without
        // signed overflow.
        magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        if (value < 0) sign = "-";
        else if (c.plus) sign = "+";
        else if (c.space) sign = " ";
    } else {
        magnitude = static_cast<uint32_t>(value);
    }
    unsigned base = (c.kind == 'x' || c.kind == 'X') ? 16 : c.kind == 'o' ? 8 : 10;
    const char* digitsOf = c.kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];
    int n = 0;
    // Digits are stored least significant first and printed in reverse; a magnitude of 0 stores
    // none.
    for (uint32_t m = magnitude; m != 0; m /= base) digits[n++] = digitsOf[m % base];
    // printf: precision 0 with the value 0 prints no digit.
    int precision = c.precision < 0 ? 1 : c.precision;
    // With the default precision 1 and value 0, n is 0 and one '0' is padded in; "%.5d" with 42
    // gives n 2, zeros 3, "00042".
    int zeros = std::max(0, precision - n);
    const char* prefix = "";
    if (c.alt && magnitude != 0 && base == 16) prefix = c.kind == 'X' ? "0X" : "0x";
    // The octal "0" is added only when no leading zero comes from precision padding, so value 0
    // prints "0", not "00".
    if (c.alt && base == 8 && zeros == 0) prefix = "0";
    int body = static_cast<int>(std::strlen(sign) + std::strlen(prefix)) + zeros + n;
    int pad = std::max(0, c.width - body);
    // As in printf, the 0 flag is ignored with '-' or a precision; "%06d" with -42 puts the sign
    // first and gives "-00042".
    bool zeroPad = c.zero && !c.left && c.precision < 0;
    if (!c.left && !zeroPad) sink.Repeat(' ', pad);
    sink.Put(sign, std::strlen(sign));
    sink.Put(prefix, std::strlen(prefix));
    if (zeroPad) sink.Repeat('0', pad);
    sink.Repeat('0', zeros);
    while (n > 0) sink.Put(digits[--n]);
    if (c.left) sink.Repeat(' ', pad);
}

}  // namespace

size_t FormatWithOneInt(char* out, size_t size, const char* format, int32_t value) {
    Sink sink{out, size};
    bool used = false;
    if (format) {
        for (const char* p = format; *p;) {
            if (*p != '%') {
                sink.Put(*p++);
                continue;
            }
            if (p[1] == '%') {
                sink.Put('%');
                p += 2;
                continue;
            }
            // After the first conversion every sequence parses as kind 0 and is copied literally.
            Conversion c = used ? Conversion{} : ParseConversion(p);
            if (c.kind == 0) {
                sink.Put(*p++);
                continue;
            }
            PutInteger(sink, c, value);
            used = true;
            p += c.length;
        }
    }
    // used is at most size - 1 here, so the terminator always fits.
    if (size != 0) out[sink.used] = '\0';
    return sink.used;
}

std::string FormatWithOneInt(const char* format, int32_t value, size_t maxLength) {
    // One byte more than maxLength so maxLength characters plus the terminator fit; resize then
    // drops the unused tail.
    std::string text(maxLength + 1, '\0');
    text.resize(FormatWithOneInt(text.data(), text.size(), format, value));
    return text;
}

}  // namespace tess
