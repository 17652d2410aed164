// Pages on POSIX systems: anonymous mappings. Fresh pages are mapped over old ones instead
// of advising the system to drop them, which some emulators ignore.
#include "page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tess {

size_t PageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

void* ReservePages(size_t bytes) {
    void* region = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return region == MAP_FAILED ? nullptr : region;
}

bool FreshZeroPages(void* at, size_t bytes) {
    return mmap(at, bytes, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == at;
}

void ReleasePages(void* region, size_t bytes) { munmap(region, bytes); }

}  // namespace tess
