/*
 * Checks that a program name is a bare file name, and words the message shown when starting a
 * program failed.
 */
#include "starts.h"

namespace launcher {

bool IsPlainProgramName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::string StartFailedMessage(std::string_view program) {
    std::string text = "Could not start \"" + std::string(program) + "\".";
    // Only the game gets the extra advice about the folder.
    if (program == kGameProgram)
        text += " Check that the launcher is in the game folder and the game is installed.";
    return text;
}

}  // namespace launcher
