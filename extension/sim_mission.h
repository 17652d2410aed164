// Recognising the simulator missions from the host's mission file name.
#pragma once

#include <cstdint>

namespace tess {

// 1, 2, 9 or 10 for the simulator missions s0, s1, s8 and s9; -1 for any other mission;
// 0 at load. Values above -1 count as a simulator mission.
extern int32_t SimMissionId;

// Sets SimMissionId from the host's mission file name (a null anywhere in the record
// chain counts as no simulator mission).
void DetectSimMission();

}  // namespace tess
