#include "archive_registry.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "tess/text_case.h"

namespace tess {

namespace {

struct RegistryStore {
    ArchiveRegistry registry{};
    // Directories stay for the whole process; records point into these.
    std::array<std::vector<TreEntry>, kMaxArchives> directories;
};

RegistryStore& Store() {
    static RegistryStore store;
    return store;
}

}  // namespace

const ArchiveRegistry& Archives() { return Store().registry; }

// Everything RegisterArchive checks before it fills a record: the directory of an archive
// that will be registered, or nothing.
std::optional<std::vector<TreEntry>> ReadRegistrableArchive(const char* path) {
    if (Archives().archiveCount >= kMaxArchives || !path) return std::nullopt;
    // A name that does not fit the record would name another file once cut.
    if (strnlen(path, kArchivePathSize) >= kArchivePathSize) return std::nullopt;
    GameFile file = OpenGameFile(path, "rb");
    if (!file) return std::nullopt;
    std::vector<TreEntry> entries;
    if (!ReadTreDirectory(file.get(), entries)) return std::nullopt;
    return entries;
}

void AddArchiveRecord(const char* path, int32_t priority, std::vector<TreEntry> entries) {
    RegistryStore& store = Store();
    ArchiveRegistry& reg = store.registry;
    std::vector<TreEntry>& directory = store.directories[static_cast<size_t>(reg.archiveCount)];
    directory = std::move(entries);
    ArchiveRecord& rec = reg.records[static_cast<size_t>(reg.archiveCount)];
    std::memset(rec.path, 0, sizeof rec.path);
    std::memcpy(rec.path, path, strnlen(path, kArchivePathSize - 1));
    rec.priority = priority;
    rec.entryCount = static_cast<uint32_t>(directory.size());
    rec.directory = directory.data();
    ++reg.archiveCount;
}

bool RegisterArchive(const char* path, int32_t priority) {
    std::optional<std::vector<TreEntry>> entries = ReadRegistrableArchive(path);
    if (!entries) return false;
    AddArchiveRecord(path, priority, std::move(*entries));
    return true;
}

void ResetArchiveRegistry() {
    RegistryStore& store = Store();
    store.registry = ArchiveRegistry{};
    for (auto& d : store.directories) std::vector<TreEntry>().swap(d);
}

std::optional<ArchiveHit> FindArchiveEntry(std::string_view name) {
    const ArchiveRegistry& reg = Archives();
    for (int r = 0; r < reg.archiveCount; ++r) {
        const ArchiveRecord& rec = reg.records[static_cast<size_t>(r)];
        for (uint32_t i = 0; i < rec.entryCount; ++i)
            if (EqualNoCase(TreEntryName(rec.directory[i]), name)) return ArchiveHit{&rec, &rec.directory[i]};
    }
    return std::nullopt;
}

GameFile OpenArchiveMember(const ArchiveHit& hit) {
    GameFile file = OpenGameFile(hit.record->path, "rb");
    if (!file) return nullptr;
    // A seek past the end is allowed and reads nothing, as the end itself would. The offset
    // is 32 bits unsigned and long may be 32 bits signed: one long cannot hold is taken as
    // the end.
    const uint32_t offset = hit.entry->dataOffset;
    const bool fits = uint64_t{offset} <= static_cast<uint64_t>(std::numeric_limits<long>::max());
    if (fits ? std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0
             : std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    return file;
}

std::optional<std::string> ReadArchiveMember(const ArchiveHit& hit, bool text) {
    GameFile file = OpenArchiveMember(hit);
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    uint32_t left = hit.entry->dataSize;
    while (left > 0) {
        const size_t want = std::min<size_t>(left, sizeof buffer);
        const size_t got = std::fread(buffer, 1, want, file.get());
        bytes.append(buffer, got);
        if (got < want) break;
        left -= static_cast<uint32_t>(got);
    }
    // A short member is what there is; a failed read (a folder in place of the archive)
    // is an archive that cannot be read.
    if (std::ferror(file.get())) return std::nullopt;
    return text ? DropCrOfCrLf(bytes) : bytes;
}

}  // namespace tess
