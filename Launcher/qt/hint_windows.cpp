/*
 * Builds the hidden hint windows from their form layouts, one wrapped label per layout row, and
 * turns a hint button's Qt geometry into the plain screen types that the shared placement rule
 * takes.
 */
#include "hint_windows.h"

#include <QLabel>
#include <QWidget>

#include "artwork.h"
#include "forms.h"
#include "hint_placement.h"
#include "twips.h"

namespace launcher {

namespace {
// QColor::fromRgb ignores the top byte of the value, so the colour comes from its low 24 bits and
// is always opaque.
QColor ColourOf(int32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }
}  // namespace

QWidget* CreateHintForm(HintId id, QWidget* parent) {
    const FormLayout& form = HintForm(id);
    auto* w = new QWidget(parent, FixedFormFlags(Qt::Dialog) | Qt::WindowCloseButtonHint);
    w->setObjectName(QString::fromLatin1(form.name));
    w->setWindowTitle(QString::fromLatin1(form.caption));
    w->setWindowIcon(LauncherIcon());
    w->setFont(DialogFont());
    // The form deletes itself when closed, so whoever holds it must notice that and create it
    // again.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setFixedSize(Px(form.width), Px(form.height));
    for (const ControlLayout& l : form.controls) {
        auto* label = Placed(new QLabel(QString::fromUtf8(l.caption), w), l.name, TwipsRect(l));
        label->setFont(DialogFont());
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        SetTextColour(label, ColourOf(l.colour));
    }
    FitCaptions(w);
    return w;
}

QPoint HintTopLeft(QPoint dialogOuter, QPoint frame, const QRect& button, int hintOuterWidth) {
    // The launcher:: qualification and the brace lists pick the overload on plain screen types,
    // not this one.
    const ScreenPoint p =
        launcher::HintTopLeft({dialogOuter.x(), dialogOuter.y()}, {frame.x(), frame.y()},
                              {button.left(), button.top(), button.width(), button.height()}, hintOuterWidth,
                              Px(kHintGapTwips));
    return QPoint(p.x, p.y);
}

}  // namespace launcher
