#include "guarded_buffers.h"

#include <cstring>
#include <new>

#include "page_memory.h"

namespace tess {

namespace {

// Buffers keep this alignment; their ends come at most this much short of the guard.
constexpr size_t kAlignment = 64;

}  // namespace

GuardedBuffers::GuardedBuffers(size_t count, size_t size) : count_(count), size_(size) {
    const size_t page = PageSize();
    const size_t pages = size / page + (size % page != 0 ? 1 : 0);
    const bool fits = count > 0 && size > 0 && pages < SIZE_MAX / page / count;
    if (fits) {
        mapped_ = pages * page;
        stride_ = mapped_ + page;
        offset_ = (mapped_ - size) & ~(kAlignment - 1);
        region_ = static_cast<uint8_t*>(ReservePages(stride_ * count));
    }
    if (!region_ || !MapBuffers()) UseOrdinaryStorage();
}

GuardedBuffers::~GuardedBuffers() {
    if (region_) ReleasePages(region_, stride_ * count_, backing_);
}

uint8_t* GuardedBuffers::Buffer(size_t i) const {
    if (region_) return region_ + i * stride_ + offset_;
    return ordinary_ ? ordinary_.get() + i * size_ : nullptr;
}

bool GuardedBuffers::MapBuffers() { return FreshZeroRuns(region_, stride_, mapped_, count_, backing_); }

// A failed mapping may leave the region in any state: it is given back whole.
void GuardedBuffers::UseOrdinaryStorage() {
    if (region_) ReleasePages(region_, stride_ * count_, backing_);
    region_ = nullptr;
    backing_ = 0;
    if (!ordinary_ && count_ != 0 && size_ != 0 && count_ <= SIZE_MAX / size_)
        ordinary_.reset(new (std::nothrow) uint8_t[count_ * size_]());
}

bool GuardedBuffers::Zero() {
    if (region_ && MapBuffers()) return true;
    if (region_) {
        UseOrdinaryStorage();
        return ordinary_ != nullptr;  // new storage, zero already
    }
    if (!ordinary_) return false;
    std::memset(ordinary_.get(), 0, count_ * size_);
    return true;
}

}  // namespace tess
