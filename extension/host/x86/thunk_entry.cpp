// The C++ side of the entry thunks: the handler's frame from the saved registers, the
// handler run through the extension's port, and the record the thunk leaves by.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/services.h"
#include "host/x86/stack_limits.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_regs.h"
#include "page_memory.h"

extern "C" {
extern const char tess_x86_thunks[];
extern const char tess_x86_thunks_end[];
}

namespace tess::host {

namespace {

constexpr std::size_t kStackSize = 512 * 1024;
// Room kept between a caller's frame and what runs below it, and the least a handler
// needs to start.
constexpr uint32_t kGap = 1024;
constexpr uint32_t kLeastRoom = 32 * 1024;

// The stack's pages, with an inaccessible page below them: running past the end faults
// rather than writing over whatever lies there.
uint8_t* gStack = nullptr;
// Lowest address in use when execution left the extension's stack for host code; 0
// when the stack is free.
Addr gInUse = 0;
ThunkExit gLastExit;
const HostFrame* gHandlerFrame = nullptr;

[[noreturn]] void Fatal(const char* what, Addr at);

Addr Lo() {
    if (!gStack) {
        const std::size_t guard = PageSize();
        auto* region = static_cast<uint8_t*>(ReservePages(guard + kStackSize));
        intptr_t backing = 0;
        if (!region || !FreshZeroRuns(region + guard, kStackSize, kStackSize, 1, backing))
            Fatal("no memory for the extension stack", 0);
        gStack = region + guard;
    }
    return static_cast<Addr>(reinterpret_cast<uintptr_t>(gStack));
}
Addr Hi() { return Lo() + kStackSize; }
bool OnOwnStack(Addr a) { return a > Lo() && a <= Hi(); }

[[noreturn]] void Fatal(const char* what, Addr at) {
    std::fprintf(stderr, "tessaral: %s at 0x%08x\n", what, at);
    std::abort();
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

Addr ThunkStackLow() { return Lo(); }
Addr ThunkStackGuard() { return Lo() - static_cast<Addr>(PageSize()); }
Addr ThunkStackHigh() { return Hi(); }

ThunkStackInUse::ThunkStackInUse(const void* inUse) : saved_(gInUse) {
    const Addr at = static_cast<Addr>(reinterpret_cast<uintptr_t>(inUse));
    if (OnOwnStack(at) && (gInUse == 0 || at < gInUse)) gInUse = at;
}

ThunkStackInUse::~ThunkStackInUse() { gInUse = saved_; }

Addr FreeThunkStackTop(const void* callerFrame) {
    const Addr at = static_cast<Addr>(reinterpret_cast<uintptr_t>(callerFrame));
    Addr top = OnOwnStack(at) ? at : (gInUse ? gInUse : Hi());
    if (top != Hi()) top -= kGap;
    top &= ~Addr{15};
    if (top < Lo() + kLeastRoom) Fatal("extension stack exhausted", top);
    return top;
}

const ThunkExit& LastThunkExit() { return gLastExit; }

const HostFrame* CurrentHandlerFrame() { return gHandlerFrame; }

}  // namespace tess::host

using tess::host::Addr;
using tess::host::X86Regs;

// The stack the handler of a thunk entered with `saved` (on the stack it was entered on)
// runs on.
extern "C" uint32_t tess_x86_thunk_stack(const X86Regs* saved) {
    return tess::host::FreeThunkStackTop(saved);
}

extern "C" X86Regs* tess_x86_thunk_run(const X86Regs* saved) {
    using namespace tess::host;
    const X86Regs in = *saved;  // before the handler's pushes reach it
    // Exceptions raised on this stack (the system's, inside calls the handler makes) are
    // checked against the limits of this stack; host code the handler calls runs on the
    // host's stack with the host's limits (routine_call_x86.cpp).
    const StackLimitsFor limits(static_cast<Addr>(reinterpret_cast<uintptr_t>(&in)));
    const std::size_t index = in.next;
    // The host's ESP at the site: above the thunk's EFLAGS and index.
    HostFrame frame = FrameFromRegs(in, in.esp + 8);
    const Addr handler = index < kThunkCount ? ThunkAddress(index) : 0;
    const HostFrame* outer = gHandlerFrame;
    gHandlerFrame = &frame;
    const Addr next = Port().enter(handler, frame);
    gHandlerFrame = outer;
    gLastExit = ThunkExit{handler, frame, next};
    // No continuation: the site has no place in the host that is safe to go on at.
    if (next == 0) Fatal("no continuation for the handler", handler);
    auto* out = reinterpret_cast<X86Regs*>(static_cast<uintptr_t>(frame.esp) - sizeof(X86Regs));
    const X86Regs leave = RegsFromFrame(frame, in.eflags, next);
    std::memcpy(out, &leave, sizeof leave);
    return out;
}
