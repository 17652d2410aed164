/*
 * Loads four word lists from config files into one shared ObjectLists record and patches host
 * branch sites so that their tests consult it. The loaders fill the record through ReadWordList,
 * whose callbacks index by the live count. The hooks ask IsPalxExcluded, IsMineId or IsCorvetteId
 * and turn each answer into the host address to resume at. ResetObjectLists zeroes the counts, so
 * a load after it starts the lists over.
 */
#include "object_lists.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "config_reader.h"
#include "host/memory.h"
#include "patch_forms.h"
#include "tess/game_files.h"

namespace tess {

namespace {

// At each site a push-ret is written, and the paired addresses are the two places its handler may
// send execution.
constexpr host::Addr kPalxSite = 0x4ae2c2;
constexpr host::Addr kPalxSkip = 0x4ae70c;  // the branch that leaves the ship without PALX
constexpr host::Addr kPalxKeep = 0x4ae2c8;
constexpr uint32_t kPalxShipField = 0x44;   // on ESI
constexpr uint32_t kShipNameField = 0x350;  // on the ship object
constexpr host::Addr kMineSite = 0x463ad6;
constexpr host::Addr kMinePath = 0x463ae8;
constexpr host::Addr kNotMinePath = 0x463ae4;

// The one shared table: the loaders write it, the tests and hooks read it, and ObjectListTables
// hands it out read-only.
ObjectLists lists{};

// Reads the single-word list of a data file; `store` takes each word before the end.
// False when the file could not be opened.
template <typename Store>
bool ReadWordList(const char* path, std::size_t wordSize, int32_t& count, Store store) {
    std::optional<std::string> text = ReadConfigFile(path, false);
    if (!text) return false;
    ConfigText words(*text);
    std::string word(wordSize, '\0');
    // Stops at 99 entries, at the first word NextWord cannot give, or at the end word; count is
    // not reset here, so a list that already holds entries grows from where it is.
    while (count < kObjectListCapacity) {
        if (!words.NextWord(word.data(), word.size()) || IsEndWord(word.c_str())) break;
        // store runs before ++count, so a callback that indexes by the same count it was given
        // writes the next free slot: with count 3 the word goes to entry 3 and count becomes 4.
        store(word.c_str());
        ++count;
    }
    return true;
}

// Only a to z are folded; true comes only when both strings reach NUL together, so "palx" matches
// "PALX" but not "palxa".
bool EqualIgnoringLetterCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

bool InList(const int32_t* ids, int32_t count, int32_t id) {
    for (int32_t i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

// One instance per site gives each push-ret its own handler address; the site's register holds the
// id, and the answer picks the listed or unlisted continuation.
template <int I>
uint32_t CorvetteTestHook(host::HostFrame& f) {
    const CorvetteSite& s = kCorvetteSites[I];
    return IsCorvetteId(static_cast<int32_t>(f.R(s.idRegister))) ? s.listed : s.notListed;
}

constexpr std::string_view kCorvetteHookNames[kCorvetteSiteCount] = {
    "CorvetteTestHook1", "CorvetteTestHook2", "CorvetteTestHook3", "CorvetteTestHook4", "CorvetteTestHook5",
    "CorvetteTestHook6", "CorvetteTestHook7", "CorvetteTestHook8", "CorvetteTestHook9", "CorvetteTestHook10",
};

template <int I>
constexpr PatchSite CorvetteHookSite() {
    return PushRetSite(kCorvetteSites[I].site, &CorvetteTestHook<I>, kCorvetteHookNames[I],
                       {kCorvetteSites[I].listed, kCorvetteSites[I].notListed});
}

}  // namespace

constexpr CorvetteSite kCorvetteSites[kCorvetteSiteCount] = {
    {0x491ba5, host::Reg::Eax, 0x491bc3, 0x491bbe}, {0x491c02, host::Reg::Eax, 0x491c20, 0x491c1b},
    {0x48b2fc, host::Reg::Eax, 0x48b492, 0x48b317}, {0x41ca5f, host::Reg::Eax, 0x41ca72, 0x41cda4},
    {0x498ed5, host::Reg::Eax, 0x498ee8, 0x498ee4}, {0x4a28a5, host::Reg::Eax, 0x4a28b4, 0x4a28c8},
    {0x4aeb62, host::Reg::Eax, 0x4aeb83, 0x4aeb7e}, {0x4aebc8, host::Reg::Eax, 0x4aebe9, 0x4aebe4},
    {0x498eb3, host::Reg::Eax, 0x498ec3, 0x498ebf}, {0x43a3b4, host::Reg::Ecx, 0x43a432, 0x43a3c3},
};

namespace {

// Only the PALX site also names a covered handler, PalxExclusionCovered.
constexpr std::array<PatchSite, 12> kObjectListHooksSites{{
    PushRetSite(kPalxSite, TESS_HANDLER(PalxExclusionHook), {kPalxKeep, kPalxSkip}, 0, &PalxExclusionCovered),
    CorvetteHookSite<0>(), CorvetteHookSite<1>(), CorvetteHookSite<2>(), CorvetteHookSite<3>(),
    CorvetteHookSite<4>(), CorvetteHookSite<5>(), CorvetteHookSite<6>(), CorvetteHookSite<7>(),
    CorvetteHookSite<8>(), CorvetteHookSite<9>(),
    PushRetSite(kMineSite, TESS_HANDLER(MineTestHook), {kNotMinePath, kMinePath}),
}};

}  // namespace

const ObjectLists& ObjectListTables() { return lists; }

void LoadPalxExclusions() {
    ReadWordList("config\\palx_dis.cfg", kPalxNameSize, lists.palxCount, [](const char* word) {
        std::snprintf(lists.PalxExclusions[lists.palxCount], kPalxNameSize, "%s", word);
    });
}

void LoadCorvetteIds() {
    ReadWordList("config\\corvette.cfg", kObjectWordSize, lists.corvetteCount,
                 [](const char* word) { lists.CorvetteIds[lists.corvetteCount] = WordToInt(word); });
}

void LoadSectorNames() {
    // Starts from the names already held, so the capacity check counts them; the callback appends,
    // so this count and the vector size rise together.
    int32_t count = static_cast<int32_t>(lists.SectorNames.size());
    if (!ReadWordList("config\\sectors.cfg", kObjectWordSize, count,
                      [](const char* word) { lists.SectorNames.emplace_back(word); }))
        return;
    // Logged only after a successful read; append mode adds one line per load, such as "3 Vega"
    // after three names ending in Vega.
    GameFile log = OpenGameFile("debug.txt", "a");
    if (!log) return;
    // An empty list names no sector; the text stands in for the missing name.
    const char* last = lists.SectorNames.empty() ? "(null)" : lists.SectorNames.back().c_str();
    std::fprintf(log.get(), "%i %s\n", count, last);
}

void LoadMineIds() {
    // Unlike the PALX and corvette loaders, this one empties its list first, so each load replaces
    // it.
    lists.mineCount = 0;
    ReadWordList("config\\mines.cfg", kObjectWordSize, lists.mineCount,
                 [](const char* word) { lists.MineIds[lists.mineCount] = WordToInt(word); });
}

int IsPalxExcludedName(const char* shipName) {
    for (int32_t i = 0; i < lists.palxCount; ++i)
        if (EqualIgnoringLetterCase(lists.PalxExclusions[i], shipName)) return 1;
    return 0;
}

int IsPalxExcluded(host::Addr ship) {
    host::HostMemory& m = host::Memory();
    // One character more than a listed name can hold: a longer host name matches none.
    std::string name = m.ReadCString(m.Read32(ship + kShipNameField), kPalxNameSize);
    return IsPalxExcludedName(name.c_str());
}

// Id 27 counts as a mine even when mines.cfg is empty or missing.
int IsMineId(int32_t id) { return id == kBuiltInMineId || InList(lists.MineIds, lists.mineCount, id) ? 1 : 0; }

int IsCorvetteId(int32_t id) { return InList(lists.CorvetteIds, lists.corvetteCount, id) ? 1 : 0; }

uint32_t PalxExclusionCovered(host::HostFrame& f) { return f.zf ? kPalxSkip : kPalxKeep; }

uint32_t PalxExclusionHook(host::HostFrame& f) {
    // Replays the covered jump first: with ZF set the name is never read, and only otherwise is
    // the ship pointer taken from ESI+0x44.
    if (PalxExclusionCovered(f) == kPalxSkip) return kPalxSkip;
    return IsPalxExcluded(host::Memory().Read32(f.esi + kPalxShipField)) ? kPalxSkip : kPalxKeep;
}

uint32_t MineTestHook(host::HostFrame& f) {
    return IsMineId(static_cast<int32_t>(f.eax)) ? kMinePath : kNotMinePath;
}

void InstallObjectListHooks() { WriteSites(kObjectListHooksSites); }

void ResetObjectLists() {
    // Only the PALX names are wiped; the id arrays keep old values, which InList ignores once the
    // counts are zero.
    lists.palxCount = lists.mineCount = lists.corvetteCount = 0;
    std::memset(lists.PalxExclusions, 0, sizeof lists.PalxExclusions);
    lists.SectorNames.clear();
}

}  // namespace tess
