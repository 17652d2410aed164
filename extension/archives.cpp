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
#include "tess/text_case.h"
#include "vdu_map.h"

namespace tess {

namespace {

struct RegistryStore {
    ArchiveRegistry registry{};
    // Directories stay for the whole process; records point into these.
    std::array<std::unique_ptr<TreEntry[]>, kMaxArchives> directories;
};

RegistryStore& Store() {
    static RegistryStore store;
    return store;
}

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::string_view TreEntryName(const TreEntry& entry) {
    return std::string_view(entry.name, strnlen(entry.name, kTreNameSize));
}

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
        std::memcpy(e.name, raw + 16, kTreNameSize);
    }
    directory = std::move(entries);
    return true;
}

const ArchiveRegistry& Archives() { return Store().registry; }

namespace {

// Everything RegisterArchive checks before it fills a record: the directory of an archive
// that will be registered, or nothing.
std::optional<std::vector<TreEntry>> ReadRegistrable(const char* path) {
    if (Archives().archiveCount >= kMaxArchives || !path) return std::nullopt;
    // A name that does not fit the record would name another file once cut.
    if (strnlen(path, kArchivePathSize) >= kArchivePathSize) return std::nullopt;
    GameFile file = OpenGameFile(path, "rb");
    if (!file) return std::nullopt;
    std::vector<TreEntry> entries;
    if (!ReadTreDirectory(file.get(), entries)) return std::nullopt;
    return entries;
}

void AddRecord(const char* path, int32_t priority, const std::vector<TreEntry>& entries) {
    RegistryStore& store = Store();
    ArchiveRegistry& reg = store.registry;
    auto directory = std::make_unique<TreEntry[]>(entries.size());
    std::copy(entries.begin(), entries.end(), directory.get());
    ArchiveRecord& rec = reg.records[static_cast<size_t>(reg.archiveCount)];
    std::memset(rec.path, 0, sizeof rec.path);
    std::memcpy(rec.path, path, strnlen(path, kArchivePathSize - 1));
    rec.priority = priority;
    rec.entryCount = static_cast<uint32_t>(entries.size());
    rec.directory = directory.get();
    store.directories[static_cast<size_t>(reg.archiveCount)] = std::move(directory);
    ++reg.archiveCount;
}

}  // namespace

bool RegisterArchive(const char* path, int32_t priority) {
    std::optional<std::vector<TreEntry>> entries = ReadRegistrable(path);
    if (!entries) return false;
    AddRecord(path, priority, *entries);
    return true;
}

void ResetArchiveRegistry() {
    RegistryStore& store = Store();
    store.registry = ArchiveRegistry{};
    for (auto& d : store.directories) d.reset();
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
    if (std::fseek(file.get(), static_cast<long>(hit.entry->dataOffset), SEEK_SET) != 0) return nullptr;
    return file;
}

std::optional<std::string> ReadArchiveMember(const ArchiveHit& hit, bool text) {
    GameFile file = OpenArchiveMember(hit);
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    uint32_t left = hit.entry->dataSize;
    while (left > 0) {
        size_t want = std::min<size_t>(left, sizeof buffer);
        size_t got = std::fread(buffer, 1, want, file.get());
        bytes.append(buffer, got);
        if (got < want) break;
        left -= static_cast<uint32_t>(got);
    }
    // A short member is what there is; a failed read (a folder in place of the archive)
    // is an archive that cannot be read.
    if (std::ferror(file.get())) return std::nullopt;
    return text ? DropCrOfCrLf(bytes) : bytes;
}

// ---- tess_1.cfg --------------------------------------------------------------------------

namespace {

// The text as the host's "%s %s %d\n" scan sees it: words and numbers after any white
// space, line ends no different from blanks.
class Tess1Scanner {
  public:
    explicit Tess1Scanner(std::string_view text) : text_(text) {}

