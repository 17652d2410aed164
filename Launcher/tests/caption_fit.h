// Measures every caption of a form against its control: the text, with what the style puts
// round it (a box's indicator, a button's frame), must lie inside the control's rectangle.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace launcher::testing {

// Measures each caption under a widget against the room its widget gives it. ClippedCaptions walks
// the root and all its descendants and picks a measure by widget type: labels, check and radio
// boxes, push buttons, group boxes, combo items and line edits. It asks the widget's own style and
// font metrics, so the result follows the platform style and DPI in use. Described formats each
// failure as name, text, needed size and actual size.
inline QString Described(const QWidget* w, const QString& text, QSize need, QSize have) {
    return QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
        .arg(w->objectName(), text)
        .arg(need.width())
        .arg(need.height())
        .arg(have.width())
        .arg(have.height());
}

// The captions of root and its children that do not fit; empty when all do.
inline QStringList ClippedCaptions(const QWidget* root) {
    QStringList clipped;
    // A caption fails when either dimension is too small; an exact fit passes.
    auto check = [&](const QWidget* w, const QString& text, QSize need, QSize have) {
        if (need.width() > have.width() || need.height() > have.height())
            clipped << Described(w, text, need, have);
    };
    QList<const QWidget*> all{root};
    // findChildren searches recursively, so widgets nested in group boxes are measured too.
    for (const QWidget* w : root->findChildren<QWidget*>()) all << w;
    for (const QWidget* w : all) {
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty()) continue;
            if (label->wordWrap()) {
                // A wrapping label keeps its width, so only the height it needs at that width is
                // checked.
                const int need = label->heightForWidth(label->width());
                check(w, label->text(), QSize(label->width(), need), label->size());
            } else {
                check(w, label->text(), label->sizeHint(), label->size());
            }
        } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
            // The text goes where the style puts it beside the indicator, which must fit too.
            const auto* b = static_cast<const QAbstractButton*>(w);
            const bool box = qobject_cast<const QCheckBox*>(w) != nullptr;
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            // contents.left() is where the text starts after the indicator. For example, a left of
            // 20 and text 80 wide needs 100; the height is the taller of the text and the
            // indicator.
            const QRect contents = b->style()->subElementRect(
                box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b);
            const int indicator = b->style()->pixelMetric(
                box ? QStyle::PM_IndicatorHeight : QStyle::PM_ExclusiveIndicatorHeight, &opt, b);
            const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
            check(w, b->text(), QSize(contents.left() + text.width(), std::max(text.height(), indicator)),
                  b->size());
        } else if (const auto* b = qobject_cast<const QPushButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            // The text is checked against the contents rectangle, which leaves out the button
            // frame.
            const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
            check(w, b->text(), text, contents.size());
        } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
            if (g->title().isEmpty()) continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            opt.lineWidth = 1;
            const QRect label =
                g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            const QSize text = g->fontMetrics().size(Qt::TextShowMnemonic, g->title());
            // The title needs the label's left offset plus its width, checked against the whole
            // box.
            check(w, g->title(), QSize(label.left() + text.width(), text.height()), g->size());
        } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            const QRect field =
                c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            for (int i = 0; i < c->count(); ++i)
                check(w, c->itemText(i), c->fontMetrics().size(0, c->itemText(i)), field.size());
        } else if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
            // A combo box's own line edit is skipped, since its items are measured with the combo.
            if (e->parentWidget() && qobject_cast<const QComboBox*>(e->parentWidget())) continue;
            const QSize text = e->fontMetrics().size(0, e->text());
            const QMargins m = e->textMargins();
            // A line edit keeps a frame of 2 and a margin of 2 pixels round its text.
            const QSize room = e->contentsRect().size() - QSize(m.left() + m.right() + 4, 0);
            // The text's width is checked against that room, and the font height against the whole
            // edit height.
            check(w, e->text(), QSize(text.width(), e->fontMetrics().height()),
                  QSize(room.width(), e->height()));
        }
    }
    return clipped;
}

}  // namespace launcher::testing
