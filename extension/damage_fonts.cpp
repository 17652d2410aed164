/*
 * Supplies the host's damage display with a font name chosen from eight names read from
 * config\dam_vdu.cfg. InstallDamageFontHooks reserves room in the extension image for the names
 * and a 256-byte area, records which host and image base those addresses belong to, copies the
 * names there and writes twelve push-ret hooks. Each hook carries out one of seven register and
 * stack edits; the two pick kinds compute a slot from screen width and a host value, then push
 * that slot's name address and the area address. Names loaded or reset later are copied into the
 * image only while that binding still matches.
 */
#include "damage_fonts.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "config_reader.h"
#include "host/addresses.h"
#include "host/image.h"
#include "host/memory.h"
#include "host/services.h"
#include "patch_forms.h"

namespace tess {

namespace {

// The names live in the extension's image, where the host reads them through the
// address a hook pushes; `names` is the extension's own copy.
char names[kDamageFontSlots][kDamageFontNameSize] = {};
// Host address of slot 1; each later slot is kDamageFontNameSize bytes further on.
host::Addr namesAddr = 0;
host::Addr areaAddr = 0;
// Host address of the picked name; 0 until a pick, and a pick made before install also leaves it
// 0.
host::Addr damageFontChoice = 0;
// The binding the addresses belong to: a new host starts a new image.
const host::HostServices* boundTo = nullptr;
host::Addr boundBase = 0;

// All three must hold, so after a host or image change the old addresses are never written.
bool HostCopyValid() {
    return namesAddr != 0 && boundTo == host::BoundHost() && boundBase == host::Image().Base();
}

// Slot is 1-based: slot 3 goes to namesAddr + 512.
void MirrorName(int slot) {
    if (HostCopyValid())
        host::Memory().WriteCString(namesAddr + static_cast<host::Addr>(kDamageFontNameSize) * (slot - 1), names[slot - 1],
                                    kDamageFontNameSize);
}

// Each kind carries out the host instructions its site covered; only the two pick kinds add a font
// choice.
enum class HookKind : uint8_t {
    PickEaxPushNameEdx,  // pick with EAX; push name; EDX := area; push EDX
    PickTopPushNameEax,  // ECX := [ESP]; pick with ECX; push name; EAX := area; push EAX
    DropSetEax,          // ESP += 12; EAX := area
    DropSetEcx,          // ESP += 12; ECX := area
    SubPushSetEcx,       // ECX -= EAX; push ECX; ECX := area
    SubSetEdxPush,       // ECX -= EAX; EDX := area; push ECX
    SetEdxCopyEbxPush,   // EDX := area; ECX := EBX; push EDX
};

struct HookRecord {
    DamageFontSite at;
    HookKind kind;
    std::string_view name;
};

// Every site is six bytes before its continuation address.
constexpr HookRecord kHooks[kDamageFontHookCount] = {
    {{0x423447, 0x42344d}, HookKind::PickEaxPushNameEdx, "DamageFontHook1"},
    {{0x423455, 0x42345b}, HookKind::DropSetEax, "DamageFontHook2"},
    {{0x423464, 0x42346a}, HookKind::SubPushSetEcx, "DamageFontHook3"},
    {{0x42354c, 0x423552}, HookKind::PickTopPushNameEax, "DamageFontHook4"},
    {{0x423557, 0x42355d}, HookKind::DropSetEcx, "DamageFontHook5"},
    {{0x423569, 0x42356f}, HookKind::SubSetEdxPush, "DamageFontHook6"},
    {{0x42365a, 0x423660}, HookKind::PickEaxPushNameEdx, "DamageFontHook7"},
    {{0x423668, 0x42366e}, HookKind::DropSetEax, "DamageFontHook8"},
    {{0x423677, 0x42367d}, HookKind::SubPushSetEcx, "DamageFontHook9"},
    {{0x423768, 0x42376e}, HookKind::PickTopPushNameEax, "DamageFontHook10"},
    {{0x423773, 0x423779}, HookKind::DropSetEcx, "DamageFontHook11"},
    {{0x423789, 0x42378f}, HookKind::SetEdxCopyEbxPush, "DamageFontHook12"},
};

// Push order matters: the pick kinds push the name address first and the area address last, so the
// area ends on top.
void RunHook(HookKind kind, host::HostFrame& f) {
    switch (kind) {
        case HookKind::PickEaxPushNameEdx:
            PickDamageFont(static_cast<int32_t>(f.eax));
            f.Push(damageFontChoice);
            f.edx = areaAddr;
            f.Push(f.edx);
            break;
        case HookKind::PickTopPushNameEax:
            // Reads the current top of stack before anything is pushed.
            f.ecx = f.Stack(0);
            PickDamageFont(static_cast<int32_t>(f.ecx));
            f.Push(damageFontChoice);
            f.eax = areaAddr;
            f.Push(f.eax);
            break;
        case HookKind::DropSetEax:
            // Drops twelve bytes, three 32-bit stack slots.
            f.esp += 12;
            f.eax = areaAddr;
            break;
        case HookKind::DropSetEcx:
            f.esp += 12;
            f.ecx = areaAddr;
            break;
        case HookKind::SubPushSetEcx:
            f.ecx -= f.eax;
            f.Push(f.ecx);
            f.ecx = areaAddr;
            break;
        case HookKind::SubSetEdxPush:
            f.ecx -= f.eax;
            f.edx = areaAddr;
            f.Push(f.ecx);
            break;
        case HookKind::SetEdxCopyEbxPush:
            f.edx = areaAddr;
            f.ecx = f.ebx;
            f.Push(f.edx);
            break;
    }
}

// One instance per index gives every site its own function with its record fixed at compile time.
template <int I>
uint32_t DamageFontHook(host::HostFrame& f) {
    RunHook(kHooks[I].kind, f);
    return kHooks[I].at.next;
}

// Every mask includes ESP because each kind either pushes or drops stack.
constexpr host::RegMask ChangedBy(HookKind kind) {
    using host::Reg;
    switch (kind) {
        case HookKind::PickEaxPushNameEdx: return host::Regs({Reg::Esp, Reg::Edx});
        case HookKind::PickTopPushNameEax: return host::Regs({Reg::Esp, Reg::Eax, Reg::Ecx});
        case HookKind::DropSetEax: return host::Regs({Reg::Esp, Reg::Eax});
        case HookKind::DropSetEcx: return host::Regs({Reg::Esp, Reg::Ecx});
        case HookKind::SubPushSetEcx: return host::Regs({Reg::Esp, Reg::Ecx});
        case HookKind::SubSetEdxPush: return host::Regs({Reg::Esp, Reg::Ecx, Reg::Edx});
        case HookKind::SetEdxCopyEbxPush: return host::Regs({Reg::Esp, Reg::Ecx, Reg::Edx});
    }
    // Reached by no enumerator; only satisfies the compiler.
    return 0;
}

template <int I>
constexpr PatchSite HookSite() {
    return PushRetSite(kHooks[I].at.site, &DamageFontHook<I>, kHooks[I].name, {kHooks[I].at.next},
                       ChangedBy(kHooks[I].kind));
}

constexpr std::array<PatchSite, kDamageFontHookCount> kDamageFontHooksSites{{
    HookSite<0>(), HookSite<1>(), HookSite<2>(), HookSite<3>(), HookSite<4>(),  HookSite<5>(),
    HookSite<6>(), HookSite<7>(), HookSite<8>(), HookSite<9>(), HookSite<10>(), HookSite<11>(),
}};

}  // namespace

// A public copy of the site and continuation pairs from kHooks.
constexpr DamageFontSite kDamageFontSites[kDamageFontHookCount] = {
    kHooks[0].at, kHooks[1].at, kHooks[2].at, kHooks[3].at, kHooks[4].at,  kHooks[5].at,
    kHooks[6].at, kHooks[7].at, kHooks[8].at, kHooks[9].at, kHooks[10].at, kHooks[11].at,
};

void LoadDamageFonts() {
    // Read without text-mode conversion; CR and LF separate words either way.
    std::optional<std::string> text = ReadConfigFile("config\\dam_vdu.cfg", false);
    if (!text) return;
    ConfigText words(*text);
    // Eight words, no terminator: "end" is a name like any other.
    for (int slot = 1; slot <= kDamageFontSlots; ++slot) {
        // A word longer than 255 characters is cut to fit the slot.
        if (!words.NextWord(names[slot - 1], kDamageFontNameSize)) break;
        MirrorName(slot);
    }
}

int DamageFontSlot(int32_t value) {
    // Value bands: below 33 is column 0, 33 to 65 column 1, 66 to 99 column 2, 100 and above
    // column 3.
    int column = value < 33 ? 0 : value <= 65 ? 1 : value <= 99 ? 2 : 3;
    int32_t width = host::Memory().ReadI32(host::HostScreenWidth);
    // Widths above 640 use slots 1 to 4, others 5 to 8; width 800 with value 70 gives 1 + 2 = slot
    // 3.
    return (width > 640 ? 1 : 5) + column;
}

void PickDamageFont(int32_t value) {
    int slot = DamageFontSlot(value);
    // Slot 3 gives namesAddr + 512.
    damageFontChoice = namesAddr == 0 ? 0 : namesAddr + static_cast<host::Addr>(kDamageFontNameSize) * (slot - 1);
}

host::Addr DamageFontChoice() { return damageFontChoice; }

// Numbers outside 1 to 8 get an empty string, not a null pointer.
const char* DamageFontName(int slot) { return slot >= 1 && slot <= kDamageFontSlots ? names[slot - 1] : ""; }

host::Addr DamageFontNamesAddress() { return HostCopyValid() ? namesAddr : 0; }
host::Addr DamageDisplayAreaAddress() { return HostCopyValid() ? areaAddr : 0; }

void InstallDamageFontHooks() {
    host::ExtensionImage& image = host::Image();
    // Eight slots of 256 bytes: 2048 bytes for the names.
    namesAddr = image.Allocate(static_cast<uint32_t>(kDamageFontSlots * kDamageFontNameSize));
    areaAddr = image.Allocate(static_cast<uint32_t>(kDamageDisplayAreaSize));
    boundTo = host::BoundHost();
    boundBase = image.Base();
    // Copies names loaded before install into the newly reserved image memory.
    for (int slot = 1; slot <= kDamageFontSlots; ++slot) MirrorName(slot);
    WriteSites(kDamageFontHooksSites);
}

// Clears every name and copies the empty names into the image if its binding is still valid.
void ResetDamageFonts() {
    std::memset(names, 0, sizeof names);
    damageFontChoice = 0;
    for (int slot = 1; slot <= kDamageFontSlots; ++slot) MirrorName(slot);
}

}  // namespace tess
