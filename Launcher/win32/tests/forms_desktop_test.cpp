// Every form of the Win32 launcher inside a Wine virtual desktop, opened through its
// buttons' clicks: a picture of the screen for each (Main, Options in both renderers, each
// hint, Trouble on each topic, UninstConfirm) saved as a BMP in the working folder, and
// read as a person would look at it: the title picture shown in its box, the hint labels
// in their colours, each help topic its own text, the topic shown last again on reopening.
// The rules checked on the real windows: each form's client size, forms centred on the
// screen (not its work area), modal forms disable every other form, each hint just below
// its "?" button with the right edges in line, the title picture's box at its pixels at a
// denser DPI (a second run of this program). Prints one line per failure and "N failure(s)".
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "artwork.h"
#include "hint_placement.h"
#include "main_window.h"

namespace {

using namespace launcher;
using namespace launcher::win32;

// Count of failed checks in this process; it is printed at the end and turned into the exit code,
// and the child run at the denser DPI keeps its own count and reports only through its exit code.
int failures = 0;

// A failed check is counted and printed but never stops the run, so every later check still runs.
void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    // Flushed at once because the process ends through TerminateProcess, which would not flush
    // buffered output.
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
}

// Runs this thread's messages for at least `ms` milliseconds, and always runs at least one round.
void Pump(DWORD ms) {
    // The signed difference below handles the tick count wrapping around: with end at 16 after a
    // wrap and the clock at 0xFFFFFFF0, the difference is 32, so the loop goes on.
    const DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(20);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The whole screen, top row first, 3 bytes a pixel (blue, green, red).
struct Picture {
    int width = 0;
    int height = 0;
    // Bytes per row, rounded up to a multiple of 4 as DIB rows are.
    int stride = 0;
    std::vector<unsigned char> bgr;
    // Does no bounds check, so callers clip x and y to the picture first.
    COLORREF At(int x, int y) const {
        const unsigned char* p = &bgr[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3];
        // The bytes are stored blue, green, red, so they are reversed into RGB.
        return RGB(p[2], p[1], p[0]);
    }
};

// The screen as a 24-bit BMP in the working folder, and its pixels.
Picture Shot(const std::string& name) {
    // The pause lets windows finish painting before the screen is copied.
    Pump(600);
    Picture pic;
    HDC screen = GetDC(nullptr);
    pic.width = GetSystemMetrics(SM_CXSCREEN);
    pic.height = GetSystemMetrics(SM_CYSCREEN);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, pic.width, pic.height);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, pic.width, pic.height, screen, 0, 0, SRCCOPY);
    // The bitmap is taken back out of the memory DC before GetDIBits reads it.
    SelectObject(mem, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = pic.width;
    // A negative height asks for top-down rows, matching Picture's top-row-first order; the BMP
    // file is written top-down too.
    info.biHeight = -pic.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    // Example: a width of 1366 gives 4098 bytes, plus 3 is 4101, and masked down to a multiple of
    // 4 that is 4100.
    pic.stride = (pic.width * 3 + 3) & ~3;
    pic.bgr.resize(static_cast<std::size_t>(pic.stride) * pic.height);
    GetDIBits(mem, bitmap, 0, pic.height, pic.bgr.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER file{};
    // The BMP file signature.
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, since a 24-bit picture has no colour table.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pic.bgr.size());
    const std::string path = "desktop_" + name + ".bmp";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, f);
        std::fwrite(&info, sizeof info, 1, f);
        std::fwrite(pic.bgr.data(), 1, pic.bgr.size(), f);
        std::fclose(f);
    } else {
        // A file that cannot be written counts as a failure, but the pixels are still returned and
        // checked.
        Check(false, "could not write " + path);
    }
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pic;
}

