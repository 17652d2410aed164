/*
 * Builds the uninstall confirmation and handles its buttons. Yes starts the uninstall program
 * minimised, hides the form and warns over the owner if the start failed; Hide only hides the
 * form.
 */
#include "uninst_confirm.h"

#include "program_starter.h"

namespace launcher::win32 {

UninstConfirm::UninstConfirm(HWND owner) : Form(UninstConfirmForm(), owner) { Build(); }

void UninstConfirm::ShowModeless() {
    // Centring only when hidden keeps the place of a form already on screen.
    if (!IsShown()) Centre();
    ShowWindow(Hwnd(), SW_SHOW);
    SetForegroundWindow(Hwnd());
}

void UninstConfirm::OnControl(const ControlLayout& row, HWND, int code) {
    if (code != BN_CLICKED) return;
    if (row.handler == Handler::UninstallYes) {
        const bool started = StartProgram(kUninstallProgram, StartWindow::MinimisedWithFocus);
        ShowWindow(Hwnd(), SW_HIDE);
        // The launcher keeps running either way; a failed start is said over the main window.
        if (!started)
            MessageBoxA(GetWindow(Hwnd(), GW_OWNER), StartFailedMessage(kUninstallProgram).c_str(), Layout().caption,
                        MB_OK | MB_ICONWARNING);
    } else if (row.handler == Handler::Hide) {
        ShowWindow(Hwnd(), SW_HIDE);
    }
}

}  // namespace launcher::win32
