// The register records the assembly of the 32-bit builds reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/frame.h"

namespace tess::host {

// The eight registers in PUSHAD's memory order, EFLAGS, and the address a RET at the end
// of the record goes to (on entry to a thunk: the handler's index instead). The
// assembly leaves through one with POPAD; POPFD; RET, so ESP here is not loaded.
struct X86Regs {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
    uint32_t eflags;
    uint32_t next;
};
static_assert(sizeof(X86Regs) == 40);
static_assert(offsetof(X86Regs, esp) == 12 && offsetof(X86Regs, eax) == 28 && offsetof(X86Regs, next) == 36);

// One real call into host code (tess_x86_call): words placed on the stack below the
// caller's frame, from the ESP the code starts with upward, one of them the slot it returns
// through.
struct X86Call {
    X86Regs regs;            // in: the registers (ESP is where the words go); out: as the code returned
    uint32_t routine;        // where the code starts
    uint32_t savedEsp;       // the extension's own ESP while the code runs
    uint32_t wantFloat;      // nonzero: the code leaves a float on the FPU stack
    float st0;
    const uint32_t* words;   // the stack the code starts on, from its ESP up
    uint32_t wordCount;
    uint32_t returnWord;     // the word the return address goes into
    uint32_t ebpWord;        // EBP := the placed address of this word; kNoWord keeps regs.ebp
    uint32_t returnTo;       // the return address (a return slot of the thunk block)
    uint32_t placedEsp;      // out: where words[0] went
    uint16_t hostControlWord;  // the FPU control word the code runs at
    uint16_t savedControlWord;
};
inline constexpr uint32_t kNoWord = 0xffffffff;
static_assert(offsetof(X86Call, routine) == 40 && offsetof(X86Call, st0) == 52 &&
              offsetof(X86Call, words) == 56 && offsetof(X86Call, returnTo) == 72 &&
              offsetof(X86Call, placedEsp) == 76 && offsetof(X86Call, hostControlWord) == 80 &&
              offsetof(X86Call, savedControlWord) == 82);

// EFLAGS bits.
inline constexpr uint32_t kFlagCf = 0x001, kFlagPf = 0x004, kFlagAf = 0x010, kFlagZf = 0x040, kFlagSf = 0x080,
                          kFlagDf = 0x400, kFlagOf = 0x800;
// What a handler frame carries; every other bit stays as the host had it.
inline constexpr uint32_t kFrameFlags = kFlagCf | kFlagZf | kFlagSf | kFlagOf;
// Reserved bit 1 and interrupts on: EFLAGS as a plain user thread has them.
inline constexpr uint32_t kQuietFlags = 0x202;

inline void FlagsToFrame(uint32_t eflags, HostFrame& f) {
    f.cf = (eflags & kFlagCf) != 0;
    f.zf = (eflags & kFlagZf) != 0;
    f.sf = (eflags & kFlagSf) != 0;
    f.of = (eflags & kFlagOf) != 0;
}

inline uint32_t FlagsFromFrame(const HostFrame& f, uint32_t others) {
    return (others & ~kFrameFlags) | (f.cf ? kFlagCf : 0) | (f.zf ? kFlagZf : 0) | (f.sf ? kFlagSf : 0) |
           (f.of ? kFlagOf : 0);
}

// The registers of a record as a frame (ESP as given: the record's own is PUSHAD's).
inline HostFrame FrameFromRegs(const X86Regs& r, uint32_t esp) {
    HostFrame f;
    f.eax = r.eax, f.ecx = r.ecx, f.edx = r.edx, f.ebx = r.ebx;
    f.esp = esp, f.ebp = r.ebp, f.esi = r.esi, f.edi = r.edi;
    FlagsToFrame(r.eflags, f);
    return f;
}

inline X86Regs RegsFromFrame(const HostFrame& f, uint32_t otherFlags, uint32_t next) {
    return X86Regs{f.edi, f.esi, f.ebp, f.esp, f.ebx, f.edx, f.ecx, f.eax, FlagsFromFrame(f, otherFlags),
                   next};
}

}  // namespace tess::host
