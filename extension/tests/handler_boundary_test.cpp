// The boundary between host code and a handler: whatever a handler does, no C++
// exception reaches the host, and an address that is no handler's is refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/image.h"
#include "host_tweaks.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "patch_forms.h"
#include "patch_table.h"
#include "score_display.h"
#include "script_state.h"
#include "support/archive_writer.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using sim::SimHost;

constexpr Addr kSite = 0x5f0100;
constexpr Addr kNext = 0x5f0180;
constexpr Addr kCallReturn = 0x5f01c0;

uint32_t ThrowingHook(HostFrame& f) {
    f.PushAll();
    f.eax = 5;
    f.zf = !f.zf;
    throw std::runtime_error("bad host record");
}

uint32_t ThrowingOther(HostFrame&) { throw 7; }

struct ThrowCase {
    const char* what;
    PatchSite site;
    Addr continuation;  // the call form's: its R, with the pushed R taken off again
    const char* logged;
};

TEST(HandlerBoundaryTest, AHandlerThatThrowsGoesOnAtItsFirstContinuationAsTheHostWasThere) {
    const ThrowCase cases[] = {
        {"push-ret", PushRetSite(kSite, TESS_HANDLER(ThrowingHook), {kNext, kNext + 8}), kNext,
         "(ThrowingHook): bad host record"},
        {"jump", JumpSite(kSite, TESS_HANDLER(ThrowingOther), {kNext}), kNext,
         "(ThrowingOther): unknown exception"},
        {"call", CallSite(kSite, kCallReturn, TESS_HANDLER(ThrowingHook)), kCallReturn,
         "(ThrowingHook): bad host record"},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempGameFolder folder("HandlerBoundary");
        Patches().Clear();
        SimHost sim;
        ASSERT_TRUE(WriteSite(c.site));
        HostFrame f = SimHost::NewFrame();
        f.eax = 1, f.ecx = 2, f.edx = 3, f.ebx = 4, f.esi = 6, f.edi = 7, f.zf = true;
        const sim::RunResult r = sim.Run(kSite, f);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.continuation, c.continuation);
        EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, 0, true));
        EXPECT_NE(folder.ReadFile("ts_debug.txt").find(c.logged), std::string::npos);
    }
}

// Sites whose patch covered host instructions that move the host's stack or its
// exception chain: a handler that fails there still performs them.
struct CoveredCase {
    const char* what;
    void (*install)();
    Addr site;
};

TEST(HandlerBoundaryTest, AHandlerThatThrowsPerformsTheHostInstructionsItsPatchCoveredBeforeGoingOn) {
    const CoveredCase cases[] = {
        {"mission start: pop esi; FS:[0] := ECX", &InstallMissionHooks, 0x4659e1},
        {"breakdown reset: FS:[0] := ECX", &InstallMissionHooks, 0x4a0233},
        {"window flag B: the routine's epilogue", &InstallTweaksStep18b, 0x4ab987},
        {"score breakdown: the routine's epilogue", &InstallScoreBreakdownHook, 0x40f8de},
    };
    for (const CoveredCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempGameFolder folder("HandlerBoundaryCovered");
        Patches().Clear();
        SimHost sim;
        c.install();
        const PatchRecord* real = Patches().Find(c.site);
        ASSERT_NE(real, nullptr);
        ASSERT_NE(real->covered, nullptr);
        // A routine's frame: saved registers at ESP, its saved EBP at EBP, its SEH record's
        // next in ECX.
        auto atSite = [&sim] {
            HostFrame f = SimHost::NewFrame();
            f.eax = 0x0A0A0A0A, f.ecx = 0x001ffe80, f.edx = 3, f.ebx = 4, f.esi = 6, f.edi = 7;
            f.ebp = f.esp + 0x20;
            for (uint32_t i = 0; i < 4; ++i) sim.Mem().Seed32(f.esp + 4 * i, 0xE0000000u + i);
            sim.Mem().Seed32(f.ebp, 0x001fff00);
            sim.SeedExceptionChainHead(0x001ffe00);
            return f;
        };
        HostFrame working = atSite();
        const sim::RunResult ran = sim.Run(c.site, working);
        ASSERT_TRUE(ran.entered);
        const Addr headAfterWorking = sim.ExceptionChainHead();

        // The same site with a handler that fails half-way, the recovery the site's own.
        ASSERT_TRUE(WriteSite(PushRetSite(c.site, TESS_HANDLER(ThrowingHook), {real->continuations[0]},
                                          real->changes, real->covered)));
        HostFrame failing = atSite();
        const sim::RunResult failed = sim.Run(c.site, failing);
        ASSERT_TRUE(failed.entered);
        EXPECT_EQ(failed.continuation, ran.continuation);
        EXPECT_TRUE(sim::FrameUnchangedExcept(working, failing, 0, true));
        EXPECT_EQ(sim.ExceptionChainHead(), headAfterWorking);
        EXPECT_NE(folder.ReadFile("ts_debug.txt").find("(ThrowingHook): bad host record"), std::string::npos);
    }
}

TEST(HandlerBoundaryTest, AnAddressThatIsNoHandlersIsRefused) {
    testing::TempGameFolder folder("HandlerBoundaryRefused");
    SimHost sim;
    const Addr h = host::Image().AddressOf(&ThrowingOther);
    const host::ExtensionPort& port = host::Port();
    for (Addr a : {h + 1, h + host::ExtensionImage::kSlotSize, Addr{0}, Addr{0x449250}}) {
        SCOPED_TRACE(a);
        sim.Mem().ClearFaults();
        HostFrame f = SimHost::NewFrame();
        const HostFrame before = f;
        EXPECT_FALSE(port.isHandler(a));
        EXPECT_EQ(port.enter(a, f), 0u);
        EXPECT_EQ(sim.Mem().LastFault().kind, host::FaultKind::NotAHandler);
        EXPECT_TRUE(sim::FrameUnchangedExcept(before, f, 0, true));
    }
    EXPECT_NE(folder.ReadFile("ts_debug.txt").find("not a handler"), std::string::npos);
}

}  // namespace
}  // namespace tess
