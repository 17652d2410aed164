// The platform's side of whole-file writes (AtomicGameFile): a file created new, never
// through a link; writes; flush and close; the move into the target's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tess::file_write {

enum class Created { Yes, NameTaken, Failed };

// Creates the file only when nothing (no file, no link) has the name yet; sets the handle
// only then.
Created CreateNew(const std::filesystem::path& path, std::intptr_t& handle);
// Writes all the bytes; false on any failure (a full disk, a file-size limit).
bool WriteAll(std::intptr_t handle, const void* bytes, std::size_t n);
// Flushes to the disk and closes; false when either reports a failure.
bool FlushAndClose(std::intptr_t handle);
void Close(std::intptr_t handle);
// Puts `from` in the place of `to`, replacing a file there.
bool Replace(const std::filesystem::path& from, const std::filesystem::path& to);
void Remove(const std::filesystem::path& path);
unsigned long ProcessId();

}  // namespace tess::file_write
