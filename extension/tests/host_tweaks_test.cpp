// Fixed host values and the small handlers around host comparisons, entered through the
// simulated host.
#include "host_tweaks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "attach.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/routines.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"

namespace tess {
namespace {

using host::HostFrame;
using host::Reg;
using sim::SimHost;

// Every byte the fixed tweaks write, in memory order per site.
struct ValueCase {
    // Address where the first expected byte lands; the rest follow at rising addresses.
    Addr site;
    // The sum of every list's length, plus six bytes for each handler site, is the exact write
    // total checked in EveryValueIsWrittenAndItsNeighboursStay.
    std::vector<uint8_t> bytes;
};

// A function-local static, so the list is built on the first call and the tests that walk it all
// read the same one.
const std::vector<ValueCase>& TweakValues() {
    static const std::vector<ValueCase> cases = {
        {0x422f18, {0, 0, 0, 0}},
        {0x422f1d, {0, 0, 0, 0}},
        {0x422f44, {0xBB, 0, 0, 0}},
        {0x46f9ea, {0x78}},
        {0x421b03, {0, 0, 0, 0}},
        {0x421b08, {0, 0, 0, 0}},
        {0x421afc, {0, 0, 0, 0}},
        {0x421ad3, {0, 0, 0, 0}},
        {0x421acf, {0}},
        {0x453f05, {0xBC, 0x0B, 0, 0}},
        {0x454006, {0xB8, 0x0B, 0, 0}},
        {0x454a89, {0x96, 0, 0, 0}},
        {0x49783d, {0x4D, 0, 0, 0}},
        {0x49784f, {0x4D, 0, 0, 0}},
        {0x4978ad, {0x4D}},
        {0x497913, {0x4D}},
        {0x497812, {0x34, 0x01, 0, 0}},
        {0x497828, {0x34, 0x01, 0, 0}},
        {0x497994, {0x34, 0x01, 0, 0}},
        {0x4627fe, {0x7F}},
        {0x4909e5, {0x7F}},
        {0x4121b5, {9}},
        {0x411fb5, {9}},
        {0x43b0b0, {0x15}},
        {0x4022c5, {0x15}},
        {0x429c10, {5}},
        {0x4a22fd, {2}},
        {0x475733, {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}},
        {0x4956cb, {0x7F}},
        {0x4b8779, {0xD0, 0x07, 0, 0}},
        {0x4b87a5, {0xA0, 0x0F, 0, 0}},
        {0x4b87d1, {0x00, 0x02, 0, 0}},
        {0x4b87fd, {0xD0, 0x07, 0, 0}},
        {0x4b8829, {0xD0, 0x07, 0, 0}},
        {0x434849, {0x20, 0x4E, 0, 0}},
        {0x4563d0, {0, 0, 0, 0}},
        {0x4563d5, {0, 0, 0, 0x04}},
        {0x43f45c, {0xEB}},
        {0x43f437, {0x40, 0xEB, 0x0B}},
        {0x43f065, {1}},
        {0x43f751, {0xEB}},
        {0x4a7d72, {0x0A, 0x00}},
    };
    return cases;
}

// Runs all nine steps. The write total below counts the value bytes and eleven handler sites, so
// it only holds for exactly this set of steps.
void InstallAllTweaks() {
    InstallTweaksStep7();
    InstallTweaksStep9();
    InstallTweaksStep10();
    InstallTweaksStep13();
    InstallTweaksStep14();
    InstallTweaksStep15();
    InstallTweaksStep18a();
    InstallTweaksStep18b();
    InstallTweaksStep19();
}

// Each test gets a new SimHost, and the attach and tweak state is reset. Memory, recorded writes,
// routine results and window state therefore start fresh in every test.
class TweaksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimHost>();
        ResetAttachState();
        ResetTweaksState();
    }
    SimHost& Sim() { return *sim_; }
    // The registers hold values that differ from each other and from what the handlers load, so
    // any register a handler changes shows up in ExpectFrameUnchangedExcept.
    HostFrame Frame() {
        HostFrame f = SimHost::NewFrame();
        f.eax = 0xA1, f.ecx = 0xC1, f.edx = 0xD1, f.ebx = 0xB1, f.esi = 0x51, f.edi = 0xD7;
        return f;
    }
    std::unique_ptr<SimHost> sim_;
};

