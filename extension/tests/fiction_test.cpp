// Fiction texts: file names, loading from archives and loose files, the held text, the
// frame hook and the four script operations, entered through the simulated host.
#include "fiction.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "archives.h"
#include "attach.h"
#include "font_override.h"
#include "host/image.h"
#include "score_display.h"
#include "host/addresses.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "support/archive_writer.h"
#include "support/glyph_recorder.h"
#include "text_fonts.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using sim::SimHost;
using testing::ArchiveWriter;
using testing::GlyphRecorder;
using testing::TempGameFolder;

// Exercises the fiction text feature through the simulated host. It covers how a number becomes a
// file name and how the text is sought in registered archives before the loose file. It also
// covers how a loaded text is held and reused, and how the frame hook and the script operation
// hook behave. Script operations enter at the dispatch site with the operation's hash in EAX and
// an argument list at EDI. Their arguments are evaluated through a host routine that the fixture
// answers from argValues, and a pass runs the frame hook and returns the text the GlyphRecorder
// saw drawn.
constexpr Addr kVm = 0x5e0000;
constexpr Addr kArgList = 0x5e1000;
constexpr Addr kDrawRecord = 0x5e2000;  // the host record at EDI in the frame hook
constexpr uint32_t kRefBase = 0xA000;   // argument k's reference is kRefBase + k

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite and test names together give each test its own game folder.
    return std::string(info->test_suite_name()) + "_" + info->name();
}

class FictionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAttachState();
        ResetArchiveRegistry();
        ResetTextState();
        ResetFiction();
        // The screen is seeded as 640 by 480, and the text box coordinates checked below scale to
        // this size.
        sim.Mem().Seed32(host::HostScreenWidth, 640);
        sim.Mem().Seed32(host::HostScreenHeight, 480);
        sim.Mem().Seed(0x493349, {0x83, 0x7F, 0x54, 0xFF, 0x0F, 0x84});  // cmp dword [edi+54h], -1; je
        sim.Mem().Seed(0x485015, {0x3D, 0x00, 0xE2, 0x3C, 0x19, 0x0F});  // cmp eax, 193ce200h; je
        InstallFictionHooks();
        // The text box: the whole screen.
        TextBox = {0, 0, 640, 480};
        // A reference of kRefBase + k yields argValues[k-1]; any other reference, or a k past the
        // list, yields 0. Every reference is recorded in the order it is asked for.
        sim.Routine(host::routine::HostEvalScriptArg).SetCallback([this](const sim::SimCall& c, HostFrame&) {
            evaluated.push_back(c.args[0]);
            const uint32_t k = c.args[0] - kRefBase;
            return k >= 1 && k <= argValues.size() ? static_cast<uint32_t>(argValues[k - 1]) : 0u;
        });
    }
    void TearDown() override {
        ResetFiction();
        ResetArchiveRegistry();
        ResetTextState();
    }

    // A script operation with its argument values (argument 1 first).
    sim::RunResult RunOp(uint32_t hash, std::vector<int32_t> args) {
        argValues = std::move(args);
        evaluated.clear();
        // Argument k's reference sits at kArgList + 4k for k from 1 to 4, and offset 0 of the list
        // is not used.
        for (uint32_t k = 1; k <= 4; ++k) sim.Mem().Seed32(kArgList + 4 * k, kRefBase + k);
        HostFrame f = SimHost::NewFrame();
        f.eax = hash;
        f.ebx = kVm;
        f.edi = kArgList;
        f.esi = 0x1234;
        return sim.Run(0x485015, f);
    }
    void Show(int32_t number) {
        auto r = RunOp(kOpShowFiction, {number});
        // 0x4853a7 is where dispatch continues after an operation it handled.
        ASSERT_EQ(r.continuation, 0x4853a7u);
    }
    // One pass of the host through its screen drawing; the text drawn in it.
    std::string Pass() {
        // The recorder is cleared first, so the returned text is only what this pass drew.
        rec.Clear();
        HostFrame f = SimHost::NewFrame();
        f.edi = kDrawRecord;
        sim.Run(0x493349, f);
        return rec.Text();
    }

    SimHost sim;
    // rec is built from sim, so sim must stay declared above it.
    GlyphRecorder rec{sim};
    TempGameFolder folder{TestName()};
    std::vector<int32_t> argValues;
    std::vector<uint32_t> evaluated;
};

