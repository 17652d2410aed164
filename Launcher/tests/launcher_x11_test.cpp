// The launcher's forms in a real X server under a real window manager (openbox, started
// by under_openbox.sh): where their outer frames land, what the window manager lets the
// user do with them, and what they look like on the screen.
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "caption_fit.h"
#include "display_mode_source.h"
#include "hint_windows.h"
#include "main_window.h"
#include "options_dialog.h"
#include "picture_checks.h"
#include "program_starter.h"
#include "scratch_folder.h"
#include "trouble.h"
#include "twips.h"
#include "uninst_confirm.h"
#include "widget_helpers.h"

namespace launcher {
namespace {

using testing::Click;
using testing::ClickBox;
using testing::Named;

// The same limit is used for every wait below on framing, placement and painting.
constexpr int kWaitMs = 5000;  // for the window manager; a healthy one takes milliseconds

// Returns null when Qt is not running on the X11 platform, which initTestCase checks first.
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// xcb allocates its replies with malloc, so they are released with std::free.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The second argument, 0, asks the server to create the atom if it does not exist yet. A failed
// reply gives XCB_ATOM_NONE.
xcb_atom_t Atom(const char* name) {
    xcb_connection_t* c = Connection();
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit values of a property of the form's client window.
std::vector<uint32_t> Cardinals(const QWidget* w, const char* property) {
    xcb_connection_t* c = Connection();
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, static_cast<xcb_window_t>(w->winId()), Atom(property),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                               nullptr),
        &std::free);
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // xcb_get_property_value_length counts bytes here, so dividing by 4 gives the number of 32-bit
    // values.
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

// The names of the actions the window manager allows on a client window.
QSet<QString> AllowedActions(const QWidget* w) {
    xcb_connection_t* c = Connection();
    QSet<QString> actions;
    for (uint32_t atom : Cardinals(w, "_NET_WM_ALLOWED_ACTIONS")) {
        Reply<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr),
                                           &std::free);
        if (n)
            actions << QString::fromLatin1(xcb_get_atom_name_name(n.get()),
                                           xcb_get_atom_name_name_length(n.get()));
    }
    return actions;
}

// Non-zero frame margins show that Qt has learned the size of the window manager's frame.
bool Framed(const QWidget* w) {
    return w->isVisible() && w->windowHandle() && !w->windowHandle()->frameMargins().isNull();
}

// Waits until the window manager has put its frame round the window and Qt knows it.
bool WaitFramed(const QWidget* w) {
    return QTest::qWaitFor([w] { return Framed(w); }, kWaitMs);
}

// The screen's full geometry is used, not its available part. For example, a 1280-wide screen and
// a 500-wide frame give a left edge of (1280 - 500) / 2 = 390.
QPoint ScreenCentreFor(const QSize& outer) {
    const QRect avail = QGuiApplication::primaryScreen()->geometry();
    return avail.topLeft() +
           QPoint((avail.width() - outer.width()) / 2, (avail.height() - outer.height()) / 2);
}

// Pixels of the screen under the window's outer frame, as the X server shows them.
QImage ScreenUnder(const QWidget* w) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, w->frameGeometry().x(), w->frameGeometry().y(), w->frameGeometry().width(),
                     w->frameGeometry().height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The share of the client area's pixels on the screen that equal the widget's own drawing.
double ShareLikeItsDrawing(QWidget* w, const QImage& screen) {
    const QImage own = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint offset = w->geometry().topLeft() - w->frameGeometry().topLeft();
    qint64 same = 0, all = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QPoint p = QPoint(x, y) + offset;
            if (!screen.rect().contains(p)) continue;
            ++all;
            same += screen.pixel(p) == own.pixel(x, y);
        }
    return all ? static_cast<double>(same) / static_cast<double>(all) : 0.0;
}

// Only every other pixel in each direction is sampled, a quarter of them.
int DistinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

}  // namespace

