// The launcher's main window "Main": the title picture and five buttons.
#pragma once

#include <memory>

#include "options_dialog.h"
#include "trouble.h"
#include "uninst_confirm.h"
#include "win_forms.h"

namespace launcher::win32 {

class MainWindow : public Form {
  public:
    MainWindow();
    ~MainWindow() override;

    // The other forms, created on first use and only hidden afterwards; null before, and
    // while their windows could not be made.
    OptionsDialog* Options() const { return options_.get(); }
    Trouble* Help() const { return trouble_.get(); }
    UninstConfirm* Confirm() const { return confirm_.get(); }

  protected:
    void OnControl(const ControlLayout& row, HWND control, int code) override;
    // A close by the system ends the launcher as Exit does.
    void OnClose() override;

  private:
    void Play();
    void End();

    std::unique_ptr<OptionsDialog> options_;
    std::unique_ptr<Trouble> trouble_;
    std::unique_ptr<UninstConfirm> confirm_;
};

}  // namespace launcher::win32
