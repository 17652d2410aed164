#include <windows.h>

#include "main_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    launcher::win32::MainWindow main;
    if (!main.Hwnd()) return 1;
    ShowWindow(main.Hwnd(), SW_SHOWNORMAL);
    UpdateWindow(main.Hwnd());
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