TEST_F(TweaksTest, EveryValueIsWrittenAndItsNeighboursStay) {
    // The host's bytes: 0xCC everywhere near the sites, the conditional jumps as 74 xx.
    for (const ValueCase& c : TweakValues())
        Sim().Mem().Seed(c.site - 1, std::vector<uint8_t>(c.bytes.size() + 2, 0xCC));
    // Seeded after the 0xCC fill, so these two sites start as 74 12 rather than filler.
    for (Addr jcc : {0x43f45cu, 0x43f751u}) Sim().Mem().Seed(jcc, {0x74, 0x12});
    InstallAllTweaks();
    for (const ValueCase& c : TweakValues()) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.site);
        EXPECT_EQ(Sim().Mem().Peek(c.site, c.bytes.size()), c.bytes);
    }
    // A short jump keeps its displacement.
    EXPECT_EQ(Sim().Mem().Peek(0x43f45c, 2), (std::vector<uint8_t>{0xEB, 0x12}));
    EXPECT_EQ(Sim().Mem().Peek(0x43f751, 2), (std::vector<uint8_t>{0xEB, 0x12}));
    // Only those bytes and the eleven handler sites were written.
    std::size_t valueBytes = 0;
    for (const ValueCase& c : TweakValues()) valueBytes += c.bytes.size();
    std::size_t written = 0;
    for (const auto& w : Sim().Mem().Writes()) written += w.size;
    EXPECT_EQ(written, valueBytes + 11 * 6);
}

// Each step is checked against a sample of its own sites. Writes are cleared before every step
// while memory stays, so only the current step's writes are counted.
TEST_F(TweaksTest, EachStepWritesItsOwnSites) {
    const struct {
        void (*install)();
        std::vector<Addr> sites;
    } steps[] = {
        {&InstallTweaksStep7, {0x422f18, 0x46f9ea}},
        {&InstallTweaksStep9, {0x4431da, 0x442b76}},
        {&InstallTweaksStep10, {0x421b03, 0x421acf}},
        {&InstallTweaksStep13, {0x453f05, 0x429c10}},
        {&InstallTweaksStep14, {0x42ad10, 0x42ad30, 0x42a34b, 0x4ae78e}},
        {&InstallTweaksStep15, {0x4a22fd, 0x43f751}},
        {&InstallTweaksStep18a, {0x49bbf0}},
        {&InstallTweaksStep18b, {0x4a2198, 0x4aebe9, 0x4aebf6, 0x4ab987}},
        {&InstallTweaksStep19, {0x4a7d72}},
    };
    for (const auto& s : steps) {
        Sim().Mem().ClearWrites();
        s.install();
        for (Addr a : s.sites) EXPECT_TRUE(Sim().Mem().Written(a)) << std::hex << a;
        // No step writes a site of another.
        for (const auto& other : steps) {
            // Compares by address to skip the step itself, whose own sites were just written.
            if (&other == &s) continue;
            for (Addr a : other.sites) {
                EXPECT_FALSE(Sim().Mem().Written(a)) << std::hex << a;
            }
        }
    }
}

