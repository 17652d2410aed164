// What every Win32 form of the launcher shares: one window class for the forms, one for
// the frames that hold controls, the controls made from the core's rows, fonts at the
// system's DPI, and the fixed borders without control boxes.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "form_layouts.h"
#include "text_codec.h"

namespace launcher::win32 {

// The system's dots per inch, and twips at it.
int SystemDpi();
int Px(int twips);

// The font of a row, made once per distinct font.
HFONT FormFont(const FontChoice& choice);

// A Windows code page by its number (CP_ACP: the system's ANSI code page), through the
// system's own conversion; characters that it lacks become "?", not a look-alike.
class WindowsCodePage final : public CodePage {
  public:
    explicit WindowsCodePage(UINT number) : number_(number) {}
    std::string FromUtf8(std::string_view utf8) const override;
    std::string ToUtf8(std::string_view bytes) const override;

  private:
    UINT number_;
};
// The code page of the controls' text, and so of the user name in "ts_options.cfg".
const CodePage& SystemAnsiCodePage();

// Text between the controls (ANSI code page) and the core (UTF-8).
std::string Utf8FromAnsi(std::string_view ansi);
std::string AnsiFromUtf8(std::string_view utf8);
std::string WindowText(HWND hwnd);
void SetWindowTextUtf8(HWND hwnd, std::string_view utf8);

// Tells the player that a form the system would not make (its window or one of its
// controls) could not be opened, in a message box over `owner` titled `title`.
void SayFormNotOpened(HWND owner, const FormLayout& form, const char* title);

// A top-level form built from its rows. The class routes every control's events to
// OnControl with the control's row, whatever frame the control lies in.
class Form {
  public:
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND Hwnd() const { return hwnd_; }
    const FormLayout& Layout() const { return layout_; }
    // A control by its name in the rows ("Command1", "Label5(9)"); null when absent.
    HWND Control(std::string_view name) const;
    const ControlLayout* RowOf(HWND control) const;
    // A control's tool tip, empty when it has none.
    std::string ToolTipText(HWND control) const;

    bool IsShown() const { return hwnd_ && IsWindowVisible(hwnd_); }
    // Centred on the screen, outer frame measured; nothing without a window.
    void Centre();
    // Shown modally over `owner` (centred, or where it was put): every other form of the
    // launcher takes no input until HideModal. A form without a window disables nothing.
    void ShowModal(HWND owner, bool centre = true);
    void HideModal();

  protected:
    Form(const FormLayout& layout, HWND owner);
    // Creates the window and its controls; derived constructors call it first. When the
    // window or any of its controls cannot be made, the form keeps no window (Hwnd null).
    void Build();

    virtual void OnControl(const ControlLayout& row, HWND control, int code) = 0;
    // The form's close (the keyboard's close command, a close box); hides by default.
    virtual void OnClose();
    virtual void OnDestroyed() {}

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    HWND Create(const ControlLayout& row, HWND parent, int id);
    // The window and its controls destroyed without a message to the form.
    void Discard();
    void AddToolTip(HWND control, const char* utf8);

    const FormLayout& layout_;
    HWND owner_;
    HWND hwnd_ = nullptr;
    HWND toolTip_ = nullptr;
    HWND modalOwner_ = nullptr;
    bool modal_ = false;
    // The forms this one disabled when it was shown modally.
    std::vector<HWND> disabled_;
    std::map<std::string, HWND, std::less<>> controls_;
    std::map<HWND, const ControlLayout*> rows_;
};

// Sends a button's click to its form, as a click of the mouse does.
void ClickControl(HWND control);

// Test seam: a control of a form for which it answers true is refused while it is being
// created, so that CreateWindowExA fails for it as when the system cannot make its window
// (its class is missing, no more windows can be made). Null: every control is created.
using ControlRefusal = bool (*)(const FormLayout& form, const ControlLayout& row);
void SetControlRefusal(ControlRefusal refuse);

// Test seam: a form for which it answers true is refused by its own window procedure, so
// that CreateWindowExA fails for it as when the system can make no more windows. Null:
// every form is created.
using FormRefusal = bool (*)(const FormLayout& form);
void SetFormRefusal(FormRefusal refuse);

}  // namespace launcher::win32
