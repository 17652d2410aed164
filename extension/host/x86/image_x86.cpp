// The machine image: handlers are entered at the library's own entry thunks, and the
// variables the host reads live in the library's own memory.
#include "host/image.h"
#include "host/x86/thunks.h"

namespace tess::host {

namespace {

alignas(4096) uint8_t gImage[ExtensionImage::kSize];

}  // namespace

Addr ExtensionImage::PlaceImage(Addr) { return static_cast<Addr>(reinterpret_cast<uintptr_t>(gImage)); }

std::size_t ExtensionImage::SlotCount() { return kThunkCount; }

Addr ExtensionImage::SlotAddress(std::size_t i) const { return ThunkAddress(i); }

std::size_t ExtensionImage::SlotIndex(Addr a) const {
    const std::size_t i = ThunkIndex(a);
    return i < kThunkCount ? i : kMaxHandlers;
}

}  // namespace tess::host
