// Object slots, pair table, int arrays and the score and mission hooks, entered through
// the simulated host.
#include "script_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "attach.h"
#include "host/addresses.h"
#include "host/image.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "message_queue.h"
#include "score_texts.h"
#include "spine_support.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using host::Reg;
using sim::SimHost;

// Host objects of the tests live in free host image space.
constexpr Addr kObjects = 0x5c0000;
// Gives each test object its own 0x200-byte block starting at kObjects, so ObjectAt(0) is 0x5c0000
// and ObjectAt(2) is 0x5c0400. Slot numbers written at offset 0xd0 therefore never overlap between
// objects.
constexpr Addr ObjectAt(int i) { return kObjects + 0x200 * static_cast<Addr>(i); }

// Reads a row back only through ArrayCount and ArrayGet. A row outside the table has a count of 0,
// so it reads as an empty vector.
std::vector<int32_t> Row(int32_t row) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < ArrayCount(row); ++i) v.push_back(ArrayGet(row, i));
    return v;
}

// The stores under test are process-wide and are reset through free functions rather than owned by
// the fixture. Each test therefore has to start with all of them cleared.
class ScriptStateTest : public ::testing::Test {
  protected:
    // Slots are reset last, after the script state, messages, breakdown rows and score texts.
    void SetUp() override {
        ResetScriptState();
        ResetMessages();
        ClearBreakdownRows();
        ResetScoreTexts();
        ResetObjectSlots();
    }
    // Teardown resets only the script state; the other stores are cleared by the next SetUp.
    void TearDown() override { ResetScriptState(); }

    // The host bytes the patches cover, then the installers alone.
    void InstallAll() {
        // Seeds each site with the bytes the host keeps there before installing, so the hook test
        // can show that the install changes only the first six bytes.
        sim.Mem().Seed(0x4659e1,
                       {0x5E, 0x64, 0x89, 0x0D, 0x00, 0x00, 0x00, 0x00});      // pop esi; mov fs:[0], ecx
        sim.Mem().Seed(0x4a0233, {0x64, 0x89, 0x0D, 0x00, 0x00, 0x00, 0x00});  // mov fs:[0], ecx
        sim.Mem().Seed(0x4a90d0, {0x8B, 0x41, 0x08, 0x85, 0xC0, 0x74, 0x10});  // routine entry
        sim.Mem().Seed(0x4919ac,
                       {0x8B, 0x4D, 0xF0, 0x3B, 0x41, 0x44, 0x74, 0x06});  // mov ecx,[ebp-10]; cmp; je
        sim.Mem().Seed(0x49bfff, {0x8B, 0x0D, 0x24, 0x68, 0x5B, 0x00});    // mov ecx, [0x5b6824]
        // The three installers between them cover all five sites seeded above.
        InstallFlightScoreHook();
        InstallScoreHooks();
        InstallMissionHooks();
    }

    // Every test gets its own simulated host, constructed before SetUp runs.
    SimHost sim;
};

// ---- Object slots --------------------------------------------------------------------

TEST_F(ScriptStateTest, SlotsAreGivenInOrderAndClearedWhenHandedOutAgain) {
    // The first SetSlotValue on an object hands it slot 1 and writes that number into the low 16
    // bits at offset 0xd0. The second call reuses the same slot. Type-3 values are read by object
    // address and type-4 values by slot number, as the reads below show.
    SetSlotValue(ObjectAt(0), 3, 5);
    SetSlotValue(ObjectAt(0), 4, 1);
    EXPECT_EQ(sim.Mem().Peek32(ObjectAt(0) + 0xd0) & 0xffff, 1u);
    EXPECT_EQ(SlotValueType3(ObjectAt(0)), 5);
    EXPECT_EQ(SlotValueType4(1), 1);

    // After a reset the next object receives slot 1 again, cleared; the first object
    // keeps its number and now shares the slot.
    ResetObjectSlots();
    // The reset puts nextSlot back to 1, so ObjectAt(1) also gets slot 1, and handing out the slot
    // zeroes its values. Type t is stored at index t-1, so the type-2 value 9 sits at values[1][1]
    // and index 0 reads 0.
    SetSlotValue(ObjectAt(1), 2, 9);
    EXPECT_EQ(sim.Mem().Peek32(ObjectAt(1) + 0xd0) & 0xffff, 1u);
    EXPECT_EQ(ObjectSlotTable().values[1][0], 0);
    EXPECT_EQ(ObjectSlotTable().values[1][1], 9);
    // ObjectAt(0) still carries 1 at offset 0xd0, so its type-3 read now lands in the cleared slot
    // and gives 0.
    EXPECT_EQ(SlotValueType3(ObjectAt(0)), 0);
    EXPECT_EQ(SlotValueType4(1), 0);
}

