// The options dialog "Options": renderer, screen size, the plug-in's settings, viewing
// distances, the movie fix and the score upload. OK writes both option files.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

#include "hint_windows.h"
#include "option_files.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace launcher {

class DisplayModeSource;

class OptionsDialog : public QWidget {
    Q_OBJECT

  public:
    // Creating the dialog is its load: fills the mode list, reads the option files back.
    explicit OptionsDialog(DisplayModeSource& modes, QWidget* parent = nullptr);

    // Shows the dialog modally, centred on the screen.
    void ShowModal();

    OptionSettings Settings() const;
    void ApplySettings(const OptionSettings& s);

    void RefreshPanels();
    // False, with a message saying what was and was not saved, when a size box cannot be
    // written or a file could not be.
    bool WriteOptionFiles();
    void ReadOptionFiles();
    void RestoreSavedOptions();
    void ToggleHint(HintId id, QAbstractButton* button, QWidget* frame);

    // The hint window of a button while it exists.
    QWidget* Hint(HintId id) const { return hints_[static_cast<int>(id)]; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A window manager that keeps its own close box despite the hints: closing is Cancel.
    void closeEvent(QCloseEvent* event) override;

  private:
    // The row-built widgets this dialog reads and writes, and the rows' handlers.
    void BindControls();
    void Connect();
    void Load();

    // A warning box over the dialog, named for tests.
    void Tell(const char* name, const QString& text);

    void OnCheckWindowedClick();
    void OnOption7Click();
    void OnModesClick();
    void OnOk();
    void OnCancel();

    DisplayModeSource& modes_;

    QWidget* frameOpenGLoptions_ = nullptr;
    QWidget* frameCustomRes_ = nullptr;
    QWidget* frame2_ = nullptr;
    QRadioButton* optionOpenGL_ = nullptr;
    QRadioButton* optionDirectX_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QRadioButton* option7_ = nullptr;
    QRadioButton* option4_ = nullptr;
    QRadioButton* option5_ = nullptr;
    QRadioButton* option6_ = nullptr;
    QComboBox* maxAnisotropy_ = nullptr;
    QComboBox* fsaa_ = nullptr;
    QCheckBox* checkWindowed_ = nullptr;
    QCheckBox* checkUpscaledMode_ = nullptr;
    QCheckBox* checkStarBox_ = nullptr;
    QLineEdit* xRes_ = nullptr;
    QLineEdit* yRes_ = nullptr;
    QComboBox* lstModes_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QSlider* slider2_ = nullptr;
    QSlider* slider1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
    std::array<QLabel*, 13> label5_{};
    QCheckBox* check2_ = nullptr;
    QCheckBox* checkEnableWebScore_ = nullptr;
    QLineEdit* textBoxQCRlogon_ = nullptr;

    std::array<QPointer<QWidget>, kHintCount> hints_;
};

}  // namespace launcher
