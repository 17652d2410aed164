/*
 * Builds the launcher's main form: a title picture above a column of full-width buttons, each
 * wired to a handler or, for Exit, straight to endRequested. Play starts the game and ends the
 * launcher on success. The options, help and uninstall forms are created on first use and reused
 * afterwards.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "artwork.h"
#include "forms.h"
#include "options_dialog.h"
#include "program_starter.h"
#include "trouble.h"
#include "twips.h"
#include "uninst_confirm.h"

namespace launcher {

MainWindow::MainWindow(ProgramStarter& starter, DisplayModeSource& modes, QWidget* parent)
    : QWidget(parent, FixedFormFlags()), starter_(starter), modes_(modes) {
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Vexmoor: Tessaral"));
    setWindowIcon(LauncherIcon());
    setFont(DialogFont());
    setFixedSize(Px(5190), Px(6615));
    // Centred when the launcher starts; the user may move it afterwards.
    KeepFramePlaced(this, FrameRules::MoveOnly, CentredOnScreen(this), false);

    auto* logo = Placed(new QLabel(this), "Logo", TwipsRect(75, 75, 5130, 4065));
    logo->setFrameShape(QFrame::Box);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(QPixmap::fromImage(TitlePicture()));

    // Each row gives the object name, the top in twips and a member to call. A null member means
    // the button only asks the launcher to end.
    struct Button {
        const char* name;
        int top;
        const char* caption;
        void (MainWindow::*handler)();
    };
    const Button buttons[] = {
        {"QVbutt", 4200, "Play Vexmoor: Tessaral", &MainWindow::Play},
        {"Setupbutt", 4680, "Options", &MainWindow::ShowOptions},
        {"Command3", 5160, "Help / Troubleshooting / FAQ", &MainWindow::ShowHelp},
        {"Command1", 5640, "Uninstall Tessaral", &MainWindow::ShowUninstall},
        {"Command2", 6120, "Exit", nullptr},
    };
    for (const Button& b : buttons) {
        // Every button spans the form's width and is 495 twips tall.
        auto* button = Placed(new QPushButton(QString::fromLatin1(b.caption), this), b.name,
                              TwipsRect(0, b.top, 5175, 495));
        button->setFont(FormFont("Trebuchet MS", 9.75, true));
        if (b.handler)
            connect(button, &QPushButton::clicked, this, b.handler);
        else
            connect(button, &QPushButton::clicked, this, &MainWindow::endRequested);
    }
    FitCaptions(this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close by the window system ends the launcher as Exit does.
    event->accept();
    emit endRequested();
}

void MainWindow::Play() {
    // Success ends the launcher; failure leaves it open with a warning.
    if (starter_.Start(QString::fromLatin1(kGameProgram), StartWindow::NormalWithFocus)) {
        emit endRequested();
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("Could not start \"%1\". Check that the launcher is in the game "
                                       "folder and the game is installed.")
                            .arg(QLatin1String(kGameProgram)),
                        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("StartFailed"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open shows the box window-modal without blocking, and WA_DeleteOnClose frees it once
    // dismissed.
    box->open();
}

void MainWindow::ShowOptions() {
    // Created once with this form as parent and then kept, so a later opening shows the same
    // dialog.
    if (!options_) options_ = new OptionsDialog(modes_, this);
    options_->ShowModal();
}

void MainWindow::ShowHelp() {
    if (!trouble_) trouble_ = new Trouble(this);
    trouble_->ShowModal();
}

void MainWindow::ShowUninstall() {
    if (!confirm_) confirm_ = new UninstConfirm(starter_, this);
    // Unlike the options and help forms, the uninstall confirmation is shown modeless.
    confirm_->ShowModeless();
}

}  // namespace launcher
