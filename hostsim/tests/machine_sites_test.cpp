// Every site the attach and the start-up installers write, entered by the CPU through its
// real patch bytes: the entry thunk runs the handler on the host's registers and the CPU
// lands at the continuation with the registers and flags the handler handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "attach.h"
#include "folder_filter.h"
#include "host/address_table.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/routines.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_regs.h"
#include "host_tweaks.h"
#include "hostsim/frame_check.h"
#include "hostsim/machine_host.h"
#include "machine_cases.h"
#include "movie_player.h"
#include "patch_forms.h"
#include "patch_table.h"
#include "renderer.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using host::Reg;
using sim::Landing;
using sim::MachineHost;

using machine_cases::Entry;
using machine_cases::EntryFor;
using machine_cases::kCaller;
using machine_cases::kRoutineReturn;
using machine_cases::kStartupReturn;
using machine_cases::kStartupSite;
using machine_cases::RestoresAndContinues;
static_assert(machine_cases::kScratchCode == sim::kMachineScratchCode);

constexpr uint32_t kArithFlags = host::kFrameFlags;
// A site of the tests' own and its continuation.
constexpr Addr kTestSiteForClock = sim::kMachineScratchCode + 0x300;
constexpr Addr kTestNextForClock = sim::kMachineScratchCode + 0x320;
constexpr uint32_t kKeptFlags = host::kFlagPf | host::kFlagAf | host::kFlagDf;

class MachineSitesTest : public ::testing::Test {
  protected:
    MachineSitesTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
        Patches().Clear();
        // What the host had before the attach at the sites the tests run through.
        machine_.Seed(kFolderOpenCallOperand - 1, {0xE8});
        machine_.Seed32(kFolderOpenCallOperand, kHostOpenFolderFile - kFolderOpenCallReturn);
        machine_.Seed32(host::HostScreenWidth, 640);
        // The start-up installers: a case slot, the gun jumps, the filter and the monitor.
        folder_.WriteFile("config\\vdu.cfg", "7 250 end");
        folder_.WriteFile("config\\gun_conv.cfg", "end");
        folder_.WriteFile("tess_1.cfg", "install no_folders 0\ninstall mbm_monitor 7\n");
    }

    // The host reaches its start-up site: the call form pushes R, the hook runs start-up
    // and returns normally, to R.
    Landing RunStartup() {
        HostFrame f = machine_.NewFrame();
        f.ebx = 0x1111, f.esi = 0x2222, f.edi = 0x3333;
        return machine_.Launch(kStartupSite, f, host::kQuietFlags, {kStartupReturn});
    }

    MachineHost machine_;
    testing::TempGameFolder folder_;
};

TEST_F(MachineSitesTest, TheCallFormReturnsToTheHostByteAfterIt) {
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    const HostFrame at = machine_.NewFrame();
    const Landing l = RunStartup();
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, kStartupReturn);
    EXPECT_EQ(l.frame.esp, at.esp);
    EXPECT_EQ(l.frame.ebp, at.ebp);
    EXPECT_EQ(l.frame.ebx, 0x1111u);
    EXPECT_EQ(l.frame.esi, 0x2222u);
    EXPECT_EQ(l.frame.edi, 0x3333u);
    // Start-up ran: it opened the host's archives through real calls.
    EXPECT_FALSE(machine_.CallsOf(host::routine::HostOpenArchive).empty());
}

