// Archives (16-byte header, 272-byte directory entries), the archive registry with its
// lookup rule, and the host start-up hook that fills it and reads the data files.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame.h"
#include "tess/game_files.h"

namespace tess {

// ---- Archive file format ---------------------------------------------------------------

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

// ---- Registry ----------------------------------------------------------------------------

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

// Empties the registry. The game fills it once per process; tests start each case clean.
void ResetArchiveRegistry();

struct ArchiveHit {
    const ArchiveRecord* record;
    const TreEntry* entry;
};

// The first registered archive (registration order, then directory order) holding a
// member of that name, ASCII case ignored; priorities play no part.
std::optional<ArchiveHit> FindArchiveEntry(std::string_view name);

// The hit's archive opened "rb" and positioned at the member's first byte; null when it
// cannot be opened or positioned. The member is the next entry->dataSize bytes.
GameFile OpenArchiveMember(const ArchiveHit& hit);

// The member's bytes: never more than its dataSize, fewer when the file ends early.
// Text mode drops the CR of CR LF. Empty optional when the archive cannot be opened or read.
std::optional<std::string> ReadArchiveMember(const ArchiveHit& hit, bool text);

// ---- tess_1.cfg --------------------------------------------------------------------------

inline constexpr std::size_t kTess1WordSize = 20;  // 19 characters and the NUL

struct Tess1Line {
    char first[kTess1WordSize];
    char second[kTess1WordSize];
    int32_t number;
};

// The entries of a tess_1.cfg text, read as the host's "%s %s %d\n" scan reads it: a word,
// a word and a number, each after any white space (line ends count as blanks), up to (not
// including) the entry whose first word is exactly "end", or to the end of the text. A
// number that is not there is 0 and leaves the text for the next entry's first word; a
// missing second word is empty. An entry with a word of 20 characters or more is refused
// whole (its longest word goes to `refused`): cut, its name would open another file.
std::vector<Tess1Line> ParseTess1Config(std::string_view text, std::vector<std::string>* refused = nullptr);

// The integer at the start of a tess_1.cfg word (0800 and 800x are 800).
int32_t Tess1WordValue(const char* word);

// ---- Start-up ----------------------------------------------------------------------------

// Opens the host's archives, reads tess_1.cfg, registers its archives, installs the
// filter and the monitor it asks for, runs the eight data-file readers and the check.
void RunStartup();

// Writes the call form that enters StartupHook when the host starts up.
void InstallStartupHook();

// Entered by the call form at 0x43ac4e; returns to 0x43aca8.
uint32_t StartupHook(host::HostFrame& f);

// The debug log that names the tess_1.cfg entries start-up refused.
inline constexpr const char* kStartupLog = "ts_debug.txt";

// The number of the last "install mbm_monitor" line (kept, not used further).
int32_t MbmMonitorNumber();

}  // namespace tess
