/*
 * Reads and writes the thread information block through fs with inline assembly. A zero fs
 * selector counts as no block, and then nothing is touched.
 */
#include "host/x86/stack_limits.h"

#include "host/routines.h"

namespace tess::host {

bool HasThreadBlock() {
    uint16_t fs = 0;
    asm volatile("movw %%fs, %0" : "=r"(fs));
    return fs != 0;
}

StackLimits ThreadStackLimits() {
    StackLimits s;
    if (!HasThreadBlock()) return s;
    asm volatile("movl %%fs:4, %0\n\tmovl %%fs:8, %1" : "=r"(s.base), "=r"(s.limit));
    return s;
}

Addr ExceptionChainHead() {
    if (!HasThreadBlock()) return kEndOfExceptionChain;
    Addr head = 0;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetExceptionChainHead(Addr head) {
    // Without a block the new head is dropped.
    if (HasThreadBlock()) asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

}  // namespace tess::host
