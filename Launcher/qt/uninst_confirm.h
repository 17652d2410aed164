// "Uninstall?": asks before the uninstaller is started.
#pragma once

#include <QWidget>

namespace launcher {

class ProgramStarter;

class UninstConfirm : public QWidget {
    Q_OBJECT

  public:
    UninstConfirm(ProgramStarter& starter, QWidget* parent = nullptr);
    // Shows the confirmation without blocking the main window, or brings it forward.
    void ShowModeless();

  private:
    void OnYes();

    ProgramStarter& starter_;
};

}  // namespace launcher
