// What the host's thread keeps across the extension's handlers when the CPU runs them: one
// stack in address order, so that every exception (raised by host code a handler calls, or
// by the handler's own code) travels a chain Windows' validation accepts; host code that
// unwinds past handlers and host calls (a catch further out, a longjmp) without anything of
// the extension's resuming later; the FPU at the extension's precision in handlers and at the
// host's in host code, its stack kept.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "attach.h"
#include "host/addresses.h"
#include "host/routines.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_regs.h"
#include "host_catch.h"
#include "hostsim/machine_host.h"
#include "movie_loader.h"
#include "movie_player.h"
#include "patch_forms.h"
#include "patch_table.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"
#include "x87_flags.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using sim::Landing;
using sim::MachineHost;

constexpr Addr kStartupSite = 0x43ac4e;
constexpr Addr kStartupReturn = 0x43aca8;
constexpr Addr kKeyCountSite = 0x41e2ac;

Addr AddressOf(const void* p) { return static_cast<Addr>(reinterpret_cast<uintptr_t>(p)); }

// ---- Exceptions host code raises and handles itself -------------------------------------

// The exception being dispatched: one the routine's own handler takes, or one it passes on.
enum class Raised { Own, PassedOn };

struct RaiseLog {
    int raised = 0;
    int validChains = 0;  // chains Windows' validation would dispatch along
    int handledByOwnHandler = 0;
    int passedOn = 0;
    int reachedOuter = 0;  // passed-on exceptions the host's outer handler took
    Raised now = Raised::Own;
    std::vector<Addr> frames;  // where each routine's registration record lay
};
RaiseLog gRaise;

bool OwnHandler(sim::Registration*) {
    if (gRaise.now != Raised::Own) return false;
    ++gRaise.handledByOwnHandler;
    return true;
}

bool OuterHandler(sim::Registration*) {
    if (gRaise.now == Raised::PassedOn) ++gRaise.reachedOuter;
    return true;
}

// A host routine's body with an SEH frame of its own: it registers a record on its stack,
// checks the chain as Windows does before it dispatches, raises one exception that its own
// handler takes and one that it passes on, and unregisters.
void RaiseOnOwnFrame() {
    sim::ThreadBlock& tib = sim::CurrentMachine()->Tib();
    sim::Registration r{tib.exceptionList, &OwnHandler};
    tib.exceptionList = AddressOf(&r);
    gRaise.frames.push_back(AddressOf(&r));
    if (sim::ValidExceptionChain(tib)) ++gRaise.validChains;
    ++gRaise.raised;
    gRaise.now = Raised::Own;
    sim::DispatchHostException();
    ++gRaise.passedOn;
    gRaise.now = Raised::PassedOn;
    sim::DispatchHostException();
    tib.exceptionList = r.next;
}

uint32_t RaisingOpenArchive(uint32_t, uint32_t) {
    RaiseOnOwnFrame();
    return 0;
}

__attribute__((fastcall)) uint32_t RaisingHookedCallee(uint32_t, uint32_t) {
    RaiseOnOwnFrame();
    // As Windows does when the routine's pages of stack grow.
    sim::CurrentMachine()->Tib().stackLimit -= 0x1000;
    return 7;
}

class MachineThreadStateTest : public ::testing::Test {
  protected:
    MachineThreadStateTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
        Patches().Clear();
        gRaise = RaiseLog{};
        // The host stack's committed part: its upper 32 KiB.
        machine_.Tib().stackLimit = machine_.StackTop() - 0x8000;
    }

    // A handler of the host's own further out, in the frame that reaches the site.
    sim::Registration* OuterRecord(const HostFrame& at) {
        auto* outer = reinterpret_cast<sim::Registration*>(uintptr_t{at.ebp});
        *outer = sim::Registration{machine_.FinalRecord(), &OuterHandler};
        return outer;
    }

    MachineHost machine_;
    testing::TempGameFolder folder_;
};

// The rules a chain is checked by before an exception is dispatched, each broken once.
TEST_F(MachineThreadStateTest, TheChainCheckKeepsEveryRuleOfWindowsValidation) {
    const HostFrame at = machine_.NewFrame();
    const Addr final = machine_.FinalRecord();
    const Addr low = at.ebp - 0x100, high = at.ebp - 0x80;
    const auto onStack = reinterpret_cast<bool (*)(sim::Registration*)>(uintptr_t{at.esp});
    struct Record {
        Addr at;
        sim::Registration r;
    };
    const struct Case {
        const char* what;
        std::vector<Record> records;  // the chain from its head
        Addr head;
        bool valid;
    } cases[] = {
        {"the thread's own chain: the final record alone", {}, final, true},
        {"a record of the host's, then the final one", {{low, {final, &OuterHandler}}}, low, true},
        {"two in address order", {{low, {high, &OwnHandler}}, {high, {final, &OuterHandler}}}, low, true},
        {"a record not 4-aligned", {{low + 2, {final, &OuterHandler}}}, low + 2, false},
        {"a record below the stack's limit", {{machine_.StackTop() - 0x9000, {final, &OuterHandler}}},
         machine_.StackTop() - 0x9000, false},
        {"a next record below the last", {{high, {low, &OwnHandler}}, {low, {final, &OuterHandler}}}, high, false},
        {"a handler on the stack", {{low, {final, onStack}}}, low, false},
        {"the chain ending without the final handler", {{low, {sim::kEndOfChain, &OuterHandler}}}, low, false},
        {"no record at all", {}, sim::kEndOfChain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Record& r : c.records) *reinterpret_cast<sim::Registration*>(uintptr_t{r.at}) = r.r;
        machine_.Tib().exceptionList = c.head;
        EXPECT_EQ(sim::ValidExceptionChain(machine_.Tib()), c.valid);
    }
    machine_.Tib().exceptionList = final;
}

