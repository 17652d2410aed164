// A fixed set of equal buffers, each on pages of its own that end at an inaccessible page,
// so a user that runs past one faults instead of damaging the next. Zeroing puts fresh
// pages in place of the old ones: it costs only the pages the last user touched. Where
// the system gives no such pages, ordinary storage and a plain fill stand in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tess {

class GuardedBuffers {
public:
    // The buffers start zero.
    GuardedBuffers(size_t count, size_t size);
    ~GuardedBuffers();
    GuardedBuffers(const GuardedBuffers&) = delete;
    GuardedBuffers& operator=(const GuardedBuffers&) = delete;

    size_t Count() const { return count_; }
    size_t Size() const { return size_; }
    // Buffer i (i < Count()); null when there is no storage at all. It may move when a
    // zeroing has to fall back to ordinary storage.
    uint8_t* Buffer(size_t i) const;
    // True while every buffer ends at an inaccessible page.
    bool Guarded() const { return region_ != nullptr; }

    // Every buffer zero again; false when there is no storage.
    bool Zero();

private:
    bool MapBuffers();
    void UseOrdinaryStorage();

    size_t count_;
    size_t size_;
    size_t mapped_ = 0;  // bytes mapped for each buffer, whole pages
    size_t stride_ = 0;  // bytes from one buffer's pages to the next, guard page included
    size_t offset_ = 0;  // where a buffer starts in its pages: its end close to the guard
    uint8_t* region_ = nullptr;
    intptr_t backing_ = 0;  // how the system holds the pages (see FreshZeroRuns)
    std::unique_ptr<uint8_t[]> ordinary_;
};

}  // namespace tess
