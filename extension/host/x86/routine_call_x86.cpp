// Calls into the host as real CALLs to the routine's fixed address: ECX and the other
// registers as given, the arguments on the thread's stack below the caller's frame, the
// routine's own cleanup, the host's FPU control word.
#include <cstddef>
#include <cstring>

#include "host/memory.h"
#include "host/routines.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_regs.h"

extern "C" void tess_x86_call(tess::host::X86Call* call);

namespace tess::host {

namespace {

// Host code run on a handler's frame starts below the extension's own frames, on a copy of
// the frame's top of stack: what it pushed for the code, and this many words above (the
// host caller's outgoing arguments and nearest locals), which the code may still read.
constexpr uint32_t kWordsAbove = 16;
constexpr uint32_t kMaxWords = 48;

struct StackWords {
    uint32_t words[kMaxWords] = {};
    uint32_t count = 0;
};

Addr AddressOf(const void* p) { return static_cast<Addr>(reinterpret_cast<uintptr_t>(p)); }

// The words of the host's stack from `from` up: `count` of them, of which those the host has
// not mapped read as 0.
void CopyFromHost(StackWords& s, Addr from, uint32_t count) {
    HostMemory& mem = Memory();
    for (uint32_t i = 0; i < count && s.count < kMaxWords; ++i) {
        const Addr a = from + 4 * i;
        s.words[s.count++] = mem.Contains(a, 4) ? mem.Read32(a) : 0;
    }
}

// Runs host code from `code` with the frame's registers, ESP at the placed stack.words[0],
// its return address in words[returnWord] (and EBP the placed address of words[ebpWord]
// unless that is kNoWord). The frame afterwards holds the registers as the code's return left
// them; gives the ESP it left as an offset from words[0].
int32_t Run(Addr code, HostFrame& frame, const StackWords& stack, uint32_t returnWord, uint32_t ebpWord,
            bool wantFloat) {
    X86Call call{};
    call.regs = RegsFromFrame(frame, kQuietFlags, 0);
    call.routine = code;
    call.wantFloat = wantFloat ? 1 : 0;
    call.words = stack.words;
    call.wordCount = stack.count;
    call.returnWord = returnWord;
    call.ebpWord = ebpWord;
    call.hostControlWord = HostControlWordForCalls();
    // Host code runs below this frame: its return slot lies below &call.
    const std::size_t run = BeginCallRun(AddressOf(&call), &call);
    call.returnTo = CallReturnAddress(run);
    tess_x86_call(&call);
    EndRun(run);
    const float st0 = frame.st0;
    const Addr pushFloor = frame.pushFloor;
    // The slot's index and PUSHFD came before PUSHAD at the return.
    frame = FrameFromRegs(call.regs, call.regs.esp + 8);
    frame.st0 = wantFloat ? call.st0 : st0;
    frame.pushFloor = pushFloor;
    return static_cast<int32_t>(frame.esp - call.placedEsp);
}

// A routine called with the frame's registers: the return address, the arguments and (on a
// handler's frame) the words above its ESP. The frame afterwards is as the host's CALL would
// leave it, the caller's cleanup done.
void CallOn(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> args, Cleanup cleanup, bool wantFloat,
            bool onFrame) {
    HostServices* host = BoundHost();
    if (!host) {
        Memory().RecordFault(FaultKind::NoHost, routine, 0);
        frame.eax = 0;
        frame.st0 = 0.0f;
        return;
    }
    StackWords s;
    s.words[s.count++] = 0;  // the return slot
    for (uint32_t a : args) s.words[s.count++] = a;
    const uint32_t n = static_cast<uint32_t>(args.size());
    if (onFrame) CopyFromHost(s, frame.esp, kWordsAbove);
    const Addr esp = frame.esp;
    const int32_t left = Run(routine, frame, s, 0, kNoWord, wantFloat);
    const int32_t expected = static_cast<int32_t>(4 + (cleanup == Cleanup::Pops ? 4 * n : 0));
    if (left != expected) host->Memory().RecordFault(FaultKind::StackImbalance, routine, static_cast<uint32_t>(left - expected));
    frame.esp = esp;
}

}  // namespace

uint32_t CallHostRoutineOnFrame(Addr routine, HostFrame& frame, std::initializer_list<uint32_t> stackArgs,
                                Cleanup cleanup) {
    CallOn(routine, frame, stackArgs, cleanup, false, true);
    return frame.eax;
}

void ContinueInHost(Addr code, HostFrame& frame, Addr returnSlot) {
    if (!BoundHost()) {
        Memory().RecordFault(FaultKind::NoHost, code, 0);
        return;
    }
    // The frame's stack from its ESP up to the return slot, and the words above it.
    const uint32_t returnWord = (returnSlot - frame.esp) / 4;
    if (returnSlot < frame.esp || (returnSlot - frame.esp) % 4 != 0 || returnWord + 1 + kWordsAbove > kMaxWords) {
        Memory().RecordFault(FaultKind::StackImbalance, code, returnSlot - frame.esp);
        return;
    }
    StackWords s;
    CopyFromHost(s, frame.esp, returnWord + 1 + kWordsAbove);
    const uint32_t span = 4 * s.count;
    const uint32_t ebpWord =
        frame.ebp >= frame.esp && frame.ebp - frame.esp < span && (frame.ebp - frame.esp) % 4 == 0
            ? (frame.ebp - frame.esp) / 4
            : kNoWord;
    const Addr esp = frame.esp;
    const int32_t left = Run(code, frame, s, returnWord, ebpWord, false);
    frame.esp = esp + static_cast<uint32_t>(left);
}

uint32_t CallHostRoutine(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs,
                         Cleanup cleanup) {
    HostFrame f;
    f.ecx = ecx;
    CallOn(routine, f, stackArgs, cleanup, false, false);
    return f.eax;
}

float CallHostRoutineFloat(Addr routine, uint32_t ecx, std::initializer_list<uint32_t> stackArgs,
                           Cleanup cleanup) {
    HostFrame f;
    f.ecx = ecx;
    CallOn(routine, f, stackArgs, cleanup, true, false);
    return f.st0;
}

}  // namespace tess::host