// The client rectangle starts at 0,0, and both of its corners are mapped to screen coordinates as
// two POINTs.
RECT ClientOnScreen(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Clips the rectangle to the picture before counting, so a region partly off screen counts only
// its visible pixels.
int CountColour(const Picture& pic, const RECT& r, COLORREF colour) {
    int n = 0;
    for (int y = std::max(0L, r.top); y < std::min<LONG>(pic.height, r.bottom); ++y)
        for (int x = std::max(0L, r.left); x < std::min<LONG>(pic.width, r.right); ++x)
            if (pic.At(x, y) == colour) ++n;
    return n;
}

// The pixels of a region, to compare one picture's with another's.
std::vector<COLORREF> Region(const Picture& pic, const RECT& r) {
    std::vector<COLORREF> out;
    for (int y = std::max(0L, r.top); y < std::min<LONG>(pic.height, r.bottom); ++y)
        for (int x = std::max(0L, r.left); x < std::min<LONG>(pic.width, r.right); ++x) out.push_back(pic.At(x, y));
    return out;
}

std::string SizeText(LONG w, LONG h) { return std::to_string(w) + " x " + std::to_string(h); }

// The form's client area is its rows' size, and its outer frame lies in the screen's centre.
void CheckSizeAndCentre(const Form& form) {
    RECT client, outer;
    GetClientRect(form.Hwnd(), &client);
    GetWindowRect(form.Hwnd(), &outer);
    const std::string name = form.Layout().name;
    Check(client.right == Px(form.Layout().width) && client.bottom == Px(form.Layout().height),
          name + "'s client area is " + SizeText(client.right, client.bottom) + "; expected " +
              SizeText(Px(form.Layout().width), Px(form.Layout().height)));
    // Example: on a screen 1024 wide, a frame 500 wide belongs at 262; an odd difference rounds
    // down through integer division.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
    Check(outer.left == left && outer.top == top, name + " at " + std::to_string(outer.left) + ", " +
                                                      std::to_string(outer.top) + "; the screen's centre puts it at " +
                                                      std::to_string(left) + ", " + std::to_string(top));
}

// The title picture's own pixels, as the box shows them.
void CheckTitlePicture(const Picture& shot, const MainWindow& main) {
    // The box is the logo control's client area, inside its border, and it must measure exactly
    // the picture's pixels at whatever DPI this run has.
    HWND logo = main.Control("Logo");
    RECT box;
    GetClientRect(logo, &box);
    Check(box.right == kTitleWidth && box.bottom == kTitleHeight,
          "the title picture's box is " + SizeText(box.right, box.bottom) + " inside its border; the picture is " +
              SizeText(kTitleWidth, kTitleHeight));
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = kTitleWidth;
    info.biHeight = -kTitleHeight;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const int stride = (kTitleWidth * 3 + 3) & ~3;
    std::vector<unsigned char> own(static_cast<std::size_t>(stride) * kTitleHeight);
    // The screen DC only serves as the reference for GetDIBits to convert the title bitmap into
    // 24-bit rows.
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, TitleBitmap(), 0, kTitleHeight, own.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    const RECT at = ClientOnScreen(logo);
    int same = 0;
    for (int y = 0; y < kTitleHeight; ++y)
        for (int x = 0; x < kTitleWidth; ++x) {
            const unsigned char* p = &own[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3];
            // A pixel that falls beyond the screen is not counted as matching, so a box pushed
            // partly off screen fails the check below.
            if (at.left + x < shot.width && at.top + y < shot.height &&
                shot.At(at.left + x, at.top + y) == RGB(p[2], p[1], p[0]))
                ++same;
        }
    Check(same == kTitleWidth * kTitleHeight, "the main window shows " + std::to_string(same) + " of the title picture's " +
                                                  std::to_string(kTitleWidth * kTitleHeight) + " pixels");
}

// A missing control is reported and skipped, but the messages still run for 200 ms so the next
// step starts from a settled state.
void Click(Form& form, const char* name) {
    HWND control = form.Control(name);
    Check(control != nullptr, std::string("no control ") + name + " in " + form.Layout().name);
    if (control) ClickControl(control);
    Pump(200);
}

// Sends the label's parent the STN_CLICKED notification that a click on the static label would
// send.
void ClickLink(Form& form, const char* name) {
    HWND label = form.Control(name);
    SendMessageA(GetParent(label), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(label), STN_CLICKED),
                 reinterpret_cast<LPARAM>(label));
    Pump(200);
}

