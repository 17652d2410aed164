/*
 * Keeps counters that the host updates through three code hooks: per-class counts of type-4
 * events, per-key counts for objects of a watched type, and a pass counter. Each hook is a
 * PatchSite written into host code. Its handler saves the registers, updates counters by reading
 * host memory, restores the registers, then carries out the instructions the patch covered and
 * returns the host address to continue at. WatchKeyType sets the watched type and empties the key
 * table in one operation; ResetCounters returns every value to its state at load.
 */
#include "counters.h"

#include <array>

#include "host/address_table.h"
#include "host/memory.h"
#include "host/routines.h"
#include "patch_forms.h"

namespace tess {

// Public so other code can set it; EventCountHook voids a counted event only while this is exactly
// 1.
int32_t CancelEvents = 0;
int32_t PassCounter = 0;

namespace {

// One slot per event class 0 to 255; classes outside that range are skipped, not counted.
std::array<int32_t, kEventClasses> gEventCounters{};
int32_t gWatchedType = kNothingWatched;
// Only the first gKeyCount entries are in use, unsorted, so lookups scan them linearly.
std::array<KeyCounter, kKeyCounterCapacity> gKeys{};
std::size_t gKeyCount = 0;

// Host event record at EAX when the host reaches 0x446378.
constexpr uint32_t kEventType = 0x00;
constexpr uint32_t kEventClass = 0x0c;
constexpr int32_t kCountedEventType = 4;
// The hook performs this add itself, with the host's flags, because the patch covers it.
constexpr uint32_t kEventRecordStep = 0x14;  // the covered "add eax, 0x14"

// The objects CountWatchedKey looks at.
constexpr host::Addr kWatchedObjectPtr = 0x4f7ce0;
constexpr host::Addr kKeyObjectPtr = 0x4f7cdc;
constexpr uint32_t kObjectTypeId = 0x110;
constexpr uint32_t kObjectBusy = 0x10c;
constexpr uint32_t kObjectLevel = 0x114;
constexpr uint32_t kObjectKey = 0xdc;

// [ESI + 4] compared with -1 at 0x477c50.
constexpr uint32_t kPassField = 0x04;

constexpr host::HostAddress kEventCountNext{"EventCountNext", 0x44637f};
constexpr host::HostAddress kPassCountEqual{"PassCountEqual", 0x477c56};
constexpr host::HostAddress kPassCountOther{"PassCountOther", 0x477c6b};
constexpr host::HostAddress kKeyCountNext{"KeyCountNext", 0x41e2b1};

// Counts wrap like the host's 32-bit adds instead of overflowing.
int32_t Increment(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

}  // namespace

void ClearEventCounters() { gEventCounters.fill(0); }

int32_t EventCount(int32_t eventClass) {
    return eventClass >= 0 && eventClass < kEventClasses
               ? gEventCounters[static_cast<std::size_t>(eventClass)]
               : 0;
}

void WatchKeyType(int32_t type) {
    gWatchedType = type;
    gKeyCount = 0;
}

int32_t WatchedType() { return gWatchedType; }

// Linear scan over the used entries; a key never counted gives 0.
int32_t KeyCounterGet(int32_t key) {
    for (std::size_t i = 0; i < gKeyCount; ++i)
        if (gKeys[i].key == key) return gKeys[i].count;
    return 0;
}

void KeyCounterAdd(int32_t key) {
    for (std::size_t i = 0; i < gKeyCount; ++i) {
        if (gKeys[i].key == key) {
            gKeys[i].count = Increment(gKeys[i].count);
            return;
        }
    }
    // Once 20000 keys are held, new keys are dropped while known keys still count.
    if (gKeyCount < kKeyCounterCapacity) gKeys[gKeyCount++] = KeyCounter{key, 1};
}

std::size_t KeyCounterEntries() { return gKeyCount; }

void CountWatchedKey() {
    // With nothing watched, no host memory is read at all.
    if (gWatchedType == kNothingWatched) return;
    host::HostMemory& mem = host::Memory();
    const host::Addr x = mem.Read32(kWatchedObjectPtr);
    // Counts only when the pointer is set, the type equals the watched one and the busy field is
    // 0.
    if (x == 0 || mem.ReadI32(x + kObjectTypeId) != gWatchedType || mem.ReadI32(x + kObjectBusy) != 0) return;
    // An unordered level counts as below 1.0.
    if (!(mem.ReadFloat(x + kObjectLevel) >= 1.0f)) return;
    const host::Addr y = mem.Read32(kKeyObjectPtr);
    if (y == 0) return;
    KeyCounterAdd(mem.ReadI32(y + kObjectKey));
}

void ResetCounters() {
    gEventCounters.fill(0);
    CancelEvents = 0;
    PassCounter = 0;
    gWatchedType = kNothingWatched;
    gKeyCount = 0;
}

uint32_t EventCountHook(host::HostFrame& f) {
    f.PushAll();
    host::HostMemory& mem = host::Memory();
    const host::Addr record = f.eax;
    // A null record is left alone; only type 4 events are counted.
    if (record != 0 && mem.ReadI32(record + kEventType) == kCountedEventType) {
        const int32_t eventClass = mem.ReadI32(record + kEventClass);
        if (eventClass >= 0 && eventClass < kEventClasses) {
            auto& n = gEventCounters[static_cast<std::size_t>(eventClass)];
            n = Increment(n);
        }
        // The event is counted first and then voided by writing type 0 into the host record.
        if (CancelEvents == 1) mem.WriteI32(record + kEventType, 0);
    }
    // Registers are restored before the covered instructions run, so they see the host's own
    // values.
    f.PopAll();

    // xor ebx, ebx; mov edx, eax; add eax, 0x14 (flags as the add leaves them)
    f.ebx = 0;
    f.edx = f.eax;
    const uint32_t a = f.eax;
    const uint32_t r = a + kEventRecordStep;
    f.eax = r;
    f.zf = r == 0;
    f.sf = (r >> 31) != 0;
    f.cf = r < a;
    // Overflow is set when both operands share a sign and the result's differs: 0x7FFFFFF0 + 0x14
    // gives 0x80000004 with OF 1, while 0xFFFFFFF0 + 0x14 gives 0x4 with CF 1.
    f.of = ((~(a ^ kEventRecordStep) & (a ^ r)) >> 31) != 0;
    return kEventCountNext;
}

uint32_t PassCountHook(host::HostFrame& f) {
    f.PushAll();
    PassCounter = Increment(PassCounter);
    f.PopAll();
    // Compares the field with -1 as the host did at the site; ZF then picks which of the two
    // continuations the host resumes at.
    f.Compare(host::Memory().Read32(f.esi + kPassField), 0xFFFFFFFFu);
    return f.zf ? kPassCountEqual : kPassCountOther;
}

uint32_t KeyCountHook(host::HostFrame& f) {
    f.PushAll();
    CountWatchedKey();
    f.PopAll();
    // The covered call, on the site's own registers and stack.
    host::HostHookedCallee(f);
    return kKeyCountNext;
}

namespace {

using host::Reg;

// The register list names EAX, EBX and EDX, the registers the replayed instructions change.
constexpr std::array<PatchSite, 1> kEventCountHookSites{{
    PushRetSite(0x446378, TESS_HANDLER(EventCountHook), {kEventCountNext},
                host::Regs({Reg::Eax, Reg::Ebx, Reg::Edx})),
}};

constexpr std::array<PatchSite, 1> kKeyCountHookSites{{
    JumpSite(0x41e2ac, TESS_HANDLER(KeyCountHook), {kKeyCountNext},
             host::Regs({Reg::Eax, Reg::Ecx, Reg::Edx})),
}};

// Both continuations are listed because the hook returns either one.
constexpr std::array<PatchSite, 1> kPassCountHookSites{{
    PushRetSite(0x477c50, TESS_HANDLER(PassCountHook), {kPassCountEqual, kPassCountOther}),
}};

}  // namespace

void InstallEventCountHook() { WriteSites(kEventCountHookSites); }

void InstallKeyCountHook() { WriteSites(kKeyCountHookSites); }

void InstallPassCountHook() { WriteSites(kPassCountHookSites); }

}  // namespace tess
