// The options dialog's choices as plain values, with the dialog's initial states, and the
// panel rule that both front ends apply to their controls.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

enum class Renderer { OpenGL, DirectX };     // OptionOpenGL / OptionDirectX
enum class ZBuffer { Depth16, Depth32 };     // Option2 / Option7
enum class FixedSize { S640, S800, S1024 };  // Option4 / Option5 / Option6

inline constexpr std::array<const char*, 5> kAnisotropyItems = {"0", "2", "4", "8", "16"};
inline constexpr std::array<const char*, 3> kFsaaItems = {"0", "2", "4"};
inline constexpr std::array<int, 7> kCapshipDistances = {2500, 5000, 7500, 10000, 25000, 50000, 100000};
inline constexpr int kCapshipPositions = 7;    // Slider2: 0..6
inline constexpr int kAsteroidPositions = 11;  // Slider1: 0..10

// What OK writes for an empty size box or a list without a selection (as a dialog opened
// without "tess_ogl.cfg" has them): the plug-in's own start values for those keys.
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

// The text a size box gives the plug-in's file: its whole number of pixels (1 to
// kMaxWindowSide), or the start value when the box is empty; none when it holds anything
// else, which OK must refuse rather than replace.
std::optional<std::string> PluginSizeText(std::string_view text, int startValue);

// The size box ("width" or "height") whose text the plug-in's file cannot take, or null.
// Only the upscaled OpenGL choice writes the boxes' texts.
const char* UnwritableSizeBox(const OptionSettings& s);

// Width and height of a fixed size, and the "W x H" text of a display mode.
int FixedWidth(FixedSize size);
int FixedHeight(FixedSize size);
std::string ModeText(int width, int height);

// Which panels RefreshPanels shows and whether the size boxes take input.
struct PanelView {
    bool openGLOptions = false;  // FrameOpenGLoptions
    bool customRes = false;      // FrameCustomRes
    bool fixedSizes = false;     // Frame2
    bool sizeBoxesEnabled = false;
    bool operator==(const PanelView&) const = default;
};

// RefreshPanels on the choices: the view, and outside windowed mode the size boxes
// take the words of the mode list's text.
PanelView RefreshPanels(OptionSettings& s);

}  // namespace launcher
