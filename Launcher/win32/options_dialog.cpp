/*
 * Maps each OptionSettings field onto a named control. Settings reads every field from the
 * controls and ApplySettings writes every field back, so the controls hold the state. The
 * constructor builds the form, fills the combo boxes and slider ranges, applies defaults and then
 * loads the option files over them. OnControl routes notifications to the panel rule, OK (write,
 * then hide), Cancel (restore, then hide) and the hint toggles. Hint windows sit in hints_,
 * indexed by HintId, and a new one is made after a hint closes.
 */
#include "options_dialog.h"

#include <commctrl.h>

#include "display_mode_query.h"
#include "hint_placement.h"

namespace launcher::win32 {

OptionsDialog::OptionsDialog(HWND owner) : Form(OptionsForm(), owner) {
    Build();
    // Without a window there are no controls to set up; WriteOptionFiles checks for this case too.
    if (!Hwnd()) return;
    for (const char* item : kAnisotropyItems) SendMessageA(Control("maxAnisotropy"), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    for (const char* item : kFsaaItems) SendMessageA(Control("FSAA"), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // The range runs from 0 to count − 1, so each position is an index.
    SendMessageA(Control("Slider2"), TBM_SETRANGE, TRUE, MAKELPARAM(0, kCapshipPositions - 1));
    SendMessageA(Control("Slider1"), TBM_SETRANGE, TRUE, MAKELPARAM(0, kAsteroidPositions - 1));
    for (const char* slider : {"Slider1", "Slider2"}) {
        // A page size of 1 makes Page Up and Page Down move one step, like the arrow keys.
        SendMessageA(Control(slider), TBM_SETPAGESIZE, 0, 1);
        SendMessageA(Control(slider), TBM_SETTICFREQ, 1, 0);
    }
    // A typed name can take no more than the record holds.
    SendMessageA(Control("TextBoxQCRlogon"), EM_LIMITTEXT, kMaxUserNameBytes, 0);
    // Load begins from what the controls hold, so these defaults stand for anything
    // ReadOptionFiles leaves unchanged.
    ApplySettings(OptionSettings{});
    Load();
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::Load() {
    HWND modes = Control("lstModes");
    for (const std::string& text : DistinctModeTexts(SystemDisplayModes()))
        SendMessageA(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The edit field is cleared so that no mode shows until ApplySettings writes the text read
    // from the files.
    SetText("lstModes", "");
    OptionSettings s = Settings();
    ReadOptionFiles(s, SystemAnsiCodePage());
    ApplySettings(s);
    RefreshPanels();
}

bool OptionsDialog::Checked(const char* name) const {
    return SendMessageA(Control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void OptionsDialog::SetChecked(const char* name, bool on) {
    SendMessageA(Control(name), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::string OptionsDialog::Text(const char* name) const { return WindowText(Control(name)); }

void OptionsDialog::SetText(const char* name, const std::string& utf8) { SetWindowTextUtf8(Control(name), utf8); }

std::string OptionsDialog::ListText(const char* name) const {
    HWND list = Control(name);
    const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return "";
    const LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length < 0) return "";
    // The buffer has room for the NUL that CB_GETLBTEXT writes, and it is then trimmed; a
    // 5-character item takes 6 bytes, then 5.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void OptionsDialog::SelectListText(const char* name, const std::string& text) {
    HWND list = Control(name);
    // Empty text clears the selection without a search. A search from −1 covers the whole list,
    // and an item that is not found also leaves no selection.
    LRESULT index = text.empty() ? CB_ERR
                                 : SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(list, CB_SETCURSEL, index == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(index), 0);
}

int OptionsDialog::Position(const char* name) const {
    return static_cast<int>(SendMessageA(Control(name), TBM_GETPOS, 0, 0));
}

void OptionsDialog::SetPosition(const char* name, int position) {
    SendMessageA(Control(name), TBM_SETPOS, TRUE, position);
}

OptionSettings OptionsDialog::Settings() const {
    OptionSettings s;
    s.renderer = Checked("OptionOpenGL") ? Renderer::OpenGL : Renderer::DirectX;
    // Depth32 only when Option7 is checked and Option2 is not; every other combination, including
    // neither, gives Depth16.
    s.zBuffer = Checked("Option7") && !Checked("Option2") ? ZBuffer::Depth32 : ZBuffer::Depth16;
    // The first checked button wins, and none checked gives S640.
    s.fixedSize = Checked("Option4")   ? FixedSize::S640
                  : Checked("Option5") ? FixedSize::S800
                  : Checked("Option6") ? FixedSize::S1024
                                       : FixedSize::S640;
    s.windowed = Checked("CheckWindowed");
    s.upscaledMenus = Checked("CheckUpscaledMode");
    s.starBox = Checked("CheckStarBox");
    s.xRes = Text("xRes");
    s.yRes = Text("yRes");
    s.modeText = Text("lstModes");
    s.maxAnisotropy = ListText("maxAnisotropy");
    s.fsaa = ListText("FSAA");
    s.extendFighterDistance = Checked("Check1");
    s.capshipPosition = Position("Slider2");
    s.asteroidPosition = Position("Slider1");
    // This is read from the slider's enabled state. ApplySettings never writes it, and only
    // OnOption7Click changes it here.
    s.asteroidEnabled = IsWindowEnabled(Control("Slider1")) != FALSE;
    s.fixMovieSkipping = Checked("Check2");
    s.sendScores = Checked("CheckEnableWebScore");
    s.userName = Text("TextBoxQCRlogon");
    return s;
}

void OptionsDialog::ApplySettings(const OptionSettings& s) {
    // Each group is set from one value, so no two buttons of a group are checked at the same time.
    SetChecked("OptionOpenGL", s.renderer == Renderer::OpenGL);
    SetChecked("OptionDirectX", s.renderer == Renderer::DirectX);
    SetChecked("Option2", s.zBuffer == ZBuffer::Depth16);
    SetChecked("Option7", s.zBuffer == ZBuffer::Depth32);
    SetChecked("Option4", s.fixedSize == FixedSize::S640);
    SetChecked("Option5", s.fixedSize == FixedSize::S800);
    SetChecked("Option6", s.fixedSize == FixedSize::S1024);
    SetChecked("CheckWindowed", s.windowed);
    SetChecked("CheckUpscaledMode", s.upscaledMenus);
    SetChecked("CheckStarBox", s.starBox);
    SetText("xRes", s.xRes);
    SetText("yRes", s.yRes);
    SetText("lstModes", s.modeText);
    SelectListText("maxAnisotropy", s.maxAnisotropy);
    SelectListText("FSAA", s.fsaa);
    SetChecked("Check1", s.extendFighterDistance);
    SetPosition("Slider2", s.capshipPosition);
    SetPosition("Slider1", s.asteroidPosition);
    SetChecked("Check2", s.fixMovieSkipping);
    SetChecked("CheckEnableWebScore", s.sendScores);
    SetText("TextBoxQCRlogon", s.userName);
}

void OptionsDialog::RefreshPanels() {
    OptionSettings s = Settings();
    // The qualified name calls the core's free function rather than this member.
    const PanelView view = launcher::RefreshPanels(s);
    ShowWindow(Control("FrameOpenGLoptions"), view.openGLOptions ? SW_SHOW : SW_HIDE);
    ShowWindow(Control("FrameCustomRes"), view.customRes ? SW_SHOW : SW_HIDE);
    ShowWindow(Control("Frame2"), view.fixedSizes ? SW_SHOW : SW_HIDE);
    EnableWindow(Control("xRes"), view.sizeBoxesEnabled);
    EnableWindow(Control("yRes"), view.sizeBoxesEnabled);
    // The disabled boxes are rewritten with the sizes held in s after the panel rule has run.
    if (!view.sizeBoxesEnabled) {
        SetText("xRes", s.xRes);
        SetText("yRes", s.yRes);
    }
}

void OptionsDialog::Tell(const std::string& text) {
    // The text is UTF-8 and is converted to the ANSI code page for MessageBoxA.
    MessageBoxA(Hwnd(), AnsiFromUtf8(text).c_str(), Layout().caption, MB_OK | MB_ICONWARNING);
}

bool OptionsDialog::WriteOptionFiles() {
    // A dialog that could not be made holds no values: none is written in their place.
    if (!Hwnd()) return false;
    const OptionSettings s = Settings();
    if (const char* box = UnwritableSizeBox(s)) {
        // The message gets the text of the box that was named: s.xRes for "width", otherwise
        // s.yRes.
        Tell(UnwritableSizeMessage(box, std::string_view(box) == "width" ? s.xRes : s.yRes));
        return false;
    }
    const WriteOutcome outcome = launcher::WriteOptionFiles(s, WriteGameFileReplacing, SystemAnsiCodePage());
    // The outcome tests true only on success; any other outcome is reported through its message.
    if (outcome) return true;
    Tell(WriteFailureMessage(outcome));
    return false;
}

HWND OptionsDialog::Hint(HintId id) const {
    // The entry stays null until the hint is first toggled, and again after its window closes.
    const auto& hint = hints_[static_cast<std::size_t>(id)];
    return hint ? hint->Hwnd() : nullptr;
}

void OptionsDialog::ToggleHint(HintId id) {
    // The hint closed earlier is freed here, outside its own OnDestroyed, where its callback
    // parked it.
    closedHint_.reset();
    const HintButtonRow* row = nullptr;
    // The last row for the id is used; with no row the call does nothing.
    for (const HintButtonRow& r : HintButtons())
        if (r.hint == id) row = &r;
    if (!row) return;
    auto& hint = hints_[static_cast<std::size_t>(id)];
    // A new window is made when there is none or the old one's window is gone.
    if (!hint || !hint->Hwnd())
        hint = std::make_unique<HintWindow>(id, Hwnd(), [this, id] {
            // The callback moves the hint out instead of deleting it, because it runs inside that
            // hint's own OnDestroyed.
            closedHint_ = std::move(hints_[static_cast<std::size_t>(id)]);
        });
    // A hint whose window could not be made stays in its slot and is replaced on the next toggle.
    if (!hint->Hwnd()) return;

    // Frame and button places as the rows give them; the dialog's and the hint's outer frames.
    const ControlLayout* frame = FindControl(Layout(), row->frame);
    const ControlLayout* button = FindControl(Layout(), row->button);
    RECT dialog, outer;
    GetWindowRect(Hwnd(), &dialog);
    GetWindowRect(hint->Hwnd(), &outer);
    // The position comes from the dialog's screen corner, the frame and button places converted
    // from twips, the hint's outer width and the gap.
    const ScreenPoint at = HintTopLeft({dialog.left, dialog.top}, {Px(frame->left), Px(frame->top)},
                                       {Px(button->left), Px(button->top), Px(button->width), Px(button->height)},
                                       outer.right - outer.left, Px(kHintGapTwips));
    SetWindowPos(hint->Hwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A hint that is already showing is hidden, so the button toggles it.
    if (IsWindowVisible(hint->Hwnd())) {
        hint->HideModal();
        return;
    }
    // Modal over the dialog; the hint stays where it was put, near a screen edge too.
    hint->ShowModal(Hwnd(), false);
}

void OptionsDialog::OnControl(const ControlLayout& row, HWND, int code) {
    switch (row.handler) {
        case Handler::RefreshPanels:
            if (code == BN_CLICKED) RefreshPanels();
            break;
        case Handler::Option7Click:
            if (code == BN_CLICKED) OnOption7Click();
            break;
        case Handler::WindowedClick:
            if (code == BN_CLICKED) OnWindowedClick();
            break;
        case Handler::ModesClick:
            // The user picked an item; typing raises nothing.
            if (code == CBN_SELENDOK) OnModesClick();
            break;
        case Handler::SelectAllOnFocus:
            // The selection is posted, so it is applied after the focus change, and any click that
            // caused it, have been handled.
            if (code == EN_SETFOCUS) PostMessageA(Control(row.name), EM_SETSEL, 0, -1);
            break;
        case Handler::Ok:
            if (code == BN_CLICKED) OnOk();
            break;
        case Handler::Cancel:
            if (code == BN_CLICKED) OnCancel();
            break;
        case Handler::ToggleHint:
            if (code == BN_CLICKED)
                for (const HintButtonRow& r : HintButtons())
                    if (std::string_view(r.button) == row.name) ToggleHint(r.hint);
            break;
        default:
            break;
    }
}

void OptionsDialog::OnWindowedClick() {
    // Turning windowed mode off puts the desktop size into the mode field.
    if (!Checked("CheckWindowed")) {
        const DisplayMode desktop = DesktopSize(Hwnd());
        SetText("lstModes", ModeText(desktop.width, desktop.height));
    }
    RefreshPanels();
}

void OptionsDialog::OnOption7Click() {
    RefreshPanels();
    // These controls are only ever enabled here, never disabled.
    for (const char* name : {"Slider1", "Slider2", "Label1", "Label2", "Label3", "Option5", "Option6"})
        EnableWindow(Control(name), TRUE);
    for (int i = 0; i <= 12; ++i) {
        const std::string name = "Label5(" + std::to_string(i) + ")";
        // The names run from Label5(0) to Label5(12); a name with no control is skipped.
        if (HWND label = Control(name)) EnableWindow(label, TRUE);
    }
}

void OptionsDialog::OnModesClick() {
    // The chosen item's text: the edit field takes it only after this notification.
    HWND modes = Control("lstModes");
    // The item is read from the list because the edit field still holds the old text during
    // CBN_SELENDOK.
    const LRESULT index = SendMessageA(modes, CB_GETCURSEL, 0, 0);
    std::string mode;
    if (index != CB_ERR) {
        const LRESULT length = SendMessageA(modes, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        if (length > 0) {
            mode.assign(static_cast<std::size_t>(length) + 1, '\0');
            SendMessageA(modes, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(mode.data()));
            mode.resize(static_cast<std::size_t>(length));
        }
    }
    // With no selection or an empty item, both boxes are set from an empty string.
    SetText("xRes", FirstWord(mode));
    SetText("yRes", LastWord(mode));
}

void OptionsDialog::OnOk() {
    // On a failed write the dialog stays open, so the user sees that nothing was saved.
    if (WriteOptionFiles()) HideModal();
}

void OptionsDialog::OnCancel() {
    OptionSettings s = Settings();
    // RestoreSavedOptions replaces the current values, which are then written back into the
    // controls before hiding.
    RestoreSavedOptions(s);
    ApplySettings(s);
    HideModal();
}

// The close box acts exactly as Cancel does.
void OptionsDialog::OnClose() { OnCancel(); }

}  // namespace launcher::win32
