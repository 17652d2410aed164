// PALX exclusions, mines, corvettes and sector names, with their hooks entered through
// the simulated host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/memory.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "object_lists.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"

namespace tess {
namespace {

using host::Reg;
using testing::TempGameFolder;

// Three separate simulated addresses that PalxContinuation links into a chain: the record at +0x44
// points to the ship, and the ship at +0x350 points to the name string.
constexpr host::Addr kPalxRecord = 0x500000;
constexpr host::Addr kShip = 0x501000;
constexpr host::Addr kShipName = 0x502000;

// The constructor body runs after sim_ and folder_ are built. It resets startup state and installs
// the object-list hooks, so every Run in a test body reaches a hooked site.
class ObjectListsTest : public ::testing::Test {
protected:
    ObjectListsTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
        InstallObjectListHooks();
    }

    // Runs from one hooked site, expects the hook to be entered, and expects the frame to come
    // back with no register changed (the exception list is empty). The continuation address is
    // then the only result a case can check.
    sim::RunResult RunAt(host::Addr site, host::HostFrame& f) {
        sim::RunResult r = sim_.Run(site, f);
        EXPECT_TRUE(r.entered) << std::hex << site;
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {}, true);
        return r;
    }
    // Seeds the record, ship and name chain, then runs the hook at 0x4ae2c2 with esi on the record
    // and the given zero flag, and returns where the host resumes.
    uint32_t PalxContinuation(const char* hostName, bool zf) {
        sim_.Mem().Seed32(kPalxRecord + 0x44, kShip);
        sim_.Mem().Seed32(kShip + 0x350, kShipName);
        sim_.Mem().SeedString(kShipName, hostName);
        host::HostFrame f = sim::SimHost::NewFrame();
        f.esi = kPalxRecord;
        f.zf = zf;
        return RunAt(0x4ae2c2, f).continuation;
    }
    // Puts the id in the register the site reads, in an otherwise fresh frame, and returns the
    // path the hook picks.
    uint32_t IdContinuation(host::Addr site, Reg reg, uint32_t id) {
        host::HostFrame f = sim::SimHost::NewFrame();
        f.R(reg) = id;
        return RunAt(site, f).continuation;
    }

    sim::SimHost sim_;
    TempGameFolder folder_;
};

// Only the words before "end" are stored, so "ignored" is not in the list and palxCount is 2.
TEST_F(ObjectListsTest, PalxNamesMatchWithoutLetterCase) {
    folder_.WriteFile("config\\palx_dis.cfg", "kestrel Mk.2_drone end ignored");
    LoadPalxExclusions();
    EXPECT_EQ(ObjectListTables().palxCount, 2);
    struct Case {
        const char* hostName;
        bool zf;
        uint32_t continuation;
    };
    // "KESTREL" matches the stored "kestrel" in any letter case and resumes at 0x4ae70c.
    // "kestrel2" is not a whole-word match, so it resumes at 0x4ae2c8. With zf set, the hook
    // resumes at 0x4ae70c whatever the name.
    const Case cases[] = {
        {"KESTREL", false, 0x4ae70c}, {"Kestrel", false, 0x4ae70c}, {"mk.2_DRONE", false, 0x4ae70c},
        {"kestrel2", false, 0x4ae2c8}, {"ignored", false, 0x4ae2c8}, {"", false, 0x4ae2c8},
        {"anything", true, 0x4ae70c},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PalxContinuation(c.hostName, c.zf), c.continuation) << c.hostName;
        // The host's name must read back as it was seeded, so the case-blind comparison may not
        // rewrite the host string.
        EXPECT_EQ(sim_.Mem().ReadCString(kShipName, 300), c.hostName);
    }
}

// With zf set the hook leaves without following esi. The fault count of zero shows the unreadable
// address was never touched.
TEST_F(ObjectListsTest, ZeroFlagSkipsTheListEvenWithoutAShip) {
    host::HostFrame f = sim::SimHost::NewFrame();
    f.esi = 0xFFFFFFF0u;  // nothing readable there
    f.zf = true;
    EXPECT_EQ(RunAt(0x4ae2c2, f).continuation, 0x4ae70cu);
    EXPECT_EQ(sim_.Mem().FaultCount(), 0u);
}

// A 300-character word keeps only its first 254 characters and the next word still lands in slot
// 1. The full 300-character host name then differs from the cut entry and is not excluded.
TEST_F(ObjectListsTest, LongNameIsCutAndDoesNotSpillIntoTheNextSlot) {
    const std::string longName(300, 'a');
    folder_.WriteFile("config\\palx_dis.cfg", longName + " b end");
    LoadPalxExclusions();
    ASSERT_EQ(ObjectListTables().palxCount, 2);
    EXPECT_EQ(std::string(ObjectListTables().PalxExclusions[0]), std::string(254, 'a'));
    EXPECT_STREQ(ObjectListTables().PalxExclusions[1], "b");
    EXPECT_EQ(PalxContinuation(longName.c_str(), false), 0x4ae2c8u);
}