TEST_F(ScriptStateTest, TypesOutsideOneToFourStoreNothingButStillGiveASlot) {
    // The first call numbers the object with slot 1, and the other three find it already numbered.
    // So nextSlot ends at 2, and none of the four out-of-range types stores 77.
    for (int32_t type : {0, 5, -1, INT_MIN}) SetSlotValue(ObjectAt(0), type, 77);
    EXPECT_EQ(ObjectSlotNumber(ObjectAt(0)), 1);
    for (int32_t v : ObjectSlotTable().values[1]) EXPECT_EQ(v, 0);
    EXPECT_EQ(ObjectSlotTable().nextSlot, 2);
}

TEST_F(ScriptStateTest, NoSlotIsHandedOutPastTheTable) {
    // Fills slots 1 through kSlotCount-1, because slot 0 is never handed out. The check at
    // ObjectAt(199), together with 200 being rejected later, assumes kSlotCount is 200.
    for (int i = 1; i < ObjectSlots::kSlotCount; ++i) SetSlotValue(ObjectAt(i), 3, i);
    EXPECT_EQ(ObjectSlotNumber(ObjectAt(ObjectSlots::kSlotCount - 1)), ObjectSlots::kSlotCount - 1);

    // Once nextSlot equals kSlotCount the table is full. The late object is left unnumbered at
    // offset 0xd0 and its value is dropped. nextSlot stays where it is instead of running past the
    // table.
    const Addr late = ObjectAt(ObjectSlots::kSlotCount);
    SetSlotValue(late, 3, 42);
    EXPECT_EQ(sim.Mem().Peek32(late + 0xd0), 0u);
    EXPECT_EQ(SlotValueType3(late), 0);
    EXPECT_EQ(ObjectSlotTable().nextSlot, ObjectSlots::kSlotCount);
    EXPECT_EQ(SlotValueType3(ObjectAt(199)), 199);
}

TEST_F(ScriptStateTest, SlotNumbersReadFromTheHostAreBoundsChecked) {
    // A number the host already left at offset 0xd0 that is 200 or more counts as no slot. It is
    // not used to index the table and the object is not renumbered. No new slot is taken either,
    // so nextSlot stays 1.
    for (uint16_t bad : {uint16_t{200}, uint16_t{0x1234}, uint16_t{0xffff}}) {
        SCOPED_TRACE(bad);
        // Writes the 16-bit slot number low byte first, which is how Peek32 & 0xffff reads it
        // back.
        sim.Mem().Seed(ObjectAt(0) + 0xd0, {static_cast<uint8_t>(bad), static_cast<uint8_t>(bad >> 8)});
        SetSlotValue(ObjectAt(0), 3, 5);
        EXPECT_EQ(sim.Mem().Peek32(ObjectAt(0) + 0xd0) & 0xffff, bad);  // left as the host had it
        EXPECT_EQ(ObjectSlotNumber(ObjectAt(0)), 0);
        EXPECT_EQ(SlotValueType3(ObjectAt(0)), 0);
        EXPECT_EQ(SlotValueType4(bad), 0);
    }
    // A negative slot number passed straight to the type-4 read also gives 0.
    EXPECT_EQ(SlotValueType4(-1), 0);
    EXPECT_EQ(ObjectSlotTable().nextSlot, 1);
}

// ---- Pair table ----------------------------------------------------------------------

TEST_F(ScriptStateTest, PairStoreOverwritesItsPairAndKeysAreOrdered) {
    // A second store to the same (key1, key2) replaces the value in place instead of adding an
    // entry. Key order matters, so (4, 3) is a different pair and reads 0.
    PairStore(3, 4, 9);
    PairStore(3, 4, 11);
    EXPECT_EQ(PairRead(3, 4), 11);
    EXPECT_EQ(PairRead(4, 3), 0);
    EXPECT_EQ(Pairs().entries[1].key1, 0);  // one entry only
}

