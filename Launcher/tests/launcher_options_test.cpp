// The options dialog driven through its real widgets on the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "display_mode_source.h"
#include "option_file_cases.h"
#include "options_dialog.h"
#include "picture_checks.h"
#include "scratch_folder.h"
#include "twips.h"
#include "widget_helpers.h"

namespace launcher {
namespace {

using testing::ChooseItem;
using testing::Click;
using testing::ClickBox;
using testing::Named;
using testing::ScratchFolder;
using testing::SlideTo;
using testing::TypeInto;

// Reads the whole file in binary mode, so "\r\n" pairs and high bytes come back unchanged. A file
// that cannot be opened yields the text "<missing>", which is what the tests compare against when
// a file must not exist.
std::string ReadBytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary mode writes the bytes exactly as given. The default open mode truncates any file already
// at that name, so each call replaces the whole content.
void WriteBytes(const char* name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

// The display reports 1280 x 1024 at several depths and rates.
FixedDisplayModes Display() {
    // There are seven reported modes but only four distinct sizes: 640 x 480 appears three times
    // and 1280 x 1024 twice. The second pair, 1600 x 1200, is not among the modes, yet the list
    // shows it after windowed mode is turned off.
    return FixedDisplayModes(
        {{640, 480}, {640, 480}, {800, 600}, {1280, 1024}, {640, 480}, {1280, 1024}, {1024, 768}},
        {1600, 1200});
}

// This is a plug-in file that is already present before the DirectX case runs. That case expects
// it unchanged afterwards, so OK must not rewrite it there.
const char* const kPreviousPluginFile = "width 1600\r\nheight 900\r\nfullscreen \"TRUE\"\r\n";

// Each case is one run of the OK test. It names the plug-in file to put in place first, lists the
// clicks to make, and gives the exact bytes both files must hold afterwards.
struct OkCase {
    const char* what;
    const char* pluginFileBefore;  // null: none
    std::function<void(OptionsDialog&)> clicks;
    std::string extension;
    std::string plugin;  // "<missing>" or the previous bytes when it must stay
    // What the read-back shows differently from the controls at OK: the values written
    // in place of empty ones.
    std::function<void(OptionSettings&)> readBackShows = [](OptionSettings&) {};
};

}  // namespace

// Every test function gets its own ScratchFolder, named after the function, in init(). The folder
// is dropped again in cleanup().
class OptionsDialogTest : public QObject {
    Q_OBJECT

  private:
    // This folder is held only for the duration of one test function.
    std::unique_ptr<ScratchFolder> folder_;
    // Every dialog opened by these tests takes its modes and desktop size from this one fixed
    // source.
    FixedDisplayModes display_ = Display();

    // This helper uses qFatal rather than QVERIFY. QVERIFY expands to a bare return, which cannot
    // compile inside a function that returns a value.
    std::unique_ptr<OptionsDialog> OpenDialog() {
        auto dialog = std::make_unique<OptionsDialog>(display_);
        dialog->ShowModal();
        if (!QTest::qWaitForWindowExposed(dialog.get())) qFatal("dialog not shown");
        return dialog;
    }

    // isVisibleTo asks about visibility relative to the dialog, so the check also works after OK
    // has hidden the dialog. The DirectX frame must be shown in every state.
    static void ShowsOnly(const OptionsDialog& d, bool openGl, bool custom, bool fixed) {
        QCOMPARE(Named<QFrame>(&d, "FrameOpenGLoptions")->isVisibleTo(&d), openGl);
        QCOMPARE(Named<QFrame>(&d, "FrameCustomRes")->isVisibleTo(&d), custom);
        QCOMPARE(Named<QFrame>(&d, "Frame2")->isVisibleTo(&d), fixed);
        QVERIFY(Named<QFrame>(&d, "FrameDXoptions")->isVisibleTo(&d));
    }

  private slots:
    // Putting the function name into the folder name keeps each test's files apart from the other
    // tests' files.
    void init() {
        folder_ = std::make_unique<ScratchFolder>(std::string("options_") + QTest::currentTestFunction());
    }
    void cleanup() { folder_.reset(); }

