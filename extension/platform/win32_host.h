// The host on Windows: the game's own process. The host image, its stack and the
// extension's variables all lie in the one 32-bit address space the library is loaded in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/memory.h"
#include "host/services.h"

namespace tess::platform {

// The process's memory. A write into pages that are not writable (the host's code) makes
// them writable for the write, restores their protection and flushes the instruction
// cache; when the protection cannot be changed nothing is written, the failure is logged
// and recorded as a write fault.
class ProcessMemory final : public host::HostMemory {
  public:
    bool Contains(host::Addr a, std::size_t n) const override;

  protected:
    void DoRead(host::Addr a, void* out, std::size_t n) override;
    void DoWrite(host::Addr a, const void* in, std::size_t n) override;
};

// Binds the process as the host, once; later calls do nothing. Call before the attach.
void BindProcessHost();

// Appends one line to the extension's debug log.
void LogLine(const char* text);

}  // namespace tess::platform
