// The boundary between host code and a handler: whatever a handler does, no C++
// exception reaches the host, and an address that is no handler's is refused.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fiction.h"
#include "folder_filter.h"
#include "host/image.h"
#include "host_tweaks.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "movie_player.h"
#include "object_lists.h"
#include "patch_forms.h"
#include "patch_table.h"
#include "score_display.h"
#include "script_dispatch.h"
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
// exception chain, load a register or set the flags the host branches on, and a handler in
// place of a whole routine: a handler that fails there still performs what was covered.
struct RegValue {
    host::Reg reg;
    uint32_t value;
};
struct Flags {
    bool zf, sf, cf, of;
};
// What the host's own instructions give from the site.
struct HostOutcome {
    Addr continuation = 0;
    std::vector<RegValue> regs{};     // registers they load (ESP aside)
    int32_t espMoves = 0;             // ESP after minus ESP at the site
    std::vector<uint32_t> pushed{};   // the words they leave at the new ESP, top first
    std::optional<Flags> flags{};     // those of their compare; none: as at the site
    std::optional<Addr> chainHead{};  // FS:[0] they store; none: as at the site
};
struct CoveredCase {
    const char* what;
    void (*install)();
    Addr site;
    std::function<void(SimHost&, HostFrame&)> prepare;  // the row's registers and host memory
    HostOutcome host;
    bool likeWorking;  // the site's own handler, not failing, goes on the same way
};

