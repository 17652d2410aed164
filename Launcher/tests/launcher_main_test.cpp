// The main window, the uninstall confirmation and the help viewer, clicked on the
// offscreen platform; Play and Yes go through a recording starter or the real one.
#include "main_window.h"

#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "display_mode_source.h"
#include "options_dialog.h"
#include "picture_checks.h"
#include "program_starter.h"
#include "scratch_folder.h"
#include "trouble.h"
#include "uninst_confirm.h"
#include "widget_helpers.h"

namespace launcher {
namespace {

using testing::Click;
using testing::Named;
using testing::ScratchFolder;

class RecordingStarter : public ProgramStarter {
  public:
    // Every call is noted in calls; the answer is result, true unless a test changes it.
    bool Start(const QString& program, StartWindow window) override {
        calls.push_back({program, window});
        return result;
    }
    struct Call {
        QString program;
        StartWindow window;
    };
    std::vector<Call> calls;
    bool result = true;
};

// A stand-in for the game that notes the folder it was started in.
void WriteStandIn(const std::filesystem::path& path) {
    {
        std::ofstream out(path);
        // The script writes a temporary file and renames it, so the note appears whole and a
        // waiting test never reads half of it.
        out << "#!/bin/sh\npwd > started_in.tmp && mv started_in.tmp started_in.txt\n";
    }
    // owner_all gives the owner read, write and execute, so the script can be run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ScratchFolder> folder_;
    // Two modes, with 1024x768 as the current one.
    FixedDisplayModes modes_{{{800, 600}, {1024, 768}}, {1024, 768}};

    std::unique_ptr<MainWindow> Open(ProgramStarter& starter) {
        auto w = std::make_unique<MainWindow>(starter, modes_);
        w->show();
        // qFatal, because QVERIFY cannot be used in a function that returns a value.
        if (!QTest::qWaitForWindowExposed(w.get())) qFatal("main window not shown");
        return w;
    }

  private slots:
    void init() {
        // The test function's name keeps each test's folder apart.
        folder_ = std::make_unique<ScratchFolder>(std::string("main_") + QTest::currentTestFunction());
    }
    void cleanup() { folder_.reset(); }

    void playStartsTheGameAndEndsTheLauncher() {
        RecordingStarter starter;
        auto w = Open(starter);
        QSignalSpy ended(w.get(), &MainWindow::endRequested);
        Click(Named<QPushButton>(w.get(), "QVbutt"));
        // Exactly one start, of the game, with a normal focused window, and the launcher asks to
        // end.
        QCOMPARE(starter.calls.size(), 1u);
        QCOMPARE(starter.calls[0].program, QString("tessaral.exe"));
        QVERIFY(starter.calls[0].window == StartWindow::NormalWithFocus);
        QCOMPARE(ended.count(), 1);
    }

    void playWithoutTheGameSaysSoAndStaysOpen() {
        // The real starter finds no game here, so Start fails, the StartFailed box appears and the
        // launcher stays open.
        DetachedStarter starter;
        auto w = Open(starter);
        QSignalSpy ended(w.get(), &MainWindow::endRequested);
        Click(Named<QPushButton>(w.get(), "QVbutt"));
        auto* box = w->findChild<QMessageBox*>("StartFailed");
        QVERIFY(box && box->isVisible());
        QVERIFY(box->text().contains("tessaral.exe"));
        QCOMPARE(ended.count(), 0);
        box->close();
        QVERIFY(w->isVisible());
    }

    void playStartsTheStandInFromTheWorkingFolder() {
        for (const char* name : {"tessaral.exe", "TESSARAL.EXE"}) {
            ScratchFolder gameFolder(std::string("main_game_") + name);
            WriteStandIn(gameFolder.Path() / name);
            DetachedStarter starter;
            auto w = Open(starter);
            QSignalSpy ended(w.get(), &MainWindow::endRequested);
            Click(Named<QPushButton>(w.get(), "QVbutt"));
            QCOMPARE(ended.count(), 1);
            QVERIFY(w->findChild<QMessageBox*>() == nullptr);
            const std::filesystem::path note = gameFolder.Path() / "started_in.txt";
            // The detached script runs on its own, so the note is awaited for up to 10 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(note), 10000);
            std::ifstream in(note);
            std::string folder;
            std::getline(in, folder);
            // Canonical paths compare equal through symbolic links.
            QCOMPARE(std::filesystem::canonical(folder), std::filesystem::canonical(gameFolder.Path()));
        }
    }

    void uninstallAsksWithoutBlockingAndYesStartsTheUninstaller() {
        RecordingStarter starter;
        auto w = Open(starter);
        QSignalSpy ended(w.get(), &MainWindow::endRequested);
        auto* uninstall = Named<QPushButton>(w.get(), "Command1");

        Click(uninstall);
        UninstConfirm* confirm = w->Confirm();
        QVERIFY(confirm && confirm->isVisible());
        // No active modal widget shows the confirmation is modeless.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        Click(uninstall);
        // A second click on Uninstall reuses the same confirmation.
        QCOMPARE(w->Confirm(), confirm);
        Click(Named<QPushButton>(confirm, "Command2"));
        QVERIFY(!confirm->isVisible());
        QVERIFY(starter.calls.empty());

        Click(uninstall);
        Click(Named<QPushButton>(confirm, "Command1"));
        QVERIFY(!confirm->isVisible());
        QCOMPARE(starter.calls.size(), 1u);
        QCOMPARE(starter.calls[0].program, QString("Tessaral_uninst.exe"));
        QVERIFY(starter.calls[0].window == StartWindow::MinimisedWithFocus);
        QVERIFY(w->isVisible());
        QCOMPARE(ended.count(), 0);

        // From here Start fails, so Yes must show the warning and keep the launcher open.
        starter.result = false;
        Click(uninstall);
        Click(Named<QPushButton>(confirm, "Command1"));
        auto* box = w->findChild<QMessageBox*>("StartFailed");
        QVERIFY(box && box->text().contains("Tessaral_uninst.exe"));
        box->close();
        QCOMPARE(ended.count(), 0);

        // The main window's Command2 is what ends the launcher here.
        Click(Named<QPushButton>(w.get(), "Command2"));
        QCOMPARE(ended.count(), 1);
    }

    void helpIsModalAndReopensOnTheLastTopic() {
        RecordingStarter starter;
        auto w = Open(starter);
        Click(Named<QPushButton>(w.get(), "Command3"));
        Trouble* help = w->Help();
        QVERIFY(help && help->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), help);

        // frames and labels pair by index: clicking labels[i] must show only frames[i].
        const char* frames[] = {"RunningFrame", "QCRFrame", "OptionsFrame", "SimFrame", "TroubleFrame"};
        const char* labels[] = {"RunningLabel", "QCRLabel", "Options", "SimLabel", "TroubleLabel"};
        auto shown = [&] {
            QStringList visible;
            for (const char* f : frames)
                if (Named<QGroupBox>(help, f)->isVisibleTo(help)) visible << f;
            return visible;
        };
        QCOMPARE(shown(), QStringList{"RunningFrame"});
        for (int i = 0; i < 5; ++i) {
            Click(Named<QLabel>(help, labels[i]));
            QCOMPARE(shown(), QStringList{frames[i]});
        }
        Click(Named<QLabel>(help, "QCRLabel"));
        auto* qcrText = Named<QPlainTextEdit>(help, "Text2");
        const QString before = qcrText->toPlainText();
        QVERIFY(before.contains("QCR room"));
        // Read-only text ignores the typed keys, so the text is unchanged.
        Click(qcrText->viewport());
        QTest::keyClicks(qcrText, "typed");
        QCOMPARE(qcrText->toPlainText(), before);

        Click(Named<QLabel>(help, "TroubleLabel"));
        Click(Named<QPushButton>(help, "Command1"));
        QVERIFY(!help->isVisible());
        Click(Named<QPushButton>(w.get(), "Command3"));
        // Reopening gives the same viewer, still on the last topic chosen.
        QCOMPARE(w->Help(), help);
        QCOMPARE(shown(), QStringList{"TroubleFrame"});
        Click(Named<QPushButton>(help, "Command1"));
    }

