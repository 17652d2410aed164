/*
 * Chooses the host's graphics library file from the renderer code and screen width and, on wider
 * screens, writes the larger screen size into the host and moves its 640x480 HUD to the middle.
 * SelectRenderer writes the library name, then the width and height and the size pairs, and then
 * calls RecentreHud. RecentreHud reads the size back from host memory, adds an offset to each HUD
 * site, points the host at a float kept in the extension image and installs the hook at 0x47271f,
 * whose handler pushes the box computed here.
 */
#include "renderer.h"

#include <array>
#include <bit>

#include "host/address_table.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/memory.h"
#include "options.h"
#include "patch_forms.h"

namespace tess {

namespace {

constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// The host's screens leave 80 lines below the view for the cockpit panel.
constexpr int kPanelHeight = 80;

// Host ints that take (H - 80, W) when the screen grows.
struct SizePair {
    Addr heightLessPanel;
    Addr width;
};
// At 1024x768 each pair becomes 688 and 1024; at 800x600 each becomes 520 and 800.
constexpr std::array<SizePair, 10> kSizePairs{{
    {0x41140f, 0x411414},
    {0x42a56b, 0x42a578},
    {0x44755f, 0x447569},
    {0x449f4c, 0x449f51},
    {0x491e01, 0x491e0b},
    {0x495e06, 0x495e0b},
    {0x4a05ec, 0x4a05f1},
    {0x4a0656, 0x4a065b},
    {0x4a06d2, 0x4a06d7},
    {0x4a0907, 0x4a090c},
}};

// What a HUD site gains.
enum class Shift : uint8_t {
    Dy,           // (H - 480) / 2
    Dx,           // (W - 640) / 2
    HeightGain,   // H - 480
    WidthGain,    // W - 640
    // Its base is 480, not 640, and the 81 makes up the difference: at 1024 wide it gives 272 - 81
    // = 191, one less than a dx of 192.
    DxLessOne,    // (W - 480) / 2 - 81, which is dx - 1
    DyPlusThirty  // dy + 30
};

struct HudSite {
    Addr site;
    Shift shift;
};

constexpr std::array<HudSite, 28> kHudSites{{
    {0x49bf39, Shift::Dy},           {0x49bf40, Shift::Dy},         {0x49be72, Shift::Dy},
    {0x49bef0, Shift::Dy},           {0x4e9c24, Shift::Dy},         {0x4e9bf4, Shift::Dy},
    {0x4e9c0c, Shift::Dy},           {0x4e9c04, Shift::Dy},         {0x4e9bfc, Shift::Dy},
    {0x4e9c1c, Shift::Dy},           {0x49bf47, Shift::Dx},         {0x49bf4e, Shift::Dx},
    {0x49bf86, Shift::Dx},           {0x49bf94, Shift::Dx},         {0x49be7e, Shift::Dx},
    {0x49bf03, Shift::Dx},           {0x4e9c20, Shift::Dx},         {0x4e9bf0, Shift::Dx},
    {0x4e9c08, Shift::Dx},           {0x4e9c00, Shift::Dx},         {0x4e9bf8, Shift::Dx},
    {0x408e22, Shift::Dx},           {0x49bf8d, Shift::HeightGain}, {0x49b8f0, Shift::HeightGain},
    {0x49b8fd, Shift::WidthGain},    {0x4e9c10, Shift::DxLessOne},  {0x4e9c18, Shift::DxLessOne},
    {0x408e1d, Shift::DyPlusThirty},
}};

constexpr Addr kHudFloatPointer = 0x49c118;
constexpr float kHudFloatAt1024 = 14.0f;
constexpr float kHudFloatAt800 = 10.0f;

constexpr host::HostAddress kHudBoxNext{"HudBoxNext", 0x472725};
constexpr int32_t kHudBoxWidthLessOne = 239;  // a box of 240 by 181 pixels
constexpr int32_t kHudBoxHeightLessOne = 180;

HudBox hudBox;
host::HostVar<float> hudFloat;

// Halves truncate. At 1024x768, dx is 192, dy is 144, HeightGain is 288, WidthGain is 384 and
// DyPlusThirty is 174.
int32_t ShiftAmount(Shift s, int32_t w, int32_t h) {
    const int32_t dx = (w - kBaseWidth) / 2;
    const int32_t dy = (h - kBaseHeight) / 2;
    switch (s) {
        case Shift::Dy:
            return dy;
        case Shift::Dx:
            return dx;
        case Shift::HeightGain:
            return h - kBaseHeight;
        case Shift::WidthGain:
            return w - kBaseWidth;
        case Shift::DxLessOne:
            return (w - kBaseHeight) / 2 - 81;
        case Shift::DyPlusThirty:
            return dy + 30;
    }
    return 0;
}

using host::Reg;

constexpr PatchSite kHudBoxSite =
    PushRetPlusSite(0x47271f, TESS_HANDLER(HudBoxHook), {0x8B, 0x11}, {kHudBoxNext}, host::Regs({Reg::Esp}));

// Writes the int's two's-complement bits, so a negative value is stored as its unsigned 32-bit
// form.
PatchSite IntSite(Addr site, int32_t v) { return ValueSite(site, 4, static_cast<uint32_t>(v)); }

}  // namespace

RendererType RendererTypeOf(int code) {
    switch (code) {
        case 1:
            return RendererType::HostLibrary6;
        case 2:
            return RendererType::Direct3DDepth16;
        case 4:
            return RendererType::Direct3DDepth32;
        case 5:
            return RendererType::OpenGLPlugin;
        default:
            return RendererType::LegacyByWidth;
    }
}

std::string_view RendererFileName(int rendererType, int screenWidth) {
    switch (RendererTypeOf(rendererType)) {
        case RendererType::HostLibrary6:
            return "gl_00006.dll";
        case RendererType::Direct3DDepth16:
            return "gl_00003.dll";
        case RendererType::OpenGLPlugin:
            return "tess_ogl.dll";
        case RendererType::Direct3DDepth32:
            return "gl_0000x.dll";
        case RendererType::LegacyByWidth:
            break;
    }
    // Codes other than 1, 2, 4 and 5 come here; any width other than 640 and 800 takes the third
    // file.
    if (screenWidth == 640) return "gl_00002.dll";
    if (screenWidth == 800) return "glide1.dll";
    return "glide2.dll";
}

void SelectRenderer(int rendererType, int screenWidth) {
    WriteNameArea(RendererFileName(rendererType, screenWidth), Install::Options);
    // At 640 wide only the library name changes, and the host keeps its own 640x480 layout.
    if (screenWidth == kBaseWidth) return;

    // Every width other than 640 and 800 gives 1024x768.
    const int32_t w = screenWidth == 800 ? 800 : 1024;
    const int32_t h = screenWidth == 800 ? 600 : 768;
    WriteOptionSite(IntSite(host::HostScreenWidth, w));
    WriteOptionSite(IntSite(host::HostScreenHeight, h));
    for (const SizePair& p : kSizePairs) {
        WriteOptionSite(IntSite(p.heightLessPanel, h - kPanelHeight));
        WriteOptionSite(IntSite(p.width, w));
    }
    RecentreHud();
}

void RecentreHud() {
    host::HostMemory& mem = host::Memory();
    const int32_t w = mem.ReadI32(host::HostScreenWidth);
    const int32_t h = mem.ReadI32(host::HostScreenHeight);
    if (w <= kBaseWidth) return;

    for (const HudSite& s : kHudSites) {
        // The shift is added to the value the site holds now rather than replacing it, as a 32-bit
        // unsigned sum that wraps.
        const uint32_t gained = mem.Read32(s.site) + static_cast<uint32_t>(ShiftAmount(s.shift, w, h));
        WriteOptionSite(ValueSite(s.site, 4, gained));
    }

    // Runs once per attach; the variable's room is taken from the image bound now.
    hudFloat.Allocate();
    // Only 1024 and 800 set a value here; any other width above 640 sets nothing after Allocate.
    if (w == 1024)
        hudFloat.Set(kHudFloatAt1024);
    else if (w == 800)
        hudFloat.Set(kHudFloatAt800);
    // The host's pointer at 0x49c118 is aimed at this variable, so the host reads the value set
    // just above.
    WritePointer(kHudFloatPointer, hudFloat.Address(), Install::Options);

    WriteOptionSite(kHudBoxSite);

    const int32_t dx = ShiftAmount(Shift::Dx, w, h);
    const int32_t dy = ShiftAmount(Shift::Dy, w, h);
    // At 1024x768 the box is left 192, top 144, right 431 and bottom 324: 240 by 181 pixels with
    // its corner at the centring offsets.
    hudBox = HudBox{dx, dy, dx + kHudBoxWidthLessOne, dy + kHudBoxHeightLessOne};
}

uint32_t HudBoxHook(host::HostFrame& f) {
    // Bottom is pushed first, so left ends up on top of the stack, with top, right and bottom at
    // higher addresses; the return value is where the host carries on.
    f.Push(static_cast<uint32_t>(hudBox.bottom));
    f.Push(static_cast<uint32_t>(hudBox.right));
    f.Push(static_cast<uint32_t>(hudBox.top));
    f.Push(static_cast<uint32_t>(hudBox.left));
    return kHudBoxNext;
}

HudBox CurrentHudBox() { return hudBox; }

// Until RecentreHud allocates the variable its address is 0, so 0.0 is returned instead of a read.
float HudFloat() { return hudFloat.Address() ? hudFloat.Get() : 0.0f; }

host::Addr HudFloatAddress() { return hudFloat.Address(); }

void ResetRendererState() {
    hudBox = HudBox{};
    hudFloat = host::HostVar<float>{};
}

}  // namespace tess
