/*
 * Does nothing: window-manager hints are ignored and no frame extents are known.
 */
#include "window_frames.h"

namespace launcher {

void SetWindowManagerHints(QWidget*, FrameRules) {}

std::optional<QMargins> RequestFrameExtents(QWidget*) { return std::nullopt; }

}  // namespace launcher
