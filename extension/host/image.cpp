/*
 * Hands out handler slot addresses in order of first use and carves host-visible variables out of
 * the data area with a bump pointer. Reset empties both tables and moves the image.
 */
#include "host/image.h"

#include "host/memory.h"

namespace tess::host {

Addr ExtensionImage::AddressOf(Handler h) {
    if (!h) return 0;
    // The linear search means a handler registered twice keeps its first address.
    for (std::size_t i = 0; i < handlerCount_; ++i)
        if (handlers_[i] == h) return SlotAddress(i);
    // The table is full when either the array or the platform's slot count runs out.
    if (handlerCount_ == kMaxHandlers || handlerCount_ == SlotCount()) return 0;
    handlers_[handlerCount_] = h;
    return SlotAddress(handlerCount_++);
}

Handler ExtensionImage::HandlerAt(Addr a) const {
    const std::size_t i = SlotIndex(a);
    return i < handlerCount_ ? handlers_[i] : nullptr;
}

Addr ExtensionImage::Allocate(uint32_t size, uint32_t align) {
    if (align == 0 || (align & (align - 1)) != 0) return 0;
    // This is 64-bit so the sum cannot overflow. With dataUsed_ 5 and align 4, start rounds up to
    // 8.
    const uint64_t start = (uint64_t{dataUsed_} + align - 1) & ~uint64_t{align - 1};
    if (start + size > kSize - kDataOffset) return 0;
    dataUsed_ = static_cast<uint32_t>(start + size);
    const Addr a = base_ + kDataOffset + static_cast<Addr>(start);
    static constexpr uint8_t zeros[64] = {};
    // Room handed out before is never reused, so it is zeroed here through host memory in chunks
    // of up to 64 bytes.
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = size - done < sizeof zeros ? size - done : static_cast<uint32_t>(sizeof zeros);
        Memory().WriteBytes(a + done, zeros, n);
        done += n;
    }
    return a;
}

Addr ExtensionImage::AllocateString(std::string_view text) {
    // This bound keeps size + 1 within uint32_t before the cast.
    if (text.size() >= kSize) return 0;
    const Addr a = Allocate(static_cast<uint32_t>(text.size() + 1), 1);
    if (a != 0) Memory().WriteCString(a, text, text.size() + 1);
    return a;
}

void ExtensionImage::Reset(Addr base) {
    // PlaceImage may choose a base other than the one requested.
    base_ = PlaceImage(base);
    handlerCount_ = 0;
    dataUsed_ = 0;
}

ExtensionImage& Image() {
    static ExtensionImage image;
    return image;
}

}  // namespace tess::host
