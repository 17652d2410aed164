// Fiction texts: loading, display hook and their script operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/frame.h"

namespace tess {

// Push-ret at 0x493349 to FictionFrameHook, FictionNumber := -1, then InstallFictionOpcodes.
void InstallFictionHooks();
// Push-ret at 0x485015 to FictionOpcodeDispatch.
void InstallFictionOpcodes();

// Site 0x493349.
uint32_t FictionFrameHook(host::HostFrame& f);
// What its push-ret covered: compare [EDI+0x54] with -1 and branch on it (0x4933cc when
// equal, else 0x49334f).
uint32_t FictionFrameCovered(host::HostFrame& f);
// Site 0x485015.
uint32_t FictionOpcodeDispatch(host::HostFrame& f);

// The number of the text to show; -1 shows nothing.
extern int32_t FictionNumber;
// The number of the held text, -1 when none is held.
extern int32_t LoadedFictionNumber;

// The file name of a text: "fiction\%08d.txt".
std::string FictionFileName(int32_t number);
// The whole text: the first registered archive member of that name whose archive opens
// (read no further than its size and the archive's end), else the loose file. Empty
// when found nowhere.
std::optional<std::string> LoadFictionText(int32_t number);
// The held text, or null.
const char* HeldFictionText();

// Loads when the number changed and draws the held text into TextBox.
void DrawFiction();

// Script operations of the fiction texts.
inline constexpr uint32_t kOpShowFiction = 0x95beba04;
inline constexpr uint32_t kOpSetTextVariable = 0x68a09108;
inline constexpr uint32_t kOpSetTextBox = 0x2e134810;
inline constexpr uint32_t kOpSetFixedTextPosition = 0x6bb6180c;

// Load state: nothing shown, nothing held (for tests).
void ResetFiction();

}  // namespace tess
