// A stand-in for the host engine in the driver's tests: a game window, a scratch
// game folder, and slot calls made by index through the object's table, as the
// host makes them. Rendering is read back from the real GL surface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "exports.h"
#include "host_records.h"
#include "ogl_driver.h"
#include "platform/window.h"

namespace tess::ogl::testing {

// Calls slot `slot` of the driver's table with the host's argument list, in the host's
// convention (the object as the first argument of a thiscall function is ECX).
template <typename R, typename... Args>
R CallSlot(GlDriver* driver, int slot, Args... args) {
    static_assert(!std::is_class_v<R>, "records come back through a pointer the caller passes");
    using Fn = R(TESS_SLOT_CALL*)(GlDriver*, Args...);
    void** table = *reinterpret_cast<void***>(driver);
    return reinterpret_cast<Fn>(table[slot])(driver, args...);
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// The settings file as the launcher writes it.
std::string LauncherSettings(int width, int height, bool fullscreen = false, bool fastScaling = false,
                             bool scaleBackground = true, int maxAnisotropy = 4, int fsaa = 0, bool starbox = false,
                             const std::string& treFileName = "tess_ogl.tre");

// An archive file with no members.
void WriteEmptyArchive(const std::string& name);

// Runs each test in its own scratch game folder and resets the process-wide items.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void WriteSettings(const std::string& text);
    // CreateGl then Initialize (slot 4) with the game window.
    void CreateAndInitialize();
    void Destroy();

    OglDriver& Ogl() { return *static_cast<OglDriver*>(driver); }

    template <typename R = void, typename... Args>
    R Slot(int slot, Args... args) {
        return CallSlot<R>(driver, slot, args...);
    }

    // A pixel of the window, counted from the top-left corner.
    Rgb Pixel(int x, int y);
    // Fills a rectangle of the current set-up (virtual-screen units in 2D) with
    // untextured, unlit colour.
    void FillRect(float x0, float y0, float x1, float y1, Rgb colour);

    std::filesystem::path scratch;
    std::filesystem::path previousFolder;
    platform::PlatformWindow gameWindow;
    HostWindow hostWindow{};
    DisplayFormat displayFormat{};
    GlDriver* driver = nullptr;
    bool initResult = false;
};

}  // namespace tess::ogl::testing
