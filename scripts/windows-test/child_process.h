/* For the Windows test programs (C and C++): the program itself run again with one argument,
 * in a child process, for a case that ends the process. */
#pragma once

#include <stdio.h>
#include <windows.h>

/* The child's exit code; 4 when it had not ended after two minutes (then it is ended), 0 when
 * it could not be started. */
static inline DWORD run_self_with(const char* argument) {
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, sizeof self);
    char command[MAX_PATH + 64];
    snprintf(command, sizeof command, "\"%s\" %s", self, argument);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    DWORD code = 0;
    if (CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &code);
        else
            TerminateProcess(pi.hProcess, 4);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return code;
}
