// Every site the attach and the start-up installers write, entered by the CPU through its
// real patch bytes: the entry thunk runs the handler on the host's registers and the CPU
// lands at the continuation with the registers and flags the handler handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "attach.h"
#include "folder_filter.h"
#include "host/address_table.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/x86/thunks.h"
#include "host/x86/x86_regs.h"
#include "hostsim/frame_check.h"
#include "hostsim/machine_host.h"
#include "patch_forms.h"
#include "patch_table.h"
#include "renderer.h"
#include "support/startup_state.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using host::Reg;
using sim::Landing;
using sim::MachineHost;

constexpr Addr kStartupSite = 0x43ac4e;
constexpr Addr kStartupReturn = 0x43aca8;
// Test-written host code: a CALL of a patched routine entry with its return right after
// it, a jump through a case slot, and the return address of the routine a site is in.
constexpr Addr kCaller = sim::kMachineScratchCode;
constexpr Addr kSwitch = sim::kMachineScratchCode + 0x20;
constexpr Addr kRoutineReturn = sim::kMachineScratchCode + 0x40;

constexpr uint32_t kArithFlags = host::kFrameFlags;
constexpr uint32_t kKeptFlags = host::kFlagPf | host::kFlagAf | host::kFlagDf;

class MachineSitesTest : public ::testing::Test {
protected:
    MachineSitesTest() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        testing::ResetStartupState();
        Patches().Clear();
        // What the host had before the attach at the sites the tests run through.
        machine_.Seed(kFolderOpenCallOperand - 1, {0xE8});
        machine_.Seed32(kFolderOpenCallOperand, kHostOpenFolderFile - kFolderOpenCallReturn);
        machine_.Seed32(host::HostScreenWidth, 640);
        // The start-up installers: a case slot, the gun jumps, the filter and the monitor.
        folder_.WriteFile("config\\vdu.cfg", "7 250 end");
        folder_.WriteFile("config\\gun_conv.cfg", "end");
        folder_.WriteFile("tess_1.cfg", "install no_folders 0\ninstall mbm_monitor 7\n");
    }

    // The host reaches its start-up site: the call form pushes R, the hook runs start-up
    // and returns normally, to R.
    Landing RunStartup() {
        HostFrame f = machine_.NewFrame();
        f.ebx = 0x1111, f.esi = 0x2222, f.edi = 0x3333;
        return machine_.Launch(kStartupSite, f, host::kQuietFlags, {kStartupReturn});
    }

    MachineHost machine_;
    testing::TempGameFolder folder_;
};

TEST_F(MachineSitesTest, TheCallFormReturnsToTheHostByteAfterIt) {
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    const HostFrame at = machine_.NewFrame();
    const Landing l = RunStartup();
    ASSERT_TRUE(l.landed);
    EXPECT_EQ(l.at, kStartupReturn);
    EXPECT_EQ(l.frame.esp, at.esp);
    EXPECT_EQ(l.frame.ebp, at.ebp);
    EXPECT_EQ(l.frame.ebx, 0x1111u);
    EXPECT_EQ(l.frame.esi, 0x2222u);
    EXPECT_EQ(l.frame.edi, 0x3333u);
    // Start-up ran: it opened the host's archives through real calls.
    EXPECT_FALSE(machine_.CallsOf(host::routine::HostOpenArchive).empty());
}

// How the CPU reaches a site and where it may land.
struct Entry {
    Addr start;
    std::vector<Addr> landings;
};