TEST_F(FictionTest, FileNamesHaveEightDigitsWithTheSign) {
    struct Case {
        int32_t number;
        const char* name;
    };
    const Case cases[] = {{7, "fiction\\00000007.txt"},
                          {0, "fiction\\00000000.txt"},
                          {123456789, "fiction\\123456789.txt"},
                          {-5, "fiction\\-0000005.txt"},
                          {INT_MIN, "fiction\\-2147483648.txt"}};
    // The eight characters include the sign, so -5 becomes -0000005; numbers that need more are
    // written in full, as 123456789 and INT_MIN show.
    for (const Case& c : cases) EXPECT_EQ(FictionFileName(c.number), c.name);
}

TEST_F(FictionTest, HeldTextIsShownAgainWithoutReading) {
    folder.WriteFile("fiction\\00000005.txt", "ab");
    Show(5);
    EXPECT_EQ(Pass(), "ab");

    // The file changes on disk: neither hiding nor showing the same number reads it.
    folder.WriteFile("fiction\\00000005.txt", "zz");
    // Showing -1 hides the text but keeps it held, so showing 5 again reuses "ab" even though the
    // file now says "zz".
    Show(-1);
    EXPECT_EQ(Pass(), "");
    ASSERT_NE(HeldFictionText(), nullptr);
    EXPECT_STREQ(HeldFictionText(), "ab");
    Show(5);
    EXPECT_EQ(Pass(), "ab");
    EXPECT_EQ(LoadedFictionNumber, 5);
}

TEST_F(FictionTest, AnotherNumberReplacesTheHeldText) {
    folder.WriteFile("fiction\\00000005.txt", "ab");
    folder.WriteFile("fiction\\00000006.txt", "cd");
    Show(5);
    EXPECT_EQ(Pass(), "ab");
    Show(6);
    EXPECT_EQ(Pass(), "cd");
    EXPECT_EQ(LoadedFictionNumber, 6);
    // 5's text was let go: showing it again reads the file as it is now.
    folder.WriteFile("fiction\\00000005.txt", "zz");
    Show(5);
    EXPECT_EQ(Pass(), "zz");
}

TEST_F(FictionTest, NegativeNumbersNameTheirOwnFile) {
    folder.WriteFile("fiction\\-0000005.txt", "neg");
    Show(-5);
    EXPECT_EQ(Pass(), "neg");
}

TEST_F(FictionTest, ArchivesComeBeforeTheLooseFileAndMissingArchivesArePassedOver) {
    // The member names differ in case from the name asked for, so matching ignores case; here
    // a.tre is searched before b.tre.
    ArchiveWriter().Add("other.txt", "x").Add("FICTION\\00000007.TXT", "first").Write(folder.Path() / "a.tre");
    ArchiveWriter().Add("fiction\\00000007.txt", "second").Write(folder.Path() / "b.tre");
    folder.WriteFile("fiction\\00000007.txt", "loose");
    ASSERT_TRUE(RegisterArchive("a.tre", 0));
    ASSERT_TRUE(RegisterArchive("b.tre", 5));

    struct Step {
        const char* removeFirst;
        const char* text;
    };
    const Step steps[] = {{nullptr, "first"}, {"a.tre", "second"}, {"b.tre", "loose"}};
    for (const Step& s : steps) {
        // Each step deletes one more source: removing a.tre falls back to b.tre, and removing
        // b.tre falls back to the loose file.
        if (s.removeFirst) std::filesystem::remove(folder.Path() / s.removeFirst);
        const auto text = LoadFictionText(7);
        ASSERT_TRUE(text.has_value()) << s.text;
        EXPECT_EQ(*text, s.text);
    }
    std::filesystem::remove(folder.Path() / "fiction" / "00000007.txt");
    // With no source left, no text is returned.
    EXPECT_FALSE(LoadFictionText(7).has_value());
}

