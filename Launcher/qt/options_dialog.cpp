#include "options_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "artwork.h"
#include "display_mode_source.h"
#include "forms.h"
#include "twips.h"

namespace launcher {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A frame without border or caption; opaque, so that the one in front hides the one behind.
QFrame* PlainPanel(QWidget* parent, const char* name, const QRect& place) {
    auto* f = Placed(new QFrame(parent), name, place);
    f->setFrameShape(QFrame::NoFrame);
    f->setAutoFillBackground(true);
    return f;
}

QGroupBox* CaptionedFrame(QWidget* parent, const char* name, const QRect& place, const char* caption) {
    auto* g = Placed(new QGroupBox(QString::fromLatin1(caption), parent), name, place);
    g->setFont(FormFont("Trebuchet MS", 9.75, true));
    g->setAutoFillBackground(true);
    return g;
}

template <class W>
W* WithText(QWidget* parent, const char* name, const QRect& place, const char* text, double points,
            bool bold = false) {
    auto* w = Placed(new W(QString::fromLatin1(text), parent), name, place);
    w->setFont(FormFont("Trebuchet MS", points, bold));
    return w;
}

QPushButton* HintButton(QWidget* parent, const char* name, int left, int top) {
    auto* b = Placed(new QPushButton(QStringLiteral("?"), parent), name, TwipsRect(left, top, 375, 375));
    b->setFont(FormFont("MS Sans Serif", 8.25, true));
    return b;
}

QComboBox* ItemList(QWidget* parent, const char* name, const QRect& place, const auto& items) {
    auto* c = Placed(new QComboBox(parent), name, place);
    for (const char* item : items) c->addItem(QString::fromLatin1(item));
    c->setCurrentIndex(-1);
    return c;
}

void SelectItem(QComboBox* list, const std::string& text) {
    list->setCurrentIndex(text.empty() ? -1 : list->findText(Q(text), Qt::MatchExactly));
}

}  // namespace

OptionsDialog::OptionsDialog(DisplayModeSource& modes, QWidget* parent)
    : QWidget(parent, FixedFormFlags(Qt::Dialog)), modes_(modes) {
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("Tessaral Display Options"));
    setWindowIcon(LauncherIcon());
    setFont(DialogFont());
    setFixedSize(Px(5055), Px(8130));
    KeepFramePlaced(this, FrameRules::Nothing, CentredOnScreen(this));
    BuildFrames();
    BuildRendererPanels();
    BuildSizePanels();
    BuildDistanceFrame();
    BuildMovieAndScoreFrames();
    SetStacking();
    Connect();
    FitCaptions(this);
    Load();
}

void OptionsDialog::BuildFrames() {
    frame1_ = CaptionedFrame(this, "Frame1", TwipsRect(120, 0, 4815, 795), "Rendering mode");
    frameDXoptions_ = PlainPanel(this, "FrameDXoptions", TwipsRect(240, 720, 2415, 1095));
    frameOpenGLoptions_ = PlainPanel(this, "FrameOpenGLoptions", TwipsRect(240, 840, 2775, 1785));
    frameCustomRes_ = PlainPanel(this, "FrameCustomRes", TwipsRect(3000, 840, 1815, 1355));
    frame2_ = PlainPanel(this, "Frame2", TwipsRect(3120, 840, 1575, 1095));
    frame2_->hide();
    frame5_ = Placed(new QFrame(this), "Frame5", TwipsRect(120, 600, 4815, 2055));
    frame5_->setFrameShape(QFrame::Box);
    frame3_ = CaptionedFrame(this, "Frame3", TwipsRect(120, 2760, 4815, 2535), "Viewing Distances");
    frame4_ = CaptionedFrame(this, "Frame4", TwipsRect(120, 5400, 4785, 765), "Movies");
    frameWebscore_ =
        CaptionedFrame(this, "FrameWebscore", TwipsRect(120, 6240, 4785, 1245), "Web scoreboard");
    command1_ = WithText<QPushButton>(this, "Command1", TwipsRect(120, 7560, 1335, 495), "OK", 8.25);
    command2_ = WithText<QPushButton>(this, "Command2", TwipsRect(3570, 7560, 1335, 495), "Cancel", 8.25);
}

