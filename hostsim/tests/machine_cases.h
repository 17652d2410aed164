// The cases that run the extension's sites on a real CPU, shared by the 32-bit Linux
// machine host's tests and the Windows stand-in that runs them through tessaral.dll: how
// the CPU enters each form of site and where it may land, which sites hand the host back
// its registers, and host code whose result a value patch changes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "folder_filter.h"
#include "font_override.h"
#include "host/address_table.h"
#include "host/addresses.h"
#include "host/types.h"
#include "host/x86/x86_regs.h"
#include "hostsim/frame_check.h"
#include "movie_player.h"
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

// Sites whose patch covers the end of a host routine's SEH frame: the thread's chain head
// is ECX after them; no other site moves it.
inline bool RestoresExceptionChain(const PatchRecord& rec) {
    return rec.site == 0x4659e1 || rec.site == 0x4a0233;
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

// ---- Routines whose entry or call the extension takes over ------------------------------

// A host routine reached through a patch at its entry or at its caller's call, called as
// the host calls it: the caller's code from `start` (its pushes and the call), host code
// written first, and what the routine's convention fixes when it returns to `returnsTo`.
struct ConventionCase {
    std::string what;
    Addr site;  // the patch record's
    Addr start;
    std::vector<std::pair<Addr, std::vector<uint8_t>>> code;  // bytes written before the call
    std::vector<std::pair<Addr, uint32_t>> words;             // data written before the call
    Addr returnsTo;
    uint32_t argBytes;  // pushed by the caller and left for it to remove
    bool eaxIsResult;   // else the caller's EAX comes back
    uint32_t eax;
};

inline constexpr uint32_t kFontResult = 0x0F047000;
inline constexpr uint32_t kFolderOpenResult = 0x00F11E00;

inline std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head, uint32_t v = 0,
                                  bool withValue = false) {
    std::vector<uint8_t> b(head);
    if (withValue)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

// `data`: 0x100 writable bytes for the routines' records and names; `ebp`: the EBP of the
// host routine that contains the folder file call, on a writable stack.
inline std::vector<ConventionCase> ConventionCases(Addr data, Addr ebp) {
    const Addr object = data, request = data + 0x40, allowed = data + 0x80, refused = data + 0xa0;
    auto ascii = [](Addr at, const char* text) {
        std::vector<std::pair<Addr, uint32_t>> w;
        for (uint32_t i = 0; i <= std::char_traits<char>::length(text); i += 4) {
            uint32_t v = 0;
            for (uint32_t k = 0; k < 4 && i + k <= std::char_traits<char>::length(text); ++k)
                v |= static_cast<uint32_t>(static_cast<uint8_t>(text[i + k])) << (8 * k);
            w.push_back({at + i, v});
        }
        return w;
    };
    std::vector<ConventionCase> cases;
    // push 3; push 2; push 1; push name; call the font routine: the caller removes the four.
    {
        constexpr Addr routine = host::routine::HostCreateFont;
        ConventionCase c{
            "entry: the host's font routine", routine, kCaller, {}, {}, kCaller + 16, 16, true, kFontResult};
        c.code.push_back({kCaller, Bytes({0x6A, 3, 0x6A, 2, 0x6A, 1, 0x68}, allowed, true)});
        c.code.back().second.push_back(0xE8);
        const uint32_t rel = Rel32(kCaller + 16, routine);
        for (int i = 0; i < 4; ++i) c.code.back().second.push_back(static_cast<uint8_t>(rel >> (8 * i)));
        // The routine's own body after the bytes its entry patch covers: pop esi; pop ebp;
        // mov eax, result; ret.
        c.code.push_back({kCreateFontBody.addr, Bytes({0x5E, 0x5D, 0xB8}, kFontResult, true)});
        c.code.back().second.push_back(0xC3);
        c.words = ascii(allowed, "nofont");
        cases.push_back(c);
    }
    // push request; push object; call the movie-frame routine, for a request that is no
    // DivX one: the routine's own body runs; no result, the caller removes the two.
    {
        ConventionCase c{"nop-jump-ret: the movie-frame routine",
                         kMovieFrameRoutine,
                         kCaller,
                         {},
                         {},
                         kCaller + 15,
                         8,
                         false,
                         0};
        c.code.push_back({kCaller, Bytes({0x68}, request, true)});
        auto& b = c.code.back().second;
        b.push_back(0x68);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(object >> (8 * i)));
        b.push_back(0xE8);
        const uint32_t rel = Rel32(kCaller + 15, kMovieFrameRoutine);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(rel >> (8 * i)));
        for (uint32_t i = 0; i < 0x40; i += 4) c.words.push_back({object + i, 0});
        c.words.push_back({request + kMovieReqWidth, 320 | (240u << 16)});
        c.words.push_back({request + kMovieReqTag, 0x4745504D});  // "MPEG"
        cases.push_back(c);
    }
    // The host routine with the folder file call: push 0; push name; call (its operand now
    // the filter's); the file routine's convention, the caller's cleanup, either way.
    for (bool allow : {true, false}) {
        constexpr Addr call = kFolderOpenCallOperand - 1;
        ConventionCase c{
            allow ? "call target: a folder file it lets through" : "call target: a file it refuses",
            kFolderOpenCallOperand,
            call - 8,
            {},
            {},
            kFolderOpenCallReturn,
            8,
            true,
            allow ? kFolderOpenResult : 0};
        c.code.push_back({call - 8, Bytes({0x6A, 0, 0x68}, allow ? allowed : refused, true)});
        c.code.back().second.push_back(0x90);  // up to the host's own call
        c.code.push_back({kHostOpenFolderFile, Bytes({0xB8}, kFolderOpenResult, true)});  // mov eax, r; ret
        c.code.back().second.push_back(0xC3);
        c.words = ascii(allowed, "game.wsg");
        const auto r = ascii(refused, "data.bin");
        c.words.insert(c.words.end(), r.begin(), r.end());
        c.words.push_back({ebp + 8, allow ? allowed : refused});
        cases.push_back(c);
    }
    return cases;
}

