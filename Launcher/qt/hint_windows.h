// The five hint windows that the options dialog's "?" buttons open.
#pragma once

#include <QPoint>
#include <QRect>

#include "form_layouts.h"

class QWidget;

namespace launcher {

// A new hint form ("HintOpenGL", "Hint32bits", ...), hidden, destroyed when closed.
QWidget* CreateHintForm(HintId id, QWidget* parent);

// Where a hint goes: below its button, right edges in line. dialogOuter is the dialog's
// outer top-left on the screen, frame the top-left of the button's frame in the dialog,
// button the button's place in the frame.
QPoint HintTopLeft(QPoint dialogOuter, QPoint frame, const QRect& button, int hintOuterWidth);

}  // namespace launcher