// Turns every character that is not a letter or digit into '_' for use in a file name; "Z-Buffer?"
// becomes "Z_Buffer_".
std::string FileName(const char* caption) {
    std::string out;
    // The cast to unsigned char keeps isalnum away from negative char values.
    for (const char* c = caption; *c; ++c) out.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
    return out;
}

// Finds the hint's button row, then rebuilds the expected outer top and right edge from the
// Options layout.
void CheckHintPlace(OptionsDialog& options, HintId id) {
    HWND hint = options.Hint(id);
    Check(hint && IsWindowVisible(hint), std::string("hint ") + HintForm(id).name + " is not shown");
    if (!hint) return;
    const HintButtonRow* row = nullptr;
    for (const HintButtonRow& r : HintButtons())
        if (r.hint == id) row = &r;
    const ControlLayout* frame = FindControl(options.Layout(), row->frame);
    const ControlLayout* button = FindControl(options.Layout(), row->button);
    RECT dialog, outer;
    GetWindowRect(options.Hwnd(), &dialog);
    GetWindowRect(hint, &outer);
    // The frame and button offsets are added to the dialog's outer window rectangle, not its
    // client rectangle, and then the gap is added below the button's bottom.
    const int wantTop = dialog.top + Px(frame->top) + Px(button->top) + Px(button->height) + Px(kHintGapTwips);
    const int wantRight = dialog.left + Px(frame->left) + Px(button->left) + Px(button->width);
    Check(outer.top == wantTop && outer.right == wantRight,
          std::string(HintForm(id).name) + " at right " + std::to_string(outer.right) + ", top " +
              std::to_string(outer.top) + "; expected " + std::to_string(wantRight) + ", " + std::to_string(wantTop));
    // While a hint is shown, the Options dialog itself must be disabled.
    Check(!IsWindowEnabled(options.Hwnd()), std::string("the dialog takes input under ") + HintForm(id).name);
}

// Each label of the hint in the picture: text of its colour, none of the other's.
void CheckHintColours(const Picture& shot, HWND hint, HintId id) {
    for (const ControlLayout& row : HintForm(id).controls) {
        HWND label = nullptr;
        for (HWND c = GetWindow(hint, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, hint, reinterpret_cast<POINT*>(&r), 2);
            if (r.left == Px(row.left) && r.top == Px(row.top)) label = c;
        }
        const std::string what = std::string(HintForm(id).name) + "'s " + row.name;
        Check(label != nullptr, what + " is not there");
        if (!label) continue;
        // Rows marked kTextRed must show red; all other rows must show blue.
        const COLORREF want = row.colour == kTextRed ? RGB(0xFF, 0, 0) : RGB(0, 0, 0xFF);
        const COLORREF other = row.colour == kTextRed ? RGB(0, 0, 0xFF) : RGB(0xFF, 0, 0);
        const RECT r = ClientOnScreen(label);
        const int have = CountColour(shot, r, want);
        const int wrong = CountColour(shot, r, other);
        // At least 10 pixels of its own colour are required, so an empty label fails, and a single
        // pixel of the other colour fails too.
        Check(have >= 10 && wrong == 0, what + " shows " + std::to_string(have) + " pixels of its colour and " +
                                            std::to_string(wrong) + " of the other label colour");
    }
}

// The order matters: toggle, wait, check the place, take the picture, check the colours, then
// close the hint with WM_CLOSE as its close box would.
void ShowAndCloseHint(OptionsDialog& options, HintId id) {
    options.ToggleHint(id);
    Pump(300);
    CheckHintPlace(options, id);
    const Picture shot = Shot(std::string("hint_") + FileName(HintForm(id).caption));
    if (HWND hint = options.Hint(id)) CheckHintColours(shot, hint, id);
    SendMessageA(options.Hint(id), WM_CLOSE, 0, 0);
    Pump(200);
    // After closing, the dialog must no longer hold the hint, and it must take input again.
    Check(options.Hint(id) == nullptr, std::string(HintForm(id).name) + " was not destroyed by its close box");
    Check(IsWindowEnabled(options.Hwnd()) != FALSE, "the dialog stays disabled after a hint closed");
}