    void loadFillsTheModeListOncePerSizeAndStartsAsTheFormSays() {
        auto d = OpenDialog();
        auto* modes = Named<QComboBox>(d.get(), "lstModes");
        QStringList items;
        for (int i = 0; i < modes->count(); ++i) items << modes->itemText(i);
        // Duplicates are dropped and first-seen order is kept, without sorting. That is why 1024 x
        // 768 comes last although it is smaller than 1280 x 1024.
        QCOMPARE(items, QStringList({"640 x 480", "800 x 600", "1280 x 1024", "1024 x 768"}));
        QVERIFY(Named<QRadioButton>(d.get(), "OptionOpenGL")->isChecked());
        QVERIFY(Named<QRadioButton>(d.get(), "Option2")->isChecked());
        QVERIFY(Named<QRadioButton>(d.get(), "Option4")->isChecked());
        QVERIFY(Named<QCheckBox>(d.get(), "CheckUpscaledMode")->isChecked());
        // These are the slider ranges: 0 to 6 for Slider2 and 0 to 10 for Slider1. The record
        // values in the later tests are mapped onto these positions.
        QCOMPARE(Named<QSlider>(d.get(), "Slider2")->maximum(), 6);
        QCOMPARE(Named<QSlider>(d.get(), "Slider1")->maximum(), 10);
        // Without option files: full screen with the star box, both lists without a
        // selection, no mode text and so empty, locked size boxes. OK gives the empty values
        // the plug-in's start values and writes the rest as shown.
        QVERIFY(!Named<QCheckBox>(d.get(), "CheckWindowed")->isChecked());
        QVERIFY(Named<QCheckBox>(d.get(), "CheckStarBox")->isChecked());
        QCOMPARE(modes->currentText(), QString());
        QCOMPARE(Named<QComboBox>(d.get(), "maxAnisotropy")->currentIndex(), -1);
        QCOMPARE(Named<QComboBox>(d.get(), "FSAA")->currentIndex(), -1);
        QCOMPARE(Named<QLineEdit>(d.get(), "xRes")->text(), QString());
        QCOMPARE(Named<QLineEdit>(d.get(), "yRes")->text(), QString());
        QVERIFY(!Named<QLineEdit>(d.get(), "xRes")->isEnabled());
        // The dialog's state before any click must equal the shared fresh-dialog settings exactly.
        QVERIFY(d->Settings() == testing::FreshDialog());
        // Command1 is the OK button. It writes both files and hides the dialog.
        Click(Named<QPushButton>(d.get(), "Command1"));
        QVERIFY(!d->isVisible());
        QCOMPARE(ReadBytes("ts_options.cfg"), std::string(testing::kFreshDialogRecord));
        QCOMPARE(ReadBytes("tess_ogl.cfg"), std::string(testing::kFreshDialogPluginFile));
        // The dialog is hidden at this point, but ShowsOnly still checks the panel states relative
        // to it.
        ShowsOnly(*d, true, true, false);
        // This checks thirteen labels, named with the indices 0 to 12 in brackets.
        for (int i = 0; i <= 12; ++i)
            QVERIFY(d->findChild<QLabel*>(QStringLiteral("Label5(%1)").arg(i)) != nullptr);
    }

    void panelsFollowTheRendererAndTheOpenGlPanelCoversTheDepthChoice() {
        auto d = OpenDialog();
        auto* option7 = Named<QRadioButton>(d.get(), "Option7");
        auto* glPanel = Named<QFrame>(d.get(), "FrameOpenGLoptions");
        // This finds whichever widget is topmost at Option7's centre. A widget inside the OpenGL
        // panel there means the panel covers the depth choice.
        auto topmostAtOption7 = [&] { return d->childAt(option7->mapTo(d.get(), option7->rect().center())); };
        QVERIFY(glPanel->isAncestorOf(topmostAtOption7()));

        // Unticking upscaled mode swaps the custom-size frame for Frame2, the fixed sizes.
        ClickBox(Named<QCheckBox>(d.get(), "CheckUpscaledMode"));
        ShowsOnly(*d, true, false, true);
        // DirectX hides the OpenGL panel, which uncovers Option7 so that it can be clicked.
        ClickBox(Named<QRadioButton>(d.get(), "OptionDirectX"));
        ShowsOnly(*d, false, false, true);
        QCOMPARE(topmostAtOption7(), option7);
        ClickBox(option7);
        QVERIFY(option7->isChecked());
        ShowsOnly(*d, false, false, true);
        ClickBox(Named<QRadioButton>(d.get(), "OptionOpenGL"));
        ShowsOnly(*d, true, false, true);
        // Returning to OpenGL covers Option7 again, even though it stays checked.
        QVERIFY(glPanel->isAncestorOf(topmostAtOption7()));
        ClickBox(Named<QCheckBox>(d.get(), "CheckUpscaledMode"));
        ShowsOnly(*d, true, true, false);
    }

