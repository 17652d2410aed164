// The five topics of the help viewer, as broken by hand at about 65 characters.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

extern const char* const kHelpRunning;
extern const char* const kHelpQcrRoom;
extern const char* const kHelpOptions;
extern const char* const kHelpSimulator;
extern const char* const kHelpTroubleshooting;

// A topic for a box that wraps to its own width: the hand-made breaks inside a paragraph,
// a list item or a question or answer become blanks; the others stay.
std::string ReflowHelpText(std::string_view text);

// LF line breaks as CR LF, as a Windows text box needs them.
std::string WithCrLf(std::string_view text);

}  // namespace launcher