TEST_F(MachineSitesTest, EveryHandlerSiteEnteredByTheCpuLandsAtItsContinuation) {
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    // The option step's sites, as a ts_options.cfg choosing 800x600 writes them.
    SelectRenderer(5, 800);
    ASSERT_TRUE(RunStartup().landed);

    std::set<PatchForm> forms;
    int checked = 0;
    for (const PatchRecord& rec :
         std::vector<PatchRecord>(Patches().Records().begin(), Patches().Records().end())) {
        if (rec.handler == 0 || rec.site == kStartupSite) continue;
        SCOPED_TRACE(std::string(rec.name) + " " + std::string(FormName(rec.form)));
        const Entry e = EntryFor(machine_, rec);
        for (int variant = 0; variant < 2; ++variant) {
            HostFrame f = machine_.NewFrame();
            f.eax = 0x1000 + variant, f.ecx = 0x2000 + variant, f.edx = 0x3000, f.ebx = 0x4000;
            f.esi = 0x5000, f.edi = 0x6000;
            machine_.Seed32(f.esp, kRoutineReturn);
            const uint32_t flags =
                host::kQuietFlags |
                (variant ? host::kFlagZf | host::kFlagCf | host::kFlagPf | host::kFlagDf : 0);
            const Addr head = machine_.Tib().exceptionList;
            const Landing l = machine_.Launch(e.start, f, flags, e.landings);
            ASSERT_TRUE(l.landed);
            EXPECT_EQ(machine_.Tib().exceptionList,
                      machine_cases::RestoresExceptionChain(rec) ? f.ecx : head);
            machine_.Tib().exceptionList = head;
            std::printf("%-22.*s %-20.*s 0x%06x  entered at 0x%06x  landed at 0x%06x  ESP %+d\n",
                        static_cast<int>(rec.name.size()), rec.name.data(),
                        static_cast<int>(FormName(rec.form).size()), FormName(rec.form).data(), rec.site,
                        e.start, l.at, static_cast<int>(l.frame.esp - f.esp));
            // The CPU went where the handler said, with exactly the registers and the four
            // flags it handed back; every other flag is the host's.
            const host::ThunkExit& out = host::LastThunkExit();
            EXPECT_EQ(out.handler, rec.handler);
            EXPECT_EQ(l.at, out.continuation);
            EXPECT_TRUE(sim::FrameUnchangedExcept(out.frame, l.frame, 0, true));
            EXPECT_EQ(l.eflags & kKeptFlags, flags & kKeptFlags);
            if (RestoresAndContinues(rec)) {
                EXPECT_NE(std::find(rec.continuations.begin(), rec.continuations.end(), l.at),
                          rec.continuations.end());
                EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame, rec.changes))
                    << "declare the registers in the site record's changes";
            }
        }
        forms.insert(rec.form);
        ++checked;
    }
    std::printf("%d handler sites entered by the CPU\n", checked);
    EXPECT_GT(checked, 40);
    for (PatchForm form : {PatchForm::PushRet, PatchForm::PushRetPlus, PatchForm::Jump, PatchForm::NopJumpRet,
                           PatchForm::Entry, PatchForm::CallTarget, PatchForm::CaseSlot})
        EXPECT_TRUE(forms.count(form)) << FormName(form);
    (void)kArithFlags;
}

// The host's caller of its font routine at a call site the override table lists.
constexpr Addr kFontCall = 0x40b06a;
constexpr Addr kFontCallReturn = 0x40b06f;
constexpr Addr kHostFontName = 0x5f1000;

TEST_F(MachineSitesTest, TheEntryFormReplacesTheHostRoutineForACallerThatCallsIt) {
    constexpr Addr start = kFontCall - 11;
    machine_.Seed(start, {0x6A, 3, 0x6A, 2, 0x6A, 1, 0x68});  // push blue, green, red, name
    machine_.Seed32(start + 7, kHostFontName);
    machine_.Seed(kFontCall, {0xE8});
    machine_.Seed32(kFontCall + 1, Rel32(kFontCallReturn, host::routine::HostCreateFont));
    machine_.Seed(kHostFontName, {'o', 'r', 'i', 'g', 0});
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    machine_.SetResult(host::routine::HostCreateFont, 0x7777);

    HostFrame f = machine_.NewFrame();
    f.ebp = 0xbbbb, f.esi = 0x5555, f.ebx = 0x1234;
    const Landing l = machine_.Launch(start, f, host::kQuietFlags, {kFontCallReturn});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, kFontCallReturn);
    // The routine returned to its caller with its result, its arguments left for the
    // caller to remove, and the registers it saved restored.
    EXPECT_EQ(l.frame.eax, 0x7777u);
    EXPECT_EQ(l.frame.esp, f.esp - 16);
    EXPECT_EQ(l.frame.ebp, 0xbbbbu);
    EXPECT_EQ(l.frame.esi, 0x5555u);
    EXPECT_EQ(l.frame.ebx, 0x1234u);
    // The host's own body ran on the font and colour of this call site's row.
    const auto calls = machine_.CallsOf(host::routine::HostCreateFont);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 4u);
    EXPECT_EQ(machine_.Memory().ReadCString(calls[0].args[0], 16), "ansi08aa");
    EXPECT_EQ(std::vector<uint32_t>(calls[0].args.begin() + 1, calls[0].args.end()),
              (std::vector<uint32_t>{0, 255, 0}));
}

TEST_F(MachineSitesTest, RoutinesTakenOverAtTheirEntryOrCallReturnAsTheirConventionSays) {
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    ASSERT_TRUE(RunStartup().landed);
    machine_cases::ExpectConventions(machine_, Patches().Records(), sim::kMachineScratchCode + 0x800);
}

