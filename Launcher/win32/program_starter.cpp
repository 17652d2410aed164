#include "program_starter.h"

#include <windows.h>

#include <string>

namespace launcher::win32 {

bool StartProgram(const char* program, StartWindow window) {
    if (!program || !IsPlainProgramName(program)) return false;
    // By its bare name, which the system completes with the working folder: a folder path
    // fetched in the ANSI code page would be wrong where the folder's name holds
    // characters that the code page lacks.
    const DWORD attributes = GetFileAttributesA(program);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = window == StartWindow::NormalWithFocus ? SW_SHOWNORMAL : SW_SHOWMINIMIZED;
    PROCESS_INFORMATION started{};
    // The program's name as its whole command line: no arguments. With the name given as
    // the application, no search path is tried.
    std::string commandLine = "\"" + std::string(program) + "\"";
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return false;
    // The started program may take the foreground from the launcher.
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

}  // namespace launcher::win32