class X11Test : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<testing::ScratchFolder> folder_;
    // Both forms' mode lists hold two sizes, and the desktop is 1280 x 1024.
    FixedDisplayModes modes_{{{640, 480}, {1280, 1024}}, {1280, 1024}};
    DetachedStarter starter_;

    // Shows a form the way the launcher does and checks where its frame lands and stays.
    void CentredAndStill(QWidget* form, const std::function<void()>& show) {
        const int corrections = form->property("frameCorrections").toInt();
        show();
        QVERIFY2(WaitFramed(form), qPrintable(form->objectName()));
        QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry().topLeft(),
                                  ScreenCentreFor(form->frameGeometry().size()), kWaitMs);
        // Placed right before the window manager mapped it: no later move was needed.
        QTRY_VERIFY_WITH_TIMEOUT(!form->property("framePlacing").toBool(), kWaitMs);
        QCOMPARE(form->property("frameCorrections").toInt(), corrections);
        const QRect outer = form->frameGeometry();
        // The log line prints the frame's widths on the left, top, right and bottom, taken from
        // the difference between the client and outer rectangles.
        qInfo("%-14s outer %4d,%4d %3dx%3d, centre %d,%d, frame %d,%d,%d,%d", qPrintable(form->objectName()),
              outer.x(), outer.y(), outer.width(), outer.height(), outer.center().x(), outer.center().y(),
              form->geometry().left() - outer.left(), form->geometry().top() - outer.top(),
              outer.right() - form->geometry().right(), outer.bottom() - form->geometry().bottom());
    }

  private slots:
    void initTestCase() {
        // Everything below relies on xcb, so the run stops here on any other platform.
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY(Connection());
        const QScreen* s = QGuiApplication::primaryScreen();
        qInfo("screen %dx%d, logical DPI %.1f, physical DPI %.1f", s->size().width(), s->size().height(),
              s->logicalDotsPerInchY(), s->physicalDotsPerInchY());
    }
    void init() {
        folder_ =
            std::make_unique<testing::ScratchFolder>(std::string("x11_") + QTest::currentTestFunction());
    }
    void cleanup() { folder_.reset(); }

    void eachFormIsCentredWhenFirstShownAndAgainLater() {
        MainWindow main(starter_, modes_);
        // The form is returned to early if it failed, since the later forms are reached through
        // the main window.
        CentredAndStill(&main, [&] { main.show(); });
        if (QTest::currentTestFailed()) return;
        Click(Named<QPushButton>(&main, "Setupbutt"));
        OptionsDialog* options = main.Options();
        // Clicking Setupbutt has already shown the dialog, so nothing more is shown here.
        CentredAndStill(options, [] {});
        Click(Named<QPushButton>(options, "Command2"));
        QTRY_VERIFY(!options->isVisible());
        // For the second showing, the click itself is what shows the dialog.
        CentredAndStill(options, [&] { Click(Named<QPushButton>(&main, "Setupbutt")); });
        Click(Named<QPushButton>(options, "Command2"));

        Click(Named<QPushButton>(&main, "Command3"));
        Trouble* help = main.Help();
        CentredAndStill(help, [] {});
        Click(Named<QPushButton>(help, "Command1"));
        CentredAndStill(help, [&] { Click(Named<QPushButton>(&main, "Command3")); });
        Click(Named<QPushButton>(help, "Command1"));

        Click(Named<QPushButton>(&main, "Command1"));
        CentredAndStill(main.Confirm(), [] {});
        Click(Named<QPushButton>(main.Confirm(), "Command2"));
    }

    void eachHintsOuterFrameLiesBelowItsButton() {
        struct Case {
            const char* button;
            const char* hint;
            bool directX;
            // twips: the frame's place in the dialog and the button's in the frame
            int frameLeft, frameTop, buttonLeft, buttonTop;
        };
        // The twips values locate the hint button through its frame. Its hint's outer frame is
        // expected at 375 + 300 twips below the button's top, with its right edge 375 twips to the
        // right of the button's left.
        const Case cases[] = {
            {"ButtonHintOpenGL", "HintOpenGL", false, 120, 0, 2640, 270},
            {"ButtonHint32bits", "Hint32bits", true, 240, 720, 1800, 550},
            {"ButtonHintUpscaledMode", "HintUpscaledMode", false, 240, 840, 2400, 990},
            {"ButtonHintSoundSkip", "HintSoundSkip", false, 120, 5400, 4080, 240},
            {"ButtonShowScoreboardHelp", "HintWebScoreboard", false, 120, 6240, 4080, 240},
        };
        OptionsDialog dialog(modes_);
        dialog.ShowModal();
        QVERIFY(WaitFramed(&dialog));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.frameGeometry().topLeft(),
                                  ScreenCentreFor(dialog.frameGeometry().size()), kWaitMs);
        for (const Case& c : cases) {
            // Choosing the renderer shows the panel that holds the case's hint button.
            ClickBox(Named<QRadioButton>(&dialog, c.directX ? "OptionDirectX" : "OptionOpenGL"));
            Click(Named<QPushButton>(&dialog, c.button));
            auto* hint = dialog.findChild<QWidget*>(c.hint);
            QVERIFY2(hint && WaitFramed(hint), c.hint);
            const QPoint dialogOuter = dialog.frameGeometry().topLeft();
            // Each twips offset is converted on its own, so the rounding matches the sum of the
            // separately placed parts.
            const int top = dialogOuter.y() + Px(c.frameTop) + Px(c.buttonTop) + Px(375) + Px(300);
            const int right = dialogOuter.x() + Px(c.frameLeft) + Px(c.buttonLeft) + Px(375);
            QTRY_COMPARE_WITH_TIMEOUT(hint->frameGeometry().top(), top, kWaitMs);
            // Left plus width gives the pixel just past the frame.
            QCOMPARE(hint->frameGeometry().left() + hint->frameGeometry().width(), right);
            qInfo("%-18s outer %4d,%4d %3dx%3d  top = dialog %d + %d px, right = dialog %d + %d px", c.hint,
                  hint->frameGeometry().x(), hint->frameGeometry().y(), hint->frameGeometry().width(),
                  hint->frameGeometry().height(), dialogOuter.y(), top - dialogOuter.y(), dialogOuter.x(),
                  right - dialogOuter.x());
            // The hint's frame is the window manager's, so it is wider than the client.
            QVERIFY(hint->frameGeometry().width() >= hint->width());
            QPointer<QWidget> closing = hint;
            hint->close();
            QTRY_VERIFY(closing.isNull());
        }
    }

    void theWindowManagerIsToldWhatEachFormAllows() {
        MainWindow main(starter_, modes_);
        main.show();
        Click(Named<QPushButton>(&main, "Setupbutt"));
        OptionsDialog* options = main.Options();
        QVERIFY(WaitFramed(&main) && WaitFramed(options));
        Click(Named<QPushButton>(options, "ButtonHintSoundSkip"));
        QWidget* hint = options->findChild<QWidget*>("HintSoundSkip");
        QVERIFY(hint && WaitFramed(hint));
        struct Case {
            QWidget* form;
            // Motif functions and decorations: move 4, close 32; border 2, title 8, menu 16
            uint32_t functions, decorations;
        };
        // The main window may only be moved. The options dialog and the other forms allow nothing,
        // and the hint allows closing and also shows a window menu.
        std::vector<Case> cases = {{&main, 4, 2 | 8}, {options, 0, 2 | 8}, {hint, 32, 2 | 8 | 16}};
        auto check = [&](const Case& c) {
            const std::vector<uint32_t> motif = Cardinals(c.form, "_MOTIF_WM_HINTS");
            // A complete Motif hint holds five values. The first value, 3, marks both the
            // functions and the decorations as given.
            QCOMPARE(motif.size(), 5u);
            QCOMPARE(motif[0], 3u);  // functions and decorations given
            QCOMPARE(motif[1], c.functions);
            QCOMPARE(motif[2], c.decorations);
            // What openbox makes of them: no resizing or maximising anywhere, moving only
            // where allowed. (It keeps its close and minimise actions whatever the hints say.)
            const QSet<QString> allowed = AllowedActions(c.form);
            const QString what = c.form->objectName() + ": " + QStringList(allowed.values()).join(' ');
            qInfo("%s", qPrintable(what));
            // The window manager lists the change-desktop action, so an empty action list would
            // mean it never answered.
            QVERIFY2(allowed.contains("_NET_WM_ACTION_CHANGE_DESKTOP"), qPrintable(what));  // it did answer
            for (const char* never :
                 {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
                QVERIFY2(!allowed.contains(never), qPrintable(what));
            // Moving must be listed exactly when the move function bit is set.
            QVERIFY2(allowed.contains("_NET_WM_ACTION_MOVE") == ((c.functions & 4) != 0), qPrintable(what));
        };
        for (const Case& c : cases) {
            check(c);
            if (QTest::currentTestFailed()) return;
        }
        hint->close();
        Click(Named<QPushButton>(options, "Command2"));
        Click(Named<QPushButton>(&main, "Command3"));
        QVERIFY(WaitFramed(main.Help()));
        check({main.Help(), 0, 2 | 8});
        Click(Named<QPushButton>(main.Help(), "Command1"));
        Click(Named<QPushButton>(&main, "Command1"));
        QVERIFY(WaitFramed(main.Confirm()));
        check({main.Confirm(), 0, 2 | 8});
    }

    void captionsFitAtTheDpiTheServerReports() {
        MainWindow main(starter_, modes_);
        main.show();
        Click(Named<QPushButton>(&main, "Setupbutt"));
        OptionsDialog* options = main.Options();
        Click(Named<QPushButton>(options, "ButtonHintOpenGL"));
        // These are the three forms to check: the main window, the options dialog and one hint.
        for (QWidget* form : {static_cast<QWidget*>(&main), static_cast<QWidget*>(options),
                              options->findChild<QWidget*>("HintOpenGL")}) {
            QVERIFY(form && QTest::qWaitForWindowExposed(form));
            const QStringList clipped = testing::ClippedCaptions(form);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
        }
        options->findChild<QWidget*>("HintOpenGL")->close();
    }

    // What the server shows of each form, as a person would look at it (and kept for one):
    // each client area at its size, the title picture, the hint's label colours and the
    // help topic of each link clicked.
    void thePicturesTheServerShows() {
        const std::filesystem::path dir = LAUNCHER_SHOT_DIR;
        // The comparisons work one pixel for one pixel, so a scaled screen cannot be tested this
        // way.
        if (QGuiApplication::primaryScreen()->devicePixelRatio() != 1)
            QSKIP("pixels are compared one for one");
        // The client area on the screen, once the form is mapped and painted there; kept.
        auto shoot = [&](QWidget* form, const char* file) {
            QImage shot;
            // The lambda is called at once, so a failing QVERIFY returns only from it and shoot
            // can still return its picture.
            [&] {
                QVERIFY2(WaitFramed(form), file);
                QTRY_VERIFY_WITH_TIMEOUT(!form->property("framePlacing").toBool(), kWaitMs);
                QVERIFY(QTest::qWaitForWindowExposed(form));
                // Its own drawing, pixel for pixel but for a caret.
                QTRY_VERIFY_WITH_TIMEOUT((shot = ScreenUnder(form), ShareLikeItsDrawing(form, shot) > 0.995),
                                         kWaitMs);
                QCOMPARE(shot.size(), form->frameGeometry().size());
                // At least eight colours rules out a shot of a blank or unpainted window.
                QVERIFY2(DistinctColours(shot) >= 8, file);
                QVERIFY(shot.save(QString::fromStdString((dir / file).string())));
            }();
            // The frame is cut away, leaving only the client area for the layout checks.
            return shot.copy(
                QRect(form->geometry().topLeft() - form->frameGeometry().topLeft(), form->size()));
        };
        auto expectEmpty = [](const QString& wrong) { QVERIFY2(wrong.isEmpty(), qPrintable(wrong)); };
        MainWindow main(starter_, modes_);
        main.show();
        const QImage mainShot = shoot(&main, "x11_main_window.png");
        expectEmpty(testing::ClientSizeIs(mainShot, MainForm()));
        expectEmpty(testing::TitlePictureShown(mainShot, &main));

        Click(Named<QPushButton>(&main, "Setupbutt"));
        OptionsDialog* options = main.Options();
        expectEmpty(testing::ClientSizeIs(shoot(options, "x11_options_dialog.png"), OptionsForm()));
        ClickBox(Named<QRadioButton>(options, "OptionDirectX"));
        shoot(options, "x11_options_dialog_directx.png");
        Click(Named<QPushButton>(options, "ButtonHint32bits"));
        QWidget* hint = options->findChild<QWidget*>("Hint32bits");
        QVERIFY(hint);
        const QImage hintShot = shoot(hint, "x11_hint_Hint32bits.png");
        const FormLayout& hintForm = HintForm(HintId::ZBuffer32);
        expectEmpty(testing::ClientSizeIs(hintShot, hintForm));
        expectEmpty(testing::LabelColoursShown(hintShot, hint, hintForm));
        hint->close();
        Click(Named<QPushButton>(options, "Command2"));

        Click(Named<QPushButton>(&main, "Command3"));
        Trouble* help = main.Help();
        std::vector<QImage> afterClicks(HelpTopics().size()), references;
        // Topic 0 is clicked last. Each shot overwrites the same file, so the file kept shows
        // topic 0.
        for (std::size_t i : {1u, 2u, 3u, 4u, 0u}) {
            Click(Named<QLabel>(help, HelpTopics()[i].label));
            afterClicks[i] = shoot(help, "x11_help_viewer.png");
            if (QTest::currentTestFailed()) return;
        }
        // Each topic as a viewer of its own draws it with only that topic's frame shown.
        Trouble reference;
        for (const HelpTopic& shown : HelpTopics()) {
            for (const HelpTopic& t : HelpTopics())
                Named<QWidget>(&reference, t.frame)->setVisible(&t == &shown);
            references.push_back(reference.grab().toImage());
        }
        expectEmpty(testing::ClientSizeIs(afterClicks[0], TroubleForm()));
        // The shots and references are compared inside the rectangle of the topic frame.
        expectEmpty(testing::TopicsShown(afterClicks, references,
                                         Named<QWidget>(help, HelpTopics()[0].frame)->geometry()));
        Click(Named<QPushButton>(help, "Command1"));
    }
};

}  // namespace launcher

QTEST_MAIN(launcher::X11Test)
#include "launcher_x11_test.moc"
