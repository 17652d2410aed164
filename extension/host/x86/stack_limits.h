// The stack limits the thread's information block records (fs:[4], the base, and fs:[8],
// the limit, on 32-bit Windows). The system takes every exception registration record
// outside them for a corrupt stack and ends the process, so they have to describe the
// stack that code runs on: the host's, or the extension's own while handlers run.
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
// no machine host set one up for): then nothing is read or switched.
bool HasThreadBlock();
StackLimits ThreadStackLimits();
void SetThreadStackLimits(const StackLimits& limits);

// The host's own stack limits as they are now: the thread's while they are in force,
// else as kept when the extension's own took their place.
StackLimits HostStackLimits();

// While one lives, the thread's limits are those of the stack `esp` lies on: the
// extension's own, or the host's (kept up to date: Windows lowers the limit as the
// host's stack grows).
class StackLimitsFor {
  public:
    explicit StackLimitsFor(Addr esp);
    ~StackLimitsFor();
    StackLimitsFor(const StackLimitsFor&) = delete;
    StackLimitsFor& operator=(const StackLimitsFor&) = delete;

  private:
    bool wasOwn_ = false;
};

// While one lives, the thread's exception chain starts at its first record that does not
// lie on the extension's stack: host code sees only records on its own stack, in order.
// The head the host code leaves is kept unless it is the one given.
class HostExceptionChain {
  public:
    HostExceptionChain();
    ~HostExceptionChain();
    HostExceptionChain(const HostExceptionChain&) = delete;
    HostExceptionChain& operator=(const HostExceptionChain&) = delete;

  private:
    Addr saved_ = 0;
    Addr given_ = 0;
    bool changed_ = false;
};

// FS:[0] now (the end-of-chain value where the thread has no information block).
inline constexpr Addr kEndOfExceptionChain = 0xffffffff;
Addr ExceptionChainHead();

}  // namespace tess::host
