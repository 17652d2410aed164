// The host on Windows: the game's own process. The host image, its stack and the
// extension's variables all lie in the one 32-bit address space the library is loaded in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/memory.h"
#include "host/services.h"

namespace tess::platform {

// The process's memory. The ranges every handler touches are kept once, when the host is
// bound: the host image (its sections, writable or not), the extension's image, and the
// thread's stack; only other addresses (the host's heap) are asked of the system page by
// page. The thread's stack grows as it does for the host's own pushes: an access below its
// committed part touches the pages down to it, so that Windows commits them; the last pages
// of its reserve, where Windows would raise a stack overflow, are refused. A write into
// pages that are not writable (the host's code) makes them writable for the write, restores
// their protection and flushes the instruction cache; when the protection cannot be changed
// nothing is written, the failure is logged and recorded as a write fault.
class ProcessMemory final : public host::HostMemory {
  public:
    ProcessMemory();
    bool Contains(host::Addr a, std::size_t n) const override;

    enum class Kind : uint8_t { Unknown, Refused, Readable, Writable, StackToGrow };
    // What the kept ranges say about [a, a + n); Unknown when none holds it whole.
    Kind KeptKind(host::Addr a, std::size_t n) const;
    // The thread's stack: its reserve and the lowest address an access may grow it to.
    host::Addr StackReserve() const { return stackReserve_; }
    host::Addr StackFloor() const { return stackFloor_; }
    host::Addr StackBase() const { return stackBase_; }

  protected:
    void DoRead(host::Addr a, void* out, std::size_t n) override;
    void DoWrite(host::Addr a, const void* in, std::size_t n) override;

  private:
    struct Range {
        host::Addr lo, hi;
        Kind kind;
    };
    static constexpr std::size_t kMaxRanges = 40;
    void Keep(host::Addr lo, host::Addr hi, Kind kind);
    void GrowStackTo(host::Addr a);

    Range ranges_[kMaxRanges] = {};
    std::size_t count_ = 0;
    host::Addr stackReserve_ = 0, stackFloor_ = 0, stackBase_ = 0;
};

// Binds the process as the host, once; later calls do nothing. Call before the attach.
void BindProcessHost();

// Appends one line to the extension's debug log.
void LogLine(const char* text);

}  // namespace tess::platform
