// The cases that run the extension's sites on a real CPU, shared by the 32-bit Linux
// machine host's tests and the Windows stand-in that runs them through tessaral.dll: how
// the CPU enters each form of site and where it may land, which sites hand the host back
// its registers, and host code whose result a value patch changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/address_table.h"
#include "host/types.h"
#include "patch_forms.h"
#include "patch_table.h"

namespace tess::machine_cases {

using host::Addr;

// Free host bytes for the tests' own host code (callers, switches).
inline constexpr Addr kScratchCode = 0x005f0000;
// Test-written host code: a CALL of a patched routine entry with its return right after
// it, a jump through a case slot, and the return address of the routine a site is in.
inline constexpr Addr kCaller = kScratchCode;
inline constexpr Addr kSwitch = kScratchCode + 0x20;
inline constexpr Addr kRoutineReturn = kScratchCode + 0x40;

inline constexpr Addr kStartupSite = 0x43ac4e;
inline constexpr Addr kStartupReturn = 0x43aca8;

// How the CPU reaches a site and where it may land.
struct Entry {
    Addr start;
    std::vector<Addr> landings;
};

// Writes the host code that enters the site (through `machine`, which has Seed(addr, {bytes})
// and Seed32(addr, value)) and gives where to start and the possible landings: the
// record's continuations, the host addresses its handler may leave through, the routine's
// return, and the caller's next instruction for the forms entered by a CALL.
template <class Machine>
Entry EntryFor(Machine& machine, const PatchRecord& rec) {
    Entry e;
    for (Addr c : rec.continuations)
        if (c) e.landings.push_back(c);
    for (const host::HostAddressEntry& a : host::AddressTable().Entries())
        if (a.owner == rec.name) e.landings.push_back(a.addr);
    e.landings.push_back(kRoutineReturn);
    switch (rec.form) {
        case PatchForm::Entry:
        case PatchForm::NopJumpRet:
            // call site; the return lands right after the CALL.
            machine.Seed(kCaller, {0xE8});
            machine.Seed32(kCaller + 1, Rel32(kCaller + 5, rec.site));
            e.start = kCaller;
            e.landings.push_back(kCaller + 5);
            break;
        case PatchForm::CallTarget:
            e.start = rec.site - 1;  // the host's own E8
            e.landings.push_back(rec.site + 4);
            break;
        case PatchForm::CaseSlot:
            machine.Seed(kSwitch, {0xFF, 0x25});  // jmp [slot]
            machine.Seed32(kSwitch + 2, rec.site);
            e.start = kSwitch;
            break;
        default:
            e.start = rec.site;
            break;
    }
    std::sort(e.landings.begin(), e.landings.end());
    e.landings.erase(std::unique(e.landings.begin(), e.landings.end()), e.landings.end());
    return e;
}

// Sites whose handler runs inside the host routine and gives the host back every register
// its record does not name.
inline bool RestoresAndContinues(const PatchRecord& rec) {
    const bool inside = rec.form == PatchForm::PushRet || rec.form == PatchForm::PushRetPlus ||
                        rec.form == PatchForm::Jump || rec.form == PatchForm::CaseSlot;
    return inside && rec.continuations[0] != 0;
}

// Host code that a value patch (or a no-operation run) changes: its bytes from `start`
// (the attach overwrites some of them), where it ends, and EAX there without and with the
// patch when EAX is 0x11111100 at the start.
struct HostCodeCase {
    const char* what;
    Addr start;
    std::vector<uint8_t> bytes;
    Addr end;
    uint32_t eaxBefore, eaxAfter;
};

inline constexpr uint32_t kHostCodeEax = 0x11111100;

inline std::vector<HostCodeCase> ValuePatchCases() {
    return {
        {"mov al, imm8 at 0x46f9ea", 0x46f9e9, {0xB0, 0x00}, 0x46f9eb, 0x11111100, 0x11111178},
        {"mov eax, imm32 at 0x434849", 0x434848, {0xB8, 0x10, 0x27, 0, 0}, 0x43484d, 10000, 20000},
        {"mov eax, imm32 at 0x422f44", 0x422f43, {0xB8, 1, 0, 0, 0}, 0x422f48, 1, 187},
        // add eax, 1; inc eax; inc eax: skipped by the no-operation run.
        {"nop run at 0x475733", 0x475733, {0x05, 1, 0, 0, 0, 0x40, 0x40}, 0x47573a, 0x11111103, 0x11111100},
    };
}

}  // namespace tess::machine_cases
