// Graphics library name, screen size and the re-centred HUD in the simulated host.
#include "renderer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "attach.h"
#include "host/image.h"
#include "patch_table.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"

namespace tess {
namespace {

using host::HostFrame;
using host::Reg;
using sim::SimHost;

constexpr Addr kNameSite = 0x43d4f5;
// kNameText is kNameSite + 7: the library name is stored right after the seven bytes written at
// the site.
constexpr Addr kNameText = 0x43d4fc;
constexpr Addr kHudPointer = 0x49c118;
constexpr Addr kHudBoxSite = 0x47271f;

// After a larger screen is chosen, the first of each pair holds height - 80 and the second the
// width, e.g. 520 and 800 at 800x600.
constexpr Addr kSizePairs[10][2] = {
    {0x41140f, 0x411414}, {0x42a56b, 0x42a578}, {0x44755f, 0x447569}, {0x449f4c, 0x449f51},
    {0x491e01, 0x491e0b}, {0x495e06, 0x495e0b}, {0x4a05ec, 0x4a05f1}, {0x4a0656, 0x4a065b},
    {0x4a06d2, 0x4a06d7}, {0x4a0907, 0x4a090c},
};

// Which amount a HUD site gains.
enum Gain { Dy, Dx, H480, W640, DxLess1, Dy30 };
struct HudSite {
    Addr site;
    Gain gain;
};
constexpr HudSite kHudSites[] = {
    {0x49bf39, Dy},      {0x49bf40, Dy},      {0x49be72, Dy},   {0x49bef0, Dy},   {0x4e9c24, Dy},
    {0x4e9bf4, Dy},      {0x4e9c0c, Dy},      {0x4e9c04, Dy},   {0x4e9bfc, Dy},   {0x4e9c1c, Dy},
    {0x49bf47, Dx},      {0x49bf4e, Dx},      {0x49bf86, Dx},   {0x49bf94, Dx},   {0x49be7e, Dx},
    {0x49bf03, Dx},      {0x4e9c20, Dx},      {0x4e9bf0, Dx},   {0x4e9c08, Dx},   {0x4e9c00, Dx},
    {0x4e9bf8, Dx},      {0x408e22, Dx},      {0x49bf8d, H480}, {0x49b8f0, H480}, {0x49b8fd, W640},
    {0x4e9c10, DxLess1}, {0x4e9c18, DxLess1}, {0x408e1d, Dy30},
};

// The host's own values at the HUD sites: distinct per site, so a gain on the wrong site
// shows.
uint32_t HostValueAt(std::size_t i) { return 100 + 7 * static_cast<uint32_t>(i); }

class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(); }
    // Defaults to the preferred image base; a test can pass another base to see relocated
    // addresses.
    void Fresh(Addr base = host::ExtensionImage::kPreferredBase) {
        // Destroying the old host before building the new one means two SimHost objects never
        // exist at once.
        sim_.reset();
        sim_ = std::make_unique<SimHost>(base);
        ResetAttachState();
        ResetRendererState();
        SimMemory& m = sim_->Mem();
        m.Seed32(host::HostScreenWidth, 640);
        m.Seed32(host::HostScreenHeight, 480);
        for (std::size_t i = 0; i < std::size(kHudSites); ++i) m.Seed32(kHudSites[i].site, HostValueAt(i));
        m.Seed32(kHudPointer, 0x004e0000);
        // The host's own instruction bytes at the HUD box site, which the hook partly rewrites.
        m.Seed(kHudBoxSite, {0x8B, 0x45, 0x08, 0x50, 0x8B, 0x4D, 0xFC, 0x8B, 0x11, 0x5E});
    }
    using SimMemory = sim::SimMemory;
    SimHost& Sim() { return *sim_; }
    std::unique_ptr<SimHost> sim_;
};

