// The uninstall confirmation "UninstConfirm", shown without blocking the main window.
#pragma once

#include "win_forms.h"

namespace launcher::win32 {

class UninstConfirm : public Form {
  public:
    explicit UninstConfirm(HWND owner);
    // Shown, or only brought forward when it is shown already.
    void ShowModeless();

  protected:
    void OnControl(const ControlLayout& row, HWND control, int code) override;
};

}  // namespace launcher::win32
