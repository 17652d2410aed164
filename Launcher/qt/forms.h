// Small helpers that every form of the launcher shares.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include "caption_fitting.h"
#include "frame_placement.h"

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

// Gives a child its name and place and returns it, so forms read like their control tables.
template <class W>
W* Placed(W* w, const char* name, const QRect& place) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(place);
    return w;
}

}  // namespace launcher
