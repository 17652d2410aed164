// A printf-like formatter for texts that come from data files and take one integer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tess {

// Writes `format` into `out` (capacity `size`, always NUL-terminated when size > 0) with
// `value` as the argument of its first integer conversion (d, i, u, x, X, o with flags
// "-+ #0", a width and a precision; length modifiers h, hh, l, ll are accepted and ignored,
// the value stays 32-bit). "%%" gives one "%". Every other '%' sequence, and any integer
// conversion after the first, is copied literally, so a data file can never make the
// formatter read a missing argument. Returns the number of characters written.
size_t FormatWithOneInt(char* out, size_t size, const char* format, int32_t value);

// The same, into a string limited to `maxLength` characters.
std::string FormatWithOneInt(const char* format, int32_t value, size_t maxLength = 255);

}  // namespace tess
