// config\gun_conv.cfg, the turn of an orientation block and the three hooks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "gun_convergence.h"
#include "host/memory.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "patch_table.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"

namespace tess {
namespace {

using host::Reg;
using testing::TempGameFolder;
using Block = std::array<float, 12>;

// Simulated addresses: the gun record the mount hooks read, the source block base, and the
// destination of the copy.
constexpr host::Addr kRecord = 0x500000;
constexpr host::Addr kSource = 0x510000;  // EAX; the block is at EAX + 0x30
constexpr host::Addr kDest = 0x520000;

class GunConvergenceTest : public ::testing::Test {
protected:
    // Each test gets its own game folder, named after the running test, and startup state cleared
    // before it.
    GunConvergenceTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
    }

    // Writes the list to config\gun_conv.cfg and parses it, so each Load replaces the file the
    // next parse reads.
    void Load(const char* text) {
        folder_.WriteFile("config\\gun_conv.cfg", text);
        LoadGunConvergence();
    }
    void SeedBlock(host::Addr at, const Block& b) {
        for (std::size_t i = 0; i < b.size(); ++i) sim_.Mem().SeedFloat(at + 4 * static_cast<uint32_t>(i), b[i]);
    }
    Block ReadBlock(host::Addr at) {
        Block b;
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = host::Memory().ReadFloat(at + 4 * static_cast<uint32_t>(i));
        return b;
    }
    // A gun record with the id and the side words of its mounts.
    void SeedRecord(int32_t id, std::initializer_list<uint32_t> sides, int32_t count, uint32_t cursor = 0) {
        // Record layout: id at +0, mount count at +4, each mount's side word at +8 in 12-byte
        // steps, and the cursor at +0x50.
        sim_.Mem().Seed32(kRecord, static_cast<uint32_t>(id));
        sim_.Mem().Seed32(kRecord + 4, static_cast<uint32_t>(count));
        uint32_t i = 0;
        for (uint32_t s : sides) sim_.Mem().Seed32(kRecord + 8 + 12 * i++, s);
        sim_.Mem().Seed32(kRecord + 0x50, cursor);
    }
    // Runs the orientation site as the host reaches it: source base in EAX, destination in EDI,
    // and the word count for the copy in ECX.
    sim::RunResult RunOrientation(uint32_t words = 12) {
        host::HostFrame f = sim::SimHost::NewFrame();
        f.eax = kSource;
        f.edi = kDest;
        f.ecx = words;
        return sim_.Run(kGunOrientationSite, f);
    }

    sim::SimHost sim_;
    TempGameFolder folder_;
};

// Compares all twelve floats within 1e-6, naming the index of each one that differs.
void ExpectNear(const Block& got, const Block& want) {
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "float " << i;
}

// Without a config file nothing is written at mount site A and no patch is recorded. A list with
// only "end" still installs all three hooks, in the order A, orientation, B.
TEST_F(GunConvergenceTest, MissingFileInstallsNothingEmptyListInstallsAll) {
    LoadGunConvergence();
    EXPECT_FALSE(sim_.Mem().Written(kGunMountSiteA, 5));
    EXPECT_EQ(Patches().Records().size(), 0u);
    Load("end");
    ASSERT_EQ(Patches().Records().size(), 3u);
    const host::Addr order[] = {kGunMountSiteA, kGunOrientationSite, kGunMountSiteB};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Patches().Records()[i].site, order[i]);
        // Each site's first byte is rewritten, and the site decodes as an installed patch.
        EXPECT_EQ(sim_.Mem().Peek(order[i], 1)[0], 0xE9);
        EXPECT_TRUE(sim_.Decode(order[i]));
    }
}

