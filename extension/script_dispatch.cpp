/*
 * Adds script operations to the host's interpreter. A jump at each of two opcode chains enters a
 * dispatcher that looks EAX up in a constant table, evaluates the operation's arguments through
 * the host, runs it and reports it as handled. An opcode not in a table gets the host's compare
 * that the jump replaced and goes on along the host's chain. On the main chain the VM record comes
 * from EBX and the arguments from EDI, and a returned value goes into the VM's result field. The
 * object chain takes its context from EBX and its arguments from ESI, and closes the host routine
 * itself.
 */
#include "script_dispatch.h"

#include <array>
#include <cmath>
#include <optional>

#include "counters.h"
#include "host/addresses.h"
#include "host/memory.h"
#include "host/routines.h"
#include "message_queue.h"
#include "options.h"
#include "orientation.h"
#include "patch_forms.h"
#include "scoreboard.h"
#include "script_state.h"
#include "sim_check.h"

namespace tess {

namespace {

using host::Addr;

// Main chain: the host's compare that the jump covers, and where the chain goes on.
constexpr Addr kMainSite = 0x4854e6;
// The host's compare that the jump replaced; it is replayed for every opcode the extension does
// not own.
constexpr uint32_t kMainHostOpcode = 0x030ebb00;
constexpr Addr kMainNotHandled = 0x4854eb;
constexpr Addr kMainHandled = 0x48736d;
// Object chain.
constexpr Addr kObjectSite = 0x48cb37;
constexpr uint32_t kObjectHostOpcode = 0x01aa4908;
constexpr Addr kObjectNotHandled = 0x48cb3c;
// The bytes of argument that the object routine's ret removes from the stack.
constexpr uint32_t kObjectRoutineArgBytes = 4;

// Host records.
constexpr uint32_t kVmResult = 0x6c;
constexpr uint32_t kVmOwner = 0x3b0;
constexpr uint32_t kContextObject = 0x04;
constexpr uint32_t kContextVm = 0x1c;
constexpr uint32_t kObjectClass = 0x04;
// The object class field value for which component operations run.
constexpr int32_t kComponentClass = 29;

constexpr uint32_t kOwnerRecord1c = 0x1c;
constexpr uint32_t kRecordByte2b2 = 0x2b2;
constexpr uint32_t kOwnerMatrix = 0x30;
constexpr uint32_t kMatrixX = 0x3c, kMatrixY = 0x4c, kMatrixZ = 0x5c;
constexpr uint32_t kObjectSignedByte = 0xd2;
constexpr uint32_t kOwnerInt = 0xdc;
constexpr uint32_t kTypeId = 0x110;
constexpr uint32_t kOwnerRecord118 = 0x118;
constexpr uint32_t kRecordFloatLow = 0xe0, kRecordFloatHigh = 0xf0;
constexpr uint32_t kEntryState = 0xd4;
constexpr uint32_t kListACount = 0x15c, kListAEntries = 0x160;
constexpr uint32_t kListBCount = 0x1a0, kListBEntries = 0x1a4;
// List A has room for 16 pointers; count B follows them.
constexpr int32_t kListACapacity = 16;
// A count above this marks a list as unreadable, and nothing in it is touched.
constexpr int32_t kListMaxCount = 255;
constexpr std::array<uint32_t, 4> kOwnerByteFields = {0x148, 0xe0, 0xfc, 0xf8};

constexpr Addr kHostByte5b6aac = 0x5b6aac;
constexpr Addr kHostInt5b5274 = 0x5b5274;

// Components.
constexpr uint32_t kComponentLevel = 0xdc, kComponentMaximum = 0xd8;
constexpr uint32_t kComponentEntries = 0x3c, kComponentEntrySize = 104, kComponentEntryValue = 0x5c;
// An entry id of -1 ends a component list.
constexpr int32_t kComponentListEnd = -1;
// A damaged component list without its end entry is not walked past this many entries.
constexpr int kMaxComponentEntries = 4096;

host::HostMemory& Mem() { return host::Memory(); }

// The low byte is four times the argument count; example: a low byte of 0x0c gives 3 arguments.
int32_t ArgCount(uint32_t opcode) { return static_cast<int32_t>((opcode & 0xff) / 4); }

// Evaluates the arguments last first, as the host's own operations do.
std::array<int32_t, 4> EvaluateArgs(Addr vm, Addr argList, int32_t count) {
    std::array<int32_t, 4> a{};
    // Argument k is read from argList + 4 x k, so the word at argList itself is never read; array
    // slots past count stay 0.
    for (int32_t k = count; k >= 1; --k) {
        const Addr ref = Mem().Read32(argList + 4 * static_cast<uint32_t>(k));
        a[static_cast<std::size_t>(k - 1)] = static_cast<int32_t>(host::HostEvalScriptArg(vm, ref));
    }
    return a;
}

// ---- Main chain operations -------------------------------------------------------------

struct MainContext {
    Addr vm;
    // Read from the VM record. Operations on the owner do nothing, or give 0, when it is 0.
    Addr owner;  // may be 0
};

using Result = std::optional<int32_t>;
using MainFn = Result (*)(const MainContext&, const std::array<int32_t, 4>&);

// An opcode and its operation. A result of std::nullopt leaves the VM's result field as it was.
struct MainOp {
    uint32_t opcode;
    MainFn run;
};

int32_t ReadOwnerInt(Addr owner, uint32_t off) { return owner ? Mem().ReadI32(owner + off) : 0; }

// Gives 1 when the record's high float exceeds its low float; no owner or no record gives 0.
Result FloatRecordCompare(const MainContext& c) {
    if (!c.owner) return 0;
    const Addr record = Mem().Read32(c.owner + kOwnerRecord118);
    if (!record) return 0;
    // Unordered values compare false, so they give 0.
    return Mem().ReadFloat(record + kRecordFloatHigh) > Mem().ReadFloat(record + kRecordFloatLow) ? 1 : 0;
}

Result RecordByte(const MainContext& c) {
    if (!c.owner) return 0;
    const Addr record = Mem().Read32(c.owner + kOwnerRecord1c);
    if (!record) return 0;
    // The unsigned byte gives 0 to 255.
    return Mem().Read8(record + kRecordByte2b2);
}

// Visits at most `count` pointers of one entry list; true when the limit was reached.
bool DisableInList(Addr entries, int32_t count, int32_t type, int32_t limit, int32_t& disabled) {
    for (int32_t i = 0; i < count; ++i) {
        // The limit is tested before each entry, so a limit of 0 or below disables nothing and
        // reports the limit as reached.
        if (disabled >= limit) return true;
        const Addr entry = Mem().Read32(entries + 4 * static_cast<uint32_t>(i));
        if (!entry) continue;
        if (Mem().ReadI32(entry + kTypeId) != type) continue;
        const float state = Mem().ReadFloat(entry + kEntryState);
        if (!(state >= 0.0f)) continue;  // unordered counts as below
        // -1 marks the entry as disabled; entries already below 0 are skipped and not counted.
        Mem().WriteFloat(entry + kEntryState, -1.0f);
        ++disabled;
    }
    return disabled >= limit;
}

// Disables up to limit entries of the given type, list A first and then list B; list B is visited
// only when list A did not reach the limit. Example: a limit of 2 with three matches in list A
// disables the first two and leaves list B alone.
void DisableEntries(Addr owner, int32_t type, int32_t limit) {
    if (!owner) return;
    int32_t disabled = 0;
    const int32_t countA = Mem().ReadI32(owner + kListACount);
    // A count outside 0 to 255 stops both lists; a count within range is clamped to list A's 16
    // pointers.
    if (countA < 0 || countA > kListMaxCount) return;
    if (DisableInList(owner + kListAEntries, std::min(countA, kListACapacity), type, limit, disabled)) return;
    const int32_t countB = Mem().ReadI32(owner + kListBCount);
    // An empty list B ends the walk.
    if (countB < 1 || countB > kListMaxCount) return;
    DisableInList(owner + kListBEntries, countB, type, limit, disabled);
}

Result PlaceObject(int32_t id, int32_t x, int32_t y, int32_t z) {
    const Addr object = host::HostObjectById(static_cast<uint32_t>(id));
    if (object) {
        // The integer coordinates are converted to floats.
        Mem().WriteFloat(object + kMatrixX, static_cast<float>(x));
        Mem().WriteFloat(object + kMatrixY, static_cast<float>(y));
        Mem().WriteFloat(object + kMatrixZ, static_cast<float>(z));
    }
    // The result is the object's address, or 0 when the id names no object.
    return static_cast<int32_t>(object);
}

Result ObjectSignedByte(int32_t id) {
    const Addr object = host::HostObjectById(static_cast<uint32_t>(id));
    if (!object) return 0;
    // Sign-extended, so a stored 0xff gives -1.
    return static_cast<int32_t>(static_cast<int8_t>(Mem().Read8(object + kObjectSignedByte)));
}

Result SetSlot(const MainContext& c, int32_t type, int32_t value) {
    if (c.owner) SetSlotValue(c.owner, type, value);
    // The value is returned even when there is no owner to store it in.
    return value;
}

// Operations that give no result return this, so the VM's result field is not written.
constexpr Result kNotWritten = std::nullopt;

// In the order of the dispatcher's compares.
constexpr std::array<MainOp, 42> kMainOps{{
    {0xd8ce4d00, [](const MainContext&, const auto&) -> Result { ClearEventCounters(); return kNotWritten; }},
    {0xd07ed004, [](const MainContext&, const auto& a) -> Result { return EventCount(a[0]); }},
    {0xab369204, [](const MainContext&, const auto& a) -> Result { WatchKeyType(a[0]); return kNotWritten; }},
    {0x07fea304, [](const MainContext&, const auto& a) -> Result { return KeyCounterGet(a[0]); }},
    {0xdfaa5d00, [](const MainContext& c, const auto&) -> Result { return ReadOwnerInt(c.owner, kOwnerInt); }},
    {0x3bca7a00, [](const MainContext& c, const auto&) -> Result { return FloatRecordCompare(c); }},
    {0xa37ee100, [](const MainContext& c, const auto&) -> Result { return RecordByte(c); }},
    {0x0e40f100, [](const MainContext&, const auto&) -> Result { PassCounter = 0; return kNotWritten; }},
    {0xb26a7500, [](const MainContext&, const auto&) -> Result { return PassCounter; }},
    {0xf8d8c90c, [](const MainContext& c, const auto& a) -> Result {
         // The three arguments set the orientation in the owner's matrix; without an owner nothing
         // is written.
         if (c.owner) SetOwnerOrientation(c.owner + kOwnerMatrix, a[0], a[1], a[2]);
         return kNotWritten;
     }},
    {0xfb7c9c08, [](const MainContext& c, const auto& a) -> Result { DisableEntries(c.owner, a[0], a[1]); return kNotWritten; }},
    {0x5ebf7004, [](const MainContext&, const auto& a) -> Result { CancelEvents = a[0]; return a[0]; }},
    {0x8d757b00, [](const MainContext&, const auto&) -> Result { return CancelEvents; }},
    {0x1b449500, [](const MainContext&, const auto&) -> Result { return ScriptScore; }},
    {0x7f1d2b04, [](const MainContext&, const auto& a) -> Result { ScriptScore = a[0]; return a[0]; }},
    {0x67293f04, [](const MainContext& c, const auto& a) -> Result {
         // The argument picks one of the four owner byte fields; any other index, or no owner,
         // gives 0.
         if (!c.owner || a[0] < 0 || a[0] >= static_cast<int32_t>(kOwnerByteFields.size())) return 0;
         return Mem().Read8(c.owner + kOwnerByteFields[static_cast<std::size_t>(a[0])]);
     }},
    {0x54b5b410, [](const MainContext&, const auto& a) -> Result { return PlaceObject(a[0], a[1], a[2], a[3]); }},
    {0xf9aa090c, [](const MainContext&, const auto& a) -> Result { PairStore(a[0], a[1], a[2]); return kNotWritten; }},
    {0x9df3b708, [](const MainContext&, const auto& a) -> Result { return PairRead(a[0], a[1]); }},
    {0x200b7904, [](const MainContext& c, const auto& a) -> Result { return SetSlot(c, 4, a[0]); }},
    {0x4c740d04, [](const MainContext& c, const auto& a) -> Result { return SetSlot(c, 3, a[0]); }},
    {0xbd1ec900, [](const MainContext&, const auto&) -> Result { return Mem().Read8(kHostByte5b6aac); }},
    {0x6d5c8800, [](const MainContext&, const auto&) -> Result { return Mem().ReadI32(kHostInt5b5274); }},
    {0x34dd6a04, [](const MainContext&, const auto& a) -> Result { return ObjectSignedByte(a[0]); }},
    {0x3f879808, [](const MainContext&, const auto& a) -> Result { UploadScore(a[0], a[1]); return kNotWritten; }},
    {0x996bce00, [](const MainContext&, const auto&) -> Result { return SendScores(); }},
    {0xf5c31804, [](const MainContext&, const auto& a) -> Result { return ArrayCount(a[0]); }},
    {0x8933d208, [](const MainContext&, const auto& a) -> Result { ArrayAppend(a[0], a[1]); return kNotWritten; }},
    {0xeafdd208, [](const MainContext&, const auto& a) -> Result { return ArrayGet(a[0], a[1]); }},
    {0x120ced0c, [](const MainContext&, const auto& a) -> Result { ArraySet(a[0], a[1], a[2]); return kNotWritten; }},
    {0x83e6ed08, [](const MainContext&, const auto& a) -> Result { ArrayResize(a[0], a[1]); return kNotWritten; }},
    {0x8bf75508, [](const MainContext&, const auto& a) -> Result { ArrayRemove(a[0], a[1]); return kNotWritten; }},
    {0x4014aa00, [](const MainContext&, const auto&) -> Result { return UploadAllowed; }},
    {0x9001d608, [](const MainContext&, const auto& a) -> Result { QueueFormattedMessage(a[0], a[1]); return kNotWritten; }},
    {0x6f8cf804, [](const MainContext&, const auto& a) -> Result { StartCountdown(a[0]); return kNotWritten; }},
    {0x8f0e3a08, [](const MainContext&, const auto& a) -> Result { SetPersistentLine(a[0], a[1]); return kNotWritten; }},
    {0xcda90f00, [](const MainContext&, const auto&) -> Result { ClearPersistentLine(); return kNotWritten; }},
    {0xd6a39a04, [](const MainContext&, const auto& a) -> Result {
         // Writes the host's script value, which the next operation in the table reads back.
         Mem().WriteI32(host::HostScriptValue, a[0]);
         return kNotWritten;
     }},
    {0xcd8c9100, [](const MainContext&, const auto&) -> Result { return Mem().ReadI32(host::HostScriptValue); }},
    {0x2a0e300c, [](const MainContext&, const auto& a) -> Result { AddBreakdownRow(a[0], a[1], a[2]); return kNotWritten; }},
    {0x79e5bd00, [](const MainContext&, const auto&) -> Result {
         // The script operation asks the shot counter once, unlike the upload.
         return HostAccuracy(&host::HostGunShots, &host::HostGunHits, ShotQueries::Once);
     }},
    {0x7d2ad300, [](const MainContext&, const auto&) -> Result {
         return HostAccuracy(&host::HostMissileShots, &host::HostMissileHits, ShotQueries::Once);
     }},
}};

// Each opcode needs its low two bits clear and a low byte of at most 0x10, so ArgCount stays
// within the four-element argument array.
constexpr bool OpcodesWellFormed() {
    for (const MainOp& op : kMainOps)
        if ((op.opcode & 0x03) != 0 || (op.opcode & 0xff) > 0x10) return false;
    return true;
}
static_assert(OpcodesWellFormed(), "an opcode's low byte is four times its argument count, at most 4");

// ---- Object chain operations -----------------------------------------------------------

struct ObjectContext {
    // The host record from EBX. The object and the VM are read from it, and both are 0 when it is
    // 0.
    Addr context;
    Addr object;  // may be 0
    Addr vm;
};

using ObjectFn = void (*)(const ObjectContext&, const std::array<int32_t, 4>&);

struct ObjectOp {
    uint32_t opcode;
    // When true, the operation runs only for an object whose class field is kComponentClass.
    // Otherwise it is skipped but still reported as handled.
    bool needsComponentClass;
    ObjectFn run;
};

// Walks the component's fixed-size entries from kComponentEntries and writes the value of the
// first entry whose id matches. The walk stops, writing nothing, at the -1 end entry, after
// kMaxComponentEntries entries, or at memory that is not mapped.
void SetComponentEntry(Addr component, int32_t id, int32_t value) {
    Addr entry = component + kComponentEntries;
    for (int i = 0; i < kMaxComponentEntries; ++i, entry += kComponentEntrySize) {
        // A list that runs off mapped memory ends there.
        if (!Mem().Contains(entry, kComponentEntrySize)) return;
        const int32_t entryId = Mem().ReadI32(entry);
        if (entryId == kComponentListEnd) return;
        if (entryId == id) {
            Mem().WriteI32(entry + kComponentEntryValue, value);
            return;
        }
    }
}

constexpr std::array<ObjectOp, 4> kObjectOps{{
    {0xab9ef410, false,
     [](const ObjectContext& c, const auto& a) { host::HostObjectScriptCall(c.context, a[0], a[1], a[2], a[3]); }},
    {0xd3078000, true,
     [](const ObjectContext& c, const auto&) {
         // Sets the level of the object's component 1 to zero; without that component nothing is
         // written.
         if (const Addr comp = host::HostObjectComponent(c.object, 1)) Mem().WriteFloat(comp + kComponentLevel, 0.0f);
     }},
    {0x3cc4df08, true,
     [](const ObjectContext& c, const auto& a) {
         // Writes a value into component 3's entry list, found by id.
         if (const Addr comp = host::HostObjectComponent(c.object, 3)) SetComponentEntry(comp, a[0], a[1]);
     }},
    {0x0310f004, true,
     [](const ObjectContext& c, const auto& a) {
         // The argument is a percentage of the component's maximum; example: 50 with a maximum of
         // 200 gives a level of 100.
         const float ratio = static_cast<float>(static_cast<double>(a[0]) / 100.0);
         if (const Addr comp = host::HostObjectComponent(c.object, 1)) {
             const float level = Mem().ReadFloat(comp + kComponentMaximum) * ratio;
             Mem().WriteFloat(comp + kComponentLevel, level);
         }
     }},
}};

// A linear scan in which the first entry with the opcode wins.
template <typename Table>
const auto* FindOp(const Table& table, uint32_t opcode) {
    for (const auto& op : table)
        if (op.opcode == opcode) return &op;
    // A typed null gives both returns the same type, a pointer to the table's element.
    return static_cast<decltype(&table[0])>(nullptr);
}

// The host's compare that the jump covered, then on along its chain, which branches on it.
uint32_t BackToHostChain(host::HostFrame& f) {
    // Replays the compare so the flags are what the host's branch after the site tests.
    f.Compare(f.eax, kMainHostOpcode);
    return kMainNotHandled;
}

}  // namespace

uint32_t ScriptOpcodeCovered(host::HostFrame& f) {
    // One of ours that failed part-way leaves as handled: the host's chain has no such hash.
    if (FindOp(kMainOps, f.eax)) return kMainHandled;
    return BackToHostChain(f);
}

uint32_t ScriptOpcodeDispatch(host::HostFrame& f) {
    const MainOp* op = FindOp(kMainOps, f.eax);
    if (!op) {
        // SimDetectPending is set at each mission start. Detection runs on the first opcode the
        // extension does not own after that.
        if (SimDetectPending == 1) {
            // Cleared first: a detection that fails runs once per mission start all the same.
            SimDetectPending = 0;
            DetectSimMission();
        }
        return BackToHostChain(f);
    }
    // A zero EBX gives a zero owner, so the operations see no owner instead of reading through a
    // null record.
    const MainContext c{f.ebx, f.ebx ? Mem().Read32(f.ebx + kVmOwner) : 0};
    // Every argument is evaluated before the operation runs, even when it then writes nothing.
    const auto args = EvaluateArgs(c.vm, f.edi, ArgCount(op->opcode));
    // A result is written only when the operation gave one and there is a VM record.
    if (const Result r = op->run(c, args); r && c.vm) Mem().WriteI32(c.vm + kVmResult, *r);
    return kMainHandled;
}

uint32_t ObjectScriptDispatch(host::HostFrame& f) {
    const ObjectOp* op = FindOp(kObjectOps, f.eax);
    if (!op) {
        // An opcode not in the object table gets the host's compare and goes on along its chain.
        f.Compare(f.eax, kObjectHostOpcode);
        return kObjectNotHandled;
    }
    const Addr context = f.ebx;
    const ObjectContext c{context, context ? Mem().Read32(context + kContextObject) : 0,
                          context ? Mem().Read32(context + kContextVm) : 0};
    // The class test needs a non-zero object. Arguments are evaluated only when the operation will
    // run.
    const bool classOk = c.object && Mem().ReadI32(c.object + kObjectClass) == kComponentClass;
    if (!op->needsComponentClass || classOk) {
        const auto args = EvaluateArgs(c.vm, f.esi, ArgCount(op->opcode));
        op->run(c, args);
    }
    // Ends the host routine as its own epilogue would, reporting the operation as handled.
    f.edi = f.Pop();
    f.esi = f.Pop();
    f.ebx = f.Pop();
    // ESP comes back from EBP before EBP itself is popped, undoing the routine's frame in its own
    // order after EDI, ESI and EBX.
    f.esp = f.ebp;
    f.ebp = f.Pop();
    // Only AL is set to 1; the upper 24 bits of EAX keep the opcode's.
    f.eax = (f.eax & 0xffffff00u) | 1u;
    // Ret removes the return address and kObjectRoutineArgBytes of argument.
    return f.Ret(kObjectRoutineArgBytes);
}

namespace {

// Lists both addresses the dispatcher returns, with ScriptOpcodeCovered as the path taken when the
// handler fails.
constexpr std::array<PatchSite, 1> kScriptOpcodeDispatchSites{{
    JumpSite(kMainSite, TESS_HANDLER(ScriptOpcodeDispatch), {kMainNotHandled, kMainHandled}, 0,
             &ScriptOpcodeCovered),
}};

// Names only the not-handled address; the handled path leaves through the routine's own return.
constexpr std::array<PatchSite, 1> kObjectScriptDispatchSites{{
    JumpSite(kObjectSite, TESS_HANDLER(ObjectScriptDispatch), {kObjectNotHandled}),
}};

}  // namespace

void InstallScriptOpcodeDispatch() { WriteSites(kScriptOpcodeDispatchSites); }

void InstallObjectScriptDispatch() { WriteSites(kObjectScriptDispatchSites); }

}  // namespace tess
