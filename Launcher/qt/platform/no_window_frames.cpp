/*
 * Fallbacks without window manager hints: nothing is set, no early frame is reported, and the
 * toolkit answers the rest.
 */
#include <QWidget>

#include "window_frames.h"

namespace launcher {

void SetWindowManagerHints(QWidget*, FrameRules) {}

std::optional<QMargins> RequestFrameExtents(QWidget*) { return std::nullopt; }

bool ShownOnScreen(QWidget* w, QPoint* clientOrigin) {
    *clientOrigin = w->geometry().topLeft();
    return w->isVisible();
}

}  // namespace launcher
