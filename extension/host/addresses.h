// The host's fixed addresses shared by several features: its routines (with their
// calling conventions) and its variables. Addresses used by one feature only are named
// in that feature's file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/services.h"
#include "host/types.h"

namespace tess::host {

// The host image always lies at its fixed base.
inline constexpr Addr kHostImageBase = 0x00400000;

// Host variables.
inline constexpr Addr HostScreenWidth = 0x43d3c6;    // int
inline constexpr Addr HostScreenHeight = 0x43d3cf;   // int
inline constexpr Addr HostScore = 0x5b6824;          // int
inline constexpr Addr HostScriptValue = 0x4faeb0;    // int
inline constexpr Addr HostMissionRecord = 0x4fe59c;  // pointer
inline constexpr Addr HostMarkupString = 0x4ff89c;   // pointer

// Host routine entry addresses.
namespace routine {
inline constexpr Addr HostOpenArchive = 0x4166c0;
inline constexpr Addr HostEvalScriptArg = 0x4885c0;
inline constexpr Addr HostObjectById = 0x4761d0;
inline constexpr Addr HostObjectComponent = 0x48fe90;
inline constexpr Addr HostObjectScriptCall = 0x48e110;
inline constexpr Addr HostObjectName = 0x4a3570;
inline constexpr Addr HostHookedCallee = 0x41c900;
inline constexpr Addr HostCreateFont = 0x449250;
inline constexpr Addr HostDrawGlyph = 0x438040;
inline constexpr Addr HostGlyphWidth = 0x438be0;
inline constexpr Addr HostMissionClock = 0x477940;
inline constexpr Addr HostGunShots = 0x4a6920;
inline constexpr Addr HostGunHits = 0x4a68e0;
inline constexpr Addr HostMissileShots = 0x4a6940;
inline constexpr Addr HostMissileHits = 0x4a6930;
inline constexpr Addr HostKills = 0x4a68f0;
}  // namespace routine

// One row per host routine the extension calls by name: how it is called.
struct RoutineInfo {
    std::string_view name;
    Addr addr;
    uint8_t argCount;   // 4-byte stack arguments
    Cleanup cleanup;    // who removes them
    bool thisInEcx;     // ECX carries the object
    bool floatResult;   // result on the FPU stack instead of EAX
    bool usesFrame;     // runs on the caller's registers and stack as they are
};

inline constexpr std::array<RoutineInfo, 16> kHostRoutines{{
    {"HostOpenArchive", routine::HostOpenArchive, 2, Cleanup::Caller, false, false, false},
    {"HostEvalScriptArg", routine::HostEvalScriptArg, 1, Cleanup::Pops, true, false, false},
    {"HostObjectById", routine::HostObjectById, 1, Cleanup::Caller, false, false, false},
    {"HostObjectComponent", routine::HostObjectComponent, 1, Cleanup::Pops, true, false, false},
    {"HostObjectScriptCall", routine::HostObjectScriptCall, 4, Cleanup::Pops, true, false, false},
    {"HostObjectName", routine::HostObjectName, 0, Cleanup::Caller, true, false, false},
    {"HostHookedCallee", routine::HostHookedCallee, 0, Cleanup::Caller, false, false, true},
    {"HostCreateFont", routine::HostCreateFont, 4, Cleanup::Caller, false, false, false},
    {"HostDrawGlyph", routine::HostDrawGlyph, 3, Cleanup::Pops, true, false, false},
    {"HostGlyphWidth", routine::HostGlyphWidth, 1, Cleanup::Pops, true, false, false},
    {"HostMissionClock", routine::HostMissionClock, 0, Cleanup::Caller, false, true, false},
    {"HostGunShots", routine::HostGunShots, 0, Cleanup::Caller, false, false, false},
    {"HostGunHits", routine::HostGunHits, 0, Cleanup::Caller, false, false, false},
    {"HostMissileShots", routine::HostMissileShots, 0, Cleanup::Caller, false, false, false},
    {"HostMissileHits", routine::HostMissileHits, 0, Cleanup::Caller, false, false, false},
    {"HostKills", routine::HostKills, 1, Cleanup::Caller, false, false, false},
}};

// The row for a routine address, or null.
constexpr const RoutineInfo* FindHostRoutine(Addr a) {
    for (const RoutineInfo& r : kHostRoutines)
        if (r.addr == a) return &r;
    return nullptr;
}

}  // namespace tess::host
