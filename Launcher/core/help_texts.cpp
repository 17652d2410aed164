/*
 * Stores the help viewer's texts as raw string literals wrapped by hand, and prepares them for
 * display. ReflowHelpText joins the wrapped lines of each paragraph, list item, question or answer
 * into one line. It keeps blank lines and the breaks before list items and Q:/A: lines. WithCrLf
 * turns each bare line feed into a carriage return and line feed. Reflow runs before it, because a
 * leftover carriage return would make a blank line look non-blank and merge paragraphs.
 */
#include "help_texts.h"

#include <vector>

namespace launcher {

// In a raw string the line breaks are part of the text. A two-space indent marks the continuation
// of a list item, and ReflowHelpText relies on that.
const char* const kHelpRunning = R"(To bring up this launcher, run "Tessaral Launcher.exe" in the
game folder.

From the launcher you can:
- start the game with "Play Vexmoor: Tessaral",
- change the display and gameplay settings with "Options",
- read this help with "Help / Troubleshooting / FAQ",
- remove the game with "Uninstall Tessaral".

The settings you choose under "Options" are used the next time
the game starts.)";

const char* const kHelpQcrRoom = R"(When the game starts you are in the QCR room. From here you
reach:
- the history terminal, to look back on your career,
- the save and load terminals,
- the ship viewer,
- the door to the briefing room. In some missions it leads on
  to the flight deck, where you pick your ship by clicking it,
- the exit from the game.

Once the prologue missions are over, the new carrier also has
a flight simulator. From time to time you can talk to your
wingmen by clicking them in the rec room.)";

const char* const kHelpOptions = R"(A short tour of the options dialog.

Rendering mode: OpenGL is recommended. With DirectX you choose
a 16-bit or a 32-bit z-buffer. The 32-bit mode draws far faces
more accurately (no flickering faces or vanishing turrets) but
fails on some graphics cards; fall back to 16-bit if it does.

Resolution: 640x480, 800x600 or 1024x768. Movies and briefings
are always shown at 640x480, with black borders at the higher
resolutions. In OpenGL mode with upscaled menus any size works.

Viewing distances:
- Increased fighter visibility distance draws fighters as 3D
  objects much farther away than the default of about 40,000.
- Capships render distance sets how far capital ships are drawn.
- Asteroids viewing sets how many asteroids you see. More costs
  frame rate on slower computers.

Higher settings all cost performance; lower them if the game
feels slow.

Movies: "Fix movie skipping" cures movies that skip frames or
play with broken sound.

Web scoreboard: sends your simulator high scores to the QCR
under your community-forum user name. Nothing is sent when the
game detects cheating, such as modified ship or mission files.)";

// Q: and A: at line starts are what ReflowHelpText keeps as separate lines.
const char* const kHelpSimulator = R"(Q: How do I get more ships to fly in the simulator?
A: Type the code pilotgetsextrajet in the simulator and follow
the instructions.

Q: Why was my score not uploaded?
A: A score is only sent when all of these hold:
- your user name is spelled exactly as on the forum,
- the upload option is switched on,
- your firewall lets the game reach the web,
- no cheat or invulnerability was used (the code above is fine),
- the game files have not been changed.
Only the first two simulator missions send scores.

Q: How is the score counted?
A: A kill is worth 10 points on the lowest difficulty and 10 more
on each level above, up to 50 on the highest. A kill within ten
seconds of the previous one earns a quick-kill bonus worth one
more kill, and the bonuses add up along an unbroken chain of such
kills.

Q: Do all ships score the same?
A: The best ship scores 25 % less on every level. Two ships
without afterburners score 20 % more for each level above the
lowest (80 % more on the highest). All other ships have no bonus
or penalty.)";

const char* const kHelpTroubleshooting = R"(General Errors

Q: Where must the game be installed?
A: In the folder of Drakmere. It can live side by side with
Drakmere and Vantorr.

Q: The game does not run on Windows XP.
A: Make a shortcut to "tessaral.exe", open its Properties and,
on the Compatibility tab, set it to run in Windows 95
compatibility mode. Start the game through that shortcut. If
the sound stutters, switch off the sound hardware acceleration
(dxdiag, Sound tab, "Hardware Sound Acceleration Level").

