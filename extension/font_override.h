// Per-call-site font and colour override of the host's font creation.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/address_table.h"
#include "host/frame.h"
#include "host/types.h"

namespace tess {

struct FontOverrideRow {
    host::Addr callSite;  // where the host's call of HostCreateFont returns to
    std::string_view font;
    uint32_t red, green, blue;
};

inline constexpr std::size_t kFontOverrideRows = 41;
// Where the hook goes on in the host's font routine, past the prologue the entry patch
// covered.
inline constexpr host::HostAddress kCreateFontBody{"CreateFontBody", 0x44927a};
extern const std::array<FontOverrideRow, kFontOverrideRows> FontOverrideTable;

// Entry form at 0x449250 to FontOverrideHook; also gives the table's names their host
// addresses, which live as long as the process.
void InstallFontOverride();

// Entered at the entry of HostCreateFont (0x449250); performs the routine's first
// instructions and goes on into its body at 0x44927a.
uint32_t FontOverrideHook(host::HostFrame& f);

// frame: the stack address of the call's return address; the four arguments above it
// are replaced when a row names that return address.
void ApplyFontOverride(host::Addr frame);

}  // namespace tess
