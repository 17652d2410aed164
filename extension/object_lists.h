// Object lists from config\: ships without PALX, mine ids, corvette ids, sector names;
// and the hooks that consult the first three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/frame.h"
#include "host/types.h"

namespace tess {

inline constexpr int kObjectListCapacity = 99;
inline constexpr std::size_t kPalxNameSize = 255;  // 254 characters and the NUL
inline constexpr std::size_t kObjectWordSize = 256;
inline constexpr int32_t kBuiltInMineId = 27;

struct ObjectLists {
    char PalxExclusions[kObjectListCapacity][kPalxNameSize];
    int32_t palxCount;
    int32_t MineIds[kObjectListCapacity];
    int32_t mineCount;
    int32_t CorvetteIds[kObjectListCapacity];
    int32_t corvetteCount;
    std::vector<std::string> SectorNames;  // at most 99
};

const ObjectLists& ObjectListTables();

void LoadPalxExclusions();
void LoadCorvetteIds();
// Also appends "%i %s" (count, last name or "(null)") to debug.txt.
void LoadSectorNames();
void LoadMineIds();

// Case of a to z ignored, other bytes compared as they are.
int IsPalxExcludedName(const char* shipName);
// The ship object's name is the text its +0x350 field points to.
int IsPalxExcluded(host::Addr ship);
int IsMineId(int32_t id);
int IsCorvetteId(int32_t id);

// Push-rets to PalxExclusionHook, the ten corvette hooks and MineTestHook, in that order.
void InstallObjectListHooks();

// Site 0x4ae2c2.
uint32_t PalxExclusionHook(host::HostFrame& f);
// The host's jump that its push-ret covered: to 0x4ae70c when ZF is set, else on at 0x4ae2c8.
uint32_t PalxExclusionCovered(host::HostFrame& f);
// Site 0x463ad6.
uint32_t MineTestHook(host::HostFrame& f);

struct CorvetteSite {
    host::Addr site;
    host::Reg idRegister;
    host::Addr listed;
    host::Addr notListed;
};
inline constexpr int kCorvetteSiteCount = 10;
extern const CorvetteSite kCorvetteSites[kCorvetteSiteCount];

void ResetObjectLists();

}  // namespace tess
