/*
 * Builds the help viewer from its twips layout. It has one group box per help topic with a
 * read-only text inside, one link label per topic that shows that topic, and a close button.
 * frames_ holds the boxes by topic index. ShowTopic shows one box and hides the others. The viewer
 * is only hidden and never destroyed, so it reopens on the topic last chosen.
 */
#include "trouble.h"

#include <QGroupBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "artwork.h"
#include "forms.h"
#include "help_texts.h"
#include "twips.h"

namespace launcher {

// Emits clicked only for a left-button release inside the label, so a press dragged off the label
// does nothing.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

namespace {

// Both helpers expect name to be a control of TroubleForm.
QRect PlaceOf(const char* name) { return TwipsRect(*FindControl(TroubleForm(), name)); }
const char* CaptionOf(const char* name) { return FindControl(TroubleForm(), name)->caption; }

}  // namespace

Trouble::Trouble(QWidget* parent) : QWidget(parent, FixedFormFlags(Qt::Dialog)) {
    setObjectName(QStringLiteral("Trouble"));
    setWindowTitle(QString::fromLatin1(TroubleForm().caption));
    setWindowIcon(LauncherIcon());
    setFont(DialogFont());
    setFixedSize(Px(TroubleForm().width), Px(TroubleForm().height));
    KeepFramePlaced(this, FrameRules::Nothing, CentredOnScreen(this));

    const std::span<const HelpTopic> topics = HelpTopics();
    // The index i ties together frames_, the label's lambda and ShowTopic.
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const HelpTopic& t = topics[i];
        auto* frame = Placed(new QGroupBox(QString::fromLatin1(CaptionOf(t.frame)), this), t.frame,
                             PlaceOf(t.frame));
        frame->setFont(FormFont("MS Sans Serif", 12, true));
        frame->setAutoFillBackground(true);
        auto* text =
            Placed(new QPlainTextEdit(QString::fromStdString(ReflowHelpText(*t.text)), frame), t.textBox,
                   PlaceOf(t.textBox));
        // Locked: the reader can scroll, select and copy, not edit.
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFrameShape(QFrame::NoFrame);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setFont(DialogFont());
        // The text's base colour takes the button colour so the box looks like a locked control.
        QPalette pal = text->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        text->setPalette(pal);
        // Only the first topic is shown at start.
        frame->setVisible(i == 0);
        frames_[i] = frame;

        auto* label =
            Placed(new LinkLabel(QString::fromLatin1(CaptionOf(t.label)), this), t.label, PlaceOf(t.label));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(FormFont("Trebuchet MS", 9.75, true, true));
        SetTextColour(label, kBlue);
        label->setCursor(Qt::PointingHandCursor);
        // A caption wider than its place grows to the left; the right edges stay in line.
        if (const int extra = label->sizeHint().width() - label->width(); extra > 0)
            label->setGeometry(label->geometry().adjusted(-extra, 0, 0, 0));
        connect(label, &LinkLabel::clicked, this, [this, i] { ShowTopic(i); });
    }

    auto* done =
        Placed(new QPushButton(QString::fromLatin1(CaptionOf("Command1")), this), "Command1", PlaceOf("Command1"));
    // hide rather than close keeps the widget and the topic it shows.
    connect(done, &QPushButton::clicked, this, &QWidget::hide);
    FitCaptions(this);
}

void Trouble::ShowModal() {
    // Application modality blocks the other windows while the viewer is shown.
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
}

void Trouble::ShowTopic(std::size_t topic) {
    for (std::size_t i = 0; i < frames_.size(); ++i) frames_[i]->setVisible(i == topic);
}

}  // namespace launcher
