// The font override at the entry of the host's font creation, entered as the host's
// calls reach it.
#include "font_override.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "attach.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/routines.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "support/glyph_recorder.h"
#include "text_fonts.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using host::Reg;
using sim::SimHost;
using testing::GlyphRecorder;

// The address of the name the simulated host passes; unlisted callers must still see this pointer
// after the hook.
constexpr Addr kCallerName = 0x5d0000;

class FontOverrideTest : public ::testing::Test {
protected:
    // Global attach and text state is cleared before the name is seeded and the hook installed, so
    // no earlier test's state leaks in.
    void SetUp() override {
        ResetAttachState();
        ResetTextState();
        sim.Mem().SeedString(kCallerName, "caller");
        InstallFontOverride();
    }
    void TearDown() override { ResetTextState(); }

    // A run together with the stack address where the routine's first instruction finds its return
    // address.
    struct Call {
        sim::RunResult run;
        Addr entryEsp;  // ESP at the routine's first instruction
    };
    // The host calls HostCreateFont("caller", 1, 2, 3) from a call that returns to `from`.
    Call CallFrom(Addr from) {
        HostFrame f = SimHost::NewFrame();
        f.eax = 0x11, f.ebx = 0x22, f.ecx = 0x33, f.edx = 0x44, f.esi = 0x55, f.edi = 0x66;
        // Four arguments and a return address are pushed before entry, 5 words of 4 bytes, so [e]
        // is the caller's return address and [e + 4] the name.
        const Addr entryEsp = f.esp - 5 * 4;
        // RunAsCall pushes the arguments, with the return address `from` that decides which table
        // row, if any, applies.
        return {sim.RunAsCall(host::routine::HostCreateFont, from, {kCallerName, 1, 2, 3}, f), entryEsp};
    }

    SimHost sim;
    GlyphRecorder rec{sim};
};

TEST_F(FontOverrideTest, ListedCallersGetTheirRowsFontAndColour) {
    struct Case {
        Addr from;
        const char* font;
        uint32_t r, g, b;
    };
    // Each case is a listed return address with the font name and red, green and blue its row must
    // put into the four arguments.
    const Case cases[] = {{0x4226e0, "terminal", 12, 123, 234}, {0x40b06f, "ansi08aa", 0, 255, 0},
                          {0x4486e1, "mikity12", 190, 120, 150}, {0x49ad84, "ansi08aa", 50, 200, 100},
                          {0x4b791f, "euro20aa", 255, 255, 255}};
    for (const Case& c : cases) {
        const Call call = CallFrom(c.from);
        const sim::RunResult& r = call.run;
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.form, PatchForm::Entry);
        // Listed or not, the run resumes at 0x44927a after the hook has run the covered prologue.
        EXPECT_EQ(r.continuation, 0x44927au);
        const Addr e = call.entryEsp;
        EXPECT_EQ(sim.Mem().Peek32(e), c.from);
        EXPECT_EQ(sim.Mem().ReadCString(sim.Mem().Peek32(e + 4), 32), c.font) << std::hex << c.from;
        EXPECT_EQ(sim.Mem().Peek32(e + 8), c.r);
        EXPECT_EQ(sim.Mem().Peek32(e + 12), c.g);
        EXPECT_EQ(sim.Mem().Peek32(e + 16), c.b);

        // The covered prologue: push ebp; mov ebp, esp; push esi; mov esi, [ebp + 8].
        EXPECT_EQ(r.after.esp, e - 8);
        EXPECT_EQ(r.after.ebp, e - 4);
        EXPECT_EQ(sim.Mem().Peek32(e - 4), r.before.ebp);
        EXPECT_EQ(sim.Mem().Peek32(e - 8), r.before.esi);
        // ESI picks up the name pointer after the rewrite, so the routine's body uses the override
        // font.
        EXPECT_EQ(r.after.esi, sim.Mem().Peek32(e + 4));
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp, Reg::Ebp, Reg::Esi});
    }
}

TEST_F(FontOverrideTest, EveryRowHasItsOwnCallSiteAndAHostName) {
    std::set<Addr> sites;
    for (const FontOverrideRow& row : FontOverrideTable) {
        // insert reports false for a call site already seen, so a duplicate row fails here.
        EXPECT_TRUE(sites.insert(row.callSite).second) << std::hex << row.callSite;
        const Call call = CallFrom(row.callSite);
        EXPECT_EQ(sim.Mem().ReadCString(sim.Mem().Peek32(call.entryEsp + 4), 32), row.font);
        // OR-ing the three channels checks all of them against 255 in one comparison.
        EXPECT_LE(row.red | row.green | row.blue, 255u);
    }
    EXPECT_EQ(sites.size(), 41u);
}

TEST_F(FontOverrideTest, UnlistedCallersKeepTheirArguments) {
    // 0x4226e1 is one byte past a listed site, so only an exact match of the return address
    // selects a row. The extension's own return address is not listed either.
    for (Addr from : {Addr{0x4226e1}, Addr{0x401000}, host::Image().ReturnAddress()}) {
        const Call call = CallFrom(from);
        EXPECT_EQ(call.run.continuation, 0x44927au);
        EXPECT_EQ(sim.Mem().Peek32(call.entryEsp + 4), kCallerName);
        EXPECT_EQ(sim.Mem().Peek32(call.entryEsp + 8), 1u);
        EXPECT_EQ(sim.Mem().Peek32(call.entryEsp + 12), 2u);
        EXPECT_EQ(sim.Mem().Peek32(call.entryEsp + 16), 3u);
        EXPECT_EQ(call.run.after.esi, kCallerName);
    }
}

// The extension calls the host routine directly. The recorder sees the extension's own return
// address and the unchanged arguments, and memory records no fault.
TEST_F(FontOverrideTest, ExtensionCallsReachTheHostRoutineUnchanged) {
    // Through the entry hook and on into the routine's body, which completes the call.
    const uint32_t handle = host::HostCreateFont(host::Image().AllocateString("mik12aa"), 9, 8, 7);
    ASSERT_EQ(rec.fonts.size(), 1u);
    EXPECT_EQ(rec.fonts[0].returnAddr, host::Image().ReturnAddress());
    EXPECT_EQ(rec.fonts[0].name, "mik12aa");
    EXPECT_EQ(rec.fonts[0].red, 9u);
    EXPECT_EQ(rec.fonts[0].green, 8u);
    EXPECT_EQ(rec.fonts[0].blue, 7u);
    EXPECT_EQ(handle, GlyphRecorder::FontHandle(0));
    EXPECT_EQ(sim.Mem().FaultCount(), 0u);
}

}  // namespace
}  // namespace tess
