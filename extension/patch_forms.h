// The forms of patch the extension writes into the host, each with its exact bytes, and
// the site record that every feature keeps in a table next to its handlers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "host/types.h"

namespace tess {

using host::Addr;
using host::Handler;

enum class PatchForm : uint8_t {
    PushRet,      // 68 H C3
    PushRetPlus,  // 68 H C3 and further fixed bytes
    Jump,         // E9 rel32
    NopJumpRet,   // 90 E9 rel32 C3
    Call,         // 90 68 R 68 H C3
    Entry,        // 90 68 H C3 00 00 00 00 C3
    CallTarget,   // the rel32 operand of a host E8
    CaseSlot,     // H in a host jump table
    CaseIndex,    // one case number in a host byte index table
    Value,        // 1 to 4 bytes little-endian
    ShortJump,    // EB over a conditional short jump's opcode
    NopRun,       // a run of 90
    NameArea,     // 68 FC D4 43 00 EB 20, then a file name
    Pointer,      // the address of an extension variable
};

std::string_view FormName(PatchForm form);

// What installs a site: the attach work, the options file, or the host's start-up.
enum class Install : uint8_t { Attach, Options, Startup };

// ---- Encodings ------------------------------------------------------------------------
// Plain byte records in memory order, so each form reads as its bytes.

struct Le32 {
    uint8_t b[4];
    static constexpr Le32 Of(uint32_t v) {
        return {{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)}};
    }
};
static_assert(sizeof(Le32) == 4);

#pragma pack(push, 1)
struct PushRetCode {  // push H; ret
    uint8_t push = 0x68;
    Le32 target;
    uint8_t ret = 0xC3;
};
struct JumpCode {  // jmp rel32
    uint8_t jmp = 0xE9;
    Le32 rel;
};
struct NopJumpRetCode {  // nop; jmp rel32; ret
    uint8_t nop = 0x90;
    uint8_t jmp = 0xE9;
    Le32 rel;
    uint8_t ret = 0xC3;
};
struct CallCode {  // nop; push R; push H; ret
    uint8_t nop = 0x90;
    uint8_t pushReturn = 0x68;
    Le32 returnAddr;
    uint8_t pushTarget = 0x68;
    Le32 target;
    uint8_t ret = 0xC3;
};
struct EntryCode {  // nop; push H; ret; four filler bytes and a ret that never run
    uint8_t nop = 0x90;
    uint8_t push = 0x68;
    Le32 target;
    uint8_t ret = 0xC3;
    uint8_t filler[4] = {0, 0, 0, 0};
    uint8_t ret2 = 0xC3;
};
struct NameAreaCode {  // push 0x43d4fc; jmp short over the 32-byte area
    uint8_t push = 0x68;
    Le32 name = Le32::Of(0x43d4fc);
    uint8_t jmpShort = 0xEB;
    uint8_t over = 0x20;
};
#pragma pack(pop)

static_assert(sizeof(PushRetCode) == 6);
static_assert(sizeof(JumpCode) == 5);
static_assert(sizeof(NopJumpRetCode) == 7);
static_assert(sizeof(CallCode) == 12);
static_assert(sizeof(EntryCode) == 12);
static_assert(sizeof(NameAreaCode) == 7);

inline constexpr Addr kNameAreaSite = 0x43d4f5;
inline constexpr Addr kNameAreaText = 0x43d4fc;
inline constexpr uint32_t kNameAreaCapacity = 32;  // 0x43d4fc..0x43d51b, NUL included
inline constexpr uint8_t kNop = 0x90;
inline constexpr uint8_t kShortJump = 0xEB;

// Displacement of a transfer whose next instruction starts at `next`.
constexpr uint32_t Rel32(Addr next, Addr target) { return target - next; }

constexpr std::array<uint8_t, 6> EncodePushRet(Addr h) {
    return std::bit_cast<std::array<uint8_t, 6>>(PushRetCode{.target = Le32::Of(h)});
}
constexpr std::array<uint8_t, 5> EncodeJump(Addr site, Addr h) {
    return std::bit_cast<std::array<uint8_t, 5>>(JumpCode{.rel = Le32::Of(Rel32(site + 5, h))});
}
constexpr std::array<uint8_t, 7> EncodeNopJumpRet(Addr site, Addr h) {
    return std::bit_cast<std::array<uint8_t, 7>>(NopJumpRetCode{.rel = Le32::Of(Rel32(site + 6, h))});
}
constexpr std::array<uint8_t, 12> EncodeCall(Addr returnAddr, Addr h) {
    return std::bit_cast<std::array<uint8_t, 12>>(
        CallCode{.returnAddr = Le32::Of(returnAddr), .target = Le32::Of(h)});
}
constexpr std::array<uint8_t, 12> EncodeEntry(Addr h) {
    return std::bit_cast<std::array<uint8_t, 12>>(EntryCode{.target = Le32::Of(h)});
}
// operand: the address of the rel32 (one past the E8).
constexpr std::array<uint8_t, 4> EncodeCallTarget(Addr operand, Addr h) {
    return std::bit_cast<std::array<uint8_t, 4>>(Le32::Of(Rel32(operand + 4, h)));
}
constexpr std::array<uint8_t, 4> EncodeAbsolute(Addr a) { return std::bit_cast<std::array<uint8_t, 4>>(Le32::Of(a)); }
constexpr std::array<uint8_t, 7> EncodeNameAreaHead() { return std::bit_cast<std::array<uint8_t, 7>>(NameAreaCode{}); }

// ---- Site records ---------------------------------------------------------------------

