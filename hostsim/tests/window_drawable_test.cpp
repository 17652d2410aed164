// The plug-in on a real X window (Xvfb with openbox): the frame read back from the
// window's back buffer is byte for byte the one an off-screen window gives, the screen
// shows it after the swap, and the start-up's window calls (size, place, style, z-order)
// reach the window manager.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "demo_support.h"
#include "driver_harness.h"
#include "host_slots.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "platform/x11_window.h"
#include "tess/game_files.h"
#include "x_session.h"

namespace {

using tess::ogl::platform::NativeWindow;
using tess::ogl::platform::PlatformWindow;
using tess::testing::ScreenImage;
using tess::testing::WindowInfo;
using tess::testing::XSession;

using demo::kSlotBeginFrame;
using demo::kSlotClearColour;
using demo::kSlotDrawCircle;
using demo::kSlotDrawLine;
using demo::kSlotDrawPixel;
using demo::kSlotDrawRect;
using demo::kSlotEndFrame;
using demo::kSlotScreenshot;

class WindowDrawableTest : public tess::testing::XSessionTest<tess::ogl::testing::DriverTest> {
  protected:
    // The host's window record on a real window of the host's 640x480.
    struct RealWindow {
        explicit RealWindow(const char* title)
            : native(tess::ogl::platform::CreateNativeWindow(640, 480, title)) {
            record.native = native;
        }
        ~RealWindow() {
            record.dc.reset();  // the drawable before the window under it
            tess::ogl::platform::DestroyNativeWindow(native);
        }
        PlatformWindow record;
        NativeWindow* native;
    };

    void InitializeOn(PlatformWindow& window) {
        hostWindow.window = &window;
        CreateAndInitialize();
    }
    void Finish() {
        Destroy();
        hostWindow.window = &gameWindow;
    }

    // One frame of 2D drawing, photographed.
    std::string DrawAndShoot(const char* name) {
        Slot(kSlotClearColour, uint32_t{0x18C3});
        Slot<bool>(kSlotBeginFrame);
        Slot(kSlotDrawRect, 20, 20, 300, 200, uint32_t{0xF800}, true);
        Slot(kSlotDrawRect, 100, 60, 500, 400, uint32_t{0x07FF}, false);
        Slot(kSlotDrawLine, 0, 479, 639, 0, uint32_t{0xFFE0});
        Slot(kSlotDrawCircle, 400, 300, 90, uint32_t{0xF81F}, true);
        Slot(kSlotDrawCircle, 200, 330, 60, uint32_t{0x001F}, false);
        for (int i = 0; i < 40; ++i) Slot(kSlotDrawPixel, 10 + 15 * i, 450 - 5 * i, uint32_t{0xFFFF});
        Slot(kSlotScreenshot, name);
        Slot(kSlotEndFrame, 0u);
        return tess::ReadGameFile(name, false).value_or("");
    }

    // Polls the window manager's view of the window until it agrees or time runs out.
    template <typename Check>
    bool Eventually(Check check) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return check();
    }
};

TEST_F(WindowDrawableTest, BackBufferScreenshotIsThePbuffersBytesAndTheScreenShowsIt) {
    // 330 wide: rows of 990 pixel bytes and two of padding.
    WriteSettings(tess::ogl::testing::LauncherSettings(330, 250));
    tess::ogl::testing::WriteEmptyArchive("tess_ogl.tre");

    CreateAndInitialize();
    const std::string offscreen = DrawAndShoot("offscreen.bmp");
    Finish();
    ASSERT_EQ(offscreen.size(), 54u + 992u * 250u);

    RealWindow real("tess drawable test");
    ASSERT_NE(real.native, nullptr);
    InitializeOn(real.record);
    ASSERT_TRUE(initResult);
    ASSERT_TRUE(tess::ogl::platform::WaitNativeShown(real.native, 10000));
    WindowInfo info;
    ASSERT_TRUE(Eventually([&] {
        info = session_->FindWindow("tess drawable test");
        return info.viewable && info.width == 330 && info.height == 250;
    })) << info.width
        << "x" << info.height;

    const std::string onWindow = DrawAndShoot("window.bmp");
    EXPECT_TRUE(onWindow == offscreen) << "the window's frame differs from the off-screen one";

    ScreenImage screen;
    ASSERT_TRUE(session_->Capture(screen));
    info = session_->FindWindow("tess drawable test");
    tess::testing::Bmp shot;
    ASSERT_TRUE(shot.Load("window.bmp"));
    int differing = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* s = screen.At(info.x + x, info.y + y);
            differing += !(tess::testing::Rgb{s[0], s[1], s[2]} == shot.At(x, y));
        }
    EXPECT_EQ(differing, 0) << info.x << "," << info.y;
    Finish();
}