void OptionsDialog::BuildRendererPanels() {
    optionOpenGL_ = WithText<QRadioButton>(frame1_, "OptionOpenGL", TwipsRect(240, 360, 2415, 255),
                                           "Open GL (recommended)", 9);
    optionOpenGL_->setChecked(true);
    optionDirectX_ =
        WithText<QRadioButton>(frame1_, "OptionDirectX", TwipsRect(3240, 360, 975, 255), "DirectX", 9);
    hintButtons_[static_cast<int>(HintId::OpenGL)] = HintButton(frame1_, "ButtonHintOpenGL", 2640, 270);

    option2_ = WithText<QRadioButton>(frameDXoptions_, "Option2", TwipsRect(120, 240, 1635, 255),
                                      "16 bits Z-buffer", 9);
    option2_->setChecked(true);
    option7_ = WithText<QRadioButton>(frameDXoptions_, "Option7", TwipsRect(120, 600, 1740, 345),
                                      "32 bits Z-buffer", 9);
    hintButtons_[static_cast<int>(HintId::ZBuffer32)] =
        HintButton(frameDXoptions_, "ButtonHint32bits", 1800, 550);

    QWidget* gl = frameOpenGLoptions_;
    label5_[9] = WithText<QLabel>(gl, "Label5(9)", TwipsRect(120, 0, 1260, 270), "Max anisotropy", 9);
    maxAnisotropy_ = ItemList(gl, "maxAnisotropy", TwipsRect(1560, 0, 735, 315), kAnisotropyItems);
    label5_[12] = WithText<QLabel>(gl, "Label5(12)", TwipsRect(120, 360, 390, 270), "FSAA", 9);
    fsaa_ = ItemList(gl, "FSAA", TwipsRect(1560, 360, 735, 315), kFsaaItems);
    checkWindowed_ =
        WithText<QCheckBox>(gl, "CheckWindowed", TwipsRect(120, 720, 1695, 270), "Windowed mode", 9);
    checkUpscaledMode_ = WithText<QCheckBox>(gl, "CheckUpscaledMode", TwipsRect(120, 1080, 2655, 255),
                                             "Upscaled menus mode", 9);
    checkUpscaledMode_->setChecked(true);
    hintButtons_[static_cast<int>(HintId::UpscaledMode)] =
        HintButton(gl, "ButtonHintUpscaledMode", 2400, 990);
    checkStarBox_ =
        WithText<QCheckBox>(gl, "CheckStarBox", TwipsRect(120, 1440, 1935, 195), "Enhanced starfields", 9);
    checkStarBox_->setChecked(true);
}

void OptionsDialog::BuildSizePanels() {
    QWidget* custom = frameCustomRes_;
    WithText<QLabel>(custom, "Label4", TwipsRect(120, 0, 1575, 255), "Screen resolution", 9, true);
    label5_[10] = WithText<QLabel>(custom, "Label5(10)", TwipsRect(120, 360, 480, 270), "Width", 9);
    xRes_ = Placed(new QLineEdit(QStringLiteral("640"), custom), "xRes", TwipsRect(1080, 360, 615, 285));
    label5_[11] = WithText<QLabel>(custom, "Label5(11)", TwipsRect(120, 705, 540, 270), "Height", 9);
    yRes_ = Placed(new QLineEdit(QStringLiteral("480"), custom), "yRes", TwipsRect(1080, 705, 615, 285));
    for (QLineEdit* box : {xRes_, yRes_}) {
        box->setAlignment(Qt::AlignRight);
        box->installEventFilter(this);
    }
    lstModes_ = Placed(new QComboBox(custom), "lstModes", TwipsRect(120, 1035, 1575, 315));
    lstModes_->setEditable(true);
    // A typed size only fills the edit field; it never becomes an item.
    lstModes_->setInsertPolicy(QComboBox::NoInsert);

    option4_ = WithText<QRadioButton>(frame2_, "Option4", TwipsRect(360, 120, 1215, 270), "640 x 480", 9);
    option4_->setChecked(true);
    SetTextColour(option4_, kBlue);
    option5_ = WithText<QRadioButton>(frame2_, "Option5", TwipsRect(360, 480, 1215, 270), "800 x 600", 9);
    SetTextColour(option5_, kGreen);
    option6_ = WithText<QRadioButton>(frame2_, "Option6", TwipsRect(360, 840, 1335, 270), "1024 x 768", 9);
    SetTextColour(option6_, kRed);
}