TEST_F(TweaksTest, CustomNameHook) {
    InstallTweaksStep9();
    struct Case {
        uint32_t ecx;
        bool ownerMatches;
        Addr next;
        const char* name;
    };
    // ECX of 8 or less goes on at 0x4431e3 with the name custom00. Above 8, the name carries ECX
    // as two digits, and the branch depends on whether the word at 0x4fe544 equals EDI.
    const Case cases[] = {
        {0, true, 0x4431e3, "custom00"},  {8, true, 0x4431e3, "custom00"},
        {9, true, 0x443557, "custom09"},  {42, false, 0x443762, "custom42"},
        {42, true, 0x443557, "custom42"}, {99, false, 0x443762, "custom99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ecx);
        // State is reset and the step reinstalled for each case, so every case starts without the
        // previous case's name.
        ResetTweaksState();
        InstallTweaksStep9();
        HostFrame f = Frame();
        f.ecx = c.ecx;
        f.edi = 0x00512340;
        // On a match with EDI, the handler loads ECX with 0x4fe544 and pushes EDI and then the
        // name's address. Without a match it only loads ECX.
        Sim().Mem().Seed32(0x4fe544, c.ownerMatches ? f.edi : 0x00599999);
        const auto r = Sim().Run(0x4431da, f);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.continuation, c.next);
        EXPECT_EQ(CustomName(), c.name);
        // The host reads the name where it was handed.
        EXPECT_EQ(Sim().Mem().ReadCString(CustomNameAddress(), 8), c.name);
        // Three outcomes: the low path leaves every register alone; the matched path lowers ESP by
        // 8 with the name on top; the unmatched path changes only ECX.
        if (c.next == 0x4431e3) {
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {});
        } else if (c.next == 0x443557) {
            EXPECT_EQ(f.ecx, 0x4fe544u);
            EXPECT_EQ(f.esp, r.before.esp - 8);
            EXPECT_EQ(f.Stack(0), CustomNameAddress());
            EXPECT_EQ(f.Stack(1), f.edi);
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Ecx, Reg::Esp});
        } else {
            EXPECT_EQ(f.ecx, 0x4fe544u);
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Ecx});
        }
    }
    // Large indexes are above 8 unsigned.
    HostFrame f = Frame();
    // Read as signed this is -1. Not taking the low path shows the bound is compared unsigned.
    f.ecx = 0xFFFFFFFF;
    EXPECT_NE(Sim().Run(0x4431da, f).continuation, 0x4431e3u);
}

TEST_F(TweaksTest, CustomCaseHookFollowsTheHostTableUpToEight) {
    InstallTweaksStep9();
    // Fills table entries 0 to 8. For example, ECX 3 reads the entry at 0x443978 and goes on at
    // 0x442030.
    for (uint32_t i = 0; i <= 8; ++i) Sim().Mem().Seed32(0x44396c + 4 * i, 0x442000 + 0x10 * i);
    Sim().Mem().Seed32(0x44396c + 4 * 9, 0x00DEAD00);  // past the table: never used
    // 9 and above go to 0x442c36. That includes 0x80000000, which is negative as a signed value,
    // so the bound is unsigned here too.
    for (uint32_t ecx : {0u, 3u, 8u, 9u, 200u, 0x80000000u}) {
        SCOPED_TRACE(ecx);
        HostFrame f = Frame();
        f.ecx = ecx;
        const auto r = Sim().Run(0x442b76, f);
        EXPECT_EQ(r.continuation, ecx <= 8 ? 0x442000 + 0x10 * ecx : 0x442c36u);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {}, true);
    }
}

TEST_F(TweaksTest, ScriptValueCompareHooks) {
    InstallTweaksStep14();
    struct Case {
        int32_t value;
        bool zf, sf, cf;
    };
    // The flags are those of comparing the script value with 5. Five sets ZF; 4 sets SF and CF; 6
    // sets none; -1 sets SF but not CF, because unsigned it lies above 5.
    const Case cases[] = {
        {5, true, false, false}, {4, false, true, true}, {6, false, false, false}, {-1, false, true, false}};
    for (const auto& site : {std::pair<Addr, Addr>{0x42ad10, 0x42ad16}, {0x42ad30, 0x42ad36}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << site.first << std::dec << " value " << c.value);
            // Seeded fresh for each case, since both sites read the same host word.
            Sim().Mem().Seed32(host::HostScriptValue, static_cast<uint32_t>(c.value));
            HostFrame f = Frame();
            const auto r = Sim().Run(site.first, f);
            EXPECT_EQ(r.continuation, site.second);
            EXPECT_EQ(f.eax, 0x4faeb0u);
            EXPECT_EQ(f.zf, c.zf);
            EXPECT_EQ(f.sf, c.sf);
            EXPECT_EQ(f.cf, c.cf);
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax});
        }
    }
}

TEST_F(TweaksTest, CountClampHook) {
    InstallTweaksStep14();
    struct Case {
        int32_t esi, clamped;
    };
    // ESI of 1 to 3 becomes 1, and 4 or more becomes 2. Zero and negative counts pass through
    // unchanged; for example, -3 stays -3.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {7, 2}, {-3, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.esi);
        HostFrame f = Frame();
        f.esi = static_cast<uint32_t>(c.esi);
        f.eax = 5;
        f.edx = 3;
        const auto r = Sim().Run(0x42a34b, f);
        EXPECT_EQ(r.continuation, 0x42a352u);
        EXPECT_EQ(static_cast<int32_t>(f.esi), c.clamped);
        EXPECT_EQ(f.eax, 1u);  // ((5 xor 3) - 3) and 1
        EXPECT_FALSE(f.zf);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esi, Reg::Eax});
    }
    // The covered instructions' flags: a zero result sets ZF.
    HostFrame f = Frame();
    f.eax = 6, f.edx = 2;  // (6 xor 2) - 2 = 2, and 1 = 0
    Sim().Run(0x42a34b, f);
    EXPECT_EQ(f.eax, 0u);
    // ZF comes from the final and, which also clears CF, so the subtraction's carry does not
    // survive.
    EXPECT_TRUE(f.zf);
    EXPECT_FALSE(f.cf);
}

