// The main and object script chains entered through the simulated script VM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "counters.h"
#include "host/addresses.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "message_queue.h"
#include "options.h"
#include "score_texts.h"
#include "scoreboard.h"
#include "script_dispatch.h"
#include "script_state.h"
#include "sim_check.h"
#include "support/archive_writer.h"
#include "support/http_server.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using host::Reg;
using sim::SimHost;

// Patch sites and where each continues. The not-handled continuation is always five bytes past its
// site (0x4854e6 + 5 = 0x4854eb), which matches the five bytes seeded at each site in SetUp.
// Handled main operations go on at kMainHandled; handled object operations return from the
// routine.
constexpr Addr kMainSite = 0x4854e6;
constexpr Addr kMainHandled = 0x48736d;
constexpr Addr kMainNotHandled = 0x4854eb;
constexpr Addr kObjectSite = 0x48cb37;
constexpr Addr kObjectNotHandled = 0x48cb3c;

// Host records of the simulated VM.
constexpr Addr kVm = 0x520000;
// Unused addresses for records reached by pointer: the owner from kVm+0x3b0, and the object and
// object VM from kContext+0x04 and +0x1c.
constexpr Addr kOwner = 0x530000;
constexpr Addr kArgList = 0x540000;
constexpr Addr kRecord118 = 0x531000;
constexpr Addr kRecord1c = 0x532000;
constexpr Addr kOtherObject = 0x533000;
constexpr Addr kEntries = 0x550000;  // list entries, 0x200 apart
constexpr Addr kContext = 0x560000;
constexpr Addr kObject = 0x561000;
constexpr Addr kObjectVm = 0x562000;
constexpr Addr kComponent1 = 0x563000;
constexpr Addr kComponent3 = 0x564000;
constexpr Addr kEventRecord = 0x565000;

// Filler put in the VM's result slot before each run, so a run that stores no result can be told
// apart from one that stores 0.
constexpr uint32_t kUntouched = 0x5a5a5a5a;
constexpr uint32_t kRefBase = 0xa000;  // argument k has the reference kRefBase + k

// The "dispatch_" prefix keeps these folders apart from the scoreboard tests' folders.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("dispatch_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// resultSlot is the word at kVm+0x6c read back after the run, where handled main operations leave
// their result.
struct MainRun {
    sim::RunResult run;
    uint32_t resultSlot;
};

class DispatchTest : public ::testing::Test {
protected:
    // Resets every extension global the operations touch; EveryMainOperationThroughTheVm and
    // OperationsActOnTheContextsObject call SetUp again before each case for this reason.
    void SetUp() override {
        ResetScriptState();
        ResetCounters();
        ResetMessages();
        ClearBreakdownRows();
        ResetScoreTexts();
        ResetExtensionOptions();
        UploadAllowed = 0;
        SimMissionId = 0;
        // The site bytes are seeded before the install calls that act on these two sites.
        sim.Mem().Seed(kMainSite, {0x3D, 0x00, 0xBB, 0x0E, 0x03});
        sim.Mem().Seed(kObjectSite, {0x3D, 0x08, 0x49, 0xAA, 0x01});
        InstallScriptOpcodeDispatch();
        InstallObjectScriptDispatch();
        sim.Mem().Seed32(kVm + 0x3b0, kOwner);
        sim.Mem().Seed32(kContext + 0x04, kObject);
        sim.Mem().Seed32(kContext + 0x1c, kObjectVm);
        // The word 29 at object+0x04 is the class the object operations require;
        // OperationsActOnTheContextsObject changes it to test refusal.
        sim.Mem().Seed32(kObject + 0x04, 29);
        // Reference kRefBase+k evaluates to args[k-1]; any other reference gives 0xdead, so an
        // evaluation outside 1..args.size() shows up in the results.
        sim.Routine(host::routine::HostEvalScriptArg).SetCallback([this](const sim::SimCall& c, HostFrame&) {
            const uint32_t k = c.args.at(0) - kRefBase;
            return k >= 1 && k <= args.size() ? static_cast<uint32_t>(args[k - 1]) : 0xdeadu;
        });
        // Only id 42 names an object, kOtherObject; every other id gives null.
        sim.Routine(host::routine::HostObjectById).SetCallback([](const sim::SimCall& c, HostFrame&) {
            return c.args.at(0) == 42 ? kOtherObject : 0u;
        });
        // Component numbers 1 and 3 map to kComponent1 and kComponent3; any other number gives
        // null.
        sim.Routine(host::routine::HostObjectComponent).SetCallback([](const sim::SimCall& c, HostFrame&) {
            return c.args.at(0) == 1 ? kComponent1 : c.args.at(0) == 3 ? kComponent3 : 0u;
        });
    }

    // Always writes four references, at list+4 through list+16, whatever the count. The values
    // vector alone decides what they evaluate to, and references past its end evaluate to 0xdead.
    void SeedArgs(Addr list, const std::vector<int32_t>& a) {
        args = a;
        for (uint32_t k = 1; k <= 4; ++k) sim.Mem().Seed32(list + 4 * k, kRefBase + k);
    }

