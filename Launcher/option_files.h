// The launcher's two option files: "ts_options.cfg" for the extension and
// "tess_ogl.cfg" for the OpenGL plug-in. The dialog copies its controls into an
// OptionSettings, and these functions write the files from it or read them back into
// it. Nothing here depends on Qt, so other programs can write the files the same way.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr const char* kExtensionOptionsFile = "ts_options.cfg";
inline constexpr const char* kPluginSettingsFile = "tess_ogl.cfg";

// The byte that stands for a blank inside the user name ("°" in Windows-1252).
inline constexpr char kSpaceMark = '\xB0';

// The extension's record holds the name with its two double quotes in 255 characters.
inline constexpr std::size_t kMaxUserNameBytes = 253;

enum class Renderer { OpenGL, DirectX };     // OptionOpenGL / OptionDirectX
enum class ZBuffer { Depth16, Depth32 };     // Option2 / Option7
enum class FixedSize { S640, S800, S1024 };  // Option4 / Option5 / Option6

inline constexpr std::array<const char*, 5> kAnisotropyItems = {"0", "2", "4", "8", "16"};
inline constexpr std::array<const char*, 3> kFsaaItems = {"0", "2", "4"};
inline constexpr std::array<int, 7> kCapshipDistances = {2500, 5000, 7500, 10000, 25000, 50000, 100000};
inline constexpr int kCapshipPositions = 7;    // Slider2: 0..6
inline constexpr int kAsteroidPositions = 11;  // Slider1: 0..10

// The plug-in's own start values, which a fresh install shows and which stand in for an
// empty size box or a list without a selection.
inline constexpr int kPluginStartWidth = 1024;
inline constexpr int kPluginStartHeight = 768;
inline constexpr const char* kPluginStartAnisotropy = "4";
inline constexpr const char* kPluginStartFsaa = "0";
// The largest window side a size box may ask for.
inline constexpr int kMaxWindowSide = 32767;

// The option controls of the dialog, with the dialog's initial states as defaults.
// Texts are UTF-8.
struct OptionSettings {
    Renderer renderer = Renderer::OpenGL;
    ZBuffer zBuffer = ZBuffer::Depth16;
    FixedSize fixedSize = FixedSize::S640;
    bool windowed = false;      // CheckWindowed
    bool upscaledMenus = true;  // CheckUpscaledMode
    bool starBox = true;        // CheckStarBox
    std::string xRes = "640";
    std::string yRes = "480";
    std::string modeText;                // edit text of lstModes
    std::string maxAnisotropy;           // item text of the list, "" = no selection
    std::string fsaa;                    // item text of the list FSAA, "" = no selection
    bool extendFighterDistance = false;  // Check1
    int capshipPosition = 0;             // Slider2
    int asteroidPosition = 0;            // Slider1
    bool asteroidEnabled = true;
    bool fixMovieSkipping = false;  // Check2
    bool sendScores = false;        // CheckEnableWebScore
    std::string userName;           // TextBoxQCRlogon

    bool operator==(const OptionSettings&) const = default;
};

// Puts the plug-in's start values into the size boxes, the mode text and both lists, as
// the dialog shows them before any "tess_ogl.cfg" has been written.
void ShowPluginStartValues(OptionSettings& s);

// A number item of "ts_options.cfg": a decimal number with an optional sign, fraction and
// exponent ("1", "1.0", "2.5e4"); anything else, and a number that does not fit, is none.
std::optional<double> ParseNumberItem(std::string_view item);

// The text a size box gives the plug-in's file: its whole number of pixels (1 to
// kMaxWindowSide), or the start value when the box is empty; none when it holds anything
// else, which OK must refuse rather than replace.
std::optional<std::string> PluginSizeText(std::string_view text, int startValue);

// The size box ("width" or "height") whose text the plug-in's file cannot take, or null.
// Only the upscaled OpenGL choice writes the boxes' texts.
const char* UnwritableSizeBox(const OptionSettings& s);

// Word functions of the read-back. A word character is anything but blank, "/" and
// TAB; a comment starts at the first "//".
std::string FirstWord(std::string_view text);
std::string LastWord(std::string_view text);

// Delimited input: leading blanks skipped; an item that starts with a double quote runs
// to the next double quote (returned without them), any other to the next comma or line end.
std::vector<std::string> ReadDelimitedItems(std::string_view text);

// Width and height of a fixed size, and the "W x H" text of a display mode.
int FixedWidth(FixedSize size);
int FixedHeight(FixedSize size);
std::string ModeText(int width, int height);

// Windows-1252 <-> UTF-8. Characters that the code page lacks become "?".
std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view bytes);

// The name as the record carries it: Windows-1252, blanks as the SpaceMark, double
// quotes and control characters dropped, at most kMaxUserNameBytes bytes.
std::string EncodeUserName(std::string_view utf8);
// And back: SpaceMarks become blanks.
std::string DecodeUserName(std::string_view bytes);

// The exact bytes of each file for these settings. A size box that UnwritableSizeBox
// names gets the start value here; callers refuse such settings first.
std::string FormatExtensionOptions(const OptionSettings& s);
std::string FormatPluginSettings(const OptionSettings& s);

// Replaces one game file with the bytes, atomically; false when it could not.
using GameFileWriter = std::function<bool(std::string_view name, std::string_view bytes)>;
bool WriteGameFileReplacing(std::string_view name, std::string_view bytes);

// What OK saved. Either both files change or neither does; only when putting the old
// "tess_ogl.cfg" back fails as well does pluginSaved stay true beside a failure.
struct WriteOutcome {
    std::string failedFile;  // the file that could not be written; empty on success
    bool extensionSaved = false;
    bool pluginSaved = false;
    explicit operator bool() const { return failedFile.empty(); }
};

// Writes "ts_options.cfg" and, when OpenGL is chosen, "tess_ogl.cfg" (first) into the
// working folder. When the record fails after the plug-in's file was replaced, the
// previous plug-in file is put back (or the new one removed when there was none).
WriteOutcome WriteOptionFiles(const OptionSettings& s, const GameFileWriter& write = WriteGameFileReplacing);

// Read-back into the settings, leaving whatever a file does not set as it is.
void ApplyPluginSettingsText(std::string_view bytes, OptionSettings& s);
void ApplyExtensionOptionsText(std::string_view bytes, OptionSettings& s);
// Both files from the working folder: "tess_ogl.cfg" when it exists, then "ts_options.cfg".
void ReadOptionFiles(OptionSettings& s);

// Cancel: the z-buffer depth, the fixed size and the fighter distance from the saved record.
void RestoreSavedOptionsText(std::string_view bytes, OptionSettings& s);
void RestoreSavedOptions(OptionSettings& s);

}  // namespace launcher
