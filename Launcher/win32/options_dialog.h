// The options dialog "Options" on Win32: the core's rows as controls, the choices read
// from and written into them, the panel rule, OK, Cancel and the hint windows.
#pragma once

#include <array>
#include <memory>

#include "hint_windows.h"
#include "option_files.h"
#include "win_forms.h"

namespace launcher::win32 {

class OptionsDialog : public Form {
  public:
    // Creating the dialog is its load: fills the mode list, reads the option files back.
    explicit OptionsDialog(HWND owner);
    ~OptionsDialog() override;

    OptionSettings Settings() const;
    void ApplySettings(const OptionSettings& s);
    void RefreshPanels();
    // False, after saying why, when a size box cannot be written or a file could not be;
    // false and silent when the dialog could not be made (Main says so).
    bool WriteOptionFiles();
    void ToggleHint(HintId id);
    HWND Hint(HintId id) const;

  protected:
    void OnControl(const ControlLayout& row, HWND control, int code) override;
    void OnClose() override;

  private:
    void Load();
    void OnOk();
    void OnCancel();
    void OnWindowedClick();
    void OnOption7Click();
    void OnModesClick();
    bool Checked(const char* name) const;
    void SetChecked(const char* name, bool on);
    std::string Text(const char* name) const;
    void SetText(const char* name, const std::string& utf8);
    std::string ListText(const char* name) const;
    void SelectListText(const char* name, const std::string& text);
    int Position(const char* name) const;
    void SetPosition(const char* name, int position);
    void Tell(const std::string& text);

    std::array<std::unique_ptr<HintWindow>, kHintCount> hints_;
    // A hint whose window is gone, kept until no call of its own is running.
    std::unique_ptr<HintWindow> closedHint_;
};

}  // namespace launcher::win32
