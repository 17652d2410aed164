// The driver's table called by machine code the way the host calls it (32-bit builds):
// arguments pushed, the object in ECX, CALL [table + 4 * slot]. Each operation must remove
// exactly its arguments, keep EBX, ESI and EDI, and work from a stack aligned to 4 only.
#include <epoxy/gl.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "driver_harness.h"
#include "primitives.h"

struct SlotCallRecord {
    int32_t stackChange;
    uint32_t ebx, esi, edi, eax;
};
extern "C" uint32_t TessCallSlotAsm(void* object, uint32_t slot, const uint32_t* args, uint32_t count,
                                    uint32_t misalign, SlotCallRecord* record);

namespace tess::ogl::testing {
namespace {

template <typename T>
uint32_t Word(T* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

class SlotCallTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        WriteSettings(LauncherSettings(640, 480));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
    }

    // Calls `slot` from every alignment the host may leave; gives EAX of the last call.
    uint32_t Call(uint32_t slot, std::initializer_list<uint32_t> args) {
        const std::vector<uint32_t> words(args);
        uint32_t eax = 0;
        for (const uint32_t misalign : {0u, 4u, 8u, 12u}) {
            SlotCallRecord r{};
            eax = TessCallSlotAsm(driver, slot, words.data(), static_cast<uint32_t>(words.size()), misalign,
                                  &r);
            EXPECT_EQ(r.stackChange, 0) << "slot " << slot << " misaligned by " << misalign
                                        << ": the operation removes exactly its arguments";
            EXPECT_EQ(r.ebx, 0xB1B1B1B1u) << "slot " << slot;
            EXPECT_EQ(r.esi, 0x51515151u) << "slot " << slot;
            EXPECT_EQ(r.edi, 0xD1D1D1D1u) << "slot " << slot;
            EXPECT_EQ(r.eax, eax);
        }
        return eax;
    }
};

TEST_F(SlotCallTest, ResultsComeBackInEaxAndTheStackIsBalanced) {
    struct Case {
        uint32_t slot;
        std::vector<uint32_t> args;
        uint32_t resultMask;  // bool results are one byte, in AL
        uint32_t result;
    };
    const Case cases[] = {
        {2, {0xDEADBEEFu}, 0xFF, 1},  // Reserved2: true
        {8, {7}, 0xFFFFFFFFu, 0},     // Reserved8: 0
        {10, {7}, 0xFFFFFFFFu, 0},    // Reserved10: 0
        {15, {}, 0xFF, 1},            // Reserved15: true
        {12, {}, 0xFF, 1},            // BeginFrame: true
        {34, {0, 0, 0, 0}, 0xFF, 1},  // PushVertexArrays: true
    };
    for (const Case& c : cases) {
        SlotCallRecord r{};
        const uint32_t eax =
            TessCallSlotAsm(driver, c.slot, c.args.data(), static_cast<uint32_t>(c.args.size()), 4, &r);
        EXPECT_EQ(eax & c.resultMask, c.result) << "slot " << c.slot;
        EXPECT_EQ(r.stackChange, 0) << "slot " << c.slot;
    }
    // Calls with no result: each removes its arguments from every alignment.
    Call(16, {1, 2});  // Reserved16: two values
    Call(35, {});      // PopVertexArrays
    Call(13, {0});     // EndFrame
    Call(9, {3});      // Reserved9
}

TEST_F(SlotCallTest, DriverInfoIsWrittenWhereTheCallerSaysAndItsAddressReturned) {
    DriverInfo info{nullptr, -1, -1, -1};
    EXPECT_EQ(Call(1, {Word(&info)}), Word(&info));
    EXPECT_STREQ(info.banner, "OpenGL Beta [VKR v0.4]");
    EXPECT_EQ(info.value4, 0);
    EXPECT_EQ(info.value8, 4);
    EXPECT_EQ(info.value12, 0);
}

TEST_F(SlotCallTest, ArgumentsArriveInOrder) {
    // ApplyEffect(5, record): type then pointer; true back; the factor lands in the driver.
    const AlphaModulationEffect effect{.on = 1, .factor = 0x5A};
    EXPECT_EQ(Call(40, {5, Word(&effect)}) & 0xFF, 1u);
    EXPECT_EQ(Ogl().alphaModulation, 0x5A);
    EXPECT_TRUE(Ogl().alphaModulationOn);

    // SetClearColor(0x001F): blue only.
    Call(6, {0x001F});
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.0f);
    EXPECT_FLOAT_EQ(clear[1], 0.0f);
    EXPECT_FLOAT_EQ(clear[2], 248.0f / 255.0f);
}

TEST_F(SlotCallTest, DrawRectWithSixArgumentsDrawsWhereTheyPointed) {
    Call(6, {0x0000});
    Call(12, {});  // BeginFrame clears to it
    // DrawRect(x0, y0, x1, y1, colour, filled): a filled red box from (100, 50) to (200, 90).
    Call(22, {100, 50, 200, 90, 0xF800, 1});
    Call(13, {0});
    EXPECT_EQ(Pixel(150, 70), (Rgb{248, 0, 0})) << "inside";
    EXPECT_EQ(Pixel(101, 51), (Rgb{248, 0, 0})) << "near the top-left corner";
    EXPECT_EQ(Pixel(90, 70), (Rgb{0, 0, 0})) << "left of it";
    EXPECT_EQ(Pixel(150, 100), (Rgb{0, 0, 0})) << "below it";
    EXPECT_EQ(Pixel(210, 70), (Rgb{0, 0, 0})) << "right of it";
}

TEST_F(SlotCallTest, SlotZeroWithTheFreeFlagReturnsTheObjectItFreed) {
    GlDriver* object = driver;
    driver = nullptr;  // slot 0 frees it
    SlotCallRecord r{};
    const uint32_t flags[] = {kFreeObject};
    EXPECT_EQ(TessCallSlotAsm(object, 0, flags, 1, 4, &r), Word(object));
    EXPECT_EQ(r.stackChange, 0);
    EXPECT_EQ(r.ebx, 0xB1B1B1B1u);
}

}  // namespace
}  // namespace tess::ogl::testing