TEST_F(ScriptStateTest, APairWithKeyOneZeroIsTakenOverByTheNextNewPair) {
    // An entry whose key1 is 0 is treated as free. The next new pair, (1, 1), claims it, after
    // which (0, 5) reads 0. Reading (0, 0) also gives 0 rather than matching an empty entry.
    PairStore(0, 5, 7);
    EXPECT_EQ(PairRead(0, 5), 7);
    PairStore(1, 1, 8);
    EXPECT_EQ(PairRead(0, 5), 0);
    EXPECT_EQ(PairRead(1, 1), 8);
    EXPECT_EQ(PairRead(0, 0), 0);
}

TEST_F(ScriptStateTest, AFullPairTableStoresNothingMore) {
    // Fills all kCapacity entries with pairs (k, -k) holding k * 10. The later update of (200,
    // -200) assumes kCapacity is at least 200, and (1, -1) reads 10.
    for (int32_t k = 1; k <= static_cast<int32_t>(PairTable::kCapacity); ++k) PairStore(k, -k, k * 10);
    PairStore(1000, 1, 5);
    EXPECT_EQ(PairRead(1000, 1), 0);
    PairStore(200, -200, 3);  // known pairs still update
    EXPECT_EQ(PairRead(200, -200), 3);
    EXPECT_EQ(PairRead(1, -1), 10);
}

// ---- Int arrays ----------------------------------------------------------------------

