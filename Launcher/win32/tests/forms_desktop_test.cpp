// Every form of the Win32 launcher inside a Wine virtual desktop, opened through its
// buttons' clicks: a picture of the screen for each (Main, Options in both renderers, each
// hint, Trouble on each topic, UninstConfirm) saved as a BMP in the working folder, and the
// rules checked on the real windows: modal forms disable what is behind them, each hint
// lies just below its "?" button with the right edges in line, Trouble reopens on the
// topic shown last. Prints one line per failure and "N failure(s)".
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "hint_placement.h"
#include "main_window.h"

namespace {

using namespace launcher;
using namespace launcher::win32;

int failures = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
}

void Pump(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(20);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The whole screen as a 24-bit BMP.
void Shot(const std::string& name) {
    Pump(600);
    HDC screen = GetDC(nullptr);
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const int stride = (w * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * h);
    GetDIBits(mem, bitmap, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    const std::string path = "desktop_" + name + ".bmp";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, f);
        std::fwrite(&info, sizeof info, 1, f);
        std::fwrite(pixels.data(), 1, pixels.size(), f);
        std::fclose(f);
    } else {
        Check(false, "could not write " + path);
    }
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

void Click(Form& form, const char* name) {
    HWND control = form.Control(name);
    Check(control != nullptr, std::string("no control ") + name + " in " + form.Layout().name);
    if (control) ClickControl(control);
    Pump(200);
}

void ClickLink(Form& form, const char* name) {
    HWND label = form.Control(name);
    SendMessageA(GetParent(label), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(label), STN_CLICKED),
                 reinterpret_cast<LPARAM>(label));
    Pump(200);
}

std::string FileName(const char* caption) {
    std::string out;
    for (const char* c = caption; *c; ++c) out.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
    return out;
}

void CheckHintPlace(OptionsDialog& options, HintId id) {
    HWND hint = options.Hint(id);
    Check(hint && IsWindowVisible(hint), std::string("hint ") + HintForm(id).name + " is not shown");
    if (!hint) return;
    const HintButtonRow* row = nullptr;
    for (const HintButtonRow& r : HintButtons())
        if (r.hint == id) row = &r;
    const ControlLayout* frame = FindControl(options.Layout(), row->frame);
    const ControlLayout* button = FindControl(options.Layout(), row->button);
    RECT dialog, outer;
    GetWindowRect(options.Hwnd(), &dialog);
    GetWindowRect(hint, &outer);
    const int wantTop = dialog.top + Px(frame->top) + Px(button->top) + Px(button->height) + Px(kHintGapTwips);
    const int wantRight = dialog.left + Px(frame->left) + Px(button->left) + Px(button->width);
    Check(outer.top == wantTop && outer.right == wantRight,
          std::string(HintForm(id).name) + " at right " + std::to_string(outer.right) + ", top " +
              std::to_string(outer.top) + "; expected " + std::to_string(wantRight) + ", " + std::to_string(wantTop));
    Check(!IsWindowEnabled(options.Hwnd()), std::string("the dialog takes input under ") + HintForm(id).name);
}

void ShowAndCloseHint(OptionsDialog& options, HintId id) {
    options.ToggleHint(id);
    Pump(300);
    CheckHintPlace(options, id);
    Shot(std::string("hint_") + FileName(HintForm(id).caption));
    SendMessageA(options.Hint(id), WM_CLOSE, 0, 0);
    Pump(200);
    Check(options.Hint(id) == nullptr, std::string(HintForm(id).name) + " was not destroyed by its close box");
    Check(IsWindowEnabled(options.Hwnd()) != FALSE, "the dialog stays disabled after a hint closed");
}

}  // namespace

int main() {
    {
        MainWindow main;
        Check(main.Hwnd() != nullptr, "no main window");
        if (!main.Hwnd()) return 1;
        ShowWindow(main.Hwnd(), SW_SHOWNORMAL);
        Shot("main");

        Click(main, "Setupbutt");
        OptionsDialog* options = main.Options();
        Check(options && options->IsShown(), "Options is not shown");
        Check(!IsWindowEnabled(main.Hwnd()), "the main window takes input under Options");
        Shot("options");
        for (HintId id : {HintId::OpenGL, HintId::UpscaledMode, HintId::SoundSkip, HintId::WebScoreboard})
            ShowAndCloseHint(*options, id);
        SendMessageA(options->Control("OptionDirectX"), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(options->Control("OptionOpenGL"), BM_SETCHECK, BST_UNCHECKED, 0);
        Click(*options, "OptionDirectX");
        Shot("options_directx");
        ShowAndCloseHint(*options, HintId::ZBuffer32);
        Click(*options, "Command2");
        Check(!options->IsShown(), "Cancel did not hide Options");
        Check(IsWindowEnabled(main.Hwnd()) != FALSE, "the main window stays disabled after Cancel");

        Click(main, "Command3");
        Trouble* help = main.Help();
        Check(help && help->IsShown(), "Trouble is not shown");
        Check(!IsWindowEnabled(main.Hwnd()), "the main window takes input under Trouble");
        Shot("trouble_RunningLabel");
        for (const char* label : {"QCRLabel", "Options", "SimLabel", "TroubleLabel"}) {
            ClickLink(*help, label);
            Shot(std::string("trouble_") + label);
        }
        Click(*help, "Command1");
        Check(!help->IsShown(), "Done did not hide Trouble");
        Click(main, "Command3");
        Check(IsWindowVisible(help->Control("TroubleFrame")) && !IsWindowVisible(help->Control("RunningFrame")),
              "Trouble did not reopen on the topic shown last");
        Click(*help, "Command1");

        Click(main, "Command1");
        UninstConfirm* confirm = main.Confirm();
        Check(confirm && confirm->IsShown(), "UninstConfirm is not shown");
        Check(IsWindowEnabled(main.Hwnd()) != FALSE, "UninstConfirm blocks the main window");
        Shot("uninst_confirm");
        Click(*confirm, "Command2");
        Check(!confirm->IsShown(), "No did not hide UninstConfirm");
    }
    std::printf("%d failure(s)\n", failures);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
    return failures ? 1 : 0;
}