// One patch site, whole: where, which form, which handler, where it leaves.
struct PatchSite {
    Addr site = 0;
    PatchForm form = PatchForm::PushRet;
    Handler handler = nullptr;
    std::string_view name{};               // the handler's (or the value's) name
    std::array<Addr, 3> continuations{};  // 0 = unused; the call form's R is continuations[0]
    uint32_t value = 0;                    // Value, CaseIndex
    uint8_t width = 0;                     // Value width; NopRun length; PushRetPlus extra count
    std::array<uint8_t, 4> extra{};        // PushRetPlus bytes after the six
    host::RegMask changes = 0;             // registers the handler hands back changed
    Install install = Install::Attach;
    // How the site goes on when its handler throws: performs what the patch covered (the
    // covered host instructions; for a handler in place of a whole routine, that routine's
    // return) on the registers and stack as they were at the site, and gives the continuation
    // the host's own code would take. Null only where the first continuation, from the site
    // as the host left it, already is that (the call form, a call target) or the handler
    // cannot throw.
    Handler covered = nullptr;
};

// Handler and its name in one: PushRetSite(0x446378, TESS_HANDLER(EventCountHook), {...}).
#define TESS_HANDLER(fn) &fn, #fn

constexpr PatchSite PushRetSite(Addr site, Handler h, std::string_view name, std::initializer_list<Addr> cont,
                                host::RegMask changes = 0, Handler covered = nullptr) {
    PatchSite s{.site = site,
                .form = PatchForm::PushRet,
                .handler = h,
                .name = name,
                .changes = changes,
                .covered = covered};
    std::size_t i = 0;
    for (Addr a : cont)
        if (i < s.continuations.size()) s.continuations[i++] = a;
    return s;
}
constexpr PatchSite JumpSite(Addr site, Handler h, std::string_view name, std::initializer_list<Addr> cont,
                             host::RegMask changes = 0, Handler covered = nullptr) {
    PatchSite s = PushRetSite(site, h, name, cont, changes, covered);
    s.form = PatchForm::Jump;
    return s;
}
constexpr PatchSite PushRetPlusSite(Addr site, Handler h, std::string_view name, std::initializer_list<uint8_t> extra,
                                    std::initializer_list<Addr> cont, host::RegMask changes = 0) {
    PatchSite s = PushRetSite(site, h, name, cont, changes);
    s.form = PatchForm::PushRetPlus;
    for (uint8_t b : extra)
        if (s.width < s.extra.size()) s.extra[s.width++] = b;
    return s;
}
constexpr PatchSite NopJumpRetSite(Addr site, Handler h, std::string_view name, Handler covered = nullptr) {
    return PatchSite{
        .site = site, .form = PatchForm::NopJumpRet, .handler = h, .name = name, .covered = covered};
}
constexpr PatchSite CallSite(Addr site, Addr returnAddr, Handler h, std::string_view name) {
    return PatchSite{.site = site, .form = PatchForm::Call, .handler = h, .name = name, .continuations = {returnAddr}};
}
constexpr PatchSite EntrySite(Addr site, Handler h, std::string_view name) {
    return PatchSite{.site = site, .form = PatchForm::Entry, .handler = h, .name = name};
}
constexpr PatchSite CallTargetSite(Addr operand, Handler h, std::string_view name, Addr formerCallee) {
    return PatchSite{
        .site = operand, .form = PatchForm::CallTarget, .handler = h, .name = name, .continuations = {formerCallee}};
}
constexpr PatchSite CaseSlotSite(Addr slot, Handler h, std::string_view name) {
    return PatchSite{.site = slot, .form = PatchForm::CaseSlot, .handler = h, .name = name};
}
constexpr PatchSite CaseIndexSite(Addr site, uint8_t caseNumber) {
    return PatchSite{.site = site, .form = PatchForm::CaseIndex, .value = caseNumber, .width = 1};
}
constexpr PatchSite ValueSite(Addr site, uint8_t width, uint32_t value) {
    return PatchSite{.site = site, .form = PatchForm::Value, .value = value, .width = width};
}
// A value given as its bytes in memory order (at most four).
constexpr PatchSite BytesSite(Addr site, std::initializer_list<uint8_t> bytes) {
    PatchSite s{.site = site, .form = PatchForm::Value};
    for (uint8_t b : bytes)
        if (s.width < 4) s.value |= static_cast<uint32_t>(b) << (8 * s.width++);
    return s;
}
constexpr PatchSite ShortJumpSite(Addr site) { return PatchSite{.site = site, .form = PatchForm::ShortJump, .width = 1}; }
constexpr PatchSite NopRunSite(Addr site, uint8_t count) {
    return PatchSite{.site = site, .form = PatchForm::NopRun, .width = count};
}

// Bytes a site's form writes.
uint32_t SiteLength(const PatchSite& s);

// ---- Writers --------------------------------------------------------------------------
// Each writes one patch through host memory and records it in the patch table. False
// (and nothing written) when the handler is null, the width is out of range or the
// range is not mapped.

// The name area at 0x43d4f5 with the file name; a name that does not fit the area with
// its NUL (more than 31 characters) is refused.
bool WriteNameArea(std::string_view fileName, Install install = Install::Attach);
bool WritePointer(Addr site, Addr extensionVar, Install install = Install::Attach);

// One site record, with its continuations entered in HostAddressTable.
bool WriteSite(const PatchSite& s);
// Every site in order; false when any failed (the others are still written).
bool WriteSites(std::span<const PatchSite> sites);

}  // namespace tess
