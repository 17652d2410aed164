// The boundary of the host's interface slots. The host calls them through its own table
// and knows nothing of C++ exceptions: one that left a slot would end the game. A slot's
// work runs inside GuardSlot; a failure is reported like a failed check, with the slot's
// name and what went wrong, and the slot gives what the host gets when its step fails.
#pragma once

#include <cstdio>
#include <exception>
#include <type_traits>

#include "vkr/check.h"

namespace tess::ogl {

inline void ReportSlotFailure(const char* slot, const char* what) noexcept {
    // A fixed buffer: the failure may be the heap's.
    char text[160];
    std::snprintf(text, sizeof text, "slot %s failed: %s", slot, what);
    vkr::ReportFailedCheck(text, __FILE__, __LINE__);
}

// work() inside the boundary; failed() (which must not throw) when work throws.
template <typename Work, typename Failed>
auto GuardSlot(const char* slot, Work&& work, Failed&& failed) noexcept -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& e) {
        ReportSlotFailure(slot, e.what());
    } catch (...) {
        ReportSlotFailure(slot, "unknown exception");
    }
    return failed();
}

// For slots without a result: a failed step leaves the driver as it was at the failure.
template <typename Work>
void GuardSlot(const char* slot, Work&& work) noexcept {
    GuardSlot(slot, std::forward<Work>(work), [] {});
}

}  // namespace tess::ogl
