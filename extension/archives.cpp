/*
 * Keeps a process-wide registry of TRE archives, finds and reads their members by name, parses
 * tess_1.cfg and runs start-up. Each record's directory pointer points into an array that the
 * store owns, so the records and those arrays are filled and cleared together. At start-up the
 * fixed host archives are opened through the host only. Then each tess_1.cfg line either opens and
 * registers an archive or installs a feature, and only after that do the loaders that search the
 * registry run.
 */
#include "archives.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "config_reader.h"
#include "damage_fonts.h"
#include "folder_filter.h"
#include "gun_convergence.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/memory.h"
#include "host/routines.h"
#include "object_lists.h"
#include "patch_forms.h"
#include "score_texts.h"
#include "sim_check.h"
#include "vdu_map.h"

namespace tess {

namespace {

// The records hold raw pointers into `directories`, so a slot there must outlive the record that
// points at it.
struct RegistryStore {
    ArchiveRegistry registry{};
    // Directories stay for the whole process; records point into these.
    std::array<std::unique_ptr<TreEntry[]>, kMaxArchives> directories;
};

RegistryStore& Store() {
    static RegistryStore store;
    return store;
}

// Bytes 01 02 00 00 give 0x0201, which is 513.
uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Folds only ASCII A–Z, so "Data.TRE" equals "data.tre", while bytes above 127 must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string_view TreEntryName(const TreEntry& entry) {
    return std::string_view(entry.name, strnlen(entry.name, kTreNameSize));
}

// The header's count is checked against the file's size before anything is allocated, so a damaged
// count cannot ask for a huge vector. `directory` is assigned only on success and stays untouched
// on every failure.
bool ReadTreDirectory(std::FILE* file, std::vector<TreEntry>& directory) {
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return false;
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    unsigned char header[kTreHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return false;
    uint32_t count = LittleEndian32(header);
    uint64_t need = uint64_t(kTreHeaderSize) + uint64_t(count) * kTreEntrySize;
    if (need > static_cast<uint64_t>(end)) return false;
    std::vector<TreEntry> entries(count);
    for (TreEntry& e : entries) {
        unsigned char raw[kTreEntrySize];
        if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return false;
        e.reservedA = LittleEndian32(raw);
        e.dataSize = LittleEndian32(raw + 4);
        e.dataOffset = LittleEndian32(raw + 8);
        e.reservedB = LittleEndian32(raw + 12);
        // The name is copied raw and may fill all kTreNameSize bytes with no terminator.
        // TreEntryName bounds it with strnlen.
        std::memcpy(e.name, raw + 16, kTreNameSize);
    }
    directory = std::move(entries);
    return true;
}

const ArchiveRegistry& Archives() { return Store().registry; }

// Fills a record only after the whole directory has been read. The path is under 200 characters,
// so the memset leaves a terminator after it.
bool RegisterArchive(const char* path, int32_t priority) {
    RegistryStore& store = Store();
    ArchiveRegistry& reg = store.registry;
    if (reg.archiveCount >= kMaxArchives || !path) return false;
    // A name that does not fit the record would name another file once cut.
    size_t length = strnlen(path, kArchivePathSize);
    if (length >= kArchivePathSize) return false;
    GameFile file = OpenGameFile(path, "rb");
    if (!file) return false;
    std::vector<TreEntry> entries;
    if (!ReadTreDirectory(file.get(), entries)) return false;
    // Moves the entries into an array owned by the store so that rec.directory keeps a fixed
    // address.
    auto directory = std::make_unique<TreEntry[]>(entries.size());
    std::copy(entries.begin(), entries.end(), directory.get());
    ArchiveRecord& rec = reg.records[static_cast<size_t>(reg.archiveCount)];
    std::memset(rec.path, 0, sizeof rec.path);
    std::memcpy(rec.path, path, length);
    rec.priority = priority;
    rec.entryCount = static_cast<uint32_t>(entries.size());
    rec.directory = directory.get();
    // The pointer was taken before this move, and moving a unique_ptr keeps the array's address,
    // so rec.directory stays valid.
    store.directories[static_cast<size_t>(reg.archiveCount)] = std::move(directory);
    ++reg.archiveCount;
    return true;
}

void ResetArchiveRegistry() {
    RegistryStore& store = Store();
    store.registry = ArchiveRegistry{};
    // The registry is emptied first, so no record still points at the arrays freed here.
    for (auto& d : store.directories) d.reset();
}

std::optional<ArchiveHit> FindArchiveEntry(std::string_view name) {
    const ArchiveRegistry& reg = Archives();
    // Scans in registration order, then directory order, and returns the first match. Priority is
    // never consulted.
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
    // The offset is 32 bits unsigned and long may be 32 bits signed: an offset past the
    // file's end is taken as its end, where a read finds nothing.
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return nullptr;
    const long size = std::ftell(file.get());
    if (size < 0) return nullptr;
    const uint64_t at = std::min<uint64_t>(hit.entry->dataOffset, static_cast<uint64_t>(size));
    if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0) return nullptr;
    return file;
}

std::optional<std::string> ReadArchiveMember(const ArchiveHit& hit, bool text) {
    GameFile file = OpenArchiveMember(hit);
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    uint32_t left = hit.entry->dataSize;
    // Reads in chunks of 4096 bytes. A short read ends the loop, and the bytes read so far are
    // returned.
    while (left > 0) {
        size_t want = std::min<size_t>(left, sizeof buffer);
        size_t got = std::fread(buffer, 1, want, file.get());
        bytes.append(buffer, got);
        if (got < want) break;
        left -= static_cast<uint32_t>(got);
    }
    return text ? DropCrOfCrLf(bytes) : bytes;
}

// ---- tess_1.cfg --------------------------------------------------------------------------

namespace {

// Cuts the word to kTess1WordSize - 1 bytes and always writes a terminator, even for an empty
// word.
void CopyWord(std::string_view word, char (&out)[kTess1WordSize]) {
    std::size_t n = std::min(word.size(), kTess1WordSize - 1);
    if (n != 0) std::memcpy(out, word.data(), n);
    out[n] = '\0';
}

}  // namespace

// Splits each line into at most three words separated by config spaces and ignores any further
// words. Blank lines are skipped, and a line whose first word is "end" stops parsing. A missing
// second word stays empty, and the number stays 0 unless there is a third word.
std::vector<Tess1Line> ParseTess1Config(std::string_view text) {
    std::vector<Tess1Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;

        std::string_view words[3];
        int count = 0;
        for (std::size_t i = 0; i < line.size() && count < 3;) {
            while (i < line.size() && IsConfigSpace(line[i])) ++i;
            std::size_t start = i;
            while (i < line.size() && !IsConfigSpace(line[i])) ++i;
            if (i > start) words[count++] = line.substr(start, i - start);
        }
        if (count == 0) continue;
        Tess1Line l{};
        CopyWord(words[0], l.first);
        CopyWord(words[1], l.second);
        if (count == 3) {
            char number[kTess1WordSize];
            CopyWord(words[2], number);
            l.number = WordToInt(number);
        }
        if (std::strcmp(l.first, "end") == 0) break;
        lines.push_back(l);
    }
    return lines;
}

// "1024x768" gives 1024, and a run of digits past INT32_MAX is held at INT32_MAX.
int32_t Tess1WordValue(const char* word) {
    // Leading decimal digits only: "all" and "install" are 0, never a width.
    int64_t value = 0;
    for (const char* p = word; *p >= '0' && *p <= '9'; ++p) value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
    return static_cast<int32_t>(value);
}

// ---- Start-up ----------------------------------------------------------------------------

namespace {

constexpr host::Addr kStartupHookSite = 0x43ac4e;
constexpr host::Addr kStartupHookReturn = 0x43aca8;

struct HostArchive {
    const char* name;
    uint32_t number;
};
constexpr HostArchive kHostArchives[] = {
    {"mission.tre", 2}, {"data.tre", 1}, {"speech.tre", 1}, {"ifcomms.tre", 1}, {"silence.tre", 2}, {"music.tre", 1},
};

int32_t mbmMonitorNumber = 0;

// The host gets a copy of the name allocated in its own image, not the caller's pointer.
void OpenThroughHost(const char* name, int32_t number) {
    host::HostOpenArchive(host::Image().AllocateString(name), static_cast<uint32_t>(number));
}

// A line whose first word is "all", or whose number matches the host's screen width, both opens
// its archive through the host and registers it. With a width of 800, "800 foo.tre 2" does both
// with number 2. Lines starting with "install" select a feature by their second word, and any
// other line does nothing.
void ApplyTess1Line(const Tess1Line& line) {
    int32_t width = host::Memory().ReadI32(host::HostScreenWidth);
    if (std::strcmp(line.first, "all") == 0 || Tess1WordValue(line.first) == width) {
        OpenThroughHost(line.second, line.number);
        RegisterArchive(line.second, line.number);
    } else if (std::strcmp(line.first, "install") == 0) {
        if (std::strcmp(line.second, "no_folders") == 0) {
            InstallFolderFilter(line.number);
        } else if (std::strcmp(line.second, "mbm_monitor") == 0) {
            mbmMonitorNumber = line.number;
            InstallMbmMonitor();
        }
    }
}

// Turns the call at the start-up site into a call to StartupHook, which then returns to
// kStartupHookReturn.
constexpr std::array<PatchSite, 1> kStartupHookSites{{
    CallSite(kStartupHookSite, kStartupHookReturn, TESS_HANDLER(StartupHook)),
}};

}  // namespace

int32_t MbmMonitorNumber() { return mbmMonitorNumber; }

// The host archives are only opened through the host, so FindArchiveEntry never sees them. Only
// the tess_1.cfg lines register archives.
void RunStartup() {
    for (const HostArchive& a : kHostArchives) OpenThroughHost(a.name, static_cast<int32_t>(a.number));

    if (std::optional<std::string> text = ReadGameFile("tess_1.cfg", true))
        for (const Tess1Line& line : ParseTess1Config(*text)) ApplyTess1Line(line);

    // Fixed order: later readers and the check rely on the archives being registered.
    LoadVduMap();
    LoadGunConvergence();
    LoadPalxExclusions();
    LoadCorvetteIds();
    LoadSectorNames();
    LoadScoreTexts();
    LoadDamageFonts();
    LoadMineIds();
    CheckSimArchive();
}

// Runs the whole start-up inside the hooked call and then returns through the frame.
uint32_t StartupHook(host::HostFrame& f) {
    RunStartup();
    return f.Ret();
}

// Writes the start-up call site into the host, after which RunStartup runs when the host reaches
// that site.
void InstallStartupHook() { WriteSites(kStartupHookSites); }

}  // namespace tess