Q: The game does not run on Windows 2000.
A: Windows 2000 with Service Pack 2 or later has the same
compatibility modes once they are turned on: run
"regsvr32 %SystemRoot%\AppPatch\slayerui.dll", then set the
shortcut to "tessaral.exe" to Windows 95 compatibility mode on
its Compatibility tab. Switch off the sound hardware
acceleration as well (dxdiag, Sound tab).

Q: Saved games get in the way. How do I delete them?
A: Delete the files "tsautosave.gsw", "tsreplay.gsw" and
"scores.sim" and the folders "tssave" and "tshistory".

Video/DirectX

Q: The 32-bit z-buffer mode does not work.
A: Rename the alternative library "gl_0000x.ati" to
"gl_0000x.dll". If that does not help, use 16-bit colour.

Q: Movies play too fast and the sound is distorted.
A: Lower or switch off the sound acceleration.

Q: There are black borders around the menus at 800x600 and
1024x768.
A: That is normal: the menus are drawn at 640x480.

Q: The game slows down.
A: Switch the distance options off and lower the resolution.

Q: I see cross-hairs in the lens flares.
A: Change the texel-alignment settings of your graphics card.

Q: Cut scenes flicker.
A: Switch all subtitles on.

Q: Credits stay on the screen after I skip a cut scene with ESC.
A: Known; they go away by themselves.

Q: The screen is garbled after switching tasks in 32-bit
Direct3D mode.
A: Avoid switching tasks in that mode, or use OpenGL.

Q: A library cannot be loaded in 16-bit mode.
A: Reinstall the game.

Q: Where are the software and Glide modes?
A: They were removed; OpenGL replaces Glide.

Input

Q: The rudder works the wrong way round, or a joystick error
message appears.
A: Check the joystick's calibration and its settings in the
game's controls menu.

Gameplay

Q: Missions take long to load.
A: This is normal for the larger missions.

Q: What are the special actions in the message log?
A: Press CTRL+M to read the message log; it explains them.

Q: Why is there no power management?
A: It was left out on purpose.

Q: Why has my ship no PALX targeting system?
A: It was removed from some ships.

Q: How do I choose a ship in the hangar?
A: Click the ship you want to fly.

Uninstalling

Q: How do I uninstall?
A: Press "Uninstall Tessaral" in the launcher.)";

}  // namespace launcher

namespace launcher {
namespace {

// substr clamps to the line's length, so a line shorter than the prefix just compares unequal.
bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// An empty line, or one of only spaces and tabs, counts as blank.
bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Strips spaces and tabs from both ends: "  to the flight deck" gives "to the flight deck", and an
// all-blank string gives an empty view.
std::string_view Trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// A line break becomes a space when both lines are non-blank and the next line does not start a
// new item. Within a list item, only lines indented by two spaces join. For example, "- the door
// to the briefing room. In some missions it leads on" followed by "  to the flight deck, where
// ..." becomes one line, and the "- the exit from the game." line after it stays on its own line.
std::string ReflowHelpText(std::string_view text) {
    std::vector<std::string_view> lines;
    // Splits on line feeds. A text ending in a line feed gives a final empty line, so that
    // trailing break survives.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // A trailing space in out means the previous break was joined, so the continuation's
        // indentation is trimmed away. Otherwise the line is kept as written, indentation
        // included.
        if (i > 0 && !out.empty() && out.back() == ' ')
            out += Trimmed(line);
        else
            out += line;
        // The last line gets no separator, so no break is added at the end.
        if (i + 1 == lines.size()) break;
        const std::string_view next = lines[i + 1];
        const bool inListItem = StartsWith(line, "- ") || StartsWith(line, "  ");
        // Outside a list, a next line starting "- ", "Q:" or "A:" keeps its break. So "Q: There
        // are black borders around the menus at 800x600 and" joins "1024x768.", but not the "A:"
        // line after it.
        const bool join = !IsBlankLine(line) && !IsBlankLine(next) &&
                          (inListItem ? StartsWith(next, "  ")
                                      : !StartsWith(next, "- ") && !StartsWith(next, "Q:") && !StartsWith(next, "A:"));
        out += join ? ' ' : '\n';
    }
    return out;
}

// Adds a carriage return before each line feed that lacks one, so text already in CR LF passes
// through unchanged: "a\nb\r\n" gives "a\r\nb\r\n".
std::string WithCrLf(std::string_view text) {
    std::string out;
    // Reserving one extra byte per 32 is only a capacity hint; the string still grows if there are
    // more line feeds.
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace launcher