void OptionsDialog::BuildDistanceFrame() {
    QWidget* f = frame3_;
    check1_ = WithText<QCheckBox>(f, "Check1", TwipsRect(240, 360, 3495, 270),
                                  "Increased fighter visibility distance", 9);
    label5_[8] =
        WithText<QLabel>(f, "Label5(8)", TwipsRect(720, 810, 2100, 270), "Capships render distance", 9);
    label5_[6] = WithText<QLabel>(f, "Label5(6)", TwipsRect(3000, 840, 885, 225), "(in thousands)", 6.75);
    slider2_ = Placed(new QSlider(Qt::Horizontal, f), "Slider2", TwipsRect(240, 1080, 4215, 270));
    slider2_->setRange(0, kCapshipPositions - 1);
    label1_ = WithText<QLabel>(f, "Label1", TwipsRect(1680, 1680, 1425, 270), "Asteroids viewing", 9);
    slider1_ = Placed(new QSlider(Qt::Horizontal, f), "Slider1", TwipsRect(240, 1905, 4245, 270));
    slider1_->setRange(0, kAsteroidPositions - 1);
    for (QSlider* s : {slider1_, slider2_}) {
        s->setTickPosition(QSlider::TicksBelow);
        s->setPageStep(1);
    }
    label2_ = WithText<QLabel>(f, "Label2", TwipsRect(270, 2100, 375, 255), "Low", 8.25);
    SetTextColour(label2_, kBlue);
    label3_ = WithText<QLabel>(f, "Label3", TwipsRect(4110, 2130, 495, 255), "High", 8.25);
    SetTextColour(label3_, kRed);

    struct Tick {
        int index;
        const char* text;
        int left;
        QColor colour;
    };
    const Tick ticks[] = {{0, "25", 300, kBlue},    {2, "50", 945, kBlue},     {3, "75", 1620, kGreen},
                          {4, "100", 2220, kGreen}, {5, "250", 2895, kOrange}, {7, "500", 3510, kOrange},
                          {1, "1000", 4095, kRed}};
    for (const Tick& t : ticks) {
        const std::string name = "Label5(" + std::to_string(t.index) + ")";
        QLabel* l = WithText<QLabel>(f, name.c_str(), TwipsRect(t.left, 1350, 495, 255), t.text, 8.25);
        SetTextColour(l, t.colour);
        if (t.index == 1) l->setAlignment(Qt::AlignHCenter);
        label5_[static_cast<std::size_t>(t.index)] = l;
    }
}

void OptionsDialog::BuildMovieAndScoreFrames() {
    check2_ = WithText<QCheckBox>(frame4_, "Check2", TwipsRect(270, 330, 3555, 255), "Fix movie skipping", 9);
    hintButtons_[static_cast<int>(HintId::SoundSkip)] = HintButton(frame4_, "ButtonHintSoundSkip", 4080, 240);

    checkEnableWebScore_ =
        WithText<QCheckBox>(frameWebscore_, "CheckEnableWebScore", TwipsRect(270, 330, 3555, 255),
                            "Send sim missions scores to the QCR", 9);
    hintButtons_[static_cast<int>(HintId::WebScoreboard)] =
        HintButton(frameWebscore_, "ButtonShowScoreboardHelp", 4080, 240);
    auto* label6 = Placed(new QLabel(QStringLiteral("Forum name:"), frameWebscore_), "Label6",
                          TwipsRect(525, 750, 1935, 255));
    label6->setFont(DialogFont());
    textBoxQCRlogon_ =
        Placed(new QLineEdit(frameWebscore_), "TextBoxQCRlogon", TwipsRect(2040, 720, 2415, 285));
    textBoxQCRlogon_->setToolTip(QStringLiteral("Your user name on the Tessaral community forum"));
    textBoxQCRlogon_->setMaxLength(static_cast<int>(kMaxUserNameBytes));
    for (QWidget* w :
         std::initializer_list<QWidget*>{maxAnisotropy_, fsaa_, xRes_, yRes_, lstModes_, textBoxQCRlogon_})
        w->setFont(DialogFont());
}

void OptionsDialog::SetStacking() {
    // Back to front; the OpenGL panel covers the z-buffer panel whenever it is shown.
    for (QWidget* w : std::initializer_list<QWidget*>{frame5_, frame2_, command1_, command2_, frame3_,
                                                      frame4_, frameWebscore_, frameDXoptions_, frame1_,
                                                      frameOpenGLoptions_, frameCustomRes_})
        w->raise();
    // A caption running under a "?" button must not swallow its clicks.
    for (QPushButton* b : hintButtons_) b->raise();
}

