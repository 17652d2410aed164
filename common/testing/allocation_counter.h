// Counts heap allocations made on one thread, for tests that check that a frame
// allocates nothing. Outside AddressSanitizer builds, linking this file replaces malloc,
// calloc, realloc and the aligned forms (operator new allocates through them); under
// AddressSanitizer, whose allocator owns those, its allocation hook counts them, operator
// new's included. Only the thread that opened a count is counted, and not what the GL
// implementation allocates for itself (a call whose stack passes through its modules):
// GL drivers manage their own memory and run worker threads of their own.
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

}  // namespace tess::testing