    void windowedModeAndTheModeListFillTheSizeBoxes() {
        auto d = OpenDialog();
        auto* modes = Named<QComboBox>(d.get(), "lstModes");
        auto* x = Named<QLineEdit>(d.get(), "xRes");
        auto* y = Named<QLineEdit>(d.get(), "yRes");
        auto* windowed = Named<QCheckBox>(d.get(), "CheckWindowed");
        // A fresh install starts full screen, the boxes locked.
        QVERIFY(!windowed->isChecked());
        QVERIFY(!x->isEnabled() && !y->isEnabled());

        // Choosing a mode fills both size boxes even while they are locked.
        QVERIFY(ChooseItem(modes, "1280 x 1024"));
        QCOMPARE(x->text() + "/" + y->text(), QString("1280/1024"));

        // Ticking windowed unlocks the boxes and keeps the size already in them.
        ClickBox(windowed);
        QVERIFY(x->isEnabled() && y->isEnabled());
        QCOMPARE(x->text(), QString("1280"));
        // A click selects the whole text, as selectedText shows. The keys typed next therefore
        // replace "1280" instead of adding to it.
        Click(x);
        QCoreApplication::processEvents();
        QCOMPARE(x->selectedText(), QString("1280"));
        QTest::keyClicks(x, "1111");
        QCOMPARE(x->text(), QString("1111"));

        // Leaving windowed mode puts the list back to the 1600 x 1200 desktop size of Display().
        // The boxes follow it and lock again.
        ClickBox(windowed);
        QCOMPARE(modes->currentText(), QString("1600 x 1200"));
        QCOMPARE(x->text() + "/" + y->text(), QString("1600/1200"));
        QVERIFY(!x->isEnabled() && !y->isEnabled());

        // A size typed without blanks is one word.
        modes->lineEdit()->setFocus();
        modes->lineEdit()->selectAll();
        QTest::keyClicks(modes->lineEdit(), "1280x1024");
        QCOMPARE(x->text(), QString("1600"));
        // A click on the renderer applies the typed text. With no blank in it, that text does not
        // split, so "1280x1024" lands in both boxes.
        ClickBox(Named<QRadioButton>(d.get(), "OptionOpenGL"));
        QCOMPARE(x->text() + "/" + y->text(), QString("1280x1024/1280x1024"));
    }

