#include "hint_windows.h"

namespace launcher::win32 {

HintWindow::HintWindow(HintId id, HWND owner, std::function<void()> closed)
    : Form(HintForm(id), owner), closed_(std::move(closed)) {
    Build();
}

void HintWindow::OnClose() {
    // Closing destroys the hint; the next click of its button makes a new one.
    HideModal();
    DestroyWindow(Hwnd());
}

void HintWindow::OnDestroyed() {
    if (closed_) {
        auto closed = std::move(closed_);
        closed_ = nullptr;
        closed();
    }
}

}  // namespace launcher::win32
