// config\gun_conv.cfg: listed gun records turn the next orientation block the host
// copies about its y axis by a configured angle.
#pragma once

#include <cstdint>

#include "host/frame.h"
#include "host/types.h"

namespace tess {

inline constexpr int kGunConvergenceCapacity = 100;
inline constexpr host::Addr kGunMountSiteA = 0x44039b;
inline constexpr host::Addr kGunMountNextA = 0x4403a0;
inline constexpr host::Addr kGunMountSiteB = 0x4400cc;
inline constexpr host::Addr kGunMountNextB = 0x4400d3;
inline constexpr host::Addr kGunOrientationSite = 0x40d51a;
inline constexpr host::Addr kGunOrientationNext = 0x40d51f;

struct GunConvergenceEntry {
    int32_t id;
    float degrees;
};

struct GunConvergenceState {
    GunConvergenceEntry entries[kGunConvergenceCapacity];
    int32_t count;
    float convergenceAngle;       // radians, of the id found last
    uint32_t convergencePending;  // 1: turn the next orientation copy
    uint32_t convergenceSide;     // side word of the mount picked last
};

const GunConvergenceState& GunConvergence();

// Reads the list; when the file opened, writes the three jumps (also for an empty list).
void LoadGunConvergence();

// 1 and convergenceAngle set from the first entry with the id; else 0.
int FindConvergenceAngle(int32_t id);

// dst := src (12 floats, three rows of x y z w) turned about y by +angle when the side
// word is above 0 as a signed integer, else by -angle. src and dst may be the same.
void YawOrientation(host::Addr src, host::Addr dst, uint32_t side);

uint32_t GunMountHookA(host::HostFrame& f);
uint32_t GunMountHookB(host::HostFrame& f);
uint32_t GunOrientationHook(host::HostFrame& f);

void ResetGunConvergence();

}  // namespace tess
