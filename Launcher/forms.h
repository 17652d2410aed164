// Small helpers that every form of the launcher shares.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

#include "platform/window_frames.h"

namespace launcher {

inline constexpr QColor kBlue(0x00, 0x00, 0xFF);
inline constexpr QColor kGreen(0x00, 0x80, 0x00);
inline constexpr QColor kOrange(0xFF, 0x80, 0x00);
inline constexpr QColor kRed(0xFF, 0x00, 0x00);

// A font of the size the forms were laid out with at 96 dots per inch, so that captions
// keep their places whatever DPI the fonts are set to (dense screens scale whole forms).
QFont FormFont(const char* family, double points, bool bold = false, bool underline = false);
// The default dialog font the forms were laid out with, set explicitly so that a bold
// frame caption does not pass its weight on.
QFont DialogFont();
void SetTextColour(QWidget* w, const QColor& colour);

// Fixed border with a title and no control box.
Qt::WindowFlags FixedFormFlags(Qt::WindowFlags base = Qt::Window);

// The text of a label, check box or option button with what the style adds round it.
QSize CaptionSize(const QWidget* w);

// Makes every one-line caption of the form fit its control with the fonts at hand: a
// control grows right and down into free room of its container, and where there is none
// its font is narrowed a little.
void FitCaptions(QWidget* form);

// Where a form's outer frame goes on the screen, given the outer frame's size.
using FramePlace = std::function<QPoint(const QSize& outer)>;

// The outer frame centred on the form's screen.
FramePlace CentredOnScreen(QWidget* w);

// Keeps a top-level form fixed by the rules and puts its outer frame where `place` says
// when it is shown (every time, or only the first): before the window manager maps it,
// from the frame the window manager reports for it, and once more when the real frame is
// known should that differ. A later call replaces the place.
void KeepFramePlaced(QWidget* w, FrameRules rules, FramePlace place, bool everyShowing = true);

// Gives a child its name and place and returns it, so forms read like their control tables.
template <class W>
W* Placed(W* w, const char* name, const QRect& place) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(place);
    return w;
}

}  // namespace launcher