    // The VM reaches the main chain's compare with the opcode and its arguments.
    MainRun RunMain(uint32_t opcode, const std::vector<int32_t>& a = {}) {
        SeedArgs(kArgList, a);
        // The slot is refilled with kUntouched on every run, so a result from a previous run
        // cannot leak into this one.
        sim.Mem().Seed32(kVm + 0x6c, kUntouched);
        HostFrame f = SimHost::NewFrame();
        f.eax = opcode;
        f.ebx = kVm;
        // ECX, EDX and ESI get distinct filler, and EDI holds the argument list the chain reads
        // references from.
        f.ecx = 0x0c0c0c0c;
        f.edx = 0x0d0d0d0d;
        f.esi = 0x51515151;
        f.edi = kArgList;
        MainRun r{sim.Run(kMainSite, f), 0};
        r.resultSlot = sim.Mem().Peek32(kVm + 0x6c);
        return r;
    }

    std::vector<int32_t> args;
    SimHost sim;
    testing::TempGameFolder folder{TestName()};
};

// ---- Not handled -------------------------------------------------------------------------

TEST_F(DispatchTest, UnknownHashGoesOnWithTheHostsCompare) {
    // The low byte of each handled hash is four times its argument count (…0c takes three).
    // 0xd8ce4d04 differs from a handled hash only in that byte, 0x030ebaff is one below the site's
    // compare value, and 0x01aa4908 is known only to the object chain.
    const uint32_t hashes[] = {0x030ebb00, 0x00000000, 0xffffffff, 0x12345678, 0x030ebaff, 0xd8ce4d04, 0x01aa4908};
    for (uint32_t hash : hashes) {
        // Flags start both set and clear, which shows the flags afterwards come from the compare
        // and not from what was there before.
        for (bool flagsBefore : {false, true}) {
            HostFrame f = SimHost::NewFrame();
            f.eax = hash;
            f.ebx = kVm;
            f.ecx = 0x11;
            f.edx = 0x22;
            f.esi = 0x33;
            f.edi = kArgList;
            f.zf = f.sf = f.cf = f.of = flagsBefore;
            sim.ClearCalls();
            const sim::RunResult r = sim.Run(kMainSite, f);
            ASSERT_TRUE(r.entered);
            EXPECT_EQ(r.continuation, kMainNotHandled) << std::hex << hash;
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {});
            EXPECT_EQ(r.after.esp, r.before.esp);
            HostFrame expect = r.before;
            // An unhandled hash must leave exactly the flags of comparing it with 0x030ebb00, with
            // every register unchanged and no host routine called.
            expect.Compare(hash, 0x030ebb00);
            EXPECT_EQ(r.after.zf, expect.zf) << std::hex << hash;
            EXPECT_EQ(r.after.sf, expect.sf) << std::hex << hash;
            EXPECT_EQ(r.after.cf, expect.cf) << std::hex << hash;
            EXPECT_EQ(r.after.of, expect.of) << std::hex << hash;
            EXPECT_TRUE(sim.Calls().empty());
        }
    }
}

TEST_F(DispatchTest, OnlyTheFirstUnhandledOperationAfterAMissionStartDetects) {
    // The same mission record chain as in the scoreboard tests, naming s8.mis, which gives id 9.
    sim.Mem().Seed32(host::HostMissionRecord, 0x500000);
    sim.Mem().Seed32(0x500004, 0x500100);
    sim.Mem().Seed32(0x500110, 0x500200);
    sim.Mem().SeedString(0x500200, "s8.mis");
    // Arms detection as at a mission start; only the main chain's first unhandled hash consumes
    // it.
    SimDetectPending = 1;
    // An extension operation first: the flag stays armed.
    EXPECT_EQ(RunMain(0x1b449500).run.continuation, kMainHandled);
    EXPECT_EQ(SimDetectPending, 1);
    EXPECT_EQ(SimMissionId, 0);
    // The first unhandled one detects and disarms.
    EXPECT_EQ(RunMain(0x11111100).run.continuation, kMainNotHandled);
    EXPECT_EQ(SimDetectPending, 0);
    EXPECT_EQ(SimMissionId, 9);
    // Later ones do not detect again.
    sim.Mem().SeedString(0x500200, "m1.mis");
    RunMain(0x11111100);
    EXPECT_EQ(SimMissionId, 9);
    // The object chain never detects.
    SimDetectPending = 1;
    HostFrame f = SimHost::NewFrame();
    f.eax = 0x22222200;
    f.ebx = kContext;
    EXPECT_EQ(sim.Run(kObjectSite, f).continuation, kObjectNotHandled);
    EXPECT_EQ(SimDetectPending, 1);
}

// ---- Handled -------------------------------------------------------------------------------

TEST_F(DispatchTest, ArgumentsAreEvaluatedLastFirst) {
    // Hash 0xf9aa090c stores a pair. Values 5, 6 and 70 sit behind references kRefBase+1 to +3,
    // and these must be evaluated +3, +2, +1, each with ECX holding the VM.
    const MainRun r = RunMain(0xf9aa090c, {5, 6, 70});
    const auto& calls = sim.Routine(host::routine::HostEvalScriptArg).Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].args, std::vector<uint32_t>{kRefBase + 3 - static_cast<uint32_t>(i)});
        EXPECT_EQ(calls[i].ecx, kVm);
    }
    EXPECT_EQ(PairRead(5, 6), 70);
    // Storing a pair yields no result, so the slot keeps its filler.
    EXPECT_EQ(r.resultSlot, kUntouched);
}

// setup runs after SetUp and before the run. An empty result means the slot must keep kUntouched;
// check, when set, looks at state after the run.
struct MainCase {
    const char* what;
    uint32_t opcode;
    std::vector<int32_t> args;
    std::function<void(SimHost&)> setup;
    std::optional<int32_t> result;  // nothing: the slot keeps its value
    std::function<void(SimHost&)> check;
};

