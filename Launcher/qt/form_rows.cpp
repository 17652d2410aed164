/*
 * Turns a form layout's rows into Qt widgets, in row order. BuildRows picks each row's parent,
 * which is either the form or a container named by an earlier row. CreateWidget makes the widget
 * for the row's kind, and BuildRows then places it by the row's twips rectangle and applies its
 * font, colour, tooltip and visibility. Every created widget is remembered by its object name, so
 * any earlier row can serve as a later row's container. A row of a kind that is not built here
 * stops the program.
 */
#include "form_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "forms.h"
#include "twips.h"

namespace launcher {
namespace {

QWidget* CreateWidget(const ControlLayout& row, QWidget* parent) {
    const QString caption = QString::fromUtf8(row.caption);
    switch (row.kind) {
        case ControlKind::Frame: {
            // Group boxes fill their background so that they cover whatever lies behind them, as
            // the opaque panels do.
            auto* g = new QGroupBox(caption, parent);
            g->setAutoFillBackground(true);
            return g;
        }
        case ControlKind::Panel: {
            // Opaque, so that the panel in front hides the one behind.
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::NoFrame);
            f->setAutoFillBackground(true);
            return f;
        }
        case ControlKind::BoxPanel: {
            // A boxed panel draws a border but does not fill its background, so whatever is behind
            // it shows through.
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::Box);
            return f;
        }
        case ControlKind::Button:
            return new QPushButton(caption, parent);
        case ControlKind::OptionButton:
            // Qt groups the option buttons of one parent, as the rows' containers do.
            return new QRadioButton(caption, parent);
        case ControlKind::CheckBox:
            return new QCheckBox(caption, parent);
        case ControlKind::Label: {
            auto* l = new QLabel(caption, parent);
            if (row.align == Align::Centre) l->setAlignment(Qt::AlignHCenter);
            if (row.align == Align::Right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return l;
        }
        case ControlKind::DropList: {
            auto* c = new QComboBox(parent);
            // A drop list starts with no current item (index -1) until the form adds items and
            // chooses one.
            c->setCurrentIndex(-1);
            return c;
        }
        case ControlKind::ModeCombo: {
            auto* c = new QComboBox(parent);
            c->setEditable(true);
            // A typed size only fills the edit field; it never becomes an item.
            c->setInsertPolicy(QComboBox::NoInsert);
            return c;
        }
        case ControlKind::TextBox: {
            auto* e = new QLineEdit(caption, parent);
            if (row.align == Align::Right) e->setAlignment(Qt::AlignRight);
            return e;
        }
        case ControlKind::TrackBar: {
            auto* s = new QSlider(Qt::Horizontal, parent);
            s->setTickPosition(QSlider::TicksBelow);
            // With a page step of 1, a click on the track moves the slider by a single position.
            s->setPageStep(1);
            return s;
        }
        // These kinds get no widget here: they leave the switch and reach qFatal, which ends the
        // program and names the row.
        case ControlKind::LinkLabel:
        case ControlKind::HelpText:
        case ControlKind::Picture:
            break;
    }
    qFatal("control %s: no widget for its kind here", row.name);
}

}  // namespace

void BuildRows(QWidget* form, const FormLayout& layout) {
    QHash<QString, QWidget*> containers;
    for (const ControlLayout& row : layout.controls) {
        QWidget* parent = form;
        if (row.container) {
            // QHash::value gives null for an unknown name. So a container listed after its child,
            // or not listed at all, is a fatal layout error rather than a silent fallback to the
            // form.
            parent = containers.value(QString::fromLatin1(row.container));
            if (!parent)
                qFatal("control %s: its container %s comes later or not at all", row.name, row.container);
        }
        QWidget* w = Placed(CreateWidget(row, parent), row.name, TwipsRect(row));
        w->setFont(FormFont(row.font.family, row.font.points, row.font.bold, row.font.underline));
        // The colour is read as a QRgb; a row left at kDefaultColour keeps the style's palette.
        if (row.colour != kDefaultColour) SetTextColour(w, QColor::fromRgb(static_cast<QRgb>(row.colour)));
        if (row.toolTip) w->setToolTip(QString::fromUtf8(row.toolTip));
        if (row.hidden) w->hide();
        // A widget is registered only after it is created, so a row can only name containers from
        // earlier rows. A later row with the same name replaces the earlier entry.
        containers.insert(w->objectName(), w);
    }
}

}  // namespace launcher
