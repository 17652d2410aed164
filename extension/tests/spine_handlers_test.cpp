// Every handler that restores and continues leaves ESP, EBP and every register its site
// record does not name as changed exactly as the host had them at the site.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "attach.h"
#include "folder_filter.h"
#include "renderer.h"
#include "support/startup_state.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "patch_table.h"
#include "spine_support.h"

namespace tess {
namespace {

using host::HostFrame;
using sim::SimHost;

// Handlers entered inside a host routine and leaving to a host address of their own.
bool RestoresAndContinues(const PatchRecord& rec) {
    const bool inside = rec.form == PatchForm::PushRet || rec.form == PatchForm::PushRetPlus ||
                        rec.form == PatchForm::Jump || rec.form == PatchForm::CaseSlot;
    return inside && rec.handler != 0 && rec.continuations[0] != 0;
}

void WriteFile(const char* name, const char* text) { std::ofstream(name, std::ios::binary) << text; }

TEST(HandlerFrameTest, HandlersKeepTheRegistersTheirSitesDoNotName) {
    testing::ScratchFolder folder;
    testing::ResetStartupState();
    SimHost sim;
    // The installers that start-up runs write their sites too: a case slot, the gun
    // jumps, the folder filter and the monitor.
    sim.Mem().Seed(kFolderOpenCallOperand - 1, {0xE8});
    std::filesystem::create_directory("config");
    WriteFile("config/vdu.cfg", "7 250 end");
    WriteFile("config/gun_conv.cfg", "end");
    WriteFile("tess_1.cfg", "install no_folders 0\ninstall mbm_monitor 7\n");
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    SelectRenderer(5, 800);
    HostFrame start = SimHost::NewFrame();
    ASSERT_TRUE(sim.Run(0x43ac4e, start).entered);

    int checked = 0;
    for (const PatchRecord& rec : Patches().Records()) {
        if (!RestoresAndContinues(rec)) continue;
        SCOPED_TRACE(std::string(rec.name));
        // Two states at the site, with the flags either way.
        for (int variant = 0; variant < 2; ++variant) {
            HostFrame f = SimHost::NewFrame();
            f.eax = 0x1000 + variant;
            f.ecx = 0x2000 + variant;
            f.edx = 0x3000;
            f.ebx = 0x4000;
            f.esi = 0x5000;
            f.edi = 0x6000;
            f.zf = f.cf = variant == 1;
            const sim::RunResult r = sim.Run(rec.site, f);
            ASSERT_TRUE(r.entered);
            // A handler that hands registers back changed declares them in its site record's
            // `changes` (with Reg::Esp when it leaves pushes or pops for the host).
            EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, rec.changes))
                << "declare the registers in the site record's changes";
            EXPECT_GE(r.continuation, sim::kHostImageBase);
            EXPECT_LT(r.continuation, sim::kHostImageEnd);
        }
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

}  // namespace
}  // namespace tess
