/*
 * Builds the options dialog from its form rows, finds every named widget it reads or writes, and
 * wires each row to its handler before the option files are read in. OptionSettings is the only
 * exchange with the option-file code: Settings() reads it from the widgets, ApplySettings() puts
 * it back, and reading, restoring and writing all pass through that pair. RefreshPanels keeps the
 * panels and size boxes in step with the renderer, upscaled and windowed choices. OK writes and
 * hides; Cancel and a window close restore and hide, so the dialog lives on for reuse.
 */
#include "options_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "artwork.h"
#include "display_mode_source.h"
#include "form_rows.h"
#include "forms.h"
#include "twips.h"

namespace launcher {
namespace {

// Q and S convert between std::string and QString through UTF-8 in each direction.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// findChild searches all descendants by name and gives null when none matches or the match is not
// a T, so a renamed row or changed widget kind stops the program at once.
template <class T>
T* Control(const QWidget* form, const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("options dialog: no control %s", name);
    return w;
}

// Empty text clears the selection; a text not in the list also leaves index -1, as findText
// returns -1 then.
void SelectItem(QComboBox* list, const std::string& text) {
    list->setCurrentIndex(text.empty() ? -1 : list->findText(Q(text), Qt::MatchExactly));
}

}  // namespace

OptionsDialog::OptionsDialog(DisplayModeSource& modes, QWidget* parent)
    : QWidget(parent, FixedFormFlags(Qt::Dialog)), modes_(modes) {
    const FormLayout& form = OptionsForm();
    setObjectName(QString::fromLatin1(form.name));
    setWindowTitle(QString::fromLatin1(form.caption));
    setWindowIcon(LauncherIcon());
    setFont(DialogFont());
    setFixedSize(Px(form.width), Px(form.height));
    // Nothing is allowed, and the dialog is centred on every showing, since everyShowing keeps its
    // default.
    KeepFramePlaced(this, FrameRules::Nothing, CentredOnScreen(this));
    // The order matters: the rows must exist before BindControls finds them, and the bound widgets
    // before Connect; the defaults are applied before Load, so each radio group starts with a
    // checked button.
    BuildRows(this, form);
    BindControls();
    Connect();
    FitCaptions(this);
    ApplySettings(OptionSettings{});
    Load();
}

void OptionsDialog::BindControls() {
    frameOpenGLoptions_ = Control<QWidget>(this, "FrameOpenGLoptions");
    frameCustomRes_ = Control<QWidget>(this, "FrameCustomRes");
    frame2_ = Control<QWidget>(this, "Frame2");
    optionOpenGL_ = Control<QRadioButton>(this, "OptionOpenGL");
    optionDirectX_ = Control<QRadioButton>(this, "OptionDirectX");
    option2_ = Control<QRadioButton>(this, "Option2");
    option7_ = Control<QRadioButton>(this, "Option7");
    option4_ = Control<QRadioButton>(this, "Option4");
    option5_ = Control<QRadioButton>(this, "Option5");
    option6_ = Control<QRadioButton>(this, "Option6");
    maxAnisotropy_ = Control<QComboBox>(this, "maxAnisotropy");
    fsaa_ = Control<QComboBox>(this, "FSAA");
    checkWindowed_ = Control<QCheckBox>(this, "CheckWindowed");
    checkUpscaledMode_ = Control<QCheckBox>(this, "CheckUpscaledMode");
    checkStarBox_ = Control<QCheckBox>(this, "CheckStarBox");
    xRes_ = Control<QLineEdit>(this, "xRes");
    yRes_ = Control<QLineEdit>(this, "yRes");
    lstModes_ = Control<QComboBox>(this, "lstModes");
    check1_ = Control<QCheckBox>(this, "Check1");
    slider2_ = Control<QSlider>(this, "Slider2");
    slider1_ = Control<QSlider>(this, "Slider1");
    label1_ = Control<QLabel>(this, "Label1");
    label2_ = Control<QLabel>(this, "Label2");
    label3_ = Control<QLabel>(this, "Label3");
    for (std::size_t i = 0; i < label5_.size(); ++i)
        label5_[i] = Control<QLabel>(this, ("Label5(" + std::to_string(i) + ")").c_str());
    check2_ = Control<QCheckBox>(this, "Check2");
    checkEnableWebScore_ = Control<QCheckBox>(this, "CheckEnableWebScore");
    textBoxQCRlogon_ = Control<QLineEdit>(this, "TextBoxQCRlogon");

    for (const char* item : kAnisotropyItems) maxAnisotropy_->addItem(QString::fromLatin1(item));
    for (const char* item : kFsaaItems) fsaa_->addItem(QString::fromLatin1(item));
    // Positions run from 0 to one less than the count; a count of 5, for example, gives positions
    // 0 to 4.
    slider2_->setRange(0, kCapshipPositions - 1);
    slider1_->setRange(0, kAsteroidPositions - 1);
    textBoxQCRlogon_->setMaxLength(static_cast<int>(kMaxUserNameBytes));
}

void OptionsDialog::Connect() {
    using Click = void (OptionsDialog::*)();
    // A row whose handler appears in this table has its button's clicked signal connected to the
    // paired member.
    const std::pair<Handler, Click> clicks[] = {
        {Handler::RefreshPanels, &OptionsDialog::RefreshPanels},
        {Handler::Option7Click, &OptionsDialog::OnOption7Click},
        {Handler::WindowedClick, &OptionsDialog::OnCheckWindowedClick},
        {Handler::Ok, &OptionsDialog::OnOk},
        {Handler::Cancel, &OptionsDialog::OnCancel}};
    for (const ControlLayout& row : OptionsForm().controls) {
        for (const auto& [handler, method] : clicks)
            if (row.handler == handler)
                connect(Control<QAbstractButton>(this, row.name), &QAbstractButton::clicked, this, method);
        // activated fires only on a user's choice, not when the code sets the index or the text.
        if (row.handler == Handler::ModesClick)
            connect(Control<QComboBox>(this, row.name), &QComboBox::activated, this,
                    &OptionsDialog::OnModesClick);
        // This dialog then watches the box, and eventFilter selects its text on focus.
        if (row.handler == Handler::SelectAllOnFocus)
            Control<QLineEdit>(this, row.name)->installEventFilter(this);
        if (row.handler != Handler::ToggleHint) continue;
        // A ToggleHint row is wired only when HintButtons has an entry for its button name; that
        // entry gives the hint and the frame that holds the button.
        for (const HintButtonRow& hint : HintButtons()) {
            if (std::string_view(hint.button) != row.name) continue;
            auto* button = Control<QAbstractButton>(this, row.name);
            QWidget* frame = Control<QWidget>(this, hint.frame);
            const HintId id = hint.hint;
            connect(button, &QAbstractButton::clicked, this,
                    [this, id, button, frame] { ToggleHint(id, button, frame); });
        }
    }
}

void OptionsDialog::Load() {
    // Only distinct mode texts are listed. Then nothing is chosen and the edit text is cleared
    // until the files are read.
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
    // With neither depth radio checked the value falls back to Depth16; the size likewise falls
    // back to S640.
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
    // isEnabledTo(this) looks at the slider and its ancestors up to the dialog, so the answer does
    // not depend on the dialog itself being shown or enabled.
    s.asteroidEnabled = slider1_->isEnabledTo(this);
    s.fixMovieSkipping = check2_->isChecked();
    s.sendScores = checkEnableWebScore_->isChecked();
    s.userName = S(textBoxQCRlogon_->text());
    return s;
}

// Checking a radio unchecks its auto-exclusive siblings; any depth other than Depth16 checks
// option7_, and any size other than S640 or S800 checks option6_.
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

// With OpenGL, its options panel shows together with either the custom-size panel (upscaled) or
// Frame2 (not upscaled); with DirectX, only Frame2 shows.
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
    // The size boxes take typing only when windowed; otherwise they are filled from the first and
    // last words of the mode text.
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
    // open() makes the box window-modal without blocking; it is deleted when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool OptionsDialog::WriteOptionFiles() {
    const OptionSettings s = Settings();
    // A size box that cannot be written refuses the whole save before any file is written; the box
    // name width points the message at xRes_, and any other name at yRes_.
    if (const char* box = UnwritableSizeBox(s)) {
        QLineEdit* edit = std::string_view(box) == "width" ? xRes_ : yRes_;
        Tell("SizeRefused", QStringLiteral("The %1 \"%2\" is not a number of pixels. Type a whole number "
                                           "from 1 to %3, or pick a size from the list.")
                                .arg(QLatin1String(box), edit->text())
                                .arg(kMaxWindowSide));
        return false;
    }
    const WriteOutcome outcome = launcher::WriteOptionFiles(s);
    // On failure, pluginSaved tells whether the plug-in settings file had been saved, and that
    // picks the message.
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
    // Starts from the widgets' current settings and applies back what launcher::ReadOptionFiles
    // leaves in them.
    OptionSettings s = Settings();
    launcher::ReadOptionFiles(s);
    ApplySettings(s);
}

