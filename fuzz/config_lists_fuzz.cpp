// The config\ data-file readers on arbitrary files inside the simulated host. The first
// byte picks the file, the rest is its text. Each reader must keep to its capacity, keep
// every stored name terminated and taken from the file, and leave the host copy and the
// lookups agreeing with what it stored.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "config_reader.h"
#include "damage_fonts.h"
#include "gun_convergence.h"
#include "host/address_table.h"
#include "hostsim/sim_host.h"
#include "object_lists.h"
#include "patch_table.h"
#include "score_texts.h"
#include "support/scratch_folder.h"
#include "vdu_map.h"

namespace {

using Check = void (*)(std::string_view file);

void Require(bool ok) {
    if (!ok) std::abort();
}

// A stored name is terminated inside its field and is a run of the file's bytes.
void RequireFromFile(const char* name, std::size_t field, std::string_view file) {
    const std::size_t n = strnlen(name, field);
    Require(n < field);
    Require(file.find(std::string_view(name, n)) != std::string_view::npos);
}

tess::sim::SimHost* gSim = nullptr;

void CheckVdu(std::string_view) {
    tess::LoadVduMap();
    const tess::VduMap& m = tess::VduMapTable();
    Require(m.count >= 0 && m.count <= tess::kVduMapCapacity);
    for (int i = 0; i < m.count; ++i) {
        const tess::VduMapEntry& e = m.entries[i];
        Require(e.id >= tess::kVduFirstId && e.id <= tess::kVduLastId);
        // The id's index byte routes it to the configured case; the first entry of an id wins.
        Require(gSim->Mem().Peek(tess::kVduCaseIndexTable + static_cast<uint32_t>(e.id - 1), 1)[0] ==
                tess::kVduCase);
        int first = 0;
        while (m.entries[first].id != e.id) ++first;
        Require(tess::FindVduValue(e.id) == m.entries[first].value);
    }
}

void CheckGuns(std::string_view) {
    tess::LoadGunConvergence();
    const tess::GunConvergenceState& g = tess::GunConvergence();
    Require(g.count >= 0 && g.count <= tess::kGunConvergenceCapacity);
    for (int i = 0; i < g.count; ++i) Require(tess::FindConvergenceAngle(g.entries[i].id) == 1);
}

void CheckPalx(std::string_view file) {
    tess::LoadPalxExclusions();
    const tess::ObjectLists& l = tess::ObjectListTables();
    Require(l.palxCount >= 0 && l.palxCount <= tess::kObjectListCapacity);
    for (int i = 0; i < l.palxCount; ++i) {
        RequireFromFile(l.PalxExclusions[i], tess::kPalxNameSize, file);
        Require(tess::IsPalxExcludedName(l.PalxExclusions[i]) == 1);
    }
}

void CheckMines(std::string_view) {
    tess::LoadMineIds();
    const tess::ObjectLists& l = tess::ObjectListTables();
    Require(l.mineCount >= 0 && l.mineCount <= tess::kObjectListCapacity);
    for (int i = 0; i < l.mineCount; ++i) Require(tess::IsMineId(l.MineIds[i]) == 1);
}

void CheckCorvettes(std::string_view) {
    tess::LoadCorvetteIds();
    const tess::ObjectLists& l = tess::ObjectListTables();
    Require(l.corvetteCount >= 0 && l.corvetteCount <= tess::kObjectListCapacity);
    for (int i = 0; i < l.corvetteCount; ++i) Require(tess::IsCorvetteId(l.CorvetteIds[i]) == 1);
}

void CheckSectors(std::string_view file) {
    tess::LoadSectorNames();
    const tess::ObjectLists& l = tess::ObjectListTables();
    Require(l.SectorNames.size() <= static_cast<std::size_t>(tess::kObjectListCapacity));
    for (const std::string& name : l.SectorNames) RequireFromFile(name.c_str(), tess::kObjectWordSize, file);
    std::error_code ec;
    std::filesystem::remove("debug.txt", ec);  // the reader appends to it every time
}

void CheckDamageFonts(std::string_view file) {
    tess::LoadDamageFonts();
    const tess::host::Addr names = tess::DamageFontNamesAddress();
    Require(names != 0);
    // The host's copies of the names, one field per slot from the first slot's address.
    const std::vector<uint8_t> copies =
        gSim->Mem().Peek(names, tess::kDamageFontNameSize * tess::kDamageFontSlots);
    for (int slot = 1; slot <= tess::kDamageFontSlots; ++slot) {
        const char* name = tess::DamageFontName(slot);
        RequireFromFile(name, tess::kDamageFontNameSize, file);
        // The host sees the same name at the slot's address.
        const uint8_t* copy = copies.data() + tess::kDamageFontNameSize * static_cast<std::size_t>(slot - 1);
        Require(std::memcmp(copy, name, std::strlen(name) + 1) == 0);
    }
}

void CheckScoreTexts(std::string_view file) {
    tess::LoadScoreTexts();
    const tess::ScoreTextTable& t = tess::ScoreTexts();
    Require(t.slot[0][0] == '\0');
    bool ended = false;
    for (int n = 1; n < tess::kScoreTextSlots; ++n) {
        const char* line = t.slot[n];
        // Nothing is stored past the line that ends the list.
        if (ended) Require(line[0] == '\0');
        RequireFromFile(line, tess::kScoreTextSize, file);
        Require(std::strchr(line, '\n') == nullptr);
        Require(tess::ScoreTextLine(n) == line);
        ended = ended || tess::IsEndWord(line);
    }
}

struct Reader {
    const char* path;  // the loose file the reader takes when no archive holds it
    Check check;
    void (*reset)();  // back to the state before the input; only the reader's own lists changed
};

constexpr Reader kReaders[] = {
    {"config/vdu.cfg", CheckVdu, tess::ResetVduMap},
    {"config/gun_conv.cfg", CheckGuns, tess::ResetGunConvergence},
    {"config/palx_dis.cfg", CheckPalx, tess::ResetObjectLists},
    {"config/mines.cfg", CheckMines, tess::ResetObjectLists},
    {"config/corvette.cfg", CheckCorvettes, tess::ResetObjectLists},
    {"config/sectors.cfg", CheckSectors, tess::ResetObjectLists},
    {"config/dam_vdu.cfg", CheckDamageFonts, tess::ResetDamageFonts},
    {"config/score_ex.txt", CheckScoreTexts, tess::ResetScoreTexts},
};

struct Setup {
    tess::sim::SimHost sim;
    std::vector<std::unique_ptr<tess::fuzz::KeptFile>> files;  // one per reader, in table order
    Setup() {
        tess::fuzz::EnterScratchFolder("tess_config_lists_fuzz");
        sim.SetRecordCalls(false);  // nothing looks at them; kept, they grow with every input
        std::filesystem::create_directories("config");
        for (const Reader& r : kReaders) files.push_back(std::make_unique<tess::fuzz::KeptFile>(r.path));
        gSim = &sim;
        tess::InstallDamageFontHooks();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    const std::size_t which = data[0] % std::size(kReaders);
    const Reader& r = kReaders[which];
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    setup.files[which]->Replace(file);
    r.check(file);
    // Back to the state before the input, so that no memory outlives it.
    r.reset();
    tess::Patches().Clear();
    setup.sim.Mem().ClearWrites();
    return 0;
}
