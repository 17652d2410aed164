/*
 * Holds the script extension's state: the script score, the flag that asks for simulator
 * detection, values kept per host object in numbered slots, a table of key pairs and a set of
 * growable integer arrays. An object's slot number is stored in a 16-bit field of the host object
 * and indexes gSlots, with 0 meaning no slot. The hooks reset part of that state at each mission
 * start, clear breakdown rows, drop targets and steer the flight score by slot values, and move a
 * non-zero script score into the host's score. Hooks that go on inside a host routine replay the
 * instructions their patch covered.
 */
#include "script_state.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/address_table.h"
#include "host/addresses.h"
#include "host/memory.h"
#include "host/routines.h"
#include "message_queue.h"
#include "patch_forms.h"

namespace tess {

int32_t ScriptScore = 0;
// Set to 1 at each mission start; the script dispatcher clears it when it runs the detection.
int32_t SimDetectPending = 0;

namespace {

ObjectSlots gSlots;
PairTable gPairs;
IntArrays gArrays;

// Target record fields of the routine at 0x4a90d0.
constexpr uint32_t kGateTarget = 0x08;
constexpr uint32_t kGateField = 0x10;
constexpr uint32_t kTargetActiveByte = 0x10;
// [EBP-0x10] +0x44: the object the in-flight routine compares EAX with.
constexpr int32_t kFlightRecordLocal = -0x10;
constexpr uint32_t kFlightComparedObject = 0x44;

constexpr host::HostAddress kMissionStartNext{"MissionStartNext", 0x4659e9};
constexpr host::HostAddress kBreakdownResetNext{"BreakdownResetNext", 0x4a023a};
constexpr host::HostAddress kFlightScoreSame{"FlightScoreSame", 0x4919ba};
constexpr host::HostAddress kFlightScoreOther{"FlightScoreOther", 0x4919b4};
constexpr host::HostAddress kScoreTransferNext{"ScoreTransferNext", 0x49c005};

// Rows 0 to kRowCount - 1 exist; every array operation returns 0 or false for any other row.
bool ValidRow(int32_t row) { return row >= 0 && row < IntArrays::kRowCount; }

}  // namespace

// ---- Object slots --------------------------------------------------------------------

const ObjectSlots& ObjectSlotTable() { return gSlots; }

void ResetObjectSlots() {
    // Slot 0 is reserved for objects without a number, so numbering starts at 1.
    gSlots.nextSlot = 1;
    // Only row 0 is cleared here, because it is what objects without a slot read. Every other row
    // is zeroed when SetSlotValue hands it out.
    std::fill(std::begin(gSlots.values[0]), std::end(gSlots.values[0]), 0);
}

int32_t ObjectSlotNumber(host::Addr object) {
    if (object == 0) return 0;
    const int32_t slot = host::Memory().Read16(object + kObjectSlotField);
    // The number lives in host memory: anything past the table is treated as no slot.
    return slot < ObjectSlots::kSlotCount ? slot : 0;
}

void SetSlotValue(host::Addr object, int32_t type, int32_t value) {
    if (object == 0) return;
    const uint16_t raw = host::Memory().Read16(object + kObjectSlotField);
    int32_t slot = raw;
    // An object without a number gets the next free slot. The slot counts as taken only once the
    // host write succeeds, and its row is zeroed because it may hold values from before the last
    // reset.
    if (raw == 0) {
        if (gSlots.nextSlot < 1 || gSlots.nextSlot >= ObjectSlots::kSlotCount) return;  // none left
        slot = gSlots.nextSlot;
        if (!host::Memory().Write16(object + kObjectSlotField, static_cast<uint16_t>(slot))) return;
        std::fill(std::begin(gSlots.values[slot]), std::end(gSlots.values[slot]), 0);
        ++gSlots.nextSlot;
    } else if (raw >= ObjectSlots::kSlotCount) {
        return;
    }
    // Types 1 to kValueTypes map to columns 0 onward; any other type stores nothing, though a new
    // slot stays assigned. Example: an object without a number while nextSlot is 3 gets slot 3,
    // nextSlot becomes 4, and a type-4 value goes into column 3.
    if (type >= 1 && type <= ObjectSlots::kValueTypes) gSlots.values[slot][type - 1] = value;
}

int32_t SlotValueType4(int32_t slot) {
    if (slot < 0 || slot >= ObjectSlots::kSlotCount) return 0;
    // Column 3 holds the type-4 value, which FlightScoreBranch tests.
    return gSlots.values[slot][3];
}

// An object without a slot reads row 0, which stays 0.
int32_t SlotValueType3(host::Addr object) { return gSlots.values[ObjectSlotNumber(object)][2]; }

// ---- Pair table ----------------------------------------------------------------------

const PairTable& Pairs() { return gPairs; }

void PairStore(int32_t key1, int32_t key2, int32_t value) {
    for (PairEntry& e : gPairs.entries) {
        // The first entry that is free (key1 0) or holds the same keys takes the store; a full
        // table drops it.
        if (e.key1 == 0 || (e.key1 == key1 && e.key2 == key2)) {
            e = PairEntry{key1, key2, value};
            return;
        }
    }
}

int32_t PairRead(int32_t key1, int32_t key2) {
    for (const PairEntry& e : gPairs.entries)
        if (e.key1 == key1 && e.key2 == key2) return e.value;
    // A missing pair reads 0.
    return 0;
}

// ---- Int arrays ----------------------------------------------------------------------

const IntArrays& IntArrayTable() { return gArrays; }

void ClearIntArrays() {
    for (IntArrayRow& r : gArrays.rows) {
        // Freeing each block leaves every row empty.
        r.elements.reset();
        r.count = 0;
    }
}

int32_t ArrayCount(int32_t row) { return ValidRow(row) ? gArrays.rows[row].count : 0; }

int32_t ArrayGet(int32_t row, int32_t index) {
    if (!ValidRow(row)) return 0;
    const IntArrayRow& r = gArrays.rows[row];
    // Any index outside 0 to count - 1 reads 0.
    return index >= 0 && index < r.count ? r.elements[index] : 0;
}

// Blocks come from calloc, so they go back through free.
void FreeIntBlock::operator()(int32_t* p) const { std::free(p); }

bool ResizeIntArray(int32_t row, int32_t n) {
    if (!ValidRow(row) || n < 0) return false;
    IntArrayRow& r = gArrays.rows[row];
    std::unique_ptr<int32_t[], FreeIntBlock> block;
    if (n > 0) {
        // calloc refuses a size that overflows (a 32-bit build's limit).
        block.reset(static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(n), sizeof(int32_t))));
        if (!block) return false;
        // Example: count 3 resized to 5 copies 3 values, and the two new ones are 0 from calloc.
        const int32_t keep = std::min(r.count, n);
        if (keep > 0)
            std::memcpy(block.get(), r.elements.get(), sizeof(int32_t) * static_cast<std::size_t>(keep));
    }
    // The old block is freed only here, after the copy, and n of 0 frees it without a new one. A
    // failed calloc has already returned, leaving the row unchanged.
    r.elements = std::move(block);
    r.count = n;
    return true;
}

