// Calls into the host as real CALLs to the routine's fixed address: ECX and the other
// registers as given, the arguments on the real stack, the routine's own cleanup.
#include <cstddef>
#include <cstring>

#include "host/routines.h"
#include "host/x86/stack_limits.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_regs.h"

extern "C" void tess_x86_call(tess::host::X86Call* call);

namespace tess::host {

namespace {

X86Call* gCurrentCall = nullptr;

// Enters host code on the frame's registers, ESP at `esp`, with the address it returns
// to stored at `returnSlot`; the frame afterwards is as the code's return leaves it.
void Enter(Addr code, HostFrame& frame, Addr esp, Addr returnSlot, bool wantFloat) {
    X86Call call{};
    call.regs = RegsFromFrame(frame, kQuietFlags, 0);
    call.regs.esp = esp;
    call.routine = code;
    call.wantFloat = wantFloat ? 1 : 0;
    call.outer = gCurrentCall;
    call.returnSlot = returnSlot;
    {
        // The exceptions host code raises and handles itself are checked against the
        // limits of the stack it runs on, along a chain of records on the host's stack.
        const StackLimitsFor limits(esp);
        const HostExceptionChain chain;
        // Host code that reaches a patched site from the host's stack runs its handler
        // below this frame.
        ThunkStackInUse inUse(&call);
        gCurrentCall = &call;
        tess_x86_call(&call);
        gCurrentCall = call.outer;
    }
    // PUSHFD came before PUSHAD at the return.
    const float st0 = frame.st0;
    frame = FrameFromRegs(call.regs, call.regs.esp + 4);
    frame.st0 = wantFloat ? call.st0 : st0;
}

// Runs the routine on the frame's registers and stack; the frame afterwards is as the
// routine's return leaves it, with the caller's cleanup done.
void CallOn(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> args, Cleanup cleanup,
            bool wantFloat) {
    HostServices* host = BoundHost();
    if (!host) {
        Memory().RecordFault(FaultKind::NoHost, routine, 0);
        frame.eax = 0;
        frame.st0 = 0.0f;
        return;
    }
    const uint32_t n = static_cast<uint32_t>(args.size());
    const Addr atCall = frame.esp - 4 * n;
    // The host's stack grows as the host's own pushes would grow it.
    const StackLimitsFor limits(atCall);
    uint32_t i = 0;
    for (uint32_t a : args)
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(atCall + 4 * i++)), &a, 4);
    Enter(routine, frame, atCall - 4, atCall - 4, wantFloat);
    const Addr expected = atCall + (cleanup == Cleanup::Pops ? 4 * n : 0);
    if (frame.esp != expected) {
        host->Memory().RecordFault(FaultKind::StackImbalance, routine, frame.esp - expected);
        frame.esp = expected;
    }
    if (cleanup == Cleanup::Caller) frame.esp += 4 * n;
}

// Room left below a handler's frame for host code it calls: the frame's pushes lie above
// its ESP, nothing of the host's below.
constexpr uint32_t kBelowHandlerFrame = 64;

bool OnThunkStack(Addr a) { return a > ThunkStackLow() && a <= ThunkStackHigh(); }

// The frame a routine called from C++ runs on. Inside a handler: the host's own stack below
// the handler's frame, so that whatever the routine registers there lies on the thread's
// stack, below the host's records; outside (or when that frame is the extension's), the
// extension's stack below the caller. The first argument 16-aligned, as compiled code may
// assume.
HostFrame ScratchFrame(uint32_t ecx, const void* callerFrame, std::size_t argCount) {
    const HostFrame* h = CurrentHandlerFrame();
    const Addr top =
        h && !OnThunkStack(h->esp) ? h->esp - kBelowHandlerFrame : FreeThunkStackTop(callerFrame);
    const uint32_t args = 4 * static_cast<uint32_t>(argCount);
    HostFrame f;
    f.esp = ((top - args) & ~Addr{15}) + args;
    f.ecx = ecx;
    return f;
}

}  // namespace

uint32_t CallHostRoutineOnFrame(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> stackArgs,
                                Cleanup cleanup) {
    CallOn(routine, frame, stackArgs, cleanup, false);
    return frame.eax;
}

void ContinueInHost(Addr code, HostFrame& frame, Addr returnSlot) {
    if (!BoundHost()) {
        Memory().RecordFault(FaultKind::NoHost, code, 0);
        return;
    }
    Enter(code, frame, frame.esp, returnSlot, false);
}

uint32_t CallHostRoutine(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs,
                         Cleanup cleanup) {
    int here = 0;
    HostFrame f = ScratchFrame(ecx, &here, stackArgs.size());
    CallOn(routine, f, stackArgs, cleanup, false);
    return f.eax;
}

float CallHostRoutineFloat(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs,
                           Cleanup cleanup) {
    int here = 0;
    HostFrame f = ScratchFrame(ecx, &here, stackArgs.size());
    CallOn(routine, f, stackArgs, cleanup, true);
    return f.st0;
}

}  // namespace tess::host

// The call tess_x86_call is returning from (the innermost).
extern "C" tess::host::X86Call* tess_x86_current_call() { return tess::host::gCurrentCall; }
