// Basic vocabulary of the host boundary: 32-bit host addresses, registers and handlers.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace tess::host {

// An absolute 32-bit address in the host's address space (host image, host stack or the
// extension's own 32-bit image).
using Addr = uint32_t;

struct HostFrame;

// A handler runs inside the host routine that contains its site and returns the host
// address at which execution continues.
using Handler = uint32_t (*)(HostFrame&);

// The eight general registers in the host's encoding order.
enum class Reg : uint8_t { Eax, Ecx, Edx, Ebx, Esp, Ebp, Esi, Edi };

// A set of registers, one bit per Reg.
using RegMask = uint8_t;

constexpr RegMask RegBit(Reg r) { return static_cast<RegMask>(1u << static_cast<unsigned>(r)); }

constexpr RegMask Regs(std::initializer_list<Reg> regs) {
    RegMask m = 0;
    for (Reg r : regs) m = static_cast<RegMask>(m | RegBit(r));
    return m;
}

const char* RegName(Reg r);

}  // namespace tess::host
