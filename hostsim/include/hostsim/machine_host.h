// The machine host (32-bit builds only): the host image mapped at its fixed address and
// run by the CPU. Host routines are real code at their addresses (a jump to a C++ fake
// of the routine's calling convention that records the call), a test writes the host
// bytes around a site, launches the CPU there with chosen registers and flags, and a
// landing stub at each expected continuation (a CALL to the landing, or an INT3 caught
// as a signal where the next continuation is closer than five bytes) records every
// register and the flags and returns to the test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "host/frame.h"
#include "host/image.h"
#include "host/services.h"
#include "host/x86/direct_memory.h"

namespace tess::sim {

using host::Addr;
using host::HostFrame;

inline constexpr Addr kMachineImageBase = 0x00400000;
inline constexpr Addr kMachineImageEnd = 0x00600000;
// Free host bytes for the tests' own host code (callers, switches).
inline constexpr Addr kMachineScratchCode = 0x005f0000;
// Filler of the image: a stray jump into host bytes no test wrote traps at once.
inline constexpr uint8_t kTrapByte = 0xCC;

struct MachineCall {
    Addr routine = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
    std::vector<uint32_t> args;
};

// The thread's information block the machine host gives the CPU in fs, as Windows does:
// the head of the exception registration chain, the stack's base and its limit.
struct ThreadBlock {
    uint32_t exceptionList;
    uint32_t stackBase;
    uint32_t stackLimit;
};
inline constexpr uint32_t kEndOfChain = 0xffffffff;

// An exception registration record as host code puts it on its stack (a __try, an SEH
// frame): the next record, and the handler, which gives true when it handled it.
struct Registration {
    uint32_t next;
    bool (*handler)(Registration* self);
};

// Whether the registration chain from fs:[0] is one that Windows' chain validation
// (SEHOP) dispatches along: every record aligned, inside the stack limits at fs:[8] and
// fs:[4], each next record above the last, no handler on the stack, and the chain ending at
// kEndOfChain with the record of the system's final handler (MachineHost::FinalRecord).
bool ValidExceptionChain(const ThreadBlock& tib);

// Dispatches an exception raised by host code as Windows does: validates the chain, then
// walks it from fs:[0] until a handler takes it. False when none did, or when the chain
// was not valid (Windows ends the process there; this says so on stderr).
bool DispatchHostException();

// Where the CPU arrived and with what.
struct Landing {
    bool landed = false;
    Addr at = 0;      // the continuation reached
    HostFrame frame;  // the registers there, ESP as the host code has it
    uint32_t eflags = 0;
    uint16_t controlWord = 0;  // the FPU's there
};

class MachineHost final : public host::HostServices {
  public:
    MachineHost();
    ~MachineHost() override;
    MachineHost(const MachineHost&) = delete;
    MachineHost& operator=(const MachineHost&) = delete;

    // A frame inside the host stack with room above for arguments.
    HostFrame NewFrame() const;
    Addr StackTop() const { return stackTop_; }
    // The host stack's lowest byte; the page below it is inaccessible, so that running past
    // its end faults.
    Addr StackBottom() const;

    // Host bytes, written without the extension's memory interface.
    void Seed(Addr a, std::initializer_list<uint8_t> bytes);
    void Seed(Addr a, std::span<const uint8_t> bytes);
    void Seed32(Addr a, uint32_t v);
    std::vector<uint8_t> Peek(Addr a, std::size_t n) const;
    uint32_t Peek32(Addr a) const;

    // The FPU control word host code starts with at the next launches (0: the test's own).
    void SetHostControlWord(uint16_t cw) { hostControlWord_ = cw; }

    // Runs the CPU from `start` with the frame's registers and `eflags` until it reaches
    // one of the landings; the bytes at the landings are restored afterwards, and the
    // test's FPU control word.
    Landing Launch(Addr start, const HostFrame& regs, uint32_t eflags, std::span<const Addr> landings);
    Landing Launch(Addr start, const HostFrame& regs, uint32_t eflags, std::initializer_list<Addr> landings) {
        return Launch(start, regs, eflags, std::span<const Addr>(landings.begin(), landings.size()));
    }

    // The fake routine at an address: what it returns and the calls it saw.
    void SetResult(Addr routine, uint32_t v) { results_[routine] = v; }
    void SetFloatResult(float v) { clock_ = v; }
    // Puts other code at a routine's address (a function of another convention).
    void SetRoutineCode(Addr routine, const void* function);
    const std::vector<MachineCall>& Calls() const { return calls_; }
    std::vector<MachineCall> CallsOf(Addr routine) const;
    void ClearCalls() { calls_.clear(); }

    // For the fakes.
    uint32_t Record(Addr routine, uint32_t ecx, uint32_t edx, std::initializer_list<uint32_t> args);
    float Clock() const { return clock_; }

    // The information block fs points at; its stack limits start as the host stack's, its
    // chain as the final record alone.
    ThreadBlock& Tib() { return *tib_; }
    // The record every valid chain ends with, at the top of the host stack, as Windows gives
    // each thread one: its handler, the system's final one, takes nothing (an exception that
    // reaches it is unhandled).
    Addr FinalRecord() const { return stackTop_ - sizeof(Registration); }

    // HostServices
    host::HostMemory& Memory() override { return mem_; }
    // Never used: the machine variant calls host routines itself.
    void CallRoutine(Addr routine, HostFrame& frame, const host::RoutineCall& how) override;
    Addr ExtensionImageBase() const override { return 0; }
    uint32_t ExtensionImageSize() const override { return host::ExtensionImage::kSize; }
    Addr ScratchStackTop() const override { return 0; }

  private:
    host::DirectMemory mem_;
    void* stack_ = nullptr;  // with the inaccessible page below it
    Addr stackTop_ = 0;
    uint16_t hostControlWord_ = 0;
    ThreadBlock* tib_ = nullptr;
    uint16_t savedFs_ = 0;
    std::map<Addr, uint32_t> results_;
    float clock_ = 0.0f;
    std::vector<MachineCall> calls_;
};

// The machine host now running, or null.
MachineHost* CurrentMachine();

}  // namespace tess::sim
