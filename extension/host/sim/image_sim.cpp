// The simulated image: handler slots are addresses inside the image itself, entered by
// the simulated host's Run, never by a CPU.
#include "host/image.h"

namespace tess::host {

Addr ExtensionImage::PlaceImage(Addr requested) { return requested; }

std::size_t ExtensionImage::SlotCount() { return kMaxHandlers; }

Addr ExtensionImage::SlotAddress(std::size_t i) const {
    return base_ + kCodeOffset + static_cast<Addr>(i) * kSlotSize;
}

std::size_t ExtensionImage::SlotIndex(Addr a) const {
    if (a < base_ + kCodeOffset) return kMaxHandlers;
    const uint32_t off = a - (base_ + kCodeOffset);
    if (off % kSlotSize != 0) return kMaxHandlers;
    const std::size_t i = off / kSlotSize;
    return i < kMaxHandlers ? i : kMaxHandlers;
}

}  // namespace tess::host
