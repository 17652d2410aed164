// The launcher's main window "Main": the title picture and five buttons.
#pragma once

#include <QWidget>

namespace launcher {

class DisplayModeSource;
class OptionsDialog;
class ProgramStarter;
class Trouble;
class UninstConfirm;

class MainWindow : public QWidget {
    Q_OBJECT

  public:
    MainWindow(ProgramStarter& starter, DisplayModeSource& modes, QWidget* parent = nullptr);

    // The other forms, created on first use and only hidden afterwards; null before.
    OptionsDialog* Options() const { return options_; }
    Trouble* Help() const { return trouble_; }
    UninstConfirm* Confirm() const { return confirm_; }

  signals:
    // Play and Exit end the launcher; main() quits the application on it.
    void endRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Play();
    void ShowOptions();
    void ShowHelp();
    void ShowUninstall();

    ProgramStarter& starter_;
    DisplayModeSource& modes_;
    OptionsDialog* options_ = nullptr;
    Trouble* trouble_ = nullptr;
    UninstConfirm* confirm_ = nullptr;
};

}  // namespace launcher
