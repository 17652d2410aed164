// For the Windows probes that link the extension's host layer: a site of the probe's own in
// the host's code range, entered by a call, and the byte it continues at, a return to the call.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/memory.h"
#include "patch_forms.h"

namespace probe {

inline constexpr tess::host::Addr kSite = 0x5f0000;
inline constexpr tess::host::Addr kNext = 0x5f0010;

inline void RunSite(tess::host::Handler h, const char* name) {
    tess::host::Memory().Write8(kNext, 0xC3);  // ret, to the probe's call
    if (!tess::WriteSite(tess::PushRetSite(kSite, h, name, {kNext})))
        std::printf("FAIL the site is not written\n");
    reinterpret_cast<void (*)()>(uintptr_t{kSite})();
}

}  // namespace probe