struct RaiseCase {
    const char* what;
    Addr site;
    Addr routine;
    const void* code;
    Addr stackLimitAfter;  // below the stack top
};

TEST_F(MachineThreadStateTest, HostCodeAHandlerCallsRaisesAlongAValidChainOnTheHostsStack) {
    const RaiseCase cases[] = {
        // Start-up opens the host's archives through calls of its own.
        {"start-up's archive opening", kStartupSite, host::routine::HostOpenArchive,
         reinterpret_cast<const void*>(&RaisingOpenArchive), 0x8000},
        // The key counter calls its routine on the host's stack, which grows there.
        {"the key counter's callee", kKeyCountSite, host::routine::HostHookedCallee,
         reinterpret_cast<const void*>(&RaisingHookedCallee), 0x9000},
    };
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    const HostFrame at = machine_.NewFrame();
    sim::Registration* outer = OuterRecord(at);

    for (const RaiseCase& c : cases) {
        SCOPED_TRACE(c.what);
        gRaise = RaiseLog{};
        machine_.SetRoutineCode(c.routine, c.code);
        machine_.Tib().exceptionList = AddressOf(outer);
        machine_.Tib().stackLimit = machine_.StackTop() - 0x8000;
        const PatchRecord* rec = Patches().Find(c.site);
        ASSERT_NE(rec, nullptr);
        HostFrame f = at;
        const Addr landing = c.site == kStartupSite ? kStartupReturn : rec->continuations[0];
        const Landing l = machine_.Launch(c.site, f, host::kQuietFlags, {landing});
        ASSERT_TRUE(l.landed);
        EXPECT_EQ(l.at, landing);
        ASSERT_GT(gRaise.raised, 0);
        // Every chain lay on the host's stack in order, inside its limits; the routine's own
        // handler took what it takes, and what it passed on reached the host's handler.
        EXPECT_EQ(gRaise.validChains, gRaise.raised);
        EXPECT_EQ(gRaise.handledByOwnHandler, gRaise.raised);
        EXPECT_EQ(gRaise.reachedOuter, gRaise.passedOn);
        for (Addr frame : gRaise.frames) {
            EXPECT_LT(frame, f.esp);
            EXPECT_GE(frame, machine_.StackTop() - 0x8000);
        }
        // The host has its chain and its limits back, with what its stack's growth lowered.
        EXPECT_EQ(machine_.Tib().exceptionList, AddressOf(outer));
        EXPECT_EQ(machine_.Tib().stackBase, machine_.StackTop());
        EXPECT_EQ(machine_.Tib().stackLimit, machine_.StackTop() - c.stackLimitAfter);
        std::printf(
            "%-28s %d exception(s) raised on frames from 0x%08x (site ESP 0x%08x), %d valid chain(s), %d "
            "handled by the routine's own handler, %d of %d passed on reached the host's; host limits "
            "0x%08x-0x%08x after\n",
            c.what, gRaise.raised, gRaise.frames.front(), f.esp, gRaise.validChains,
            gRaise.handledByOwnHandler, gRaise.reachedOuter, gRaise.passedOn, machine_.Tib().stackLimit,
            machine_.Tib().stackBase);
    }
}

// A record of the handler's own (as a system call's SEH frame would be) while it calls host
// code: it lies on the host's stack between the site's records and the routine's, in order.
constexpr Addr kOwnRecordSite = sim::kMachineScratchCode + 0x500;
constexpr Addr kOwnRecordNext = sim::kMachineScratchCode + 0x580;
bool gOwnRecordWasHead = false;
Addr gOwnRecordAt = 0;

uint32_t OwnRecordHook(HostFrame&) {
    sim::ThreadBlock& tib = sim::CurrentMachine()->Tib();
    sim::Registration ours{tib.exceptionList, &OwnHandler};
    tib.exceptionList = AddressOf(&ours);
    gOwnRecordAt = AddressOf(&ours);
    host::HostOpenArchive(0, 0);
    gOwnRecordWasHead = tib.exceptionList == AddressOf(&ours);
    tib.exceptionList = ours.next;
    return kOwnRecordNext;
}

