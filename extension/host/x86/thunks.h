// The entry thunks of the 32-bit builds, and the runs of handlers and of host code they keep
// track of. Everything runs on the thread's own stack, in address order: the host's frames
// at a site, below them the handler's C++, below that the host code the handler calls, whose
// sites run their handlers further down again. Windows checks that order (and the stack
// limits of the thread's information block) when it dispatches an exception, so an
// exception raised anywhere in there travels the host's own chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/frame.h"
#include "host/types.h"

namespace tess::host {

inline constexpr std::size_t kThunkCount = 512;
inline constexpr uint32_t kThunkSize = 16;

// The address of thunk i (i < kThunkCount).
Addr ThunkAddress(std::size_t i);
// Where the assembly's block of thunks ends.
Addr ThunkBlockEnd();
// The thunk index of an address, or kThunkCount when it is no thunk's start.
std::size_t ThunkIndex(Addr a);

// The bytes below a site's ESP that a handler's pushes onto the host's stack may take; its
// C++ runs below them.
inline constexpr uint32_t kHandlerPushRoom = 384;

// The extension's own arithmetic, whatever precision the host runs its FPU at: 53-bit
// (double) precision, rounding to nearest, every exception masked.
inline constexpr uint16_t kExtensionControlWord = 0x027F;

// A handler that is running, or a call into host code that has not returned. Host code may
// unwind past both (an SEH unwind, a longjmp) without returning through them: a run is
// known to be over when host code runs above it again, or when a call further out returns.
struct HostRun {
    enum class Kind : uint8_t { Handler, Call };
    Kind kind = Kind::Handler;
    // Handler: ESP at its site. Call: the address of the caller's X86Call record (`call`),
    // just above the stack the host code starts on (its return slot the lowest word there):
    // everything the call runs lies below it, and host code running above it means the
    // call is over.
    Addr esp = 0;
    // Handler: the host's FPU control word at its site.
    uint16_t hostControlWord = 0;
    // Call: the caller's record of it (in the caller's frame, alive while the call is).
    void* call = nullptr;
};

inline constexpr std::size_t kMaxHostRuns = 256;

// A handler is entered at a site with ESP `siteEsp`: runs that host code has left behind
// are dropped, and the handler's is added. Gives its index.
std::size_t BeginHandlerRun(Addr siteEsp, uint16_t hostControlWord);
// A call into host code starts, `callRecord` the address of the caller's record `call`;
// gives its index.
std::size_t BeginCallRun(Addr callRecord, void* call);
// The run at `index` ended normally: it and every run inside it are dropped.
void EndRun(std::size_t index);
// The call at `index` returned: every run inside it is over (host code unwound them); gives
// the caller's record of the call.
void* CallReturned(std::size_t index);
// How many runs are kept now (0 outside handlers and calls).
std::size_t HostRunCount();
// The control word host code runs at: the innermost handler's host, else the FPU's own now.
uint16_t HostControlWordForCalls();

// Where host code returns to when the call at run index `index` ends (a slot of
// kThunkSize bytes for each of the kMaxHostRuns indexes).
Addr CallReturnAddress(std::size_t index);
// Where the assembly's block of return slots ends.
Addr CallReturnBlockEnd();

// The last handler run through a thunk: its frame on leaving and the continuation.
struct ThunkExit {
    Addr handler = 0;
    HostFrame frame;
    Addr continuation = 0;
};
const ThunkExit& LastThunkExit();

// A broken rule of the runs (a handler that leaves no place to go on at, one that pushed
// past its room): says so on standard error and ends in a fault the system reports as
// host code's would be.
[[noreturn]] void ThunkFault(const char* what, Addr at);

}  // namespace tess::host
