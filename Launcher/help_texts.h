// The five topics of the help viewer.
#pragma once

namespace launcher {

extern const char* const kHelpRunning;
extern const char* const kHelpQcrRoom;
extern const char* const kHelpOptions;
extern const char* const kHelpSimulator;
extern const char* const kHelpTroubleshooting;

}  // namespace launcher
