// Counts heap allocations made on one thread, for tests that check that a frame
// allocates nothing. Outside AddressSanitizer builds, linking this file replaces malloc,
// calloc, realloc and the aligned forms (operator new allocates through them); under
// AddressSanitizer, whose allocator owns those, its allocation hook counts them, operator
// new's included. Only the thread that opened a count is counted, and not what the GL
// implementation or the simulated host allocate for themselves (an allocation whose stack
// passes through the GL modules or a tess::sim function): GL drivers manage their own
// memory and run worker threads of their own, and the real host allocates nothing for the
// code under test. A test binary that drives the simulated host must export its symbols
// (ENABLE_EXPORTS), and calls the handlers under test directly, not through the host.
#pragma once

#include <cstddef>

namespace tess::testing {

class AllocationCount {
  public:
    AllocationCount();  // counting on this thread from 0
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t Count() const;
};

// While one lives, nothing on this thread is counted: for calls into a library with its
// own memory that the stack alone does not tell apart.
class AllocationPause {
  public:
    AllocationPause();
    ~AllocationPause();
    AllocationPause(const AllocationPause&) = delete;
    AllocationPause& operator=(const AllocationPause&) = delete;
};

}  // namespace tess::testing