// Runs each case through the patch the extension wrote (records: the table) and checks the
// convention: the landing at the caller, ESP there (the caller's pushes left, nothing
// more or less popped), EBX, ESI, EDI, EBP kept and the result register.
template <class Machine>
void ExpectConventions(Machine& machine, std::span<const PatchRecord> records, Addr data) {
    const host::HostFrame base = machine.NewFrame();
    int checked = 0;
    for (const ConventionCase& c : ConventionCases(data, base.ebp)) {
        SCOPED_TRACE(c.what);
        const bool patched = std::any_of(records.begin(), records.end(),
                                         [&](const PatchRecord& r) { return r.site == c.site && r.handler; });
        ASSERT_TRUE(patched);
        for (const auto& [at, bytes] : c.code) machine.Seed(at, bytes);
        for (const auto& [at, v] : c.words) machine.Seed32(at, v);
        host::HostFrame f = base;
        f.eax = 0xEAEAEAEA, f.ecx = 0xC1, f.edx = 0xD1, f.ebx = 0xB1B1, f.esi = 0x51, f.edi = 0xD0D0;
        const auto l = machine.Launch(c.start, f, host::kQuietFlags, std::vector<Addr>{c.returnsTo});
        ASSERT_TRUE(l.landed);
        EXPECT_EQ(l.at, c.returnsTo);
        EXPECT_EQ(static_cast<int32_t>(l.frame.esp - f.esp), -static_cast<int32_t>(c.argBytes))
            << "ESP after the return, against the caller's before its pushes";
        EXPECT_TRUE(sim::FrameUnchangedExcept(
            f, l.frame, host::Regs({host::Reg::Eax, host::Reg::Ecx, host::Reg::Edx, host::Reg::Esp})));
        EXPECT_EQ(l.frame.eax, c.eaxIsResult ? c.eax : f.eax);
        std::printf("%-44s ESP %+d after the return, EAX 0x%08x\n", c.what.c_str(),
                    static_cast<int>(l.frame.esp - f.esp), l.frame.eax);
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

}  // namespace tess::machine_cases