TEST_F(RendererTest, EveryRendererTypeNamesItsLibrary) {
    struct Case {
        int type, width;
        const char* file;
    };
    // Types 1, 2, 4 and 5 name one library at any width; every other type, negative included,
    // picks by width: 640 gives gl_00002.dll, 800 glide1.dll, anything else (0 and 1280 too)
    // glide2.dll.
    const Case cases[] = {
        {1, 640, "gl_00006.dll"},  {1, 1024, "gl_00006.dll"}, {2, 800, "gl_00003.dll"},
        {4, 1024, "gl_0000x.dll"}, {5, 640, "tess_ogl.dll"},  {5, 1024, "tess_ogl.dll"},
        {0, 640, "gl_00002.dll"},  {3, 800, "glide1.dll"},    {3, 1280, "glide2.dll"},
        {6, 640, "gl_00002.dll"},  {-7, 1024, "glide2.dll"},  {3, 0, "glide2.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.width));
        Fresh();
        SelectRenderer(c.type, c.width);
        // Bytes 1 to 4 are kNameText's address in little-endian order, so the site refers to the
        // stored name; the seven bytes are the same for every case.
        EXPECT_EQ(Sim().Mem().Peek(kNameSite, 7),
                  (std::vector<uint8_t>{0x68, 0xFC, 0xD4, 0x43, 0x00, 0xEB, 0x20}));
        const std::string file = c.file;
        const auto stored = Sim().Mem().Peek(kNameText, file.size() + 1);
        EXPECT_EQ(std::string(stored.begin(), stored.end() - 1), file);
        EXPECT_EQ(stored.back(), 0);
    }
}

TEST_F(RendererTest, RendererTypeCodes) {
    EXPECT_EQ(RendererTypeOf(1), RendererType::HostLibrary6);
    EXPECT_EQ(RendererTypeOf(2), RendererType::Direct3DDepth16);
    EXPECT_EQ(RendererTypeOf(4), RendererType::Direct3DDepth32);
    EXPECT_EQ(RendererTypeOf(5), RendererType::OpenGLPlugin);
    for (int other : {0, 3, 6, -1, 1000}) EXPECT_EQ(RendererTypeOf(other), RendererType::LegacyByWidth);
}

TEST_F(RendererTest, At640OnlyTheNameIsWritten) {
    Sim().Mem().ClearWrites();
    SelectRenderer(5, 640);
    for (const auto& w : Sim().Mem().Writes()) {
        EXPECT_GE(w.addr, kNameSite);
        // 13 bytes after kNameText cover the longest name, 12 characters, plus its terminating
        // zero.
        EXPECT_LE(w.addr + w.size, kNameText + 13) << std::hex << w.addr;
    }
    EXPECT_EQ(Sim().Mem().Peek32(host::HostScreenWidth), 640u);
    // At 640 no HUD box hook is installed, the float stays 0 and the box stays empty.
    EXPECT_FALSE(Sim().Decode(kHudBoxSite).has_value());
    EXPECT_EQ(HudFloat(), 0.0f);
    EXPECT_EQ(CurrentHudBox().right, 0);
}

struct SizeCase {
    int width;
    int32_t w, h, dx, dy;
    float hudFloat;
    HudBox box;
};

// Dy and Dx are the half-differences from 640x480 (60 and 80 at 800x600); H480 and W640 are the
// full differences, DxLess1 is dx - 1, Dy30 is dy + 30.
int32_t Expected(Gain g, const SizeCase& c) {
    switch (g) {
        case Dy:
            return c.dy;
        case Dx:
            return c.dx;
        case H480:
            return c.h - 480;
        case W640:
            return c.w - 640;
        case DxLess1:
            return c.dx - 1;
        case Dy30:
            return c.dy + 30;
    }
    return 0;
}

TEST_F(RendererTest, LargerScreensSetTheSizeAndRecentreTheHud) {
    // 1280 is held to 1024x768. The box is (dx, dy, dx + 239, dy + 180): 80, 60, 319, 240 at
    // 800x600.
    const SizeCase cases[] = {
        {800, 800, 600, 80, 60, 10.0f, {80, 60, 319, 240}},
        {1024, 1024, 768, 192, 144, 14.0f, {192, 144, 431, 324}},
        {1280, 1024, 768, 192, 144, 14.0f, {192, 144, 431, 324}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.width);
        Fresh();
        SelectRenderer(2, c.width);
        SimMemory& m = Sim().Mem();

        EXPECT_EQ(m.Peek32(host::HostScreenWidth), static_cast<uint32_t>(c.w));
        EXPECT_EQ(m.Peek32(host::HostScreenHeight), static_cast<uint32_t>(c.h));
        for (const auto& p : kSizePairs) {
            EXPECT_EQ(m.Peek32(p[0]), static_cast<uint32_t>(c.h - 80)) << std::hex << p[0];
            EXPECT_EQ(m.Peek32(p[1]), static_cast<uint32_t>(c.w)) << std::hex << p[1];
        }
        for (std::size_t i = 0; i < std::size(kHudSites); ++i) {
            // Each site keeps its distinct seeded value plus its gain, so a gain on the wrong site
            // changes two values.
            EXPECT_EQ(m.Peek32(kHudSites[i].site),
                      HostValueAt(i) + static_cast<uint32_t>(Expected(kHudSites[i].gain, c)))
                << std::hex << kHudSites[i].site;
        }

        // The host reads the float through its pointer.
        const Addr var = m.Peek32(kHudPointer);
        // The pointer is redirected to the extension's own float, which the host then reads.
        EXPECT_EQ(var, HudFloatAddress());
        EXPECT_EQ(std::bit_cast<float>(m.Peek32(var)), c.hudFloat);
        EXPECT_EQ(HudFloat(), c.hudFloat);

        const HudBox box = CurrentHudBox();
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);

        // The option step owns the name and the pointer in the patch record.
        int optionRecords = 0;
        for (const PatchRecord& rec : Patches().Records()) {
            if (rec.site != kNameSite && rec.site != kHudPointer) continue;
            EXPECT_EQ(rec.install, Install::Options) << std::hex << rec.site;
            ++optionRecords;
        }
        // The name and pointer records must exist and carry Install::Options; any further record
        // at those sites needs it too.
        EXPECT_GE(optionRecords, 2);
    }
}

