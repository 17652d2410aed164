/*
 * Fits one-line captions to their controls once the form is built. FitCaptions walks every child
 * widget. For a caption that does not fit, FitCaption first tries to enlarge the control in place,
 * keeping its top-left corner. Only when that would leave the container or overlap a sibling does
 * it shrink the font step by step. CaptionSize is the one measure used by both checks.
 */
#include "caption_fitting.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace launcher {

QSize CaptionSize(const QWidget* w) {
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        // For check boxes and option buttons, the height is the larger of one text line and the
        // style's indicator rather than the size hint's height. The width still comes from the
        // hint.
        const int indicator =
            w->style()->pixelMetric(qobject_cast<const QCheckBox*>(w) ? QStyle::PM_IndicatorHeight
                                                                      : QStyle::PM_ExclusiveIndicatorHeight,
                                    nullptr, w);
        return QSize(w->sizeHint().width(), std::max(w->fontMetrics().height(), indicator));
    }
    return w->sizeHint();
}

namespace {

bool IsOneLineCaption(const QWidget* w) {
    // Word-wrapped labels, empty labels and labels that show a picture are left alone.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull();
    return qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

bool Fits(const QWidget* w) {
    const QSize need = CaptionSize(w);
    return need.width() <= w->width() && need.height() <= w->height();
}

// Room to grow: inside the container and clear of every other control in it.
bool IsFree(const QWidget* w, const QRect& wanted) {
    const QWidget* parent = w->parentWidget();
    if (!parent || !parent->rect().contains(wanted)) return false;
    for (const QObject* o : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(o);
        if (sibling && sibling != w && !sibling->isWindow() && sibling->geometry().intersects(wanted))
            return false;
    }
    return true;
}

void FitCaption(QWidget* w) {
    if (Fits(w)) return;
    const QSize need = CaptionSize(w);
    // expandedTo keeps each side at least its current size, so the control only grows, to the
    // right and down from its fixed top-left corner.
    const QRect grown(w->pos(), w->size().expandedTo(need));
    if (IsFree(w, grown)) {
        w->setGeometry(grown);
        return;
    }
    QFont f = w->font();
    const double points = f.pointSizeF();
    // The font shrinks in steps of 1% of its original point size, down to about 85%, and stops as
    // soon as the caption fits. If it still does not fit, the smallest size tried stays.
    for (double scale = 0.99; scale >= 0.85 && !Fits(w); scale -= 0.01) {
        f.setPointSizeF(points * scale);
        w->setFont(f);
    }
}

}  // namespace

void FitCaptions(QWidget* form) {
    for (QWidget* w : form->findChildren<QWidget*>())
        if (IsOneLineCaption(w)) FitCaption(w);
}

}  // namespace launcher
