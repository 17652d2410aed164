// Every caption of every form fits its control with the fonts installed here, at the
// DPI the platform reports (run again by ctest at other DPIs).
#include <QApplication>
#include <QFontInfo>
#include <QScreen>
#include <QTest>
#include <memory>

#include "caption_fit.h"
#include "display_mode_source.h"
#include "hint_windows.h"
#include "main_window.h"
#include "options_dialog.h"
#include "program_starter.h"
#include "scratch_folder.h"
#include "trouble.h"
#include "uninst_confirm.h"

namespace launcher {

// A Qt Test case that opens each launcher form and fails with the list from ClippedCaptions when
// any caption is clipped. It waits for each form to be exposed, so style and geometry are final
// before measuring. initTestCase logs the platform, DPI and the family that actually draws
// "Trebuchet MS", so a failure can be read against them. The forms checked are the main window,
// the options dialog before and after switching to the DirectX option, the help viewer, the
// uninstall confirmation and five hint forms.
class CaptionsTest : public QObject {
    Q_OBJECT

  private:
    // On failure QVERIFY returns from Fits at once and leaves the form shown.
    static void Fits(QWidget* form) {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QStringList clipped = testing::ClippedCaptions(form);
        QVERIFY2(clipped.isEmpty(), qPrintable(form->objectName() + ": " + clipped.join("; ")));
        form->hide();
    }

  private slots:
    void initTestCase() {
        const QScreen* s = QGuiApplication::primaryScreen();
        qInfo("platform %s, logical DPI %.1f, device pixel ratio %.2f",
              qPrintable(QGuiApplication::platformName()), s->logicalDotsPerInchY(), s->devicePixelRatio());
        const QFont trebuchet("Trebuchet MS");
        qInfo("\"Trebuchet MS\" is drawn with %s", qPrintable(QFontInfo(trebuchet).family()));
    }

    void everyFormsCaptionsFit() {
        testing::ScratchFolder folder("captions");
        DetachedStarter starter;
        // Fixed modes keep the options dialog's lists the same on every machine.
        FixedDisplayModes modes({{640, 480}, {1280, 1024}, {1920, 1080}}, {1920, 1080});
        MainWindow main(starter, modes);
        Fits(&main);
        OptionsDialog options(modes);
        Fits(&options);
        // The other panels: DirectX, and OpenGL with the fixed sizes.
        options.findChild<QAbstractButton*>("OptionDirectX")->setChecked(true);
        options.RefreshPanels();
        Fits(&options);
        Trouble help;
        Fits(&help);
        UninstConfirm confirm(starter);
        Fits(&confirm);
        for (HintId id : {HintId::OpenGL, HintId::ZBuffer32, HintId::UpscaledMode, HintId::SoundSkip,
                          HintId::WebScoreboard}) {
            std::unique_ptr<QWidget> hint(CreateHintForm(id, nullptr));
            // Without delete-on-close the unique_ptr is the form's only owner.
            hint->setAttribute(Qt::WA_DeleteOnClose, false);
            Fits(hint.get());
        }
    }
};

}  // namespace launcher

QTEST_MAIN(launcher::CaptionsTest)
#include "launcher_captions_test.moc"
