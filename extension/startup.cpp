#include "startup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive_registry.h"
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
#include "tess/game_files.h"
#include "tess1_config.h"
#include "vdu_map.h"

namespace tess {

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
        std::optional<TreDirectory> directory = ReadRegistrableArchive(line.second);
        const host::Addr name = directory ? names.Kept(line.second) : names.Passing(line.second);
        host::HostOpenArchive(name, static_cast<uint32_t>(line.number));
        if (directory) AddArchiveRecord(line.second, line.number, std::move(*directory));
    } else if (std::strcmp(line.first, "install") == 0) {
        if (std::strcmp(line.second, "no_folders") == 0) {
            InstallFolderFilter(line.number);
        } else if (std::strcmp(line.second, "mbm_monitor") == 0) {
            mbmMonitorNumber = line.number;
            InstallMbmMonitor();
        }
    }
}

// Refused entries go to the extension's debug log, shortened to a readable length; a file
// of noise would otherwise add a line per word at every start.
void LogRefusedWords(const std::vector<std::string>& words) {
    constexpr std::size_t kShown = 64;
    const std::size_t listed = std::min(words.size(), kMaxRefusedLogLines);
    for (std::size_t i = 0; i < listed; ++i) {
        GameFile log = OpenGameFile(kStartupLog, "at");
        if (!log) return;
        const std::string_view word = words[i];
        const std::string shown(word.substr(0, kShown));
        std::fprintf(log.get(), "tess_1.cfg: skipped an entry with a word over %zu characters: %s%s\n",
                     kTess1WordSize - 1, shown.c_str(), word.size() > kShown ? "..." : "");
    }
    if (words.size() > listed) {
        GameFile log = OpenGameFile(kStartupLog, "at");
        if (!log) return;
        std::fprintf(log.get(), "tess_1.cfg: skipped %zu more entries with a word over %zu characters\n",
                     words.size() - listed, kTess1WordSize - 1);
    }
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
        {
            // The list's names are matched against the folders as they stood when it was read.
            const GameNameBatch batch;
            for (const Tess1Line& line : ParseTess1Config(*text, &refused)) ApplyTess1Line(line, names);
        }
        LogRefusedWords(refused);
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