TEST_F(MachineThreadStateTest, AHandlersOwnRecordStaysInTheChainInAddressOrder) {
    machine_.SetRoutineCode(host::routine::HostOpenArchive,
                            reinterpret_cast<const void*>(&RaisingOpenArchive));
    ASSERT_TRUE(WriteSite(PushRetSite(kOwnRecordSite, TESS_HANDLER(OwnRecordHook), {kOwnRecordNext})));
    const HostFrame at = machine_.NewFrame();
    machine_.Tib().exceptionList = AddressOf(OuterRecord(at));
    gOwnRecordWasHead = false;
    const Landing l = machine_.Launch(kOwnRecordSite, at, host::kQuietFlags, {kOwnRecordNext});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(gRaise.raised, 1);
    EXPECT_EQ(gRaise.validChains, 1);
    EXPECT_EQ(gRaise.reachedOuter, 1);
    // Below the site, above the routine's own record.
    EXPECT_LT(gOwnRecordAt, at.esp);
    ASSERT_EQ(gRaise.frames.size(), 1u);
    EXPECT_LT(gRaise.frames[0], gOwnRecordAt);
    // The handler finds its own record at the head again.
    EXPECT_TRUE(gOwnRecordWasHead);
}

// ---- The thread's chain head at the end of a host routine's SEH frame ---------------------

int gDeadRecordWalked = 0;

bool DeadRecordHandler(sim::Registration*) {
    ++gDeadRecordWalked;
    return false;
}

TEST_F(MachineThreadStateTest, TheMissionHooksTakeTheHostRoutinesRecordOffTheChain) {
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    for (Addr site : {Addr{0x4659e1}, Addr{0x4a0233}}) {
        SCOPED_TRACE(site);
        const PatchRecord* rec = Patches().Find(site);
        ASSERT_NE(rec, nullptr);
        HostFrame f = machine_.NewFrame();
        sim::Registration* outer = OuterRecord(f);
        // The routine's own record, in its frame, which its end takes off: ECX holds its next.
        auto* own = reinterpret_cast<sim::Registration*>(uintptr_t{f.ebp - 0x40});
        *own = sim::Registration{AddressOf(outer), &DeadRecordHandler};
        machine_.Tib().exceptionList = AddressOf(own);
        f.ecx = AddressOf(outer);
        machine_.Seed32(f.esp, 0xE51E51);  // the ESI the routine saved
        const Landing l = machine_.Launch(site, f, host::kQuietFlags, {rec->continuations[0]});
        ASSERT_TRUE(l.landed);
        EXPECT_EQ(machine_.Tib().exceptionList, f.ecx);
        // An exception raised after the routine ended reaches the host's handler further out.
        gRaise = RaiseLog{};
        gDeadRecordWalked = 0;
        gRaise.now = Raised::PassedOn;
        EXPECT_TRUE(sim::DispatchHostException());
        EXPECT_EQ(gRaise.reachedOuter, 1);
        EXPECT_EQ(gDeadRecordWalked, 0);
    }
}

// A handler's own C++ exceptions, thrown and caught on the host's stack.
constexpr Addr kTestSite = sim::kMachineScratchCode + 0x100;
constexpr Addr kTestNext = sim::kMachineScratchCode + 0x180;
int gCaught = 0;

uint32_t CatchingHook(HostFrame&) {
    try {
        throw std::runtime_error("caught inside");
    } catch (const std::runtime_error&) {
        ++gCaught;
    }
    host::HostOpenArchive(0, 0);
    return kTestNext;
}

TEST_F(MachineThreadStateTest, AHandlersOwnThrowAndCatchWorkOnTheHostsStack) {
    machine_.SetRoutineCode(host::routine::HostOpenArchive,
                            reinterpret_cast<const void*>(&RaisingOpenArchive));
    ASSERT_TRUE(WriteSite(PushRetSite(kTestSite, TESS_HANDLER(CatchingHook), {kTestNext})));
    gCaught = 0;
    const Landing l = machine_.Launch(kTestSite, machine_.NewFrame(), host::kQuietFlags, {kTestNext});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(gCaught, 1);
    EXPECT_EQ(gRaise.handledByOwnHandler, 1);
}

// ---- The FPU -------------------------------------------------------------------------

