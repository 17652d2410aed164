// Starts a program of the working folder with CreateProcessA.
#pragma once

#include "starts.h"

namespace launcher::win32 {

// Starts the program (a fixed bare name, resolved in the working folder, no arguments)
// without waiting for it; false when it does not exist there or did not start.
bool StartProgram(const char* program, StartWindow window);

}  // namespace launcher::win32
