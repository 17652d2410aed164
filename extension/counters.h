// Event, key and pass counters and their hooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/frame.h"
#include "host/types.h"

namespace tess {

struct KeyCounter {
    int32_t key = 0;
    int32_t count = 0;
};

inline constexpr int32_t kEventClasses = 256;
inline constexpr std::size_t kKeyCounterCapacity = 20000;
inline constexpr int32_t kNothingWatched = -1;

// Counted type-4 events are voided only while this is exactly 1.
extern int32_t CancelEvents;
// How often the host passed 0x477c50.
extern int32_t PassCounter;

// Event counters: all 256 to 0; entry c (0 for c outside 0..255).
void ClearEventCounters();
int32_t EventCount(int32_t eventClass);

// WatchedType := t and KeyCounters emptied, in one operation.
void WatchKeyType(int32_t type);
int32_t WatchedType();
// Count of the key, 0 when it has no entry.
int32_t KeyCounterGet(int32_t key);
// Counts the key; a new key is not counted once all 20000 entries are in use.
void KeyCounterAdd(int32_t key);
std::size_t KeyCounterEntries();

// Counts the key of the object 0x4f7cdc points to when the object 0x4f7ce0 points to is
// of the watched type and passes its test. Null pointers count nothing.
void CountWatchedKey();

// Every counter as at load (a fresh process; used by tests).
void ResetCounters();

// Push-ret at 0x446378 to EventCountHook.
void InstallEventCountHook();
// Jump at 0x41e2ac to KeyCountHook.
void InstallKeyCountHook();
// Push-ret at 0x477c50 to PassCountHook.
void InstallPassCountHook();

// Site 0x446378.
uint32_t EventCountHook(host::HostFrame& f);
// Site 0x41e2ac: makes the host call it covered.
uint32_t KeyCountHook(host::HostFrame& f);
// Site 0x477c50.
uint32_t PassCountHook(host::HostFrame& f);

}  // namespace tess
