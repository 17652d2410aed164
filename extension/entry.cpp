// The library's exported surface: the loader's entry point, the binding through which
// the host stand-in hands over its services, and the four placeholder exports the
// host's import table binds to.
#include <cstdint>
#include <cstdlib>

#include "attach.h"
#include "host/services.h"
#include "score_url.h"

#define TESS_EXPORT __attribute__((visibility("default")))

extern "C" TESS_EXPORT uint32_t DllMain(void* module, uint32_t reason, void* reserved) {
    // This library serves the tests and the demo, which point the score board at a receiver
    // of their own; the Windows library a player installs has no such door.
    constexpr uint32_t kProcessAttach = 1;
    if (reason == kProcessAttach) {
        if (const char* board = std::getenv("TESS_SCOREBOARD")) {
            if (auto address = tess::ParseScoreBoardAddress(board)) tess::SetScoreBoardHost(address->host, address->port);
        }
    }
    return tess::ExtensionEntry(module, reason, reserved);
}

// Called by the host stand-in before the entry point, as the real host's image would
// simply be there.
extern "C" TESS_EXPORT const tess::host::ExtensionPort* TessBindHost(tess::host::HostServices* services) {
    return tess::host::BindHost(services);
}

// Placeholders that exist so that the host's import binds.
class TESS_EXPORT CQelvan {
public:
    CQelvan();
    CQelvan& operator=(const CQelvan& other);
};

CQelvan::CQelvan() = default;

CQelvan& CQelvan::operator=(const CQelvan& other) {
    // The object is its one byte; copy it.
    *reinterpret_cast<unsigned char*>(this) = *reinterpret_cast<const unsigned char*>(&other);
    return *this;
}

TESS_EXPORT int fnQelvan() { return 42; }

TESS_EXPORT int nQelvan = 0;
