// Where the forms' outer frames go on the screen, and what the window manager may do with them.
#pragma once

#include <QPoint>
#include <QSize>
#include <functional>

#include "platform/window_frames.h"

class QWidget;

namespace launcher {

// Where a form's outer frame goes on the screen, given the outer frame's size.
using FramePlace = std::function<QPoint(const QSize& outer)>;

// The outer frame centred on the form's screen.
FramePlace CentredOnScreen(QWidget* w);

// Keeps a top-level form fixed by the rules and puts its outer frame where `place` says
// when it is shown (every time, or only the first): before the window manager maps it,
// from the frame the window manager reports for it, and once more when the real frame is
// known should that differ. A later call replaces the place.
void KeepFramePlaced(QWidget* w, FrameRules rules, FramePlace place, bool everyShowing = true);

}  // namespace launcher
