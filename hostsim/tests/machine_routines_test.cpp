// Real CALLs into host code: each routine of the host's table is reached at its address
// by the CPU with its own calling convention, and ESP comes back where that convention
// leaves it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "host/addresses.h"
#include "host/routines.h"
#include "hostsim/machine_host.h"

namespace tess {
namespace {

using host::Addr;
using host::FaultKind;
using sim::MachineHost;
namespace routine = host::routine;

struct RoutineCase {
    Addr routine;
    std::function<uint32_t()> call;
    uint32_t ecx;
    std::vector<uint32_t> args;
    bool givesResult;
};

// Each case sets its own return value, makes one real call through the host wrapper, and then
// checks four things: no stack fault, exactly one recorded call, the ECX and stack arguments that
// reached the routine, and the value handed back.
TEST(MachineRoutineTest, EveryConventionLeavesEspAsItSays) {
    MachineHost machine;
    // Negative arguments arrive on the stack as 32-bit two's complement: -2 is recorded as
    // 0xfffffffe and -5 as 0xfffffffb.
    const std::vector<RoutineCase> cases = {
        {routine::HostOpenArchive, [] { host::HostOpenArchive(0x5f1000, 2); return 0u; }, 0, {0x5f1000, 2},
         false},
        {routine::HostEvalScriptArg, [] { return host::HostEvalScriptArg(0x5f2000, 0x5f2100); }, 0x5f2000,
         {0x5f2100}, true},
        {routine::HostObjectById, [] { return host::HostObjectById(77); }, 0, {77}, true},
        {routine::HostObjectComponent, [] { return host::HostObjectComponent(0x5f3000, 5); }, 0x5f3000, {5},
         true},
        {routine::HostObjectScriptCall, [] { host::HostObjectScriptCall(0x5f4000, 1, -2, 3, -4); return 0u; },
         0x5f4000, {1, 0xfffffffe, 3, 0xfffffffc}, false},
        {routine::HostObjectName, [] { return host::HostObjectName(0x5f5000); }, 0x5f5000, {}, true},
        {routine::HostCreateFont, [] { return host::HostCreateFont(0x5f6000, 10, 20, 30); }, 0,
         {0x5f6000, 10, 20, 30}, true},
        {routine::HostDrawGlyph, [] { host::HostDrawGlyph(0x5f7000, 'A', -5, 9); return 0u; }, 0x5f7000,
         {'A', 0xfffffffb, 9}, false},
        {routine::HostGlyphWidth, [] { return static_cast<uint32_t>(host::HostGlyphWidth(0x5f8000, 'W')); },
         0x5f8000, {'W'}, true},
        {routine::HostGunShots, [] { return host::HostGunShots(); }, 0, {}, true},
        {routine::HostGunHits, [] { return host::HostGunHits(); }, 0, {}, true},
        {routine::HostMissileShots, [] { return host::HostMissileShots(); }, 0, {}, true},
        {routine::HostMissileHits, [] { return host::HostMissileHits(); }, 0, {}, true},
        {routine::HostKills, [] { return host::HostKills(); }, 0, {0}, true},
    };
    // Pre-incremented before each case, so every routine returns its own value (0x1001, 0x1002,
    // ...), and a value left over from an earlier case cannot match.
    uint32_t result = 0x1000;
    for (const RoutineCase& c : cases) {
        const host::RoutineInfo* info = host::FindHostRoutine(c.routine);
        ASSERT_NE(info, nullptr);
        SCOPED_TRACE(std::string(info->name));
        // Clearing both the call log and the faults lets the size-1 and fault-count checks see
        // only this case's call.
        machine.ClearCalls();
        machine.Memory().ClearFaults();
        machine.SetResult(c.routine, ++result);
        const uint32_t got = c.call();
        // A fault's size holds how far ESP ended up from where the convention leaves it, printed
        // signed so that a shortfall shows as negative.
        EXPECT_EQ(machine.Memory().FaultCount(), 0u)
            << "ESP off by " << static_cast<int32_t>(machine.Memory().LastFault().size);
        ASSERT_EQ(machine.Calls().size(), 1u);
        EXPECT_EQ(machine.Calls()[0].routine, c.routine);
        // ECX is compared only for routines whose RoutineInfo says they take their object in ECX;
        // for the others its value is not part of the call.
        if (info->thisInEcx) {
            EXPECT_EQ(machine.Calls()[0].ecx, c.ecx);
        }
        EXPECT_EQ(machine.Calls()[0].args, c.args);
        if (c.givesResult) {
            EXPECT_EQ(got, result);
        }
        std::printf("%-21.*s 0x%06x %s%u stack args, %-13s ESP %s\n", static_cast<int>(info->name.size()),
                    info->name.data(), c.routine, info->thisInEcx ? "ECX + " : "", info->argCount,
                    info->cleanup == host::Cleanup::Pops ? "routine pops" : "caller cleans",
                    machine.Memory().FaultCount() == 0 ? "as the convention leaves it" : "OFF");
    }
}

TEST(MachineRoutineTest, TheMissionClockIsReadFromTheFpuStack) {
    MachineHost machine;
    for (float t : {0.0f, 12.25f, -3.5f, 86400.5f}) {
        machine.SetFloatResult(t);
        machine.Memory().ClearFaults();
        // The exact comparison holds because each test value is a float and comes back unchanged
        // through the FPU.
        EXPECT_EQ(host::HostMissionClock(), t);
        EXPECT_EQ(machine.Memory().FaultCount(), 0u);
    }
    // Calls in a row keep the FPU stack balanced: a leftover would turn later values into NaN.
    machine.SetFloatResult(1.5f);
    float sum = 0;
    // Twenty reads of 1.5 sum to exactly 30.0 in float. A value left on the FPU stack by each call
    // would overflow its eight slots and turn later results into NaN.
    for (int i = 0; i < 20; ++i) sum += host::HostMissionClock();
    EXPECT_EQ(sum, 30.0f);
}

// Wrong conventions at a routine's address.
__attribute__((stdcall)) uint32_t PopsTwo(uint32_t, uint32_t) { return 5; }
// Built with no convention attribute, so it returns without popping its argument.
uint32_t PopsNone(uint32_t) { return 6; }

TEST(MachineRoutineTest, ARoutineThatLeavesEspElsewhereIsAStackImbalanceAndRepaired) {
    MachineHost machine;
    struct Case {
        Addr routine;
        const void* code;
        std::function<void()> call;
        // ESP after the return, taken against where the convention leaves it.
        int32_t off;  // ESP after the return, against where the convention leaves it
    };
    // PopsTwo pops 8 bytes that the caller also removes, leaving ESP 8 high. PopsNone leaves the 4
    // bytes its routine should pop, leaving ESP 4 low.
    const Case cases[] = {
        // A caller-cleanup routine that pops its two arguments itself.
        {routine::HostOpenArchive, reinterpret_cast<const void*>(&PopsTwo),
         [] { host::HostOpenArchive(1, 2); }, 8},
        // A routine that should pop its one argument and does not.
        {routine::HostGlyphWidth, reinterpret_cast<const void*>(&PopsNone),
         [] { host::HostGlyphWidth(1, 2); }, -4},
    };
    for (const Case& c : cases) {
        machine.SetRoutineCode(c.routine, c.code);
        machine.Memory().ClearFaults();
        c.call();
        ASSERT_EQ(machine.Memory().FaultCount(), 1u);
        EXPECT_EQ(machine.Memory().LastFault().kind, FaultKind::StackImbalance);
        EXPECT_EQ(machine.Memory().LastFault().addr, c.routine);
        // Casting the fault's size back to signed recovers 8 or -4.
        EXPECT_EQ(static_cast<int32_t>(machine.Memory().LastFault().size), c.off);
        // The stack was repaired: calls go on as before.
        machine.Memory().ClearFaults();
        // Used as a probe: if ESP were still off after the imbalance, this call would fault again.
        machine.SetResult(routine::HostObjectById, 9);
        EXPECT_EQ(host::HostObjectById(3), 9u);
        EXPECT_EQ(machine.Memory().FaultCount(), 0u);
    }
}

// What a callee on the site's frame finds above its return address: the host's stack there.
uint32_t gAbove[2] = {};

// With fastcall both arguments travel in ECX and EDX. Above the saved EBP at frame[0] and the
// return address at frame[1], the words at frame[2] and frame[3] are the caller's stack. This
// relies on the frame pointer being kept; noinline keeps the frame real.
__attribute__((fastcall, noinline)) uint32_t CalleeReadingAbove(uint32_t, uint32_t) {
    const auto* frame = static_cast<const uint32_t*>(__builtin_frame_address(0));
    gAbove[0] = frame[2];
    gAbove[1] = frame[3];
    return 0x5151;
}

TEST(MachineRoutineTest, TheHookedCalleeSeesTheHostsStackAboveItsReturnAddress) {
    MachineHost machine;
    // Marker words are seeded at the frame's ESP and ESP+4, where the callee should find them just
    // above the return address the CALL pushes.
    host::HostFrame f = machine.NewFrame();
    machine.Seed32(f.esp, 0xfeed0001);
    machine.Seed32(f.esp + 4, 0xfeed0002);
    machine.SetRoutineCode(routine::HostHookedCallee, reinterpret_cast<const void*>(&CalleeReadingAbove));
    const host::HostFrame before = f;
    EXPECT_EQ(host::HostHookedCallee(f), 0x5151u);
    EXPECT_EQ(gAbove[0], 0xfeed0001u);
    EXPECT_EQ(gAbove[1], 0xfeed0002u);
    EXPECT_EQ(f.esp, before.esp);
    EXPECT_EQ(machine.Memory().FaultCount(), 0u);
}

TEST(MachineRoutineTest, TheHookedCalleeRunsOnTheFrameItIsGiven) {
    MachineHost machine;
    host::HostFrame f = machine.NewFrame();
    // Distinct values in every register make any swap or clobber visible.
    f.eax = 0x11, f.ecx = 0x22, f.edx = 0x33, f.ebx = 0x44, f.esi = 0x55, f.edi = 0x66;
    const host::HostFrame before = f;
    machine.SetResult(routine::HostHookedCallee, 0xabcd);
    EXPECT_EQ(host::HostHookedCallee(f), 0xabcdu);
    ASSERT_EQ(machine.Calls().size(), 1u);
    // The callee receives the frame's ECX and EDX, the fastcall argument registers.
    EXPECT_EQ(machine.Calls()[0].ecx, 0x22u);
    EXPECT_EQ(machine.Calls()[0].edx, 0x33u);
    // The result comes back in EAX and is written into the frame.
    EXPECT_EQ(f.eax, 0xabcdu);
    // The callee keeps what its convention says it keeps; ESP is back where the CALL was.
    EXPECT_EQ(f.esp, before.esp);
    EXPECT_EQ(f.ebp, before.ebp);
    EXPECT_EQ(f.ebx, before.ebx);
    EXPECT_EQ(f.esi, before.esi);
    EXPECT_EQ(f.edi, before.edi);
    EXPECT_EQ(machine.Memory().FaultCount(), 0u);
}

}  // namespace
}  // namespace tess
