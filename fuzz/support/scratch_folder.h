// A working folder of the fuzz process's own, and quick whole-file writes into it: the
// readers under test take game-folder names, so each input goes through a real file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tess::fuzz {

// Memory-backed where the machine has it: a disk file system may flush a rewritten file on
// every close, which costs more than the reader under test.
inline std::filesystem::path BaseFolder() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// Makes and enters <temp>/<stem>_<pid> on the first call; the same folder afterwards. It
// goes when the process ends normally.
inline const std::filesystem::path& EnterScratchFolder(std::string_view stem) {
    struct Folder {
        std::filesystem::path path;
        explicit Folder(std::string_view stem)
            : path(BaseFolder() / (std::string(stem) + "_" + std::to_string(::getpid()))) {
            std::filesystem::create_directories(path);
            std::filesystem::current_path(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::current_path(path.parent_path(), ec);
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder(stem);
    return folder.path;
}

// Replaces the file's bytes; a file that cannot be written is a fault of the set-up.
// Plain descriptor calls: no stream buffer to allocate and no status query per input.
inline void WriteWholeFile(const char* path, const void* data, std::size_t size) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    const auto* bytes = static_cast<const char*>(data);
    while (size != 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) std::abort();
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0) std::abort();
}

inline void WriteWholeFile(const char* path, std::string_view bytes) {
    WriteWholeFile(path, bytes.data(), bytes.size());
}

// A file that each input rewrites in place, kept open between inputs: no name look-up,
// open or close per input. Only for files that the code under test never removes or
// replaces, since the kept descriptor would then write to a file no longer named `path`.
class KeptFile {
public:
    explicit KeptFile(const char* path) : fd_(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (fd_ < 0) std::abort();
    }
    ~KeptFile() { ::close(fd_); }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // The file holds exactly these bytes afterwards.
    void Replace(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        if (::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) std::abort();
    }

private:
    int fd_;
};

}  // namespace tess::fuzz
