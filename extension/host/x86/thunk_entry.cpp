// The C++ side of the entry thunks: the handler's frame from the saved registers, the
// handler run through the extension's port, the record the thunk leaves by, and the runs of
// handlers and host calls in between.
#include <cstdio>
#include <cstring>

#include "host/debug_log.h"
#include "host/services.h"
#include "host/x86/x86_asm.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_regs.h"

extern "C" {
extern const char tess_x86_thunks[];
extern const char tess_x86_thunks_end[];
extern const char tess_x86_returns[];
extern const char tess_x86_returns_end[];
}

namespace tess::host {

static_assert(kHandlerPushRoom == HANDLER_PUSH_ROOM && kExtensionControlWord == EXTENSION_CONTROL_WORD &&
                  kMaxHostRuns == RETURN_SLOTS,
              "thunks.S and thunks.h disagree");

namespace {

// Innermost last. Every live run lies below the one before it on the stack: a handler's
// C++ below its site, a call's host code below the handler that made it.
HostRun gRuns[kMaxHostRuns];
std::size_t gRunCount = 0;
ThunkExit gLastExit;

// Host code running at `esp` runs above (after) everything of a run that is over.
bool OverFor(const HostRun& r, Addr esp) {
    // A live handler's host code runs below the site; a live call's below its record.
    return r.kind == HostRun::Kind::Handler ? r.esp <= esp : r.esp < esp;
}

std::size_t Begin(const HostRun& run) {
    if (gRunCount == kMaxHostRuns) ThunkFault("handlers and host calls nested too deeply", run.esp);
    gRuns[gRunCount] = run;
    return gRunCount++;
}

uint16_t FpuControlWord() {
    uint16_t cw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

}  // namespace

Addr ThunkAddress(std::size_t i) {
    return static_cast<Addr>(reinterpret_cast<uintptr_t>(tess_x86_thunks)) +
           static_cast<Addr>(i) * kThunkSize;
}

Addr ThunkBlockEnd() { return static_cast<Addr>(reinterpret_cast<uintptr_t>(tess_x86_thunks_end)); }

std::size_t ThunkIndex(Addr a) {
    const Addr base = ThunkAddress(0);
    if (a < base || (a - base) % kThunkSize != 0) return kThunkCount;
    const std::size_t i = (a - base) / kThunkSize;
    return i < kThunkCount ? i : kThunkCount;
}

Addr CallReturnAddress(std::size_t index) {
    return static_cast<Addr>(reinterpret_cast<uintptr_t>(tess_x86_returns)) +
           static_cast<Addr>(index) * kThunkSize;
}

Addr CallReturnBlockEnd() { return static_cast<Addr>(reinterpret_cast<uintptr_t>(tess_x86_returns_end)); }

std::size_t BeginHandlerRun(Addr siteEsp, uint16_t hostControlWord) {
    // Whatever host code left behind by unwinding past it (a catch further out, a
    // longjmp) is over once host code runs above it again.
    while (gRunCount > 0 && OverFor(gRuns[gRunCount - 1], siteEsp)) --gRunCount;
    HostRun r;
    r.kind = HostRun::Kind::Handler;
    r.esp = siteEsp;
    r.hostControlWord = hostControlWord;
    return Begin(r);
}

std::size_t BeginCallRun(Addr callRecord, void* call) {
    HostRun r;
    r.kind = HostRun::Kind::Call;
    r.esp = callRecord;
    r.call = call;
    return Begin(r);
}

void EndRun(std::size_t index) {
    if (index < gRunCount) gRunCount = index;
}

void* CallReturned(std::size_t index) {
    if (index >= gRunCount || gRuns[index].kind != HostRun::Kind::Call)
        ThunkFault("host code returned to a call that is not running", static_cast<Addr>(index));
    // Anything inside the call was unwound by host code: it never resumes.
    gRunCount = index + 1;
    return gRuns[index].call;
}

std::size_t HostRunCount() { return gRunCount; }

uint16_t HostControlWordForCalls() {
    for (std::size_t i = gRunCount; i > 0; --i)
        if (gRuns[i - 1].kind == HostRun::Kind::Handler) return gRuns[i - 1].hostControlWord;
    return FpuControlWord();
}

const ThunkExit& LastThunkExit() { return gLastExit; }

void ThunkFault(const char* what, Addr at) {
    std::fprintf(stderr, "tessaral: %s at 0x%08x\n", what, at);
    std::fflush(stderr);
    // The game has no standard error: its players send the debug log.
    LogDebugLine("Thunk fault: %s at 0x%08x\n", what, at);
    // An illegal instruction: the system dispatches it along the host's chain like a fault
    // of the host's own (its handler, or the system's error report).
    __builtin_trap();
}

}  // namespace tess::host

using tess::host::Addr;
using tess::host::X86Regs;

extern "C" X86Regs* tess_x86_thunk_run(const X86Regs* saved, const uint8_t* hostFpuState) {
    using namespace tess::host;
    const X86Regs in = *saved;  // before the handler's pushes reach it
    uint16_t hostControlWord = 0;
    std::memcpy(&hostControlWord, hostFpuState, sizeof hostControlWord);  // FNSAVE's first word
    const std::size_t index = in.next;
    // The host's ESP at the site: above the thunk's EFLAGS and index.
    const Addr siteEsp = in.esp + 8;
    HostFrame frame = FrameFromRegs(in, siteEsp);
    frame.pushFloor = siteEsp - kHandlerPushRoom;
    const Addr handler = index < kThunkCount ? ThunkAddress(index) : 0;
    const std::size_t run = BeginHandlerRun(siteEsp, hostControlWord);
    const Addr next = Port().enter(handler, frame);
    EndRun(run);
    gLastExit = ThunkExit{handler, frame, next};
    if (next == 0) ThunkFault("no continuation for the handler", handler);
    // Its C++ runs right below the room: a handler that pushed further wrote over it.
    if (frame.esp < siteEsp - kHandlerPushRoom) ThunkFault("the handler pushed past its room", handler);
    auto* out = reinterpret_cast<X86Regs*>(static_cast<uintptr_t>(frame.esp) - sizeof(X86Regs));
    const X86Regs leave = RegsFromFrame(frame, in.eflags, next);
    std::memcpy(out, &leave, sizeof leave);
    return out;
}

// The call whose return slot `index` host code returned through.
extern "C" tess::host::X86Call* tess_x86_call_returned(uint32_t index) {
    return static_cast<tess::host::X86Call*>(tess::host::CallReturned(index));
}
