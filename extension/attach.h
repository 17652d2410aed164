// The library's entry point logic and the attach work: every patch and installer of
// the extension, once per process, in a fixed order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tess {

// Reasons the loader passes to the entry point.
enum : uint32_t {
    kProcessDetach = 0,
    kProcessAttach = 1,
    kThreadAttach = 2,
    kThreadDetach = 3,
};

// The entry point: reasons 1 and 2 run the attach work while it has not completed;
// every other call does nothing. Always 1.
uint32_t ExtensionEntry(void* module, uint32_t reason, void* reserved);

// One step of the attach work.
struct AttachStep {
    int number;
    std::string_view what;
    void (*run)();
};

std::span<const AttachStep> AttachSteps();

// Runs all steps in order and sets attachDone.
void RunAttachWork();

bool AttachDone();

// Back to the state at load: attachDone 0, patch and address tables empty. For tests
// that attach more than once in one process.
void ResetAttachState();

}  // namespace tess
