#include <windows.h>

#include "main_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    launcher::win32::MainWindow main;
    if (!main.Hwnd()) {
        // No launcher to show: the player is told rather than left with nothing on screen.
        launcher::win32::SayFormNotOpened(nullptr, main.Layout(), main.Layout().caption);
        return 1;
    }
    ShowWindow(main.Hwnd(), SW_SHOWNORMAL);
    UpdateWindow(main.Hwnd());
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Tab, the arrow keys and Space move among and press the active form's controls.
        if (HWND active = GetActiveWindow(); active && IsDialogMessageA(active, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
