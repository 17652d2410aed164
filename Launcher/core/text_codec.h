// The name text of "ts_options.cfg": Windows-1252 in the file, UTF-8 in the launcher.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace launcher {

// The byte that stands for a blank inside the user name ("°" in Windows-1252).
inline constexpr char kSpaceMark = '\xB0';

// The extension's record holds the name with its two double quotes in 255 characters.
inline constexpr std::size_t kMaxUserNameBytes = 253;

// Windows-1252 <-> UTF-8. Characters that the code page lacks become "?".
std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view bytes);

// The name as the record carries it: Windows-1252, blanks as the SpaceMark, double
// quotes and control characters dropped, at most kMaxUserNameBytes bytes.
std::string EncodeUserName(std::string_view utf8);
// And back: SpaceMarks become blanks.
std::string DecodeUserName(std::string_view bytes);

}  // namespace launcher
