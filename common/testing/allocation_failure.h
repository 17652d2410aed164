// Fails allocations on purpose, for tests of what runs when memory is short. Linking this
// file replaces the program's operator new and delete (their plain, array, nothrow and sized
// forms; the aligned ones stay the library's): they allocate with malloc and free, except
// from FailAllocationsFromNow on until StopFailingAllocations, when every operator new fails
// as it does when memory runs out (the throwing forms throw std::bad_alloc, the nothrow ones
// give null). malloc itself keeps working, so the C library's own buffers (a FILE's) are
// still there; it is the C++ code's allocations that fail. One program-wide switch: the
// tests that use it run no other thread while it is on.
#pragma once

#include <cstddef>

namespace tess::testing {

// Every operator new after this call fails, the first one included.
void FailAllocationsFromNow();
// Allocations work again; gives how many were refused since FailAllocationsFromNow.
std::size_t StopFailingAllocations();

// FailAllocationsFromNow, then a request for memory as C++ code makes one: throws
// std::bad_alloc, as code that runs out of memory does.
[[noreturn]] void RunOutOfMemory();

// Stops a failure that is on when it leaves the scope (an assertion that returns early).
class AllocationFailureScope {
  public:
    AllocationFailureScope() = default;
    ~AllocationFailureScope() { StopFailingAllocations(); }
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;
};

}  // namespace tess::testing