    void okWritesByteExactFilesThatReadBackIntoEveryControl() {
        // These are the plug-in bytes that the first case must produce. Every line ends in "\r\n"
        // and the booleans are written quoted.
        const std::string typicalGl =
            "width 1280\r\nheight 1024\r\nfullscreen \"TRUE\"\r\nfastScaling \"FALSE\"\r\nscaleBackground "
            "\"TRUE\"\r\n"
            "maxAnisotropy 4\r\nFSAASamples 0\r\nstarbox \"TRUE\"\r\ntreFileName \"TESS_OGL.tre\"\r\n";
        const OkCase cases[] = {
            {"OpenGL upscaled", nullptr,
             [](OptionsDialog& d) {
                 QVERIFY(ChooseItem(Named<QComboBox>(&d, "maxAnisotropy"), "4"));
                 QVERIFY(ChooseItem(Named<QComboBox>(&d, "FSAA"), "0"));
                 QVERIFY(ChooseItem(Named<QComboBox>(&d, "lstModes"), "1280 x 1024"));
                 SlideTo(Named<QSlider>(&d, "Slider2"), 3);
                 SlideTo(Named<QSlider>(&d, "Slider1"), 5);
                 ClickBox(Named<QCheckBox>(&d, "CheckEnableWebScore"));
                 TypeInto(Named<QLineEdit>(&d, "TextBoxQCRlogon"), "Ace Pilot");
             },
             "5,640,0,10000,275,0,1,\"Ace\xB0Pilot\"\r\n", typicalGl},
            {"OpenGL at a custom size, windowed", nullptr,
             [](OptionsDialog& d) {
                 ClickBox(Named<QCheckBox>(&d, "CheckWindowed"));
                 TypeInto(Named<QLineEdit>(&d, "xRes"), "1100");
                 TypeInto(Named<QLineEdit>(&d, "yRes"), "700");
                 ClickBox(Named<QCheckBox>(&d, "CheckStarBox"));
                 QVERIFY(ChooseItem(Named<QComboBox>(&d, "maxAnisotropy"), "16"));
                 QVERIFY(ChooseItem(Named<QComboBox>(&d, "FSAA"), "2"));
                 ClickBox(Named<QCheckBox>(&d, "Check1"));
                 ClickBox(Named<QCheckBox>(&d, "Check2"));
                 SlideTo(Named<QSlider>(&d, "Slider1"), 10);
                 TypeInto(Named<QLineEdit>(&d, "TextBoxQCRlogon"), "  Red Five ");
             },
             "5,640,1,2500,500,1,0,\"\xB0\xB0Red\xB0"
             "Five\xB0\"\r\n",
             "width 1100\r\nheight 700\r\nfullscreen \"FALSE\"\r\nfastScaling \"FALSE\"\r\nscaleBackground "
             "\"TRUE\"\r\n"
             "maxAnisotropy 16\r\nFSAASamples 2\r\nstarbox \"FALSE\"\r\ntreFileName \"TESS_OGL.tre\"\r\n"},
            {"DirectX 32-bit at 800x600", kPreviousPluginFile,
             [](OptionsDialog& d) {
                 ClickBox(Named<QRadioButton>(&d, "OptionDirectX"));
                 ClickBox(Named<QRadioButton>(&d, "Option7"));
                 ClickBox(Named<QRadioButton>(&d, "Option5"));
                 SlideTo(Named<QSlider>(&d, "Slider2"), 6);
             },
             "4,800,0,100000,50,0,0,\"\"\r\n", kPreviousPluginFile},
            {"OpenGL at the fixed 800x600, the lists as they start", nullptr,
             [](OptionsDialog& d) {
                 ClickBox(Named<QCheckBox>(&d, "CheckUpscaledMode"));
                 ClickBox(Named<QRadioButton>(&d, "Option5"));
             },
             "5,800,0,2500,50,0,0,\"\"\r\n",
             "width 800\r\nheight 600\r\nfullscreen \"TRUE\"\r\nfastScaling \"FALSE\"\r\nscaleBackground "
             "\"FALSE\"\r\n"
             "maxAnisotropy 4\r\nFSAASamples 0\r\nstarbox \"TRUE\"\r\ntreFileName \"TESS_OGL.tre\"\r\n",
             [](OptionSettings& s) {
                 s.xRes = "800";
                 s.yRes = "600";
                 s.maxAnisotropy = "4";
                 s.fsaa = "0";
             }},
        };
        // This index gives every case its own folder name. It is also used at 268 to pick out the
        // first case.
        int n = 0;
        for (const OkCase& c : cases) {
            ScratchFolder caseFolder(std::string("options_ok_") + std::to_string(n++));
            // The file is written into the case's fresh folder before the dialog opens, so the
            // dialog finds it on load.
            if (c.pluginFileBefore) WriteBytes("tess_ogl.cfg", c.pluginFileBefore);
            auto d = OpenDialog();
            c.clicks(*d);
            // A QVERIFY that fails inside the clicks returns only from the lambda. This check
            // stops the loop instead of clicking OK on a half-set dialog.
            if (QTest::currentTestFailed()) return;
            Click(Named<QPushButton>(d.get(), "Command1"));
            QVERIFY2(!d->isVisible(), c.what);
            QCOMPARE(ReadBytes("ts_options.cfg"), c.extension);
            QCOMPARE(ReadBytes("tess_ogl.cfg"), c.plugin);

            // These are the settings the controls held when OK was clicked, compared below with a
            // second dialog that reads the files just written.
            OptionSettings wrote = d->Settings();
            auto again = OpenDialog();
            OptionSettings read = again->Settings();
            // The mode text is copied across instead of compared, so only the values that were
            // written count.
            wrote.modeText = read.modeText;
            c.readBackShows(wrote);
            QVERIFY2(read == wrote, c.what);
            // n is already 1 after the first case's increment, so this line runs only for the "Ace
            // Pilot" case.
            if (n == 1)
                QCOMPARE(Named<QLineEdit>(again.get(), "TextBoxQCRlogon")->text(), QString("Ace Pilot"));
        }
    }

    void everyControlSitsOnTheCoresRow() {
        auto d = OpenDialog();
        // The layout table lists one row per control, and each row is checked against the live
        // widget of the same name.
        for (const ControlLayout& row : OptionsForm().controls) {
            auto* w = d->findChild<QWidget*>(QString::fromLatin1(row.name));
            QVERIFY2(w, row.name);
            // A row without a container belongs directly to the form named "Options".
            const QString container = QString::fromLatin1(row.container ? row.container : "Options");
            QVERIFY2(w->parentWidget() && w->parentWidget()->objectName() == container, row.name);
            // Captions may grow into free room to the right and down; the place's corner holds.
            QVERIFY2(w->pos() == TwipsRect(row).topLeft(), row.name);
            const QString caption = QString::fromUtf8(row.caption);
            // The caption is compared according to the widget's kind: button text, label text or
            // group-box title.
            if (auto* b = qobject_cast<QAbstractButton*>(w)) QCOMPARE(b->text(), caption);
            if (auto* l = qobject_cast<QLabel*>(w)) QCOMPARE(l->text(), caption);
            if (auto* g = qobject_cast<QGroupBox*>(w)) QCOMPARE(g->title(), caption);
            // A row with no tooltip expects an empty one.
            QCOMPARE(w->toolTip(), QString::fromUtf8(row.toolTip ? row.toolTip : ""));
        }
    }

