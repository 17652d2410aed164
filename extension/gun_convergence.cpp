#include "gun_convergence.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "config_reader.h"
#include "host/memory.h"
#include "patch_forms.h"

namespace tess {

namespace {

constexpr std::size_t kGunWordSize = 100;  // 99 characters and the NUL
constexpr uint32_t kMountEntrySize = 12;
constexpr uint32_t kRecordMountCount = 4;
constexpr uint32_t kRecordMounts = 8;
constexpr uint32_t kRecordMountCursor = 0x50;
constexpr int32_t kFrameMountOffset = -0x0c;  // at site A
constexpr int32_t kFrameHostValue = -0x14;    // at site A, tested by the host
constexpr int32_t kFrameMountIndex = -4;      // at site B
constexpr uint32_t kGunFlagOffset = 0x2d4;    // at site B, on EDI
constexpr uint32_t kOrientationSource = 0x30;  // on EAX

GunConvergenceState state{};

constexpr PatchSite Startup(PatchSite s) {
    s.install = Install::Startup;
    return s;
}

// Written in this order once the list has been read.
constexpr std::array<PatchSite, 3> kGunConvergenceSites{{
    Startup(JumpSite(kGunMountSiteA, TESS_HANDLER(GunMountHookA), {kGunMountNextA}, host::Regs({host::Reg::Eax}))),
    Startup(JumpSite(kGunOrientationSite, TESS_HANDLER(GunOrientationHook), {kGunOrientationNext},
                     host::Regs({host::Reg::Ecx, host::Reg::Esi, host::Reg::Edi}))),
    Startup(JumpSite(kGunMountSiteB, TESS_HANDLER(GunMountHookB), {kGunMountNextB})),
}};

// The side word of mount entry `index`; the host's index is used as it stands.
uint32_t MountSide(host::Addr record, uint32_t index) {
    return host::Memory().Read32(record + kRecordMounts + kMountEntrySize * index);
}

// Both mount hooks clear the flag and arm it for a listed record. Hook A has no entry to
// pick when the record has no mounts (its remainder is undefined) and leaves the flag off.
void PickMount(host::Addr record, std::optional<uint32_t> index) {
    state.convergencePending = 0;
    if (!FindConvergenceAngle(host::Memory().ReadI32(record)) || !index) return;
    state.convergenceSide = MountSide(record, *index);
    state.convergencePending = 1;
}

// Degrees that a float cannot hold would turn the host's orientation into NaN: they count
// as no number (0 degrees), as "inf" and "nan" do.
float DegreesOf(const char* word) {
    const double degrees = WordToReal(word);
    if (!(std::fabs(degrees) <= static_cast<double>(std::numeric_limits<float>::max()))) return 0.0f;
    return static_cast<float>(degrees);
}

}  // namespace

const GunConvergenceState& GunConvergence() { return state; }

void LoadGunConvergence() {
    std::optional<std::string> text = ReadConfigFile("config\\gun_conv.cfg", false);
    if (!text) return;
    ConfigText words(*text);
    char key[kGunWordSize], value[kGunWordSize];
    while (state.count < kGunConvergenceCapacity) {
        if (!words.NextWord(key, sizeof key) || IsEndWord(key)) break;
        if (!words.NextWord(value, sizeof value)) break;
        state.entries[state.count++] = {WordToInt(key), DegreesOf(value)};
    }
    WriteSites(kGunConvergenceSites);
}

int FindConvergenceAngle(int32_t id) {
    for (int i = 0; i < state.count; ++i) {
        if (state.entries[i].id != id) continue;
        state.convergenceAngle =
            static_cast<float>(static_cast<double>(state.entries[i].degrees) * std::numbers::pi * (1.0 / 180.0));
        return 1;
    }
    return 0;
}

void YawOrientation(host::Addr src, host::Addr dst, uint32_t side) {
    host::HostMemory& m = host::Memory();
    double a = static_cast<int32_t>(side) > 0 ? state.convergenceAngle : -state.convergenceAngle;
    double c = std::cos(a), s = std::sin(a);
    // Every row is read before any is written: src and dst may be one block.
    float x[3], z[3];
    uint32_t y[3], w[3];
    for (uint32_t r = 0; r < 3; ++r) {
        x[r] = m.ReadFloat(src + 16 * r);
        y[r] = m.Read32(src + 16 * r + 4);
        z[r] = m.ReadFloat(src + 16 * r + 8);
        w[r] = m.Read32(src + 16 * r + 12);
    }
    for (uint32_t r = 0; r < 3; ++r) {
        m.WriteFloat(dst + 16 * r, static_cast<float>(x[r] * c + z[r] * s));
        m.Write32(dst + 16 * r + 4, y[r]);
        m.WriteFloat(dst + 16 * r + 8, static_cast<float>(z[r] * c - x[r] * s));
        m.Write32(dst + 16 * r + 12, w[r]);
    }
}

uint32_t GunMountHookA(host::HostFrame& f) {
    host::HostMemory& m = host::Memory();
    int32_t count = m.ReadI32(f.esi + kRecordMountCount);
    // The sum is taken as unsigned, as the host's own division would take it.
    uint32_t sum = m.Read32(f.esi + kRecordMountCursor) + f.Local(kFrameMountOffset);
    PickMount(f.esi, count > 0 ? std::optional<uint32_t>(sum % static_cast<uint32_t>(count)) : std::nullopt);
    // The covered instructions: load the host's value and test it against itself.
    f.eax = f.Local(kFrameHostValue);
    f.SetLogicFlags(f.eax);
    return kGunMountNextA;
}

uint32_t GunMountHookB(host::HostFrame& f) {
    PickMount(f.ebx, f.Local(kFrameMountIndex));  // whatever the record's mount count
    host::Memory().Write8(f.edi + kGunFlagOffset, 1);
    return kGunMountNextB;
}

uint32_t GunOrientationHook(host::HostFrame& f) {
    f.esi = f.eax + kOrientationSource;
    if (state.convergencePending == 1) {
        YawOrientation(f.esi, f.edi, state.convergenceSide);
        state.convergencePending = 0;
        return kGunOrientationNext;
    }
    // The host's REP MOVSD, dword by dword upward; a fault ends it as the CPU's would.
    host::HostMemory& m = host::Memory();
    while (f.ecx != 0) {
        uint32_t before = m.FaultCount();
        uint32_t v = m.Read32(f.esi);
        m.Write32(f.edi, v);
        if (m.FaultCount() != before) break;
        f.esi += 4;
        f.edi += 4;
        --f.ecx;
    }
    return kGunOrientationNext;
}

void ResetGunConvergence() { state = GunConvergenceState{}; }

}  // namespace tess
