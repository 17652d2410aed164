// The Win32 front end's own rules on Wine's real user32, comctl32 and kernel32: the starts
// by bare name, a control or a form that the system cannot create, the tool tip, the user
// name in the system's ANSI code page.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window.h"
#include "options_dialog.h"
#include "program_starter.h"
#include "user_name_cases.h"
#include "win32_test_files.h"

namespace launcher::win32 {
namespace {

using testing::Pump;
using testing::ReadBytes;

// A folder whose name the ANSI code page cannot hold, as the working folder while it lives.
class UnrepresentableFolder {
  public:
    UnrepresentableFolder() {
        GetCurrentDirectoryW(MAX_PATH, home_);
        CreateDirectoryW(kName, nullptr);
        SetCurrentDirectoryW(kName);
    }
    ~UnrepresentableFolder() { SetCurrentDirectoryW(home_); }
    UnrepresentableFolder(const UnrepresentableFolder&) = delete;
    UnrepresentableFolder& operator=(const UnrepresentableFolder&) = delete;

    static constexpr const wchar_t* kName = L"Spiel \u0141\u00f3d\u017a \u65e5\u672c \u0418\u0433\u0440\u0430";
    const wchar_t* Home() const { return home_; }

  private:
    wchar_t home_[MAX_PATH] = {};
};

// Waits for the stand-in to record its start (it appends one line and exits).
std::string StartedLine() {
    for (int i = 0; i < 600; ++i) {
        const std::string text = ReadBytes("started.txt");
        if (text.find("\r\n") != std::string::npos) return text;
        Sleep(100);
    }
    return ReadBytes("started.txt");
}

// Deletes a program's file, waiting up to a minute for the process that runs it to end.
bool DeleteOnceFree(const std::wstring& path) {
    for (int i = 0; i < 600; ++i) {
        if (DeleteFileW(path.c_str())) return true;
        Sleep(100);
    }
    return false;
}

TEST(LauncherWin32Starts, ByBareNameInAFolderThatTheAnsiCodePageCannotHold) {
    BOOL lossy = FALSE;
    char ansi[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, UnrepresentableFolder::kName, -1, ansi, sizeof ansi, nullptr, &lossy);
    ASSERT_TRUE(lossy) << "the folder's name fits the code page " << GetACP() << ": nothing would be shown";

    struct Case {
        const char* program;
        StartWindow window;
        const char* line;
    };
    const Case cases[] = {
        {kGameProgram, StartWindow::NormalWithFocus, "tessaral.exe normal args=[]\r\n"},
        {kUninstallProgram, StartWindow::MinimisedWithFocus, "Tessaral_uninst.exe minimised args=[]\r\n"},
    };
    for (const Case& c : cases) {
        UnrepresentableFolder folder;
        const std::wstring standin = std::wstring(folder.Home()) + L"\\launcher_start_standin.exe";
        const std::wstring target(c.program, c.program + std::char_traits<char>::length(c.program));
        DeleteFileA("started.txt");
        ASSERT_TRUE(CopyFileW(standin.c_str(), target.c_str(), FALSE)) << c.program;
        const bool started = StartProgram(c.program, c.window);
        EXPECT_TRUE(started) << c.program;
        if (started) {
            EXPECT_EQ(StartedLine(), c.line) << c.program;
        }
        // Gone from the folder: the start fails and says so, nothing is started. (The
        // stand-in may still be ending after its line: its file goes once it has.)
        ASSERT_TRUE(DeleteOnceFree(target)) << c.program;
        DeleteFileA("started.txt");
        EXPECT_FALSE(StartProgram(c.program, c.window)) << c.program;
    }
}

// Message boxes of this thread: their text recorded, then closed with OK.
class MessageCatcher {
  public:
    MessageCatcher() {
        texts_.clear();
        hook_ = SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~MessageCatcher() { UnhookWindowsHookEx(hook_); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;
    static const std::vector<std::string>& Texts() { return texts_; }

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
        if (code == HCBT_ACTIVATE) {
            HWND box = reinterpret_cast<HWND>(wp);
            char cls[16] = {};
            GetClassNameA(box, cls, sizeof cls);
            if (std::string(cls) == "#32770") {
                char text[1024] = {};
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                texts_.push_back(text);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    static inline std::vector<std::string> texts_;
    HHOOK hook_;
};

BOOL CALLBACK CollectForm(HWND hwnd, LPARAM into) {
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::string(cls) == "TessaralForm") reinterpret_cast<std::vector<HWND>*>(into)->push_back(hwnd);
    return TRUE;
}

// Every form of this thread, shown or not.
std::vector<HWND> ThreadForms() {
    std::vector<HWND> forms;
    EnumThreadWindows(GetCurrentThreadId(), CollectForm, reinterpret_cast<LPARAM>(&forms));
    return forms;
}

// What the system is told to refuse: a form's window (no row) or one control of it.
struct Refused {
    const FormLayout* form = nullptr;
    const char* row = nullptr;
};
Refused refused;

// Refuses what `refused` names while it lives.
class Refusal {
  public:
    explicit Refusal(Refused what) {
        refused = what;
        if (what.row)
            SetControlRefusal([](const FormLayout& form, const ControlLayout& row) {
                return &form == refused.form && std::string_view(row.name) == refused.row;
            });
        else
            SetFormRefusal([](const FormLayout& form) { return &form == refused.form; });
    }
    ~Refusal() {
        SetControlRefusal(nullptr);
        SetFormRefusal(nullptr);
        refused = {};
    }
    Refusal(const Refusal&) = delete;
    Refusal& operator=(const Refusal&) = delete;
};

// What a refusal is called in a failure's text.
std::string Named(const Refused& r) {
    return std::string(r.form->name) + (r.row ? std::string(".") + r.row : "");
}

// Runs the pending messages for a while.
void PumpFor(DWORD ms) {
    const DWORD until = GetTickCount() + ms;
    do {
        Pump();
        Sleep(10);
    } while (static_cast<LONG>(until - GetTickCount()) > 0);
    Pump();
}

// A click of the left mouse button on the control's middle, through the system's input
// queue as the player's mouse makes it (a control of a disabled form takes none); then the
// messages run until `done` holds or five seconds have passed, as such input arrives on
// its own time.
template <class Done>
void MouseClick(HWND control, Done done) {
    RECT r{};
    GetWindowRect(control, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT press[2] = {};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, press, sizeof(INPUT));
    for (int i = 0; i < 500 && !done(); ++i) PumpFor(10);
    Pump();
}

struct Opening {
    const char* button;
    const FormLayout& form;
    bool modal;
    const Form* (*made)(const MainWindow&);
};

std::vector<Opening> Openings() {
    return {
        {"Setupbutt", OptionsForm(), true, [](const MainWindow& m) -> const Form* { return m.Options(); }},
        {"Command3", TroubleForm(), true, [](const MainWindow& m) -> const Form* { return m.Help(); }},
        {"Command1", UninstConfirmForm(), false, [](const MainWindow& m) -> const Form* { return m.Confirm(); }},
    };
}

// Main's buttons open their forms even when a form cannot be made: its window, or any one
// of its controls (a modal form without Cancel or Done would have no way out). The player
// is told, no part of the form is left, and Main takes the mouse as before: each click
// tries again, and opens the form once nothing is refused.
TEST(LauncherWin32Main, AFormThatCannotBeMadeIsSaidAndMainStaysUsable) {
    DeleteFileA("ts_options.cfg");
    DeleteFileA("tess_ogl.cfg");
    for (const Opening& o : Openings()) {
        std::vector<Refused> refusals{{&o.form, nullptr}};
        for (const ControlLayout& row : o.form.controls) refusals.push_back({&o.form, row.name});
        const std::string said = std::string("The window \"") + o.form.caption + "\" could not be opened.";

        MainWindow main;
        ASSERT_NE(main.Hwnd(), nullptr);
        ShowWindow(main.Hwnd(), SW_SHOW);
        SetForegroundWindow(main.Hwnd());
        PumpFor(150);
        HWND button = main.Control(o.button);
        for (const Refused& r : refusals) {
            {
                MessageCatcher catcher;
                Refusal refusal(r);
                MouseClick(button, [&] { return !MessageCatcher::Texts().empty() || o.made(main); });
                EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{said}) << Named(r);
            }
            EXPECT_EQ(o.made(main), nullptr) << Named(r);
            EXPECT_EQ(ThreadForms(), std::vector<HWND>{main.Hwnd()}) << Named(r) << ": a window was left";
            EXPECT_TRUE(IsWindowEnabled(main.Hwnd())) << Named(r) << ": Main takes no input";
            EXPECT_TRUE(IsWindowVisible(main.Hwnd())) << Named(r);
        }

        MessageCatcher none;
        MouseClick(button, [&] { return o.made(main) != nullptr; });
        EXPECT_TRUE(MessageCatcher::Texts().empty()) << o.form.name;
        const Form* opened = o.made(main);
        ASSERT_NE(opened, nullptr) << o.form.name << ": Main's button does nothing";
        EXPECT_TRUE(opened->IsShown()) << o.form.name;
        EXPECT_EQ(IsWindowEnabled(main.Hwnd()) != FALSE, !o.modal) << o.form.name;
    }
    // Nothing that was not made wrote its options.
    EXPECT_EQ(ReadBytes("ts_options.cfg"), "<missing>");
    EXPECT_EQ(ReadBytes("tess_ogl.cfg"), "<missing>");
}

// A hint is help, not a form of its own: one that cannot be made is not said. The dialog
// keeps its input, and the button's next click shows the hint.
TEST(LauncherWin32Options, AHintThatCannotBeMadeLeavesTheDialogUsable) {
    DeleteFileA("ts_options.cfg");
    DeleteFileA("tess_ogl.cfg");
    OptionsDialog d(nullptr);
    ASSERT_NE(d.Hwnd(), nullptr);
    d.ShowModal(nullptr);
    PumpFor(150);
    for (const HintButtonRow& b : HintButtons()) {
        const FormLayout& hint = HintForm(b.hint);
        std::vector<Refused> refusals{{&hint, nullptr}};
        for (const ControlLayout& row : hint.controls) refusals.push_back({&hint, row.name});
        for (const Refused& r : refusals) {
            {
                MessageCatcher catcher;
                Refusal refusal(r);
                ClickControl(d.Control(b.button));
                Pump();
                EXPECT_TRUE(MessageCatcher::Texts().empty()) << Named(r);
            }
            EXPECT_EQ(d.Hint(b.hint), nullptr) << Named(r);
            EXPECT_EQ(ThreadForms(), std::vector<HWND>{d.Hwnd()}) << Named(r) << ": a window was left";
            EXPECT_TRUE(IsWindowEnabled(d.Hwnd())) << Named(r) << ": the dialog takes no input";
        }
        ClickControl(d.Control(b.button));
        Pump();
        ASSERT_NE(d.Hint(b.hint), nullptr) << hint.name;
        EXPECT_TRUE(IsWindowVisible(d.Hint(b.hint))) << hint.name;
        EXPECT_FALSE(IsWindowEnabled(d.Hwnd())) << hint.name;
        SendMessageA(d.Hint(b.hint), WM_CLOSE, 0, 0);
        Pump();
        ASSERT_TRUE(IsWindowEnabled(d.Hwnd())) << hint.name;
    }
}

// The dialog is not made without one of its controls, so no value that no control held is
// written in its place.
TEST(LauncherWin32Options, ADialogWithoutOneOfItsControlsWritesNothing) {
    for (const char* row : {"Slider2", "Slider1", "Command2"}) {
        DeleteFileA("ts_options.cfg");
        DeleteFileA("tess_ogl.cfg");
        {
            Refusal refusal({&OptionsForm(), row});
            OptionsDialog d(nullptr);
            EXPECT_EQ(d.Hwnd(), nullptr) << row;
            EXPECT_EQ(d.Control("Command1"), nullptr) << row;
            EXPECT_TRUE(ThreadForms().empty()) << row << ": a window was left";
            MessageCatcher catcher;
            EXPECT_FALSE(d.WriteOptionFiles()) << row;
            EXPECT_TRUE(MessageCatcher::Texts().empty()) << row << ": said twice";
        }
        EXPECT_EQ(ReadBytes("ts_options.cfg"), "<missing>") << row;
        EXPECT_EQ(ReadBytes("tess_ogl.cfg"), "<missing>") << row;
    }
    // With every control there, OK writes.
    OptionsDialog d(nullptr);
    ASSERT_NE(d.Hwnd(), nullptr);
    d.ShowModal(nullptr);
    ClickControl(d.Control("Command1"));
    Pump();
    EXPECT_NE(ReadBytes("ts_options.cfg"), "<missing>");
    DeleteFileA("ts_options.cfg");
    DeleteFileA("tess_ogl.cfg");
}

TEST(LauncherWin32Options, TheUserNameBoxHasItsToolTip) {
    OptionsDialog d(nullptr);
    ASSERT_NE(d.Hwnd(), nullptr);
    const ControlLayout* row = FindControl(OptionsForm(), "TextBoxQCRlogon");
    ASSERT_TRUE(row && row->toolTip);
    EXPECT_EQ(d.ToolTipText(d.Control("TextBoxQCRlogon")), row->toolTip);
    EXPECT_EQ(d.ToolTipText(d.Control("xRes")), "");
}

TEST(LauncherWin32UserName, TheTableInWindowsOwnCodePages) {
    for (const launcher::testing::UserNameCase& c : launcher::testing::UserNameCases()) {
        const WindowsCodePage page(c.codePage);
        EXPECT_EQ(EncodeUserName(c.typed, page), c.written) << c.codePage << " " << c.typed;
        EXPECT_EQ(DecodeUserName(c.written, page), c.readBack) << c.codePage << " " << c.typed;
        // The core's own table agrees with Windows where it has one.
        if (c.codePage == 1252) {
            EXPECT_EQ(EncodeUserName(c.typed), c.written) << c.typed;
        }
    }
}

// The dialog writes the name in the system's ANSI code page and reads it back so.
TEST(LauncherWin32UserName, TheDialogWritesTheSystemCodePage) {
    const launcher::testing::UserNameCase* row = nullptr;
    for (const launcher::testing::UserNameCase& c : launcher::testing::UserNameCases())
        if (c.codePage == GetACP() && std::string_view(c.written).find('?') == std::string_view::npos) row = &c;
    ASSERT_NE(row, nullptr) << "no row for the code page " << GetACP();
    DeleteFileA("ts_options.cfg");
    DeleteFileA("tess_ogl.cfg");
    {
        OptionsDialog d(nullptr);
        ASSERT_NE(d.Hwnd(), nullptr);
        SetWindowTextUtf8(d.Control("TextBoxQCRlogon"), row->typed);
        d.ShowModal(nullptr);
        ClickControl(d.Control("Command1"));
        Pump();
    }
    const std::string record = ReadBytes("ts_options.cfg");
    EXPECT_NE(record.find(std::string("\"") + row->written + "\"\r\n"), std::string::npos) << record;
    OptionsDialog again(nullptr);
    EXPECT_EQ(WindowText(again.Control("TextBoxQCRlogon")), row->readBack);
    DeleteFileA("ts_options.cfg");
    DeleteFileA("tess_ogl.cfg");
}

}  // namespace
}  // namespace launcher::win32