    void theSharedTableOfChoicesGivesItsBytesAndReadsBack() {
        int n = 0;
        for (const testing::OptionFileCase& c : testing::OptionFileCases()) {
            ScratchFolder caseFolder(std::string("options_table_") + std::to_string(n++));
            auto d = OpenDialog();
            // After applying the settings, the panels are refreshed before the dialog's state is
            // compared back with the choices.
            d->ApplySettings(c.choices);
            d->RefreshPanels();
            QVERIFY2(d->Settings() == c.choices, c.what);
            Click(Named<QPushButton>(d.get(), "Command1"));
            QVERIFY2(!d->isVisible(), c.what);
            QCOMPARE(ReadBytes("ts_options.cfg"), c.extension);
            // A case with no plug-in bytes expects that no plug-in file is written at all.
            QCOMPARE(ReadBytes("tess_ogl.cfg"), std::string(c.plugin ? c.plugin : "<missing>"));
            auto again = OpenDialog();
            // The reopened dialog must show what ReadBackFromFiles gives for this case's files.
            QVERIFY2(again->Settings() == testing::ReadBackFromFiles(), c.what);
        }
    }

    void readBackTakesCapitalisedKeysAndTheNearestAsteroidPosition() {
        struct Case {
            int asteroidCount;
            int position;
        };
        // Each pair is a stored count and the slider position it must give. 275 gives 5 and 500
        // gives 10; both 72 and 600 give 0.
        const Case cases[] = {{275, 5}, {600, 0}, {72, 0}, {500, 10}};
        for (const Case& c : cases) {
            // The keys are upper case and the numbers carry leading zeros ("08", "02"). FULLSCREEN
            // is given unquoted.
            WriteBytes("tess_ogl.cfg",
                       "WIDTH 1280\r\nHEIGHT 1024\r\nFULLSCREEN TRUE\r\nSCALEBACKGROUND \"TRUE\"\r\n"
                       "MAXANISOTROPY 08\r\nFSAASAMPLES 02\r\nSTARBOX \"FALSE\"\r\n");
            WriteBytes("ts_options.cfg",
                       "5,640,0,25000," + std::to_string(c.asteroidCount) + ",0,1,\"Ace\xB0Pilot\"\r\n");
            auto d = OpenDialog();
            QCOMPARE(Named<QSlider>(d.get(), "Slider1")->value(), c.position);
            // The stored 25000 in the record puts Slider2 at position 4.
            QCOMPARE(Named<QSlider>(d.get(), "Slider2")->value(), 4);
            QVERIFY(Named<QCheckBox>(d.get(), "CheckWindowed")->isChecked());
            QVERIFY(Named<QLineEdit>(d.get(), "xRes")->isEnabled());
            QCOMPARE(Named<QLineEdit>(d.get(), "xRes")->text(), QString("1280"));
            QCOMPARE(Named<QLineEdit>(d.get(), "yRes")->text(), QString("1024"));
            QCOMPARE(Named<QComboBox>(d.get(), "lstModes")->currentText(), QString("1280 x 1024"));
            // "08" is taken as a number and selects the item "8".
            QCOMPARE(Named<QComboBox>(d.get(), "maxAnisotropy")->currentText(), QString("8"));
            // "02" is no item, so the list stays without a selection.
            QCOMPARE(Named<QComboBox>(d.get(), "FSAA")->currentIndex(), -1);
            QVERIFY(!Named<QCheckBox>(d.get(), "CheckStarBox")->isChecked());
            QVERIFY(Named<QCheckBox>(d.get(), "CheckEnableWebScore")->isChecked());
            QCOMPARE(Named<QLineEdit>(d.get(), "TextBoxQCRlogon")->text(), QString("Ace Pilot"));
        }
    }

