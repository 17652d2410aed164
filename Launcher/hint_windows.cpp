/*
 * Builds the small hint windows from a fixed table of forms, each with a caption, a client size in
 * twips and word-wrapped labels. CreateHintForm makes a new, self-deleting dialog per call from
 * the table entry for a HintId. HintTopLeft computes where such a window goes below the button
 * that opened it, with right edges lined up.
 */
#include "hint_windows.h"

#include <QLabel>
#include <QWidget>
#include <vector>

#include "artwork.h"
#include "forms.h"
#include "twips.h"

namespace launcher {
namespace {

struct HintLabel {
    const char* name;
    QRect place;
    const char* text;
    bool warning;  // red instead of blue
};

struct HintForm {
    const char* name;
    const char* caption;
    int width, height;  // twips, client area
    std::vector<HintLabel> labels;
};

// The table is indexed by the enumerator's integer value. Its entries must therefore stay in the
// same order as the HintId enumerators, kHintCount of them.
const HintForm& FormOf(HintId id) {
    static const HintForm forms[kHintCount] = {
        {"HintOpenGL",
         "About OpenGL mode",
         4830,
         1890,
         {{"Label4", TwipsRect(120, 120, 4575, 975),
           "This special mode uses a new graphics library written for the Qorvane engine by Tovelund. "
           "It re-implements every effect of the Glide library, scales the art to almost any "
           "resolution and improves the visuals on modern hardware.",
           false},
          {"Label1", TwipsRect(120, 1320, 4575, 495),
           "Since the art is scaled, menus and briefing screens keep the proportions of the "
           "640x480 art.",
           false}}},
        {"Hint32bits",
         "32 bits z-buffer mode",
         4680,
         1185,
         {{"LabelZbuffer", TwipsRect(120, 120, 4455, 735),
           "This special mode is a patch by Dravik that makes DirectX use a 32-bit z-buffer, "
           "which reduces polygon clipping at far distances.",
           false},
          {"LabelZbufferWarning", TwipsRect(120, 840, 4335, 255), "(Does not work on all configurations)",
           true}}},
        {"HintUpscaledMode",
         "Menu scaling mode",
         4755,
         1035,
         {{"Label4", TwipsRect(120, 120, 4575, 975),
           "Upscaling lets the game run at almost any resolution by scaling the 640x480 art up to "
           "it. The game keeps the proportions it was made for and still draws the 3D part at "
           "the high resolution.",
           false}}},
        {"HintSoundSkip",
         "'Movie skip' patch",
         4830,
         1860,
         {{"Label4", TwipsRect(120, 120, 4575, 615),
           "Checking this box turns on the movie-skip patch, which fixes a problem of VRX/DM "
           "that made the movies skip frames.",
           false},
          {"Label1", TwipsRect(120, 840, 4575, 855),
           "Use it only on a very powerful computer, as it may cost performance. The other way "
           "is to switch off DirectX's sound acceleration (see the FAQ).",
           false}}},
        {"HintWebScoreboard",
         "Webscoreboard",
         4770,
         1260,
         {{"Label4", TwipsRect(120, 120, 4575, 975),
           "Sends your simulator mission score to the QCR at the end of each mission while the "
           "computer is connected to the internet. Enter your community-forum user name: scores "
           "sent under a name that does not exist are discarded. More in the Troubleshooting/FAQ.",
           false}}},
    };
    return forms[static_cast<int>(id)];
}

}  // namespace

QWidget* CreateHintForm(HintId id, QWidget* parent) {
    const HintForm& form = FormOf(id);
    // A dialog window with a title and a close button; given a parent, it belongs to that parent's
    // window.
    auto* w = new QWidget(parent, FixedFormFlags(Qt::Dialog) | Qt::WindowCloseButtonHint);
    w->setObjectName(QString::fromLatin1(form.name));
    w->setWindowTitle(QString::fromLatin1(form.caption));
    w->setWindowIcon(LauncherIcon());
    w->setFont(DialogFont());
    // The window is deleted when closed, so a caller must not keep its pointer past closing. Every
    // call builds a fresh window.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setFixedSize(Px(form.width), Px(form.height));
    for (const HintLabel& l : form.labels) {
        auto* label = Placed(new QLabel(QString::fromUtf8(l.text), w), l.name, l.place);
        label->setFont(DialogFont());
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Warning labels are red, the others blue.
        SetTextColour(label, l.warning ? kRed : kBlue);
    }
    FitCaptions(w);
    return w;
}

// Left is the button's right edge (left plus width) in screen coordinates minus the hint's outer
// width, so the two right edges line up. Top is the button's bottom plus a gap of 300 twips. The
// dialog's outer corner and frame offset turn client coordinates into screen ones. Example: a
// dialog at (100, 50), frame offset (1, 24), a button at (200, 300) sized 80 x 25 and a hint 330
// wide give left 1 + 100 + 200 - 330 + 80 = 51 and top 24 + 50 + 300 + 25 plus the gap.
QPoint HintTopLeft(QPoint dialogOuter, QPoint frame, const QRect& button, int hintOuterWidth) {
    const int gap = Px(300);
    const int top = frame.y() + dialogOuter.y() + button.top() + button.height() + gap;
    const int left = frame.x() + dialogOuter.x() + button.left() - hintOuterWidth + button.width();
    return QPoint(left, top);
}

}  // namespace launcher
