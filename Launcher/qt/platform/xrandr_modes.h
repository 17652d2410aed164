// The sizes the X server's RandR extension reports, primary output first.
#pragma once

#include <optional>
#include <vector>

#include "display_modes.h"

namespace launcher {

// Nothing when there is no X display or it has no RandR.
std::optional<std::vector<DisplayMode>> QueryXRandRModes();

}  // namespace launcher
