// The host start-up hook: host archives, tess_1.cfg, the data files and the check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/frame.h"

namespace tess {

// Opens the host's archives, reads tess_1.cfg, registers its archives, installs the
// filter and the monitor it asks for, runs the eight data-file readers and the check.
void RunStartup();

// Writes the call form that enters StartupHook when the host starts up.
void InstallStartupHook();

// Entered by the call form at 0x43ac4e; returns to 0x43aca8.
uint32_t StartupHook(host::HostFrame& f);

// The debug log that names the tess_1.cfg entries start-up refused.
inline constexpr const char* kStartupLog = "ts_debug.txt";
// Refused tess_1.cfg entries logged one by one per start; the rest are counted in one line.
inline constexpr std::size_t kMaxRefusedLogLines = 20;

// The number of the last "install mbm_monitor" line (kept, not used further).
int32_t MbmMonitorNumber();

}  // namespace tess
