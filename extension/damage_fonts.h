// config\dam_vdu.cfg: the eight names the damage display hands to the host, chosen by
// screen width and a value the host holds; and the twelve DamageFontHooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/frame.h"
#include "host/types.h"

namespace tess {

inline constexpr int kDamageFontSlots = 8;
inline constexpr std::size_t kDamageFontNameSize = 256;
inline constexpr std::size_t kDamageDisplayAreaSize = 256;

// Reads eight words into slots 1 to 8; there is no terminator.
void LoadDamageFonts();

// The slot (1 to 8) for the current HostScreenWidth and the value.
int DamageFontSlot(int32_t value);
// damageFontChoice := host address of that slot's name.
void PickDamageFont(int32_t value);
host::Addr DamageFontChoice();
// The name in slot 1 to 8 ("" for other numbers).
const char* DamageFontName(int slot);
// Host addresses of slot 1 and of the area; 0 before InstallDamageFontHooks.
host::Addr DamageFontNamesAddress();
host::Addr DamageDisplayAreaAddress();

// Gives the names and the area their host addresses, then the twelve push-rets from
// 0x423447 to 0x423789.
void InstallDamageFontHooks();

struct DamageFontSite {
    host::Addr site;
    host::Addr next;
};
inline constexpr int kDamageFontHookCount = 12;
extern const DamageFontSite kDamageFontSites[kDamageFontHookCount];

void ResetDamageFonts();

}  // namespace tess
