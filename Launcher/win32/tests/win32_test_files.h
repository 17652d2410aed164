// What the Win32 launcher's test programs share: a file's bytes, and the pending messages run.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace launcher::win32::testing {

// The file's bytes, or "<missing>".
inline std::string ReadBytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace launcher::win32::testing
