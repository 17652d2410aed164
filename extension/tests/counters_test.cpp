// Event, pass and key counters and their hooks, entered through the simulated host.
#include "counters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "host/addresses.h"
#include "host/image.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using host::Reg;
using sim::SimHost;

// Drives the event, pass and key counting hooks through the simulated host. Each test seeds host
// memory and a register frame, then runs from a hooked site. It checks the counters, the
// continuation address, and that registers and flags end as the covered host instructions would
// leave them. The fixture seeds the host's bytes at the three sites, installs the hooks over them
// and resets every counter around each test. The key tests share a watched object reached through
// kWatchedPtr and a keyed object reached through kKeyedPtr, both filled by SeedWatched.
constexpr Addr kEvent = 0x5c0000;
constexpr Addr kWatched = 0x5c1000;  // X
constexpr Addr kKeyed = 0x5c2000;    // Y
constexpr Addr kWatchedPtr = 0x4f7ce0;
constexpr Addr kKeyedPtr = 0x4f7cdc;

class CountersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetCounters();
        sim.Mem().Seed(0x446378,
                       {0x33, 0xDB, 0x8B, 0xD0, 0x83, 0xC0, 0x14});  // xor ebx,ebx; mov edx,eax; add eax,14
        sim.Mem().Seed(0x477c50, {0x83, 0x7E, 0x04, 0xFF, 0x75, 0x15});  // cmp [esi+4],-1; jne 0x477c6b
        sim.Mem().Seed(0x41e2ac, {0xE8, 0x4F, 0xE6, 0xFF, 0xFF});        // call 0x41c900
        // The three hooks go over the three seeded sites, which are the addresses the tests run
        // from.
        InstallEventCountHook();
        InstallPassCountHook();
        InstallKeyCountHook();
    }
    void TearDown() override { ResetCounters(); }

    // X of the watched type passing its test, Y holding the key.
    void SeedWatched(int32_t type, int32_t busy, float level, int32_t key) {
        // The hook reaches both objects only through these two pointer cells; zeroing either cell
        // is how a test presents a missing object.
        sim.Mem().Seed32(kWatchedPtr, kWatched);
        sim.Mem().Seed32(kKeyedPtr, kKeyed);
        // These are the fields the count test reads: type must equal the watched type, busy must
        // be 0 and level at least 1.0, as the cases below show.
        sim.Mem().Seed32(kWatched + 0x110, static_cast<uint32_t>(type));
        sim.Mem().Seed32(kWatched + 0x10c, static_cast<uint32_t>(busy));
        sim.Mem().SeedFloat(kWatched + 0x114, level);
        sim.Mem().Seed32(kKeyed + 0xdc, static_cast<uint32_t>(key));
    }

    SimHost sim;
};

TEST_F(CountersTest, EventHookCountsTypeFourAndVoidsOnlyWhenCancelIsOne) {
    struct Case {
        const char* what;
        int32_t type;
        int32_t eventClass;
        int32_t cancel;
        int32_t wantCount;  // entry eventClass afterwards (0 for classes outside)
        int32_t wantType;
    };
    const Case cases[] = {
        {"type 4 counted", 4, 7, 0, 1, 4},
        {"cancel 2 does not void", 4, 7, 2, 1, 4},
        {"cancel 1 voids", 4, 7, 1, 1, 0},
        {"other type untouched", 3, 7, 1, 0, 3},
        {"type 0 untouched", 0, 7, 1, 0, 0},
        {"class 255 is the last entry", 4, 255, 0, 1, 4},
        {"class 256 is outside the table", 4, 256, 1, 0, 0},
        {"negative class is outside the table", 4, -1, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearEventCounters();
        // CancelEvents is global state read by the hook; only the value 1 voids a type-4 event by
        // writing 0 to its type.
        CancelEvents = c.cancel;
        sim.Mem().Seed32(kEvent + 0x00, static_cast<uint32_t>(c.type));
        sim.Mem().Seed32(kEvent + 0x0c, static_cast<uint32_t>(c.eventClass));

        HostFrame f = SimHost::NewFrame();
        f.eax = kEvent;
        f.ebx = 0xBB;
        f.ecx = 0xCC;
        f.esi = 0x51;
        f.edi = 0xD1;
        const auto r = sim.Run(0x446378, f);

        // 0x44637f is the site plus the seven seeded bytes, so the hook resumes right after the
        // instructions it covers.
        EXPECT_EQ(r.continuation, 0x44637fu);
        EXPECT_EQ(EventCount(c.eventClass), c.wantCount);
        // Voiding does not depend on the class: the class-256 case is not counted, yet its type
        // still becomes 0.
        EXPECT_EQ(static_cast<int32_t>(sim.Mem().Peek32(kEvent)), c.wantType);
        // The covered instructions.
        EXPECT_EQ(f.ebx, 0u);
        EXPECT_EQ(f.edx, kEvent);
        EXPECT_EQ(f.eax, kEvent + 0x14);
        // Only EAX, EBX and EDX may differ; every other register must be as before.
        EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, host::Regs({Reg::Eax, Reg::Ebx, Reg::Edx})));
    }
    // A count asked for outside 0..255 reads as 0.
    EXPECT_EQ(EventCount(256), 0);
    EXPECT_EQ(EventCount(INT_MIN), 0);
}