TEST_F(MachineSitesTest, ValuePatchesAndANopRunChangeWhatHostCodeComputes) {
    using machine_cases::HostCodeCase;
    const std::vector<HostCodeCase> cases = machine_cases::ValuePatchCases();
    for (const HostCodeCase& c : cases) machine_.Seed(c.start, c.bytes);
    auto run = [this](const HostCodeCase& c) {
        HostFrame f = machine_.NewFrame();
        f.eax = machine_cases::kHostCodeEax;
        const Landing l = machine_.Launch(c.start, f, host::kQuietFlags | host::kFlagCf, {c.end});
        EXPECT_TRUE(l.landed);
        return l;
    };
    std::vector<Landing> before;
    for (const HostCodeCase& c : cases) before.push_back(run(c));
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Landing after = run(cases[i]);
        EXPECT_EQ(before[i].frame.eax, cases[i].eaxBefore);
        EXPECT_EQ(after.frame.eax, cases[i].eaxAfter);
        std::printf("%-28s EAX 0x%08x without the patch, 0x%08x with it\n", cases[i].what,
                    before[i].frame.eax, after.frame.eax);
    }
    // The skipped add no longer clears the carry the host code began with.
    EXPECT_FALSE(before.back().eflags & host::kFlagCf);
    EXPECT_TRUE(run(cases.back()).eflags & host::kFlagCf);
}

TEST_F(MachineSitesTest, AHandlerOnTheHostsStackCanReachAnotherPatchedSite) {
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    // The routine the key counter's site calls on the host's own stack goes on into the
    // patched font routine: its thunk is entered from inside the first handler's call.
    constexpr Addr callee = host::routine::HostHookedCallee;
    machine_.Seed(callee, {0xE8});
    machine_.Seed32(callee + 1, Rel32(callee + 5, host::routine::HostCreateFont));
    machine_.Seed(callee + 5, {0xC3});
    machine_.SetResult(host::routine::HostCreateFont, 0x4242);
    const PatchRecord* rec = Patches().Find(0x41e2ac);
    ASSERT_NE(rec, nullptr);

    HostFrame f = machine_.NewFrame();
    f.ebx = 0x44, f.esi = 0x55, f.edi = 0x66;
    const Landing l = machine_.Launch(rec->site, f, host::kQuietFlags, {rec->continuations[0]});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, rec->continuations[0]);
    EXPECT_EQ(l.frame.eax, 0x4242u);
    EXPECT_EQ(l.frame.esp, f.esp);
    EXPECT_EQ(machine_.CallsOf(host::routine::HostCreateFont).size(), 1u);
    EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame, rec->changes));
}

TEST_F(MachineSitesTest, AFrameRequestThatIsNoMovieOfOursRunsTheHostsOwnRoutineBody) {
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    // The host asks for a frame of an object whose request is not a DivX one.
    constexpr Addr object = sim::kMachineScratchCode + 0x500;
    constexpr Addr request = sim::kMachineScratchCode + 0x600;
    machine_.Seed(request, {'M', 'P', 'E', 'G'});
    machine_.Seed(kCaller, {0x68});  // push request; push object; call the routine
    machine_.Seed32(kCaller + 1, request);
    machine_.Seed(kCaller + 5, {0x68});
    machine_.Seed32(kCaller + 6, object);
    machine_.Seed(kCaller + 10, {0xE8});
    machine_.Seed32(kCaller + 11, Rel32(kCaller + 15, kMovieFrameRoutine));

    HostFrame f = machine_.NewFrame();
    f.eax = 1, f.ecx = 2, f.edx = 3, f.ebx = 4, f.ebp = 0xbbbb, f.esi = 6, f.edi = 7;
    const Landing l = machine_.Launch(kCaller, f, host::kQuietFlags, {kCaller + 15});
    ASSERT_TRUE(l.landed);
    // The routine's own code ran on the caller's arguments and returned to the caller,
    // which still has its two arguments on the stack; every register is the host's.
    const auto calls = machine_.CallsOf(kMovieFrameRoutine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{object, request}));
    f.esp -= 8;
    EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame, 0));
}

float gClockInHandler = 0.0f;

uint32_t ClockHook(HostFrame&) {
    gClockInHandler = host::HostMissionClock();
    return kTestNextForClock;
}

