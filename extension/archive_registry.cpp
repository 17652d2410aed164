#include "archive_registry.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "tess/name_index.h"
#include "tess/text_case.h"

namespace tess {

namespace {

// A member by its place: record, then entry within its directory.
struct MemberPlace {
    uint32_t record;
    uint32_t entry;
};

struct RegistryStore {
    ArchiveRegistry registry{};
    // Directories stay for the whole process; records point into these.
    std::array<TreDirectory, kMaxArchives> directories;
    // Every member name, folded, to the first member of that name in look-up order.
    FirstNameIndex<NameCase::Folded, MemberPlace> index;

    const TreEntry& Entry(MemberPlace p) const { return registry.records[p.record].directory[p.entry]; }
};

RegistryStore& Store() {
    static RegistryStore store;
    return store;
}

}  // namespace

const ArchiveRegistry& Archives() { return Store().registry; }

// Everything RegisterArchive checks before it fills a record: the directory of an archive
// that will be registered, or nothing.
std::optional<TreDirectory> ReadRegistrableArchive(const char* path) {
    if (Archives().archiveCount >= kMaxArchives || !path) return std::nullopt;
    // A name that does not fit the record would name another file once cut.
    if (strnlen(path, kArchivePathSize) >= kArchivePathSize) return std::nullopt;
    GameFile file = OpenGameFile(path, "rb");
    if (!file) return std::nullopt;
    TreDirectory directory;
    if (!ReadTreDirectory(file.get(), directory)) return std::nullopt;
    // Room in the index now, so that a record once added is wholly found.
    if (!Store().index.Reserve(directory.size())) return std::nullopt;
    return directory;
}

void AddArchiveRecord(const char* path, int32_t priority, TreDirectory directory) {
    RegistryStore& store = Store();
    ArchiveRegistry& reg = store.registry;
    if (reg.archiveCount >= kMaxArchives) return;
    // A record whose members the index cannot take is not registered: half found is worse.
    if (!store.index.Reserve(directory.size())) return;
    const auto r = static_cast<uint32_t>(reg.archiveCount);
    store.directories[r] = std::move(directory);
    const TreDirectory& kept = store.directories[r];
    ArchiveRecord& rec = reg.records[r];
    std::memset(rec.path, 0, sizeof rec.path);
    std::memcpy(rec.path, path, strnlen(path, kArchivePathSize - 1));
    rec.priority = priority;
    rec.entryCount = kept.size();
    rec.directory = kept.data();
    ++reg.archiveCount;
    // Records are added in look-up order, so the first member of a name keeps its slot.
    auto nameOf = [&store](MemberPlace p) { return TreEntryName(store.Entry(p)); };
    if (const uint32_t* hashes = kept.foldedHashes()) {
        constexpr uint32_t kAhead = 16;
        for (uint32_t i = 0; i < rec.entryCount; ++i) {
            if (i + kAhead < rec.entryCount) store.index.Prefetch(hashes[i + kAhead]);
            store.index.AddHashed(hashes[i], MemberPlace{r, i}, nameOf);
        }
    } else {
        for (uint32_t i = 0; i < rec.entryCount; ++i)
            store.index.Add(TreEntryName(rec.directory[i]), MemberPlace{r, i}, nameOf);
    }
    store.directories[r].ReleaseHashes();
}

bool RegisterArchive(const char* path, int32_t priority) {
    std::optional<TreDirectory> directory = ReadRegistrableArchive(path);
    if (!directory) return false;
    AddArchiveRecord(path, priority, std::move(*directory));
    return true;
}

void ResetArchiveRegistry() {
    RegistryStore& store = Store();
    store.registry = ArchiveRegistry{};
    for (auto& d : store.directories) d = TreDirectory();
    store.index.Clear();
}

std::optional<ArchiveHit> FindArchiveEntry(std::string_view name) {
    const RegistryStore& store = Store();
    auto nameOf = [&store](MemberPlace p) { return TreEntryName(store.Entry(p)); };
    const std::optional<MemberPlace> place = store.index.Find(name, nameOf);
    if (!place) return std::nullopt;
    const ArchiveRecord& rec = store.registry.records[place->record];
    return ArchiveHit{&rec, &rec.directory[place->entry]};
}

std::optional<ArchiveHit> FindNextArchiveEntry(std::string_view name, const ArchiveHit& hit) {
    const ArchiveRegistry& reg = Archives();
    const ArchiveRecord* first = reg.records.data();
    if (hit.record < first || hit.record >= first + reg.archiveCount) return std::nullopt;
    uint32_t from = static_cast<uint32_t>(hit.entry - hit.record->directory) + 1;
    for (auto r = static_cast<int>(hit.record - first); r < reg.archiveCount; ++r, from = 0) {
        const ArchiveRecord& rec = reg.records[static_cast<size_t>(r)];
        for (uint32_t i = from; i < rec.entryCount; ++i)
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