TEST_F(CountersTest, EventHookLeavesTheFlagsOfTheAdd) {
    struct Case {
        uint32_t eax;
        bool zf, sf, cf, of;
    };
    // Records at these addresses are not mapped or hold no event: only the flags matter.
    for (const Case& c :
         {Case{0x5c0000, false, false, false, false}, Case{0xFFFFFFEC, true, false, true, false},
          Case{0x7FFFFFF0, false, true, false, true}, Case{0xFFFFFFF0, false, false, true, false}}) {
        // Worked sums for EAX+0x14: 0xFFFFFFEC gives 0 with a carry (ZF, CF), 0x7FFFFFF0 gives
        // 0x80000004 (SF, OF), and 0xFFFFFFF0 gives 4 with a carry only.
        SCOPED_TRACE(c.eax);
        HostFrame f = SimHost::NewFrame();
        f.eax = c.eax;
        // ZF starts opposite to the expected value, so a hook that left ZF untouched would fail.
        f.zf = !c.zf;
        sim.Run(0x446378, f);
        EXPECT_EQ(f.zf, c.zf);
        EXPECT_EQ(f.sf, c.sf);
        EXPECT_EQ(f.cf, c.cf);
        EXPECT_EQ(f.of, c.of);
    }
}

TEST_F(CountersTest, PassHookCountsAndTakesTheHostsBranch) {
    constexpr Addr kObj = 0x5c3000;
    struct Case {
        uint32_t field;
        uint32_t want;
    };
    int32_t passes = 0;
    // A field of -1 falls through to the site plus six bytes; any other value takes the jump to
    // 0x477c6b.
    for (const Case& c : {Case{0xFFFFFFFF, 0x477c56}, Case{5, 0x477c6b}, Case{0, 0x477c6b}}) {
        SCOPED_TRACE(c.field);
        sim.Mem().Seed32(kObj + 4, c.field);
        HostFrame f = SimHost::NewFrame();
        f.esi = kObj;
        f.eax = 0xA;
        f.edx = 0xD;
        const auto r = sim.Run(0x477c50, f);
        EXPECT_EQ(r.continuation, c.want);
        // The counter rises on every run, whichever branch follows.
        EXPECT_EQ(PassCounter, ++passes);
        // 0 as the register set means no register may change.
        EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, 0));
        HostFrame cmp;
        // cmp holds the flags expected from comparing the field with -1, the same comparison the
        // covered instruction makes.
        cmp.Compare(c.field, 0xFFFFFFFF);
        EXPECT_EQ(f.zf, cmp.zf);
        EXPECT_EQ(f.cf, cmp.cf);
        EXPECT_EQ(f.sf, cmp.sf);
    }
    // PassCounter is a plain global, so the test can clear it by assignment.
    PassCounter = 0;
    EXPECT_EQ(PassCounter, 0);
}

