/*
 * Follows the host's mission record chain to the mission file name and sets SimMissionId when that
 * name is one of the four simulator missions.
 */
#include "sim_mission.h"

#include <cstddef>
#include <string>

#include "host/addresses.h"
#include "host/memory.h"
#include "tess/text_case.h"

namespace tess {

int32_t SimMissionId = 0;

namespace {

// Mission record -> +4 -> record -> +0x10 -> file name.
constexpr uint32_t kMissionRecordInner = 0x04;
constexpr uint32_t kMissionRecordName = 0x10;
constexpr std::size_t kMaxMissionName = 260;

}  // namespace

void DetectSimMission() {
    host::HostMemory& mem = host::Memory();
    // Set before any read, so each early return and any name that does not match leaves -1.
    SimMissionId = -1;
    const host::Addr record = mem.Read32(host::HostMissionRecord);
    if (record == 0) return;
    const host::Addr inner = mem.Read32(record + kMissionRecordInner);
    if (inner == 0) return;
    const host::Addr nameAddr = mem.Read32(inner + kMissionRecordName);
    if (nameAddr == 0) return;
    const std::string name = mem.ReadCString(nameAddr, kMaxMissionName);
    static constexpr const char* kSimMissions[] = {"s0.mis", "s1.mis", "s8.mis", "s9.mis"};
    for (const char* sim : kSimMissions) {
        if (EqualNoCase(name, sim)) {
            // The digit after the 's' plus one, so s8.mis gives 8 + 1 = 9 and s0.mis gives 1.
            SimMissionId = name[1] - '0' + 1;
            return;
        }
    }
}

}  // namespace tess
