// The extension's debug log, "ts_debug.txt" in the game folder: where the boundary between
// host code and the handlers says what went wrong, since the game shows no standard error.
#pragma once

namespace tess::host {

// Appends one formatted line (at most 511 characters; a longer one is cut, its line end
// kept). Best effort: when the log cannot be opened, or memory is too short to open it, the
// line is dropped. Never throws, so it may run where nothing may leave (a catch at the
// boundary, a fault that ends the process).
void LogDebugLine(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

}  // namespace tess::host
