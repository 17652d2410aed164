#include "tess/game_files.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>

#include "file_write_platform.h"
#include "tess/game_names_testing.h"

namespace tess {
namespace fs = std::filesystem;

bool GameFileExists(std::string_view name) {
    std::error_code ec;
    return fs::is_regular_file(ResolveGameName(name), ec);
}

std::string DropCrOfCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Copies the runs between the dropped CRs whole.
    size_t from = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
        if (cr + 1 < text.size() && text[cr + 1] == '\n') {
            out.append(text, from, cr - from);
            from = cr + 1;
        }
    }
    out.append(text, from, std::string_view::npos);
    return out;
}

std::optional<std::string> ReadGameFile(std::string_view name, bool text) {
    // stdio, not a stream: a failed read (a folder in place of the file, an I/O error) is
    // reported as a missing file instead of an exception out of a host-called handler.
    try {
        // The open refuses what is not a regular file (a folder, a FIFO) without waiting.
        GameFile file = OpenGameFile(name, "rb");
        if (!file) return std::nullopt;
        // Whole-file reads into a buffer of our own: the stream's buffer would be one
        // allocation and one copy more per file.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        std::string bytes;
        char buffer[8192];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) != 0) bytes.append(buffer, got);
        if (std::ferror(file.get())) return std::nullopt;
        return text ? DropCrOfCrLf(bytes) : bytes;
    } catch (...) {
        // Out of memory for a huge file: unreadable as well.
        return std::nullopt;
    }
}

namespace {

std::atomic<unsigned> tempCounter{0};
// Names taken by stale files of an earlier process with this one's number are passed over.
constexpr int kTempAttempts = 100;

std::string Hex(unsigned long value) {
    char digits[2 * sizeof value + 1];
    const int n = std::snprintf(digits, sizeof digits, "%lx", value);
    return std::string(digits, static_cast<std::size_t>(n));
}

}  // namespace

// "~ts<process>-<n>.tmp" in the target's folder: a short name of its own rather than the
// target's name with a suffix, which has no room where the target's name is near the
// longest a folder entry may be.
fs::path TemporaryNameBeside(const fs::path& target, unsigned n) {
    std::string name = "~ts";
    name += Hex(file_write::ProcessId());
    name += '-';
    name += Hex(n);
    name += ".tmp";
    return target.parent_path() / name;
}

AtomicGameFile::AtomicGameFile(std::string_view name) {
    try {
        target_ = ResolveGameName(name);
        // A name that ends in a separator names a folder: no file is written under it.
        if (!target_.has_filename()) return;
        for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
            fs::path temp = TemporaryNameBeside(target_, tempCounter++);
            const file_write::Created created = file_write::CreateNew(temp, handle_);
            if (created == file_write::Created::Yes) {
                temp_ = std::move(temp);
                return;
            }
            if (created == file_write::Created::Failed) return;
        }
    } catch (...) {
        // No memory for the names: no file.
    }
}

AtomicGameFile::~AtomicGameFile() { Discard(); }

bool AtomicGameFile::Write(const void* bytes, std::size_t n) {
    if (handle_ == kNoHandle || failed_) return false;
    if (!file_write::WriteAll(handle_, bytes, n)) failed_ = true;
    return !failed_;
}

bool AtomicGameFile::Commit() {
    if (handle_ == kNoHandle || failed_) {
        Discard();
        return false;
    }
    // A delayed write error shows at the flush or the close; either keeps the target as it was.
    const std::intptr_t handle = handle_;
    handle_ = kNoHandle;
    if (!file_write::FlushAndClose(handle) || !file_write::Replace(temp_, target_)) {
        file_write::Remove(temp_);
        return false;
    }
    return true;
}

void AtomicGameFile::Discard() {
    if (handle_ == kNoHandle) return;
    file_write::Close(handle_);
    handle_ = kNoHandle;
    file_write::Remove(temp_);
}

bool WriteGameFileAtomic(std::string_view name, std::string_view bytes) {
    AtomicGameFile file(name);
    return file.IsOpen() && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

}  // namespace tess
