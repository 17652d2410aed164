// The archive file format: a 16-byte header and 272-byte directory entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace tess {

inline constexpr uint32_t kTreHeaderSize = 16;
inline constexpr uint32_t kTreEntrySize = 272;
inline constexpr std::size_t kTreNameSize = 256;
// Directory entries read at a time: a piece that stays in the processor's cache while its
// names are hashed.
inline constexpr uint32_t kTreEntriesARead = 960;

// One directory entry, as in the file.
struct TreEntry {
    uint32_t reservedA;
    uint32_t dataSize;
    uint32_t dataOffset;  // absolute file offset of the member's first byte
    uint32_t reservedB;
    char name[kTreNameSize];  // member path such as config\vdu.cfg; a damaged file may lack the NUL
};
static_assert(sizeof(TreEntry) == kTreEntrySize);

// The member name of an entry, never reaching past its 256-byte field.
std::string_view TreEntryName(const TreEntry& entry);

// A directory read from a file: every byte of every entry comes from the file, so the
// storage is never cleared first.
class TreDirectory {
  public:
    const TreEntry* data() const { return entries_.get(); }
    uint32_t size() const { return count_; }
    // NameHash<NameCase::Folded> of each entry's name, made while the entry was fresh from
    // the file; null once released.
    const uint32_t* foldedHashes() const { return hashes_.get(); }
    void ReleaseHashes() { hashes_.reset(); }

  private:
    friend bool ReadTreDirectory(std::FILE* file, TreDirectory& directory);
    struct Release {
        void operator()(TreEntry* p) const { ::operator delete(p); }
    };
    std::unique_ptr<TreEntry, Release> entries_;
    std::unique_ptr<uint32_t[]> hashes_;
    uint32_t count_ = 0;
};

// Reads the header and the whole directory of an open archive. False (and `directory`
// unchanged) when the header or the directory is short, when entryCount x 272 does not
// fit in the file, or when there is no memory for it.
bool ReadTreDirectory(std::FILE* file, TreDirectory& directory);

}  // namespace tess