void OptionsDialog::Connect() {
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{optionOpenGL_, optionDirectX_, option2_, checkUpscaledMode_})
        connect(b, &QAbstractButton::clicked, this, [this] { RefreshPanels(); });
    connect(option7_, &QAbstractButton::clicked, this, [this] { OnOption7Click(); });
    connect(checkWindowed_, &QAbstractButton::clicked, this, [this] { OnCheckWindowedClick(); });
    connect(lstModes_, &QComboBox::activated, this, [this] { OnModesClick(); });
    connect(command1_, &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(command2_, &QAbstractButton::clicked, this, [this] { OnCancel(); });

    struct HintRow {
        HintId id;
        QWidget* frame;
    };
    const HintRow rows[] = {{HintId::OpenGL, frame1_},
                            {HintId::ZBuffer32, frameDXoptions_},
                            {HintId::UpscaledMode, frameOpenGLoptions_},
                            {HintId::SoundSkip, frame4_},
                            {HintId::WebScoreboard, frameWebscore_}};
    for (const HintRow& row : rows) {
        QPushButton* button = hintButtons_[static_cast<int>(row.id)];
        connect(button, &QAbstractButton::clicked, this,
                [this, row, button] { ToggleHint(row.id, button, row.frame); });
    }
}

void OptionsDialog::Load() {
    for (const std::string& text : DistinctModeTexts(modes_.Modes())) lstModes_->addItem(Q(text));
    lstModes_->setCurrentIndex(-1);
    lstModes_->setEditText(QString());
    ReadOptionFiles();
    RefreshPanels();
}

void OptionsDialog::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
}

OptionSettings OptionsDialog::Settings() const {
    OptionSettings s;
    s.renderer = optionOpenGL_->isChecked() ? Renderer::OpenGL : Renderer::DirectX;
    s.zBuffer = option2_->isChecked()   ? ZBuffer::Depth16
                : option7_->isChecked() ? ZBuffer::Depth32
                                        : ZBuffer::Depth16;
    s.fixedSize = option4_->isChecked()   ? FixedSize::S640
                  : option5_->isChecked() ? FixedSize::S800
                  : option6_->isChecked() ? FixedSize::S1024
                                          : FixedSize::S640;
    s.windowed = checkWindowed_->isChecked();
    s.upscaledMenus = checkUpscaledMode_->isChecked();
    s.starBox = checkStarBox_->isChecked();
    s.xRes = S(xRes_->text());
    s.yRes = S(yRes_->text());
    s.modeText = S(lstModes_->currentText());
    s.maxAnisotropy = S(maxAnisotropy_->currentText());
    s.fsaa = S(fsaa_->currentText());
    s.extendFighterDistance = check1_->isChecked();
    s.capshipPosition = slider2_->value();
    s.asteroidPosition = slider1_->value();
    s.asteroidEnabled = slider1_->isEnabledTo(this);
    s.fixMovieSkipping = check2_->isChecked();
    s.sendScores = checkEnableWebScore_->isChecked();
    s.userName = S(textBoxQCRlogon_->text());
    return s;
}

void OptionsDialog::ApplySettings(const OptionSettings& s) {
    (s.renderer == Renderer::OpenGL ? optionOpenGL_ : optionDirectX_)->setChecked(true);
    (s.zBuffer == ZBuffer::Depth16 ? option2_ : option7_)->setChecked(true);
    (s.fixedSize == FixedSize::S640   ? option4_
     : s.fixedSize == FixedSize::S800 ? option5_
                                      : option6_)
        ->setChecked(true);
    checkWindowed_->setChecked(s.windowed);
    checkUpscaledMode_->setChecked(s.upscaledMenus);
    checkStarBox_->setChecked(s.starBox);
    xRes_->setText(Q(s.xRes));
    yRes_->setText(Q(s.yRes));
    lstModes_->setEditText(Q(s.modeText));
    SelectItem(maxAnisotropy_, s.maxAnisotropy);
    SelectItem(fsaa_, s.fsaa);
    check1_->setChecked(s.extendFighterDistance);
    slider2_->setValue(s.capshipPosition);
    slider1_->setValue(s.asteroidPosition);
    check2_->setChecked(s.fixMovieSkipping);
    checkEnableWebScore_->setChecked(s.sendScores);
    textBoxQCRlogon_->setText(Q(s.userName));
}

