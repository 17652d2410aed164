/*
 * Gives HostFrame the behaviour of x86 instructions a handler re-creates in place of patched host
 * code: single pushes and pops, PUSHAD and POPAD, RET n and the CMP and logic flags. Every stack
 * access goes through Memory(), so the frame's ESP and EBP are host addresses and an unmapped slot
 * becomes a recorded fault, not a crash. Push is the only operation that checks pushFloor.
 */
#include "host/frame.h"

#include <stdexcept>

#include "host/memory.h"

namespace tess::host {

const char* RegName(Reg r) {
    static const char* const names[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
    // The mask keeps the index in 0..7, so a Reg value outside the enumerators still names a
    // register instead of reading past the array.
    return names[static_cast<unsigned>(r) & 7];
}

uint32_t& HostFrame::R(Reg r) {
    switch (r) {
        case Reg::Eax: return eax;
        case Reg::Ecx: return ecx;
        case Reg::Edx: return edx;
        case Reg::Ebx: return ebx;
        case Reg::Esp: return esp;
        case Reg::Ebp: return ebp;
        case Reg::Esi: return esi;
        case Reg::Edi: break;
    }
    // Edi, and any value outside the enumerators, falls out of the switch here, so a valid
    // reference is always returned.
    return edi;
}

uint32_t HostFrame::R(Reg r) const { return const_cast<HostFrame*>(this)->R(r); }

// The esp < 4 test keeps esp - 4 from wrapping near 4 GiB and slipping past the floor. With
// pushFloor 0x1000, a push at ESP 0x1004 writes at 0x1000, while one at ESP 0x1003 throws.
void HostFrame::Push(uint32_t v) {
    // Checked before the write, since what lies below the floor is the handler's own.
    if (pushFloor != 0 && (esp < 4 || esp - 4 < pushFloor)) throw std::length_error("a push past the handler's room");
    esp -= 4;
    Memory().Write32(esp, v);
}

uint32_t HostFrame::Pop() {
    // Pop does not check the floor; an unmapped slot reads as 0 and ESP still moves by 4.
    const uint32_t v = Memory().Read32(esp);
    esp += 4;
    return v;
}

uint32_t HostFrame::Stack(unsigned n) const { return Memory().Read32(esp + 4 * n); }
void HostFrame::SetStack(unsigned n, uint32_t v) { Memory().Write32(esp + 4 * n, v); }
// The cast makes negative offsets wrap, so offset -4 reaches EBP - 4.
uint32_t HostFrame::Local(int32_t offset) const { return Memory().Read32(ebp + static_cast<uint32_t>(offset)); }
void HostFrame::SetLocal(int32_t offset, uint32_t v) { Memory().Write32(ebp + static_cast<uint32_t>(offset), v); }

void HostFrame::PushAll() {
    // PUSHAD stores ESP as it was before the first of its eight pushes.
    const uint32_t before = esp;
    Push(eax);
    Push(ecx);
    Push(edx);
    Push(ebx);
    Push(before);
    Push(ebp);
    Push(esi);
    Push(edi);
}

void HostFrame::PopAll() {
    edi = Pop();
    esi = Pop();
    ebp = Pop();
    esp += 4;  // the saved ESP is skipped
    ebx = Pop();
    edx = Pop();
    ecx = Pop();
    eax = Pop();
}

uint32_t HostFrame::Ret(uint32_t popBytes) {
    // Ret(8) with the return address at ESP leaves ESP 12 higher.
    const uint32_t to = Pop();
    esp += popBytes;
    return to;
}

void HostFrame::Compare(uint32_t a, uint32_t b) {
    // For a = 1 and b = 2, r = 0xFFFFFFFF, so ZF is clear, SF and CF are set and OF is clear.
    const uint32_t r = a - b;
    zf = r == 0;
    sf = (r >> 31) != 0;
    cf = a < b;
    // Overflow means the operands differ in sign and the result's sign differs from a's.
    of = (((a ^ b) & (a ^ r)) >> 31) != 0;
}

void HostFrame::SetLogicFlags(uint32_t result) {
    zf = result == 0;
    sf = (result >> 31) != 0;
    cf = false;
    of = false;
}

// Only the eight general registers count; flags, st0 and pushFloor are ignored.
bool HostFrame::SameRegisters(const HostFrame& o) const {
    return eax == o.eax && ecx == o.ecx && edx == o.edx && ebx == o.ebx && esp == o.esp && ebp == o.ebp &&
           esi == o.esi && edi == o.edi;
}

}  // namespace tess::host
