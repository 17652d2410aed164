// The archive file format: a 16-byte header and 272-byte directory entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace tess {

inline constexpr uint32_t kTreHeaderSize = 16;
inline constexpr uint32_t kTreEntrySize = 272;
inline constexpr std::size_t kTreNameSize = 256;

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

// Reads the header and the whole directory of an open archive. False (and `directory`
// unchanged) when the header or the directory is short, or when entryCount x 272 does
// not fit in the file.
bool ReadTreDirectory(std::FILE* file, std::vector<TreEntry>& directory);

}  // namespace tess