TEST_F(GunConvergenceTest, YawTurnsRowsAboutY) {
    struct Case {
        const char* what;
        float degrees;
        uint32_t side;
        Block want;
    };
    // Three rows of four floats. The turn changes the first and third float of each row and leaves
    // the second and fourth, as 5, 6, 7 and 8 show.
    const Block src = {1, 0, 0, 5, 0, 0, 1, 6, 0, 7, 0, 8};
    // At 90 degrees with the side read as a float above zero, x takes the old z and z takes minus
    // the old x, so (1,0,0) becomes (0,0,-1). Side words 0 and 0x80000000, or a negative angle,
    // turn the opposite way.
    const Case cases[] = {
        {"zero degrees", 0.0f, 1, src},
        {"positive side", 90.0f, 1, {0, 0, -1, 5, 1, 0, 0, 6, 0, 7, 0, 8}},
        {"side 0", 90.0f, 0, {0, 0, 1, 5, -1, 0, 0, 6, 0, 7, 0, 8}},
        {"negative side", 90.0f, 0x80000000u, {0, 0, 1, 5, -1, 0, 0, 6, 0, 7, 0, 8}},
        {"float +0.0 counts as not above", 90.0f, 0x00000000u, {0, 0, 1, 5, -1, 0, 0, 6, 0, 7, 0, 8}},
        {"negative degrees", -90.0f, 0x3f800000u /* 1.0f */, {0, 0, 1, 5, -1, 0, 0, 6, 0, 7, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGunConvergence();
        Load(("1 " + std::to_string(c.degrees) + " end").c_str());
        ASSERT_EQ(FindConvergenceAngle(1), 1);
        SeedBlock(kSource, src);
        // YawOrientation reads the whole block before it writes, since the in-place call on the
        // next line gives the same result.
        YawOrientation(kSource, kDest, c.side);
        ExpectNear(ReadBlock(kDest), c.want);
        // In place gives the same turn.
        YawOrientation(kSource, kSource, c.side);
        ExpectNear(ReadBlock(kSource), c.want);
    }
}

// Degrees that no float holds count as 0: the turn leaves the block as it was, never NaN.
TEST_F(GunConvergenceTest, DegreesBeyondAFloatTurnNothing) {
    // Every float is different, so an unturned block is recognised exactly.
    const Block src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (const std::string& degrees :
         {std::string("1e400"), std::string("-1e400"), std::string("1e39"), std::string("-4e38"),
          "1" + std::string(3000, '0'), std::string("inf"), std::string("nan")}) {
        SCOPED_TRACE(degrees.substr(0, 12));
        ResetGunConvergence();
        Load(("1 " + degrees + " end").c_str());
        ASSERT_EQ(FindConvergenceAngle(1), 1);
        // The stored angle is 0 for each of these inputs, so the turn is the identity.
        EXPECT_EQ(GunConvergence().convergenceAngle, 0.0f);
        SeedBlock(kSource, src);
        YawOrientation(kSource, kDest, 1);
        for (float v : ReadBlock(kDest)) EXPECT_TRUE(std::isfinite(v));
        ExpectNear(ReadBlock(kDest), src);
    }
    // The largest float still turns by its (reduced) angle.
    ResetGunConvergence();
    Load("1 3e38 end");
    ASSERT_EQ(FindConvergenceAngle(1), 1);
    EXPECT_TRUE(std::isfinite(GunConvergence().convergenceAngle));
    EXPECT_NE(GunConvergence().convergenceAngle, 0.0f);
}

TEST_F(GunConvergenceTest, FirstEntryOfAnIdAndCapacity) {
    // Ids 4 and 4, then 98 pairs for id 100, make 100 pairs before the pairs for ids 5 and 6.
    std::string text = "4 30 4 60 ";
    for (int i = 0; i < 98; ++i) text += "100 1 ";
    text += "5 45 6 50";
    Load(text.c_str());
    // The list is full, so the entries for ids 5 and 6 are dropped.
    EXPECT_EQ(GunConvergence().count, kGunConvergenceCapacity);
    // A repeated id keeps its first angle, 30 degrees, stored in radians.
    ASSERT_EQ(FindConvergenceAngle(4), 1);
    EXPECT_FLOAT_EQ(GunConvergence().convergenceAngle, static_cast<float>(30.0 * M_PI / 180.0));
    EXPECT_EQ(FindConvergenceAngle(5), 0);  // the 101st pair
    // A failed lookup leaves the angle from the last successful one in place.
    EXPECT_FLOAT_EQ(GunConvergence().convergenceAngle, static_cast<float>(30.0 * M_PI / 180.0));
}

TEST_F(GunConvergenceTest, HookAPicksMountByCursorAndOffsetAndTurnsTheNextCopy) {
    Load("42 90 end");
    // Mount sides -1.0, 1.0 and 0, with 3 mounts and cursor 5.
    SeedRecord(42, {0xBF800000u /* -1.0f */, 0x3F800000u /* 1.0f */, 0}, 3, 5);
    const Block src = {1, 0, 0, 5, 0, 0, 1, 6, 0, 7, 0, 8};
    SeedBlock(kSource + 0x30, src);

    struct HostValue {
        uint32_t value;
        bool zf, sf;
    };
    // The local at -0x14 goes into EAX with the flags a test against zero would give: ZF for 0, SF
    // for 0x80000000, and neither for 9.
    for (HostValue hv : {HostValue{0, true, false}, HostValue{0x80000000u, false, true}, HostValue{9, false, false}}) {
        host::HostFrame f = sim::SimHost::NewFrame();
        f.esi = kRecord;
        // The offset added to the cursor before taking the mount count's remainder.
        f.SetLocal(-0x0c, 2);
        f.SetLocal(-0x14, hv.value);
        f.cf = f.of = true;
        sim::RunResult r = sim_.Run(kGunMountSiteA, f);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.continuation, kGunMountNextA);
        EXPECT_EQ(f.eax, hv.value);
        EXPECT_EQ(f.zf, hv.zf);
        EXPECT_EQ(f.sf, hv.sf);
        // CF and OF were set before the run and must be cleared, as the covered instructions clear
        // them.
        EXPECT_FALSE(f.cf || f.of);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax});
    }
    // (5 + 2) mod 3 = 1: the mount on the positive side.
    EXPECT_EQ(GunConvergence().convergencePending, 1u);
    EXPECT_EQ(GunConvergence().convergenceSide, 0x3F800000u);

    // Armed, the hook writes the turned block and leaves ESI on the source block, EDI on the
    // destination and ECX at 12.
    sim::RunResult r = RunOrientation();
    EXPECT_EQ(r.continuation, kGunOrientationNext);
    ExpectNear(ReadBlock(kDest), {0, 0, -1, 5, 1, 0, 0, 6, 0, 7, 0, 8});
    EXPECT_EQ(r.after.esi, kSource + 0x30);
    EXPECT_EQ(r.after.edi, kDest);
    EXPECT_EQ(r.after.ecx, 12u);
    EXPECT_EQ(GunConvergence().convergencePending, 0u);

    // The next copy is the host's own.
    r = RunOrientation();
    ExpectNear(ReadBlock(kDest), src);
    // Unarmed, the registers end as a 12-word copy leaves them: both pointers 48 bytes on and ECX
    // at 0.
    EXPECT_EQ(r.after.esi, kSource + 0x30 + 48);
    EXPECT_EQ(r.after.edi, kDest + 48);
    EXPECT_EQ(r.after.ecx, 0u);
}