// The help viewer's text area in a picture of it.
std::vector<COLORREF> TopicPixels(const Picture& shot, const Trouble& help) {
    const ControlLayout* frame = FindControl(help.Layout(), "RunningFrame");
    RECT r = ClientOnScreen(help.Hwnd());
    r.left += Px(frame->left);
    r.top += Px(frame->top);
    r.right = r.left + Px(frame->width);
    r.bottom = r.top + Px(frame->height);
    return Region(shot, r);
}

// A denser DPI in the session's setting, for a second run of this program; put back after.
class DenserDpi {
  public:
    explicit DenserDpi(DWORD dpi) {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr);
        DWORD size = sizeof old_;
        had_ = RegQueryValueExA(key_, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) ==
               ERROR_SUCCESS;
        RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    // Puts the earlier value back, or deletes the value if there was none before.
    ~DenserDpi() {
        if (had_)
            RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
        else
            RegDeleteValueA(key_, "LogPixels");
        RegCloseKey(key_);
    }
    // Copying is deleted so the setting is put back exactly once.
    DenserDpi(const DenserDpi&) = delete;
    DenserDpi& operator=(const DenserDpi&) = delete;

  private:
    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool had_ = false;
};

constexpr int kDenseDpi = 144;

// The second run: the main window at the denser DPI.
int DenseRun() {
    Check(SystemDpi() == kDenseDpi, "the run at a denser DPI got " + std::to_string(SystemDpi()) + " dots per inch");
    {
        MainWindow main;
        Check(main.Hwnd() != nullptr, "no main window at " + std::to_string(kDenseDpi) + " DPI");
        if (main.Hwnd()) {
            ShowWindow(main.Hwnd(), SW_SHOWNORMAL);
            const Picture shot = Shot("main_" + std::to_string(kDenseDpi) + "dpi");
            CheckSizeAndCentre(main);
            CheckTitlePicture(shot, main);
        }
    }
    std::printf("%d failure(s) at %d DPI\n", failures, kDenseDpi);
    std::fflush(stdout);
    // Ends the process at once with 0 or 1, which the parent reads; the return below is never
    // reached.
    TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
    return failures ? 1 : 0;
}

