// Reader of the shared archive format: a 16-byte header (u32 entryCount, 12 reserved
// bytes), entryCount directory entries of 272 bytes, member data anywhere after.
// Little-endian. Member names are matched exactly, with case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tess/game_files.h"
#include "tess/name_index.h"

namespace vkr {

constexpr size_t kTreHeaderSize = 16;
constexpr size_t kTreEntrySize = 272;
constexpr size_t kTreNameSize = 256;

struct TreHeader {
    uint32_t entryCount = 0;
    uint8_t headerReserved[12] = {};
};

struct TreEntry {
    uint32_t reservedA = 0;
    uint32_t dataSize = 0;
    uint32_t dataOffset = 0;
    uint32_t reservedB = 0;
    char name[kTreNameSize] = {};

    // The name up to its NUL, never beyond the field.
    std::string_view Name() const;
};
static_assert(sizeof(TreEntry) == kTreEntrySize, "directory entries are 272 bytes");

class TreArchive {
public:
    TreArchive() = default;
    ~TreArchive() = default;
    TreArchive(const TreArchive&) = delete;
    TreArchive& operator=(const TreArchive&) = delete;

    // Opens the archive (a game-folder name) and reads its header and directory.
    // False when it cannot be opened, or when the header or the directory is not
    // wholly inside the file; the reader is then closed.
    bool Open(const std::string& path);
    // The same for a file that is already open (positioned anywhere); takes it over.
    bool Open(tess::GameFile file);

    // Looks the member up by exact name. When found, positions the shared file at the
    // member's first byte and sets file and size; otherwise leaves them as they were.
    // The caller must not close the file and must finish one member before the next Find.
    bool Find(const std::string& name, std::FILE*& file, uint32_t& size);

    bool IsOpen() const { return file_ != nullptr; }
    uint32_t EntryCount() const { return header_.entryCount; }
    const TreHeader& Header() const { return header_; }
    std::span<const TreEntry> Directory() const { return {directory_.get(), header_.entryCount}; }

private:
    void Close();

    struct Release {
        void operator()(TreEntry* p) const { ::operator delete(p); }
    };

    TreHeader header_;
    // Filled from the file byte for byte, never cleared first.
    std::unique_ptr<TreEntry, Release> directory_;
    // Each name to its first entry.
    tess::FirstNameIndex<tess::NameCase::Exact, uint32_t> index_;
    tess::GameFile file_;
};

}  // namespace vkr
