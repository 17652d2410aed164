// The register frame a handler finds at its site, with the host stack in host memory.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace tess::host {

struct HostFrame {
    uint32_t eax = 0, ecx = 0, edx = 0, ebx = 0, esp = 0, ebp = 0, esi = 0, edi = 0;
    bool zf = false, sf = false, cf = false, of = false;
    // Top of the FPU stack: where a host routine leaves a float result.
    float st0 = 0.0f;
    // The lowest ESP a push may reach, 0 for none: where the handler's own frames lie below
    // the room its pushes have on the host's stack.
    Addr pushFloor = 0;

    uint32_t& R(Reg r);
    uint32_t R(Reg r) const;

    // Host stack (in host memory, through Memory()). A push past the floor writes nothing
    // and throws std::length_error.
    void Push(uint32_t v);
    uint32_t Pop();
    // [ESP + 4n]
    uint32_t Stack(unsigned n) const;
    void SetStack(unsigned n, uint32_t v);
    // [EBP + offset]: locals at negative offsets, the first argument at +8.
    uint32_t Local(int32_t offset) const;
    void SetLocal(int32_t offset, uint32_t v);
    // The routine's n-th 4-byte argument of an EBP frame, from 0: [EBP + 8 + 4n].
    uint32_t Arg(unsigned n) const { return Local(static_cast<int32_t>(8 + 4 * n)); }

    // PUSHAD / POPAD: EAX, ECX, EDX, EBX, the ESP before, EBP, ESI, EDI; POPAD skips ESP.
    void PushAll();
    void PopAll();

    // RET n: pops the return address, removes popBytes of arguments, gives the address.
    uint32_t Ret(uint32_t popBytes = 0);

    // Flags as CMP a, b sets them (ZF, SF, CF, OF of a - b).
    void Compare(uint32_t a, uint32_t b);
    // Flags as AND/OR/XOR/TEST set them for a result: CF = OF = 0.
    void SetLogicFlags(uint32_t result);

    bool SameRegisters(const HostFrame& o) const;
};

}  // namespace tess::host