TEST(TweaksNames, IsNamedObject) {
    const struct {
        const char* name;
        int named;
    } cases[] = {{"", 0},        {"Unknown", 0},  {"UNKNOWN", 0}, {"unKnown", 0},
                 {"Alpha 1", 1}, {"Unknown2", 1}, {"Unknow", 1},  {"Unknovn", 1}};
    for (const auto& c : cases) EXPECT_EQ(IsNamedObject(c.name), c.named) << c.name;
}

TEST_F(TweaksTest, NamedObjectHook) {
    InstallTweaksStep14();
    const Addr kRecord = 0x00520000;
    Sim().Mem().Seed32(kRecord + 0x7c, 0x0000BEEF);
    struct Case {
        const char* name;  // null: the host gives no name pointer
        bool named;
    };
    const Case cases[] = {
        {"Red Leader", true}, {"Unknown", false}, {"", false}, {"uNKNOWN", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const Addr nameAddr = c.name ? 0x00530000 : 0;
        if (c.name) Sim().Mem().SeedString(nameAddr, c.name);
        // The name routine returns the seeded string's address, or 0 for the null case. The
        // handler calls it once with ECX set to the frame's EDI.
        Sim().Routine(host::routine::HostObjectName).SetResult(nameAddr);
        // Calls and faults are cleared per case so the counts below belong to this run alone.
        Sim().ClearCalls();
        Sim().Mem().ClearFaults();

        HostFrame f = Frame();
        f.edi = 0x00540000;
        f.esi = kRecord;
        const auto r = Sim().Run(0x4ae78e, f);
        ASSERT_EQ(Sim().Routine(host::routine::HostObjectName).Calls().size(), 1u);
        EXPECT_EQ(Sim().Routine(host::routine::HostObjectName).Calls()[0].ecx, 0x00540000u);
        EXPECT_EQ(Sim().Mem().FaultCount(), 0u);
        // A named object skips to 0x4ae7cf. An unnamed one performs the covered loads of EDX from
        // [ESI+0x7c] and ECX from EDI, pushes EDX, and goes on at 0x4ae794.
        if (c.named) {
            EXPECT_EQ(r.continuation, 0x4ae7cfu);
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax, Reg::Ecx, Reg::Edx});
        } else {
            EXPECT_EQ(r.continuation, 0x4ae794u);
            EXPECT_EQ(f.edx, 0x0000BEEFu);
            EXPECT_EQ(f.ecx, 0x00540000u);
            EXPECT_EQ(f.esp, r.before.esp - 4);
            EXPECT_EQ(f.Stack(0), 0x0000BEEFu);
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax, Reg::Ecx, Reg::Edx, Reg::Esp});
        }
    }
}

// The handler points EAX at 0x5b6830 and zeroes only the byte there; the next byte stays 0x66. It
// then goes on at 0x49bc86.
TEST_F(TweaksTest, HostByteClearHook) {
    InstallTweaksStep18a();
    Sim().Mem().Seed(0x5b6830, {0x55, 0x66});
    HostFrame f = Frame();
    const auto r = Sim().Run(0x49bbf0, f);
    EXPECT_EQ(r.continuation, 0x49bc86u);
    EXPECT_EQ(f.eax, 0x5b6830u);
    EXPECT_EQ(Sim().Mem().Peek(0x5b6830, 2), (std::vector<uint8_t>{0x00, 0x66}));
    sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax});
}

// ---- The mission-time window -------------------------------------------------------

