// Whether this process may read one byte, asked of the kernel (a write of the byte into a
// pipe fails with EFAULT where it may not) rather than by touching it: no signal, and it
// holds under a user-mode emulator as well.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tess::testing {

inline bool Readable(const void* at) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    const ssize_t wrote = write(ends[1], at, 1);
    const int error = errno;
    close(ends[0]);
    close(ends[1]);
    return wrote == 1 || error != EFAULT;
}

}  // namespace tess::testing
