/*
 * Always answers with no modes list, whatever the display.
 */
#include "xrandr_modes.h"

namespace launcher {

std::optional<std::vector<DisplayMode>> QueryXRandRModes() { return std::nullopt; }

}  // namespace launcher
