/*
 * Asks whether to uninstall; on Yes it has the shared ProgramStarter start kUninstallProgram
 * minimised and then hides itself, and on No it only hides. If the start fails, a warning box
 * owned by the parent widget reports it. ShowModeless brings the window forward without making it
 * modal.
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

UninstConfirm::UninstConfirm(ProgramStarter& starter, QWidget* parent)
    : QWidget(parent, FixedFormFlags(Qt::Dialog)), starter_(starter) {
    setObjectName(QStringLiteral("UninstConfirm"));
    setWindowTitle(QStringLiteral("Uninstall?"));
    setWindowIcon(LauncherIcon());
    setFont(DialogFont());
    // Px rounds twips to pixels, so 3690 twips gives (3690 + 7) / 15 = 246 pixels wide and 1245
    // gives 83 high.
    setFixedSize(Px(3690), Px(1245));
    KeepFramePlaced(this, FrameRules::Nothing, CentredOnScreen(this));
    auto* label =
        Placed(new QLabel(QStringLiteral("Are you sure you want to uninstall Vexmoor TESSARAL?"), this),
               "Label1", TwipsRect(120, 120, 3495, 495));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* yes =
        Placed(new QPushButton(QStringLiteral("Yes"), this), "Command1", TwipsRect(480, 720, 975, 375));
    auto* no =
        Placed(new QPushButton(QStringLiteral("No"), this), "Command2", TwipsRect(2040, 720, 975, 375));
    connect(yes, &QPushButton::clicked, this, [this] { OnYes(); });
    // The object is kept, so the next ShowModeless shows this same window again.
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
    if (!started) {
        // The box is owned by the parent rather than by this window, which is hidden by now.
        auto* box =
            new QMessageBox(QMessageBox::Warning, windowTitle(),
                            QStringLiteral("Could not start \"%1\".").arg(QLatin1String(kUninstallProgram)),
                            QMessageBox::Ok, parentWidget());
        box->setObjectName(QStringLiteral("StartFailed"));
        // open() returns at once, and the box deletes itself when dismissed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

}  // namespace launcher
