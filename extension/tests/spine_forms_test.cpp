// Every patch form, written from its site record (or, for the two computed at run time,
// by its writer), writes exactly its bytes and refuses what it cannot write whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/address_table.h"
#include "host/image.h"
#include "hostsim/sim_host.h"
#include "patch_forms.h"
#include "patch_table.h"

namespace tess {
namespace {

using host::Addr;
using Bytes = std::vector<uint8_t>;

// This handler never runs here; only its address matters, and that address moves with the image
// base.
uint32_t TestHandler(host::HostFrame&) { return 0x401000; }

// Gives the four bytes of an address or rel32 in little-endian order, the order in which the forms
// store them.
Bytes Le(Addr a) { return {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One case holds the address the form writes at, the call that writes it, and the expected bytes
// as a function of the handler's address h, which is only known once the image is placed.
struct FormCase {
    std::string name;
    Addr site;
    std::function<bool()> write;
    std::function<Bytes(Addr h)> expected;
};

class PatchFormTest : public ::testing::Test {
protected:
    void SetUp() override { Patches().Clear(); }
    // Another base than the preferred one, so nothing can pass by a fixed address.
    sim::SimHost sim{0x30000000};
};

TEST_F(PatchFormTest, EachFormWritesItsBytes) {
    // Wraps a site record in a writer call, so forms built from records and the two run-time
    // writers share one case table.
    auto site = [](const PatchSite& s) { return [s] { return WriteSite(s); }; };
    // Relative offsets count from the end of their instruction: site + 5 for the plain jump;
    // 0x4b50f6 when a NOP comes before the five-byte jump at 0x4b50f0; and 0x4b23bd, four bytes
    // past the call-target operand at 0x4b23b9. Values are stored little-endian in their width, so
    // 120 at width 1 is the single byte 0x78.
    const std::vector<FormCase> cases = {
        {"push-ret", 0x446378, site(PushRetSite(0x446378, TESS_HANDLER(TestHandler), {})),
         [](Addr h) { return Cat({{0x68}, Le(h), {0xC3}}); }},
        {"push-ret plus bytes", 0x47271f, site(PushRetPlusSite(0x47271f, TESS_HANDLER(TestHandler), {0x8B, 0x11}, {})),
         [](Addr h) { return Cat({{0x68}, Le(h), {0xC3, 0x8B, 0x11}}); }},
        {"jump", 0x4854e6, site(JumpSite(0x4854e6, TESS_HANDLER(TestHandler), {})),
         [](Addr h) { return Cat({{0xE9}, Le(h - (0x4854e6 + 5))}); }},
        {"nop-jump-ret", 0x4b50f0, site(NopJumpRetSite(0x4b50f0, TESS_HANDLER(TestHandler))),
         [](Addr h) { return Cat({{0x90, 0xE9}, Le(h - 0x4b50f6), {0xC3}}); }},
        {"call", 0x43ac4e, site(CallSite(0x43ac4e, 0x43aca8, TESS_HANDLER(TestHandler))),
         [](Addr h) { return Cat({{0x90, 0x68, 0xA8, 0xAC, 0x43, 0x00, 0x68}, Le(h), {0xC3}}); }},
        {"entry", 0x449250, site(EntrySite(0x449250, TESS_HANDLER(TestHandler))),
         [](Addr h) { return Cat({{0x90, 0x68}, Le(h), {0xC3, 0, 0, 0, 0, 0xC3}}); }},
        {"call target", 0x4b23b9, site(CallTargetSite(0x4b23b9, TESS_HANDLER(TestHandler), 0x436300)),
         [](Addr h) { return Le(h - 0x4b23bd); }},
        {"case slot", 0x498a14, site(CaseSlotSite(0x498a14, TESS_HANDLER(TestHandler))), [](Addr h) { return Le(h); }},
        {"case index", 0x498900, site(CaseIndexSite(0x498900, 7)), [](Addr) { return Bytes{7}; }},
        {"value 1", 0x46f9ea, site(ValueSite(0x46f9ea, 1, 120)), [](Addr) { return Bytes{0x78}; }},
        {"value 2", 0x4a7d72, site(ValueSite(0x4a7d72, 2, 0x000A)), [](Addr) { return Bytes{0x0A, 0x00}; }},
        {"value 3", 0x43f437, site(ValueSite(0x43f437, 3, 0x0BEB40)),
         [](Addr) { return Bytes{0x40, 0xEB, 0x0B}; }},
        {"value 4", 0x4563d5, site(ValueSite(0x4563d5, 4, 0x04000000)),
         [](Addr) { return Bytes{0, 0, 0, 0x04}; }},
        {"short jump", 0x43f45c, site(ShortJumpSite(0x43f45c)), [](Addr) { return Bytes{0xEB}; }},
        {"no-operation run", 0x475733, site(NopRunSite(0x475733, 7)), [](Addr) { return Bytes(7, 0x90); }},
        {"name area", 0x43d4f5, [] { return WriteNameArea("tess_ogl.dll"); },
         [](Addr) {
             // The first 7 bytes push 0x43d4fc, which is 0x43d4f5 + 7, the address where the name
             // and its NUL follow them.
             const std::string n = "tess_ogl.dll";
             return Cat({{0x68, 0xFC, 0xD4, 0x43, 0x00, 0xEB, 0x20}, Bytes(n.begin(), n.end()), {0}});
         }},
        {"pointer", 0x49c118, [] { return WritePointer(0x49c118, 0x30012340); }, [](Addr) { return Le(0x30012340); }},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Host bytes around the site must survive: only the form's own bytes change.
        const Bytes guard(48, 0xA5);
        // The 48 guard bytes start 8 bytes before the site, so both 8-byte margins checked below
        // hold guard bytes for any form up to 32 bytes long.
        sim.Mem().Seed(c.site - 8, guard);
        sim.Mem().ClearWrites();
        ASSERT_TRUE(c.write());
        // Expected bytes are built from the handler's real address under this base, so a form that
        // wrote a fixed address would fail.
        const Bytes want = c.expected(host::Image().AddressOf(&TestHandler));
        EXPECT_EQ(sim.Mem().Peek(c.site, want.size()), want);
        EXPECT_EQ(sim.Mem().Peek(c.site - 8, 8), Bytes(8, 0xA5));
        EXPECT_EQ(sim.Mem().Peek(c.site + want.size(), 8), Bytes(8, 0xA5));
        ASSERT_NE(Patches().Find(c.site), nullptr);
        // The record's length must equal the bytes actually written.
        EXPECT_EQ(Patches().Find(c.site)->length, want.size());
    }
}

// A table of site records writes each form, records its length and enters its
// continuations.
TEST_F(PatchFormTest, SiteTablesWriteTheirForms) {
    const std::array<PatchSite, 6> table{{
        PushRetSite(0x446378, TESS_HANDLER(TestHandler), {0x44637f}),
        PushRetPlusSite(0x47271f, TESS_HANDLER(TestHandler), {0x8B, 0x11}, {0x472727}),
        JumpSite(0x4854e6, TESS_HANDLER(TestHandler), {0x4854eb, 0x48736d}),
        BytesSite(0x43f437, {0x40, 0xEB, 0x0B}),
        NopRunSite(0x475733, 7),
        ShortJumpSite(0x43f751),
    }};
    ASSERT_TRUE(WriteSites(table));
    // Computed after WriteSites, since the expected jump and push bytes depend on where the image
    // put the handler.
    const Addr h = host::Image().AddressOf(&TestHandler);
    EXPECT_EQ(sim.Mem().Peek(0x446378, 6), Cat({{0x68}, Le(h), {0xC3}}));
    EXPECT_EQ(sim.Mem().Peek(0x47271f, 8), Cat({{0x68}, Le(h), {0xC3, 0x8B, 0x11}}));
    EXPECT_EQ(sim.Mem().Peek(0x4854e6, 5), Cat({{0xE9}, Le(h - 0x4854eb)}));
    EXPECT_EQ(sim.Mem().Peek(0x43f437, 3), (Bytes{0x40, 0xEB, 0x0B}));
    EXPECT_EQ(sim.Mem().Peek(0x475733, 7), Bytes(7, 0x90));
    EXPECT_EQ(sim.Mem().Peek(0x43f751, 1), Bytes{0xEB});
    // The jump record's second continuation, 0x48736d, is entered under the handler's name at
    // index 1.
    EXPECT_EQ(host::AddressTable().Find("TestHandler", 1), 0x48736du);
    // Each record's stored length must agree with SiteLength for its form.
    for (const PatchSite& s : table) EXPECT_EQ(Patches().Find(s.site)->length, SiteLength(s));
}

TEST_F(PatchFormTest, WhatCannotBeWrittenWholeIsNotWrittenAtAll) {
    struct Refused {
        const char* name;
        std::function<bool()> write;
    };
    // The two image cases straddle the image edges: six bytes at 0x5ffffc run past 0x600000, and
    // 0x3ffffe lies below 0x400000. Each refusal is checked for no memory write and no record.
    const Refused cases[] = {
        {"null handler", [] { return WriteSite(PushRetSite(0x446378, nullptr, "none", {})); }},
        {"value width 0", [] { return WriteSite(ValueSite(0x46f9ea, 0, 1)); }},
        {"value width 5", [] { return WriteSite(ValueSite(0x46f9ea, 5, 1)); }},
        {"name longer than its area", [] { return WriteNameArea(std::string(32, 'x')); }},
        {"site past the host image", [] { return WriteSite(PushRetSite(0x5ffffc, TESS_HANDLER(TestHandler), {})); }},
        {"site below the host image", [] { return WriteSite(JumpSite(0x3ffffe, TESS_HANDLER(TestHandler), {})); }},
        {"empty run", [] { return WriteSite(NopRunSite(0x475733, 0)); }},
        {"run longer than 36", [] { return WriteSite(NopRunSite(0x475733, 37)); }},
        {"name area through a site record", [] { return WriteSite(PatchSite{.site = 0x43d4f5, .form = PatchForm::NameArea}); }},
        {"site record with no handler", [] { return WriteSite(PushRetSite(0x446378, nullptr, "none", {})); }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Mem().ClearWrites();
        Patches().Clear();
        EXPECT_FALSE(c.write());
        EXPECT_TRUE(sim.Mem().Writes().empty());
        EXPECT_TRUE(Patches().Records().empty());
    }
    // The longest name that fits, with its NUL, ends on the area's last byte.
    EXPECT_TRUE(WriteNameArea(std::string(31, 'n')));
    // 31 characters plus the NUL end at 0x43d4fc + 31 = 0x43d51b, the last byte of the 32-byte
    // name area; 32 characters were refused above.
    EXPECT_EQ(sim.Mem().Peek(0x43d51b, 1), Bytes{0});
}

}  // namespace
}  // namespace tess
