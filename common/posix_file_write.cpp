// Whole-file writes on POSIX: O_EXCL and O_NOFOLLOW, so a stale file or link of the
// temporary name is never written through, and rename() into the target's place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_write_platform.h"

namespace tess::file_write {

Created CreateNew(const std::filesystem::path& path, std::intptr_t& handle) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        handle = fd;
        return Created::Yes;
    }
    return errno == EEXIST ? Created::NameTaken : Created::Failed;
}

bool WriteAll(std::intptr_t handle, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t put = ::write(static_cast<int>(handle), p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool FlushAndClose(std::intptr_t handle) {
    const bool flushed = ::fsync(static_cast<int>(handle)) == 0;
    return ::close(static_cast<int>(handle)) == 0 && flushed;
}

void Close(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

bool Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void Remove(const std::filesystem::path& path) { ::unlink(path.c_str()); }

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace tess::file_write
