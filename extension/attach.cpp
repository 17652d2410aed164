/*
 * Runs the extension's one-time attach work: a fixed table of twenty numbered steps, each a
 * function that writes patches or resets state, run in table order by RunAttachWork.
 * ExtensionEntry starts that work on process or thread attach, and a byte flag stops it from
 * running twice once it has finished. ResetAttachState clears the flag together with the patch and
 * address tables so tests can attach again in one process. Steps 2, 4 and 18 bundle several
 * installers whose order inside the bundle is kept as written.
 */
#include "attach.h"

#include <array>

#include "archives.h"
#include "counters.h"
#include "damage_fonts.h"
#include "fiction.h"
#include "font_override.h"
#include "host/address_table.h"
#include "host_tweaks.h"
#include "movie_player.h"
#include "object_lists.h"
#include "options.h"
#include "patch_table.h"
#include "score_display.h"
#include "script_dispatch.h"
#include "script_state.h"

namespace tess {

namespace {

// Set only after all twenty steps have returned; while it is 0, every attach call starts the whole
// work again.
uint8_t attachDone = 0;

void Step2() {
    InstallScriptOpcodeDispatch();
    InstallEventCountHook();
    InstallFlightScoreHook();
}

void Step4() {
    InstallScoreHooks();
    InstallKeyCountHook();
    InstallObjectScriptDispatch();
}

void Step18() {
    InstallTweaksStep18a();
    InstallMissionHooks();
    InstallScoreBreakdownHook();
    InstallTweaksStep18b();
}

// The order is part of the contract with the host: later steps overwrite or rely on
// bytes of earlier ones (the corvette hooks continue into a tweak site, the options
// run after every fixed patch).
constexpr std::array<AttachStep, 20> kSteps{{
    {1, "start-up hook", &InstallStartupHook},
    {2, "script dispatch, event count, flight score", &Step2},
    {3, "object slots", &ResetObjectSlots},
    {4, "target gate, score transfer, key count, object script dispatch", &Step4},
    {5, "fiction hooks", &InstallFictionHooks},
    {6, "font override", &InstallFontOverride},
    {7, "tweak values", &InstallTweaksStep7},
    {8, "movie player", &InstallMoviePlayer},
    {9, "custom name and case hooks", &InstallTweaksStep9},
    {10, "tweak values", &InstallTweaksStep10},
    {11, "pass count", &InstallPassCountHook},
    {12, "int arrays", &ClearIntArrays},
    {13, "tweak values", &InstallTweaksStep13},
    {14, "tweak hooks", &InstallTweaksStep14},
    {15, "tweak values, no-operation run, short jumps", &InstallTweaksStep15},
    {16, "options", &ReadExtensionOptions},
    {17, "object list hooks", &InstallObjectListHooks},
    {18, "byte clear, mission hooks, score breakdown, window hooks", &Step18},
    {19, "tweak bytes", &InstallTweaksStep19},
    {20, "damage font hooks", &InstallDamageFontHooks},
}};

}  // namespace

std::span<const AttachStep> AttachSteps() { return kSteps; }

void RunAttachWork() {
    // Runs in array order, not by the number field; the numbers match positions 1 to 20 only
    // because the table is written that way.
    for (const AttachStep& s : kSteps) s.run();
    attachDone = 1;
}

bool AttachDone() { return attachDone != 0; }

void ResetAttachState() {
    attachDone = 0;
    // Patches and addresses recorded by an earlier attach are dropped so a second RunAttachWork
    // starts from empty tables.
    Patches().Clear();
    host::AddressTable().Clear();
}

uint32_t ExtensionEntry(void* module, uint32_t reason, void* reserved) {
    (void)module;
    (void)reserved;
    // A thread attach also triggers the work, so it runs even if that is the first reason seen;
    // detach reasons, and any call after completion, do nothing.
    if ((reason == kProcessAttach || reason == kThreadAttach) && !attachDone) RunAttachWork();
    // The result is 1 for every reason, so the loader never sees a failure from here.
    return 1;
}

}  // namespace tess
