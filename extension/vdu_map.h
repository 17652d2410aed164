// config\vdu.cfg: VDU ids routed through one case of the host's VDU switch to a
// configured value.
#pragma once

#include <cstdint>

#include "host/frame.h"
#include "host/types.h"

namespace tess {

inline constexpr int kVduMapCapacity = 100;
inline constexpr host::Addr kVduCaseIndexTable = 0x4989dc;  // one byte per id, id n at + n - 1
inline constexpr host::Addr kVduJumpTable = 0x498964;
inline constexpr uint8_t kVduCase = 44;
inline constexpr host::Addr kVduCaseSlot = kVduJumpTable + 4 * kVduCase;  // 0x498a14
inline constexpr host::Addr kVduCaseNext = 0x497f91;
// Ids whose case-index byte lies inside the index table, before the case slot.
inline constexpr int32_t kVduFirstId = 1;
inline constexpr int32_t kVduLastId = static_cast<int32_t>(kVduCaseSlot - kVduCaseIndexTable);  // 56

struct VduMapEntry {
    int32_t id;
    int32_t value;
};

struct VduMap {
    VduMapEntry entries[kVduMapCapacity];
    int32_t count;
};

const VduMap& VduMapTable();

// Writes case slot 44, then reads the pairs and routes each listed id to case 44.
void LoadVduMap();

// The value of the first entry with that id; 0 when none.
int32_t FindVduValue(int32_t id);

// Entered through case slot 44 with the id in EAX; pushes its value, goes on at 0x497f91.
uint32_t VduCaseHandler(host::HostFrame& f);

void ResetVduMap();

}  // namespace tess
