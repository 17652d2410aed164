// The x87 status word's exception flags, for the tests of what host code a handler calls
// finds there: the handler's own invalid operation, and host code's x87 work (the 32-bit
// Linux machine host and the Windows programs).
#pragma once

#include <cstdint>

namespace tess::x87 {

inline constexpr uint16_t kInvalid = 0x0001, kPrecision = 0x0020, kExceptionFlags = 0x003F,
                          kErrorSummary = 0x0080;
// Host code unmasking invalid, every other exception masked.
inline constexpr uint16_t kInvalidUnmasked = 0x027E;

inline uint16_t StatusWord() {
    uint16_t sw = 0;
    asm volatile("fnstsw %0" : "=m"(sw));
    return sw;
}

// 0/0: sets invalid, masked at the extension's control word.
inline void InvalidOperation() { asm volatile("fldz\n\tfldz\n\tfdivrp\n\tfstp %%st(0)" : : : "st", "st(1)"); }

// A host routine doing x87 work at the host's control word (a float result, no arguments):
// it keeps the status word it starts with.
inline uint16_t gStatusAtRoutine = 0;
inline float RoutineDoingX87Work() {
    gStatusAtRoutine = StatusWord();
    volatile float a = 1.25f, b = 0.25f;
    return a + b;
}

}  // namespace tess::x87
