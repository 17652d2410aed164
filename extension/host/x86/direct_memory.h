// Host memory in the extension's own address space (the 32-bit builds): plain loads and
// stores, limited to the ranges the host has mapped (its image, its stack) and the
// extension's own image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/memory.h"

namespace tess::host {

class DirectMemory final : public HostMemory {
public:
    // Adds a range of the host's own (its image, its stacks).
    void Map(Addr base, uint32_t size);
    bool Contains(Addr a, std::size_t n) const override;

protected:
    void DoRead(Addr a, void* out, std::size_t n) override;
    void DoWrite(Addr a, const void* in, std::size_t n) override;

private:
    struct Range {
        Addr base;
        uint32_t size;
    };
    std::vector<Range> ranges_;
};

}  // namespace tess::host