    void aSizeThatIsNoNumberIsRefusedByName() {
        struct Case {
            const char* box;
            const char* typed;
            const char* named;  // in the message
        };
        const Case cases[] = {{"xRes", "1280x1024", "width \"1280x1024\""},
                              {"yRes", "768px", "height \"768px\""},
                              {"xRes", "0", "width \"0\""}};
        for (const Case& c : cases) {
            // A known record is written and the plug-in file removed first. This lets the checks
            // below prove that a refused OK wrote neither file.
            WriteBytes("ts_options.cfg", "5,640,0,2500,50,0,0,\"Old\"\r\n");
            QFile::remove("tess_ogl.cfg");
            auto d = OpenDialog();
            ClickBox(Named<QCheckBox>(d.get(), "CheckWindowed"));
            TypeInto(Named<QLineEdit>(d.get(), c.box), c.typed);
            Click(Named<QPushButton>(d.get(), "Command1"));
            // The refusal is a message box that is a child of the dialog, found by its object
            // name.
            auto* box = d->findChild<QMessageBox*>("SizeRefused");
            QVERIFY2(box && box->isVisible(), c.typed);
            // The message names the dimension and quotes the text that was typed. As the third
            // case shows, "0" is refused too.
            QVERIFY2(box->text().contains(c.named), qPrintable(box->text()));
            // The dialog stays open and keeps the typed text, so the user can correct it.
            QVERIFY(d->isVisible());
            QCOMPARE(ReadBytes("ts_options.cfg"), std::string("5,640,0,2500,50,0,0,\"Old\"\r\n"));
            QCOMPARE(ReadBytes("tess_ogl.cfg"), std::string("<missing>"));
            QCOMPARE(Named<QLineEdit>(d.get(), c.box)->text(), QString(c.typed));
            // The box is closed so that the next case starts without it.
            box->close();
        }
        // The same text is no size at all for the fixed sizes, which OK writes without it.
        auto d = OpenDialog();
        ClickBox(Named<QCheckBox>(d.get(), "CheckWindowed"));
        TypeInto(Named<QLineEdit>(d.get(), "xRes"), "1280x1024");
        ClickBox(Named<QCheckBox>(d.get(), "CheckUpscaledMode"));
        Click(Named<QPushButton>(d.get(), "Command1"));
        QVERIFY(!d->isVisible());
        // starts_with needs C++20. The fixed choice written here is 640 x 480.
        QVERIFY(ReadBytes("tess_ogl.cfg").starts_with("width 640\r\nheight 480\r\n"));
    }

    void aFailedWriteLeavesBothFilesAsTheyWereAndSaysSo() {
        const std::string plugin = "width 1600\r\nheight 900\r\n";
        const std::string record = "2,800,0,2500,50,0,0,\"\"\r\n";
        // A folder in a file's place makes its write fail: the new bytes cannot replace it.
        for (const char* blocked : {"tess_ogl.cfg", "ts_options.cfg"}) {
            ScratchFolder caseFolder(std::string("options_failed_") + blocked);
            WriteBytes("tess_ogl.cfg", plugin);
            WriteBytes("ts_options.cfg", record);
            // The file just written is removed so that a folder of the same name can take its
            // place.
            std::filesystem::remove(blocked);
            QVERIFY(std::filesystem::create_directory(blocked));
            auto d = OpenDialog();
            // These clicks give OK something to write.
            ClickBox(Named<QRadioButton>(d.get(), "OptionOpenGL"));
            ClickBox(Named<QCheckBox>(d.get(), "CheckStarBox"));
            Click(Named<QPushButton>(d.get(), "Command1"));
            auto* box = d->findChild<QMessageBox*>("WriteFailed");
            QVERIFY2(box && box->isVisible(), blocked);
            // The message must quote the blocked file's name and say that the settings were not
            // saved.
            QVERIFY2(box->text().contains(QString("\"%1\"").arg(blocked)) &&
                         box->text().contains("were not saved"),
                     qPrintable(box->text()));
            QVERIFY(d->isVisible());
            // The failed write must leave the blocking folder in place.
            QVERIFY(std::filesystem::is_directory(blocked));
            // The file that was not blocked keeps its old bytes, so a failure on either file
            // writes neither.
            if (std::string(blocked) != "tess_ogl.cfg") QCOMPARE(ReadBytes("tess_ogl.cfg"), plugin);
            if (std::string(blocked) != "ts_options.cfg") QCOMPARE(ReadBytes("ts_options.cfg"), record);
            box->close();
        }
    }

    void numbersWithADecimalPointAreReadBack() {
        // Every field carries ".0", and each must still be read as the whole number before the
        // point.
        WriteBytes("ts_options.cfg", "4.0,800.0,1.0,25000.0,275.0,1.0,1.0,\"Ace\xB0Pilot\"\r\n");
        auto d = OpenDialog();
        QVERIFY(Named<QRadioButton>(d.get(), "OptionDirectX")->isChecked());
        QVERIFY(Named<QRadioButton>(d.get(), "Option7")->isChecked());
        QVERIFY(Named<QRadioButton>(d.get(), "Option5")->isChecked());
        QVERIFY(Named<QCheckBox>(d.get(), "Check1")->isChecked());
        // 25000.0 reads as position 4, the same as 25000 does.
        QCOMPARE(Named<QSlider>(d.get(), "Slider2")->value(), 4);
        QCOMPARE(Named<QSlider>(d.get(), "Slider1")->value(), 5);
        QVERIFY(Named<QCheckBox>(d.get(), "Check2")->isChecked());
        QVERIFY(Named<QCheckBox>(d.get(), "CheckEnableWebScore")->isChecked());
    }

