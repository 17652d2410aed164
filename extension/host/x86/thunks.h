// The entry thunks of the 32-bit builds and the extension's own stack they run handlers on.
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

// The extension's own stack: [lo, hi), with an inaccessible page [guard, lo) below it.
Addr ThunkStackLow();
Addr ThunkStackHigh();
Addr ThunkStackGuard();

// While one lives, host code that enters a thunk from a stack other than the
// extension's own runs its handler below `inUse` (the extension's stack is in use down to
// there).
class ThunkStackInUse {
public:
    explicit ThunkStackInUse(const void* inUse);
    ~ThunkStackInUse();
    ThunkStackInUse(const ThunkStackInUse&) = delete;
    ThunkStackInUse& operator=(const ThunkStackInUse&) = delete;

private:
    Addr saved_;
};

// Where a stack of the extension's own may start now: below the caller's frame when it
// runs on the extension's stack, else the free top.
Addr FreeThunkStackTop(const void* callerFrame);

// The frame of the innermost handler running now (its ESP is where the host's stack is in
// use down to), or null outside handlers.
const HostFrame* CurrentHandlerFrame();

// The last handler run through a thunk: its frame on leaving and the continuation.
struct ThunkExit {
    Addr handler = 0;
    HostFrame frame;
    Addr continuation = 0;
};
const ThunkExit& LastThunkExit();

}  // namespace tess::host
