// The demo on a real X server: its game window has the game's size, the screen shows
// exactly the frame the plug-in photographed, the stages play and the demo ends by
// itself; closing it ends the pacing without losing a screenshot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "demo_content.h"
#include "demo_support.h"
#include "option_files.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using tess::testing::Bmp;
using tess::testing::DemoProcess;
using tess::testing::ScreenImage;
using tess::testing::WindowInfo;
using tess::testing::XSession;

constexpr std::chrono::seconds kWindowWait{60};

class DemoWindowTest : public tess::testing::XSessionTest<tess::testing::GameFolderTest> {
  protected:
    // The demo on the test's display, the user's score board unset.
    std::vector<std::string> Environment() const {
        return tess::testing::EnvironmentWithout({"DISPLAY", "TESS_SCOREBOARD"},
                                                 {"DISPLAY=" + session_->Display()});
    }
};

TEST_F(DemoWindowTest, WindowShowsThePhotographedFrameAndTheDemoEndsByItself) {
    launcher::OptionSettings options = demo::DefaultOptions();  // 800x600, windowed
    ASSERT_TRUE(static_cast<bool>(launcher::WriteOptionFiles(options)));
    DemoProcess demo(folder_, Environment());
    ASSERT_TRUE(demo.WaitForLine("frame:", std::chrono::seconds(120))) << demo.Output();
    EXPECT_NE(demo.Output().find("window 800x600 on the display"), std::string::npos) << demo.Output();

    // The first stage keeps showing its frame for a few seconds; hold the demo still in it
    // while the screen is read.
    session_->WaitForWindow(tess::testing::kDemoWindowTitle, kWindowWait);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(demo.Pid(), SIGSTOP);
    const WindowInfo window = session_->FindWindow(tess::testing::kDemoWindowTitle);
    ScreenImage screen;
    const bool captured = session_->Capture(screen);
    ::kill(demo.Pid(), SIGCONT);

    ASSERT_TRUE(window.found) << session_->Run("xwininfo -root -tree");
    EXPECT_TRUE(window.viewable);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    // Decorated: the window manager's frame and title bar lie around the client area.
    EXPECT_GT(window.y, 0);
    ASSERT_TRUE(captured);

    // All six stages play and the demo ends on its own, with its window.
    ASSERT_EQ(demo.Wait(std::chrono::seconds(300)), 0) << demo.Output();
    EXPECT_FALSE(session_->FindWindow(tess::testing::kDemoWindowTitle).found);
    for (const char* shot : tess::testing::kDemoShots) EXPECT_TRUE(fs::exists(folder_ / shot)) << shot;

    Bmp frame;
    ASSERT_TRUE(frame.Load(folder_ / "shot_1_frame.bmp"));
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    ASSERT_LE(window.x + window.width, screen.width);
    ASSERT_LE(window.y + window.height, screen.height);
    ASSERT_GE(window.x, 0);
    int differing = 0;
    std::string first;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* s = screen.At(window.x + x, window.y + y);
            const tess::testing::Rgb shown{s[0], s[1], s[2]};
            if (shown == frame.At(x, y)) continue;
            if (differing++ == 0) {
                std::ostringstream os;
                os << "at " << x << "," << y << " the screen shows " << shown << ", the BMP holds "
                   << frame.At(x, y);
                first = os.str();
            }
        }
    EXPECT_EQ(differing, 0) << first;
    // Not a blank frame either: the first rectangle is there.
    const demo::DemoRect& r = demo::kRects[0];
    EXPECT_EQ(frame.At((r.x0 + r.x1) / 2 * 5 / 4, (r.y0 + r.y1) / 2 * 5 / 4),
              tess::testing::Expand565(r.colour));

    const std::string out = demo.Output();
    EXPECT_NE(out.find("upload: score 1500 of mission 10 sent to the demo's score board at 127.0.0.1:"),
              std::string::npos)
        << out;
}

// A window that a client maps only after a while is not there at the first look; the
// wait finds it mapped, and gives up at its deadline on one that never comes.
TEST_F(DemoWindowTest, WaitingFindsAWindowMappedLate) {
    const std::string title = "tess late window " + std::to_string(::getpid());
    const pid_t client = ::fork();
    if (client == 0) {
        ::sleep(2);
        ::execlp("xlogo", "xlogo", "-display", session_->Display().c_str(), "-title", title.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(client, 0);
    EXPECT_FALSE(session_->FindWindow(title).found);
    const WindowInfo window = session_->WaitForWindow(title, kWindowWait);
    ::kill(client, SIGTERM);
    ::waitpid(client, nullptr, 0);
    EXPECT_TRUE(window.found);
    EXPECT_TRUE(window.viewable);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session_->WaitForWindow("tess no such window", std::chrono::milliseconds(300)).found);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// Escape in the window, or the window manager's close (Alt+F4 in openbox, which asks the
// window to close), ends the pacing; the stages left still write their screenshots.
TEST_F(DemoWindowTest, ClosingEndsThePacingAndEveryScreenshotIsStillWritten) {
    for (const char* keys : {"Escape", "alt+F4"}) {
        SCOPED_TRACE(keys);
        ASSERT_TRUE(static_cast<bool>(launcher::WriteOptionFiles(demo::DefaultOptions())));
        DemoProcess demo(folder_, Environment());
        ASSERT_TRUE(demo.WaitForLine("frame:", std::chrono::seconds(120))) << demo.Output();
        // On a busy machine the window manager may not have shown the window yet.
        const WindowInfo window = session_->WaitForWindow(tess::testing::kDemoWindowTitle, kWindowWait);
        ASSERT_TRUE(window.found) << session_->Run("xwininfo -root -tree");
        ASSERT_TRUE(window.viewable);
        session_->Run("xdotool windowactivate --sync " + std::to_string(window.id) + " key " + keys);

        ASSERT_EQ(demo.Wait(std::chrono::seconds(300)), 0) << demo.Output();
        const std::string out = demo.Output();
        EXPECT_NE(out.find("\nwindow: closed;"), std::string::npos) << out;
        // The stages after the close still ran, one frame each.
        EXPECT_LT(out.find("\nwindow: closed;"), out.find("\nfiction:")) << out;
        for (const char* shot : tess::testing::kDemoShots) {
            Bmp bmp;
            EXPECT_TRUE(bmp.Load(folder_ / shot)) << shot;
            EXPECT_EQ(bmp.width, 800) << shot;
            fs::remove(folder_ / shot);
        }
        EXPECT_EQ(Values()["host_score"], "1500");
    }
}

}  // namespace
