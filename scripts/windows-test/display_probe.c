/* A window on the X server Wine was given: created, shown, its messages pumped, and the
 * screen of the size named on the command line (a virtual desktop's, when run in one). */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static int failures;

static void check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

static LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, msg, wp, lp);
}

int main(int argc, char** argv) {
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "display_probe";
    check(RegisterClassA(&wc) != 0, "a window class");
    HWND w = CreateWindowA("display_probe", "display probe", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, NULL,
                           NULL, wc.hInstance, NULL);
    check(w != NULL, "a window");
    if (w) {
        ShowWindow(w, SW_SHOW);
        UpdateWindow(w);
        MSG m;
        for (int i = 0; i < 20; ++i) {
            while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            Sleep(10);
        }
        check(IsWindowVisible(w), "the window is shown");
        DestroyWindow(w);
    }
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    printf("screen %dx%d\n", width, height);
    if (argc > 1) {
        char want[32];
        snprintf(want, sizeof want, "%dx%d", width, height);
        check(strcmp(want, argv[1]) == 0, "the screen has the size asked for");
    }
    printf("%d failure(s)\n", failures);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
    return failures ? 1 : 0;
}
