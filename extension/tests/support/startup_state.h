// Test support: every table that start-up fills, emptied, so each test starts as the
// process did at load.
#pragma once

#include "archives.h"
#include "attach.h"
#include "damage_fonts.h"
#include "folder_filter.h"
#include "gun_convergence.h"
#include "object_lists.h"
#include "score_texts.h"
#include "vdu_map.h"

namespace tess::testing {

inline void ResetStartupState() {
    ResetAttachState();
    ResetArchiveRegistry();
    ResetFolderFilter();
    ResetVduMap();
    ResetGunConvergence();
    ResetObjectLists();
    ResetScoreTexts();
    ResetDamageFonts();
}

}  // namespace tess::testing
