// A real window that GL cannot draw in (a 16-bit screen, where no 8-bit-per-colour format
// matches the window's visual): the plug-in draws off screen and the frame is the same.
#include <gtest/gtest.h>

#include <string>

#include "driver_harness.h"
#include "host_slots.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "platform/x11_window.h"
#include "tess/game_files.h"
#include "x_session.h"

namespace {

class WindowFallbackTest : public tess::testing::XSessionTest<tess::ogl::testing::DriverTest, 16> {};

TEST_F(WindowFallbackTest, AWindowGlCannotDrawInIsDrawnOffScreen) {
    WriteSettings(tess::ogl::testing::LauncherSettings(200, 150));
    tess::ogl::testing::WriteEmptyArchive("tess_ogl.tre");
    const auto frame = [this](const char* name) {
        Slot(demo::kSlotClearColour, uint32_t{0x07E0});
        Slot<bool>(demo::kSlotBeginFrame);
        Slot(demo::kSlotDrawRect, 10, 10, 300, 200, uint32_t{0xF800}, true);
        Slot(demo::kSlotScreenshot, name);
        Slot(demo::kSlotEndFrame, 0u);
        return tess::ReadGameFile(name, false).value_or("");
    };
    CreateAndInitialize();
    const std::string offscreen = frame("offscreen.bmp");
    Destroy();

    tess::ogl::platform::NativeWindow* native =
        tess::ogl::platform::CreateNativeWindow(640, 480, "tess fallback");
    ASSERT_NE(native, nullptr);
    {
        tess::ogl::platform::PlatformWindow real(640, 480);
        real.native = native;
        hostWindow.window = &real;
        CreateAndInitialize();
        ASSERT_NE(real.dc, nullptr);
        EXPECT_TRUE(real.dc->offscreen);
        EXPECT_NE(real.dc->surface, nullptr);
        const std::string drawn = frame("fallback.bmp");
        Destroy();
        hostWindow.window = &gameWindow;
        ASSERT_EQ(offscreen.size(), 54u + 600u * 150u);
        EXPECT_TRUE(drawn == offscreen);
    }
    // The window calls still reached the real window: it was shown.
    EXPECT_TRUE(tess::ogl::platform::WaitNativeShown(native, 10000));
    tess::ogl::platform::DestroyNativeWindow(native);
}

}  // namespace
