// The folder-file filter on the host's loose-file call, and the debug monitor.
#include <gtest/gtest.h>

#include <string>

#include "folder_filter.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"

namespace tess {
namespace {

using host::Reg;
using testing::TempGameFolder;

// Fixed simulated addresses: the file name the host passes, the record the debug monitor reads,
// and the record's text.
constexpr host::Addr kName = 0x500000;
constexpr host::Addr kRecord = 0x501000;
constexpr host::Addr kRecordText = 0x502000;

// Each test gets a fresh simulated host and its own temporary game folder, named after the running
// test.
class FolderFilterTest : public ::testing::Test {
protected:
    FolderFilterTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
        // Seeds the host's call at 0x4b23b8 so that its relative operand leads to
        // kHostOpenFolderFile: the operand is the target minus the address the call returns to.
        sim_.Mem().Seed(0x4b23b8, {0xE8});
        sim_.Mem().Seed32(kFolderOpenCallOperand, kHostOpenFolderFile - kFolderOpenCallReturn);
    }

    // The host's call at 0x4b23b8 with the name as its routine's first argument.
    sim::RunResult OpenLoose(const char* name) {
        // Each open writes the name at the same address, so a shorter name is followed by the
        // longer name's leftover bytes only past its terminator.
        sim_.Mem().SeedString(kName, name);
        host::HostFrame f = sim::SimHost::NewFrame();
        // The local at 8 is where the routine finds its first argument.
        f.SetLocal(8, kName);
        // A marker value, so a test can tell whether the filter wrote EAX.
        f.eax = 0xEEEE;
        f.Push(0x1234);  // the host's arguments for the routine
        // The run starts at the patched operand, as if the host's call had just been reached.
        return sim_.Run(kFolderOpenCallOperand, f);
    }

    sim::SimHost sim_;
    TempGameFolder folder_;
};

// Installing must leave the call's first byte as it was and turn only the operand into a call
// target that still returns to kFolderOpenCallReturn.
TEST_F(FolderFilterTest, InstallRewritesOnlyTheCallOperand) {
    InstallFolderFilter(0);
    EXPECT_EQ(sim_.Mem().Peek(0x4b23b8, 1)[0], 0xE8);
    auto d = sim_.Decode(kFolderOpenCallOperand);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->form, PatchForm::CallTarget);
    EXPECT_EQ(d->returnAddr, kFolderOpenCallReturn);
}

TEST_F(FolderFilterTest, AllowedKindsGoOnToTheHostRoutineOthersFindNothing) {
    InstallFolderFilter(0);
    // Allowed names end in sim, ops, gsw, wsg, gsg or wsw in either case. A dot is not needed, as
    // "sim" and "xops" show, while "ab" and "" are too short to end in any of them.
    const std::pair<const char*, bool> cases[] = {
        {"SAVE1.GSW", true}, {"pilot.wsg", true}, {"a.gsg", true},     {"b.WSW", true},   {"quick.sim", true},
        {"mission.ops", true}, {"data.tre", false}, {"vdu.cfg", false}, {"a.sws", false}, {"ab", false},
        {"", false},           {"sim", true},       {"xops", true},     {"a.gsx", false},
    };
    for (auto [name, allowed] : cases) {
        SCOPED_TRACE(name);
        sim::RunResult r = OpenLoose(name);
        ASSERT_TRUE(r.entered);
        if (allowed) {
            // Stack unchanged: the routine returns to the host itself.
            EXPECT_EQ(r.continuation, kHostOpenFolderFile);
            // An allowed name continues as the host's own call: the return address is pushed, and
            // ESP is 4 lower.
            EXPECT_EQ(r.after.Stack(0), kFolderOpenCallReturn);
            EXPECT_EQ(r.after.eax, 0xEEEEu);
            EXPECT_EQ(r.after.esp, r.before.esp - 4);
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp});
        } else {
            // A refused name skips the routine: the run goes straight to the return address with
            // EAX 0, as a failed open.
            EXPECT_EQ(r.continuation, kFolderOpenCallReturn);
            EXPECT_EQ(r.after.eax, 0u);
            EXPECT_EQ(r.after.esp, r.before.esp);
            EXPECT_EQ(r.after.Stack(0), 0x1234u);  // the host's arguments, for the host to remove
            sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax});
        }
    }
    // With logging level 0, neither log file is created.
    EXPECT_FALSE(folder_.Exists("qv_debug.txt"));
    EXPECT_FALSE(folder_.Exists("ts_debug.txt"));
}

// Allowed opens go to qv_debug.txt and intercepted ones to ts_debug.txt, one line each in call
// order, so the two files are checked separately.
TEST_F(FolderFilterTest, LoggingWritesOneLinePerDecision) {
    InstallFolderFilter(1);
    OpenLoose("SAVE1.GSW");
    OpenLoose("data.tre");
    OpenLoose("quick.sim");
    EXPECT_EQ(folder_.ReadFile("qv_debug.txt"),
              "Allowing open to folder file: SAVE1.GSW\nAllowing open to folder file: quick.sim\n");
    EXPECT_EQ(folder_.ReadFile("ts_debug.txt"), "Intercepted open to folder file: data.tre\n");
}

TEST_F(FolderFilterTest, LogThatCannotBeOpenedChangesNoDecision) {
    InstallFolderFilter(1);
    // With a folder where the log file should be, the append fails. The filter must still refuse
    // the open.
    std::filesystem::create_directory(folder_.Path() / "ts_debug.txt");  // a folder cannot be appended to
    sim::RunResult r = OpenLoose("data.tre");
    EXPECT_EQ(r.continuation, kFolderOpenCallReturn);
    EXPECT_EQ(r.after.eax, 0u);
}

// Record fields at +4, +12 and +36 are printed as signed numbers after the text that +40 points
// to.
TEST_F(FolderFilterTest, MonitorWritesOneLineAndRunsTheCoveredInstructions) {
    InstallMbmMonitor();
    sim_.Mem().Seed32(kRecord + 4, 1);
    sim_.Mem().Seed32(kRecord + 12, static_cast<uint32_t>(-2));
    sim_.Mem().Seed32(kRecord + 36, 3);
    sim_.Mem().Seed32(kRecord + 40, kRecordText);
    sim_.Mem().SeedString(kRecordText, "cockpit.mbm");
    // Two calls give two lines, so the monitor appends to the log and does not rewrite it.
    for (int call = 1; call <= 2; ++call) {
        host::HostFrame f = sim::SimHost::NewFrame();
        f.ecx = kRecord;
        f.esi = 0x5151;
        f.ebp = 0xB0B0;
        sim::RunResult r = sim_.Run(0x4560c0, f);
        ASSERT_TRUE(r.entered);
        // The hook covers six bytes and resumes at 0x4560c6.
        EXPECT_EQ(r.continuation, 0x4560c6u);
        // The covered instructions push EBP and then ESI. EBP is then set to the ESP just after
        // its own push, and ESI is set to the record from ECX.
        EXPECT_EQ(f.esp, r.before.esp - 8);
        EXPECT_EQ(f.Stack(1), 0xB0B0u);
        EXPECT_EQ(f.Stack(0), 0x5151u);
        EXPECT_EQ(f.ebp, r.before.esp - 4);
        EXPECT_EQ(f.esi, kRecord);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Ebp, Reg::Esi}, true);
    }
    EXPECT_EQ(folder_.ReadFile("qv_mbm_debug.txt"), "cockpit.mbm, 1 -2 3\ncockpit.mbm, 1 -2 3\n");
}

}  // namespace
}  // namespace tess
