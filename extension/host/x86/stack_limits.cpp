#include "host/x86/stack_limits.h"

#include "host/routines.h"
#include "host/x86/thunks.h"

namespace tess::host {

namespace {

// The host's limits while the extension's own are in force.
StackLimits gHost;

StackLimits Own() { return StackLimits{ThunkStackHigh(), ThunkStackLow()}; }

bool OwnInForce(const StackLimits& now) { return now.base == ThunkStackHigh(); }

bool OnOwnStack(Addr esp) { return esp > ThunkStackLow() && esp <= ThunkStackHigh(); }

// Puts the extension's or the host's limits in force; says whether the extension's were.
bool Select(bool own) {
    const StackLimits now = ThreadStackLimits();
    const bool wasOwn = OwnInForce(now);
    if (own == wasOwn) return wasOwn;
    if (own) {
        gHost = now;
        SetThreadStackLimits(Own());
    } else {
        SetThreadStackLimits(gHost);
    }
    return wasOwn;
}

}  // namespace

bool HasThreadBlock() {
    uint16_t fs = 0;
    asm volatile("movw %%fs, %0" : "=r"(fs));
    return fs != 0;
}

StackLimits ThreadStackLimits() {
    StackLimits s;
    asm volatile("movl %%fs:4, %0\n\tmovl %%fs:8, %1" : "=r"(s.base), "=r"(s.limit));
    return s;
}

void SetThreadStackLimits(const StackLimits& s) {
    asm volatile("movl %0, %%fs:4\n\tmovl %1, %%fs:8" : : "r"(s.base), "r"(s.limit) : "memory");
}

StackLimits HostStackLimits() {
    if (!HasThreadBlock()) return StackLimits{};
    const StackLimits now = ThreadStackLimits();
    return OwnInForce(now) ? gHost : now;
}

StackLimitsFor::StackLimitsFor(Addr esp) {
    if (HasThreadBlock()) wasOwn_ = Select(OnOwnStack(esp));
}

StackLimitsFor::~StackLimitsFor() {
    if (HasThreadBlock()) Select(wasOwn_);
}

Addr ExceptionChainHead() {
    if (!HasThreadBlock()) return kEndOfExceptionChain;
    Addr head = 0;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

HostExceptionChain::HostExceptionChain() {
    if (!HasThreadBlock()) return;
    saved_ = ExceptionChainHead();
    Addr at = saved_;
    // A record is {next, handler}.
    while (at != kEndOfExceptionChain && at >= ThunkStackLow() && at <= ThunkStackHigh() - 8)
        at = *reinterpret_cast<const Addr*>(uintptr_t{at});
    if (at == saved_) return;
    given_ = at;
    changed_ = true;
    SetExceptionChainHead(at);
}

HostExceptionChain::~HostExceptionChain() {
    if (changed_ && ExceptionChainHead() == given_) SetExceptionChainHead(saved_);
}

void SetExceptionChainHead(Addr head) {
    if (HasThreadBlock()) asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

}  // namespace tess::host