TEST_F(MachineSitesTest, TheHostsFpuStackIsKeptAcrossAHandlerThatUsesTheFpu) {
    // Host code fills the FPU stack, reaches a patched site, and stores the stack again
    // at the continuation.
    constexpr Addr code = sim::kMachineScratchCode + 0x200;
    constexpr Addr out = sim::kMachineScratchCode + 0x400;
    for (uint32_t i = 0; i < 8; ++i) machine_.Seed(code + 2 * i, {0xD9, 0xE8});  // fld1
    machine_.Seed(code + 16, {0xE9});
    machine_.Seed32(code + 17, Rel32(code + 21, kTestSiteForClock));
    for (uint32_t i = 0; i < 8; ++i) {
        machine_.Seed(kTestNextForClock + 6 * i, {0xD9, 0x1D});  // fstp dword [out + 4i]
        machine_.Seed32(kTestNextForClock + 6 * i + 2, out + 4 * i);
    }
    ASSERT_TRUE(WriteSite(PushRetSite(kTestSiteForClock, TESS_HANDLER(ClockHook), {kTestNextForClock})));
    machine_.SetFloatResult(2.5f);
    const Landing l = machine_.Launch(code, machine_.NewFrame(), host::kQuietFlags, {kTestNextForClock + 48});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(gClockInHandler, 2.5f);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(machine_.Memory().ReadFloat(out + 4 * i), 1.0f) << i;
}

// The value an entry of the assembly's blocks starts by pushing.
uint32_t PushedBy(Addr entry) {
    const auto* code = reinterpret_cast<const uint8_t*>(uintptr_t{entry});
    uint32_t pushed = 0;
    if (code[0] == 0x6A) pushed = code[1];  // push imm8
    else if (code[0] == 0x68) std::memcpy(&pushed, code + 1, 4);
    else ADD_FAILURE() << std::hex << "the entry at 0x" << entry << " does not start with a push";
    return pushed;
}

TEST(ThunkBlockTest, EveryThunkPushesItsIndexAndTheBlockHoldsThemAll) {
    EXPECT_EQ(host::ThunkBlockEnd() - host::ThunkAddress(0), host::kThunkCount * host::kThunkSize);
    for (std::size_t i = 0; i < host::kThunkCount; ++i) {
        EXPECT_EQ(PushedBy(host::ThunkAddress(i)), i);
        EXPECT_EQ(host::ThunkIndex(host::ThunkAddress(i)), i);
        EXPECT_EQ(host::ThunkIndex(host::ThunkAddress(i) + 1), host::kThunkCount);
    }
}

// A call that host code returns from names itself by its slot: every run index has one.
TEST(ThunkBlockTest, EveryReturnSlotPushesItsRunIndexAndTheBlockHoldsOneForEachRun) {
    EXPECT_EQ(host::CallReturnBlockEnd() - host::CallReturnAddress(0), host::kMaxHostRuns * host::kThunkSize);
    for (std::size_t i = 0; i < host::kMaxHostRuns; ++i) EXPECT_EQ(PushedBy(host::CallReturnAddress(i)), i);
}

// ---- Bad input ----------------------------------------------------------------------------

constexpr Addr kTestSite = sim::kMachineScratchCode + 0x100;
constexpr Addr kTestNext = sim::kMachineScratchCode + 0x180;

uint32_t ThrowingHook(HostFrame& f) {
    f.PushAll();
    f.eax = 5;
    throw std::runtime_error("bad host record");
}

TEST_F(MachineSitesTest, AHandlerThatThrowsGoesOnAtItsSitesContinuationAsTheHostWasThere) {
    ASSERT_TRUE(WriteSite(PushRetSite(kTestSite, TESS_HANDLER(ThrowingHook), {kTestNext})));
    HostFrame f = machine_.NewFrame();
    f.eax = 1, f.ecx = 2, f.edx = 3, f.ebx = 4, f.esi = 6, f.edi = 7;
    const uint32_t flags = host::kQuietFlags | host::kFlagZf | host::kFlagSf | host::kFlagDf;
    host::FlagsToFrame(flags, f);
    const Landing l = machine_.Launch(kTestSite, f, flags, {kTestNext});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, kTestNext);
    EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame, 0, true));
    EXPECT_EQ(l.eflags & (kArithFlags | kKeptFlags), flags & (kArithFlags | kKeptFlags));
    EXPECT_NE(folder_.ReadFile("ts_debug.txt").find("ThrowingHook): bad host record"), std::string::npos);
}