void OptionsDialog::RestoreSavedOptions() {
    // Works as ReadOptionFiles does, through the restore call; Cancel and a window close both use
    // it.
    OptionSettings s = Settings();
    launcher::RestoreSavedOptions(s);
    ApplySettings(s);
}

void OptionsDialog::ToggleHint(HintId id, QAbstractButton* button, QWidget* frame) {
    // Hints delete themselves when closed and the QPointer then reads null, so a closed hint is
    // created again on the next click.
    QPointer<QWidget>& hint = hints_[static_cast<int>(id)];
    if (!hint) hint = CreateHintForm(id, this);
    // The hint's outer width is that of its frame, known as it is shown.
    const QPoint dialogOuter = frameGeometry().topLeft();
    const QPoint framePos = frame->pos();
    const QRect place = button->geometry();
    // A later call replaces the placer's place, so each toggle recomputes it; the hint is then
    // placed on its showing.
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
    // Only the boxes whose rows select their text on focus are watched.
    if (event->type() == QEvent::FocusIn) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            // After the mouse press has placed the caret, so the selection survives it.
            QPointer<QLineEdit> box = edit;
            // The QPointer skips the call if the box has been deleted before the queued call runs.
            QTimer::singleShot(0, this, [box] {
                if (box) box->selectAll();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OptionsDialog::OnCheckWindowedClick() {
    // Leaving windowed mode sets the mode text to the desktop size, and RefreshPanels then copies
    // it into the disabled size boxes.
    if (!checkWindowed_->isChecked()) {
        DisplayMode desktop = modes_.DesktopSize(*this);
        lstModes_->setEditText(Q(ModeText(desktop.width, desktop.height)));
    }
    RefreshPanels();
}

// Refreshes first, then enables the sliders, their labels, option5_, option6_ and each bound
// Label5 entry.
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

// Does what a window close does, then hides the dialog, which MainWindow shows again on the next
// click.
void OptionsDialog::OnCancel() {
    RestoreSavedOptions();
    hide();
}

}  // namespace launcher