TEST(HandlerBoundaryTest, AHandlerThatThrowsPerformsTheHostInstructionsItsPatchCoveredBeforeGoingOn) {
    using host::Reg;
    // A routine's frame: saved registers at ESP, its saved EBP at EBP, its SEH record's next
    // in ECX; every flag set, so that a compare's flags show.
    const HostFrame base = [] {
        HostFrame f = SimHost::NewFrame();
        f.eax = 0x0A0A0A0A, f.ecx = 0x001ffe80, f.edx = 3, f.ebx = 4, f.esi = 6, f.edi = 7;
        f.ebp = f.esp + 0x20;
        f.zf = f.sf = f.cf = f.of = true;
        return f;
    }();
    constexpr Addr kChainAtSite = 0x001ffe00;
    constexpr Addr kRecord = 0x5f0200;  // a host record the covered instructions read
    constexpr Addr kCaller = 0x4a7777;  // where the host called the movie routine from
    auto flightRecord = [](uint32_t compared) {
        return [compared](SimHost& sim, HostFrame& f) {
            sim.Mem().Seed32(f.ebp - 0x10, kRecord);
            sim.Mem().Seed32(kRecord + 0x44, compared);
        };
    };
    auto fictionField = [](uint32_t field) {
        return [field](SimHost& sim, HostFrame& f) {
            f.edi = kRecord;
            sim.Mem().Seed32(kRecord + 0x54, field);
        };
    };
    auto opcode = [](uint32_t op) { return [op](SimHost&, HostFrame& f) { f.eax = op; }; };

    const CoveredCase cases[] = {
        {"mission start: pop esi; FS:[0] := ECX",
         &InstallMissionHooks,
         0x4659e1,
         nullptr,
         {.continuation = 0x4659e9, .regs = {{Reg::Esi, 0xE0000000}}, .espMoves = 4, .chainHead = 0x001ffe80},
         true},
        {"breakdown reset: FS:[0] := ECX",
         &InstallMissionHooks,
         0x4a0233,
         nullptr,
         {.continuation = 0x4a023a, .chainHead = 0x001ffe80},
         true},
        {"window flag B: the routine's epilogue",
         &InstallTweaksStep18b,
         0x4ab987,
         nullptr,
         {.continuation = 0x4ab98d,
          .regs = {{Reg::Edi, 0xE0000000},
                   {Reg::Esi, 0xE0000001},
                   {Reg::Ebx, 0xE0000002},
                   {Reg::Ebp, 0x001fff00}},
          .espMoves = 0x24},
         true},
        {"score breakdown: the routine's epilogue",
         &InstallScoreBreakdownHook,
         0x40f8de,
         nullptr,
         {.continuation = 0x40f8e5,
          .regs = {{Reg::Edi, 0xE0000000},
                   {Reg::Esi, 0xE0000001},
                   {Reg::Ebx, 0xE0000002},
                   {Reg::Eax, 0x0A0A0A01}},
          .espMoves = 0x20},
         true},
        {"flight score: ECX := [EBP-0x10], the compared object is EAX",
         &InstallFlightScoreHook,
         0x4919ac,
         flightRecord(0x0A0A0A0A),
         {.continuation = 0x4919ba, .regs = {{Reg::Ecx, kRecord}}, .flags = Flags{true, false, false, false}},
         true},
        {"flight score: ECX := [EBP-0x10], another object",
         &InstallFlightScoreHook,
         0x4919ac,
         flightRecord(0x0B0B0B0B),
         {.continuation = 0x4919b4, .regs = {{Reg::Ecx, kRecord}}, .flags = Flags{false, true, true, false}},
         true},
        {"fiction frame: [EDI+0x54] is -1",
         &InstallFictionHooks,
         0x493349,
         fictionField(0xFFFFFFFF),
         {.continuation = 0x4933cc, .flags = Flags{true, false, false, false}},
         true},
        {"fiction frame: [EDI+0x54] is 5",
         &InstallFictionHooks,
         0x493349,
         fictionField(5),
         {.continuation = 0x49334f, .flags = Flags{false, false, true, false}},
         true},
        {"main chain: the host's own operation",
         &InstallScriptOpcodeDispatch,
         0x4854e6,
         opcode(0x030ebb00),
         {.continuation = 0x4854eb, .flags = Flags{true, false, false, false}},
         true},
        {"main chain: an extension operation goes on as one the host compares",
         &InstallScriptOpcodeDispatch,
         0x4854e6,
         opcode(0x3f879808),
         {.continuation = 0x4854eb, .flags = Flags{false, false, false, false}},
         false},
        {"movie frame: the routine's return, the caller removes the arguments",
         &InstallMoviePlayer,
         0x4b50f0,
         [](SimHost& sim, HostFrame& f) {
             sim.Mem().Seed32(f.esp, kCaller);
             sim.Mem().Seed32(f.esp + 4, kRecord);
             sim.Mem().Seed32(f.esp + 8, kRecord + 0x100);
         },
         {.continuation = kCaller, .espMoves = 4},
         true},
        {"monitor: push ebp; mov ebp, esp; push esi; mov esi, ecx",
         &InstallMbmMonitor,
         0x4560c0,
         nullptr,
         {.continuation = 0x4560c6,
          .regs = {{Reg::Ebp, base.esp - 4}, {Reg::Esi, 0x001ffe80}},
          .espMoves = -8,
          .pushed = {6, base.ebp}},
         true},
        {"unnamed object: mov edx, [esi+0x7c]; mov ecx, edi; push edx",
         &InstallTweaksStep14,
         0x4ae78e,
         [](SimHost& sim, HostFrame& f) {
             f.esi = kRecord;
             sim.Mem().Seed32(kRecord + 0x7c, 0x7C7C7C7C);
         },
         {.continuation = 0x4ae794,
          .regs = {{Reg::Edx, 0x7C7C7C7C}, {Reg::Ecx, 7}},
          .espMoves = -4,
          .pushed = {0x7C7C7C7C}},
         true},
        {"PALX: the host's jump when ZF is set",
         &InstallObjectListHooks,
         0x4ae2c2,
         nullptr,
         {.continuation = 0x4ae70c},
         true},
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
        auto atSite = [&] {
            HostFrame f = base;
            for (uint32_t i = 0; i < 4; ++i) sim.Mem().Seed32(f.esp + 4 * i, 0xE0000000u + i);
            sim.Mem().Seed32(f.ebp, 0x001fff00);
            sim.SeedExceptionChainHead(kChainAtSite);
            if (c.prepare) c.prepare(sim, f);
            return f;
        };
        HostFrame working{};
        Addr headAfterWorking = 0;
        sim::RunResult ran{};
        if (c.likeWorking) {
            working = atSite();
            ran = sim.Run(c.site, working);
            ASSERT_TRUE(ran.entered);
            headAfterWorking = sim.ExceptionChainHead();
        }

        // The same site with a handler that fails half-way, the recovery the site's own.
        ASSERT_TRUE(WriteSite(PatchSite{.site = c.site,
                                        .form = real->form,
                                        .handler = &ThrowingHook,
                                        .name = "ThrowingHook",
                                        .continuations = real->continuations,
                                        .changes = real->changes,
                                        .covered = real->covered}));
        HostFrame failing = atSite();
        HostFrame expected = failing;
        for (const RegValue& r : c.host.regs) expected.R(r.reg) = r.value;
        expected.esp += static_cast<uint32_t>(c.host.espMoves);
        if (c.host.flags) {
            expected.zf = c.host.flags->zf, expected.sf = c.host.flags->sf;
            expected.cf = c.host.flags->cf, expected.of = c.host.flags->of;
        }
        const sim::RunResult failed = sim.Run(c.site, failing);
        ASSERT_TRUE(failed.entered);
        EXPECT_NE(folder.ReadFile("ts_debug.txt").find("(ThrowingHook): bad host record"), std::string::npos);

        // As the host's own instructions would have gone on...
        EXPECT_EQ(failed.continuation, c.host.continuation);
        EXPECT_TRUE(sim::FrameUnchangedExcept(expected, failing, 0, true));
        for (std::size_t i = 0; i < c.host.pushed.size(); ++i)
            EXPECT_EQ(sim.Mem().Peek32(failing.esp + 4 * static_cast<uint32_t>(i)), c.host.pushed[i]) << i;
        EXPECT_EQ(sim.ExceptionChainHead(), c.host.chainHead.value_or(kChainAtSite));
        // ...and as the site's own handler does.
        if (c.likeWorking) {
            EXPECT_EQ(failed.continuation, ran.continuation);
            EXPECT_TRUE(sim::FrameUnchangedExcept(working, failing, 0, true));
            EXPECT_EQ(sim.ExceptionChainHead(), headAfterWorking);
        }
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