TEST_F(ScriptStateTest, ArrayOperationsOnTheirEdges) {
    struct Case {
        const char* what;
        std::vector<int32_t> start;
        void (*op)(int32_t row);
        std::vector<int32_t> want;
    };
    // Setting past the end fills the gap with zeros: index 4 on an empty row gives a count of 5.
    // Removing past the end drops the last element rather than refusing.
    const Case cases[] = {
        {"set past the end grows with zeros", {}, [](int32_t r) { ArraySet(r, 4, 5); }, {0, 0, 0, 0, 5}},
        {"set inside keeps the count", {1, 2, 3}, [](int32_t r) { ArraySet(r, 1, 9); }, {1, 9, 3}},
        {"resize up fills zeros", {1, 2, 3}, [](int32_t r) { ArrayResize(r, 5); }, {1, 2, 3, 0, 0}},
        {"resize down cuts", {1, 2, 3}, [](int32_t r) { ArrayResize(r, 2); }, {1, 2}},
        {"resize to zero empties", {1, 2, 3}, [](int32_t r) { ArrayResize(r, 0); }, {}},
        {"remove in the middle", {1, 2, 3}, [](int32_t r) { ArrayRemove(r, 1); }, {1, 3}},
        {"remove the last", {1, 2, 3}, [](int32_t r) { ArrayRemove(r, 2); }, {1, 2}},
        {"remove past the end drops the last", {1, 2, 3}, [](int32_t r) { ArrayRemove(r, 9); }, {1, 2}},
        {"remove on empty", {}, [](int32_t r) { ArrayRemove(r, 0); }, {}},
        {"append at the count", {1, 2, 3}, [](int32_t r) { ArrayAppend(r, 4); }, {1, 2, 3, 4}},
        {"negative set refused", {1, 2}, [](int32_t r) { ArraySet(r, -1, 9); }, {1, 2}},
        {"negative remove refused", {1, 2}, [](int32_t r) { ArrayRemove(r, -1); }, {1, 2}},
        {"negative resize refused", {1, 2}, [](int32_t r) { ArrayResize(r, -3); }, {1, 2}},
        {"set at INT_MAX refused", {1, 2}, [](int32_t r) { ArraySet(r, INT_MAX, 9); }, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int32_t kRow = 7;
        // Each case rebuilds row 7 from empty through appends, so the case's op is the only change
        // being checked.
        ArrayResize(kRow, 0);
        for (int32_t v : c.start) ArrayAppend(kRow, v);
        c.op(kRow);
        EXPECT_EQ(Row(kRow), c.want);
    }
}

TEST_F(ScriptStateTest, RowsOutsideTheTableAndElementsOutsideARowReadZero) {
    // Rows 0 and 255 are the edges of the valid range, while -1 and 256 fall outside it. Writes
    // outside the range return false and reads return 0, and the two edge rows keep their single
    // element.
    ArrayAppend(0, 5);
    ArrayAppend(255, 6);
    for (int32_t row : {-1, 256, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(ArrayAppend(row, 1));
        EXPECT_FALSE(ArraySet(row, 0, 1));
        EXPECT_FALSE(ArrayResize(row, 3));
        EXPECT_FALSE(ArrayRemove(row, 0));
        EXPECT_EQ(ArrayCount(row), 0);
        EXPECT_EQ(ArrayGet(row, 0), 0);
    }
    // Inside a valid row, index -1 and an index equal to the count both read 0.
    EXPECT_EQ(ArrayGet(0, -1), 0);
    EXPECT_EQ(ArrayGet(0, 1), 0);
    EXPECT_EQ(Row(0), std::vector<int32_t>{5});
    EXPECT_EQ(Row(255), std::vector<int32_t>{6});
}

// A row is not capped: it grows as far as its int count and the memory let it.
TEST_F(ScriptStateTest, RowsGrowPastSixtyFourKiElements) {
    // Each row starts as {11}. Element 0 surviving shows that growing keeps the old contents.
    // Reading index-1 (for example 69999 in the first case) shows the gap is zero-filled.
    struct Case {
        const char* what;
        bool (*op)(int32_t row);
        int32_t count;
        int32_t index, value;  // one element to read back
    };
    const Case cases[] = {
        {"set at 70000", [](int32_t r) { return ArraySet(r, 70000, 5); }, 70001, 70000, 5},
        {"resize to 65537", [](int32_t r) { return ArrayResize(r, 65537); }, 65537, 65536, 0},
        {"append at 65536",
         [](int32_t r) { return ArrayResize(r, 65536) && ArrayAppend(r, 9); },
         65537, 65536, 9},
        {"a row of 16 Mi", [](int32_t r) { return ArraySet(r, (1 << 24) - 1, -4); }, 1 << 24, (1 << 24) - 1, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int32_t kRow = 7;
        ArrayResize(kRow, 0);
        ArrayAppend(kRow, 11);
        EXPECT_TRUE(c.op(kRow));
        EXPECT_EQ(ArrayCount(kRow), c.count);
        EXPECT_EQ(ArrayGet(kRow, c.index), c.value);
        EXPECT_EQ(ArrayGet(kRow, 0), 11);  // what the row held is kept
        EXPECT_EQ(ArrayGet(kRow, c.index - 1), 0);
    }
    // ClearIntArrays frees the rows: the count drops to 0 and the elements pointer becomes null.
    ClearIntArrays();
    EXPECT_EQ(ArrayCount(7), 0);
    EXPECT_EQ(IntArrayTable().rows[7].elements, nullptr);
}

// A 32-bit process cannot allocate a row of 4 GiB: the request fails in the allocator and
// the row stays as it was. (A 64-bit process holds any row its int count allows.)
TEST_F(ScriptStateTest, AnAllocationThatFailsLeavesTheRowAsItWas) {
    constexpr int32_t kRow = 8;
    ASSERT_TRUE(ArrayAppend(kRow, 3));
    ASSERT_TRUE(ArrayAppend(kRow, 4));
    std::vector<int32_t> want{3, 4};
    // Only a 32-bit process is sure to fail this request. ArraySet at kHuge-1 needs the same kHuge
    // elements, so it fails the same way.
    if constexpr (sizeof(void*) == 4) {
        constexpr int32_t kHuge = 0x3FFFFFFF;  // 4 GiB less 4 bytes: the size itself fits
        EXPECT_FALSE(ArrayResize(kRow, kHuge));
        EXPECT_FALSE(ArraySet(kRow, kHuge - 1, 1));
        EXPECT_EQ(Row(kRow), want);
        EXPECT_TRUE(ArrayAppend(kRow, 5));  // the row still works
        want.push_back(5);
    }
    // An index whose row would need more than INT32_MAX elements is refused everywhere.
    EXPECT_FALSE(ArraySet(kRow, INT32_MAX, 1));
    EXPECT_EQ(Row(kRow), want);
}

// ---- Hooks ---------------------------------------------------------------------------

TEST_F(ScriptStateTest, InstalledSitesEnterTheirHandlersAndKeepTheHostBytesAfterThem) {
    // Every site must decode as a PushRet form aimed at its handler's address in the image. The
    // bytes compared at site+6 are the seeded ones that follow the six the install writes.
    InstallAll();
    struct Site {
        Addr site;
        host::Handler handler;
        std::vector<uint8_t> after;  // host bytes past the six, never run, left alone
    };
    const Site sites[] = {
        {0x4659e1, &MissionStartHook, {0x00, 0x00}}, {0x4a0233, &BreakdownResetHook, {0x00}},
        {0x4a90d0, &TargetGateHook, {0x10}},         {0x4919ac, &FlightScoreHook, {0x74, 0x06}},
        {0x49bfff, &ScoreTransferHook, {}},
    };
    for (const Site& s : sites) {
        SCOPED_TRACE(s.site);
        const auto d = sim.Decode(s.site);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->form, PatchForm::PushRet);
        EXPECT_EQ(d->handler, host::Image().AddressOf(s.handler));
        EXPECT_EQ(sim.Mem().Peek(s.site + 6, s.after.size()), s.after);
    }
}

// Fills every store, then checks what mission start clears. Slots, messages, the countdown and
// breakdown rows are per mission; ScriptScore, pairs and arrays are kept.
TEST_F(ScriptStateTest, MissionStartResetsThePerMissionStateAndPopsEsi) {
    InstallAll();
    ScriptScore = 321;
    PairStore(1, 2, 3);
    ArrayAppend(4, 44);
    SetSlotValue(ObjectAt(0), 3, 5);
    StoreScoreText(2, "left %d");
    QueueMessage("old");
    SetPersistentLine(2, 7);
    // Starts the countdown with the clock at 20 so it has a real end; after the reset countdownEnd
    // must read -1.
    sim.Routine(host::routine::HostMissionClock).SetFloatResult(20.0f);
    StartCountdown(30);
    AddBreakdownRow(2, 10, 1);

    // Distinct register values let FrameUnchangedExcept catch any register the handler overwrites.
    HostFrame f = SimHost::NewFrame();
    f.eax = 0x11;
    f.ecx = 0x0012ff00;  // the exception-chain head being restored
    f.edx = 0x33;
    f.ebx = 0x44;
    f.edi = 0x66;
    f.zf = true;
    // The handler must pop this word into ESI, raising ESP by 4. It must also restore the
    // exception-chain head from ECX and resume at site+8 (0x4659e9).
    f.Push(0xE51E51);  // the ESI the host routine saved
    const auto r = sim.Run(0x4659e1, f);

    ASSERT_TRUE(r.entered);
    EXPECT_EQ(r.continuation, 0x4659e9u);
    EXPECT_EQ(f.esi, 0xE51E51u);
    EXPECT_EQ(f.esp, r.before.esp + 4);
    EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, host::Regs({Reg::Esi, Reg::Esp}), true));
    EXPECT_EQ(sim.ExceptionChainHead(), 0x0012ff00u);

    // The handler also leaves SimDetectPending at 1.
    EXPECT_EQ(SimDetectPending, 1);
    EXPECT_EQ(ObjectSlotTable().nextSlot, 1);
    EXPECT_EQ(Messages().pending, 0);
    EXPECT_STREQ(Messages().currentLine, "");
    EXPECT_STREQ(Messages().persistentLine, "");
    EXPECT_EQ(Messages().shownAt, -100.0f);
    EXPECT_EQ(Messages().countdownEnd, -1.0f);
    EXPECT_EQ(Breakdown().count, 0);
    // Not per mission:
    EXPECT_EQ(ScriptScore, 321);
    EXPECT_EQ(PairRead(1, 2), 3);
    EXPECT_EQ(Row(4), std::vector<int32_t>{44});
}