bool ArrayResize(int32_t row, int32_t n) { return ResizeIntArray(row, n); }

bool ArraySet(int32_t row, int32_t index, int32_t value) {
    if (!ValidRow(row) || index < 0) return false;
    IntArrayRow& r = gArrays.rows[row];
    // index + 1 would overflow at INT32_MAX. Example: count 2 and index 5 grow the row to 6, with
    // elements 2 to 4 at 0.
    if (index >= r.count && (index == INT32_MAX || !ResizeIntArray(row, index + 1))) return false;
    r.elements[index] = value;
    return true;
}

bool ArrayAppend(int32_t row, int32_t value) {
    if (!ValidRow(row)) return false;
    const int32_t c = gArrays.rows[row].count;
    // The same guard keeps c + 1 from overflowing.
    if (c == INT32_MAX || !ResizeIntArray(row, c + 1)) return false;
    gArrays.rows[row].elements[c] = value;
    return true;
}

bool ArrayRemove(int32_t row, int32_t index) {
    if (!ValidRow(row) || index < 0) return false;
    IntArrayRow& r = gArrays.rows[row];
    // The later elements move down one place before the row shrinks by one; example: [4, 5, 6]
    // without index 0 becomes [5, 6].
    if (index < r.count)
        std::memmove(&r.elements[index], &r.elements[index + 1],
                     sizeof(int32_t) * static_cast<std::size_t>(r.count - 1 - index));
    return r.count < 1 || ResizeIntArray(row, r.count - 1);
}

void ResetScriptState() {
    ScriptScore = 0;
    SimDetectPending = 0;
    // Replacing the tables empties every slot and pair; ClearIntArrays frees the arrays' blocks.
    gSlots = ObjectSlots{};
    gPairs = PairTable{};
    ClearIntArrays();
}

// ---- Hooks ---------------------------------------------------------------------------

uint32_t MissionStartCovered(host::HostFrame& f) {
    // The covered instructions: pop ESI, then set the host's exception chain head from ECX.
    f.esi = f.Pop();
    host::SetExceptionChainHead(f.ecx);
    return kMissionStartNext;
}