// Id 27 counts as a mine with or without the file. After loading, 40 and 41 are added, while 42
// after END is dropped.
TEST_F(ObjectListsTest, MinesAreTheListAnd27) {
    struct Case {
        uint32_t id;
        uint32_t withoutList, withList;
    };
    const Case cases[] = {{27, 0x463ae8, 0x463ae8}, {40, 0x463ae4, 0x463ae8}, {41, 0x463ae4, 0x463ae8},
                          {42, 0x463ae4, 0x463ae4}, {0, 0x463ae4, 0x463ae4}};
    for (const Case& c : cases) EXPECT_EQ(IdContinuation(0x463ad6, Reg::Eax, c.id), c.withoutList) << c.id;
    // Duplicates are kept, so 40, 41 and 41 give mineCount 3, and the uppercase END still ends the
    // list.
    folder_.WriteFile("config\\mines.cfg", "40 41 41 END 42");
    LoadMineIds();
    for (const Case& c : cases) EXPECT_EQ(IdContinuation(0x463ad6, Reg::Eax, c.id), c.withList) << c.id;
    LoadMineIds();  // read again: starts from an empty list
    EXPECT_EQ(ObjectListTables().mineCount, 3);
}

TEST_F(ObjectListsTest, CorvetteSitesTakeTheirPathFromTheListAlone) {
    for (const CorvetteSite& s : kCorvetteSites) EXPECT_EQ(IdContinuation(s.site, s.idRegister, 12), s.notListed);
    // The list is read line by line and the signed -3 is stored.
    folder_.WriteFile("config\\corvette.cfg", "12\n12\n-3\nend\n");
    LoadCorvetteIds();
    for (const CorvetteSite& s : kCorvetteSites) {
        SCOPED_TRACE(std::to_string(s.site));
        EXPECT_EQ(IdContinuation(s.site, s.idRegister, 12), s.listed);
        // The register holds 0xFFFFFFFD, which matches the stored -3, so ids compare as the same
        // 32 bits.
        EXPECT_EQ(IdContinuation(s.site, s.idRegister, static_cast<uint32_t>(-3)), s.listed);
        EXPECT_EQ(IdContinuation(s.site, s.idRegister, 13), s.notListed);
    }
    // The id is taken from the site's own register only.
    host::HostFrame f = sim::SimHost::NewFrame();
    f.eax = 12;
    f.ecx = 13;
    EXPECT_EQ(RunAt(0x43a3b4, f).continuation, 0x43a3c3u);
}

// One hundred ids are offered, but the count stops at kObjectListCapacity. Id 99 is found and id
// 100 is dropped rather than overwriting an earlier slot.
TEST_F(ObjectListsTest, ListsHoldNinetyNineEntries) {
    std::string ids;
    for (int i = 1; i <= 100; ++i) ids += std::to_string(i) + " ";
    folder_.WriteFile("config\\corvette.cfg", ids);
    LoadCorvetteIds();
    EXPECT_EQ(ObjectListTables().corvetteCount, kObjectListCapacity);
    EXPECT_EQ(IsCorvetteId(99), 1);
    EXPECT_EQ(IsCorvetteId(100), 0);
}

// Names are the words before "end". debug.txt gets the name count and the last name, or "(null)"
// when there is none. With no sectors.cfg, no debug.txt is created at all.
TEST_F(ObjectListsTest, SectorNamesAndTheirDebugLine) {
    struct Case {
        const char* text;  // null: no file
        std::size_t names;
        const char* line;  // null: no debug.txt
    };
    const Case cases[] = {
        {"alpha beta gamma end delta", 3, "3 gamma\n"},
        {"end", 0, "0 (null)\n"},
        {"", 0, "0 (null)\n"},
        {nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        ResetObjectLists();
        // Both files are removed first, so one case's debug line or config cannot carry into the
        // next.
        std::filesystem::remove(folder_.Path() / "debug.txt");
        std::filesystem::remove(folder_.Path() / "config" / "sectors.cfg");
        if (c.text) folder_.WriteFile("config\\sectors.cfg", c.text);
        LoadSectorNames();
        EXPECT_EQ(ObjectListTables().SectorNames.size(), c.names);
        EXPECT_EQ(folder_.Exists("debug.txt"), c.line != nullptr);
        if (c.line) {
            EXPECT_EQ(folder_.ReadFile("debug.txt"), c.line);
        }
    }
    // Each start appends its line.
    folder_.WriteFile("config\\sectors.cfg", "one");
    ResetObjectLists();
    LoadSectorNames();
    EXPECT_EQ(folder_.ReadFile("debug.txt"), "1 one\n");
    // A second load appends to debug.txt instead of truncating it.
    ResetObjectLists();
    LoadSectorNames();
    EXPECT_EQ(folder_.ReadFile("debug.txt"), "1 one\n1 one\n");
}

}  // namespace
}  // namespace tess
