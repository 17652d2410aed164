// The entry point and the attach work as the host's loader drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "archives.h"
#include "attach.h"
#include "font_override.h"
#include "host/image.h"
#include "hostsim/sim_host.h"
#include "patch_table.h"
#include "spine_support.h"

namespace tess {
namespace {

using host::Addr;
using sim::SimHost;

class AttachTest : public ::testing::Test {
protected:
    // The attach state is reset before each test, so AttachDone starts false and the first
    // attaching reason does the work.
    void SetUp() override { ResetAttachState(); }
    testing::ScratchFolder folder;  // no ts_options.cfg in it
};

TEST_F(AttachTest, EntryReturnsOneAndAttachesOnlyOnce) {
    SimHost sim;
    struct Case {
        uint32_t reason;
        bool writes;
    };
    // Detach reasons before attach do nothing; the first attach call writes; nothing after.
    const Case cases[] = {{kProcessDetach, false}, {kThreadDetach, false}, {kProcessAttach, true},
                          {kProcessAttach, false}, {kThreadAttach, false}, {kThreadDetach, false},
                          {kProcessDetach, false}};
    for (const Case& c : cases) {
        // Writes are cleared before each call, so each call is judged only by its own writes.
        sim.Mem().ClearWrites();
        EXPECT_EQ(ExtensionEntry(nullptr, c.reason, nullptr), 1u) << "reason " << c.reason;
        EXPECT_EQ(!sim.Mem().Writes().empty(), c.writes) << "reason " << c.reason;
    }
    EXPECT_TRUE(AttachDone());
}

TEST_F(AttachTest, ThreadAttachRunsTheAttachWorkWhenItIsFirst) {
    SimHost sim;
    // A thread attach that comes first also runs the attach work, writing the 12 bytes at the
    // start-up site.
    EXPECT_EQ(ExtensionEntry(nullptr, kThreadAttach, nullptr), 1u);
    EXPECT_TRUE(AttachDone());
    EXPECT_TRUE(sim.Mem().Written(0x43ac4e, 12));
}

TEST_F(AttachTest, CallAndEntryFormsHaveTheirExactBytes) {
    SimHost sim;
    ExtensionEntry(nullptr, kProcessAttach, nullptr);
    // Splits an address into four bytes, low byte first: 0x12345678 gives 78 56 34 12.
    const auto le = [](Addr a) {
        return std::vector<uint8_t>{uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
    };
    // The expected bytes are built from the handler's actual address, so the check holds wherever
    // the image lies.
    const auto startup = le(host::Image().AddressOf(&StartupHook));
    const std::vector<uint8_t> call = {0x90, 0x68, 0xA8, 0xAC, 0x43, 0x00, 0x68,
                                       startup[0], startup[1], startup[2], startup[3], 0xC3};
    EXPECT_EQ(sim.Mem().Peek(0x43ac4e, 12), call);

    const auto font = le(host::Image().AddressOf(&FontOverrideHook));
    const std::vector<uint8_t> entry = {0x90, 0x68, font[0], font[1], font[2], font[3], 0xC3, 0, 0, 0, 0, 0xC3};
    EXPECT_EQ(sim.Mem().Peek(0x449250, 12), entry);
}

// Every transfer into the extension must be computed from where the image really is.
TEST_F(AttachTest, AtAnotherBaseEveryPatchReachesItsHandler) {
    constexpr Addr kBase = 0x23450000;
    // A base other than the preferred one makes any address fixed at the preferred base show up as
    // a failure.
    ASSERT_NE(kBase, host::ExtensionImage::kPreferredBase);
    SimHost sim(kBase);
    ExtensionEntry(nullptr, kProcessAttach, nullptr);

    int pushRets = 0, jumps = 0;
    for (const PatchRecord& rec : Patches().Records()) {
        // Records without a handler are skipped.
        if (rec.handler == 0) continue;
        SCOPED_TRACE(std::string(rec.name));
        EXPECT_GE(rec.handler, kBase);
        // The handler must lie inside the image and map back to a handler.
        EXPECT_LT(rec.handler, kBase + host::ExtensionImage::kSize);
        EXPECT_NE(host::Image().HandlerAt(rec.handler), nullptr);
        if (rec.form == PatchForm::PushRet || rec.form == PatchForm::PushRetPlus) {
            ++pushRets;
            // Push-ret forms keep the handler's absolute address at site+1.
            EXPECT_EQ(sim.Mem().Peek32(rec.site + 1), rec.handler);
        } else if (rec.form == PatchForm::Jump) {
            ++jumps;
            // A jump keeps the handler relative to the end of its 5 bytes: with the site at 0x1000
            // and the handler at 0x2000, it holds 0x2000 − 0x1005 = 0xFFB.
            EXPECT_EQ(sim.Mem().Peek32(rec.site + 1), rec.handler - (rec.site + 5));
        } else if (rec.form == PatchForm::NopJumpRet) {
            ++jumps;
            // In this form the operand is at site+2 and is relative to site+6.
            EXPECT_EQ(sim.Mem().Peek32(rec.site + 2), rec.handler - (rec.site + 6));
        } else if (rec.form == PatchForm::CallTarget) {
            ++jumps;
            // Here only the 4-byte operand at the site is patched, relative to the address just
            // past it.
            EXPECT_EQ(sim.Mem().Peek32(rec.site), rec.handler - (rec.site + 4));
        }
        host::HostFrame f = SimHost::NewFrame();
        const sim::RunResult r = sim.Run(rec.site, f);
        EXPECT_TRUE(r.entered);
        EXPECT_EQ(r.handler, rec.handler);
        // The plus bytes lie after the push-ret, so the host sees a push-ret.
        EXPECT_EQ(r.form, rec.form == PatchForm::PushRetPlus ? PatchForm::PushRet : rec.form);
    }
    // These are lower bounds, so adding patches does not break the test.
    EXPECT_GE(pushRets, 15);
    EXPECT_GE(jumps, 4);
}

TEST_F(AttachTest, WithoutOptionsFileTheOptionSitesStayUntouched) {
    SimHost sim;
    // What the host had there: its own push of the library name.
    const std::vector<uint8_t> before = {0x68, 0x11, 0x22, 0x43, 0x00, 0x90, 0x90};
    // The seeded bytes are the host's own, and they must survive attach untouched when there is no
    // options file.
    sim.Mem().Seed(0x43d4f5, before);
    ExtensionEntry(nullptr, kProcessAttach, nullptr);

    EXPECT_FALSE(sim.Mem().Written(0x43d4f5, 0x43d508 - 0x43d4f5 + 1));
    EXPECT_FALSE(sim.Mem().Written(host::HostScreenWidth, 4));
    EXPECT_FALSE(sim.Mem().Written(host::HostScreenHeight, 4));
    EXPECT_FALSE(sim.Mem().Written(0x49c118, 4));
    EXPECT_EQ(sim.Mem().Peek(0x43d4f5, before.size()), before);
    for (const PatchRecord& rec : Patches().Records()) EXPECT_NE(rec.install, Install::Options) << rec.name;

    // The fixed patches of the other steps are all there, in their order.
    const std::vector<std::pair<Addr, uint32_t>> inOrder = {
        {0x43ac4e, 12}, {0x4854e6, 5}, {0x446378, 6}, {0x4919ac, 6}, {0x4a90d0, 6}, {0x49bfff, 6},
        {0x41e2ac, 5},  {0x48cb37, 5}, {0x493349, 6}, {0x485015, 6}, {0x449250, 12}, {0x4b50f0, 7},
        {0x4431da, 6},  {0x442b76, 6}, {0x477c50, 6}, {0x4ae2c2, 6}, {0x463ad6, 6},  {0x49bbf0, 6},
        {0x4659e1, 6},  {0x4a0233, 6}, {0x40f8de, 6}};
    // Records at the listed sites are collected in the order the records give them, each with its
    // length. Equality means every site was recorded once, in this order and with this length.
    std::vector<std::pair<Addr, uint32_t>> seen;
    for (const PatchRecord& rec : Patches().Records()) {
        const auto it = std::find_if(inOrder.begin(), inOrder.end(), [&](const auto& s) { return s.first == rec.site; });
        if (it != inOrder.end()) seen.emplace_back(rec.site, rec.length);
    }
    EXPECT_EQ(seen, inOrder);
    // Each listed site is also actually written over its full length.
    for (const auto& [site, length] : inOrder) EXPECT_TRUE(sim.Mem().Written(site, length)) << std::hex << site;
}

}  // namespace
}  // namespace tess