TEST_F(FictionTest, MembersAreReadWithinTheirSizeAndTheArchive) {
    // Bytes after each member must never be read as part of it.
    ArchiveWriter().Add("fiction\\00000001.txt", "one").Add("fiction\\00000002.txt", "").Write(
        folder.Path() / "a.tre", "XYZ");
    // A directory that claims far more than the archive holds.
    std::string damaged = ArchiveWriter().Add("fiction\\00000003.txt", "three").Bytes();
    // The patched directory field claims 0x7fffffff bytes, yet the member still reads back as
    // exactly "three".
    ArchiveWriter::Put32(damaged, 16 + 4, 0x7fffffff);
    ArchiveWriter::WriteFileBytes(folder.Path() / "b.tre", damaged);
    ASSERT_TRUE(RegisterArchive("a.tre", 0));
    ASSERT_TRUE(RegisterArchive("b.tre", 0));

    // The "XYZ" written after a.tre's members is not part of member 1.
    EXPECT_EQ(LoadFictionText(1), std::optional<std::string>("one"));
    EXPECT_EQ(LoadFictionText(3), std::optional<std::string>("three"));

    // An empty member is a text: held, and nothing is drawn.
    Show(2);
    EXPECT_EQ(Pass(), "");
    EXPECT_EQ(LoadedFictionNumber, 2);
    ASSERT_NE(HeldFictionText(), nullptr);
    EXPECT_STREQ(HeldFictionText(), "");
}

TEST_F(FictionTest, MissingTextIsLookedForOnEveryPass) {
    Show(9);
    EXPECT_EQ(Pass(), "");
    // -1 means no text is loaded; the file written next is picked up on the following pass without
    // another show.
    EXPECT_EQ(LoadedFictionNumber, -1);
    folder.WriteFile("fiction\\00000009.txt", "late");
    EXPECT_EQ(Pass(), "late");
    EXPECT_EQ(LoadedFictionNumber, 9);
}

TEST_F(FictionTest, FolderInPlaceOfTheTextIsAMissingText) {
    // A directory at the text's path gives no text and throws nothing.
    std::filesystem::create_directories(folder.Path() / "fiction" / "00000004.txt");
    Show(4);
    std::string shown;
    EXPECT_NO_THROW(shown = Pass());
    EXPECT_EQ(shown, "");
    EXPECT_EQ(LoadedFictionNumber, -1);
}

TEST_F(FictionTest, FrameHookCreatesFontsAndContinuesByTheHostsCompare) {
    struct Case {
        uint32_t field;
        uint32_t continuation;
        bool zf;
    };
    // A field of -1 takes the host's equal branch at 0x4933cc with ZF set; other values continue
    // at the site plus six.
    const Case cases[] = {{0xFFFFFFFF, 0x4933cc, true}, {0, 0x49334f, false}, {5, 0x49334f, false}};
    for (const Case& c : cases) {
        sim.Mem().Seed32(kDrawRecord + 0x54, c.field);
        HostFrame f = SimHost::NewFrame();
        f.eax = 1, f.ecx = 2, f.edx = 3, f.ebx = 4, f.esi = 5;
        f.edi = kDrawRecord;
        const auto r = sim.Run(0x493349, f);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.continuation, c.continuation) << c.field;
        EXPECT_EQ(r.after.zf, c.zf) << c.field;
        // The hook leaves every register as it found it.
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {});
    }
    // The first pass created the fonts, with nothing to show.
    EXPECT_EQ(fontsCreated, 1);
    EXPECT_EQ(rec.fonts.size(), 10u);
    EXPECT_TRUE(rec.draws.empty());
}

