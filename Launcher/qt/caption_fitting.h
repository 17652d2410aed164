// Captions laid out for other fonts made to fit their controls with the fonts at hand.
#pragma once

#include <QSize>

class QWidget;

namespace launcher {

// The text of a label, check box or option button with what the style adds round it.
QSize CaptionSize(const QWidget* w);

// Makes every one-line caption of the form fit its control with the fonts at hand: a
// control grows right and down into free room of its container, and where there is none
// its font is narrowed a little.
void FitCaptions(QWidget* form);

}  // namespace launcher