uint16_t ControlWord() {
    uint16_t cw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

uint16_t gHandlerCw = 0, gRoutineCw = 0;

float ClockSeeingTheControlWord() {
    gRoutineCw = ControlWord();
    return 1.5f;
}

constexpr Addr kFpuSite = sim::kMachineScratchCode + 0x300;
constexpr Addr kFpuNext = sim::kMachineScratchCode + 0x340;

uint32_t FpuHook(HostFrame&) {
    gHandlerCw = ControlWord();
    (void)host::HostMissionClock();
    return kFpuNext;
}

TEST_F(MachineThreadStateTest, HandlersRunAtTheExtensionsPrecisionAndTheRoutinesTheyCallAtTheHosts) {
    // Host code sets its control word, leaves two values on the FPU stack, reaches the site;
    // at the continuation it stores its control word and the two values.
    constexpr Addr code = sim::kMachineScratchCode + 0x200;
    constexpr Addr cwIn = sim::kMachineScratchCode + 0x400, cwOut = cwIn + 4, out = cwIn + 8;
    machine_.Seed(code, {0xD9, 0x2D});  // fldcw [cwIn]
    machine_.Seed32(code + 2, cwIn);
    machine_.Seed(code + 6, {0xD9, 0xE8, 0xD9, 0xEB, 0xE9});  // fld1; fldpi; jmp site
    machine_.Seed32(code + 11, Rel32(code + 15, kFpuSite));
    machine_.Seed(kFpuNext, {0xD9, 0x3D});  // fnstcw [cwOut]
    machine_.Seed32(kFpuNext + 2, cwOut);
    machine_.Seed(kFpuNext + 6, {0xDD, 0x1D});  // fstp qword [out]
    machine_.Seed32(kFpuNext + 8, out);
    machine_.Seed(kFpuNext + 12, {0xDD, 0x1D});  // fstp qword [out + 8]
    machine_.Seed32(kFpuNext + 14, out + 8);
    machine_.SetRoutineCode(host::routine::HostMissionClock,
                            reinterpret_cast<const void*>(&ClockSeeingTheControlWord));
    ASSERT_TRUE(WriteSite(PushRetSite(kFpuSite, TESS_HANDLER(FpuHook), {kFpuNext})));

    // Direct3D's 24-bit precision, the same rounding toward zero, and the system's default.
    for (uint16_t hostCw : {uint16_t{0x007F}, uint16_t{0x0C7F}, uint16_t{0x027F}}) {
        SCOPED_TRACE(hostCw);
        gHandlerCw = gRoutineCw = 0;
        machine_.Seed(cwIn, {static_cast<uint8_t>(hostCw), static_cast<uint8_t>(hostCw >> 8)});
        const Landing l = machine_.Launch(code, machine_.NewFrame(), host::kQuietFlags, {kFpuNext + 18});
        ASSERT_TRUE(l.landed);
        std::printf("host 0x%04x, handler 0x%04x, routine the handler called 0x%04x, host after 0x%04x\n",
                    hostCw, gHandlerCw, gRoutineCw, machine_.Peek32(cwOut) & 0xffff);
        EXPECT_EQ(gHandlerCw, host::kExtensionControlWord);
        EXPECT_EQ(gRoutineCw, hostCw);
        EXPECT_EQ(machine_.Peek32(cwOut) & 0xffff, hostCw);
        EXPECT_EQ(l.controlWord, hostCw);
        double pi = 0, one = 0;
        const auto bytes = machine_.Peek(out, 16);
        std::memcpy(&pi, bytes.data(), 8);
        std::memcpy(&one, bytes.data() + 8, 8);
        // The host's FPU stack as it left it.
        EXPECT_NEAR(pi, 3.14159265, 1e-6);
        EXPECT_EQ(one, 1.0);
    }
}

// The x87 exception flags: the handler's own 0/0 sets invalid at its masked control word;
// host code that unmasks invalid must not find that flag when the handler calls it.
uint16_t gHandlerSw = 0;

uint32_t InvalidArithmeticHook(HostFrame&) {
    x87::InvalidOperation();
    gHandlerSw = x87::StatusWord();
    (void)host::HostMissionClock();
    return kFpuNext;
}

TEST_F(MachineThreadStateTest, HostCodeAHandlerCallsFindsNoExceptionFlagOfTheHandlers) {
    // Host code unmasks invalid, leaves an inexact 1/pi of its own (precision) on its FPU
    // stack and reaches the site; at the continuation it stores its status and control words.
    constexpr Addr code = sim::kMachineScratchCode + 0x200;
    constexpr Addr cwIn = sim::kMachineScratchCode + 0x400, cwOut = cwIn + 4, swOut = cwIn + 8, out = cwIn + 16;
    constexpr uint16_t hostCw = x87::kInvalidUnmasked;
    machine_.Seed(code, {0xD9, 0x2D});  // fldcw [cwIn]
    machine_.Seed32(code + 2, cwIn);
    machine_.Seed(code + 6, {0xD9, 0xE8, 0xD9, 0xEB, 0xDE, 0xF9, 0xE9});  // fld1; fldpi; fdivp; jmp site
    machine_.Seed32(code + 13, Rel32(code + 17, kFpuSite));
    machine_.Seed(kFpuNext, {0xDD, 0x3D});  // fnstsw [swOut]
    machine_.Seed32(kFpuNext + 2, swOut);
    machine_.Seed(kFpuNext + 6, {0xD9, 0x3D});  // fnstcw [cwOut]
    machine_.Seed32(kFpuNext + 8, cwOut);
    machine_.Seed(kFpuNext + 12, {0xDD, 0x1D});  // fstp qword [out]
    machine_.Seed32(kFpuNext + 14, out);
    machine_.Seed(cwIn, {static_cast<uint8_t>(hostCw), static_cast<uint8_t>(hostCw >> 8)});
    machine_.SetRoutineCode(host::routine::HostMissionClock,
                            reinterpret_cast<const void*>(&x87::RoutineDoingX87Work));
    ASSERT_TRUE(WriteSite(PushRetSite(kFpuSite, TESS_HANDLER(InvalidArithmeticHook), {kFpuNext})));
    gHandlerSw = x87::gStatusAtRoutine = 0;
    const Landing l = machine_.Launch(code, machine_.NewFrame(), host::kQuietFlags, {kFpuNext + 18});
    ASSERT_TRUE(l.landed);
    const uint16_t hostSw = static_cast<uint16_t>(machine_.Peek32(swOut));
    std::printf("status word: in the handler 0x%04x, in the routine it called 0x%04x, host after 0x%04x\n",
                gHandlerSw, x87::gStatusAtRoutine, hostSw);
    EXPECT_EQ(gHandlerSw & x87::kInvalid, x87::kInvalid);
    EXPECT_EQ(x87::gStatusAtRoutine & (x87::kExceptionFlags | x87::kErrorSummary), 0);
    // The host's own flag back, and nothing of the handler's.
    EXPECT_EQ(hostSw & (x87::kExceptionFlags | x87::kErrorSummary), x87::kPrecision);
    EXPECT_EQ(machine_.Peek32(cwOut) & 0xffff, hostCw);
    double third = 0;
    const auto bytes = machine_.Peek(out, 8);
    std::memcpy(&third, bytes.data(), 8);
    EXPECT_NEAR(third, 1 / 3.14159265, 1e-6);
}

// A routine that leaves a value on the FPU stack though the extension wants none from it.
double LeavesADouble(uint32_t) { return 2.0; }

long double SumOnTheFpu(int n) {
    long double sum = 0;
    for (int i = 1; i <= n; ++i) sum += static_cast<long double>(i);
    return sum;
}

TEST_F(MachineThreadStateTest, ARoutinesLeftoverOnTheFpuStackIsDroppedBeforeCppRunsAgain) {
    machine_.SetRoutineCode(host::routine::HostObjectById, reinterpret_cast<const void*>(&LeavesADouble));
    // Eight calls would fill the FPU stack: C++'s own x87 arithmetic would then give NaN.
    for (int i = 0; i < 8; ++i) host::HostObjectById(1);
    struct {
        uint16_t cw, p0, sw, p1, tw, p2;
        uint32_t rest[4];
    } env{};
    asm volatile("fnstenv %0" : "=m"(env));
    EXPECT_EQ(env.tw, 0xffff) << "the FPU stack is not empty";
    EXPECT_EQ(SumOnTheFpu(4), 10.0L);
}

// ---- The end of the host's stack ---------------------------------------------------

uint32_t Deep(uint32_t n) {
    volatile uint8_t page[4096];
    page[0] = static_cast<uint8_t>(n);
    return n == 0 ? page[0] : Deep(n - 1) + page[0];
}

uint32_t OverflowingHook(HostFrame&) { return kTestNext + Deep(1000) * 0; }

// The first bytes an overflow would write, below the stack's lowest address.
uint32_t WritingBelowHook(HostFrame&) {
    *reinterpret_cast<volatile uint32_t*>(uintptr_t{sim::CurrentMachine()->StackBottom() - 16}) = 0;
    return kTestNext;
}

// A write to the inaccessible page ends the process: with the machine host's report when the
// signal can still be handled, by the signal itself when the stack is gone.
bool Faulted(int status) {
    return (WIFEXITED(status) && WEXITSTATUS(status) == 70) ||
           (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
}

TEST_F(MachineThreadStateTest, AHandlerRunningPastTheEndOfTheHostsStackFaults) {
    struct Case {
        const char* what;
        host::Handler hook;
        const char* name;
    };
    const Case cases[] = {{"a write just below", TESS_HANDLER(WritingBelowHook)},
                          {"a deep recursion", TESS_HANDLER(OverflowingHook)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteSite(PushRetSite(kTestSite, c.hook, c.name, {kTestNext})));
        EXPECT_EXIT(machine_.Launch(kTestSite, machine_.NewFrame(), host::kQuietFlags, {kTestNext}), Faulted,
                    "");
    }
}

// ---- Host code that unwinds past the extension's frames ----------------------------------

// A catch of the host's: its SEH frame's handler takes the exception, unwinds the chain to
// its own record and resumes where the frame was set up, as a compiler's __except does.
struct HostCatch {
    sim::Registration record;
    ResumePoint resume;
    int caught = 0;
};

bool CatchingHandler(sim::Registration* self) {
    auto* c = reinterpret_cast<HostCatch*>(self);
    ++c->caught;
    sim::CurrentMachine()->Tib().exceptionList = AddressOf(self);
    tess_test_resume(&c->resume);
}

// Host code calls a site: a push-ret there, its continuation a RET back to the caller.
void CallSite(Addr site) {
    asm volatile("call *%0" : : "r"(site) : "eax", "ecx", "edx", "memory", "cc");
}

void WriteCallableSite(MachineHost& m, Addr site, Addr next, host::Handler h, const char* name) {
    m.Seed(next, {0xC3});
    ASSERT_TRUE(WriteSite(PushRetSite(site, h, name, {next})));
}

struct UnwindLog {
    bool raising = false;
    int raised = 0;
    int returnedAfterRaise = 0;  // a raise that came back: the chain was not valid
    int innerResumed = 0;        // a handler went on after host code unwound it
    uint32_t innerValue = 0;
    int caught = 0;
    std::vector<std::size_t> runsAtEntry;
    std::vector<Addr> framesAtEntry;
};
UnwindLog gUnwind;

// The host's script-argument routine, raising when asked to.
__attribute__((thiscall)) uint32_t RaisingEvalScriptArg(uint32_t, uint32_t ref) {
    if (gUnwind.raising) {
        ++gUnwind.raised;
        sim::DispatchHostException();
        ++gUnwind.returnedAfterRaise;
    }
    return ref;
}

constexpr Addr kInnerSite = sim::kMachineScratchCode + 0x600;
constexpr Addr kInnerNext = sim::kMachineScratchCode + 0x640;
constexpr Addr kOuterSite = sim::kMachineScratchCode + 0x680;
constexpr Addr kOuterNext = sim::kMachineScratchCode + 0x6c0;
constexpr Addr kLoopCode = sim::kMachineScratchCode + 0x700;

// H2: evaluates one argument, which raises; it must never go on afterwards.
uint32_t InnerHook(HostFrame&) {
    int local = 0;
    gUnwind.runsAtEntry.push_back(host::HostRunCount());
    gUnwind.framesAtEntry.push_back(AddressOf(&local));
    const uint32_t v = host::HostEvalScriptArg(0x5f2000, 0x77);
    ++gUnwind.innerResumed;
    gUnwind.innerValue = v;
    return kInnerNext;
}

// Host code that reaches the inner site under a catch of its own.
void CatchOnce() {
    sim::ThreadBlock& tib = sim::CurrentMachine()->Tib();
    HostCatch c{};
    c.record = sim::Registration{tib.exceptionList, &CatchingHandler};
    tib.exceptionList = AddressOf(&c.record);
    if (tess_test_save(&c.resume) == 0) CallSite(kInnerSite);
    tib.exceptionList = c.record.next;
    gUnwind.caught += c.caught;
}

// R1: the host's object-script routine; it reaches the inner site under a catch of its own
// and returns 7.
__attribute__((thiscall)) uint32_t CatchingObjectScriptCall(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    CatchOnce();
    return 7;
}

// H1: calls R1 and hands its value to the host in EAX.
uint32_t OuterHook(HostFrame& f) {
    f.eax = host::CallHostRoutine(host::routine::HostObjectScriptCall, 0x5f4000, {1, 2, 3, 4}, host::Cleanup::Pops);
    return kOuterNext;
}

TEST_F(MachineThreadStateTest, AnExceptionCaughtInsideAHandlersCallEndsTheHandlersItUnwound) {
    machine_.SetRoutineCode(host::routine::HostEvalScriptArg, reinterpret_cast<const void*>(&RaisingEvalScriptArg));
    machine_.SetRoutineCode(host::routine::HostObjectScriptCall,
                            reinterpret_cast<const void*>(&CatchingObjectScriptCall));
    WriteCallableSite(machine_, kInnerSite, kInnerNext, TESS_HANDLER(InnerHook));
    ASSERT_TRUE(WriteSite(PushRetSite(kOuterSite, TESS_HANDLER(OuterHook), {kOuterNext})));
    gUnwind = UnwindLog{};
    gUnwind.raising = true;
    const HostFrame at = machine_.NewFrame();
    machine_.Tib().exceptionList = AddressOf(OuterRecord(at));
    const Landing l = machine_.Launch(kOuterSite, at, host::kQuietFlags, {kOuterNext});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, kOuterNext);
    // R2 raised along a valid chain, R1 caught it and returned its own value to H1, which left
    // with it; H2 never went on as if R2 had returned.
    EXPECT_EQ(gUnwind.raised, 1);
    EXPECT_EQ(gUnwind.returnedAfterRaise, 0);
    EXPECT_EQ(gUnwind.caught, 1);
    EXPECT_EQ(gUnwind.innerResumed, 0);
    EXPECT_EQ(l.frame.eax, 7u);
    EXPECT_EQ(l.frame.esp, at.esp);
    EXPECT_EQ(machine_.Tib().exceptionList, AddressOf(OuterRecord(at)));
    EXPECT_EQ(host::HostRunCount(), 0u);
    // Inside H2 the runs were H1, its call, H2.
    ASSERT_EQ(gUnwind.runsAtEntry.size(), 1u);
    EXPECT_EQ(gUnwind.runsAtEntry[0], 3u);
}

constexpr int kCatches = 10000;

// Host code that reaches the inner site under a catch of its own, over and over; each time
// the handler's call raises and the catch takes it, above the site. Then once without the
// raise.
void CatchAboveTheSite() {
    sim::ThreadBlock& tib = sim::CurrentMachine()->Tib();
    HostCatch c{};
    c.record = sim::Registration{tib.exceptionList, &CatchingHandler};
    tib.exceptionList = AddressOf(&c.record);
    // In memory: a longjmp back into the loop finds its count there.
    static int round;
    for (round = 0; round < kCatches; ++round)
        if (tess_test_save(&c.resume) == 0) CallSite(kInnerSite);
    gUnwind.raising = false;
    CallSite(kInnerSite);
    tib.exceptionList = c.record.next;
    gUnwind.caught += c.caught;
}

TEST_F(MachineThreadStateTest, ExceptionsCaughtAboveTheSiteLeaveNothingOfTheHandlersBehind) {
    machine_.SetRoutineCode(host::routine::HostEvalScriptArg, reinterpret_cast<const void*>(&RaisingEvalScriptArg));
    WriteCallableSite(machine_, kInnerSite, kInnerNext, TESS_HANDLER(InnerHook));
    machine_.Seed(kLoopCode, {0xE8});  // call CatchAboveTheSite, then the landing
    machine_.Seed32(kLoopCode + 1, Rel32(kLoopCode + 5, AddressOf(reinterpret_cast<const void*>(&CatchAboveTheSite))));
    gUnwind = UnwindLog{};
    gUnwind.raising = true;
    const HostFrame at = machine_.NewFrame();
    machine_.Tib().exceptionList = AddressOf(OuterRecord(at));
    const Landing l = machine_.Launch(kLoopCode, at, host::kQuietFlags, {kLoopCode + 5});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(gUnwind.caught, kCatches);
    EXPECT_EQ(gUnwind.raised, kCatches);
    EXPECT_EQ(gUnwind.returnedAfterRaise, 0);
    // The last run went on as usual, on the same stack the first one had, with no run of the
    // caught ones left.
    EXPECT_EQ(gUnwind.innerResumed, 1);
    EXPECT_EQ(gUnwind.innerValue, 0x77u);
    ASSERT_EQ(gUnwind.framesAtEntry.size(), static_cast<std::size_t>(kCatches + 1));
    EXPECT_EQ(gUnwind.framesAtEntry.front(), gUnwind.framesAtEntry.back());
    EXPECT_EQ(gUnwind.runsAtEntry.front(), 1u);
    EXPECT_EQ(gUnwind.runsAtEntry.back(), 1u);
    EXPECT_EQ(host::HostRunCount(), 0u);
    EXPECT_EQ(machine_.Tib().exceptionList, AddressOf(OuterRecord(at)));
}

// A fault in the handler's own code, which the system dispatches from where it happened.
int gFaultChainsValid = 0;

uint32_t FaultingHook(HostFrame&) {
    if (sim::ValidExceptionChain(sim::CurrentMachine()->Tib())) ++gFaultChainsValid;
    sim::DispatchHostException();
    ++gUnwind.innerResumed;
    return kInnerNext;
}

TEST_F(MachineThreadStateTest, AFaultInAHandlersOwnCodeReachesTheHostsHandlerAlongAValidChain) {
    WriteCallableSite(machine_, kInnerSite, kInnerNext, TESS_HANDLER(FaultingHook));
    machine_.Seed(kLoopCode, {0xE8});
    machine_.Seed32(kLoopCode + 1, Rel32(kLoopCode + 5, AddressOf(reinterpret_cast<const void*>(&CatchOnce))));
    gUnwind = UnwindLog{};
    gFaultChainsValid = 0;
    const HostFrame at = machine_.NewFrame();
    machine_.Tib().exceptionList = AddressOf(OuterRecord(at));
    const Landing l = machine_.Launch(kLoopCode, at, host::kQuietFlags, {kLoopCode + 5});
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(gFaultChainsValid, 1);
    EXPECT_EQ(gUnwind.caught, 1);
    EXPECT_EQ(gUnwind.innerResumed, 0);
    // The next handler runs as ever.
    WriteCallableSite(machine_, kInnerSite, kInnerNext, TESS_HANDLER(InnerHook));
    gUnwind = UnwindLog{};
    const Landing again = machine_.Launch(kLoopCode, at, host::kQuietFlags, {kLoopCode + 5});
    ASSERT_TRUE(again.landed);
    EXPECT_EQ(gUnwind.innerResumed, 1);
    ASSERT_EQ(gUnwind.runsAtEntry.size(), 1u);
    EXPECT_EQ(gUnwind.runsAtEntry[0], 1u);
}

// ---- A movie's start that host code unwinds -------------------------------------------

// The movie decoder as host code: raises at one option of the start (its set-up never
// finishes) and counts the frames it is asked for before its set-up was whole.
struct MovieDecoderLog {
    uint32_t raiseAt = 0xffffffff;
    unsigned setUp = 0;  // one bit each for the initialisation, the output and the post-processing
    int raised = 0;
    int returnedAfterRaise = 0;
    int frames = 0;
    int framesBeforeSetUp = 0;
};
MovieDecoderLog gMovieDecoder;

int RaisingDecore(uint32_t, uint32_t option, void*, void* p2) {
    if (option == gMovieDecoder.raiseAt) {
        ++gMovieDecoder.raised;
        sim::DispatchHostException();
        ++gMovieDecoder.returnedAfterRaise;
        return 0;
    }
    switch (option) {
        case kDecOptMemoryReqs:
            *static_cast<DecoderMemReqs*>(p2) = DecoderMemReqs{4096, 4096, 4096, 4096, 4096, 4096};
            gMovieDecoder.setUp = 0;
            break;
        case kDecOptInit: gMovieDecoder.setUp |= 1; break;
        case kDecOptSetOut: gMovieDecoder.setUp |= 2; break;
        case kDecOptSetPp: gMovieDecoder.setUp |= 4; break;
        case kDecOptFrame:
            ++gMovieDecoder.frames;
            if (gMovieDecoder.setUp != 7) ++gMovieDecoder.framesBeforeSetUp;
            break;
        default: break;
    }
    return 0;
}

constexpr Addr kMovieRequest = sim::kMachineScratchCode + 0x800;
constexpr Addr kMovieObjects = sim::kMachineScratchCode + 0x900;  // 0x40 bytes each
Addr gMovieObject = 0;

// Host code asking for one movie frame under a catch of its own.
void RequestMovieFrameUnderCatch() {
    sim::ThreadBlock& tib = sim::CurrentMachine()->Tib();
    HostCatch c{};
    c.record = sim::Registration{tib.exceptionList, &CatchingHandler};
    tib.exceptionList = AddressOf(&c.record);
    if (tess_test_save(&c.resume) == 0)
        reinterpret_cast<void (*)(uint32_t, uint32_t)>(uintptr_t{kMovieFrameRoutine})(gMovieObject, kMovieRequest);
    tib.exceptionList = c.record.next;
    gUnwind.caught += c.caught;
}

TEST_F(MachineThreadStateTest, AMovieStartThatHostCodeUnwindsPlaysNoFrame) {
    constexpr int kSize = 16;
    std::string file;
    for (uint8_t colour : {0x10, 0x20, 0x30}) {
        file += std::string{'\x03', '\0', '\0', '\0'};
        file += std::string(3, static_cast<char>(colour));
    }
    folder_.WriteFile("divx\\cut.mov", file);
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    SetDecore(&RaisingDecore);
    machine_.Seed(kLoopCode, {0xE8});
    machine_.Seed32(kLoopCode + 1,
                    Rel32(kLoopCode + 5, AddressOf(reinterpret_cast<const void*>(&RequestMovieFrameUnderCatch))));
    const HostFrame at = machine_.NewFrame();
    machine_.Tib().exceptionList = AddressOf(OuterRecord(at));
    const auto request = [&](Addr object, int32_t frame) {
        gMovieObject = object;
        machine_.Seed32(kMovieRequest + kMovieReqFrame, static_cast<uint32_t>(frame));
        const Landing l = machine_.Launch(kLoopCode, at, host::kQuietFlags, {kLoopCode + 5});
        EXPECT_TRUE(l.landed);
    };
    std::vector<uint8_t> req(0x40, 0);
    req[kMovieReqWidth] = kSize, req[kMovieReqHeight] = kSize;
    std::memcpy(req.data() + kMovieReqTag, "DIVX", 4);
    std::strcpy(reinterpret_cast<char*>(req.data()) + kMovieReqName, "cut.mov");
    machine_.Seed(kMovieRequest, req);

    const struct {
        const char* what;
        uint32_t option;
    } cases[] = {{"the initialisation", kDecOptInit}, {"the output's set-up", kDecOptSetOut}};
    Addr object = kMovieObjects;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine_.Seed(object, std::vector<uint8_t>(0x40, 0));
        gUnwind = UnwindLog{};
        gMovieDecoder = MovieDecoderLog{};
        gMovieDecoder.raiseAt = c.option;
        request(object, 0);
        EXPECT_EQ(gMovieDecoder.raised, 1);
        EXPECT_EQ(gMovieDecoder.returnedAfterRaise, 0);
        EXPECT_EQ(gUnwind.caught, 1);
        EXPECT_FALSE(Movie().ready);

        // The same movie's next frames: nothing reaches the decoder, the picture stays.
        gMovieDecoder.raiseAt = 0xffffffff;
        machine_.Seed(MovieOutputBuffer(), std::vector<uint8_t>(64, 0xEE));
        for (int32_t frame : {1, 2}) request(object, frame);
        EXPECT_EQ(gUnwind.caught, 1);
        const int cutShortFrames = gMovieDecoder.frames;
        EXPECT_EQ(cutShortFrames, 0);
        EXPECT_FALSE(Movie().MovieFile);
        EXPECT_EQ(machine_.Peek(MovieOutputBuffer(), 64), std::vector<uint8_t>(64, 0xEE));

        // A new movie object starts it again, whole.
        object += 0x40;
        machine_.Seed(object, std::vector<uint8_t>(0x40, 0));
        request(object, 1);
        EXPECT_TRUE(Movie().ready);
        EXPECT_EQ(gMovieDecoder.frames - cutShortFrames, 2);
        EXPECT_EQ(gMovieDecoder.framesBeforeSetUp, cutShortFrames);
        EXPECT_NE(machine_.Peek(MovieOutputBuffer(), 64), std::vector<uint8_t>(64, 0xEE));
        std::printf("%s raised and caught above the site: %d frame(s) of the cut-short movie decoded, %d of "
                    "the next one\n",
                    c.what, cutShortFrames, gMovieDecoder.frames - cutShortFrames);
        object += 0x40;
    }
    EXPECT_EQ(machine_.Tib().exceptionList, AddressOf(OuterRecord(at)));
    SetDecore(nullptr);
}

}  // namespace
}  // namespace tess
