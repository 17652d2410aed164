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

TEST(LauncherWin32Options, AControlThatCannotBeCreatedIsSaidAndNothingIsWritten) {
    for (const char* refused : {"Slider2", "Slider1"}) {
        static const char* name;
        name = refused;
        SetControlRefusal([](const ControlLayout& row) { return std::string_view(row.name) == name; });
        DeleteFileA("ts_options.cfg");
        DeleteFileA("tess_ogl.cfg");
        {
            OptionsDialog d(nullptr);
            SetControlRefusal(nullptr);
            ASSERT_NE(d.Hwnd(), nullptr);
            ASSERT_EQ(d.MissingControls().size(), 1u);
            EXPECT_STREQ(d.MissingControls()[0]->name, refused);
            d.ShowModal(nullptr);
            Pump();
            MessageCatcher catcher;
            ClickControl(d.Control("Command1"));
            Pump();
            ASSERT_EQ(MessageCatcher::Texts().size(), 1u) << refused << ": OK said nothing";
            EXPECT_NE(MessageCatcher::Texts()[0].find(refused), std::string::npos) << MessageCatcher::Texts()[0];
            EXPECT_TRUE(IsWindowVisible(d.Hwnd())) << refused << ": OK closed the dialog";
        }
        EXPECT_EQ(ReadBytes("ts_options.cfg"), "<missing>") << refused;
        EXPECT_EQ(ReadBytes("tess_ogl.cfg"), "<missing>") << refused;
    }
    // With every control there, OK writes.
    OptionsDialog d(nullptr);
    EXPECT_TRUE(d.MissingControls().empty());
    d.ShowModal(nullptr);
    ClickControl(d.Control("Command1"));
    Pump();
    EXPECT_NE(ReadBytes("ts_options.cfg"), "<missing>");
    DeleteFileA("ts_options.cfg");
    DeleteFileA("tess_ogl.cfg");
}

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

// Main's buttons open their forms even when the system refuses a form's window: the
// player is told, and Main takes input as before.
TEST(LauncherWin32Main, AFormThatCannotBeMadeIsSaidAndMainStaysUsable) {
    struct Case {
        const char* button;
        const FormLayout& form;
        bool modal;
        const Form* (*made)(const MainWindow&);
    };
    const Case cases[] = {
        {"Setupbutt", OptionsForm(), true, [](const MainWindow& m) -> const Form* { return m.Options(); }},
        {"Command3", TroubleForm(), true, [](const MainWindow& m) -> const Form* { return m.Help(); }},
        {"Command1", UninstConfirmForm(), false, [](const MainWindow& m) -> const Form* { return m.Confirm(); }},
    };
    DeleteFileA("ts_options.cfg");
    DeleteFileA("tess_ogl.cfg");
    for (const Case& c : cases) {
        static const FormLayout* refused;
        refused = &c.form;
        MainWindow main;
        ASSERT_NE(main.Hwnd(), nullptr);
        ShowWindow(main.Hwnd(), SW_SHOW);
        Pump();
        {
            MessageCatcher catcher;
            SetFormRefusal([](const FormLayout& form) { return &form == refused; });
            ClickControl(main.Control(c.button));
            Pump();
            SetFormRefusal(nullptr);
            EXPECT_EQ(MessageCatcher::Texts().size(), 1u) << c.form.name << ": nothing was said";
            for (const std::string& text : MessageCatcher::Texts())
                EXPECT_NE(text.find(c.form.caption), std::string::npos) << text;
        }
        EXPECT_EQ(c.made(main), nullptr) << c.form.name;
        EXPECT_EQ(ThreadForms(), std::vector<HWND>{main.Hwnd()}) << c.form.name << ": a window was left";
        EXPECT_TRUE(IsWindowEnabled(main.Hwnd())) << c.form.name << ": Main takes no input";
        EXPECT_TRUE(IsWindowVisible(main.Hwnd())) << c.form.name;

        // Main still answers: the same click, now that the system makes the window, opens it.
        MessageCatcher none;
        ClickControl(main.Control(c.button));
        Pump();
        EXPECT_TRUE(MessageCatcher::Texts().empty()) << c.form.name;
        const Form* opened = c.made(main);
        ASSERT_NE(opened, nullptr) << c.form.name;
        EXPECT_TRUE(opened->IsShown()) << c.form.name;
        EXPECT_EQ(IsWindowEnabled(main.Hwnd()) != FALSE, !c.modal) << c.form.name;
    }
    EXPECT_EQ(ReadBytes("ts_options.cfg"), "<missing>");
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
