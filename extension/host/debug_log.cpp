#include "host/debug_log.h"

#include <cstdarg>
#include <cstdio>

#include "tess/game_files.h"

namespace tess::host {

void LogDebugLine(const char* format, ...) noexcept {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) >= sizeof line) line[sizeof line - 2] = '\n';
    try {
        // Opening a game file allocates (the name's parts, its wide form); the line is
        // formatted already, so a failure here loses only the line.
        GameFile log = OpenGameFile("ts_debug.txt", "at");
        if (log) std::fputs(line, log.get());
    } catch (...) {
    }
}

}  // namespace tess::host
