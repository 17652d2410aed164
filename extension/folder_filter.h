// The folder-file filter (the host may open only a few kinds of loose file) and the
// debug monitor of one host routine.
#pragma once

#include <cstdint>

#include "host/frame.h"
#include "host/types.h"

namespace tess {

// The host routine that opens a loose file, and the call of it that the filter takes over.
inline constexpr host::Addr kHostOpenFolderFile = 0x436300;
inline constexpr host::Addr kFolderOpenCallOperand = 0x4b23b9;  // rel32 of the E8 at 0x4b23b8
inline constexpr host::Addr kFolderOpenCallReturn = 0x4b23bd;

// folderLogEnabled := n, then the call at 0x4b23b8 is sent to FolderFilter.
void InstallFolderFilter(int32_t n);
int32_t FolderLogEnabled();

// Entered by the host's call at 0x4b23b8; the file name is the first argument of the
// host routine's EBP frame.
uint32_t FolderFilter(host::HostFrame& f);

// 1 for saved games (wsw, wsg, gsw, gsg), "sim" and "ops" files, by the last three
// characters with case ignored; else 0. Logs an allowed name when logging is on.
int IsAllowedFolderFile(const char* name);

// The push-ret at 0x4560c0 to MbmMonitorHook.
void InstallMbmMonitor();
uint32_t MbmMonitorHook(host::HostFrame& f);
// The routine's first instructions, which the push-ret covered: push ebp; mov ebp, esp;
// push esi; mov esi, ecx; then on at 0x4560c6.
uint32_t MbmMonitorCovered(host::HostFrame& f);

// Appends "%s, %d %d %d" for the host record (text at +40, ints at +4, +12, +36).
void WriteMbmLine(host::Addr record);

// Logging off again (tests; the game installs once per process).
void ResetFolderFilter();

}  // namespace tess