TEST_F(CountersTest, KeyHookForwardsTheCallOnTheSitesRegistersAndStack) {
    SeedWatched(12, 0, 1.0f, 99);
    WatchKeyType(12);
    HostFrame seen;
    uint32_t seenStack[3] = {};
    // In the callee, Stack(0) is the return address, so entries 1 to 3 are the host's arguments;
    // 0x5151 is the callee's result in EAX.
    sim.Routine(host::routine::HostHookedCallee).SetCallback([&](const sim::SimCall&, HostFrame& fr) {
        seen = fr;
        for (unsigned i = 0; i < 3; ++i) seenStack[i] = fr.Stack(i + 1);
        return 0x5151u;
    });

    HostFrame f = SimHost::NewFrame();
    f.eax = 1;
    f.ecx = 2;
    f.edx = 3;
    f.ebx = 4;
    f.esi = 5;
    f.edi = 6;
    // Pushed in this order, 0xA1 ends on top and becomes the callee's first stack argument.
    for (uint32_t v : {0xA3u, 0xA2u, 0xA1u}) f.Push(v);  // the host's arguments for the callee
    const auto r = sim.Run(0x41e2ac, f);

    // The seeded call is five bytes long, so execution resumes at the site plus 5 with ESP as it
    // was.
    EXPECT_EQ(r.continuation, 0x41e2b1u);
    EXPECT_EQ(f.eax, 0x5151u);
    EXPECT_EQ(f.esp, r.before.esp);
    // EAX, ECX and EDX may change across the forwarded call; the other registers must not.
    EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, host::Regs({Reg::Eax, Reg::Ecx, Reg::Edx})));
    // The callee saw the registers as at the site, a return address above the host's stack.
    EXPECT_EQ(seen.eax, 1u);
    EXPECT_EQ(seen.ecx, 2u);
    EXPECT_EQ(seen.edx, 3u);
    EXPECT_EQ(seen.ebx, 4u);
    EXPECT_EQ(seen.esi, 5u);
    EXPECT_EQ(seen.edi, 6u);
    EXPECT_EQ(seen.ebp, r.before.ebp);
    // The forwarded call pushes one return address, four bytes below the host's stack.
    EXPECT_EQ(seen.esp, r.before.esp - 4);
    EXPECT_EQ(seenStack[0], 0xA1u);
    EXPECT_EQ(seenStack[1], 0xA2u);
    EXPECT_EQ(seenStack[2], 0xA3u);
    EXPECT_EQ(sim.Routine(host::routine::HostHookedCallee).Calls().size(), 1u);
    // Key 99, held by the keyed object, is counted once for this call.
    EXPECT_EQ(KeyCounterGet(99), 1);
}

TEST_F(CountersTest, OnlyAWatchedObjectThatPassesItsTestCountsItsKey) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int32_t watch, type, busy;
        float level;
        bool nullX, nullY;
        int32_t want;
    };
    const Case cases[] = {
        {"counted", 12, 12, 0, 1.0f, false, false, 1},
        {"nothing watched", -1, -1, 0, 1.0f, false, false, 0},
        {"other type", 12, 13, 0, 1.0f, false, false, 0},
        {"busy", 12, 12, 1, 1.0f, false, false, 0},
        {"level below one", 12, 12, 0, 0.5f, false, false, 0},
        {"unordered level", 12, 12, 0, kNaN, false, false, 0},
        {"no watched object", 12, 12, 0, 1.0f, true, false, 0},
        {"no keyed object", 12, 12, 0, 1.0f, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeedWatched(c.type, c.busy, c.level, 42);
        if (c.nullX) sim.Mem().Seed32(kWatchedPtr, 0);
        if (c.nullY) sim.Mem().Seed32(kKeyedPtr, 0);
        // -1 watches no type, so the first two cases differ only in this value.
        WatchKeyType(c.watch);
        // Faults and recorded calls are cleared for each case, so the checks below see only this
        // run.
        sim.Mem().ClearFaults();
        sim.Routine(host::routine::HostHookedCallee).ClearCalls();

        HostFrame f = SimHost::NewFrame();
        sim.Run(0x41e2ac, f);
        EXPECT_EQ(KeyCounterGet(42), c.want);
        // The host's callee runs in every case, whether or not the key is counted.
        EXPECT_EQ(sim.Routine(host::routine::HostHookedCallee).Calls().size(),
                  1u);  // the host's call happens
        // No fault occurs even with a null pointer: the hook reads nothing through either pointer
        // when it is 0.
        EXPECT_EQ(sim.Mem().FaultCount(), 0u);
    }
}

TEST_F(CountersTest, KeyCountersCountKnownKeysAndStopTakingNewOnesWhenFull) {
    WatchKeyType(1);
    for (int i = 0; i < 3; ++i) KeyCounterAdd(-7);
    EXPECT_EQ(KeyCounterGet(-7), 3);
    EXPECT_EQ(KeyCounterEntries(), 1u);
    EXPECT_EQ(KeyCounterGet(8), 0);

    // Fills the table with keys 1, 2, 3 and so on until it holds kKeyCounterCapacity entries.
    for (int32_t k = 1; KeyCounterEntries() < kKeyCounterCapacity; ++k) KeyCounterAdd(k);
    // Once the table is full a new key is dropped, but a key already held is still counted, taking
    // -7 from 3 to 4.
    KeyCounterAdd(1000000);
    EXPECT_EQ(KeyCounterGet(1000000), 0);
    EXPECT_EQ(KeyCounterEntries(), kKeyCounterCapacity);
    KeyCounterAdd(-7);
    EXPECT_EQ(KeyCounterGet(-7), 4);

    WatchKeyType(1);  // the same type again still empties
    // Watching a type clears every entry and keeps the type, which WatchedType then reports.
    EXPECT_EQ(KeyCounterEntries(), 0u);
    EXPECT_EQ(KeyCounterGet(-7), 0);
    EXPECT_EQ(WatchedType(), 1);
}

}  // namespace
}  // namespace tess