    // The next word, or an empty view at the end of the text.
    std::string_view Word() {
        SkipSpace();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsConfigSpace(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // An optional sign and decimal digits, consumed only when there is at least one digit;
    // otherwise nothing is consumed and the text stays for the next word. Saturates at the
    // 32-bit range.
    std::optional<int32_t> Number() {
        SkipSpace();
        std::size_t p = pos_;
        const bool negative = p < text_.size() && text_[p] == '-';
        if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
        const std::size_t digits = p;
        int64_t value = 0;
        for (; p < text_.size() && text_[p] >= '0' && text_[p] <= '9'; ++p)
            value = std::min<int64_t>(value * 10 + (text_[p] - '0'), int64_t(INT32_MAX) + 1);
        if (p == digits) return std::nullopt;
        pos_ = p;
        if (negative) value = -value;
        return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
    }

    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }

  private:
    void SkipSpace() {
        while (pos_ < text_.size() && IsConfigSpace(text_[pos_])) ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool CopyWord(std::string_view word, char (&out)[kTess1WordSize]) {
    if (word.size() >= kTess1WordSize) return false;
    if (!word.empty()) std::memcpy(out, word.data(), word.size());
    out[word.size()] = '\0';
    return true;
}

}  // namespace

std::vector<Tess1Line> ParseTess1Config(std::string_view text, std::vector<std::string>* refused) {
    std::vector<Tess1Line> lines;
    Tess1Scanner scan(text);
    while (!scan.AtEnd()) {
        const std::string_view first = scan.Word();
        const std::string_view second = scan.Word();
        const std::optional<int32_t> number = scan.Number();
        Tess1Line l{};
        l.number = number.value_or(0);
        if (!CopyWord(first, l.first) || !CopyWord(second, l.second)) {
            // Cut, the name would open and register another file.
            if (refused) refused->emplace_back(first.size() >= kTess1WordSize ? first : second);
            continue;
        }
        if (std::strcmp(l.first, "end") == 0) break;
        lines.push_back(l);
    }
    return lines;
}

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

// Names the host is handed. The host's own archives and the registered ones get a copy for
// the whole process; every other name goes through one buffer that each line reuses (the
// host's own start-up hands it a reused buffer too), so that a long tess_1.cfg cannot use
// the extension's image up.
class HostNames {
  public:
    host::Addr Kept(const char* name) { return host::Image().AllocateString(name); }
    host::Addr Passing(const char* name) {
        if (scratch_ == 0) scratch_ = host::Image().Allocate(kTess1WordSize, 1);
        const std::size_t length = strnlen(name, kTess1WordSize - 1);
        char buffer[kTess1WordSize] = {};
        std::memcpy(buffer, name, length);
        if (scratch_ != 0) host::Memory().WriteBytes(scratch_, buffer, sizeof buffer);
        return scratch_;
    }

  private:
    host::Addr scratch_ = 0;
};

void ApplyTess1Line(const Tess1Line& line, HostNames& names) {
    int32_t width = host::Memory().ReadI32(host::HostScreenWidth);
    if (std::strcmp(line.first, "all") == 0 || Tess1WordValue(line.first) == width) {
        // Nothing to open: the host would be handed an empty name.
        if (line.second[0] == '\0') return;
        const std::optional<std::vector<TreEntry>> entries = ReadRegistrable(line.second);
        const host::Addr name = entries ? names.Kept(line.second) : names.Passing(line.second);
        host::HostOpenArchive(name, static_cast<uint32_t>(line.number));
        if (entries) AddRecord(line.second, line.number, *entries);
    } else if (std::strcmp(line.first, "install") == 0) {
        if (std::strcmp(line.second, "no_folders") == 0) {
            InstallFolderFilter(line.number);
        } else if (std::strcmp(line.second, "mbm_monitor") == 0) {
            mbmMonitorNumber = line.number;
            InstallMbmMonitor();
        }
    }
}

// Refused entries go to the extension's debug log, shortened to a readable length.
void LogRefusedWord(std::string_view word) {
    constexpr std::size_t kShown = 64;
    GameFile log = OpenGameFile(kStartupLog, "at");
    if (!log) return;
    const std::string shown(word.substr(0, kShown));
    std::fprintf(log.get(), "tess_1.cfg: skipped an entry with a word over %zu characters: %s%s\n",
                 kTess1WordSize - 1, shown.c_str(), word.size() > kShown ? "..." : "");
}

constexpr std::array<PatchSite, 1> kStartupHookSites{{
    CallSite(kStartupHookSite, kStartupHookReturn, TESS_HANDLER(StartupHook)),
}};

}  // namespace

int32_t MbmMonitorNumber() { return mbmMonitorNumber; }

void RunStartup() {
    HostNames names;
    for (const HostArchive& a : kHostArchives) host::HostOpenArchive(names.Kept(a.name), a.number);

    if (std::optional<std::string> text = ReadGameFile("tess_1.cfg", true)) {
        std::vector<std::string> refused;
        for (const Tess1Line& line : ParseTess1Config(*text, &refused)) ApplyTess1Line(line, names);
        for (const std::string& word : refused) LogRefusedWord(word);
    }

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

uint32_t StartupHook(host::HostFrame& f) {
    RunStartup();
    return f.Ret();
}

void InstallStartupHook() { WriteSites(kStartupHookSites); }

}  // namespace tess