uint32_t MissionStartHook(host::HostFrame& f) {
    // PushAll and PopAll keep the host's registers across the calls, so the covered instructions
    // after them see the values as at the site.
    f.PushAll();
    // Asks the script dispatcher to run simulator detection once in this mission.
    SimDetectPending = 1;
    ResetObjectSlots();
    ResetMessages();
    ClearBreakdownRows();
    f.PopAll();
    return MissionStartCovered(f);
}

uint32_t BreakdownResetCovered(host::HostFrame& f) {
    host::SetExceptionChainHead(f.ecx);
    return kBreakdownResetNext;
}

uint32_t BreakdownResetHook(host::HostFrame& f) {
    f.PushAll();
    ClearBreakdownRows();
    f.PopAll();
    return BreakdownResetCovered(f);
}

// Replaces the routine at the site. EAX gets the record's target, or 0 when there is none, it is
// inactive, or its type-3 slot value is non-zero. A dropped target also clears the record's two
// fields.
uint32_t TargetGateHook(host::HostFrame& f) {
    host::HostMemory& mem = host::Memory();
    const host::Addr record = f.ecx;
    const host::Addr target = record ? mem.Read32(record + kGateTarget) : 0;
    if (target == 0 || mem.Read8(target + kTargetActiveByte) == 0 || SlotValueType3(target) != 0) {
        if (record) {
            mem.Write32(record + kGateTarget, 0);
            mem.Write32(record + kGateField, 0);
        }
        f.eax = 0;
    } else {
        f.eax = target;
    }
    // Returns straight to the routine's caller.
    return f.Ret();
}

namespace {

// The covered ECX := [EBP-0x10] and compare of EAX with [ECX+0x44]; true when equal.
bool FlightScoreCompare(host::HostFrame& f) {
    // ECX is loaded as the covered instruction loaded it.
    f.ecx = f.Local(kFlightRecordLocal);
    f.Compare(f.eax, host::Memory().Read32(f.ecx + kFlightComparedObject));
    return f.zf;
}

// An object whose type-4 value is 1 goes on as the compared one; the flags stay the compare's.
uint32_t FlightScoreBranch(const host::HostFrame& f, bool same) {
    // A type-4 value of 1 makes an object that differs count as the compared one.
    return same || SlotValueType4(ObjectSlotNumber(f.eax)) == 1 ? kFlightScoreSame : kFlightScoreOther;
}

}  // namespace

uint32_t FlightScoreCovered(host::HostFrame& f) { return FlightScoreBranch(f, FlightScoreCompare(f)); }

uint32_t FlightScoreHook(host::HostFrame& f) {
    // The compare runs before the drawing, on the registers as at the site.
    const bool same = FlightScoreCompare(f);

    f.PushAll();
    DrawFlightScore();
    f.PopAll();

    return FlightScoreBranch(f, same);
}

uint32_t ScoreTransferHook(host::HostFrame& f) {
    f.PushAll();
    // A non-zero script score replaces the host's score once and is then cleared; zero leaves the
    // host's own score.
    if (ScriptScore != 0) {
        host::Memory().WriteI32(host::HostScore, ScriptScore);
        ScriptScore = 0;
    }
    f.PopAll();
    // The covered load of the host's score into ECX now reads any replaced value.
    f.ecx = host::Memory().Read32(host::HostScore);
    return kScoreTransferNext;
}

namespace {

using host::Reg;

constexpr std::array<PatchSite, 1> kFlightScoreHookSites{{
    PushRetSite(0x4919ac, TESS_HANDLER(FlightScoreHook), {kFlightScoreSame, kFlightScoreOther},
                host::Regs({Reg::Ecx}), &FlightScoreCovered),
}};

// The target gate patches the routine's entry and returns by itself, so it names no address to go
// on to.
constexpr std::array<PatchSite, 2> kScoreHooksSites{{
    PushRetSite(0x4a90d0, TESS_HANDLER(TargetGateHook), {}, host::Regs({Reg::Eax, Reg::Edx, Reg::Esp})),
    PushRetSite(0x49bfff, TESS_HANDLER(ScoreTransferHook), {kScoreTransferNext}, host::Regs({Reg::Ecx})),
}};

constexpr std::array<PatchSite, 2> kMissionHooksSites{{
    PushRetSite(0x4659e1, TESS_HANDLER(MissionStartHook), {kMissionStartNext},
                host::Regs({Reg::Esi, Reg::Esp}), &MissionStartCovered),
    PushRetSite(0x4a0233, TESS_HANDLER(BreakdownResetHook), {kBreakdownResetNext}, 0, &BreakdownResetCovered),
}};

}  // namespace

void InstallFlightScoreHook() { WriteSites(kFlightScoreHookSites); }

void InstallScoreHooks() { WriteSites(kScoreHooksSites); }

void InstallMissionHooks() { WriteSites(kMissionHooksSites); }

}  // namespace tess
