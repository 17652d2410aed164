/*
 * Builds the help and troubleshooting dialog: a fixed-size window with one group box per entry of
 * kTopics, all stacked in the same rectangle, and a blue clickable label per topic down the
 * right-hand side. Clicking a label calls ShowTopic, which shows that topic's box and hides the
 * others; the first box starts out visible. Each box holds a read-only text view of the topic's
 * help text, with its hand-made line breaks rejoined by Reflow. Done only hides the window, so a
 * later show finds it on the topic last chosen.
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

// The base handler runs first. clicked fires only if the left button is released still inside the
// label, so a press dragged off the label does nothing.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

namespace {

bool StartsWith(const QString& line, const char* prefix) { return line.startsWith(QLatin1String(prefix)); }

// The texts are broken by hand; the box wraps them to its own width instead, keeping
// paragraphs, list items and questions and answers apart.
QString Reflow(const QString& text) {
    const QStringList lines = text.split('\n');
    QString out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // After a joining space, this line's indent is trimmed so the join leaves a single space.
        out += i > 0 && out.endsWith(' ') ? line.trimmed() : line;
        if (i + 1 == lines.size()) break;
        const QString& next = lines[i + 1];
        // A line starting "- " or "  " belongs to a list item, and only indented lines continue
        // it. For example, "- one", "  two", "Next" becomes "- one two" then a newline and "Next".
        // An empty line never joins, so paragraphs stay apart.
        const bool inListItem = StartsWith(line, "- ") || StartsWith(line, "  ");
        const bool join =
            !line.trimmed().isEmpty() && !next.trimmed().isEmpty() &&
            (inListItem ? StartsWith(next, "  ")
                        : !StartsWith(next, "- ") && !StartsWith(next, "Q:") && !StartsWith(next, "A:"));
        out += join ? QStringLiteral(" ") : QStringLiteral("\n");
    }
    return out;
}

struct Topic {
    const char* labelName;
    QRect labelPlace;
    const char* labelCaption;
    const char* frameName;
    const char* frameCaption;
    const char* textName;
    QRect textPlace;
    const char* const* text;
};

// The position in this array is the topic number that ShowTopic and frames_ use, and it pairs each
// label with its frame.
const Topic kTopics[] = {
    {"RunningLabel", TwipsRect(6000, 240, 1935, 255), "Running the Game", "RunningFrame", "Running the Game",
     "Text1", TwipsRect(120, 600, 4815, 5295), &kHelpRunning},
    {"QCRLabel", TwipsRect(6600, 600, 1335, 255), "The QCR room", "QCRFrame",
     "Running the Game - The QCR room", "Text2", TwipsRect(120, 600, 4815, 5295), &kHelpQcrRoom},
    {"Options", TwipsRect(6120, 960, 1815, 255), "Options", "OptionsFrame", "Options", "Text4",
     TwipsRect(120, 480, 4815, 5415), &kHelpOptions},
    {"SimLabel", TwipsRect(5280, 1320, 2655, 255), "Simulator / Web Scoreboard", "SimFrame",
     "Simulator / Web scoreboard", "SimText", TwipsRect(120, 480, 4815, 5415), &kHelpSimulator},
    {"TroubleLabel", TwipsRect(6000, 1680, 1935, 255), "Troubleshooting", "TroubleFrame", "Troubleshooting",
     "Text5", TwipsRect(120, 480, 4815, 5295), &kHelpTroubleshooting},
};

}  // namespace

Trouble::Trouble(QWidget* parent) : QWidget(parent, FixedFormFlags(Qt::Dialog)) {
    setObjectName(QStringLiteral("Trouble"));
    setWindowTitle(QStringLiteral("Tessaral Help and Trouble-shooting"));
    setWindowIcon(LauncherIcon());
    setFont(DialogFont());
    setFixedSize(Px(8040), Px(6255));
    KeepFramePlaced(this, FrameRules::Nothing, CentredOnScreen(this));

    for (std::size_t i = 0; i < std::size(kTopics); ++i) {
        const Topic& t = kTopics[i];
        // Every frame gets the same rectangle, so which topic shows depends only on visibility.
        auto* frame = Placed(new QGroupBox(QString::fromLatin1(t.frameCaption), this), t.frameName,
                             TwipsRect(120, 120, 5055, 6015));
        frame->setFont(FormFont("MS Sans Serif", 12, true));
        frame->setAutoFillBackground(true);
        auto* text =
            Placed(new QPlainTextEdit(Reflow(QString::fromUtf8(*t.text)), frame), t.textName, t.textPlace);
        // Locked: the reader can scroll, select and copy, not edit.
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFrameShape(QFrame::NoFrame);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setFont(DialogFont());
        QPalette pal = text->palette();
        // The text area takes the button face colour instead of the usual white editing
        // background.
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        text->setPalette(pal);
        frame->setVisible(i == 0);
        frames_[i] = frame;

        auto* label =
            Placed(new LinkLabel(QString::fromLatin1(t.labelCaption), this), t.labelName, t.labelPlace);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(FormFont("Trebuchet MS", 9.75, true, true));
        SetTextColour(label, kBlue);
        label->setCursor(Qt::PointingHandCursor);
        // A caption wider than its place grows to the left; the right edges stay in line.
        if (const int extra = label->sizeHint().width() - label->width(); extra > 0)
            label->setGeometry(label->geometry().adjusted(-extra, 0, 0, 0));
        // i is captured by value, so each label keeps its own topic number after the loop ends.
        connect(label, &LinkLabel::clicked, this, [this, i] { ShowTopic(i); });
    }

    auto* done =
        Placed(new QPushButton(QStringLiteral("Done"), this), "Command1", TwipsRect(6720, 5520, 1215, 615));
    connect(done, &QPushButton::clicked, this, &QWidget::hide);
    FitCaptions(this);
}

// show returns at once; application modality only blocks input to the other windows while this one
// is open.
void Trouble::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
}

void Trouble::ShowTopic(std::size_t topic) {
    // A topic number past the last frame leaves every frame hidden.
    for (std::size_t i = 0; i < frames_.size(); ++i) frames_[i]->setVisible(i == topic);
}

}  // namespace launcher
