// The archive registry with its lookup rule, and reading the members it finds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tess/game_files.h"
#include "tre_format.h"

namespace tess {

inline constexpr int kMaxArchives = 200;
inline constexpr std::size_t kArchivePathSize = 200;

struct ArchiveRecord {
    char path[kArchivePathSize];  // as registered, at most 199 characters
    int32_t priority;             // the number from tess_1.cfg
    uint32_t entryCount;
    const TreEntry* directory;    // entryCount entries, kept for the whole process
};

struct ArchiveRegistry {
    std::array<ArchiveRecord, kMaxArchives> records;
    int archiveCount;
};

// The process-wide registry (read-only for its users).
const ArchiveRegistry& Archives();

// Appends a record when the archive can be read whole; true when it was registered.
// The 201st and later archives, names of 200 characters or more, unreadable files and
// damaged directories are not registered.
bool RegisterArchive(const char* path, int32_t priority);

// The two halves of RegisterArchive, for start-up, which must know before it calls the
// host whether a name will be registered: the directory of an archive that would be
// registered now (or nothing), and the record made from it.
std::optional<TreDirectory> ReadRegistrableArchive(const char* path);
void AddArchiveRecord(const char* path, int32_t priority, TreDirectory directory);

// Empties the registry. The game fills it once per process; tests start each case clean.
void ResetArchiveRegistry();

struct ArchiveHit {
    const ArchiveRecord* record;
    const TreEntry* entry;
};

// The first registered archive (registration order, then directory order) holding a
// member of that name, ASCII case ignored; priorities play no part.
std::optional<ArchiveHit> FindArchiveEntry(std::string_view name);

// The next member of that name after `hit`, in the same order; for a reader that passes
// over an archive it cannot open.
std::optional<ArchiveHit> FindNextArchiveEntry(std::string_view name, const ArchiveHit& hit);

// The hit's archive opened "rb" and positioned at the member's first byte; null when it
// cannot be opened or positioned. The member is the next entry->dataSize bytes.
GameFile OpenArchiveMember(const ArchiveHit& hit);

// The member's bytes: never more than its dataSize, fewer when the file ends early.
// Text mode drops the CR of CR LF. Empty optional when the archive cannot be opened or read.
std::optional<std::string> ReadArchiveMember(const ArchiveHit& hit, bool text);

}  // namespace tess
