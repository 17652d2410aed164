// Calls into the simulated host: the arguments and return address go on a stack in host
// memory and the host runs its fake routine (HostServices::CallRoutine).
#include "host/routines.h"

#include "host/image.h"
#include "host/memory.h"

namespace tess::host {

namespace {

// Top of the scratch stack in use: nested calls (a host routine that enters the
// extension, which calls the host again) continue below the outer call's frame.
Addr gScratchTop = 0;

void CallOn(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> args, Cleanup cleanup) {
    HostServices* host = BoundHost();
    if (!host) {
        Memory().RecordFault(FaultKind::NoHost, routine, 0);
        frame.eax = 0;
        frame.st0 = 0.0f;
        return;
    }
    const uint32_t n = static_cast<uint32_t>(args.size());
    for (auto it = args.end(); it != args.begin();) frame.Push(*--it);
    frame.Push(Image().ReturnAddress());
    const Addr expected = frame.esp + 4 + (cleanup == Cleanup::Pops ? 4 * n : 0);
    host->CallRoutine(routine, frame, RoutineCall{n, cleanup});
    if (frame.esp != expected) {
        host->Memory().RecordFault(FaultKind::StackImbalance, routine, frame.esp - expected);
        frame.esp = expected;
    }
    if (cleanup == Cleanup::Caller) frame.esp += 4 * n;
}

HostFrame ScratchFrame(uint32_t ecx) {
    HostFrame f;
    HostServices* host = BoundHost();
    f.esp = gScratchTop ? gScratchTop : (host ? host->ScratchStackTop() : 0);
    f.ecx = ecx;
    return f;
}

struct ScratchScope {
    Addr saved = gScratchTop;
    // below: the lowest stack address the outer call uses.
    explicit ScratchScope(Addr below) { gScratchTop = below - 64; }
    ~ScratchScope() { gScratchTop = saved; }
};

}  // namespace

uint32_t CallHostRoutineOnFrame(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> stackArgs,
                                Cleanup cleanup) {
    CallOn(routine, frame, stackArgs, cleanup);
    return frame.eax;
}

// The simulated host runs the rest of the routine as a fake called from here; its
// return slot is the simulated image's return address, which nothing executes.
void ContinueInHost(Addr code, HostFrame& frame, Addr) { CallOn(code, frame, {}, Cleanup::Caller); }

uint32_t CallHostRoutine(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs, Cleanup cleanup) {
    HostFrame f = ScratchFrame(ecx);
    ScratchScope scope(f.esp - 4 * static_cast<uint32_t>(stackArgs.size() + 1));
    CallOn(routine, f, stackArgs, cleanup);
    return f.eax;
}

float CallHostRoutineFloat(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs, Cleanup cleanup) {
    HostFrame f = ScratchFrame(ecx);
    ScratchScope scope(f.esp - 4 * static_cast<uint32_t>(stackArgs.size() + 1));
    CallOn(routine, f, stackArgs, cleanup);
    return f.st0;
}

void SetExceptionChainHead(Addr head) {
    if (HostServices* host = BoundHost())
        host->SetExceptionChainHead(head);
    else
        Memory().RecordFault(FaultKind::NoHost, head, 0);
}

}  // namespace tess::host
