// config\vdu.cfg and the case-44 handler, through the simulated host's switch.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archives.h"
#include "host/image.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"
#include "vdu_map.h"

namespace tess {
namespace {

using host::Reg;
using testing::ArchiveWriter;
using testing::TempGameFolder;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Host case indexes before the extension: every id keeps a case of its own.
constexpr uint8_t kHostCase = 3;

// Each test gets a fresh simulated host and a temporary game folder named after the running test.
class VduMapTest : public ::testing::Test {
protected:
    VduMapTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
        // Every id from 1 to kVduLastId starts on kHostCase, so a byte that now reads kVduCase
        // shows the loader took that id.
        std::vector<uint8_t> table(kVduLastId, kHostCase);
        sim_.Mem().Seed(kVduCaseIndexTable, table);
        sim_.Mem().Seed32(kVduCaseSlot, 0x497000);
        sim_.Mem().Seed32(kVduJumpTable, 0x497100);
    }

    // Copies the loaded pairs in table order, so the tests also check order and kept duplicates.
    Pairs Map() const {
        Pairs p;
        for (int i = 0; i < VduMapTable().count; ++i) p.emplace_back(VduMapTable().entries[i].id, VduMapTable().entries[i].value);
        return p;
    }
    // Ids are 1-based: id 1 reads the first byte of the index table.
    uint8_t CaseOf(int32_t id) { return sim_.Mem().Peek(kVduCaseIndexTable + static_cast<uint32_t>(id - 1), 1)[0]; }

    sim::SimHost sim_;
    TempGameFolder folder_;
};

// With no file, the case slot still gets the handler's address, but no index byte is written and
// the table stays empty.
TEST_F(VduMapTest, MissingFileStillWritesTheSlotOnly) {
    LoadVduMap();
    EXPECT_EQ(sim_.Mem().Peek32(kVduCaseSlot), host::Image().AddressOf(&VduCaseHandler));
    EXPECT_FALSE(sim_.Mem().Written(kVduCaseIndexTable, kVduLastId));
    EXPECT_EQ(VduMapTable().count, 0);
}

TEST_F(VduMapTest, PairsByTheReadingRules) {
    // A word with no leading digits reads as 0, and the leading digits of a word count ("12abc" is
    // 12). A last id without a value is dropped, and an id of 0 is skipped.
    const std::pair<const char*, Pairs> cases[] = {
        {"7 250 8 251", {{7, 250}, {8, 251}}},
        {"7\n250\n", {{7, 250}}},
        {"7 end 8 1", {{7, 0}, {8, 1}}},
        {"end 7", {}},
        {"END", {}},
        {"Endless 1", {}},
        {"7 -12 9 x", {{7, -12}, {9, 0}}},
        {"7 1 9", {{7, 1}}},
        {"12abc 5", {{12, 5}}},
        // Ids whose index byte would fall outside the index table are skipped.
        {"0 1 -1 2 57 3 60 4 56 5 1 6", {{56, 5}, {1, 6}}},
    };
    for (const auto& [text, pairs] : cases) {
        SCOPED_TRACE(text);
        // Each case starts with an empty map and a cleared write log, so only this load's writes
        // are checked.
        ResetVduMap();
        folder_.WriteFile("config\\vdu.cfg", text);
        sim_.Mem().ClearWrites();
        LoadVduMap();
        EXPECT_EQ(Map(), pairs);
        // An index byte must be written exactly when its id appears in the expected pairs.
        for (int32_t id = kVduFirstId; id <= kVduLastId; ++id) {
            bool listed = false;
            for (auto [i, v] : pairs) listed = listed || i == id;
            EXPECT_EQ(sim_.Mem().Written(kVduCaseIndexTable + static_cast<uint32_t>(id - 1)), listed) << id;
        }
        // The jump table before the index table and the slot are never hit by an index byte.
        EXPECT_FALSE(sim_.Mem().Written(kVduCaseIndexTable - 4, 4));
        EXPECT_EQ(sim_.Mem().Peek32(kVduCaseSlot), host::Image().AddressOf(&VduCaseHandler));
    }
}

TEST_F(VduMapTest, CapacityIsAHundredPairs) {
    std::string text;
    // The ids cycle 1 to 55, so 100 pairs fill the table; the 101st pair, id 56, is refused and
    // its byte keeps kHostCase.
    for (int i = 0; i < kVduMapCapacity; ++i) text += std::to_string(1 + i % 55) + " " + std::to_string(i) + "\n";
    text += "56 999\n";
    folder_.WriteFile("config\\vdu.cfg", text);
    LoadVduMap();
    EXPECT_EQ(VduMapTable().count, kVduMapCapacity);
    EXPECT_EQ(CaseOf(55), kVduCase);
    EXPECT_EQ(CaseOf(56), kHostCase);
}

TEST_F(VduMapTest, HandlerPushesTheFirstValueOfItsId) {
    // Id 7 appears twice, and the handler must push its first value, 1, not 3.
    folder_.WriteFile("config\\vdu.cfg", "7 1 9 2 7 3 end");
    LoadVduMap();
    const std::pair<uint32_t, uint32_t> cases[] = {{7, 1}, {9, 2}};
    for (auto [id, value] : cases) {
        host::HostFrame f = sim::SimHost::NewFrame();
        // The id goes in eax. ebx and zf carry values the handler must leave alone: only esp may
        // change.
        f.eax = id;
        f.ebx = 0x55;
        f.zf = true;
        sim::RunResult r = sim_.Run(kVduCaseSlot, f);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.form, PatchForm::CaseSlot);
        EXPECT_EQ(r.continuation, kVduCaseNext);
        // The handler pushes exactly one 4-byte value.
        EXPECT_EQ(f.esp, r.before.esp - 4);
        EXPECT_EQ(f.Stack(0), value);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp}, true);
    }
    EXPECT_EQ(CaseOf(7), kVduCase);
    EXPECT_EQ(CaseOf(9), kVduCase);
    EXPECT_EQ(CaseOf(8), kHostCase);
    // An id that is not listed yields 0.
    EXPECT_EQ(FindVduValue(8), 0);
}

TEST_F(VduMapTest, ArchiveMemberBeforeLooseFileAndCutAtItsSize) {
    // The archive's member is read before the loose file, and only up to the member's size, so the
    // bytes after it (" 8 200 end") never reach the map.
    ArchiveWriter().Add("config\\vdu.cfg", "7 100").Write(folder_.Path() / "v.tre", " 8 200 end");
    folder_.WriteFile("config\\vdu.cfg", "7 300 9 400");
    ASSERT_TRUE(RegisterArchive("v.tre", 0));
    LoadVduMap();
    EXPECT_EQ(Map(), (Pairs{{7, 100}}));
}

}  // namespace
}  // namespace tess