TEST_F(MachineSitesTest, AHandlerThatThrowsWhereItsPatchCoveredTheRoutinesEpiloguePerformsIt) {
    // The window flag's site covers pop edi; pop esi; pop ebx; mov esp, ebp; pop ebp.
    constexpr Addr site = 0x4ab987, next = 0x4ab98d;
    ASSERT_TRUE(WriteSite(PushRetSite(site, TESS_HANDLER(ThrowingHook), {next}, 0, &FlagBCovered)));
    HostFrame f = machine_.NewFrame();
    f.eax = 1, f.ecx = 2, f.edx = 3;
    f.ebp = f.esp + 0x20;
    machine_.Seed32(f.esp, 0xD1D1);
    machine_.Seed32(f.esp + 4, 0x5151);
    machine_.Seed32(f.esp + 8, 0xB1B1);
    machine_.Seed32(f.ebp, 0xBBBB);
    const Landing l = machine_.Launch(site, f, host::kQuietFlags, {next});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, next);
    EXPECT_EQ(l.frame.edi, 0xD1D1u);
    EXPECT_EQ(l.frame.esi, 0x5151u);
    EXPECT_EQ(l.frame.ebx, 0xB1B1u);
    EXPECT_EQ(l.frame.ebp, 0xBBBBu);
    EXPECT_EQ(l.frame.esp, f.ebp + 4);
    EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame,
                                          host::Regs({Reg::Ebx, Reg::Esp, Reg::Ebp, Reg::Esi, Reg::Edi})));
}

TEST_F(MachineSitesTest, AThunkWithoutAHandlerStopsRatherThanRunOnIntoHostCodeAndLogsWhy) {
    // A jump into a thunk no handler was given.
    const Addr stray = host::ThunkAddress(host::kThunkCount - 1);
    machine_.Seed(kTestSite, {0xE9});
    machine_.Seed32(kTestSite + 1, Rel32(kTestSite + 5, stray));
    HostFrame f = machine_.NewFrame();
    EXPECT_DEATH(machine_.Launch(kTestSite, f, host::kQuietFlags, {kTestNext}),
                 "no continuation for the handler");
    // The game shows no standard error: the line is in its debug log too.
    char line[96];
    std::snprintf(line, sizeof line, "Thunk fault: no continuation for the handler at 0x%08x\n", stray);
    EXPECT_NE(folder_.ReadFile("ts_debug.txt").find(line), std::string::npos);
}

// Asks for memory, as a handler that builds a text does; from its request on there is none.
uint32_t AllocatingHook(HostFrame& f) {
    f.PushAll();
    f.eax = 5;
    testing::RunOutOfMemory();
}

TEST_F(MachineSitesTest, AHandlerOutOfMemoryGoesOnAtItsContinuationWithEveryLaterAllocationFailingToo) {
    ASSERT_TRUE(WriteSite(PushRetSite(kTestSite, TESS_HANDLER(AllocatingHook), {kTestNext})));
    HostFrame f = machine_.NewFrame();
    f.eax = 1, f.ecx = 2, f.edx = 3, f.ebx = 4, f.esi = 6, f.edi = 7;
    Landing l;
    std::size_t refused = 0;
    {
        testing::AllocationFailureScope failures;
        l = machine_.Launch(kTestSite, f, host::kQuietFlags, {kTestNext});
        refused = testing::StopFailingAllocations();
    }
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, kTestNext);
    EXPECT_GE(refused, 1u);
    EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame, 0, true));
}

// Pushes 256 bytes past the room below its site, then takes them all off again: they would
// have gone over the host's saved FPU state and the entry thunk's own frame.
uint32_t DeepPushHook(HostFrame& f) {
    constexpr uint32_t words = host::kHandlerPushRoom / 4 + 64;
    for (uint32_t i = 0; i < words; ++i) f.Push(0xD0D0D000u + i);
    for (uint32_t i = 0; i < words; ++i) f.Pop();
    return kTestNext;
}

TEST_F(MachineSitesTest, AHandlerThatPushesPastItsRoomGoesOnAsTheHostWasAtItsSite) {
    ASSERT_TRUE(WriteSite(PushRetSite(kTestSite, TESS_HANDLER(DeepPushHook), {kTestNext})));
    HostFrame f = machine_.NewFrame();
    f.eax = 1, f.ecx = 2, f.edx = 3, f.ebx = 4, f.esi = 6, f.edi = 7;
    uint16_t hostControlWord = 0;
    asm volatile("fnstcw %0" : "=m"(hostControlWord));
    const Landing l = machine_.Launch(kTestSite, f, host::kQuietFlags, {kTestNext});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, kTestNext);
    EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame, 0, true));
    EXPECT_EQ(l.controlWord, hostControlWord);
    EXPECT_NE(folder_.ReadFile("ts_debug.txt").find("(DeepPushHook): a push past the handler's room"),
              std::string::npos);
}

}  // namespace
}  // namespace tess