// Hook A picks no mount for a record without mounts; hook B takes the host's index as it
// stands and arms for every listed record, whatever its mount count.
TEST_F(GunConvergenceTest, ArmingByRecordIdAndMountCount) {
    // Only id 42 is listed, so id 41 never arms.
    Load("42 90 end");
    struct Case {
        int32_t id, count;
        uint32_t pendingA, pendingB;
    };
    // With a zero or negative mount count, hook A arms nothing, while hook B still arms from the
    // host's index.
    const Case cases[] = {
        {41, 3, 0, 0},
        {42, 3, 1, 1},
        {42, 0, 0, 1},
        {42, -2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.count));
        SeedRecord(c.id, {7, 8, 9}, c.count, 5);
        host::HostFrame f = sim::SimHost::NewFrame();
        f.esi = kRecord;
        // After the previous case's hook B has armed, hook A with no mount to pick sets pending
        // back to 0.
        sim_.Run(kGunMountSiteA, f);
        EXPECT_EQ(GunConvergence().convergencePending, c.pendingA);
        f = sim::SimHost::NewFrame();
        f.ebx = kRecord;
        f.edi = kDest;
        f.SetLocal(-4, 2);
        sim_.Run(kGunMountSiteB, f);
        EXPECT_EQ(GunConvergence().convergencePending, c.pendingB);
        // The host's index 2 selects the third side word, 9.
        if (c.pendingB) {
            EXPECT_EQ(GunConvergence().convergenceSide, 9u);
        }
    }
}

TEST_F(GunConvergenceTest, HookBUsesTheHostsIndexAndStoresTheFlagByte) {
    Load("42 90 end");
    // The cursor is 0, so only the host's index at -4 can pick the second mount, whose side is
    // -1.0.
    SeedRecord(42, {0x3F800000u, 0xBF800000u}, 2);
    host::HostFrame f = sim::SimHost::NewFrame();
    f.ebx = kRecord;
    f.edi = kDest;
    f.SetLocal(-4, 1);
    sim::RunResult r = sim_.Run(kGunMountSiteB, f);
    EXPECT_EQ(r.continuation, kGunMountNextB);
    // The hook stores the byte 1 at offset 0x2d4 of the object in EDI, as the covered instructions
    // do.
    EXPECT_EQ(sim_.Mem().Peek(kDest + 0x2d4, 1)[0], 1);
    EXPECT_EQ(GunConvergence().convergencePending, 1u);
    EXPECT_EQ(GunConvergence().convergenceSide, 0xBF800000u);
    sim::ExpectFrameUnchangedExcept(r.before, r.after, {}, true);
}

}  // namespace
}  // namespace tess
