// The shared frame script played on Linux: each stage leaves a screenshot of the whole
// window, and the first frame after Initialize resized the window fills all of it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver_harness.h"
#include "frame_script.h"

namespace tess::ogl::testing {
namespace {

namespace script = tess::ogl::script;

// Size of each screenshot file: a 54-byte header, then three bytes for every pixel of the window,
// with no room left for row padding.
constexpr size_t kShotBytes = 54 + static_cast<size_t>(script::kWindowWidth) * 3 * script::kWindowHeight;

class FrameScriptTest : public DriverTest {};

TEST_F(FrameScriptTest, EveryStageLeavesAFullWindowScreenshot) {
    for (const int scaling : script::kScalings) {
        ASSERT_TRUE(script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, true,
                                            script::kArchiveName, scaling));
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
        {
            // The script lives in its own scope so that it is gone before the driver is destroyed
            // or created again for the next scaling mode.
            script::FrameScript frames(driver);
            frames.PlayAll(scaling);
        }
        // Each mode's stages need a driver of their own, so every driver but the last is destroyed
        // before the next CreateAndInitialize; the last is not destroyed here.
        if (scaling != script::kScalings.back()) Destroy();
    }
    // Byte-identical screenshots collapse in the set, so its size equals the stage count only if
    // no two stages wrote the same image.
    std::set<std::string> distinct;
    for (const script::Stage& stage : script::kStages) {
        const std::string bmp = script::ReadFile(stage.shot);
        EXPECT_EQ(bmp.size(), kShotBytes) << stage.shot;
        distinct.insert(bmp);
    }
    EXPECT_EQ(distinct.size(), script::kStages.size()) << "every stage draws a frame of its own";

    // The first frame: cleared to the clear colour into every corner, the art letterboxed
    // (scale 1.5, 160 pixels each side).
    const std::string first = script::ReadFile(script::kStages[0].shot);
    struct Probe {
        int x, y;
        script::Pixel want;
    };
    // The four corners must hold the clear colour; the other four points lie inside the art,
    // between x 160 and 1120.
    const Probe probes[] = {
        {0, 0, {0, 0, 64}},       {1279, 0, {0, 0, 64}},    {0, 719, {0, 0, 64}},
        {1279, 719, {0, 0, 64}},  {300, 150, {248, 0, 0}},  {640, 150, {0, 252, 0}},
        {980, 150, {0, 0, 248}},  {640, 480, {248, 0, 248}},
    };
    for (const Probe& p : probes) {
        const script::Pixel got = script::BmpPixel(first, p.x, p.y);
        EXPECT_TRUE(got.r == p.want.r && got.g == p.want.g && got.b == p.want.b)
            << "(" << p.x << ", " << p.y << ") is (" << got.r << ", " << got.g << ", " << got.b << ")";
    }
}

TEST(FrameScriptCompare, CountsDifferingBytesAndTheLargest) {
    struct Case {
        std::string a, b;
        long bytes;
        int largest;
        long firstAt;
    };
    // Traced: abc/abd differ in one byte at index 2 by 1; 0x00/0xff and 0x10/0x12 differ in both
    // bytes, the largest by 255, the first at 0; differing lengths and two empty inputs give -1 in
    // every field.
    const Case cases[] = {
        {"abc", "abc", 0, 0, -1},
        {"abc", "abd", 1, 1, 2},
        {std::string("\x00\x10", 2), std::string("\xff\x12", 2), 2, 255, 0},
        {"abc", "ab", -1, -1, -1},
        {"", "", -1, -1, -1},
    };
    for (const Case& c : cases) {
        const script::Difference d = script::Compare(c.a, c.b);
        EXPECT_EQ(d.bytes, c.bytes) << c.a << " / " << c.b;
        EXPECT_EQ(d.largest, c.largest) << c.a << " / " << c.b;
        EXPECT_EQ(d.firstAt, c.firstAt) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace tess::ogl::testing
