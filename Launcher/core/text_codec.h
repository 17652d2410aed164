// The name text of "ts_options.cfg": a Windows code page in the file, UTF-8 in the launcher.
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

// The code page that the user name is written in: the system's ANSI code page on
// Windows, Windows-1252 elsewhere.
class CodePage {
  public:
    virtual ~CodePage() = default;
    // UTF-8 text as the code page's bytes; a character that it lacks becomes "?".
    virtual std::string FromUtf8(std::string_view utf8) const = 0;
    virtual std::string ToUtf8(std::string_view bytes) const = 0;
};
const CodePage& Windows1252();

// The name as the record carries it: in the code page, each blank as the SpaceMark byte,
// double quotes and control characters dropped, at most kMaxUserNameBytes bytes (never
// part of a character).
std::string EncodeUserName(std::string_view utf8, const CodePage& page = Windows1252());
// And back: SpaceMark bytes become blanks, as the extension reads them.
std::string DecodeUserName(std::string_view bytes, const CodePage& page = Windows1252());

}  // namespace launcher