TEST_F(FictionTest, OperationsEvaluateTheirArgumentsInTheirOrder) {
    struct Case {
        const char* name;
        uint32_t hash;
        std::vector<int32_t> args;
        std::vector<uint32_t> order;  // argument numbers as evaluated
    };
    const Case cases[] = {
        {"show", kOpShowFiction, {5}, {1}},
        {"variable", kOpSetTextVariable, {3, -9}, {1, 2}},
        {"variable slot 12", kOpSetTextVariable, {12, 77}, {1, 2}},
        {"box", kOpSetTextBox, {100, 200, 900, 800}, {4, 3, 2, 1}},
        {"fixed position", kOpSetFixedTextPosition, {7, 8, 800}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        const auto r = RunOp(c.hash, c.args);
        EXPECT_EQ(r.continuation, 0x4853a7u) << c.name;
        std::vector<uint32_t> order;
        for (uint32_t ref : evaluated) order.push_back(ref - kRefBase);
        // Box arguments are evaluated from 4 down to 1 and fixed positions from 3 down to 1, while
        // show and variable go from 1 up.
        EXPECT_EQ(order, c.order) << c.name;
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {});
    }
    EXPECT_EQ(FictionNumber, 5);
    // Slot 3 receives -9; slot 12 is beyond the ten variables and changes nothing, as the
    // whole-array check shows.
    EXPECT_EQ(TextVariables[3], -9);
    EXPECT_EQ(TextVariables, (std::array<int32_t, 10>{0, 0, 0, -9, 0, 0, 0, 0, 0, 0}));
    // Box values are thousandths of the 640×480 screen: 100 gives 64, 200 gives 96, 900 gives 576
    // and 800 gives 384, each within one pixel.
    EXPECT_NEAR(TextBox.left, 64, 1);
    EXPECT_NEAR(TextBox.top, 96, 1);
    EXPECT_NEAR(TextBox.right, 576, 1);
    EXPECT_NEAR(TextBox.bottom, 384, 1);
    EXPECT_EQ(FixedTextPositions.at[1].x, 7);
    EXPECT_EQ(FixedTextPositions.at[1].y, 8);
}

TEST_F(FictionTest, OtherOperationsGoBackToTheHostsChain) {
    struct Case {
        uint32_t hash;
        uint32_t continuation;
        bool zf;
    };
    // 0x193ce200 is the value the covered compare tests, so that hash follows the equal branch to
    // 0x48504f with ZF set; any other hash goes on to 0x485074.
    const Case cases[] = {{0x193ce200, 0x48504f, true}, {0x12345608, 0x485074, false}, {0, 0x485074, false}};
    for (const Case& c : cases) {
        const auto r = RunOp(c.hash, {1, 2, 3, 4});
        EXPECT_EQ(r.continuation, c.continuation) << std::hex << c.hash;
        EXPECT_EQ(r.after.zf, c.zf);
        // Unhandled hashes evaluate no argument and leave FictionNumber alone, so it is still -1
        // after the loop.
        EXPECT_TRUE(evaluated.empty());
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {});
    }
    EXPECT_EQ(FictionNumber, -1);
}

TEST_F(FictionTest, AttachWritesTheTextHooksAndHidesTheText) {
    FictionNumber = 3;
    ResetAttachState();
    // Attaching hides any shown text by setting FictionNumber back to -1.
    RunAttachWork();
    EXPECT_EQ(FictionNumber, -1);
    struct Site {
        Addr site;
        PatchForm form;
        host::Handler handler;
    };
    const Site sites[] = {{0x493349, PatchForm::PushRet, &FictionFrameHook},
                          {0x485015, PatchForm::PushRet, &FictionOpcodeDispatch},
                          {0x449250, PatchForm::Entry, &FontOverrideHook},
                          {0x40f8de, PatchForm::PushRet, &ScoreBreakdownHook}};
    // Each site must decode as the expected patch form, pointing at its handler's address in the
    // image.
    for (const Site& s : sites) {
        const auto d = sim.Decode(s.site);
        ASSERT_TRUE(d.has_value()) << std::hex << s.site;
        EXPECT_EQ(d->form, s.form);
        EXPECT_EQ(d->handler, host::Image().AddressOf(s.handler));
    }
    // With every patch in place, the first pass creates the fonts through the entry hook.
    folder.WriteFile("fiction\\00000001.txt", "#1ok");
    Show(1);
    // The leading "#1" is not drawn: the text shown is "ok", and its first draw uses font handle
    // 1.
    EXPECT_EQ(Pass(), "ok");
    ASSERT_EQ(rec.fonts.size(), 10u);
    EXPECT_EQ(rec.fonts[9].name, "mikity22");
    EXPECT_EQ(rec.draws[0].font, GlyphRecorder::FontHandle(1));
}

}  // namespace
}  // namespace tess
