/*
 * Turns a form's layout table into Win32 windows and routes their messages back to the owning Form
 * object. Build creates the top-level window with the Form pointer as its creation parameter, then
 * creates each row's control under its container, keeping maps from name to handle and from handle
 * to row that Control, RowOf and Handle use. Containers are frame-class windows that pass
 * commands, scrolls and colour requests up to the root form, so Handle sees every control's
 * notification. ShowModal and HideModal imitate modality by disabling and re-enabling the thread's
 * other forms. Sizes are twips scaled to the screen's DPI, and fonts are cached.
 */
#include "win_forms.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "artwork.h"
#include "twips_scale.h"

namespace launcher::win32 {
namespace {

constexpr const char* kFormClass = "TessaralForm";
constexpr const char* kFrameClass = "TessaralFrame";
// Control ids start here and rise by one per row in layout order; ClickControl reads them back to
// build its BN_CLICKED command.
constexpr int kFirstId = 1000;
// A drop-down list's window includes its open list.
constexpr int kListDropPixels = 160;

// Frames pass what their controls report on to the form.
LRESULT CALLBACK FrameProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Commands and trackbar scrolls are forwarded to reach Form::Handle's control dispatch, and
    // colour requests are forwarded so the form sets each control's text colour and background;
    // all else gets default handling.
    switch (msg) {
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            // GA_ROOT gives the top-level form even through nested frames; the comparison stops a
            // frame with no parent from sending to itself.
            if (HWND form = GetAncestor(hwnd, GA_ROOT); form && form != hwnd) return SendMessageA(form, msg, wp, lp);
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void RegisterClasses() {
    // The static initialiser makes the registration run once per process, however many forms are
    // built.
    static const bool registered = [] {
        // Only what version 5.8 of the common controls knows: without a manifest that is
        // the version loaded, and it refuses a request with any class it does not know.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
        // If the extended call fails, the older initialisation call is made instead.
        if (!InitCommonControlsEx(&controls)) InitCommonControls();
        WNDCLASSA frame{};
        frame.lpfnWndProc = FrameProcedure;
        frame.hInstance = GetModuleHandleA(nullptr);
        frame.hCursor = LoadCursor(nullptr, IDC_ARROW);
        frame.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        frame.lpszClassName = kFrameClass;
        RegisterClassA(&frame);
        return true;
    }();
    (void)registered;
}

struct Styles {
    DWORD style;
    DWORD exStyle;
};

// Every form has a caption and clips its children; a fixed dialog is a popup with a modal frame,
// any other border an overlapped window, and only forms with a close box get the system menu.
Styles FormStyles(const FormLayout& form) {
    DWORD style = WS_CAPTION | WS_CLIPCHILDREN;
    // Keyboard navigation reaches the controls inside the frames.
    DWORD ex = WS_EX_CONTROLPARENT | (form.inTaskBar ? WS_EX_APPWINDOW : 0);
    if (form.border == Border::FixedDialog) ex |= WS_EX_DLGMODALFRAME;
    if (form.closeBox) style |= WS_SYSMENU;
    style |= form.border == Border::FixedDialog ? WS_POPUP : WS_OVERLAPPED;
    return {style, ex};
}

// These kinds are created with the frame class; Create gives them no font, since a frame's caption
// is drawn by the box Build adds.
bool IsContainer(ControlKind kind) {
    return kind == ControlKind::Frame || kind == ControlKind::Panel || kind == ControlKind::BoxPanel;
}

// Any alignment other than centre or right gives a left-aligned static.
DWORD StaticAlign(Align a) { return a == Align::Centre ? SS_CENTER : a == Align::Right ? SS_RIGHT : SS_LEFT; }

// Rows this low hold one line of text.
constexpr int kOneLineTwips = 345;

// With other fonts than the forms were laid out with (Wine's stand-ins), a one-line
// caption may be wider than its place: the control then grows to the right, within its
// container, as far as the caption needs.
void FitCaption(const ControlLayout& row, HWND control, HWND parent) {
    // Only left-aligned one-line labels, check boxes and option buttons with a non-empty caption
    // are measured; all other rows keep their width.
    const bool box = row.kind == ControlKind::CheckBox || row.kind == ControlKind::OptionButton;
    if (!(box || row.kind == ControlKind::Label) || row.align != Align::Left || row.height > kOneLineTwips ||
        !*row.caption)
        return;
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, FormFont(row.font));
    SIZE text{};
    GetTextExtentPoint32A(dc, row.caption, lstrlenA(row.caption), &text);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    // Box kinds add the check mark's width and 8 pixels of gap, labels 2 pixels. Example: a
    // 100-pixel caption on a check box with a 13-pixel mark needs 121 pixels.
    const int need = text.cx + (box ? GetSystemMetrics(SM_CXMENUCHECK) + 8 : 2);
    RECT room;
    GetClientRect(parent, &room);
    // Capped at the parent's client width less the control's left; the control only grows, and a
    // caption that fits leaves the row's width as it is.
    const int width = std::min(need, static_cast<int>(room.right) - Px(row.left));
    if (width > Px(row.width))
        SetWindowPos(control, nullptr, 0, 0, width, Px(row.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Set through SetControlRefusal and SetFormRefusal; while null, nothing is refused.
ControlRefusal refusal = nullptr;
FormRefusal formRefusal = nullptr;

// Stops every window that this thread begins to create while it is set.
LRESULT CALLBACK RefuseCreation(int code, WPARAM wp, LPARAM lp) {
    // A nonzero result for HCBT_CREATEWND makes CreateWindowEx fail; other hook codes pass on.
    if (code == HCBT_CREATEWND) return 1;
    return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

void SetControlRefusal(ControlRefusal refuse) { refusal = refuse; }
void SetFormRefusal(FormRefusal refuse) { formRefusal = refuse; }

int SystemDpi() {
    // Read once from the screen's vertical logical DPI; a zero or negative reading falls back to
    // the layout DPI, so every Px result scales with the same value.
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int d = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return d > 0 ? d : kLayoutDpi;
    }();
    return dpi;
}

int Px(int twips) { return TwipsToPixels(twips, SystemDpi()); }

namespace {

// Any match sets the flag, and returning 0 ends the enumeration at the first family found.
int CALLBACK FoundFamily(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool HasFamily(const char* family) {
    LOGFONTA wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // lstrcpynA cuts an overlong name to fit the face name field with its terminator.
    lstrcpynA(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExA(screen, &wanted, FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// Where the forms' fonts are missing (Wine), a narrow family keeps the captions inside
// the places that were laid out for them.
const char* FamilyAtHand(const char* family) {
    // Keyed by the requested family, so the font enumeration runs at most once per family name.
    static std::map<std::string, const char*> chosen;
    auto it = chosen.find(family);
    if (it != chosen.end()) return it->second;
    const char* use = family;
    // The requested family is kept if installed; otherwise the first installed narrow family in
    // this order; if none is installed, the requested name is kept.
    if (!HasFamily(family))
        for (const char* narrow : {"DejaVu Sans Condensed", "Liberation Sans Narrow", "Arial Narrow"})
            if (HasFamily(narrow)) {
                use = narrow;
                break;
            }
    chosen.emplace(family, use);
    return use;
}

}  // namespace

HFONT FormFont(const FontChoice& choice) {
    // Each font is created once per family, pixel height, weight and underline, and held in this
    // map for the rest of the process.
    static std::map<std::tuple<std::string, int, bool, bool>, HFONT> fonts;
    // A negative height asks for the character height rather than the cell height. Example: 8
    // points at 96 DPI gives -lround(10.67) = -11 pixels; at 120 DPI, -13.
    const int height = -static_cast<int>(std::lround(choice.points * SystemDpi() / 72.0));
    auto key = std::make_tuple(std::string(choice.family), height, choice.bold, choice.underline);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    HFONT font = CreateFontA(height, 0, 0, 0, choice.bold ? FW_BOLD : FW_NORMAL, FALSE, choice.underline, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, FamilyAtHand(choice.family));
    fonts.emplace(key, font);
    return font;
}

namespace {

// Two calls: the first asks for the length, the second fills; a failed length query gives an empty
// string.
std::wstring Wide(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage, DWORD flags = 0) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

}  // namespace

std::string WindowsCodePage::FromUtf8(std::string_view utf8) const {
    // WC_NO_BEST_FIT_CHARS keeps characters with no exact form in the page from turning into
    // look-alikes; it is left out for UTF-8, which accepts no such flag.
    return Narrow(Wide(utf8, CP_UTF8), number_, number_ == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS);
}

std::string WindowsCodePage::ToUtf8(std::string_view bytes) const { return Narrow(Wide(bytes, number_), CP_UTF8); }

const CodePage& SystemAnsiCodePage() {
    static const WindowsCodePage page(CP_ACP);
    return page;
}

std::string Utf8FromAnsi(std::string_view ansi) { return Narrow(Wide(ansi, CP_ACP), CP_UTF8); }
// Unlike FromUtf8, no flags are passed here, so best-fit replacements are allowed.
std::string AnsiFromUtf8(std::string_view utf8) { return Narrow(Wide(utf8, CP_UTF8), CP_ACP); }

std::string WindowText(HWND hwnd) {
    const int n = GetWindowTextLengthA(hwnd);
    // One byte more than the reported length leaves room for the terminator; the string is then
    // cut to the count actually copied.
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
    const int got = GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return Utf8FromAnsi(text);
}

void SetWindowTextUtf8(HWND hwnd, std::string_view utf8) { SetWindowTextA(hwnd, AnsiFromUtf8(utf8).c_str()); }

void SayFormNotOpened(HWND owner, const FormLayout& form, const char* title) {
    const std::string text = std::string("The window \"") + form.caption + "\" could not be opened.";
    MessageBoxA(owner, AnsiFromUtf8(text).c_str(), AnsiFromUtf8(title).c_str(), MB_OK | MB_ICONWARNING);
}

Form::Form(const FormLayout& layout, HWND owner) : layout_(layout), owner_(owner) {}

Form::~Form() { Discard(); }

// Clearing the user data first sends the messages of destruction to DefWindowProc, so OnDestroyed
// is not called for a form discarded here; the emptied maps make Control and RowOf return null
// afterwards.
void Form::Discard() {
    if (hwnd_) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    toolTip_ = nullptr;
    controls_.clear();
    rows_.clear();
}

void Form::Build() {
    RegisterClasses();
    // Registered once, like the frame class; a failed registration shows up as a failed
    // CreateWindowEx below.
    static const bool formClass = [] {
        WNDCLASSA form{};
        form.lpfnWndProc = Procedure;
        form.hInstance = GetModuleHandleA(nullptr);
        form.hCursor = LoadCursor(nullptr, IDC_ARROW);
        form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        form.hIcon = LauncherIcon(false);
        form.lpszClassName = kFormClass;
        return RegisterClassA(&form) != 0;
    }();
    (void)formClass;

    const Styles styles = FormStyles(layout_);
    RECT outer{0, 0, Px(layout_.width), Px(layout_.height)};
    // Grows the laid-out client size by the caption and border of these styles, so the client area
    // has exactly the layout's size in pixels.
    AdjustWindowRectEx(&outer, styles.style, FALSE, styles.exStyle);
    // Procedure stores this pointer and sets hwnd_ on WM_NCCREATE, before CreateWindowEx returns.
    HWND made = CreateWindowExA(styles.exStyle, kFormClass, layout_.caption, styles.style, CW_USEDEFAULT,
                                CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, owner_, nullptr,
                                GetModuleHandleA(nullptr), this);
    // A window refused after its first message is gone again: no handle is kept of it.
    if (!made) hwnd_ = nullptr;
    if (!hwnd_) return;
    SetLauncherIcon(hwnd_);

    // Controls in their rows' order, each raised to the top of its siblings: the rows
    // run back to front.
    int id = kFirstId;
    std::vector<HWND> groupBoxes;
    for (const ControlLayout& row : layout_.controls) {
        // A container must come earlier in the table; an unknown or not yet created container
        // leaves the row on the form itself.
        HWND parent = row.container ? Control(row.container) : hwnd_;
        if (!parent) parent = hwnd_;
        HWND control = Create(row, parent, id++);
        if (!control) {
            // A form without one of its controls is not made at all: a modal one without
            // its Cancel or Done would have no way out, and none can do its work.
            Discard();
            return;
        }
        if (row.toolTip) AddToolTip(control, row.toolTip);
        controls_.emplace(row.name, control);
        rows_.emplace(control, &row);
        SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (row.kind == ControlKind::Frame || row.kind == ControlKind::BoxPanel) {
            // The frame's border and caption, drawn behind the frame's controls.
            const bool captioned = row.kind == ControlKind::Frame;
            // The box is a child of the frame window at the frame's full size, so its border
            // follows the frame's edges.
            HWND box = CreateWindowExA(0, captioned ? "BUTTON" : "STATIC", captioned ? row.caption : "",
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS |
                                           (captioned ? BS_GROUPBOX : SS_ETCHEDFRAME),
                                       0, 0, Px(row.width), Px(row.height), control, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
            SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont(row.font)), FALSE);
            groupBoxes.push_back(box);
        }
    }
    // After all rows, each box goes below its frame's other children, so the controls created into
    // the frame draw over its border.
    for (HWND box : groupBoxes) SetWindowPos(box, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Form::AddToolTip(HWND control, const char* utf8) {
    // One tooltip window serves all the form's controls; if it cannot be made, the tip is dropped
    // and the build goes on.
    if (!toolTip_) {
        toolTip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        if (!toolTip_) return;
    }
    std::string text = AnsiFromUtf8(utf8);
    TTTOOLINFOA tool{};
    // The size that version 5.8 knows; the newer one would be refused without a manifest.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    // TTF_IDISHWND names the tool by the control's handle, and TTF_SUBCLASS lets the tooltip watch
    // that control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    SendMessageA(toolTip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string Form::ToolTipText(HWND control) const {
    if (!toolTip_) return {};
    char text[512] = {};
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    // A control without a registered tip gives an empty string.
    if (!SendMessageA(toolTip_, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool))) return {};
    SendMessageA(toolTip_, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    return Utf8FromAnsi(text);
}

HWND Form::Create(const ControlLayout& row, HWND parent, int id) {
    using K = ControlKind;
    const char* cls = "STATIC";
    // Hidden rows are still created and mapped, so they can be looked up and shown later.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (row.hidden ? 0 : WS_VISIBLE);
    DWORD ex = 0;
    const char* text = row.caption;
    int height = Px(row.height);
    switch (row.kind) {
        case K::Frame:
        case K::Panel:
        case K::BoxPanel:
            // Not clipping its children: the caption box inside paints no background of
            // its own, so the frame paints all of it first.
            cls = kFrameClass;
            ex = WS_EX_CONTROLPARENT;
            text = "";
            break;
        case K::Button:
            cls = "BUTTON";
            style |= BS_PUSHBUTTON | WS_TABSTOP;
            break;
        case K::OptionButton: {
            cls = "BUTTON";
            style |= BS_AUTORADIOBUTTON | WS_TABSTOP;
            // The option buttons of one container form one group.
            bool first = true;
            // Only earlier rows are scanned, so WS_GROUP goes to the first option button of each
            // container; rows without a container count as one group. Example: two buttons on the
            // form and two in a frame give two groups.
            for (const ControlLayout& other : layout_.controls) {
                if (&other == &row) break;
                if (other.kind == K::OptionButton && std::string_view(other.container ? other.container : "") ==
                                                         std::string_view(row.container ? row.container : ""))
                    first = false;
            }
            if (first) style |= WS_GROUP;
            break;
        }
        case K::CheckBox:
            cls = "BUTTON";
            style |= BS_AUTOCHECKBOX | WS_TABSTOP;
            break;
        case K::Label:
            style |= StaticAlign(row.align);
            // A one-line caption never wraps into a second line its place cannot show.
            if (row.align == Align::Left && row.height <= kOneLineTwips) style |= SS_LEFTNOWORDWRAP;
            break;
        case K::LinkLabel:
            style |= StaticAlign(row.align) | SS_NOTIFY;
            break;
        case K::DropList:
            cls = "COMBOBOX";
            style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
            // A combo box's window height covers its open list, so it is the row's height plus 160
            // pixels.
            height += kListDropPixels;
            break;
        case K::ModeCombo:
            cls = "COMBOBOX";
            style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
            height += kListDropPixels;
            break;
        case K::TextBox:
            cls = "EDIT";
            ex = WS_EX_CLIENTEDGE;
            style |= ES_AUTOHSCROLL | WS_TABSTOP | (row.align == Align::Right ? ES_RIGHT : ES_LEFT);
            break;
        case K::HelpText:
            cls = "EDIT";
            style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP;
            break;
        case K::TrackBar:
            cls = TRACKBAR_CLASSA;
            style |= TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM | WS_TABSTOP;
            text = "";
            break;
        case K::Picture:
            style |= SS_BITMAP | WS_BORDER;
            text = "";
            break;
    }
    // The hook is set only for this thread and only around this one CreateWindowEx, and is removed
    // whether creation failed or not.
    HHOOK refused = refusal && refusal(layout_, row)
                        ? SetWindowsHookExA(WH_CBT, RefuseCreation, nullptr, GetCurrentThreadId())
                        : nullptr;
    HWND control = CreateWindowExA(ex, cls, text, style, Px(row.left), Px(row.top), Px(row.width), height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                   nullptr);
    if (refused) UnhookWindowsHookEx(refused);
    // Build discards the whole form on this null.
    if (!control) return nullptr;
    if (!IsContainer(row.kind)) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont(row.font)), FALSE);
    FitCaption(row, control, parent);
    if (row.kind == K::Picture) {
        SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(TitleBitmap()));
        // The box is sized to its picture and border at any DPI: the picture's pixels are
        // not scaled, so the row's place fits it only at the DPI it was laid out at.
        RECT box{0, 0, kTitleWidth, kTitleHeight};
        AdjustWindowRectEx(&box, static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrA(control, GWL_EXSTYLE)));
        SetWindowPos(control, nullptr, Px(row.left), Px(row.top), box.right - box.left, box.bottom - box.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return control;
}

// Unknown names give null, as does every name before Build or after Discard.
HWND Form::Control(std::string_view name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

// Null or foreign handles give null, which Handle leaves to default handling.
const ControlLayout* Form::RowOf(HWND control) const {
    auto it = rows_.find(control);
    return it == rows_.end() ? nullptr : it->second;
}

// Centres on the primary screen's full size and keeps the window's size. Example: a 400 by 300
// window on a 1920 by 1080 screen moves to 760, 390.
void Form::Centre() {
    RECT outer;
    if (!hwnd_ || !GetWindowRect(hwnd_, &outer)) return;
    const int w = outer.right - outer.left;
    const int h = outer.bottom - outer.top;
    SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Only windows of the form class are collected; returning TRUE walks every top-level window of the
// thread.
BOOL CALLBACK CollectForm(HWND hwnd, LPARAM into) {
    char cls[32];
    if (GetClassNameA(hwnd, cls, sizeof cls) && lstrcmpA(cls, kFormClass) == 0)
        reinterpret_cast<std::vector<HWND>*>(into)->push_back(hwnd);
    return TRUE;
}

}  // namespace

void Form::ShowModal(HWND owner, bool centre) {
    // Nothing would be shown that could give the others their input back.
    if (!hwnd_) return;
    modalOwner_ = owner;
    modal_ = true;
    // Every other form of the launcher, not only the owner: a modeless one left open
    // beside the owner would otherwise act under this one.
    std::vector<HWND> forms;
    EnumThreadWindows(GetCurrentThreadId(), CollectForm, reinterpret_cast<LPARAM>(&forms));
    // Forms already disabled are left out of disabled_, so HideModal never enables them.
    for (HWND form : forms)
        if (form != hwnd_ && IsWindowEnabled(form)) {
            EnableWindow(form, FALSE);
            disabled_.push_back(form);
        }
    if (centre) Centre();
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
}

void Form::HideModal() {
    // The forms take input again before this one goes, so that the owner gets the activation.
    for (HWND form : disabled_)
        if (IsWindow(form)) EnableWindow(form, TRUE);
    disabled_.clear();
    if (modalOwner_) SetActiveWindow(modalOwner_);
    ShowWindow(hwnd_, SW_HIDE);
    modalOwner_ = nullptr;
    modal_ = false;
}

// The base version only hides, so the window and its controls remain for the next show.
void Form::OnClose() {
    if (modal_)
        HideModal();
    else
        ShowWindow(hwnd_, SW_HIDE);
}

LRESULT CALLBACK Form::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages that come before WM_NCCREATE find no pointer and go to DefWindowProc.
    if (msg == WM_NCCREATE) {
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        // Returning FALSE makes CreateWindowEx fail with hwnd_ never set, which Build takes as a
        // refused form.
        if (formRefusal && formRefusal(form->layout_)) return FALSE;
        form->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcA(hwnd, msg, wp, lp);
    return form->Handle(msg, wp, lp);
}

LRESULT Form::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
        case WM_HSCROLL: {
            // WM_COMMAND carries the notification in the high word, a trackbar's WM_HSCROLL its
            // scroll code in the low word; commands without a control handle fall through to
            // default handling.
            HWND control = reinterpret_cast<HWND>(lp);
            if (const ControlLayout* row = control ? RowOf(control) : nullptr) {
                OnControl(*row, control, msg == WM_COMMAND ? HIWORD(wp) : LOWORD(wp));
                return 0;
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wp);
            const ControlLayout* row = RowOf(reinterpret_cast<HWND>(lp));
            // Colours are 0xRRGGBB, unpacked into RGB's order. Example: 0x0000FF gives RGB(0, 0,
            // 255), blue.
            if (row && row->colour != kDefaultColour)
                SetTextColor(dc, RGB((row->colour >> 16) & 0xFF, (row->colour >> 8) & 0xFF, row->colour & 0xFF));
            // Every static and button gets the button-face background; the brush returned is a
            // system brush, which is not deleted.
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_SETCURSOR: {
            const ControlLayout* row = RowOf(reinterpret_cast<HWND>(wp));
            // The hand cursor shows only over a link label's client area.
            if (row && row->kind == ControlKind::LinkLabel && LOWORD(lp) == HTCLIENT) {
                SetCursor(LoadCursor(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        }
        case WM_NCLBUTTONDOWN:
            // A form that is not movable keeps its place when its caption is dragged.
            if (!layout_.movable && wp == HTCAPTION) {
                SetForegroundWindow(hwnd_);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are the system's own and are masked off before
            // comparing.
            if (!layout_.movable && (wp & 0xFFF0) == SC_MOVE) return 0;
            break;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_NCDESTROY: {
            // hwnd_ and the user data are cleared before OnDestroyed runs, so later messages no
            // longer reach this object; the saved handle serves the default processing.
            HWND gone = hwnd_;
            hwnd_ = nullptr;
            SetWindowLongPtrA(gone, GWLP_USERDATA, 0);
            OnDestroyed();
            return DefWindowProcA(gone, msg, wp, lp);
        }
        default:
            break;
    }
    return DefWindowProcA(hwnd_, msg, wp, lp);
}

// Only sends BN_CLICKED to the parent, which for a control in a frame reaches the form through
// FrameProcedure; the check state stays as it was, which is why SetAndClick sets it first.
void ClickControl(HWND control) {
    HWND parent = GetParent(control);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

}  // namespace launcher::win32