// Writes the two fields the disable operation reads: the type at +0x110 and the float state at
// +0xd4.
void SeedEntry(SimHost& sim, Addr entry, int32_t type, float state) {
    sim.Mem().Seed32(entry + 0x110, static_cast<uint32_t>(type));
    sim.Mem().SeedFloat(entry + 0xd4, state);
}

// memcpy reinterprets the stored bits as a float and keeps NaN patterns intact for the isnan
// checks.
float PeekFloat(SimHost& sim, Addr a) {
    const uint32_t bits = sim.Mem().Peek32(a);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST_F(DispatchTest, EveryMainOperationThroughTheVm) {
    const auto none = [](SimHost&) {};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<MainCase> cases = {
        // Event, key and pass counters.
        {"clear event counters", 0xd8ce4d00, {},
         [](SimHost& s) {
             // Passing the event record through EventCountHook counts event 7, the id at +0x0c,
             // once before the clear.
             s.Mem().Seed32(kEventRecord, 4);
             s.Mem().Seed32(kEventRecord + 0x0c, 7);
             HostFrame e = SimHost::NewFrame();
             e.eax = kEventRecord;
             EventCountHook(e);
             ASSERT_EQ(EventCount(7), 1);
         },
         std::nullopt, [](SimHost&) { EXPECT_EQ(EventCount(7), 0); }},
        {"read event counter", 0xd07ed004, {7},
         [](SimHost& s) {
             s.Mem().Seed32(kEventRecord, 4);
             s.Mem().Seed32(kEventRecord + 0x0c, 7);
             for (int i = 0; i < 2; ++i) {
                 HostFrame e = SimHost::NewFrame();
                 e.eax = kEventRecord;
                 EventCountHook(e);
             }
         },
         2, nullptr},
        {"read event counter out of range", 0xd07ed004, {256}, none, 0, nullptr},
        {"watch a key type", 0xab369204, {55}, [](SimHost&) { KeyCounterAdd(5); }, std::nullopt,
         [](SimHost&) {
             // Choosing a watched type empties the key counts added before it.
             EXPECT_EQ(WatchedType(), 55);
             EXPECT_EQ(KeyCounterEntries(), 0u);
         }},
        {"read a key count", 0x07fea304, {9}, [](SimHost&) { KeyCounterAdd(9), KeyCounterAdd(9); }, 2, nullptr},
        {"read an absent key", 0x07fea304, {8}, [](SimHost&) { KeyCounterAdd(9); }, 0, nullptr},
        {"clear the pass counter", 0x0e40f100, {}, [](SimHost&) { PassCounter = 5; }, std::nullopt,
         [](SimHost&) { EXPECT_EQ(PassCounter, 0); }},
        {"read the pass counter", 0xb26a7500, {}, [](SimHost&) { PassCounter = 6; }, 6, nullptr},
        {"set cancel events", 0x5ebf7004, {2}, none, 2, [](SimHost&) { EXPECT_EQ(CancelEvents, 2); }},
        {"read cancel events", 0x8d757b00, {}, [](SimHost&) { CancelEvents = 1; }, 1, nullptr},
        // The owner's fields.
        {"owner int", 0xdfaa5d00, {}, [](SimHost& s) { s.Mem().Seed32(kOwner + 0xdc, 1234); }, 1234, nullptr},
        {"owner floats greater", 0x3bca7a00, {},
         [](SimHost& s) {
             // Gives 1 only when the float at +0xf0 of the owner's +0x118 record is greater than
             // the one at +0xe0; equal floats or NaN give 0.
             s.Mem().Seed32(kOwner + 0x118, kRecord118);
             s.Mem().SeedFloat(kRecord118 + 0xf0, 2.0f);
             s.Mem().SeedFloat(kRecord118 + 0xe0, 1.0f);
         },
         1, nullptr},
        {"owner floats equal", 0x3bca7a00, {},
         [](SimHost& s) {
             s.Mem().Seed32(kOwner + 0x118, kRecord118);
             s.Mem().SeedFloat(kRecord118 + 0xf0, 1.5f);
             s.Mem().SeedFloat(kRecord118 + 0xe0, 1.5f);
         },
         0, nullptr},
        {"owner floats unordered", 0x3bca7a00, {},
         [nan](SimHost& s) {
             s.Mem().Seed32(kOwner + 0x118, kRecord118);
             s.Mem().SeedFloat(kRecord118 + 0xf0, nan);
             s.Mem().SeedFloat(kRecord118 + 0xe0, 1.0f);
         },
         0, nullptr},
        {"owner record byte", 0xa37ee100, {},
         [](SimHost& s) {
             // The byte at +0x2b2 of the owner's +0x1c record is read unsigned, so 0xC8 gives 200.
             s.Mem().Seed32(kOwner + 0x1c, kRecord1c);
             s.Mem().Seed(kRecord1c + 0x2b2, {0xC8});
         },
         200, nullptr},
        {"owner orientation", 0xf8d8c90c, {0, 0, 90}, [](SimHost& s) { s.Mem().SeedFloat(kOwner + 0x3c, 12.5f); },
         std::nullopt,
         [](SimHost& s) {
             // A third argument of 90 makes row 0 begin (0, −1) and row 1 begin with 1, so the
             // angle is in degrees. The float at +0x3c, between the rows, keeps its seeded value.
             const float row0[3] = {PeekFloat(s, kOwner + 0x30), PeekFloat(s, kOwner + 0x34), PeekFloat(s, kOwner + 0x38)};
             const float row1[3] = {PeekFloat(s, kOwner + 0x40), PeekFloat(s, kOwner + 0x44), PeekFloat(s, kOwner + 0x48)};
             EXPECT_NEAR(row0[0], 0.0f, 1e-6f);
             EXPECT_FLOAT_EQ(row0[1], -1.0f);
             EXPECT_FLOAT_EQ(row1[0], 1.0f);
             EXPECT_FLOAT_EQ(PeekFloat(s, kOwner + 0x3c), 12.5f);
         }},
        {"disable entries", 0xfb7c9c08, {3, 1},
         [](SimHost& s) {
             // List A holds one entry of type 3 with state 0.5; disabling type 3 with limit 1 sets
             // that state to −1.
             s.Mem().Seed32(kOwner + 0x15c, 1);
             s.Mem().Seed32(kOwner + 0x160, kEntries);
             SeedEntry(s, kEntries, 3, 0.5f);
         },
         std::nullopt, [](SimHost& s) { EXPECT_FLOAT_EQ(PeekFloat(s, kEntries + 0xd4), -1.0f); }},
        {"owner byte 0", 0x67293f04, {0}, [](SimHost& s) { s.Mem().Seed(kOwner + 0x148, {11}); }, 11, nullptr},
        {"owner byte 1", 0x67293f04, {1}, [](SimHost& s) { s.Mem().Seed(kOwner + 0xe0, {0xf1}); }, 0xf1, nullptr},
        {"owner byte 2", 0x67293f04, {2}, [](SimHost& s) { s.Mem().Seed(kOwner + 0xfc, {13}); }, 13, nullptr},
        {"owner byte 3", 0x67293f04, {3}, [](SimHost& s) { s.Mem().Seed(kOwner + 0xf8, {14}); }, 14, nullptr},
        {"owner byte 4", 0x67293f04, {4}, none, 0, nullptr},
        {"owner byte -1", 0x67293f04, {-1}, none, 0, nullptr},
        {"owner slot type 4", 0x200b7904, {11}, none, 11,
         [](SimHost&) { EXPECT_EQ(SlotValueType4(ObjectSlotNumber(kOwner)), 11); }},
        {"owner slot type 3", 0x4c740d04, {12}, none, 12, [](SimHost&) { EXPECT_EQ(SlotValueType3(kOwner), 12); }},
        // Score, pairs, objects by id.
        {"read the script score", 0x1b449500, {}, [](SimHost&) { ScriptScore = 777; }, 777, nullptr},
        {"set the script score", 0x7f1d2b04, {-5}, none, -5, [](SimHost&) { EXPECT_EQ(ScriptScore, -5); }},
        {"place an object", 0x54b5b410, {42, 1, -2, 3}, none, static_cast<int32_t>(kOtherObject),
         [](SimHost& s) {
             // The coordinates go into object 42's floats at +0x3c, +0x4c and +0x5c, and the
             // result is that object's address.
             EXPECT_FLOAT_EQ(PeekFloat(s, kOtherObject + 0x3c), 1.0f);
             EXPECT_FLOAT_EQ(PeekFloat(s, kOtherObject + 0x4c), -2.0f);
             EXPECT_FLOAT_EQ(PeekFloat(s, kOtherObject + 0x5c), 3.0f);
         }},
        {"place a missing object", 0x54b5b410, {41, 1, 2, 3}, none, 0,
         [](SimHost& s) { EXPECT_FALSE(s.Mem().Written(kOtherObject, 0x100)); }},
        {"store a pair", 0xf9aa090c, {1, 2, 99}, none, std::nullopt, [](SimHost&) { EXPECT_EQ(PairRead(1, 2), 99); }},
        {"read a pair", 0x9df3b708, {1, 2}, [](SimHost&) { PairStore(1, 2, 98); }, 98, nullptr},
        {"read an absent pair", 0x9df3b708, {2, 1}, [](SimHost&) { PairStore(1, 2, 98); }, 0, nullptr},
        {"object signed byte", 0x34dd6a04, {42}, [](SimHost& s) { s.Mem().Seed(kOtherObject + 0xd2, {0xF0}); }, -16,
         nullptr},
        {"signed byte of a missing object", 0x34dd6a04, {43}, none, 0, nullptr},
        // Host variables.
        {"host byte", 0xbd1ec900, {}, [](SimHost& s) { s.Mem().Seed(0x5b6aac, {0xFE}); }, 254, nullptr},
        {"host int", 0x6d5c8800, {}, [](SimHost& s) { s.Mem().Seed32(0x5b5274, static_cast<uint32_t>(-9)); }, -9,
         nullptr},
        {"set the script value", 0xd6a39a04, {31}, none, std::nullopt,
         [](SimHost& s) { EXPECT_EQ(s.Mem().Peek32(host::HostScriptValue), 31u); }},
        {"read the script value", 0xcd8c9100, {}, [](SimHost& s) { s.Mem().Seed32(host::HostScriptValue, 64); }, 64,
         nullptr},
        // Score board.
        {"upload behind a closed gate", 0x3f879808, {3, 2}, none, std::nullopt,
         [](SimHost& s) { EXPECT_TRUE(s.Routine(host::routine::HostGunShots).Calls().empty()); }},
        {"send scores option", 0x996bce00, {}, none, 0, nullptr},
        {"upload allowed", 0x4014aa00, {}, [](SimHost&) { UploadAllowed = 1; }, 1, nullptr},
        // Int arrays.
        {"array count", 0xf5c31804, {3}, [](SimHost&) { ArrayAppend(3, 1), ArrayAppend(3, 2); }, 2, nullptr},
        {"array append", 0x8933d208, {3, 8}, none, std::nullopt, [](SimHost&) { EXPECT_EQ(ArrayGet(3, 0), 8); }},
        {"array get", 0xeafdd208, {3, 1}, [](SimHost&) { ArrayAppend(3, 1), ArrayAppend(3, 2); }, 2, nullptr},
        {"array set grows", 0x120ced0c, {4, 2, 77}, none, std::nullopt,
         [](SimHost&) {
             // Setting index 2 of an empty array grows it to three elements.
             EXPECT_EQ(ArrayCount(4), 3);
             EXPECT_EQ(ArrayGet(4, 2), 77);
         }},
        {"array resize", 0x83e6ed08, {5, 10}, none, std::nullopt, [](SimHost&) { EXPECT_EQ(ArrayCount(5), 10); }},
        {"array remove", 0x8bf75508, {6, 0}, [](SimHost&) { ArrayAppend(6, 1), ArrayAppend(6, 2); }, std::nullopt,
         [](SimHost&) {
             // Removing index 0 shifts the remaining element down.
             EXPECT_EQ(ArrayCount(6), 1);
             EXPECT_EQ(ArrayGet(6, 0), 2);
         }},
        // Messages, countdown and breakdown rows.
        {"queue a message", 0x9001d608, {1, 5}, [](SimHost&) { StoreScoreText(1, "Kills %d"); }, std::nullopt,
         [](SimHost&) {
             // The queued text is score text 1 with %d filled from the second argument.
             ASSERT_EQ(Messages().pending, 1);
             EXPECT_STREQ(Messages().slot[1], "Kills 5");
         }},
        {"start a countdown", 0x6f8cf804, {90},
         [](SimHost& s) { s.Routine(host::routine::HostMissionClock).SetFloatResult(10.0f); }, std::nullopt,
         [](SimHost&) { EXPECT_FLOAT_EQ(Messages().countdownEnd, 100.0f); }},
        {"set the persistent line", 0x8f0e3a08, {2, 7}, [](SimHost&) { StoreScoreText(2, "Left %d"); }, std::nullopt,
         [](SimHost&) { EXPECT_STREQ(Messages().persistentLine, "Left 7"); }},
        {"clear the persistent line", 0xcda90f00, {},
         [](SimHost&) {
             // A persistent line is set first so that clearing has something to remove.
             StoreScoreText(2, "Left %d");
             SetPersistentLine(2, 1);
         },
         std::nullopt, [](SimHost&) { EXPECT_STREQ(Messages().persistentLine, ""); }},
        {"add a breakdown row", 0x2a0e300c, {3, 100, 4}, none, std::nullopt,
         [](SimHost&) {
             // The three arguments fill the row in order: format, points, value.
             ASSERT_EQ(Breakdown().count, 1);
             EXPECT_EQ(Breakdown().rows[0].format, 3);
             EXPECT_EQ(Breakdown().rows[0].points, 100);
             EXPECT_EQ(Breakdown().rows[0].value, 4);
         }},
        // Accuracy.
        {"gun accuracy 3 of 4", 0x79e5bd00, {},
         [](SimHost& s) {
             // Accuracy is hits times 100 over shots in integers: 3 of 4 gives 75, no shots gives
             // 0, and 1 of 3 missiles gives 33.
             s.Routine(host::routine::HostGunShots).SetResult(4);
             s.Routine(host::routine::HostGunHits).SetResult(3);
         },
         75, nullptr},
        {"gun accuracy without shots", 0x79e5bd00, {},
         [](SimHost& s) {
             s.Routine(host::routine::HostGunShots).SetResult(0);
             s.Routine(host::routine::HostGunHits).SetResult(3);
         },
         0, nullptr},
        {"missile accuracy 1 of 3", 0x7d2ad300, {},
         [](SimHost& s) {
             s.Routine(host::routine::HostMissileShots).SetResult(3);
             s.Routine(host::routine::HostMissileHits).SetResult(1);
         },
         33, nullptr},
    };

    // Collects distinct hashes; the final count of 42 fails if an operation loses its case.
    std::set<uint32_t> covered;
    for (const MainCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs again per case to clear extension globals and re-seed the VM records before
        // this case's setup.
        SetUp();
        sim.ClearCalls();
        sim.Mem().ClearWrites();
        c.setup(sim);
        const MainRun r = RunMain(c.opcode, c.args);
        ASSERT_TRUE(r.run.entered);
        EXPECT_EQ(r.run.continuation, kMainHandled);
        // A handled main operation may change only EAX, ECX and EDX; ESP and every other register
        // must come back as they were.
        sim::ExpectFrameUnchangedExcept(r.run.before, r.run.after, {Reg::Eax, Reg::Ecx, Reg::Edx});
        EXPECT_EQ(r.resultSlot, c.result ? static_cast<uint32_t>(*c.result) : kUntouched);
        // One evaluation per argument, which for every case here equals the hash's low byte
        // divided by four.
        EXPECT_EQ(sim.Routine(host::routine::HostEvalScriptArg).Calls().size(), c.args.size());
        if (c.check) c.check(sim);
        covered.insert(c.opcode);
    }
    EXPECT_EQ(covered.size(), 42u);
}

// With a null owner, each owner operation gives 0 or stores nothing without following a pointer;
// the two slot operations still return their argument.
TEST_F(DispatchTest, NullOwnerGivesZeroAndFollowsNoPointer) {
    sim.Mem().Seed32(kVm + 0x3b0, 0);
    const struct {
        uint32_t opcode;
        std::vector<int32_t> args;
        std::optional<int32_t> result;
    } cases[] = {
        {0xdfaa5d00, {}, 0},       {0x3bca7a00, {}, 0},         {0xa37ee100, {}, 0},
        {0x67293f04, {1}, 0},      {0xf8d8c90c, {1, 2, 3}, {}}, {0xfb7c9c08, {1, 5}, {}},
        {0x200b7904, {11}, 11},    {0x4c740d04, {12}, 12},
    };
    for (const auto& c : cases) {
        sim.Mem().ClearFaults();
        sim.Mem().ClearWrites();
        const MainRun r = RunMain(c.opcode, c.args);
        EXPECT_EQ(r.run.continuation, kMainHandled) << std::hex << c.opcode;
        EXPECT_EQ(r.resultSlot, c.result ? static_cast<uint32_t>(*c.result) : kUntouched) << std::hex << c.opcode;
        EXPECT_EQ(sim.Mem().FaultCount(), 0u) << std::hex << c.opcode;
    }
    // A record pointer of the owner that is null.
    sim.Mem().Seed32(kVm + 0x3b0, kOwner);
    sim.Mem().Seed32(kOwner + 0x118, 0);
    sim.Mem().Seed32(kOwner + 0x1c, 0);
    sim.Mem().ClearFaults();
    EXPECT_EQ(RunMain(0x3bca7a00).resultSlot, 0u);
    EXPECT_EQ(RunMain(0xa37ee100).resultSlot, 0u);
    EXPECT_EQ(sim.Mem().FaultCount(), 0u);
}

TEST_F(DispatchTest, DisablingEntriesStopsAtTheLimitAndTheLists) {
    struct Entry {
        int32_t type;
        float state;
    };
    struct Case {
        const char* what;
        int32_t countA;
        std::vector<Entry> a;
        int32_t countB;
        std::vector<Entry> b;
        int32_t type, limit;
        std::vector<float> afterA, afterB;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // List A's count is at owner+0x15c with pointers from +0x160; list B's count is at +0x1a0 with
    // pointers from +0x1a4. Entries of the type whose state is 0 or more get −1 until limit
    // entries are done. NaN and negative states neither change nor use up the limit, and a limit
    // of 0 or less does nothing. A count A outside 0..255 leaves both lists alone. A count A of 20
    // reads only 16 pointers (0x160..0x19c) and still walks B.
    const std::vector<Case> cases = {
        {"limit 0", 2, {{3, 0.0f}, {3, 1.0f}}, 1, {{3, 1.0f}}, 3, 0, {0.0f, 1.0f}, {1.0f}},
        {"limit below 0", 1, {{3, 0.0f}}, 1, {{3, 1.0f}}, 3, -1, {0.0f}, {1.0f}},
        {"both lists", 3, {{3, 0.0f}, {4, 1.0f}, {3, 2.0f}}, 1, {{3, 1.0f}}, 3, 5, {-1.0f, 1.0f, -1.0f}, {-1.0f}},
        {"limit reached in A", 2, {{3, 0.0f}, {3, 1.0f}}, 1, {{3, 1.0f}}, 3, 1, {-1.0f, 1.0f}, {1.0f}},
        {"disabled and unordered skipped", 3, {{3, -1.0f}, {3, nan}, {3, 0.25f}}, 1, {{3, 1.0f}}, 3, 1,
         {-1.0f, nan, -1.0f}, {1.0f}},
        {"negative state skipped", 1, {{3, -0.5f}}, 1, {{3, 1.0f}}, 3, 1, {-0.5f}, {-1.0f}},
        {"count A above 255", 300, {{3, 0.0f}}, 1, {{3, 1.0f}}, 3, 5, {0.0f}, {1.0f}},
        {"count A negative", -1, {{3, 0.0f}}, 1, {{3, 1.0f}}, 3, 5, {0.0f}, {1.0f}},
        {"count B 0", 1, {{4, 0.0f}}, 0, {{3, 1.0f}}, 3, 5, {0.0f}, {1.0f}},
        {"count A past the 16 pointers", 20, std::vector<Entry>(16, {4, 0.0f}), 1, {{3, 1.0f}}, 3, 5,
         std::vector<float>(16, 0.0f), {-1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.Mem().Seed32(kOwner + 0x15c, static_cast<uint32_t>(c.countA));
        for (std::size_t i = 0; i < c.a.size(); ++i) {
            // A entries lie 0x200 apart; B entries start 0x8000 further on, so the two lists never
            // share an entry.
            const Addr e = kEntries + 0x200 * static_cast<Addr>(i);
            sim.Mem().Seed32(kOwner + 0x160 + 4 * static_cast<Addr>(i), e);
            SeedEntry(sim, e, c.a[i].type, c.a[i].state);
        }
        sim.Mem().Seed32(kOwner + 0x1a0, static_cast<uint32_t>(c.countB));
        for (std::size_t i = 0; i < c.b.size(); ++i) {
            const Addr e = kEntries + 0x8000 + 0x200 * static_cast<Addr>(i);
            sim.Mem().Seed32(kOwner + 0x1a4 + 4 * static_cast<Addr>(i), e);
            SeedEntry(sim, e, c.b[i].type, c.b[i].state);
        }
        sim.Mem().ClearFaults();
        RunMain(0xfb7c9c08, {c.type, c.limit});
        // No read may fault; for the oversized counts this shows pointers past the seeded ones
        // were not followed.
        EXPECT_EQ(sim.Mem().FaultCount(), 0u);
        for (std::size_t i = 0; i < c.afterA.size(); ++i) {
            const float got = PeekFloat(sim, kEntries + 0x200 * static_cast<Addr>(i) + 0xd4);
            // NaN never equals itself, so an entry expected to stay NaN is checked with isnan.
            if (std::isnan(c.afterA[i]))
                EXPECT_TRUE(std::isnan(got)) << "A " << i;
            else
                EXPECT_EQ(got, c.afterA[i]) << "A " << i;
        }
        for (std::size_t i = 0; i < c.afterB.size(); ++i)
            EXPECT_EQ(PeekFloat(sim, kEntries + 0x8000 + 0x200 * static_cast<Addr>(i) + 0xd4), c.afterB[i]) << "B " << i;
    }
}

TEST_F(DispatchTest, UploadOperationSendsToTheScoreBoard) {
    testing::LocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    SetScoreBoardHost("127.0.0.1", server.Port());
    folder.WriteFile("ts_options.cfg", "2,640,0,0,0,0,1,\"pilot\"\n");
    ReadExtensionOptions();
    SimMissionId = 1;
    UploadAllowed = 1;
    ScriptScore = 10;
    // The two arguments are sent as version=4 and ship=6; the operation stores no result.
    const MainRun r = RunMain(0x3f879808, {4, 6});
    // The board host is reset before the checks, so a failing ASSERT does not return with the
    // global still aimed at this server.
    SetScoreBoardHost("", 0);
    EXPECT_EQ(r.run.continuation, kMainHandled);
    EXPECT_EQ(r.resultSlot, kUntouched);
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string target = server.Requests()[0].Target();
    EXPECT_NE(target.find("?username=pilot&score=10&mission=1&version=4&ship=6&"), std::string::npos) << target;
}

// ---- Object chain ---------------------------------------------------------------------------

struct ObjectRun {
    sim::RunResult run;
    HostFrame callerFrame;  // registers of the routine's caller
    // A handled object operation must continue here, returning from the routine, rather than at
    // kObjectNotHandled.
    Addr returnAddr;
};

class ObjectChainTest : public DispatchTest {
protected:
    static constexpr Addr kReturn = 0x48d123;

    // The host routine was called with one argument, set up its EBP frame, saved EBX,
    // ESI and EDI, and reached the compare with the opcode.
    ObjectRun RunObject(uint32_t opcode, const std::vector<int32_t>& a = {}) {
        SeedArgs(kArgList, a);
        HostFrame caller = SimHost::NewFrame();
        caller.ebx = 0xb0b0b0b0;
        caller.esi = 0x5e5e5e5e;
        caller.edi = 0xd1d1d1d1;
        HostFrame f = caller;
        // Pushed in call order: the argument and the return address, then the prologue's saved
        // EBP, 0x20 bytes of locals, and saved EBX, ESI and EDI.
        f.Push(0x77);  // the routine's argument
        f.Push(kReturn);
        f.Push(f.ebp);
        f.ebp = f.esp;
        f.esp -= 0x20;
        f.Push(f.ebx);
        f.Push(f.esi);
        f.Push(f.edi);
        // At the compare, EBX holds the context, ESI the argument list and EDI filler.
        f.eax = opcode;
        f.ebx = kContext;
        f.esi = kArgList;
        f.edi = 0x12121212;
        return ObjectRun{sim.Run(kObjectSite, f), caller, kReturn};
    }

    // A handled operation makes the routine return 1 in AL. It pops the saved registers, restores
    // EBP and removes the one argument, so ESP and the callee-saved registers match the caller's.
    void ExpectRoutineReturnedTrue(const ObjectRun& r) {
        EXPECT_EQ(r.run.continuation, r.returnAddr);
        EXPECT_EQ(r.run.after.esp, r.callerFrame.esp) << "the argument was not removed";
        EXPECT_EQ(r.run.after.ebp, r.callerFrame.ebp);
        EXPECT_EQ(r.run.after.ebx, r.callerFrame.ebx);
        EXPECT_EQ(r.run.after.esi, r.callerFrame.esi);
        EXPECT_EQ(r.run.after.edi, r.callerFrame.edi);
        EXPECT_EQ(r.run.after.eax & 0xff, 1u);
    }
};

TEST_F(ObjectChainTest, UnknownHashGoesOnWithTheHostsCompare) {
    // The object chain compares with 0x01aa4908 instead; 0x030ebb00, the main chain's value, is
    // unknown here.
    for (uint32_t hash : {0x01aa4908u, 0x00000000u, 0xffffffffu, 0x030ebb00u}) {
        HostFrame f = SimHost::NewFrame();
        f.eax = hash;
        f.ebx = kContext;
        f.esi = kArgList;
        f.ecx = 0x44;
        f.edi = 0x55;
        const sim::RunResult r = sim.Run(kObjectSite, f);
        EXPECT_EQ(r.continuation, kObjectNotHandled);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {});
        HostFrame expect = r.before;
        expect.Compare(hash, 0x01aa4908);
        EXPECT_EQ(r.after.zf, expect.zf);
        EXPECT_EQ(r.after.sf, expect.sf);
        EXPECT_EQ(r.after.cf, expect.cf);
        EXPECT_EQ(r.after.of, expect.of);
    }
}

TEST_F(ObjectChainTest, OperationsActOnTheContextsObject) {
    struct Case {
        const char* what;
        uint32_t opcode;
        std::vector<int32_t> args;
        std::function<void(SimHost&)> setup;
        std::function<void(SimHost&)> check;
    };
    // Component 1 gets 80 at +0xd8 and 33 at +0xdc. Component 3 gets five 104-byte entries from
    // +0x3c, with ids 3, 7, 7, −1, 9 and a zero word 0x5c into each. The −1 ends the list, so the
    // 9 after it is never matched.
    const auto seedComponents = [](SimHost& s) {
        s.Mem().SeedFloat(kComponent1 + 0xd8, 80.0f);
        s.Mem().SeedFloat(kComponent1 + 0xdc, 33.0f);
        const int32_t ids[] = {3, 7, 7, -1, 9};
        for (int i = 0; i < 5; ++i) {
            s.Mem().Seed32(kComponent3 + 0x3c + 104 * i, static_cast<uint32_t>(ids[i]));
            s.Mem().Seed32(kComponent3 + 0x3c + 104 * i + 0x5c, 0);
        }
    };
    const std::vector<Case> cases = {
        {"script call", 0xab9ef410, {1, 2, 3, 4}, nullptr,
         [](SimHost& s) {
             // The four evaluated values are passed as arguments, with ECX holding the context.
             const auto& calls = s.Routine(host::routine::HostObjectScriptCall).Calls();
             ASSERT_EQ(calls.size(), 1u);
             EXPECT_EQ(calls[0].ecx, kContext);
             EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{1, 2, 3, 4}));
         }},
        {"level to zero", 0xd3078000, {}, seedComponents,
         [](SimHost& s) { EXPECT_EQ(s.Mem().Peek32(kComponent1 + 0xdc), 0u); }},
        {"level 50 percent of 80", 0x0310f004, {50}, seedComponents,
         [](SimHost& s) { EXPECT_FLOAT_EQ(PeekFloat(s, kComponent1 + 0xdc), 40.0f); }},
        {"level 0 percent", 0x0310f004, {0}, seedComponents,
         [](SimHost& s) { EXPECT_FLOAT_EQ(PeekFloat(s, kComponent1 + 0xdc), 0.0f); }},
        {"first matching entry", 0x3cc4df08, {7, 99}, seedComponents,
         [](SimHost& s) {
             // Only the first entry with id 7, the second one, gets 99; the third, also id 7, is
             // left alone.
             EXPECT_EQ(s.Mem().Peek32(kComponent3 + 0x3c + 0x5c), 0u);
             EXPECT_EQ(s.Mem().Peek32(kComponent3 + 0x3c + 104 + 0x5c), 99u);
             EXPECT_EQ(s.Mem().Peek32(kComponent3 + 0x3c + 208 + 0x5c), 0u);
         }},
        {"entry after the end", 0x3cc4df08, {9, 99}, seedComponents,
         [](SimHost& s) { EXPECT_EQ(s.Mem().Peek32(kComponent3 + 0x3c + 416 + 0x5c), 0u); }},
        {"no component", 0x0310f004, {50},
         [](SimHost& s) { s.Routine(host::routine::HostObjectComponent).SetCallback([](auto&, auto&) { return 0u; }); },
         [](SimHost& s) { EXPECT_FALSE(s.Mem().Written(kComponent1, 0x100)); }},
        {"not of class 29", 0x0310f004, {50},
         [seedComponents](SimHost& s) {
             seedComponents(s);
             // With class 28 instead of 29, the operation does nothing: no argument is evaluated
             // and no component is looked up, yet the routine still returns 1.
             s.Mem().Seed32(kObject + 0x04, 28);
         },
         [](SimHost& s) {
             EXPECT_TRUE(s.Routine(host::routine::HostEvalScriptArg).Calls().empty());
             EXPECT_TRUE(s.Routine(host::routine::HostObjectComponent).Calls().empty());
             EXPECT_FLOAT_EQ(PeekFloat(s, kComponent1 + 0xdc), 33.0f);
         }},
        {"zero level not of class 29", 0xd3078000, {},
         [seedComponents](SimHost& s) {
             seedComponents(s);
             s.Mem().Seed32(kObject + 0x04, 0);
         },
         [](SimHost& s) { EXPECT_FLOAT_EQ(PeekFloat(s, kComponent1 + 0xdc), 33.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // setup runs after SetUp so it can replace the component callback; calls and writes are
        // cleared afterwards so checks see only the run's.
        if (c.setup) c.setup(sim);
        sim.ClearCalls();
        sim.Mem().ClearWrites();
        const ObjectRun r = RunObject(c.opcode, c.args);
        ASSERT_TRUE(r.run.entered);
        ExpectRoutineReturnedTrue(r);
        // Object operations evaluate arguments with ECX set to the object VM from context+0x1c,
        // not the main VM.
        for (const auto& call : sim.Routine(host::routine::HostEvalScriptArg).Calls()) EXPECT_EQ(call.ecx, kObjectVm);
        c.check(sim);
    }
}

}  // namespace
}  // namespace tess