    void optionsOpenModallyAndBlockTheMainWindow() {
        RecordingStarter starter;
        auto w = Open(starter);
        QSignalSpy ended(w.get(), &MainWindow::endRequested);
        QCOMPARE(w->Options(), nullptr);
        Click(Named<QPushButton>(w.get(), "Setupbutt"));
        OptionsDialog* options = w->Options();
        QVERIFY(options && options->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), options);

        // A click that reaches the main window through the window system is refused.
        auto* play = Named<QPushButton>(w.get(), "QVbutt");
        // Clicking the window handle goes through Qt's window-level delivery, where modality
        // refuses it.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, play->geometry().center());
        QVERIFY(starter.calls.empty());

        Click(Named<QPushButton>(options, "Command2"));
        QVERIFY(!options->isVisible());
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, play->geometry().center());
        // With options closed, the same click starts the game and ends the launcher.
        QCOMPARE(starter.calls.size(), 1u);
        QCOMPARE(ended.count(), 1);
    }

    void closingTheWindowEndsTheLauncher() {
        RecordingStarter starter;
        auto w = Open(starter);
        QSignalSpy ended(w.get(), &MainWindow::endRequested);
        // Closing the window must emit endRequested once.
        w->close();
        QCOMPARE(ended.count(), 1);
    }

    // The pictures of the forms, as a person would look at them (and kept for one).
    void thePicturesShowEachFormAtItsSizeTheTitleAndTheChosenTopic() {
        RecordingStarter starter;
        auto w = Open(starter);
        const std::filesystem::path dir = LAUNCHER_SHOT_DIR;
        auto keep = [&](const QImage& picture, const char* file) {
            QVERIFY(picture.save(QString::fromStdString((dir / file).string())));
        };
        const QImage main = w->grab().toImage();
        QVERIFY2(testing::ClientSizeIs(main, MainForm()).isEmpty(),
                 qPrintable(testing::ClientSizeIs(main, MainForm())));
        QVERIFY2(testing::TitlePictureShown(main, w.get()).isEmpty(),
                 qPrintable(testing::TitlePictureShown(main, w.get())));
        keep(main, "main_window.png");

        Click(Named<QPushButton>(w.get(), "Command3"));
        Trouble* help = w->Help();
        QVERIFY(help && help->isVisible());
        // Each topic as a viewer of its own draws it with only that topic's frame shown.
        Trouble reference;
        std::vector<QImage> references, afterClicks;
        for (const HelpTopic& shown : HelpTopics()) {
            for (const HelpTopic& t : HelpTopics())
                Named<QGroupBox>(&reference, t.frame)->setVisible(&t == &shown);
            references.push_back(reference.grab().toImage());
        }
        // Clicked in an order of their own, so that no topic is the one shown before.
        for (std::size_t i : {1u, 2u, 3u, 4u, 0u}) {
            Click(Named<QLabel>(help, HelpTopics()[i].label));
            afterClicks.resize(HelpTopics().size());
            afterClicks[i] = help->grab().toImage();
        }
        // Topic 0, clicked last, gives the viewer's final picture.
        const QImage viewer = afterClicks[0];
        QVERIFY2(testing::ClientSizeIs(viewer, TroubleForm()).isEmpty(),
                 qPrintable(testing::ClientSizeIs(viewer, TroubleForm())));
        // The pictures are compared inside the first frame's rectangle.
        const QRect place = Named<QGroupBox>(help, "RunningFrame")->geometry();
        const QString topics = testing::TopicsShown(afterClicks, references, place);
        QVERIFY2(topics.isEmpty(), qPrintable(topics));
        keep(viewer, "help_viewer.png");
        Click(Named<QPushButton>(help, "Command1"));

        Click(Named<QPushButton>(w.get(), "Command1"));
        const QImage confirm = w->Confirm()->grab().toImage();
        QVERIFY2(testing::ClientSizeIs(confirm, UninstConfirmForm()).isEmpty(),
                 qPrintable(testing::ClientSizeIs(confirm, UninstConfirmForm())));
        keep(confirm, "uninstall_confirm.png");
    }
};

}  // namespace launcher

QTEST_MAIN(launcher::MainWindowTest)
#include "launcher_main_test.moc"
