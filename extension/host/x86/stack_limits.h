// The thread's information block (fs on 32-bit Windows): the head of its exception chain at
// fs:[0], its stack's base at fs:[4] and limit at fs:[8]. Handlers and the host code they
// call run on the thread's own stack, so none of it is ever switched; it is read where the
// host's memory needs the stack's extent, and the chain head is set where a patch covered the
// host's own store of it.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace tess::host {

// [limit, base): the committed part of a stack.
struct StackLimits {
    Addr base = 0;
    Addr limit = 0;
};

// False where the thread has no information block in fs (a 32-bit Linux process that
// no machine host set one up for): then nothing is read or written.
bool HasThreadBlock();
StackLimits ThreadStackLimits();

// FS:[0] now (the end-of-chain value where the thread has no information block).
inline constexpr Addr kEndOfExceptionChain = 0xffffffff;
Addr ExceptionChainHead();

}  // namespace tess::host
