/*
 * Replaces operator new and delete so that every request goes to malloc and free, unless a
 * program-wide flag says to refuse it. FailAllocationsFromNow zeroes the refusal count and sets
 * the flag, StopFailingAllocations clears it and returns the count, and RunOutOfMemory sets the
 * flag and then asks the real operator for memory.
 */
#include "allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gFailing{false};
std::atomic<std::size_t> gRefused{0};

void* Allocate(std::size_t n) noexcept {
    if (gFailing.load(std::memory_order_relaxed)) {
        gRefused.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // malloc(0) may return null, which would look like a refusal and throw, so a zero-size request
    // asks for one byte.
    return std::malloc(n ? n : 1);
}

void* AllocateOrThrow(std::size_t n) {
    // The nothrow forms call Allocate directly and give its null, while the throwing forms turn
    // that null into std::bad_alloc here.
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace tess::testing {

void FailAllocationsFromNow() {
    gRefused.store(0, std::memory_order_relaxed);
    gFailing.store(true, std::memory_order_relaxed);
}

void RunOutOfMemory() {
    FailAllocationsFromNow();
    // A call of the operator itself, which no optimisation takes away.
    void* p = ::operator new(256);
    ::operator delete(p);
    throw std::bad_alloc();  // not reached: the request above fails
}

std::size_t StopFailingAllocations() {
    gFailing.store(false, std::memory_order_relaxed);
    return gRefused.load(std::memory_order_relaxed);
}

}  // namespace tess::testing

void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
// Every new here allocates with malloc, so free is the matching release in each delete form;
// free(nullptr) does nothing.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
