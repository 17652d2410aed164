// A working folder of the fuzz process's own, and quick whole-file writes into it: the
// readers under test take game-folder names, so each input goes through a real file.
#pragma once

#include <unistd.h>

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
inline void WriteWholeFile(const char* path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    std::setvbuf(f, nullptr, _IONBF, 0);  // one write of the whole input, no stream buffer
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

inline void WriteWholeFile(const char* path, std::string_view bytes) {
    WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace tess::fuzz