void OptionsDialog::RefreshPanels() {
    if (optionOpenGL_->isChecked()) {
        frameOpenGLoptions_->show();
        const bool upscaled = checkUpscaledMode_->isChecked();
        frame2_->setVisible(!upscaled);
        frameCustomRes_->setVisible(upscaled);
    } else {
        frameOpenGLoptions_->hide();
        frameCustomRes_->hide();
        frame2_->show();
    }
    const bool windowed = checkWindowed_->isChecked();
    xRes_->setEnabled(windowed);
    yRes_->setEnabled(windowed);
    if (!windowed) {
        const std::string mode = S(lstModes_->currentText());
        xRes_->setText(Q(FirstWord(mode)));
        yRes_->setText(Q(LastWord(mode)));
    }
}

void OptionsDialog::Tell(const char* name, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool OptionsDialog::WriteOptionFiles() {
    const OptionSettings s = Settings();
    if (const char* box = UnwritableSizeBox(s)) {
        QLineEdit* edit = std::string_view(box) == "width" ? xRes_ : yRes_;
        Tell("SizeRefused", QStringLiteral("The %1 \"%2\" is not a number of pixels. Type a whole number "
                                           "from 1 to %3, or pick a size from the list.")
                                .arg(QLatin1String(box), edit->text())
                                .arg(kMaxWindowSide));
        return false;
    }
    const WriteOutcome outcome = launcher::WriteOptionFiles(s);
    if (outcome) return true;
    const QString failed = Q(outcome.failedFile);
    if (outcome.pluginSaved)
        Tell("WriteFailed",
             QStringLiteral("Could not write \"%1\" in the game folder. The OpenGL settings in \"%2\" were "
                            "saved; the other options were not.")
                 .arg(failed, QLatin1String(kPluginSettingsFile)));
    else
        Tell("WriteFailed",
             QStringLiteral("Could not write \"%1\" in the game folder; the options were not saved.")
                 .arg(failed));
    return false;
}

void OptionsDialog::ReadOptionFiles() {
    OptionSettings s = Settings();
    launcher::ReadOptionFiles(s);
    ApplySettings(s);
}

void OptionsDialog::RestoreSavedOptions() {
    OptionSettings s = Settings();
    launcher::RestoreSavedOptions(s);
    ApplySettings(s);
}

void OptionsDialog::ToggleHint(HintId id, QAbstractButton* button, QWidget* frame) {
    QPointer<QWidget>& hint = hints_[static_cast<int>(id)];
    if (!hint) hint = CreateHintForm(id, this);
    // The hint's outer width is that of its frame, known as it is shown.
    const QPoint dialogOuter = frameGeometry().topLeft();
    const QPoint framePos = frame->pos();
    const QRect place = button->geometry();
    KeepFramePlaced(hint, FrameRules::CloseOnly, [=](const QSize& outer) {
        return HintTopLeft(dialogOuter, framePos, place, outer.width());
    });
    if (hint->isVisible()) {
        hint->hide();
    } else {
        hint->setWindowModality(Qt::ApplicationModal);
        hint->show();
    }
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == xRes_ || watched == yRes_)) {
        // After the mouse press has placed the caret, so the selection survives it.
        QPointer<QLineEdit> box = static_cast<QLineEdit*>(watched);
        QTimer::singleShot(0, this, [box] {
            if (box) box->selectAll();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void OptionsDialog::OnCheckWindowedClick() {
    if (!checkWindowed_->isChecked()) {
        DisplayMode desktop = modes_.DesktopSize(*this);
        lstModes_->setEditText(Q(ModeText(desktop.width, desktop.height)));
    }
    RefreshPanels();
}

void OptionsDialog::OnOption7Click() {
    RefreshPanels();
    for (QWidget* w :
         std::initializer_list<QWidget*>{slider1_, slider2_, label1_, label2_, label3_, option5_, option6_})
        w->setEnabled(true);
    for (QLabel* l : label5_)
        if (l) l->setEnabled(true);
}

void OptionsDialog::OnModesClick() {
    const std::string mode = S(lstModes_->currentText());
    xRes_->setText(Q(FirstWord(mode)));
    yRes_->setText(Q(LastWord(mode)));
}

void OptionsDialog::OnOk() {
    // On a failed write the dialog stays open, so the user sees that nothing was saved.
    if (WriteOptionFiles()) hide();
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
    RestoreSavedOptions();
    event->accept();
}

void OptionsDialog::OnCancel() {
    RestoreSavedOptions();
    hide();
}

}  // namespace launcher
