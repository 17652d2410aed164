/*
 * Supports the driver tests: it formats launcher settings text, writes an empty archive, and runs
 * a fixture that gives each test its own scratch folder as the current directory. SetUp makes that
 * folder, changes into it, clears the recorded message boxes and display changes, and resets the
 * shared material and anisotropy state. TearDown destroys the driver, then restores the previous
 * folder and removes the scratch folder. Between them, tests write their settings, create and
 * initialize the driver through slot 4, then read pixels back or fill rectangles directly with GL.
 */
#include "driver_harness.h"

#include <epoxy/gl.h>
#include <unistd.h>

#include <ostream>

#include "platform/display.h"
#include "platform/message_box.h"
#include "process_state.h"
#include "tess/game_files.h"

namespace tess::ogl::testing {

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

namespace {
const char* Bool(bool v) { return v ? "\"TRUE\"" : "\"FALSE\""; }
}  // namespace

// Each setting is one "name value" line ended by CR LF, with booleans and the archive name quoted;
// for example, 640 by 480 windowed begins "width 640\r\nheight 480\r\nfullscreen \"FALSE\"\r\n".
std::string LauncherSettings(int width, int height, bool fullscreen, bool fastScaling, bool scaleBackground,
                             int maxAnisotropy, int fsaa, bool starbox, const std::string& treFileName) {
    std::string s;
    s += "width " + std::to_string(width) + "\r\n";
    s += "height " + std::to_string(height) + "\r\n";
    s += std::string("fullscreen ") + Bool(fullscreen) + "\r\n";
    s += std::string("fastScaling ") + Bool(fastScaling) + "\r\n";
    s += std::string("scaleBackground ") + Bool(scaleBackground) + "\r\n";
    s += "maxAnisotropy " + std::to_string(maxAnisotropy) + "\r\n";
    s += "FSAASamples " + std::to_string(fsaa) + "\r\n";
    s += std::string("starbox ") + Bool(starbox) + "\r\n";
    s += "treFileName \"" + treFileName + "\"\r\n";
    return s;
}

void WriteEmptyArchive(const std::string& name) {
    // Sixteen zero bytes, whose leading four-byte count reads as zero members.
    ASSERT_TRUE(tess::WriteGameFileAtomic(name, std::string(16, '\0')));
}

void DriverTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Slashes in parameterized test names would add path levels, so they become underscores.
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    // The process id keeps runs apart, and remove_all first clears what an earlier run with the
    // same name left behind.
    scratch = std::filesystem::temp_directory_path() /
              ("tess_gldriver_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    previousFolder = std::filesystem::current_path();
    // Settings and archives written by bare name land here.
    std::filesystem::current_path(scratch);

    platform::ClearMessageBoxes();
    platform::ClearDisplayChanges();
    currentMaterial = nullptr;
    maxAnisotropy = kDefaultMaxAnisotropy;
    hostWindow.window = &gameWindow;
}

void DriverTest::TearDown() {
    Destroy();
    std::filesystem::current_path(previousFolder);
    std::error_code ignored;
    // The error_code form keeps a failed cleanup from throwing out of TearDown.
    std::filesystem::remove_all(scratch, ignored);
}

void DriverTest::WriteSettings(const std::string& text) { ASSERT_TRUE(tess::WriteGameFileAtomic("tess_ogl.cfg", text)); }

void DriverTest::CreateAndInitialize() {
    driver = CreateGl();
    ASSERT_NE(driver, nullptr);
    initResult = Slot<bool>(4, static_cast<const HostWindow*>(&hostWindow), &displayFormat);
}

void DriverTest::Destroy() {
    DestroyGl(driver);
    driver = nullptr;
}

Rgb DriverTest::Pixel(int x, int y) {
    uint8_t rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL rows count from the bottom, so y is flipped: with height 480, y 0 reads row 479.
    // Alignment 1 suits the single four-byte read, and 4 is restored afterwards.
    glReadPixels(x, Ogl().height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return {rgba[0], rgba[1], rgba[2]};
}

void DriverTest::FillRect(float x0, float y0, float x1, float y1, Rgb colour) {
    // Saving the enable and current-colour state leaves the driver's settings as they were after
    // the flat quad.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glColor3ub(static_cast<GLubyte>(colour.r), static_cast<GLubyte>(colour.g), static_cast<GLubyte>(colour.b));
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
    glPopAttrib();
}

}  // namespace tess::ogl::testing