TEST_F(TweaksTest, UpdateWindowStateOpensBetweenTenAndTwentySeconds) {
    const struct {
        float start, clock;
        int inWindow;
    } cases[] = {{30.0f, 40.0f, 0}, {30.0f, 40.5f, 1}, {30.0f, 49.9f, 1}, {30.0f, 50.0f, 0},
                 {30.0f, 35.0f, 0}, {-1.0f, 45.0f, 0}, {0.0f, 15.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " at " << c.clock);
        SetWindowState({c.start, 7, 0, 0});
        Sim().Routine(host::routine::HostMissionClock).SetFloatResult(c.clock);
        UpdateWindowState();
        EXPECT_EQ(CurrentWindowState().inWindow, c.inWindow);
        // Updating never moves the start; only SetWindowActive and the switch hook do.
        EXPECT_EQ(CurrentWindowState().windowStart, c.start);
    }
}

TEST_F(TweaksTest, SetWindowActiveKeepsARunningStart) {
    const struct {
        float start;
        int active;
        float clock, after;
    } cases[] = {
        {-1.0f, 1, 12.0f, 12.0f}, {5.0f, 1, 12.0f, 5.0f}, {5.0f, 0, 12.0f, -1.0f}, {-1.0f, 0, 12.0f, -1.0f}};
    for (const auto& c : cases) {
        SetWindowState({c.start, 0, 0, 0});
        Sim().Routine(host::routine::HostMissionClock).SetFloatResult(c.clock);
        SetWindowActive(c.active);
        EXPECT_EQ(CurrentWindowState().windowStart, c.after) << c.start << " " << c.active;
    }
}

TEST_F(TweaksTest, WindowSwitchHook) {
    InstallTweaksStep18b();
    struct Case {
        const char* what;
        WindowState state;
        float clock;
        uint32_t esi, hostState;
        uint32_t esiAfter;
        float startAfter;
        Addr next;
    };
    // With no window, ESI 1 becomes 5. Inside the window, ESI becomes 1. Past the window, the
    // start drops to -1 and ESI stays. With both flags set, a window starts at the clock and ESI
    // becomes 1.
    const Case cases[] = {
        {"no window, state 1 becomes 5", {-1.0f, 0, 0, 0}, 3.0f, 1, 5, 5, -1.0f, 0x4a21d0},
        {"no window, other states stay", {-1.0f, 0, 0, 0}, 3.0f, 3, 1, 3, -1.0f, 0x4a21a1},
        {"inside the window", {30.0f, 0, 0, 0}, 45.0f, 3, 1, 1, 30.0f, 0x4a21d0},
        {"past the window", {30.0f, 0, 0, 0}, 50.0f, 2, 5, 2, -1.0f, 0x4a21a1},
        {"both flags start a window", {-1.0f, 0, 1, 1}, 7.0f, 4, 3, 1, 7.0f, 0x4a21a1},
        {"one flag is not enough", {-1.0f, 0, 1, 0}, 7.0f, 1, 5, 5, -1.0f, 0x4a21d0},
        {"first pass: started at mission time 0", {0.0f, 0, 0, 0}, 15.0f, 5, 1, 1, 0.0f, 0x4a21d0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowState(c.state);
        Sim().Routine(host::routine::HostMissionClock).SetFloatResult(c.clock);
        // The host state word is loaded into EAX and compared with the rewritten ESI.
        Sim().Mem().Seed32(0x5b69b0, c.hostState);
        HostFrame f = Frame();
        f.esi = c.esi;
        const auto r = Sim().Run(0x4a2198, f);
        // The continuation follows that compare: equal goes to 0x4a21d0, unequal to 0x4a21a1,
        // matching ZF below.
        EXPECT_EQ(r.continuation, c.next);
        EXPECT_EQ(f.esi, c.esiAfter);
        EXPECT_EQ(f.eax, c.hostState);
        EXPECT_EQ(f.zf, c.esiAfter == c.hostState);
        EXPECT_EQ(CurrentWindowState().windowStart, c.startAfter);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax, Reg::Esi});
    }
}

