// Start-up: the settings file, the archive, the letterbox, the window and the display.
#include <epoxy/gl.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "driver_harness.h"
#include "platform/display.h"
#include "platform/gl_context.h"
#include "platform/message_box.h"
#include "process_state.h"
#include "vkr/tre_archive.h"

namespace tess::ogl::testing {
namespace {

using StartupTest = DriverTest;

// One settings file, or none, with what Initialize must make of it: the size, the scaling mode,
// the flags and counts, whether the archive error box shows, and the scale and offsets that fit
// the 640 x 480 virtual screen into the window.
struct ConfigCase {
    const char* name;
    std::optional<std::string> file;  // none: no settings file
    int32_t width, height, scalingMode;
    bool fullscreen, starbox;
    int32_t fsaa, anisotropy;
    bool messageBox;
    float scale, offsetX, offsetY;
};

// Wraps a value in double quotes, the form the settings files here give to booleans and the
// archive name.
std::string Q(const char* v) { return std::string("\"") + v + "\""; }

// The file without the line of one key.
std::string Without(const std::string& file, const std::string& key) {
    // Cuts from the key followed by a space through the end of its line; a key that is not found
    // leaves the file as it was.
    const size_t at = file.find(key + " ");
    return at == std::string::npos ? file : file.substr(0, at) + file.substr(file.find('\n', at) + 1);
}

// The scale and offsets follow from the size. 1280 x 1024 gives 2 from 1280 / 640, and 480 * 2 =
// 960 rows leave (1024 - 960) / 2 = 32 above. 1280 x 720 gives 1.5 from 720 / 480, and 640 * 1.5 =
// 960 columns leave 160 at the left. In NegativeHeight, 800 / 640 = 1.25 and (-600 - 600) / 2 =
// -600. With no file at all there is no box, and the archive stays closed.
const ConfigCase kConfigCases[] = {
    {"NoFile", std::nullopt, 1024, 768, 0, false, false, 0, 4, false, 1.6f, 0, 0},
    {"Launcher1280x1024", LauncherSettings(1280, 1024), 1280, 1024, 0, false, false, 0, 4, false, 2, 0, 32},
    {"Launcher1280x720AllOn", LauncherSettings(1280, 720, true, true, true, 8, 2, true), 1280, 720, 1, true, true, 2,
     8, false, 1.5f, 160, 0},
    {"NoBackgroundScaling", LauncherSettings(1280, 1024, false, true, false), 1280, 1024, 2, false, false, 0, 4, false,
     1, 0, 0},
    {"MissingArchive", LauncherSettings(1024, 768, false, false, true, 4, 0, false, "absent.tre"), 1024, 768, 0, false,
     false, 0, 4, true, 1.6f, 0, 0},
    // Reading ends at the missing key: height and everything later keep their start values.
    {"HeightMissing",
     "width 800\nfullscreen " + Q("TRUE") + "\nstarbox " + Q("TRUE") + "\ntreFileName " + Q("tess_ogl.tre") + "\n",
     800, 768, 0, false, false, 0, 4, true, 1.25f, 0, 84},
    // Files that name no key: the start values, never a window 0 pixels wide.
    {"EmptyFile", std::string(), 1024, 768, 0, false, false, 0, 4, true, 1.6f, 0, 0},
    {"Garbage", std::string("\x01\xff{ noise }}} =\"\n\x7f width\n"), 1024, 768, 0, false, false, 0, 4, true,
     1.6f, 0, 0},
    {"WidthNotANumber", "width " + Q("wide") + "\nheight 600\n", 1024, 768, 0, false, false, 0, 4, true, 1.6f, 0, 0},
    // A boolean with other text ends the reading and keeps its own start value.
    {"FullscreenQuotedYes",
     "width 1024\nheight 768\nscaleBackground " + Q("TRUE") + "\nfastScaling " + Q("TRUE") + "\nfullscreen " +
         Q("yes") + "\nmaxAnisotropy 9\nstarbox " + Q("TRUE") + "\ntreFileName " + Q("tess_ogl.tre") + "\n",
     1024, 768, 1, false, false, 0, 4, true, 1.6f, 0, 0},
    // A key without a value is no integer: it takes its fallback 0 and ends the reading.
    {"AnisotropyWithoutValue",
     "width 1024\nheight 768\nscaleBackground " + Q("TRUE") + "\nfastScaling " + Q("FALSE") + "\nfullscreen " +
         Q("FALSE") + "\nmaxAnisotropy\nFSAASamples 4\nstarbox " + Q("TRUE") + "\ntreFileName " +
         Q("tess_ogl.tre") + "\n",
     1024, 768, 0, false, false, 0, 0, true, 1.6f, 0, 0},
    // The key that ends the reading takes its fallback: scaleBackground false, so no
    // scaling whatever the window size.
    {"ScaleBackgroundMissing", "width 1280\nheight 1024\n", 1280, 1024, 2, false, false, 0, 4, true, 1, 0, 0},
    {"ScaleBackgroundGarbledKeepsItsStartValue",
     "width 1280\nheight 1024\nscaleBackground " + Q("yes") + "\n", 1280, 1024, 0, false, false, 0, 4, true, 2, 0,
     32},
    {"FastScalingMissing", Without(LauncherSettings(1280, 1024, true, true), "fastScaling"), 1280, 1024, 0, false,
     false, 0, 4, true, 2, 0, 32},
    {"AnisotropyMissing", Without(LauncherSettings(1280, 720, true, true, true, 8, 2, true), "maxAnisotropy"), 1280,
     720, 1, true, false, 0, 0, true, 1.5f, 160, 0},
    {"FsaaMissing", Without(LauncherSettings(1280, 720, false, true, true, 2, 8, true), "FSAASamples"), 1280, 720, 1,
     false, false, 0, 2, true, 1.5f, 160, 0},
    {"StarboxMissing", Without(LauncherSettings(1280, 720, false, true, true, 2, 8, true), "starbox"), 1280, 720, 1,
     false, false, 8, 2, true, 1.5f, 160, 0},
    {"ArchiveMissing", Without(LauncherSettings(1280, 720, false, true, true, 2, 8, true), "treFileName"), 1280, 720,
     1, false, true, 8, 2, true, 1.5f, 160, 0},
    // A negative height gives a negative aspect: the narrow branch, scale from the width.
    {"NegativeHeight", LauncherSettings(800, -600), 800, -600, 0, false, false, 0, 4, false, 1.25f, 0, -600},
};

// Lets GoogleTest name a failing case by its name instead of dumping its bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigTest : public StartupTest, public ::testing::WithParamInterface<ConfigCase> {};

// An empty archive named tess_ogl.tre is always present, so the box shows only where the settings
// left the archive name unread or named another file. Initialize must return true in every case,
// the box and a missing file included.
TEST_P(ConfigTest, InitializeTakesTheSettingsAndStillSucceeds) {
    const ConfigCase& c = GetParam();
    if (c.file) WriteSettings(*c.file);
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    EXPECT_TRUE(initResult);
    OglDriver& d = Ogl();
    EXPECT_TRUE(d.initialized);
    EXPECT_TRUE(d.GlReady());
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.scalingMode, c.scalingMode);
    EXPECT_EQ(d.starboxEnabled, c.starbox);
    EXPECT_EQ(d.fsaaSamples, c.fsaa);
    EXPECT_EQ(maxAnisotropy, c.anisotropy);
    EXPECT_FLOAT_EQ(d.scale, c.scale);
    EXPECT_FLOAT_EQ(d.offsetX, c.offsetX);
    EXPECT_FLOAT_EQ(d.offsetY, c.offsetY);
    // The same two style values that WindowTest expects for the fullscreen and the windowed
    // window.
    EXPECT_EQ(gameWindow.style, c.fullscreen ? 0x80080000u : 0x00C80000u);
    // Only a fullscreen start changes the display mode, and it does so once.
    EXPECT_EQ(platform::DisplayChanges().size(), c.fullscreen ? 1u : 0u);
    // The archive is open exactly when a file was read and no box was shown, so NoFile leaves it
    // closed without a box.
    EXPECT_EQ(d.archive.IsOpen(), c.file.has_value() && !c.messageBox);
    ASSERT_EQ(platform::MessageBoxes().size(), c.messageBox ? 1u : 0u);
    if (c.messageBox) {
        const platform::MessageBoxRecord& box = platform::MessageBoxes()[0];
        EXPECT_EQ(box.text, "FATAL");
        EXPECT_EQ(box.caption, "Could not open TRE FILE");
        EXPECT_EQ(box.owner, &gameWindow);
        EXPECT_EQ(box.type, platform::kBoxOk);
    }
    // Pixel zoom follows the scaling mode. Mode 1 zooms by the scale and flips Y, for example 1.5
    // and -1.5 at 1280 x 720. Mode 2 gives 1 and -1. Mode 0 leaves 1 and 1.
    GLfloat zoom[2];
    glGetFloatv(GL_ZOOM_X, &zoom[0]);
    glGetFloatv(GL_ZOOM_Y, &zoom[1]);
    const float expectedZoom = c.scalingMode == 1 ? c.scale : 1.0f;
    EXPECT_FLOAT_EQ(zoom[0], expectedZoom);
    EXPECT_FLOAT_EQ(zoom[1], c.scalingMode == 0 ? 1.0f : -expectedZoom);
    // A frame runs at any size, a zero-height window included.
    Slot(6, 0x07E0u);
    // The frame clears to the 565 colour given to slot 6. 0x07E0 is green 63, and 63 << 2 reads
    // back as 252.
    EXPECT_TRUE(Slot<bool>(12));
    Slot(13, 0u);
    // NegativeHeight has no pixel to read, so only positive sizes check the bottom-right corner.
    if (c.width > 0 && c.height > 0) {
        EXPECT_EQ(Pixel(c.width - 1, c.height - 1), (Rgb{0, 252, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ConfigTest, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sequence is: no file, so false with every value kept; then a full launcher file found under
// another case, so true; then a file with only width and height on a new driver, so false.
TEST_F(StartupTest, ReadConfigReportsWhetherAllNineKeysWereFound) {
    WriteEmptyArchive("tess_ogl.tre");
    driver = CreateGl();
    int32_t w = 1, h = 2, mode = 7;
    bool full = false;
    EXPECT_FALSE(Ogl().ReadConfig("TESS_OGL.cfg", w, h, mode, full)) << "no file";
    EXPECT_EQ(mode, 7) << "an unreadable file leaves every value";
    EXPECT_TRUE(platform::MessageBoxes().empty());

    WriteSettings(LauncherSettings(320, 200));
    EXPECT_TRUE(Ogl().ReadConfig("TESS_OGL.cfg", w, h, mode, full)) << "the file is found without regard to case";
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(mode, 0);

    WriteSettings("width 320\nheight 200\n");
    Destroy();
    driver = CreateGl();
    EXPECT_FALSE(Ogl().ReadConfig("TESS_OGL.cfg", w, h, mode, full));
}

// Folders in place of the settings file and of the archive are missing files: no
// exception reaches the host, and the defaults of a missing file apply.
TEST_F(StartupTest, FoldersInPlaceOfSettingsAndArchiveCountAsMissing) {
    // Both paths exist as directories, so a reader that only checks for existence would find them.
    std::filesystem::create_directories("tess_ogl.cfg");
    std::filesystem::create_directories("tess_ogl.tre");
    driver = CreateGl();
    int32_t w = 1, h = 2, mode = 7;
    bool full = false;
    bool found = true;
    EXPECT_NO_THROW(found = Ogl().ReadConfig("tess_ogl.cfg", w, h, mode, full));
    EXPECT_FALSE(found);
    EXPECT_EQ(mode, 7);
    vkr::TreArchive archive;
    EXPECT_FALSE(archive.Open("tess_ogl.tre"));
}

TEST_F(StartupTest, DisplayFormatDescribesRgb565) {
    // Filling with 0xAB marks every byte that Initialize does not write: bytes 6 to 11 must keep
    // it.
    std::memset(&displayFormat, 0xAB, sizeof displayFormat);
    CreateAndInitialize();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&displayFormat);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[i], 1) << i;
    for (int i = 6; i < 12; ++i) EXPECT_EQ(bytes[i], 0xAB) << "byte " << i << " is not written";
    EXPECT_EQ(displayFormat.marker, -1);
    const uint8_t layout[] = {3, 11, 2, 5, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[16 + i], layout[i]) << 16 + i;
}

// An x and y of 0 mean that the window must keep the position it had before.
struct WindowCase {
    bool fullscreen;
    uint32_t style;
    int x, y;
    intptr_t insertAfter;
    uint32_t flags;
};

class WindowTest : public StartupTest, public ::testing::WithParamInterface<WindowCase> {};

// The window starts at 77, 55, so a kept position can be told from a moved one.
TEST_P(WindowTest, WindowIsStyledPlacedAndSized) {
    const WindowCase& c = GetParam();
    gameWindow.x = 77;
    gameWindow.y = 55;
    WriteSettings(LauncherSettings(800, 600, c.fullscreen));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    const int fx = platform::GetSystemMetric(platform::Metric::FrameWidth);
    const int fy = platform::GetSystemMetric(platform::Metric::FrameHeight);
    const int cap = platform::GetSystemMetric(platform::Metric::CaptionHeight);
    EXPECT_EQ(gameWindow.style, c.style);
    EXPECT_EQ(gameWindow.x, c.x == 0 ? 77 : c.x) << "a windowed game keeps its position";
    EXPECT_EQ(gameWindow.y, c.y == 0 ? 55 : c.y);
    // The outer size is the client size plus a frame on each side and a caption on top. For
    // example, the width is 800 + 2 * fx.
    EXPECT_EQ(gameWindow.outerWidth, 800 + 2 * fx);
    EXPECT_EQ(gameWindow.outerHeight, 600 + 2 * fy + cap);
    EXPECT_EQ(gameWindow.insertAfter, c.insertAfter);
    EXPECT_EQ(gameWindow.lastPosFlags, c.flags);
    EXPECT_TRUE(gameWindow.visible);
    EXPECT_EQ(gameWindow.showCommand, platform::kShowNormal);
    EXPECT_TRUE(gameWindow.foreground);
    EXPECT_EQ(gameWindow.updateCalls, 1);
    // The frame was not recomputed, so the client area is the game's size, and the
    // drawable followed it.
    EXPECT_EQ(gameWindow.ClientWidth(), 800);
    EXPECT_EQ(gameWindow.ClientHeight(), 600);
    ASSERT_NE(gameWindow.dc, nullptr);
    EXPECT_EQ(gameWindow.dc->surfaceWidth, 800);
    EXPECT_EQ(gameWindow.dc->surfaceHeight, 600);
    EXPECT_EQ(gameWindow.dc->descriptor.depthBits, 32);
    EXPECT_EQ(gameWindow.dc->descriptor.flags, 0x25u);
    // A fullscreen start changes the mode to 800 x 600 at 32 bits per pixel, with 156 given as the
    // record's size.
    if (c.fullscreen) {
        ASSERT_EQ(platform::DisplayChanges().size(), 1u);
        const platform::DisplayChange& change = platform::DisplayChanges()[0];
        EXPECT_EQ(change.mode.size, 156);
        EXPECT_EQ(change.mode.bitsPerPel, 32u);
        EXPECT_EQ(change.mode.pelsWidth, 800u);
        EXPECT_EQ(change.mode.pelsHeight, 600u);
        EXPECT_EQ(change.mode.fields, 0x1C0000u);
        EXPECT_EQ(change.flags, platform::kChangeFullscreen);
    }
    // The viewport follows the 800 x 600 client area, not the outer window.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
}

// The windowed case keeps its place, is not topmost and is shown. The fullscreen case moves to -4,
// -23, goes topmost and is not redrawn.
INSTANTIATE_TEST_SUITE_P(
    Modes, WindowTest,
    ::testing::Values(WindowCase{false, 0x00C80000u, 0, 0, platform::kInsertNotTopmost,
                                 platform::kPosNoMove | platform::kPosShowWindow},
                      WindowCase{true, 0x80080000u, -4, -23, platform::kInsertTopmost, platform::kPosNoRedraw}));

// At 1280 x 1024 in the default scaling mode, the driver starts in the 2D projection with its
// render state unknown and with two direct bitmaps. Its background is 640 wide.
TEST_F(StartupTest, InitialGlState) {
    WriteSettings(LauncherSettings(1280, 1024));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    struct Cap {
        GLenum cap;
        bool on;
    };
    for (const Cap& c : {Cap{GL_DEPTH_TEST, true}, Cap{GL_LIGHTING, true}, Cap{GL_POINT_SMOOTH, true},
                         Cap{GL_LINE_SMOOTH, true}, Cap{GL_CULL_FACE, false}, Cap{GL_TEXTURE_2D, true}}) {
        EXPECT_EQ(glIsEnabled(c.cap) == GL_TRUE, c.on) << std::hex << c.cap;
    }
    GLfloat lineWidth = 0;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    EXPECT_FLOAT_EQ(lineWidth, 2.0f);
    EXPECT_EQ(Ogl().projectionMode, kProjection2D);
    EXPECT_EQ(Ogl().renderState, kRenderStateUnknown);
    EXPECT_TRUE(Ogl().texturing);
    EXPECT_FALSE(Ogl().depthView);
    EXPECT_EQ(Ogl().directBitmaps, 2);
    ASSERT_NE(Ogl().background, nullptr);
    EXPECT_EQ(Ogl().background->width, 640);
    // The window's orthographic projection maps (0, 0) to the top-left corner.
    const vkr::Matrix4& ortho = Ogl().screenProjection.orthoScreen;
    // x = 1280 maps to 2 / 1280 * 1280 - 1 = 1, the right edge. y = 1024 maps to -2 / 1024 * 1024
    // + 1 = -1, the bottom edge.
    EXPECT_FLOAT_EQ(ortho.m[0], 2.0f / 1280);
    EXPECT_FLOAT_EQ(ortho.m[5], -2.0f / 1024);
    EXPECT_FLOAT_EQ(ortho.m[12], -1.0f);
    EXPECT_FLOAT_EQ(ortho.m[13], 1.0f);
}

// A second call to slot 4 on an initialized driver must return true and reuse the context that the
// first call made.
TEST_F(StartupTest, SecondInitializeKeepsTheFirstContext) {
    CreateAndInitialize();
    platform::ContextHandle first = Ogl().context;
    EXPECT_TRUE(Slot<bool>(4, static_cast<const HostWindow*>(&hostWindow), &displayFormat));
    EXPECT_EQ(Ogl().context, first);
    EXPECT_TRUE(Ogl().GlReady());
}

// Initialize is true without a context too, to the host's second call as well; the frame
// calls that follow stay harmless.
TEST_F(StartupTest, WithoutAContextInitializeStillSucceeds) {
    // The driver is only created, never initialized with a window. Slot 4 with a null window and a
    // null format must still return true on both calls, while GL stays unready, and the
    // begin-frame and end-frame slots must run without a context.
    driver = CreateGl();
    EXPECT_TRUE(Slot<bool>(4, static_cast<const HostWindow*>(nullptr), static_cast<DisplayFormat*>(nullptr)));
    EXPECT_TRUE(Ogl().initialized);
    EXPECT_FALSE(Ogl().GlReady());
    EXPECT_TRUE(Slot<bool>(4, static_cast<const HostWindow*>(nullptr), static_cast<DisplayFormat*>(nullptr)));
    EXPECT_TRUE(Slot<bool>(12));
    Slot(13, 0u);
}

}  // namespace
}  // namespace tess::ogl::testing