TEST_F(ScriptStateTest, BreakdownResetClearsOnlyTheRows) {
    InstallAll();
    AddBreakdownRow(1, 2, 3);
    QueueMessage("stays");
    HostFrame f = SimHost::NewFrame();
    f.ecx = 0x0012fe00;
    f.esi = 0x55;
    f.cf = true;
    // Resumes at site+7 (0x4a023a) with no register changed and the chain head taken from ECX. The
    // queued message stays, so only the rows are reset.
    const auto r = sim.Run(0x4a0233, f);
    EXPECT_EQ(r.continuation, 0x4a023au);
    EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, 0, true));
    EXPECT_EQ(sim.ExceptionChainHead(), 0x0012fe00u);
    EXPECT_EQ(Breakdown().count, 0);
    EXPECT_EQ(Messages().pending, 1);
}

// The target is the pointer at record+0x08. It passes only when that pointer is nonzero, the
// target's byte at +0x10 is nonzero, and its type-3 value is 0 or it has no slot. A passing target
// comes back in EAX; otherwise EAX is 0 and the record's +0x08 and +0x10 fields are zeroed.
TEST_F(ScriptStateTest, TargetGateReturnsTheTargetOrClearsTheRecord) {
    InstallAll();
    constexpr Addr kRecord = 0x5f0000;
    const Addr target = ObjectAt(1);
    struct Case {
        const char* what;
        Addr targetPtr;
        uint8_t active;
        int32_t type3;  // INT_MIN: the object gets no slot
        bool passes;
    };
    const Case cases[] = {
        {"no target", 0, 1, INT_MIN, false},
        {"inactive target", target, 0, INT_MIN, false},
        {"gated by a type-3 value", target, 1, 5, false},
        {"type-3 value back to 0", target, 1, 0, true},
        {"plain target", target, 1, INT_MIN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the object's slot number before each case, so the reset and the optional
        // SetSlotValue start it fresh.
        sim.Mem().Seed(target + 0xd0, {0, 0});
        ResetObjectSlots();
        if (c.type3 != INT_MIN) SetSlotValue(target, 3, c.type3);
        sim.Mem().Seed32(kRecord + 0x08, c.targetPtr);
        sim.Mem().Seed32(kRecord + 0x10, 0x1234);
        sim.Mem().Seed(target + 0x10, {c.active});

        HostFrame f = SimHost::NewFrame();
        f.eax = 0xAAAA;
        f.ecx = kRecord;
        f.ebx = 0xB;
        f.esi = 0x5;
        f.edi = 0xD;
        // RunAsCall pushes 0x4b7777 as the return address. The handler returns there itself,
        // popping it, which is why ESP ends 4 higher.
        const auto r = sim.RunAsCall(0x4a90d0, 0x4b7777, {}, f);

        EXPECT_EQ(r.continuation, 0x4b7777u);  // back to the routine's caller
        EXPECT_EQ(f.esp, r.before.esp + 4);
        EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, host::Regs({Reg::Eax, Reg::Edx, Reg::Esp})));
        EXPECT_EQ(f.eax, c.passes ? target : 0u);
        EXPECT_EQ(sim.Mem().Peek32(kRecord + 0x08), c.passes ? target : 0u);
        EXPECT_EQ(sim.Mem().Peek32(kRecord + 0x10), c.passes ? 0x1234u : 0u);
    }
}