TEST_F(TweaksTest, FlagAHooksSetAndClearTheFlagAndLoadEax) {
    InstallTweaksStep18b();
    const Addr kObject = 0x00550000;
    Sim().Mem().Seed32(kObject + 0x180, 0x1180);
    Sim().Mem().Seed32(kObject + 0x16c, 0x116c);
    const struct {
        Addr site, next;
        int flag;
        uint32_t eax;
    } cases[] = {
        {0x4aebe9, 0x4aebef, 1, 0x1180}, {0x4aebf6, 0x4aebfc, 0, 0x116c}, {0x4aebe9, 0x4aebef, 1, 0x1180}};
    for (const auto& c : cases) {
        HostFrame f = Frame();
        f.ecx = kObject;
        const auto r = Sim().Run(c.site, f);
        EXPECT_EQ(r.continuation, c.next);
        EXPECT_EQ(CurrentWindowState().windowFlagA, c.flag);
        EXPECT_EQ(f.eax, c.eax);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax});
    }
}

TEST_F(TweaksTest, FlagBHookTestsTheStateAndLeavesTheRoutine) {
    InstallTweaksStep18b();
    const Addr kObject = 0x00560000;
    // windowFlagB becomes 1 only when the word at [ESI+0x154] is 2 or 3, and 0 otherwise.
    for (uint32_t state : {0u, 1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(state);
        Sim().Mem().Seed32(kObject + 0x154, state);
        // The routine's frame: saved EDI, ESI, EBX at ESP, then locals, then saved EBP at EBP.
        HostFrame f = Frame();
        f.esi = kObject;
        f.ebp = f.esp + 0x20;
        Sim().Mem().Seed32(f.esp, 0x0000E0D1);
        Sim().Mem().Seed32(f.esp + 4, 0x0000E051);
        Sim().Mem().Seed32(f.esp + 8, 0x0000E0B1);
        Sim().Mem().Seed32(f.ebp, 0x001FFF00);
        // EBP is saved because the handler replaces it. ESP must end one word past this old EBP,
        // just above the saved EBP the epilogue pops.
        const uint32_t ebp = f.ebp, ecx = f.ecx, edx = f.edx, eax = f.eax;
        const auto r = Sim().Run(0x4ab987, f);
        // The handler performs the epilogue itself: EDI, ESI and EBX come from the stack, and EBP
        // from [EBP], while EAX, ECX and EDX are untouched.
        EXPECT_EQ(r.continuation, 0x4ab98du);
        EXPECT_EQ(CurrentWindowState().windowFlagB, state == 2 || state == 3 ? 1 : 0);
        EXPECT_EQ(f.edi, 0x0000E0D1u);
        EXPECT_EQ(f.esi, 0x0000E051u);
        EXPECT_EQ(f.ebx, 0x0000E0B1u);
        EXPECT_EQ(f.ebp, 0x001FFF00u);
        EXPECT_EQ(f.esp, ebp + 4);
        EXPECT_EQ(f.eax, eax);
        EXPECT_EQ(f.ecx, ecx);
        EXPECT_EQ(f.edx, edx);
    }
}

// The whole attach, without an options file: every fixed tweak is in place.
TEST_F(TweaksTest, AttachWritesEveryTweak) {
    // Runs with no options file, so only the fixed values and the eleven handler sites are
    // expected.
    RunAttachWork();
    for (const ValueCase& c : TweakValues()) {
        EXPECT_EQ(Sim().Mem().Peek(c.site, c.bytes.size()), c.bytes) << std::hex << c.site;
    }
    const struct {
        Addr site;
        host::Handler h;
    } hooks[] = {
        {0x4431da, &CustomNameHook},
        {0x442b76, &CustomCaseHook},
        {0x42ad10, &ScriptValueCompareHookA},
        {0x42ad30, &ScriptValueCompareHookB},
        {0x42a34b, &CountClampHook},
        {0x4ae78e, &NamedObjectHook},
        {0x49bbf0, &HostByteClearHook},
        {0x4a2198, &WindowSwitchHook},
        {0x4aebe9, &FlagASetHook},
        {0x4aebf6, &FlagAClearHook},
        {0x4ab987, &FlagBHook},
    };
    for (const auto& h : hooks) {
        // Decode reads the patch at the site back. Each site must be a push-ret form whose handler
        // is that function's own address in the extension image, not just any handler.
        const auto d = Sim().Decode(h.site);
        ASSERT_TRUE(d.has_value()) << std::hex << h.site;
        EXPECT_EQ(d->form, PatchForm::PushRet);
        EXPECT_EQ(d->handler, host::Image().AddressOf(h.h)) << std::hex << h.site;
    }
}

}  // namespace
}  // namespace tess
