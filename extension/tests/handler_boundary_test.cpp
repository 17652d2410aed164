// The boundary between host code and a handler: whatever a handler does, no C++
// exception reaches the host, and an address that is no handler's is refused.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "fiction.h"
#include "folder_filter.h"
#include "host/addresses.h"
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
#include "sim_mission.h"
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

// One site written into a fresh host, in a game folder of its own, and the registers the
// host has when it reaches the site.
struct OneSite {
    OneSite(const char* folderName, const PatchSite& site) : folder(folderName) {
        Patches().Clear();
        written = WriteSite(site);
        frame.eax = 1, frame.ecx = 2, frame.edx = 3, frame.ebx = 4, frame.esi = 6, frame.edi = 7;
        frame.zf = true;
    }
    testing::TempGameFolder folder;
    SimHost sim;
    HostFrame frame = SimHost::NewFrame();
    bool written = false;
};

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
        OneSite one("HandlerBoundary", c.site);
        ASSERT_TRUE(one.written);
        const sim::RunResult r = one.sim.Run(kSite, one.frame);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.continuation, c.continuation);
        EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, 0, true));
        EXPECT_NE(one.folder.ReadFile("ts_debug.txt").find(c.logged), std::string::npos);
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
    constexpr Addr kSlotObject = 0x5f0400;  // a host object with a slot of the script's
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
        {"flight score: another object, one whose type-4 value is 1 in EAX",
         &InstallFlightScoreHook,
         0x4919ac,
         [flightRecord](SimHost& sim, HostFrame& f) {
             flightRecord(0x0B0B0B0B)(sim, f);
             f.eax = kSlotObject;
             sim.Mem().Seed32(kSlotObject + kObjectSlotField, 0);
             ResetObjectSlots();
             SetSlotValue(kSlotObject, 4, 1);
         },
         {.continuation = 0x4919ba, .regs = {{Reg::Ecx, kRecord}}, .flags = Flags{false, true, true, false}},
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
        {"main chain: an extension operation leaves as a handled one",
         &InstallScriptOpcodeDispatch,
         0x4854e6,
         opcode(0x3f879808),
         {.continuation = 0x48736d},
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
        {"PALX: on past the host's jump when ZF is clear",
         &InstallObjectListHooks,
         0x4ae2c2,
         [](SimHost&, HostFrame& f) { f.zf = false; },
         {.continuation = 0x4ae2c8},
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

// ---- When memory runs out --------------------------------------------------------------

// Asks for memory, as a handler that builds a text does; from its request on there is none.
uint32_t AllocatingHook(HostFrame& f) {
    f.PushAll();
    f.eax = 5;
    testing::RunOutOfMemory();
}

// Covered instructions that need memory too.
uint32_t AllocatingCovered(HostFrame&) { return static_cast<uint32_t>(std::string(64, 'x').size()) + kNext; }

// Enters the handler at the site as the host does, with allocations failing from wherever
// `failFrom` (or the handler itself) starts them until the port has returned.
struct Entered {
    uint32_t next = 0;
    bool escaped = false;  // a C++ exception left the port
    std::size_t refused = 0;
};
Entered EnterFailing(Addr site, HostFrame& f, bool failFromTheStart) {
    const PatchRecord* rec = Patches().Find(site);
    Entered e;
    if (!rec) return e;
    const Addr handler = rec->handler;
    testing::AllocationFailureScope failures;
    if (failFromTheStart) testing::FailAllocationsFromNow();
    try {
        e.next = host::Port().enter(handler, f);
    } catch (...) {
        e.escaped = true;
    }
    e.refused = testing::StopFailingAllocations();
    return e;
}

TEST(HandlerBoundaryTest, AHandlerOutOfMemoryGoesOnAsItsPatchCoveredWithEveryLaterAllocationFailingToo) {
    struct Case {
        const char* what;
        PatchSite site;
        Addr continuation;  // 0: none is left
    };
    const Case cases[] = {
        {"its first continuation", PushRetSite(kSite, TESS_HANDLER(AllocatingHook), {kNext, kNext + 8}), kNext},
        {"covered instructions that cannot run either",
         PushRetSite(kSite, TESS_HANDLER(AllocatingHook), {kNext, kNext + 8}, 0, &AllocatingCovered), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneSite one("HandlerBoundaryMemory", c.site);
        ASSERT_TRUE(one.written);
        const HostFrame atSite = one.frame;
        const Entered e = EnterFailing(kSite, one.frame, false);
        EXPECT_FALSE(e.escaped);
        EXPECT_GE(e.refused, 1u);  // the handler's own request
        EXPECT_EQ(e.next, c.continuation);
        EXPECT_TRUE(sim::FrameUnchangedExcept(atSite, one.frame, 0, true));
    }
}

// ---- Script operations that fail ------------------------------------------------------------

constexpr Addr kMainSite = 0x4854e6;
constexpr Addr kMainHandled = 0x48736d;
constexpr Addr kMainNotHandled = 0x4854eb;

TEST(HandlerBoundaryTest, AnOperationOfOursThatFailsLeavesAsAHandledOneWithItsResultNotWritten) {
    constexpr Addr kVm = 0x5f0600, kArgs = 0x5f0700;
    constexpr uint32_t kSetScore = 0x7f1d2b04;  // ScriptScore := a1, result a1
    testing::TempGameFolder folder("HandlerBoundaryOperation");
    Patches().Clear();
    ResetScriptState();
    SimHost sim;
    InstallScriptOpcodeDispatch();
    sim.Mem().Seed32(kVm + 0x6c, 0x1234);
    sim.Mem().Seed32(kArgs + 4, 0xa001);
    sim.Routine(host::routine::HostEvalScriptArg).SetCallback([](const sim::SimCall&, HostFrame&) -> uint32_t {
        throw std::runtime_error("the argument cannot be evaluated");
    });
    ScriptScore = 77;
    HostFrame f = SimHost::NewFrame();
    f.eax = kSetScore, f.ebx = kVm, f.edi = kArgs, f.esi = 6, f.ebp = f.esp + 0x20;
    const sim::RunResult r = sim.Run(kMainSite, f);
    ASSERT_TRUE(r.entered);
    EXPECT_EQ(r.continuation, kMainHandled);
    for (host::Reg reg : {host::Reg::Ebx, host::Reg::Esi, host::Reg::Edi, host::Reg::Ebp, host::Reg::Esp})
        EXPECT_EQ(r.after.R(reg), r.before.R(reg)) << host::RegName(reg);
    EXPECT_EQ(sim.Mem().Peek32(kVm + 0x6c), 0x1234u);
    EXPECT_EQ(ScriptScore, 77);
    EXPECT_NE(folder.ReadFile("ts_debug.txt").find("(ScriptOpcodeDispatch): the argument cannot be evaluated"),
              std::string::npos);
}

TEST(HandlerBoundaryTest, ADetectionThatFailsGoesBackToTheHostsChainAndRunsOncePerMissionStart) {
    testing::TempGameFolder folder("HandlerBoundaryDetection");
    Patches().Clear();
    ResetScriptState();
    SimHost sim;
    InstallScriptOpcodeDispatch();
    // A mission file name longer than a text keeps without memory of its own.
    sim.Mem().Seed32(host::HostMissionRecord, 0x5f0800);
    sim.Mem().Seed32(0x5f0804, 0x5f0900);
    sim.Mem().Seed32(0x5f0910, 0x5f0a00);
    sim.Mem().SeedString(0x5f0a00, "missions\\simulator\\s8.mis");
    SimDetectPending = 1;
    constexpr uint32_t kHostsOwn = 0x11111100;
    HostFrame f = SimHost::NewFrame();
    f.eax = kHostsOwn, f.ebx = 4, f.esi = 6, f.edi = 7;
    HostFrame expected = f;
    expected.Compare(kHostsOwn, 0x030ebb00);
    const Entered e = EnterFailing(kMainSite, f, true);
    EXPECT_FALSE(e.escaped);
    EXPECT_GE(e.refused, 1u);  // the name's text
    EXPECT_EQ(e.next, kMainNotHandled);
    EXPECT_TRUE(sim::FrameUnchangedExcept(expected, f, 0, true));
    EXPECT_EQ(SimDetectPending, 0);
    // The next operation the extension does not have detects no more.
    SimMissionId = 5;
    HostFrame g = SimHost::NewFrame();
    g.eax = kHostsOwn;
    EXPECT_EQ(sim.Run(kMainSite, g).continuation, kMainNotHandled);
    EXPECT_EQ(SimMissionId, 5);
}

// ---- The room of a handler's pushes ---------------------------------------------------------

// Pushes one word past a floor 64 bytes below the site, then takes them all off again.
uint32_t DeepPushHook(HostFrame& f) {
    for (int i = 0; i < 17; ++i) f.Push(0xD0D0D000u + static_cast<uint32_t>(i));
    for (int i = 0; i < 17; ++i) f.Pop();
    return kNext + 8;
}

TEST(HandlerBoundaryTest, APushPastTheFloorWritesNothingAndTheSiteGoesOnAsTheHostWasThere) {
    testing::TempGameFolder folder("HandlerBoundaryFloor");
    Patches().Clear();
    SimHost sim;
    HostFrame f = SimHost::NewFrame();
    f.pushFloor = f.esp - 8;
    sim.Mem().Seed32(f.esp - 12, 0x5A5A5A5A);
    f.Push(1);
    f.Push(2);
    EXPECT_THROW(f.Push(3), std::length_error);
    EXPECT_EQ(f.esp, f.pushFloor);
    EXPECT_EQ(sim.Mem().Peek32(f.esp - 4), 0x5A5A5A5Au);
    EXPECT_EQ(f.Pop(), 2u);

    ASSERT_TRUE(WriteSite(PushRetSite(kSite, TESS_HANDLER(DeepPushHook), {kNext, kNext + 8})));
    HostFrame g = SimHost::NewFrame();
    g.eax = 1, g.ebx = 4;
    g.pushFloor = g.esp - 64;
    sim.Mem().Seed32(g.pushFloor - 4, 0x5A5A5A5A);
    const HostFrame atSite = g;
    const sim::RunResult r = sim.Run(kSite, g);
    EXPECT_EQ(r.continuation, kNext);
    EXPECT_TRUE(sim::FrameUnchangedExcept(atSite, g, 0, true));
    EXPECT_EQ(sim.Mem().Peek32(atSite.pushFloor - 4), 0x5A5A5A5Au);
    EXPECT_NE(folder.ReadFile("ts_debug.txt").find("(DeepPushHook): a push past the handler's room"),
              std::string::npos);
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