// Equal to the object at record+0x44, or carrying a type-4 value of 1, resumes at 0x4919ba
// (site+14). Anything else resumes at 0x4919b4 (site+8). A slot number past the table counts as no
// slot.
TEST_F(ScriptStateTest, FlightScoreBranchesOnTheCompareOrTheTypeFourValueAndDrawsOnBothPaths) {
    InstallAll();
    constexpr Addr kRecord = 0x5f0000;
    const Addr compared = ObjectAt(1);
    const Addr other = ObjectAt(2);
    struct Case {
        const char* what;
        Addr eax;
        int32_t type4;     // INT_MIN: no slot
        uint16_t rawSlot;  // nonzero: seeded slot number instead
        uint32_t want;
    };
    const Case cases[] = {
        {"the compared object", compared, INT_MIN, 0, 0x4919ba},
        {"another object with type 4 = 1", other, 1, 0, 0x4919ba},
        {"another object with type 4 = 2", other, 2, 0, 0x4919b4},
        {"another object without a slot", other, INT_MIN, 0, 0x4919b4},
        {"another object with a slot number past the table", other, INT_MIN, 0xfff0, 0x4919b4},
    };
    // Score text 3 is "msg %d". A message queued with argument 1 shows that the drawing ran on
    // both branches.
    StoreScoreText(3, "msg %d");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.Mem().Seed(other + 0xd0, {static_cast<uint8_t>(c.rawSlot), static_cast<uint8_t>(c.rawSlot >> 8)});
        ResetObjectSlots();
        if (c.type4 != INT_MIN) SetSlotValue(other, 4, c.type4);
        sim.Mem().Seed32(kRecord + 0x44, compared);
        ResetMessages();
        QueueFormattedMessage(3, 1);
        sim.ClearCalls();
        sim.Routine(host::routine::HostMissionClock).SetFloatResult(50.0f);

        HostFrame f = SimHost::NewFrame();
        f.SetLocal(-0x10, kRecord);
        f.eax = c.eax;
        f.edx = 0xD;
        f.esi = 0x5;
        const auto r = sim.Run(0x4919ac, f);

        EXPECT_EQ(r.continuation, c.want);
        EXPECT_EQ(f.ecx, kRecord);
        // ZF must equal the result of comparing EAX with the stored object, and ECX must hold the
        // record loaded from the local at -0x10.
        EXPECT_EQ(f.zf, c.eax == compared);
        EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, host::Regs({Reg::Ecx})));
        // The drawing ran: the message line advanced.
        EXPECT_FALSE(sim.Routine(host::routine::HostMissionClock).Calls().empty());
        EXPECT_STREQ(Messages().currentLine, "msg 1");
    }
}

