/*
 * Reads and writes host memory with plain memcpy at the 32-bit address. Contains accepts a span
 * only when it lies wholly inside one mapped range or the extension image.
 */
#include "host/x86/direct_memory.h"

#include <cstring>

#include "host/image.h"

namespace tess::host {

void DirectMemory::Map(Addr base, uint32_t size) { ranges_.push_back(Range{base, size}); }

bool DirectMemory::Contains(Addr a, std::size_t n) const {
    // Summed in 64 bits so that a span running past 0xffffffff fails the check instead of wrapping
    // around.
    const uint64_t end = uint64_t{a} + n;
    for (const Range& r : ranges_)
        if (a >= r.base && end <= uint64_t{r.base} + r.size) return true;
    // The image is wherever the library lies.
    const Addr image = Image().Base();
    return a >= image && end <= uint64_t{image} + ExtensionImage::kSize;
}

void DirectMemory::DoRead(Addr a, void* out, std::size_t n) {
    std::memcpy(out, reinterpret_cast<const void*>(static_cast<uintptr_t>(a)), n);
}

void DirectMemory::DoWrite(Addr a, const void* in, std::size_t n) {
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(a)), in, n);
}

}  // namespace tess::host
