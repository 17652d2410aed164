// The options dialog's table of choices run through the Win32 controls: each row's
// choices set on the real controls, OK clicked, the files compared byte for byte with the
// row, and a new dialog's controls compared with what the core reads back from them.
// Runs in a folder of its own; prints one line per row and "N failure(s)".
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "option_file_cases.h"
#include "options_dialog.h"
#include "win32_test_files.h"

namespace {

using launcher::OptionSettings;
using launcher::win32::OptionsDialog;

int failures = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
}

std::string Escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

using launcher::win32::testing::Pump;
using launcher::win32::testing::ReadBytes;

// A click as the control reports it: the state it gets, then its notification.
void SetAndClick(OptionsDialog& d, const char* name, bool on) {
    HWND control = d.Control(name);
    SendMessageA(control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    launcher::win32::ClickControl(control);
}

void Choose(OptionsDialog& d, const char* one, const char* other, bool first) {
    SendMessageA(d.Control(first ? other : one), BM_SETCHECK, BST_UNCHECKED, 0);
    SetAndClick(d, first ? one : other, true);
}

void SetChoices(OptionsDialog& d, const OptionSettings& s) {
    using namespace launcher;
    Choose(d, "OptionOpenGL", "OptionDirectX", s.renderer == Renderer::OpenGL);
    Choose(d, "Option2", "Option7", s.zBuffer == ZBuffer::Depth16);
    for (const auto& [name, size] : {std::pair{"Option4", FixedSize::S640}, std::pair{"Option5", FixedSize::S800},
                                     std::pair{"Option6", FixedSize::S1024}})
        SendMessageA(d.Control(name), BM_SETCHECK, s.fixedSize == size ? BST_CHECKED : BST_UNCHECKED, 0);
    SetAndClick(d, "CheckUpscaledMode", s.upscaledMenus);
    SetAndClick(d, "CheckWindowed", s.windowed);
    // The mode list's text reaches the size boxes at the next panel refresh, outside
    // windowed mode; inside it the boxes take typed text.
    launcher::win32::SetWindowTextUtf8(d.Control("lstModes"), s.modeText);
    if (s.windowed) {
        launcher::win32::SetWindowTextUtf8(d.Control("xRes"), s.xRes);
        launcher::win32::SetWindowTextUtf8(d.Control("yRes"), s.yRes);
    }
    launcher::win32::ClickControl(d.Control(s.renderer == Renderer::OpenGL ? "OptionOpenGL" : "OptionDirectX"));
    // An empty text is a list without a selection (as a prefix it would pick the first item).
    for (const auto& [name, text] : {std::pair{"maxAnisotropy", s.maxAnisotropy}, std::pair{"FSAA", s.fsaa}}) {
        if (text.empty())
            SendMessageA(d.Control(name), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        else
            SendMessageA(d.Control(name), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageA(d.Control("Slider2"), TBM_SETPOS, TRUE, s.capshipPosition);
    SendMessageA(d.Control("Slider1"), TBM_SETPOS, TRUE, s.asteroidPosition);
    SetAndClick(d, "CheckStarBox", s.starBox);
    SetAndClick(d, "Check1", s.extendFighterDistance);
    SetAndClick(d, "Check2", s.fixMovieSkipping);
    SetAndClick(d, "CheckEnableWebScore", s.sendScores);
    launcher::win32::SetWindowTextUtf8(d.Control("TextBoxQCRlogon"), s.userName);
}

}  // namespace

// A new player's dialog shows the initial states, and its first OK writes full screen
// with the star box.
void FreshDialogAndItsFirstOk() {
    DeleteFileA("ts_options.cfg");
    DeleteFileA("tess_ogl.cfg");
    {
        OptionsDialog d(nullptr);
        Check(d.Hwnd() != nullptr, "a new player's dialog was not created");
        if (!d.Hwnd()) return;
        d.ShowModal(nullptr);
        Pump();
        const OptionSettings shown = d.Settings();
        Check(shown == launcher::testing::FreshDialog(),
              std::string("a new player's dialog: windowed ") + (shown.windowed ? "checked" : "unchecked") +
                  ", star box " + (shown.starBox ? "checked" : "unchecked") + ", lists \"" + shown.maxAnisotropy +
                  "\" and \"" + shown.fsaa + "\", mode \"" + shown.modeText + "\"");
        launcher::win32::ClickControl(d.Control("Command1"));
        Pump();
    }
    const std::string extension = ReadBytes("ts_options.cfg");
    const std::string plugin = ReadBytes("tess_ogl.cfg");
    Check(extension == launcher::testing::kFreshDialogRecord,
          "a new player's first OK: ts_options.cfg is " + Escaped(extension));
    Check(plugin == launcher::testing::kFreshDialogPluginFile,
          "a new player's first OK: tess_ogl.cfg is " + Escaped(plugin));
    std::printf("a new player's dialog: %s\n", failures ? "checked" : "ok");
}

int main() {
    FreshDialogAndItsFirstOk();
    for (const launcher::testing::OptionFileCase& c : launcher::testing::OptionFileCases()) {
        DeleteFileA("ts_options.cfg");
        DeleteFileA("tess_ogl.cfg");
        const std::string what = c.what;
        {
            OptionsDialog d(nullptr);
            Check(d.Hwnd() != nullptr, what + ": the dialog was not created");
            if (!d.Hwnd()) continue;
            d.ShowModal(nullptr);
            Pump();
            SetChoices(d, c.choices);
            Check(d.Settings() == c.choices, what + ": the controls do not hold the row's choices");
            launcher::win32::ClickControl(d.Control("Command1"));
            Pump();
            Check(!IsWindowVisible(d.Hwnd()), what + ": OK did not hide the dialog");
        }
        const std::string extension = ReadBytes("ts_options.cfg");
        const std::string plugin = ReadBytes("tess_ogl.cfg");
        Check(extension == c.extension, what + ": ts_options.cfg is " + Escaped(extension));
        Check(plugin == (c.plugin ? c.plugin : "<missing>"), what + ": tess_ogl.cfg is " + Escaped(plugin));

        OptionsDialog again(nullptr);
        const OptionSettings shown = again.Settings();
        const OptionSettings expected = launcher::testing::ReadBackFromFiles();
        Check(shown == expected, what + ": the read-back controls differ from the core's read-back (name \"" +
                                     Escaped(shown.userName) + "\", size " + shown.xRes + " x " + shown.yRes +
                                     ", mode \"" + shown.modeText + "\")");
        std::printf("%s: %s\n", c.what, failures ? "checked" : "ok");
    }
    std::printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}
