// Pages on Windows: a reserved region is inaccessible until committed; decommitting and
// committing again hands back zero pages.
#include <windows.h>

#include "page_memory.h"

namespace tess {

size_t PageSize() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

void* ReservePages(size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS); }

bool FreshZeroPages(void* at, size_t bytes) {
    // Decommitting pages that were never committed is allowed and does nothing.
    if (!::VirtualFree(at, bytes, MEM_DECOMMIT)) return false;
    return ::VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) == at;
}

void ReleasePages(void* region, size_t) { ::VirtualFree(region, 0, MEM_RELEASE); }

}  // namespace tess