// The swap that makes GL take the window's new size presents black, not what the back
// buffer held (magenta here: its content is undefined then).
TEST_F(WindowDrawableTest, SwapAfterAResizePresentsBlack) {
    namespace platform = tess::ogl::platform;
    WriteSettings(tess::ogl::testing::LauncherSettings(640, 480));
    tess::ogl::testing::WriteEmptyArchive("tess_ogl.tre");
    RealWindow real("tess resize swap");
    ASSERT_NE(real.native, nullptr);
    InitializeOn(real.record);
    ASSERT_TRUE(initResult);
    ASSERT_TRUE(platform::WaitNativeShown(real.native, 10000));
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const int frameX = platform::GetSystemMetric(platform::Metric::FrameWidth);
    const int frameY = platform::GetSystemMetric(platform::Metric::FrameHeight);
    const int caption = platform::GetSystemMetric(platform::Metric::CaptionHeight);
    ASSERT_TRUE(platform::SetWindowPos(&real.record, platform::kInsertNotTopmost, 0, 0, 400 + 2 * frameX,
                                       300 + 2 * frameY + caption, platform::kPosNoMove));
    WindowInfo info;
    ASSERT_TRUE(Eventually([&] {
        info = session_->FindWindow("tess resize swap");
        return info.viewable && info.width == 400 && info.height == 300;
    })) << info.width
        << "x" << info.height;
    ScreenImage screen;
    ASSERT_TRUE(session_->Capture(screen));
    int notBlack = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint8_t* p = screen.At(info.x + x, info.y + y);
            notBlack += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
        }
    EXPECT_EQ(notBlack, 0) << "pixels of the resized window not black, at " << info.x << "," << info.y;
    Finish();
}

// What the window manager shows for each display setting.
TEST_F(WindowDrawableTest, StartUpPlacesAndStylesTheRealWindow) {
    struct Case {
        const char* title;
        int width, height;
        bool fullscreen;
        bool decorated;  // the window manager frames it
        bool atOrigin;   // its client area starts at the screen's corner
        bool above;      // kept above the others
        bool fullState;  // the window manager's full-screen state
    };
    const Case cases[] = {
        {"tess windowed", 400, 300, false, true, false, false, false},
        {"tess full screen small", 640, 480, true, false, true, true, false},
        {"tess full screen", XSession::kScreenWidth, XSession::kScreenHeight, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        WriteSettings(tess::ogl::testing::LauncherSettings(c.width, c.height, c.fullscreen));
        tess::ogl::testing::WriteEmptyArchive("tess_ogl.tre");
        RealWindow real(c.title);
        ASSERT_NE(real.native, nullptr);
        InitializeOn(real.record);
        ASSERT_TRUE(tess::ogl::platform::WaitNativeShown(real.native, 10000));

        WindowInfo info;
        std::string props;
        const bool settled = Eventually([&] {
            info = session_->FindWindow(c.title);
            props =
                session_->Run("xprop -id " + std::to_string(info.id) + " _NET_WM_STATE _NET_FRAME_EXTENTS");
            const bool framed =
                props.find("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0") == std::string::npos &&
                props.find("_NET_FRAME_EXTENTS(CARDINAL) =") != std::string::npos;
            return info.viewable && info.width == c.width && info.height == c.height &&
                   framed == c.decorated && (!c.atOrigin || (info.x == 0 && info.y == 0)) &&
                   (props.find("_NET_WM_STATE_ABOVE") != std::string::npos) == c.above &&
                   (props.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos) == c.fullState;
        });
        EXPECT_TRUE(settled) << info.x << "," << info.y << " " << info.width << "x" << info.height << "\n"
                             << props;
        if (!c.atOrigin) {
            EXPECT_GT(info.y, 0) << "a framed window's client lies below its title bar";
        }
        Finish();
    }
}

}  // namespace
