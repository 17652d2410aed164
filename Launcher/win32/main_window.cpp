#include "main_window.h"

#include "program_starter.h"

namespace launcher::win32 {

MainWindow::MainWindow() : Form(MainForm(), nullptr) {
    Build();
    if (Hwnd()) Centre();
}

MainWindow::~MainWindow() = default;

void MainWindow::OnControl(const ControlLayout& row, HWND, int code) {
    if (code != BN_CLICKED) return;
    switch (row.handler) {
        case Handler::Play:
            Play();
            break;
        case Handler::ShowOptions:
            if (!options_) options_ = std::make_unique<OptionsDialog>(Hwnd());
            options_->ShowModal(Hwnd());
            break;
        case Handler::ShowHelp:
            if (!trouble_) trouble_ = std::make_unique<Trouble>(Hwnd());
            trouble_->ShowModal(Hwnd());
            break;
        case Handler::ShowUninstall:
            if (!confirm_) confirm_ = std::make_unique<UninstConfirm>(Hwnd());
            confirm_->ShowModeless();
            break;
        case Handler::Exit:
            End();
            break;
        default:
            break;
    }
}

void MainWindow::Play() {
    if (StartProgram(kGameProgram, StartWindow::NormalWithFocus)) {
        End();
        return;
    }
    MessageBoxA(Hwnd(), StartFailedMessage(kGameProgram).c_str(), Layout().caption, MB_OK | MB_ICONWARNING);
}

void MainWindow::OnClose() { End(); }

void MainWindow::End() {
    // Every window closes with the main one; the message loop then ends the process.
    ShowWindow(Hwnd(), SW_HIDE);
    PostQuitMessage(0);
}

}  // namespace launcher::win32
