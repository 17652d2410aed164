// Test support: a real X server of the tests' own (Xvfb on a free display number) with a
// window manager on it, the X tools run against it, and its screen read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tess::testing {

// The screen as xwd gives it, top-down RGB.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Reads an XWD file of a TrueColor screen; false for anything else or a cut file.
bool ParseXwd(const std::string& bytes, ScreenImage& out);

// What xwininfo tells of a window.
struct WindowInfo {
    bool found = false;
    unsigned long id = 0;
    int x = 0;  // the client area's top-left corner on the screen
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

class XSession {
  public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 1024;

    // Starts Xvfb with a screen of that depth, then openbox on it.
    explicit XSession(int depth = 24);
    // Stops both by their process ids.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Started() const { return !display_.empty(); }
    bool HasWindowManager() const { return wmReady_; }
    // ":N"
    const std::string& Display() const { return display_; }

    // Runs a shell command with DISPLAY set to this server; gives its standard output.
    std::string Run(const std::string& command) const;
    WindowInfo FindWindow(const std::string& title) const;
    // Looks again until a window of that title is found and mapped (viewable), or the
    // time is up; gives the last look. A window the client has just mapped may not be
    // there yet, or be in the middle of the window manager's reparenting.
    WindowInfo WaitForWindow(const std::string& title, std::chrono::milliseconds limit) const;
    bool Capture(ScreenImage& out) const;

  private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string display_;
    bool wmReady_ = false;
};

// A fixture on Base with one X session for its suite, named by DISPLAY in this process
// too (the plug-in's window layer keeps the first display it opens, so a process uses one
// session). Its tests skip when Xvfb cannot start here, and fail when the window manager
// does not come up.
template <typename Base, int Depth = 24>
class XSessionTest : public Base {
  protected:
    static void SetUpTestSuite() {
        session_ = new XSession(Depth);
        if (session_->Started()) ::setenv("DISPLAY", session_->Display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_->Started()) GTEST_SKIP() << "Xvfb cannot start here";
        ASSERT_TRUE(session_->HasWindowManager()) << "openbox did not come up on " << session_->Display();
        Base::SetUp();
    }

    static inline XSession* session_ = nullptr;
};

}  // namespace tess::testing
