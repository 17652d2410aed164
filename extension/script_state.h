// Script score, object slots, pair table and int arrays, and their hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/frame.h"
#include "host/types.h"

namespace tess {

// ---- Script score and the simulator detection flag -------------------------------------

// The score mission scripts set. Not reset at mission start; handed to the host's own
// score (and cleared) when the host reaches 0x49bfff.
extern int32_t ScriptScore;

// 1 after a mission start until the main script dispatcher has run the simulator-mission
// detection for the first operation it does not handle itself (it clears the flag).
extern int32_t SimDetectPending;

// ---- Object slots --------------------------------------------------------------------

// Four values per host object; the object carries its slot number at +0xd0 (16 bits).
struct ObjectSlots {
    static constexpr int32_t kSlotCount = 200;  // slot 0 means "no slot" and stays zero
    static constexpr int32_t kValueTypes = 4;   // types 1..4
    int32_t values[kSlotCount][kValueTypes] = {};
    int32_t nextSlot = 1;
};

inline constexpr uint32_t kObjectSlotField = 0xd0;

const ObjectSlots& ObjectSlotTable();

// nextSlot := 1 and slot 0 := zeros; the other slots keep their values.
void ResetObjectSlots();
// The object's slot number, or 0 when it has none or the number lies outside the table.
int32_t ObjectSlotNumber(host::Addr object);
// Gives the object a slot when it has none (none left: nothing is stored), then stores
// value as the value of the given type (1..4; any other type stores nothing).
void SetSlotValue(host::Addr object, int32_t type, int32_t value);
// The type-4 value of a slot (0 for slot numbers outside the table).
int32_t SlotValueType4(int32_t slot);
// The type-3 value of the object's slot (0 when it has none).
int32_t SlotValueType3(host::Addr object);

// ---- Pair table ----------------------------------------------------------------------

struct PairEntry {
    int32_t key1 = 0;  // 0: free
    int32_t key2 = 0;
    int32_t value = 0;
};

struct PairTable {
    static constexpr std::size_t kCapacity = 200;
    PairEntry entries[kCapacity] = {};
};

const PairTable& Pairs();

// Into the first entry that is free or holds (key1, key2); a full table stores nothing.
void PairStore(int32_t key1, int32_t key2, int32_t value);
// The value of the first entry holding (key1, key2), 0 when none does.
int32_t PairRead(int32_t key1, int32_t key2);

// ---- Int arrays ----------------------------------------------------------------------

// Blocks come zero-filled from calloc, so a large row costs only the pages it touches.
struct FreeIntBlock {
    void operator()(int32_t* p) const;
};

struct IntArrayRow {
    std::unique_ptr<int32_t[], FreeIntBlock> elements;
    int32_t count = 0;
};

struct IntArrays {
    static constexpr int32_t kRowCount = 256;
    IntArrayRow rows[kRowCount];
};

const IntArrays& IntArrayTable();

// Every row := no block, count 0.
void ClearIntArrays();
// Rows outside 0..255 read as empty; out-of-range elements read as 0. A row grows as far
// as its int count and the memory allow. Writes that name a bad row or a negative index,
// that would take the count past INT32_MAX, or whose allocation fails, leave the row as it
// was (the functions that can refuse give false).
int32_t ArrayCount(int32_t row);
int32_t ArrayGet(int32_t row, int32_t index);
// A new zero-filled block of n ints keeping the first min(count, n) elements.
bool ResizeIntArray(int32_t row, int32_t n);
bool ArrayResize(int32_t row, int32_t n);
// Grows the row to index + 1 when index is not below its count.
bool ArraySet(int32_t row, int32_t index, int32_t value);
bool ArrayAppend(int32_t row, int32_t value);
// An index at or past the end removes the last element; an empty row stays empty.
bool ArrayRemove(int32_t row, int32_t index);

// ---- Back to the load state ----------------------------------------------------------

// Score, flag, slots, pairs and arrays as at load (a fresh process; used by tests).
void ResetScriptState();

// ---- Hooks ---------------------------------------------------------------------------

// The in-flight score and message line, defined with the score displays. FlightScoreHook
// calls it with every register saved; it brings the message line up to date first.
void DrawFlightScore();

// Push-ret at 0x4919ac to FlightScoreHook.
void InstallFlightScoreHook();
// Push-rets at 0x4a90d0 to TargetGateHook and at 0x49bfff to ScoreTransferHook.
void InstallScoreHooks();
// Push-rets at 0x4659e1 to MissionStartHook and at 0x4a0233 to BreakdownResetHook.
void InstallMissionHooks();

// Site 0x4919ac.
uint32_t FlightScoreHook(host::HostFrame& f);
// Every step of the hook but the drawing: what its push-ret covered (ECX := [EBP-0x10],
// compare EAX with [ECX+0x44]), then 0x4919ba when the two were equal or the object in EAX
// has a type-4 value of 1, else 0x4919b4.
uint32_t FlightScoreCovered(host::HostFrame& f);
// Site 0x4a90d0: in place of the whole host routine; returns to its caller.
uint32_t TargetGateHook(host::HostFrame& f);
// Site 0x49bfff.
uint32_t ScoreTransferHook(host::HostFrame& f);
// Site 0x4659e1.
uint32_t MissionStartHook(host::HostFrame& f);
// Site 0x4a0233.
uint32_t BreakdownResetHook(host::HostFrame& f);
// What the two push-rets covered, run by the hooks and by the recovery from a hook that
// failed: the end of the host routine's SEH frame (pop esi at 0x4659e1; FS:[0] := ECX).
uint32_t MissionStartCovered(host::HostFrame& f);
uint32_t BreakdownResetCovered(host::HostFrame& f);

}  // namespace tess
