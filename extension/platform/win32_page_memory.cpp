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

bool FreshZeroRuns(void* region, size_t stride, size_t runBytes, size_t count, intptr_t&) {
    for (size_t i = 0; i < count; ++i) {
        void* at = static_cast<char*>(region) + i * stride;
        // Decommitting pages that were never committed is allowed and does nothing.
        if (!::VirtualFree(at, runBytes, MEM_DECOMMIT)) return false;
        if (::VirtualAlloc(at, runBytes, MEM_COMMIT, PAGE_READWRITE) != at) return false;
    }
    return true;
}

void ReleasePages(void* region, size_t, intptr_t) { ::VirtualFree(region, 0, MEM_RELEASE); }

}  // namespace tess