// The amounts as stated for the two sizes, independent of how they are derived.
TEST_F(RendererTest, StatedGainsAt800And1024) {
    const struct {
        int width;
        Addr site;
        uint32_t gain;
    } cases[] = {
        {800, 0x408e1d, 90},   {800, 0x4e9c10, 79},   {800, 0x4e9c18, 79},   {800, 0x49b8fd, 160},
        {1024, 0x49bf39, 144}, {1024, 0x49bf47, 192}, {1024, 0x49bf8d, 288}, {1024, 0x49b8fd, 384},
        {1024, 0x4e9c10, 191}, {1024, 0x408e1d, 174},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " site " + std::to_string(c.site));
        Fresh();
        // Seeding 1000 overrides the per-site value so the gain reads directly; 0x408e1d is a Dy30
        // site, 60 + 30 = 90 at 800.
        Sim().Mem().Seed32(c.site, 1000);
        SelectRenderer(5, c.width);
        EXPECT_EQ(Sim().Mem().Peek32(c.site), 1000 + c.gain);
    }
}

TEST_F(RendererTest, HudBoxHookPushesTheBoxAndContinuesAtTheWrittenBytes) {
    SelectRenderer(5, 1024);
    // The two bytes at +6 now repeat the host's bytes from +7 and +8, while +8 and +9 keep their
    // originals.
    EXPECT_EQ(Sim().Mem().Peek(kHudBoxSite + 6, 2), (std::vector<uint8_t>{0x8B, 0x11}));
    EXPECT_EQ(Sim().Mem().Peek(kHudBoxSite + 8, 2),
              (std::vector<uint8_t>{0x11, 0x5E}));  // the host's bytes stay

    HostFrame f = SimHost::NewFrame();
    f.eax = 1, f.ecx = 2, f.edx = 3, f.ebx = 4, f.esi = 5, f.edi = 6;
    f.zf = true;
    const auto r = Sim().Run(kHudBoxSite, f);
    ASSERT_TRUE(r.entered);
    EXPECT_EQ(r.form, PatchForm::PushRet);
    // Execution resumes at kHudBoxSite + 6, where those rewritten bytes begin.
    EXPECT_EQ(r.continuation, 0x472725u);
    // Four 32-bit values are pushed, lowering esp by 16; every other register and the flags must
    // come out unchanged.
    EXPECT_EQ(f.esp, r.before.esp - 16);
    EXPECT_EQ(f.Stack(0), 192u);  // left on top
    EXPECT_EQ(f.Stack(1), 144u);
    EXPECT_EQ(f.Stack(2), 431u);
    EXPECT_EQ(f.Stack(3), 324u);
    sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Esp}, /*checkFlags=*/true);
}

TEST_F(RendererTest, RecentreDoesNothingAt640OrLess) {
    for (uint32_t width : {640u, 320u}) {
        Fresh();
        Sim().Mem().Seed32(host::HostScreenWidth, width);
        // The log is cleared after seeding, so only RecentreHud's writes count.
        Sim().Mem().ClearWrites();
        RecentreHud();
        EXPECT_TRUE(Sim().Mem().Writes().empty()) << width;
    }
}

TEST_F(RendererTest, ExtensionAtAnotherBaseHandsItsActualAddresses) {
    // At 0x23450000 the pointer must land inside the image there and the hook must lead to
    // HudBoxHook's relocated address.
    Fresh(0x23450000);
    SelectRenderer(5, 800);
    const Addr var = Sim().Mem().Peek32(kHudPointer);
    EXPECT_GE(var, 0x23450000u);
    EXPECT_LT(var, 0x23450000u + host::ExtensionImage::kSize);
    const auto d = Sim().Decode(kHudBoxSite);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->handler, host::Image().AddressOf(&HudBoxHook));
    HostFrame f = SimHost::NewFrame();
    EXPECT_EQ(Sim().Run(kHudBoxSite, f).continuation, 0x472725u);
    // At 800 the box's left, dx = 80, is on top.
    EXPECT_EQ(f.Stack(0), 80u);
}

}  // namespace
}  // namespace tess
