// Pages on POSIX systems. The runs are the pages of one memory file where the system has
// them: punching a hole through the whole file zeroes every run in one call. Otherwise
// fresh anonymous pages are mapped over each run (not advised away: some emulators ignore
// that advice).
#include "page_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tess {

namespace {

bool MapAnonymousRuns(char* region, size_t stride, size_t runBytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (mmap(region + i * stride, runBytes, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1,
                 0) != region + i * stride)
            return false;
    return true;
}

#if defined(__linux__)
// The runs as the pages of a new memory file; its descriptor, or -1.
int MapFileRuns(char* region, size_t stride, size_t runBytes, size_t count) {
    const int fd = memfd_create("tess_pages", MFD_CLOEXEC);
    if (fd < 0) return -1;
    bool mapped = ftruncate(fd, static_cast<off_t>(runBytes * count)) == 0;
    for (size_t i = 0; mapped && i < count; ++i)
        mapped = mmap(region + i * stride, runBytes, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_SHARED, fd,
                      static_cast<off_t>(i * runBytes)) == region + i * stride;
    if (mapped) return fd;
    close(fd);
    return -1;
}
#endif

}  // namespace

size_t PageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

void* ReservePages(size_t bytes) {
    void* region = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return region == MAP_FAILED ? nullptr : region;
}

// backing: the memory file's descriptor + 1, or 0 for anonymous pages.
bool FreshZeroRuns(void* region, size_t stride, size_t runBytes, size_t count, intptr_t& backing) {
    char* base = static_cast<char*>(region);
#if defined(__linux__)
    if (backing > 0) {
        const int fd = static_cast<int>(backing - 1);
        if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(runBytes * count)) == 0)
            return true;
        // The anonymous pages mapped below replace the file's.
        close(fd);
        backing = 0;
    } else if (backing == 0) {
        if (const int fd = MapFileRuns(base, stride, runBytes, count); fd >= 0) {
            backing = fd + 1;
            return true;
        }
        backing = -1;  // no memory files here: anonymous pages from now on
    }
#else
    backing = -1;
#endif
    return MapAnonymousRuns(base, stride, runBytes, count);
}

void ReleasePages(void* region, size_t bytes, intptr_t backing) {
    munmap(region, bytes);
    if (backing > 0) close(static_cast<int>(backing - 1));
}

}  // namespace tess