Entry EntryFor(MachineHost& machine, const PatchRecord& rec) {
    Entry e;
    for (Addr c : rec.continuations)
        if (c) e.landings.push_back(c);
    for (const host::HostAddressEntry& a : host::AddressTable().Entries())
        if (a.owner == rec.name) e.landings.push_back(a.addr);
    e.landings.push_back(kRoutineReturn);
    switch (rec.form) {
        case PatchForm::Entry:
        case PatchForm::NopJumpRet:
            // call site; the return lands right after the CALL.
            machine.Seed(kCaller, {0xE8});
            machine.Seed32(kCaller + 1, Rel32(kCaller + 5, rec.site));
            e.start = kCaller;
            e.landings.push_back(kCaller + 5);
            break;
        case PatchForm::CallTarget:
            e.start = rec.site - 1;  // the host's own E8
            e.landings.push_back(rec.site + 4);
            break;
        case PatchForm::CaseSlot:
            machine.Seed(kSwitch, {0xFF, 0x25});  // jmp [slot]
            machine.Seed32(kSwitch + 2, rec.site);
            e.start = kSwitch;
            break;
        default: e.start = rec.site; break;
    }
    std::sort(e.landings.begin(), e.landings.end());
    e.landings.erase(std::unique(e.landings.begin(), e.landings.end()), e.landings.end());
    return e;
}

bool RestoresAndContinues(const PatchRecord& rec) {
    const bool inside = rec.form == PatchForm::PushRet || rec.form == PatchForm::PushRetPlus ||
                        rec.form == PatchForm::Jump || rec.form == PatchForm::CaseSlot;
    return inside && rec.continuations[0] != 0;
}

TEST_F(MachineSitesTest, EveryHandlerSiteEnteredByTheCpuLandsAtItsContinuation) {
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    // The option step's sites, as a ts_options.cfg choosing 800x600 writes them.
    SelectRenderer(5, 800);
    ASSERT_TRUE(RunStartup().landed);

    std::set<PatchForm> forms;
    int checked = 0;
    for (const PatchRecord& rec : std::vector<PatchRecord>(Patches().Records().begin(), Patches().Records().end())) {
        if (rec.handler == 0 || rec.site == kStartupSite) continue;
        SCOPED_TRACE(std::string(rec.name) + " " + std::string(FormName(rec.form)));
        std::fprintf(stderr, "site 0x%06x %.*s\n", rec.site, static_cast<int>(rec.name.size()), rec.name.data());
        const Entry e = EntryFor(machine_, rec);
        for (int variant = 0; variant < 2; ++variant) {
            HostFrame f = machine_.NewFrame();
            f.eax = 0x1000 + variant, f.ecx = 0x2000 + variant, f.edx = 0x3000, f.ebx = 0x4000;
            f.esi = 0x5000, f.edi = 0x6000;
            machine_.Seed32(f.esp, kRoutineReturn);
            const uint32_t flags =
                host::kQuietFlags | (variant ? host::kFlagZf | host::kFlagCf | host::kFlagPf | host::kFlagDf : 0);
            const Landing l = machine_.Launch(e.start, f, flags, e.landings);
            ASSERT_TRUE(l.landed);
            // The CPU went where the handler said, with exactly the registers and the four
            // flags it handed back; every other flag is the host's.
            const host::ThunkExit& out = host::LastThunkExit();
            EXPECT_EQ(out.handler, rec.handler);
            EXPECT_EQ(l.at, out.continuation);
            EXPECT_TRUE(sim::FrameUnchangedExcept(out.frame, l.frame, 0, true));
            EXPECT_EQ(l.eflags & kKeptFlags, flags & kKeptFlags);
            if (RestoresAndContinues(rec)) {
                EXPECT_NE(std::find(rec.continuations.begin(), rec.continuations.end(), l.at), rec.continuations.end());
                EXPECT_TRUE(sim::FrameUnchangedExcept(f, l.frame, rec.changes))
                    << "declare the registers in the site record's changes";
            }
        }
        forms.insert(rec.form);
        ++checked;
    }
    EXPECT_GT(checked, 40);
    for (PatchForm form : {PatchForm::PushRet, PatchForm::PushRetPlus, PatchForm::Jump, PatchForm::NopJumpRet,
                           PatchForm::Entry, PatchForm::CallTarget, PatchForm::CaseSlot})
        EXPECT_TRUE(forms.count(form)) << FormName(form);
    (void)kArithFlags;
}

}  // namespace
}  // namespace tess
