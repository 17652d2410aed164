// config\dam_vdu.cfg and the twelve hooks of the damage display.
#include <gtest/gtest.h>

#include <string>

#include "damage_fonts.h"
#include "host/addresses.h"
#include "host/memory.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"

namespace tess {
namespace {

using host::Reg;
using testing::TempGameFolder;

// Tests the font names of the damage display. It covers how DamageFontSlot picks one of eight
// slots from the host's screen width and the value shown. It covers how LoadDamageFonts copies the
// names from config\dam_vdu.cfg into a host-visible table of 256-byte entries. It also checks what
// each of the twelve hooks pushes and sets for the host. Before each test the fixture resets
// startup state, seeds a width of 640, installs the hooks and gives the test its own folder.
class DamageFontsTest : public ::testing::Test {
protected:
    DamageFontsTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
        SetWidth(640);
        InstallDamageFontHooks();
    }
    // The slot rule reads the width from host memory, so the tests change it there.
    void SetWidth(int32_t w) { sim_.Mem().Seed32(host::HostScreenWidth, static_cast<uint32_t>(w)); }
    // Up to 300 bytes are read, more than a 255-character name plus its terminator.
    std::string HostText(host::Addr a) { return sim_.Mem().ReadCString(a, 300); }

    sim::SimHost sim_;
    TempGameFolder folder_;
};

TEST_F(DamageFontsTest, SlotByWidthAndValue) {
    struct Case {
        int32_t width, value, slot;
    };
    const Case cases[] = {
        {640, 32, 5},  {640, 33, 6},  {640, 65, 6},   {640, 66, 7},  {640, 99, 7}, {640, 100, 8},
        {640, -1, 5},  {480, 1000, 8}, {800, 0, 1},   {800, 100, 4}, {1024, 0, 1}, {1024, 100, 4},
        {1024, 50, 2}, {641, 70, 3},  {800, INT32_MIN, 1},
    };
    // At width 640 or below (480 included), values up to 32 pick slot 5, 33 to 65 slot 6, 66 to 99
    // slot 7 and 100 or more slot 8. Wider screens use slots 1 to 4, as values 0, 50, 70 and 100
    // show.
    for (const Case& c : cases) {
        SetWidth(c.width);
        EXPECT_EQ(DamageFontSlot(c.value), c.slot) << c.width << " " << c.value;
        PickDamageFont(c.value);
        // The chosen name's address is the table base plus 256 bytes per slot before it: slot 5 is
        // at base + 1024.
        EXPECT_EQ(DamageFontChoice(), DamageFontNamesAddress() + 256 * static_cast<uint32_t>(c.slot - 1));
    }
}

TEST_F(DamageFontsTest, EightWordsWithoutTerminator) {
    const std::pair<const char*, std::array<const char*, 8>> cases[] = {
        {"a b c end e f g h i", {"a", "b", "c", "end", "e", "f", "g", "h"}},
        {"v w x y z", {"v", "w", "x", "y", "z", "", "", ""}},
    };
    for (const auto& [text, names] : cases) {
        // Reset before each load so every slot starts empty.
        ResetDamageFonts();
        folder_.WriteFile("config\\dam_vdu.cfg", text);
        // "end" is kept as a name: only the first eight words are taken and a ninth is ignored,
        // while missing words leave empty names.
        LoadDamageFonts();
        for (int slot = 1; slot <= 8; ++slot) {
            EXPECT_STREQ(DamageFontName(slot), names[slot - 1]) << slot;
            EXPECT_EQ(HostText(DamageFontNamesAddress() + 256 * static_cast<uint32_t>(slot - 1)), names[slot - 1]);
        }
    }
    const std::string longName(400, 'n');
    folder_.WriteFile("config\\dam_vdu.cfg", longName + " second");
    LoadDamageFonts();
    // A 400-character word keeps its first 255 characters, and the rest of it is not read as the
    // second name.
    EXPECT_EQ(std::string(DamageFontName(1)), std::string(255, 'n'));
    EXPECT_STREQ(DamageFontName(2), "second");
}

// What each hook leaves: the pushes on the stack, the registers it sets.
TEST_F(DamageFontsTest, HooksHandNameAndAreaToTheHost) {
    folder_.WriteFile("config\\dam_vdu.cfg", "s1 s2 s3 s4 s5 s6 s7 s8");
    LoadDamageFonts();
    SetWidth(800);
    const host::Addr area = DamageDisplayAreaAddress();
    ASSERT_NE(area, 0u);

    enum Effect { PickEax, PickTop, DropEax, DropEcx, SubPushEcx, SubEdxPush, EdxEbxPush };
    const Effect effects[kDamageFontHookCount] = {PickEax, DropEax, SubPushEcx, PickTop, DropEcx, SubEdxPush,
                                                  PickEax, DropEax, SubPushEcx, PickTop, DropEcx, EdxEbxPush};
    for (int i = 0; i < kDamageFontHookCount; ++i) {
        SCOPED_TRACE(i);
        const DamageFontSite& s = kDamageFontSites[i];
        host::HostFrame f = sim::SimHost::NewFrame();
        f.eax = 70;  // slot 3 at 800
        f.ecx = 100;
        f.ebx = 0xB0B;
        f.Push(40);  // the host's value on top of its stack: slot 2 at 800
        f.zf = true;
        const uint32_t esp = f.esp;
        sim::RunResult r = sim_.Run(s.site, f);
        ASSERT_TRUE(r.entered);
        // Each hook replaces six bytes and resumes just past them, which is the site's recorded
        // next address.
        EXPECT_EQ(r.continuation, s.site + 6);
        EXPECT_EQ(r.continuation, s.next);
        switch (effects[i]) {
            case PickEax:
                // Two pushes: the area on top and, under it, the slot-3 name chosen from EAX = 70;
                // the host's 40 stays beneath.
                EXPECT_EQ(f.esp, esp - 8);
                EXPECT_EQ(f.Stack(0), area);
                EXPECT_EQ(HostText(f.Stack(1)), "s3");
                EXPECT_EQ(f.Stack(2), 40u);
                EXPECT_EQ(f.edx, area);
                sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Edx}, true);
                break;
            case PickTop:
                // The slot comes from the host's top-of-stack value 40, slot 2 at width 800, which
                // is also left in ECX.
                EXPECT_EQ(f.esp, esp - 8);
                EXPECT_EQ(f.Stack(0), area);
                EXPECT_EQ(HostText(f.Stack(1)), "s2");
                EXPECT_EQ(f.ecx, 40u);
                EXPECT_EQ(f.eax, area);
                sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Eax, Reg::Ecx}, true);
                break;
            case DropEax:
                // Three stack words are released and the area address is handed back in EAX.
                EXPECT_EQ(f.esp, esp + 12);
                EXPECT_EQ(f.eax, area);
                sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Eax}, true);
                break;
            case DropEcx:
                EXPECT_EQ(f.esp, esp + 12);
                EXPECT_EQ(f.ecx, area);
                sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Ecx}, true);
                break;
            case SubPushEcx:
                EXPECT_EQ(f.esp, esp - 4);
                // 30 is ECX minus EAX, 100 minus 70, pushed before ECX takes the area.
                EXPECT_EQ(f.Stack(0), 30u);
                EXPECT_EQ(f.ecx, area);
                sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Ecx}, true);
                break;
            case SubEdxPush:
                EXPECT_EQ(f.esp, esp - 4);
                EXPECT_EQ(f.Stack(0), 30u);
                // Here the difference 30 is kept in ECX as well as pushed, and EDX takes the area.
                EXPECT_EQ(f.ecx, 30u);
                EXPECT_EQ(f.edx, area);
                sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Ecx, Reg::Edx}, true);
                break;
            case EdxEbxPush:
                EXPECT_EQ(f.esp, esp - 4);
                EXPECT_EQ(f.Stack(0), area);
                EXPECT_EQ(f.edx, area);
                // ECX takes the host's EBX value, while the area is both pushed and held in EDX.
                EXPECT_EQ(f.ecx, 0xB0Bu);
                sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Ecx, Reg::Edx}, true);
                break;
        }
    }
}

TEST_F(DamageFontsTest, WithoutTheFileTheHostGetsAnEmptyName) {
    LoadDamageFonts();
    host::HostFrame f = sim::SimHost::NewFrame();
    f.eax = 10;
    sim_.Run(0x423447, f);
    // With no file, the name pointer is still a real address of an empty string, never 0.
    EXPECT_NE(f.Stack(1), 0u);
    EXPECT_EQ(HostText(f.Stack(1)), "");
    // EAX = 10 at width 640 selects slot 5, found at base + 256 × 4.
    EXPECT_EQ(f.Stack(1), DamageFontNamesAddress() + 256 * 4);  // slot 5 at 640
}

}  // namespace
}  // namespace tess