    void cancelRestoresOnlyTheDepthTheSizeAndACheckedFighterDistance() {
        struct Case {
            const char* saved;
            std::function<void(OptionsDialog&)> clicks;
            // These are the object names of the radio buttons that must be checked after closing.
            const char* depth;  // selected after Cancel
            const char* size;
            bool openGl;
            bool fighter;
        };
        // In the first case the fighter box was unticked when saved and ticked by the user, and it
        // stays ticked. In the second it was ticked when saved and unticked by the user, and
        // Cancel ticks it again.
        const Case cases[] = {
            {"2,800,0,2500,50,0,0,\"\"\r\n",
             [](OptionsDialog& d) {
                 ClickBox(Named<QRadioButton>(&d, "Option7"));
                 ClickBox(Named<QRadioButton>(&d, "Option6"));
                 ClickBox(Named<QCheckBox>(&d, "Check1"));
                 SlideTo(Named<QSlider>(&d, "Slider2"), 2);
                 TypeInto(Named<QLineEdit>(&d, "TextBoxQCRlogon"), "Kept");
                 ClickBox(Named<QRadioButton>(&d, "OptionOpenGL"));
             },
             "Option2", "Option5", true, true},
            {"5,1024,1,2500,50,0,0,\"\"\r\n",
             [](OptionsDialog& d) {
                 ClickBox(Named<QCheckBox>(&d, "CheckUpscaledMode"));
                 ClickBox(Named<QRadioButton>(&d, "OptionDirectX"));
                 ClickBox(Named<QRadioButton>(&d, "Option7"));
                 ClickBox(Named<QRadioButton>(&d, "Option4"));
                 ClickBox(Named<QCheckBox>(&d, "Check1"));
                 SlideTo(Named<QSlider>(&d, "Slider2"), 2);
                 TypeInto(Named<QLineEdit>(&d, "TextBoxQCRlogon"), "Kept");
             },
             "Option7", "Option6", false, true},
        };
        // Cancel, or the close box a window manager may draw anyway.
        for (bool byCloseBox : {false, true})
            for (const Case& c : cases) {
                WriteBytes("ts_options.cfg", c.saved);
                auto d = OpenDialog();
                c.clicks(*d);
                // Closing through the window must behave exactly like the Cancel button, Command2.
                if (byCloseBox)
                    d->close();
                else
                    Click(Named<QPushButton>(d.get(), "Command2"));
                QVERIFY(!d->isVisible());
                // The same dialog object is shown again, so the checks see what Cancel left in its
                // controls.
                d->ShowModal();
                QVERIFY(Named<QRadioButton>(d.get(), c.depth)->isChecked());
                QVERIFY(Named<QRadioButton>(d.get(), c.size)->isChecked());
                QCOMPARE(Named<QRadioButton>(d.get(), "OptionOpenGL")->isChecked(), c.openGl);
                QCOMPARE(Named<QCheckBox>(d.get(), "Check1")->isChecked(), c.fighter);
                QCOMPARE(Named<QSlider>(d.get(), "Slider2")->value(), 2);
                QCOMPARE(Named<QLineEdit>(d.get(), "TextBoxQCRlogon")->text(), QString("Kept"));
                // Cancel writes nothing: the record is byte-for-byte what was saved.
                QCOMPARE(ReadBytes("ts_options.cfg"), std::string(c.saved));
            }
    }

