// Access to the host's 32-bit address space. Every patch and every host variable goes
// through here; an access outside what the host has mapped is recorded as a fault and
// has no other effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/types.h"

namespace tess::host {

enum class FaultKind : uint8_t {
    Read,            // read outside the mapped host memory
    Write,           // write outside the mapped host memory
    StackImbalance,  // a host routine left ESP where its calling convention did not say
    NotAHandler,     // control was sent to an extension address that holds no handler
    NoHost,          // the extension touched the host before one was bound
};

struct Fault {
    FaultKind kind = FaultKind::Read;
    Addr addr = 0;
    uint32_t size = 0;
};

class HostMemory {
public:
    virtual ~HostMemory() = default;

    // Byte runs. On a fault nothing is written and a read fills `out` with zeros.
    bool ReadBytes(Addr a, void* out, std::size_t n);
    bool WriteBytes(Addr a, const void* in, std::size_t n);
    bool WriteBytes(Addr a, std::span<const uint8_t> bytes) { return WriteBytes(a, bytes.data(), bytes.size()); }

    // Little-endian values; a faulting read gives 0.
    uint8_t Read8(Addr a);
    uint16_t Read16(Addr a);
    uint32_t Read32(Addr a);
    int32_t ReadI32(Addr a) { return static_cast<int32_t>(Read32(a)); }
    float ReadFloat(Addr a);
    bool Write8(Addr a, uint8_t v);
    bool Write16(Addr a, uint16_t v);
    bool Write32(Addr a, uint32_t v);
    bool WriteI32(Addr a, int32_t v) { return Write32(a, static_cast<uint32_t>(v)); }
    bool WriteFloat(Addr a, float v);

    // A NUL-terminated text of at most maxLen characters (the NUL not counted). Stops at
    // the NUL, at maxLen, or at the end of mapped memory (a fault).
    std::string ReadCString(Addr a, std::size_t maxLen);
    // Writes at most capacity - 1 characters and a NUL; capacity 0 writes nothing.
    bool WriteCString(Addr a, std::string_view text, std::size_t capacity);

    // True when [a, a + n) is mapped.
    virtual bool Contains(Addr a, std::size_t n) const = 0;

    // The fault log: how many faults happened and the most recent one.
    uint32_t FaultCount() const { return faultCount_; }
    Fault LastFault() const { return lastFault_; }
    void ClearFaults() {
        faultCount_ = 0;
        lastFault_ = Fault{};
    }
    void RecordFault(FaultKind kind, Addr a, uint32_t size);

protected:
    // The backend: copy n bytes; only called for ranges that Contains() accepts. A backend
    // that cannot write the range records a Write fault and writes none of it.
    virtual void DoRead(Addr a, void* out, std::size_t n) = 0;
    virtual void DoWrite(Addr a, const void* in, std::size_t n) = 0;

private:
    uint32_t faultCount_ = 0;
    Fault lastFault_{};
};

// The bound host's memory. Before a host is bound this is an empty memory on which every
// access faults.
HostMemory& Memory();

}  // namespace tess::host
