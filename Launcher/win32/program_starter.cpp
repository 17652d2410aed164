#include "program_starter.h"

#include <windows.h>

#include <string>

namespace launcher::win32 {

bool StartProgram(const char* program, StartWindow window) {
    if (!program || !IsPlainProgramName(program)) return false;
    char folder[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) return false;
    std::string path(folder, n);
    if (path.back() != '\\') path.push_back('\\');
    path += program;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = window == StartWindow::NormalWithFocus ? SW_SHOWNORMAL : SW_SHOWMINIMIZED;
    PROCESS_INFORMATION started{};
    // The program's own path as its whole command line: no arguments.
    std::string commandLine = "\"" + path + "\"";
    if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                        &started))
        return false;
    // The started program may take the foreground from the launcher.
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

}  // namespace launcher::win32
