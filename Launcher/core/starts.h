// The two programs the launcher starts, by fixed names of its working folder.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

inline constexpr const char* kGameProgram = "tessaral.exe";
inline constexpr const char* kUninstallProgram = "Tessaral_uninst.exe";

// The window the started program is asked to open with.
enum class StartWindow { NormalWithFocus, MinimisedWithFocus };

// A bare file name: no folder, no drive, nothing a search path or shell could widen.
bool IsPlainProgramName(std::string_view name);

// What the launcher says when a start failed; it stays open after it.
std::string StartFailedMessage(std::string_view program);

}  // namespace launcher
