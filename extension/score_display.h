// In-flight score and the score breakdown screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/frame.h"

namespace tess {

// Each text of the displays is formed in a buffer of this size (149 characters and NUL).
inline constexpr std::size_t kScoreDisplayBuffer = 150;

// Push-ret at 0x40f8de to ScoreBreakdownHook.
void InstallScoreBreakdownHook();

// Site 0x40f8de: draws the breakdown, then ends the host's screen routine with AL = 1.
uint32_t ScoreBreakdownHook(host::HostFrame& f);
uint32_t ScoreBreakdownCovered(host::HostFrame& f);  // the routine's epilogue the push-ret covered

// The breakdown rows of the script, centred on the screen. (DrawFlightScore, the
// in-flight score and message line, is declared with the flight hook in script_state.h.)
void DrawScoreBreakdown();

}  // namespace tess
