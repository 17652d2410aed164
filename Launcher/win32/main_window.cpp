#include "main_window.h"

#include <string>

#include "program_starter.h"

namespace launcher::win32 {
namespace {

// The form, made on first use. One that the system would not make (its window or any of
// its controls) is said over Main and not kept, so that Main stays usable and the next
// click tries again; null then.
template <class F>
F* Opened(std::unique_ptr<F>& form, const Form& main) {
    if (!form) form = std::make_unique<F>(main.Hwnd());
    if (form->Hwnd()) return form.get();
    SayFormNotOpened(main.Hwnd(), form->Layout(), main.Layout().caption);
    form.reset();
    return nullptr;
}

}  // namespace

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
            if (OptionsDialog* options = Opened(options_, *this)) options->ShowModal(Hwnd());
            break;
        case Handler::ShowHelp:
            if (Trouble* help = Opened(trouble_, *this)) help->ShowModal(Hwnd());
            break;
        case Handler::ShowUninstall:
            if (UninstConfirm* confirm = Opened(confirm_, *this)) confirm->ShowModeless();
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