// A nonzero ScriptScore overwrites HostScore and zero leaves it alone, so 0 keeps 77 while 250 and
// -5 replace it. In every case ECX gets the resulting host score, ScriptScore is zeroed, and
// execution resumes at site+6 (0x49c005).
TEST_F(ScriptStateTest, ScoreTransferHandsOverANonZeroScriptScore) {
    InstallAll();
    struct Case {
        int32_t script;
        int32_t hostBefore;
        int32_t hostAfter;
    };
    for (const Case& c : {Case{0, 77, 77}, Case{250, 77, 250}, Case{-5, 77, -5}}) {
        SCOPED_TRACE(c.script);
        ScriptScore = c.script;
        sim.Mem().Seed32(host::HostScore, static_cast<uint32_t>(c.hostBefore));
        HostFrame f = SimHost::NewFrame();
        f.eax = 1;
        f.ebx = 2;
        const auto r = sim.Run(0x49bfff, f);
        EXPECT_EQ(r.continuation, 0x49c005u);
        EXPECT_EQ(static_cast<int32_t>(sim.Mem().Peek32(host::HostScore)), c.hostAfter);
        EXPECT_EQ(static_cast<int32_t>(f.ecx), c.hostAfter);
        EXPECT_EQ(ScriptScore, 0);
        EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, host::Regs({Reg::Ecx}), true));
    }
}

// Unlike InstallAll, this test seeds no host bytes before the attach work runs. It checks that all
// five sites decode to their handlers and that rows and slots are emptied.
TEST_F(ScriptStateTest, AttachInstallsTheHooksAndEmptiesSlotsAndArrays) {
    testing::ScratchFolder folder;
    ArrayAppend(9, 1);
    ResetAttachState();
    RunAttachWork();
    EXPECT_EQ(ArrayCount(9), 0);
    EXPECT_EQ(ObjectSlotTable().nextSlot, 1);
    struct Site {
        Addr site;
        host::Handler handler;
    };
    for (const Site& s : {Site{0x4919ac, &FlightScoreHook}, Site{0x4a90d0, &TargetGateHook},
                          Site{0x49bfff, &ScoreTransferHook}, Site{0x4659e1, &MissionStartHook},
                          Site{0x4a0233, &BreakdownResetHook}}) {
        SCOPED_TRACE(s.site);
        const auto d = sim.Decode(s.site);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->handler, host::Image().AddressOf(s.handler));
    }
}

}  // namespace
}  // namespace tess
