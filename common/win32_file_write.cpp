// Whole-file writes on Windows: CREATE_NEW, so an existing file or link of the temporary
// name is never written through (a link is opened as itself, never its target), and
// MoveFileExW into the target's place.
#include <windows.h>

#include "file_write_platform.h"

namespace tess::file_write {

namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

Created CreateNew(const std::filesystem::path& path, std::intptr_t& handle) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        handle = reinterpret_cast<std::intptr_t>(h);
        return Created::Yes;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::NameTaken : Created::Failed;
}

bool WriteAll(std::intptr_t handle, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const char*>(bytes);
    constexpr std::size_t kChunk = 1u << 30;  // WriteFile takes a 32-bit count
    while (n > 0) {
        DWORD put = 0;
        if (!WriteFile(AsHandle(handle), p, static_cast<DWORD>(n < kChunk ? n : kChunk), &put, nullptr) || put == 0)
            return false;
        p += put;
        n -= put;
    }
    return true;
}

bool FlushAndClose(std::intptr_t handle) {
    const bool flushed = FlushFileBuffers(AsHandle(handle)) != 0;
    return CloseHandle(AsHandle(handle)) != 0 && flushed;
}

void Close(std::intptr_t handle) { CloseHandle(AsHandle(handle)); }

bool Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void Remove(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace tess::file_write
