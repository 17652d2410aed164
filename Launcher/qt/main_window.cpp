/*
 * Builds the main window from its form layout: a boxed title picture, then one push button for
 * each Button row, each wired by its row's handler. Play starts the game and ends the launcher, or
 * warns when the game cannot start. The other forms are created on their first click as children
 * of Main and reused afterwards, so they keep their state between showings. Any unlisted handler,
 * as well as a close by the window system, emits endRequested.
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
    const FormLayout& form = MainForm();
    setWindowTitle(QString::fromLatin1(form.caption));
    setWindowIcon(LauncherIcon());
    setFont(DialogFont());
    setFixedSize(Px(form.width), Px(form.height));
    // Centred when the launcher starts; the user may move it afterwards.
    KeepFramePlaced(this, FrameRules::MoveOnly, CentredOnScreen(this), false);

    // The layout must hold a row named Logo, as the found row is used directly.
    auto* logo = Placed(new QLabel(this), "Logo", TwipsRect(*FindControl(form, "Logo")));
    logo->setFrameShape(QFrame::Box);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(QPixmap::fromImage(TitlePicture()));

    for (const ControlLayout& c : MainForm().controls) {
        if (c.kind != ControlKind::Button) continue;
        auto* button = Placed(new QPushButton(QString::fromLatin1(c.caption), this), c.name, TwipsRect(c));
        button->setFont(FormFont(c.font.family, c.font.points, c.font.bold));
        switch (c.handler) {
            case Handler::Play:
                connect(button, &QPushButton::clicked, this, &MainWindow::Play);
                break;
            case Handler::ShowOptions:
                connect(button, &QPushButton::clicked, this, &MainWindow::ShowOptions);
                break;
            case Handler::ShowHelp:
                connect(button, &QPushButton::clicked, this, &MainWindow::ShowHelp);
                break;
            case Handler::ShowUninstall:
                connect(button, &QPushButton::clicked, this, &MainWindow::ShowUninstall);
                break;
            // Any handler not listed above ends the launcher.
            default:
                connect(button, &QPushButton::clicked, this, &MainWindow::endRequested);
                break;
        }
    }
    FitCaptions(this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close by the window system ends the launcher as Exit does.
    event->accept();
    emit endRequested();
}

void MainWindow::Play() {
    if (starter_.Start(QString::fromLatin1(kGameProgram), StartWindow::NormalWithFocus)) {
        emit endRequested();
        return;
    }
    // On failure the launcher stays open; open() shows the box window-modal over Main without
    // blocking, and the box deletes itself when closed.
    auto* box =
        new QMessageBox(QMessageBox::Warning, windowTitle(),
                        QString::fromStdString(StartFailedMessage(kGameProgram)),
                        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("StartFailed"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::ShowOptions() {
    // The dialog's constructor reads the option files, so they are read only on this first click,
    // not on each showing.
    if (!options_) options_ = new OptionsDialog(modes_, this);
    options_->ShowModal();
}

void MainWindow::ShowHelp() {
    if (!trouble_) trouble_ = new Trouble(this);
    trouble_->ShowModal();
}

void MainWindow::ShowUninstall() {
    if (!confirm_) confirm_ = new UninstConfirm(starter_, this);
    confirm_->ShowModeless();
}

}  // namespace launcher
