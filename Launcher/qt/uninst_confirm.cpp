/*
 * Builds the "Uninstall?" confirmation from its twips layout. No only hides it. Yes asks the
 * ProgramStarter to start the uninstaller minimised with focus, hides the dialog, and shows a
 * warning when the start fails. ShowModeless shows it without modality, so the main window stays
 * usable.
 */
#include "uninst_confirm.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "artwork.h"
#include "forms.h"
#include "program_starter.h"
#include "twips.h"

namespace launcher {

// Only a reference to starter is kept, so the starter must outlive this widget.
UninstConfirm::UninstConfirm(ProgramStarter& starter, QWidget* parent)
    : QWidget(parent, FixedFormFlags(Qt::Dialog)), starter_(starter) {
    setObjectName(QStringLiteral("UninstConfirm"));
    const FormLayout& form = UninstConfirmForm();
    setWindowTitle(QString::fromLatin1(form.caption));
    setWindowIcon(LauncherIcon());
    setFont(DialogFont());
    setFixedSize(Px(form.width), Px(form.height));
    KeepFramePlaced(this, FrameRules::Nothing, CentredOnScreen(this));
    auto* label =
        Placed(new QLabel(QString::fromLatin1(FindControl(form, "Label1")->caption), this), "Label1",
               TwipsRect(*FindControl(form, "Label1")));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* yes =
        Placed(new QPushButton(QString::fromLatin1(FindControl(form, "Command1")->caption), this), "Command1",
               TwipsRect(*FindControl(form, "Command1")));
    auto* no =
        Placed(new QPushButton(QString::fromLatin1(FindControl(form, "Command2")->caption), this), "Command2",
               TwipsRect(*FindControl(form, "Command2")));
    connect(yes, &QPushButton::clicked, this, [this] { OnYes(); });
    connect(no, &QPushButton::clicked, this, &QWidget::hide);
    FitCaptions(this);
}

void UninstConfirm::ShowModeless() {
    show();
    raise();
    activateWindow();
}

void UninstConfirm::OnYes() {
    const bool started =
        starter_.Start(QString::fromLatin1(kUninstallProgram), StartWindow::MinimisedWithFocus);
    hide();
    // The warning is parented to the main window, because this dialog is already hidden. open()
    // shows it window-modal without blocking. WA_DeleteOnClose frees it on close, and its object
    // name lets tests find it.
    if (!started) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, windowTitle(),
                            QString::fromStdString(StartFailedMessage(kUninstallProgram)),
                            QMessageBox::Ok, parentWidget());
        box->setObjectName(QStringLiteral("StartFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

}  // namespace launcher