    void hintsOpenBelowTheirButtonsRightEdgesInLine() {
        struct Case {
            const char* button;
            const char* hint;
            bool directX;  // the depth panel is only reachable with DirectX chosen
            QPoint dialogAt;
            int top;        // below the dialog's top
            int rightEdge;  // right of the dialog's left
        };
        // 945 twips and 3135 twips; 1945 twips and 2415 twips.
        const Case cases[] = {
            {"ButtonHintOpenGL", "HintOpenGL", false, QPoint(200, 150), 63, 209},
            {"ButtonHint32bits", "Hint32bits", true, QPoint(200, 150), 130, 161},
            {"ButtonHintOpenGL", "HintOpenGL", false, QPoint(3000, 2000), 63, 209},
        };
        for (const Case& c : cases) {
            auto d = OpenDialog();
            d->move(c.dialogAt);
            if (c.directX) ClickBox(Named<QRadioButton>(d.get(), "OptionDirectX"));
            Click(Named<QPushButton>(d.get(), c.button));
            auto* hint = d->findChild<QWidget*>(c.hint);
            QVERIFY(hint && hint->isVisible());
            // The hint is modal above the dialog.
            QCOMPARE(QApplication::activeModalWidget(), hint);
            const QRect outer = hint->frameGeometry();
            QCOMPARE(outer.top(), d->frameGeometry().top() + c.top);
            // Left plus width gives the pixel just past the frame. QRect::right() would be one
            // less.
            QCOMPARE(outer.left() + outer.width(), d->frameGeometry().left() + c.rightEdge);

            // The QPointer turns null once the hint object is deleted. QTRY_VERIFY waits for that
            // deletion after close.
            QPointer<QWidget> closed = hint;
            hint->close();
            QTRY_VERIFY(closed.isNull());
            // A second click must open a hint again after the first one was destroyed.
            Click(Named<QPushButton>(d.get(), c.button));
            QVERIFY(d->findChild<QWidget*>(c.hint) && d->findChild<QWidget*>(c.hint)->isVisible());
            d->findChild<QWidget*>(c.hint)->close();
        }
    }

    // This uses the real display source instead of the fixed one, so only general properties can
    // be checked.
    void theSystemSourceAlwaysOffersAMode() {
        SystemDisplayModes system;
        const std::vector<DisplayMode> modes = system.Modes();
        QVERIFY(!modes.empty());
        // The count and first mode are logged, since they depend on the machine running the test.
        qInfo("display modes: %zu, first %d x %d", modes.size(), modes[0].width, modes[0].height);
        for (const DisplayMode& m : modes) QVERIFY(m.width > 0 && m.height > 0);
        // DesktopSize needs a widget, and a plain unshown one is enough for it.
        QWidget on;
        QVERIFY(system.DesktopSize(on).width > 0);
    }

    // The pictures of the dialog and its hints, as a person would look at them (and kept for
    // one): each form at its size, each hint's labels in their colours.
    void thePicturesShowTheFormsAtTheirSizesAndTheHintsInTheirColours() {
        WriteBytes("ts_options.cfg", "5,640,1,10000,275,1,1,\"Ace\xB0Pilot\"\r\n");
        WriteBytes("tess_ogl.cfg", "width 1280\r\nheight 1024\r\nmaxAnisotropy 4\r\nFSAASamples 0\r\n");
        auto d = OpenDialog();
        // LAUNCHER_SHOT_DIR is a macro supplied by the build.
        const std::filesystem::path dir = LAUNCHER_SHOT_DIR;
        // A QVERIFY failure here returns only from this lambda, not from the test.
        auto keep = [&](const QImage& picture, const std::string& file) {
            QVERIFY(picture.save(QString::fromStdString((dir / file).string())));
        };
        const QImage dialog = d->grab().toImage();
        // ClientSizeIs returns an empty string on a match and a description otherwise. It is
        // called a second time only to print that description.
        QVERIFY2(testing::ClientSizeIs(dialog, OptionsForm()).isEmpty(),
                 qPrintable(testing::ClientSizeIs(dialog, OptionsForm())));
        keep(dialog, "options_dialog.png");
        ClickBox(Named<QRadioButton>(d.get(), "OptionDirectX"));
        keep(d->grab().toImage(), "options_dialog_directx.png");
        for (const HintButtonRow& row : HintButtons()) {
            Click(Named<QPushButton>(d.get(), row.button));
            // The hint is found as the active modal widget rather than by name, and its name is
            // then checked against its form table.
            QWidget* hint = QApplication::activeModalWidget();
            QVERIFY2(hint && hint != d.get(), row.button);
            const FormLayout& form = HintForm(row.hint);
            QCOMPARE(hint->objectName(), QString::fromLatin1(form.name));
            const QImage picture = hint->grab().toImage();
            QVERIFY2(testing::ClientSizeIs(picture, form).isEmpty(),
                     qPrintable(testing::ClientSizeIs(picture, form)));
            // Like ClientSizeIs, an empty result means every label showed its expected colour.
            const QString colours = testing::LabelColoursShown(picture, hint, form);
            QVERIFY2(colours.isEmpty(), qPrintable(colours));
            // Each hint's picture file is named after the hint's object name.
            keep(picture, "hint_" + hint->objectName().toStdString() + ".png");
            hint->close();
        }
    }
};

}  // namespace launcher

QTEST_MAIN(launcher::OptionsDialogTest)
#include "launcher_options_test.moc"