void RunAtDenserDpi() {
    // The setting is written before the child starts, and the destructor restores it on every
    // return from this function, including the early one.
    DenserDpi dense(kDenseDpi);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The path is quoted so that a folder with spaces still parses as a single argument; the
    // buffer passed is writable, as CreateProcessA requires.
    std::string commandLine = std::string("\"") + self + "\" --dense";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        Check(false, "could not run this program again at a denser DPI");
        return;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    // Starts at 1 so that a failed query still counts as a failure.
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    Check(code == 0, "the run at " + std::to_string(kDenseDpi) + " DPI failed (exit " + std::to_string(code) + ")");
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
    // The "--dense" argument is how the child started by RunAtDenserDpi knows it is the second
    // run.
    if (argc > 1 && std::string(argv[1]) == "--dense") return DenseRun();
    // A work area smaller than the screen, as a task bar makes it: the forms are centred
    // on the screen all the same.
    RECT work;
    // The real work area is saved and then replaced by one 120 pixels shorter than the screen; it
    // is put back once every form is gone.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT smaller{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 120};
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &smaller, 0);
    {
        MainWindow main;
        Check(main.Hwnd() != nullptr, "no main window");
        if (!main.Hwnd()) return 1;
        ShowWindow(main.Hwnd(), SW_SHOWNORMAL);
        const Picture mainShot = Shot("main");
        CheckSizeAndCentre(main);
        CheckTitlePicture(mainShot, main);

        // UninstConfirm left open: a modal form disables it too.
        Click(main, "Command1");
        UninstConfirm* confirm = main.Confirm();
        Check(confirm && confirm->IsShown(), "UninstConfirm is not shown");
        if (confirm) CheckSizeAndCentre(*confirm);

        Click(main, "Setupbutt");
        OptionsDialog* options = main.Options();
        Check(options && options->IsShown(), "Options is not shown");
        if (!options) return 1;
        CheckSizeAndCentre(*options);
        Check(!IsWindowEnabled(main.Hwnd()), "the main window takes input under Options");
        Check(confirm && !IsWindowEnabled(confirm->Hwnd()), "UninstConfirm takes input under Options");
        Shot("options");
        // These four hints are checked in the OpenGL renderer's layout.
        for (HintId id : {HintId::OpenGL, HintId::UpscaledMode, HintId::SoundSkip, HintId::WebScoreboard})
            ShowAndCloseHint(*options, id);
        Check(confirm && !IsWindowEnabled(confirm->Hwnd()), "UninstConfirm takes input after a hint closed");
        // The radio buttons are set by hand before the click, so the dialog's handler sees DirectX
        // chosen and switches its layout, which shows the ZBuffer32 hint's button.
        SendMessageA(options->Control("OptionDirectX"), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(options->Control("OptionOpenGL"), BM_SETCHECK, BST_UNCHECKED, 0);
        Click(*options, "OptionDirectX");
        Shot("options_directx");
        ShowAndCloseHint(*options, HintId::ZBuffer32);
        // Command2 is Cancel; closing it must enable main and UninstConfirm again.
        Click(*options, "Command2");
        Check(!options->IsShown(), "Cancel did not hide Options");
        Check(IsWindowEnabled(main.Hwnd()) != FALSE, "the main window stays disabled after Cancel");
        Check(confirm && IsWindowEnabled(confirm->Hwnd()), "UninstConfirm stays disabled after Cancel");

        Click(main, "Command3");
        Trouble* help = main.Help();
        Check(help && help->IsShown(), "Trouble is not shown");
        if (!help) return 1;
        CheckSizeAndCentre(*help);
        Check(!IsWindowEnabled(main.Hwnd()), "the main window takes input under Trouble");
        Check(confirm && !IsWindowEnabled(confirm->Hwnd()), "UninstConfirm takes input under Trouble");
        // The first picture is the topic shown on opening; topics[i] for i above 0 belongs to
        // labels[i - 1].
        std::vector<std::vector<COLORREF>> topics{TopicPixels(Shot("trouble_RunningLabel"), *help)};
        const char* const labels[] = {"QCRLabel", "Options", "SimLabel", "TroubleLabel"};
        for (const char* label : labels) {
            ClickLink(*help, label);
            topics.push_back(TopicPixels(Shot(std::string("trouble_") + label), *help));
        }
        // Each topic shows a text of its own: no two pictures of the text area alike.
        for (std::size_t i = 0; i < topics.size(); ++i)
            for (std::size_t j = i + 1; j < topics.size(); ++j)
                Check(topics[i] != topics[j], "the help viewer shows the same after the links " +
                                                  std::string(i ? labels[i - 1] : "RunningLabel") + " and " +
                                                  labels[j - 1]);
        // After Done, reopening must keep the last topic shown, TroubleLabel: its frame is visible
        // and its pixels equal topics.back().
        Click(*help, "Command1");
        Check(!help->IsShown(), "Done did not hide Trouble");
        Click(main, "Command3");
        Check(IsWindowVisible(help->Control("TroubleFrame")) && !IsWindowVisible(help->Control("RunningFrame")),
              "Trouble did not reopen on the topic shown last");
        Check(TopicPixels(Shot("trouble_again"), *help) == topics.back(),
              "Trouble reopened does not show the troubleshooting text as it was left");
        Click(*help, "Command1");

        // Still open from earlier, yet being non-modal it leaves main enabled; Command2 is No.
        if (confirm) {
            Check(IsWindowEnabled(main.Hwnd()) != FALSE, "UninstConfirm blocks the main window");
            Shot("uninst_confirm");
            Click(*confirm, "Command2");
            Check(!confirm->IsShown(), "No did not hide UninstConfirm");
        }
    }
    // The work area is restored before the child run, so that run sees the real one.
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &work, 0);
    RunAtDenserDpi();
    std::printf("%d failure(s)\n", failures);
    std::fflush(stdout);
    // The exit code is 1 when any check in this process failed, including a failed child run.
    TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
    return failures ? 1 : 0;
}
