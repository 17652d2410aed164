/* Stands in for "tessaral.exe" and "Tessaral_uninst.exe": appends its own file name and
 * the window state it was asked for to "started.txt" in its working folder, then exits. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    const char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    FILE* f = fopen("started.txt", "ab");
    if (!f) return 1;
    fprintf(f, "%s %s args=[%s]\r\n", name,
            show == SW_SHOWMINIMIZED ? "minimised" : show == SW_SHOWNORMAL ? "normal" : "other",
            commandLine ? commandLine : "");
    fclose(f);
    return 0;
}
