// The archive format, the registry and start-up, on real archive files in a private
// game folder.
#include "archives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "folder_filter.h"
#include "host/addresses.h"
#include "host/image.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "score_texts.h"
#include "support/archive_writer.h"
#include "support/startup_state.h"
#include "tess/text_case.h"
#include "vdu_map.h"

namespace tess {
namespace {

using host::Reg;
using testing::ArchiveWriter;
using testing::TempGameFolder;

// Joins the suite and test names, so each test's TempGameFolder is named after the test that is
// running.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
}

// The host names passed to HostOpenArchive, in order.
std::vector<std::string> OpenedThroughHost(sim::SimHost& sim) {
    // Each call gives one string: its first argument read as a C string of at most 256 bytes, then
    // ":" and its second argument. A call with "a.tre" and 1 becomes "a.tre:1", which lets the
    // tests check names and priorities together.
    std::vector<std::string> names;
    for (const sim::SimCall& c : sim.Routine(host::routine::HostOpenArchive).Calls())
        names.push_back(sim.Mem().ReadCString(c.args.at(0), 256) + ":" + std::to_string(c.args.at(1)));
    return names;
}

// Lists the registry's paths from records[0] up to archiveCount, in the order they were
// registered.
std::vector<std::string> RegisteredPaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < Archives().archiveCount; ++i) paths.push_back(Archives().records[i].path);
    return paths;
}

class ArchivesTest : public ::testing::Test {
protected:
    // Every test starts from reset start-up state. The screen width is seeded to 800, so unless a
    // test reseeds it, the tess_1.cfg lines headed 800 apply and those headed 640 or 1024 do not.
    ArchivesTest() : folder_(TestName()) {
        testing::ResetStartupState();
        sim_.Mem().Seed32(host::HostScreenWidth, 800);
        // The host's call of its loose-file routine, which the filter takes over.
        sim_.Mem().Seed(0x4b23b8, {0xE8});
        // The operand is the target minus the return address that follows it, so the seeded call
        // reaches kHostOpenFolderFile. InstallLines and WithoutTess1ConfigTheReadersStillRun
        // compare with this same value to tell whether start-up rewrote the call.
        sim_.Mem().Seed32(0x4b23b9, kHostOpenFolderFile - kFolderOpenCallReturn);
        // Installing the hook in the constructor means RunStartupHook finds it at its site in
        // every test.
        InstallStartupHook();
    }

    // Enters the start-up hook as the host does and checks how it leaves.
    void RunStartupHook() {
        host::HostFrame f = sim::SimHost::NewFrame();
        // These registers get distinct non-zero marks, so the unchanged-frame check below can
        // catch a hook that clobbers them.
        f.ebx = 0x1111;
        f.esi = 0x2222;
        f.edi = 0x3333;
        // The stack pointer is kept so the test can show the hook leaves the stack balanced.
        const uint32_t esp = f.esp;
        sim::RunResult r = sim_.Run(0x43ac4e, f);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.form, PatchForm::Call);
        EXPECT_EQ(r.continuation, 0x43aca8u);
        EXPECT_EQ(f.esp, esp);
        // Only eax, ecx and edx may differ afterwards, the scratch registers of the usual x86
        // calling conventions; any other change fails the test.
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Eax, Reg::Ecx, Reg::Edx});
    }

    sim::SimHost sim_;
    TempGameFolder folder_;
};

// ---- Directory reading -------------------------------------------------------------------

std::string Header(uint32_t count) {
    // The header is 16 bytes, with the entry count in its first four and zeros after. Header(2)
    // declares two entries.
    std::string h(16, '\0');
    ArchiveWriter::Put32(h, 0, count);
    return h;
}

struct DamagedCase {
    const char* what;
    std::string bytes;
};

// Each damaged byte string goes under the one name bad.tre, and each must fail without adding a
// record. A directory shorter than its count fails, and so does a 116-byte cut of a one-entry
// archive, whose directory needs 272 bytes after the header. After that a good archive registers,
// a missing file fails, and the count is 1.
TEST_F(ArchivesTest, DamagedArchivesAreRefused) {
    const std::string one = ArchiveWriter().Add("config\\vdu.cfg", "7 250").Bytes();
    // 15790321 x 272 wraps to 16 in 32 bits: a check in 32-bit arithmetic would pass it.
    const DamagedCase cases[] = {
        {"empty file", ""},
        {"short header", std::string(10, '\0')},
        {"directory shorter than its count", Header(2) + std::string(272, '\0')},
        {"count of all ones", Header(0xFFFFFFFFu) + std::string(600, '\0')},
        {"count that wraps in 32 bits", Header(15790321u) + std::string(64, '\0')},
        {"valid archive cut inside its directory", one.substr(0, 16 + 100)},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.WriteFile("bad.tre", c.bytes);
        EXPECT_FALSE(RegisterArchive("bad.tre", 1));
        EXPECT_EQ(Archives().archiveCount, 0);
    }
    folder_.WriteFile("good.tre", one);
    EXPECT_TRUE(RegisterArchive("good.tre", 1));
    EXPECT_FALSE(RegisterArchive("missing.tre", 1));
    EXPECT_EQ(Archives().archiveCount, 1);
}

// A count of 0 is a valid archive: it takes a record but holds no entries, so no lookup finds
// anything in it.
TEST_F(ArchivesTest, EmptyDirectoryRegistersAndHoldsNothing) {
    folder_.WriteFile("empty.tre", Header(0));
    ASSERT_TRUE(RegisterArchive("empty.tre", 4));
    EXPECT_EQ(Archives().records[0].entryCount, 0u);
    EXPECT_FALSE(FindArchiveEntry("config\\vdu.cfg"));
}

TEST_F(ArchivesTest, NameWithoutNulStaysInsideItsField) {
    const std::string full(256, 'n');
    ArchiveWriter().Add(full, "data").Write(folder_.Path() / "long.tre");
    ASSERT_TRUE(RegisterArchive("long.tre", 1));
    auto hit = FindArchiveEntry(full);
    ASSERT_TRUE(hit);
    // A size of 256 shows the name field is 256 bytes and is read without a NUL.
    EXPECT_EQ(TreEntryName(*hit->entry).size(), 256u);
    // The bytes after the field (the next entry's or the data) are no part of the name.
    EXPECT_FALSE(FindArchiveEntry(full + "d"));
    // Matching is by the whole name: one character more or less finds nothing, even though the
    // 255-character name is a prefix.
    EXPECT_FALSE(FindArchiveEntry(full.substr(0, 255)));
}

// ---- Registry and lookup -------------------------------------------------------------------

TEST_F(ArchivesTest, FirstRegisteredWinsWhateverThePriority) {
    // Both archives hold the same member name in different case. low.tre is registered first with
    // priority 1 and high.tre second with priority 99, yet low.tre's copy is the one found.
    ArchiveWriter().Add("config\\vdu.cfg", "first").Add("only\\low.txt", "low").Write(folder_.Path() / "low.tre");
    ArchiveWriter().Add("CONFIG\\VDU.CFG", "second").Add("only\\high.txt", "high").Write(folder_.Path() / "high.tre");
    ASSERT_TRUE(RegisterArchive("low.tre", 1));
    ASSERT_TRUE(RegisterArchive("high.tre", 99));

    // Records keep their registration order and the priority they were given.
    const ArchiveRecord& low = Archives().records[0];
    EXPECT_STREQ(low.path, "low.tre");
    EXPECT_EQ(low.priority, 1);
    EXPECT_EQ(low.entryCount, 2u);
    EXPECT_EQ(Archives().records[1].priority, 99);

    struct Lookup {
        const char* name;
        const char* archive;
        const char* data;
    };
    const Lookup lookups[] = {
        {"config\\vdu.cfg", "low.tre", "first"},
        {"Config\\Vdu.Cfg", "low.tre", "first"},
        {"only\\high.txt", "high.tre", "high"},
        {"ONLY\\LOW.TXT", "low.tre", "low"},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.name);
        auto hit = FindArchiveEntry(l.name);
        ASSERT_TRUE(hit);
        EXPECT_STREQ(hit->record->path, l.archive);
        // The false flag reads the bytes as they are. value_or("?") turns a failed read into "?",
        // which no member here contains.
        EXPECT_EQ(ReadArchiveMember(*hit, false).value_or("?"), l.data);
    }
    // A prefix of a stored name is no match.
    EXPECT_FALSE(FindArchiveEntry("config\\vdu.cf"));
}

// The look-up rule written out: every record in order, every entry in order.
std::optional<ArchiveHit> ScanForEntry(std::string_view name) {
    const ArchiveRegistry& reg = Archives();
    for (int r = 0; r < reg.archiveCount; ++r)
        for (uint32_t i = 0; i < reg.records[r].entryCount; ++i)
            if (EqualNoCase(TreEntryName(reg.records[r].directory[i]), name))
                return ArchiveHit{&reg.records[r], &reg.records[r].directory[i]};
    return std::nullopt;
}

TEST_F(ArchivesTest, LookUpsEqualAScanOfEveryArchiveForATableOfNames) {
    // Case variants within and across archives, duplicates, names that share a start or
    // differ past eight bytes, bytes above 0x7F, a name that fills its field.
    const std::string full(256, 'N');
    // a.tre holds two case variants of one name, so within an archive the earlier directory entry
    // must win.
    ArchiveWriter()
        .Add("config\\vdu.cfg", "a1")
        .Add("CONFIG\\VDU.CFG", "a2")
        .Add("data\\long_member_name_0001.iff", "a3")
        .Add("caf\\\xc9.txt", "a4")
        .Add(full, "a5")
        .Write(folder_.Path() / "a.tre");
    ArchiveWriter()
        .Add("Config\\Vdu.Cfg", "b1")
        .Add("data\\long_member_name_0002.iff", "b2")
        .Add("caf\\\xe9.txt", "b3")
        .Add("only\\b.txt", "b4")
        .Write(folder_.Path() / "b.tre");
    ArchiveWriter().Add("", "empty name").Add("only\\B.TXT", "c1").Write(folder_.Path() / "c.tre");
    // a.tre is registered twice, so its entries appear in records 0 and 3. Each match counts in
    // both.
    for (const char* a : {"a.tre", "b.tre", "c.tre", "a.tre"}) ASSERT_TRUE(RegisterArchive(a, 0));
    // Only agreement with the scan is checked, so names with bytes above 0x7F hold whatever rule
    // EqualNoCase applies. The last name carries an embedded NUL and is 15 bytes long.
    const std::string names[] = {
        "config\\vdu.cfg", "CONFIG\\vdu.CFG", "config\\vdu.cf", "config\\vdu.cfgx", "DATA\\LONG_MEMBER_NAME_0001.IFF",
        "data\\long_member_name_0002.iff", "data\\long_member_name_0003.iff", "caf\\\xc9.txt", "CAF\\\xe9.TXT",
        "caf\\\xc9.TXT", "only\\b.txt", "ONLY\\b.TXT", full, std::string(256, 'n'), full + "N", "", "x",
        std::string("config\\vdu.cfg\0", 15),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto ours = FindArchiveEntry(name);
        const auto scan = ScanForEntry(name);
        ASSERT_EQ(ours.has_value(), scan.has_value());
        if (!ours) continue;
        // The same record and entry pointers are required, not just equal contents.
        EXPECT_EQ(ours->record, scan->record);
        EXPECT_EQ(ours->entry, scan->entry);
        // The next member of the name, as a reader that passes over a lost archive meets it.
        std::optional<ArchiveHit> next = FindNextArchiveEntry(name, *ours);
        // The count starts at 1 for the first hit, and the walk follows FindNextArchiveEntry until
        // it gives nothing. Every step must match the name, and no step may land in a record
        // before the first hit's record.
        int seen = 1;
        for (; next; next = FindNextArchiveEntry(name, *next), ++seen) {
            EXPECT_TRUE(EqualNoCase(TreEntryName(*next->entry), name));
            EXPECT_GE(next->record, ours->record);
        }
        // A brute-force count of every match. For "config\\vdu.cfg" it is 5: two entries in a.tre,
        // one in b.tre and two again in the second a.tre record. The chain must yield the same
        // number.
        int all = 0;
        for (int r = 0; r < Archives().archiveCount; ++r)
            for (uint32_t i = 0; i < Archives().records[r].entryCount; ++i)
                all += EqualNoCase(TreEntryName(Archives().records[r].directory[i]), name);
        EXPECT_EQ(seen, all);
    }
    // Registering more keeps earlier answers: the first holder stays first.
    const auto before = FindArchiveEntry("config\\vdu.cfg");
    // d.tre is registered after the others, so its "config\\VDU.cfg" comes after the existing
    // holder and lookups still return the earlier entry.
    ArchiveWriter().Add("config\\VDU.cfg", "late").Write(folder_.Path() / "d.tre");
    ASSERT_TRUE(RegisterArchive("d.tre", 0));
    EXPECT_EQ(FindArchiveEntry("config\\vdu.cfg")->entry, before->entry);
    // After a reset the registry is empty and the same lookup fails.
    ResetArchiveRegistry();
    EXPECT_FALSE(FindArchiveEntry("config\\vdu.cfg"));
}

TEST_F(ArchivesTest, MemberReadStopsAtItsSize) {
    // Write's second argument places "TRAILING" in the file after the members' data.
    ArchiveWriter().Add("a.txt", "a\r\nb").Add("b.txt", "next").Write(folder_.Path() / "m.tre", "TRAILING");
    ASSERT_TRUE(RegisterArchive("m.tre", 0));
    auto hit = FindArchiveEntry("a.txt");
    ASSERT_TRUE(hit);
    // The read stops after the member's own 4 bytes, before "next" and the trailing text. With
    // true, "a\r\nb" comes back as "a\nb".
    EXPECT_EQ(ReadArchiveMember(*hit, false).value(), "a\r\nb");
    EXPECT_EQ(ReadArchiveMember(*hit, true).value(), "a\nb");
}

TEST_F(ArchivesTest, MemberPastTheEndOfItsFileGivesWhatIsThere) {
    std::string bytes = ArchiveWriter().Add("a.txt", "abcdef").Bytes();
    // Offset 16+4 is the size field of the first directory entry. With the size far past the end,
    // the read returns the 6 bytes that are there.
    ArchiveWriter::Put32(bytes, 16 + 4, 0x7fffffff);  // a size far past the file
    folder_.WriteFile("big.tre", bytes);
    ASSERT_TRUE(RegisterArchive("big.tre", 0));
    EXPECT_EQ(ReadArchiveMember(*FindArchiveEntry("a.txt"), false).value(), "abcdef");
    // The offset field, 16+8, now points past the end of the file. The result is an empty string,
    // and value_or shows it is no failed read.
    ArchiveWriter::Put32(bytes, 16 + 8, 0xfffffff0);  // an offset past the file
    folder_.WriteFile("far.tre", bytes);
    ASSERT_TRUE(RegisterArchive("far.tre", 0));
    // The hit is built by hand because FindArchiveEntry("a.txt") would return big.tre's entry,
    // which was registered first.
    EXPECT_EQ(ReadArchiveMember(ArchiveHit{&Archives().records[1], &Archives().records[1].directory[0]}, false)
                  .value_or("unopened"),
              "");
}

TEST_F(ArchivesTest, TwoHundredArchivesAtMost) {
    ArchiveWriter().Add("x", "1").Write(folder_.Path() / "a.tre");
    // The same file registers kMaxArchives times with priorities 0 upward. The next call fails,
    // and the last record keeps its priority.
    for (int i = 0; i < kMaxArchives; ++i) ASSERT_TRUE(RegisterArchive("a.tre", i));
    EXPECT_FALSE(RegisterArchive("a.tre", 500));
    EXPECT_EQ(Archives().archiveCount, kMaxArchives);
    EXPECT_EQ(Archives().records[kMaxArchives - 1].priority, kMaxArchives - 1);
}

TEST_F(ArchivesTest, PathThatDoesNotFitItsRecordIsRefused) {
    // The path field holds 199 characters and a NUL, so this 200-character path is refused while
    // the 199-character one below registers whole.
    const std::string name = std::string(196, 'p') + ".tre";  // 200 characters
    ArchiveWriter().Add("x", "1").Write(folder_.Path() / name);
    EXPECT_FALSE(RegisterArchive(name.c_str(), 1));
    const std::string fits = std::string(195, 'q') + ".tre";  // 199 characters
    ArchiveWriter().Add("x", "1").Write(folder_.Path() / fits);
    EXPECT_TRUE(RegisterArchive(fits.c_str(), 1));
    EXPECT_EQ(std::string(Archives().records[0].path), fits);
}

// ---- tess_1.cfg ----------------------------------------------------------------------------

TEST(Tess1ConfigTest, LinesWordsAndTheEndWord) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;  // "first|second|number"
    };
    // Worked trace of the missing-number case: "all a.tre" then "install", which is no number, so
    // the first entry gets 0. Then "install no_folders", and "x" is no number, so this entry gets
    // 0 as well. "x" starts a third entry with an empty second word. The word
    // "abcdefghijklmnopqrst" has 20 characters and is refused; the 19-digit word is kept. "END"
    // and "Endless" are not the end word.
    const Case cases[] = {
        {"all a.tre 1\n640 b.tre 2\nend\nall z.tre 9\n", {"all|a.tre|1", "640|b.tre|2"}},
        {"END x.tre 1\nall a.tre 2", {"END|x.tre|1", "all|a.tre|2"}},
        {"Endless y 1\nend", {"Endless|y|1"}},
        {"\n  \r\nall\ta.tre   -3\r\n", {"all|a.tre|-3"}},
        // A missing number leaves its word to start the next entry.
        {"all a.tre\ninstall no_folders x\n", {"all|a.tre|0", "install|no_folders|0", "x||0"}},
        // Line ends mean nothing: CR-only ends, two entries on one line, one spread over three.
        {"all a.tre 1\r640 b.tre 2\rend\r", {"all|a.tre|1", "640|b.tre|2"}},
        {"all a.tre 1 800 c.tre 3\n", {"all|a.tre|1", "800|c.tre|3"}},
        {"all\na.tre\n\n7\nend", {"all|a.tre|7"}},
        // The number ends at its last digit; what follows is the next word.
        {"all a.tre 5all b.tre 6", {"all|a.tre|5", "all|b.tre|6"}},
        {"all a.tre +4 all b.tre 99999999999", {"all|a.tre|4", "all|b.tre|2147483647"}},
        // Words of 20 characters or more refuse their entry, never cut it.
        {"all abcdefghijklmnopqrstuvwxyz.tre 5\nall ok.tre 1\n", {"all|ok.tre|1"}},
        {"all 1234567890123456789 1\nabcdefghijklmnopqrst x 2\n", {"all|1234567890123456789|1"}},
        {"all", {"all||0"}},
        // The end word is tested before the words' lengths: the long word after it is no
        // entry's name and the reading stops there.
        {"all a.tre 1\nend\nabcdefghijklmnopqrstuvwxyz\nall late.tre 3\n", {"all|a.tre|1"}},
        {"end abcdefghijklmnopqrstuvwxyz.tre 2\nall late.tre 3\n", {}},
        {"end", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        // No refused list is passed, so the default null pointer is used.
        for (const Tess1Line& l : ParseTess1Config(c.text))
            got.push_back(std::string(l.first) + "|" + l.second + "|" + std::to_string(l.number));
        EXPECT_EQ(got, c.lines);
    }
}

TEST(Tess1ConfigTest, RefusedEntriesNameTheirLongWord) {
    std::vector<std::string> refused;
    const std::string huge(5000, 'h');
    // The "all " + huge entry lies after "end" and is never read. That leaves two refusals: the
    // 30-character name, and the 5000-character word heading the second entry.
    ParseTess1Config("all abcdefghijklmnopqrstuvwxyz.tre 5\n" + huge + " a.tre 1\nend\nall " + huge + " 1",
                     &refused);
    EXPECT_EQ(refused, (std::vector<std::string>{"abcdefghijklmnopqrstuvwxyz.tre", huge}));
}

TEST(Tess1ConfigTest, WordValueIsItsLeadingDigits) {
    // Only leading digits count. A minus sign gives 0, and an overflow stops at INT32_MAX.
    const std::pair<const char*, int32_t> cases[] = {
        {"800", 800}, {"0800", 800}, {"800x", 800}, {"all", 0}, {"x800", 0}, {"-640", 0}, {"99999999999", INT32_MAX},
    };
    for (auto [word, value] : cases) EXPECT_EQ(Tess1WordValue(word), value) << word;
}

// At the fixture's width of 800, the "all" and "800" lines apply, the "640" line is skipped, and
// the entry after "end" is not read. The six names opened first appear on every start; a start
// with no tess_1.cfg shows a count of 6.
TEST_F(ArchivesTest, StartupOpensHostArchivesAndRegistersTheListedOnes) {
    for (const char* name : {"a.tre", "b.tre", "c.tre"})
        ArchiveWriter().Add(std::string("member\\") + name, name).Write(folder_.Path() / name);
    folder_.WriteFile("tess_1.cfg", "all a.tre 1\n640 b.tre 2\n800 c.tre 3\nend\nall b.tre 4\n");
    RunStartupHook();

    const std::vector<std::string> expected = {"mission.tre:2", "data.tre:1",    "speech.tre:1", "ifcomms.tre:1",
                                               "silence.tre:2", "music.tre:1",   "a.tre:1",      "c.tre:3"};
    EXPECT_EQ(OpenedThroughHost(sim_), expected);
    ASSERT_EQ(RegisteredPaths(), (std::vector<std::string>{"a.tre", "c.tre"}));
    EXPECT_EQ(Archives().records[0].priority, 1);
    EXPECT_EQ(Archives().records[1].priority, 3);
}

// missing.tre and bad.tre still reach the host, making 6 + 3 = 9 opens. Only ok.tre registers,
// since a header claiming 3 entries with no directory after it is refused.
TEST_F(ArchivesTest, ListedArchiveThatCannotBeReadIsOpenedByTheHostOnly) {
    ArchiveWriter().Add("x", "1").Write(folder_.Path() / "ok.tre");
    folder_.WriteFile("bad.tre", Header(3));
    folder_.WriteFile("tess_1.cfg", "all missing.tre 1\nall bad.tre 2\nall ok.tre 3\n");
    RunStartupHook();
    EXPECT_EQ(OpenedThroughHost(sim_).size(), 9u);
    EXPECT_EQ(RegisteredPaths(), (std::vector<std::string>{"ok.tre"}));
}

TEST_F(ArchivesTest, EntriesAreReadByWordsWhateverTheLineEnds) {
    for (const char* name : {"a.tre", "b.tre", "c.tre"})
        ArchiveWriter().Add(std::string("member\\") + name, name).Write(folder_.Path() / name);
    // CR-only line ends, with two entries on one line. The 800 entry applies at the fixture's
    // width.
    folder_.WriteFile("tess_1.cfg", "all a.tre 1\r800 b.tre 2 all c.tre 3\rend\r");
    RunStartupHook();
    EXPECT_EQ(RegisteredPaths(), (std::vector<std::string>{"a.tre", "b.tre", "c.tre"}));
}

// A file exists under the cut name, so a cut would register something. A count of 0 and only the
// six fixed opens show that the entry never went on at all. The log holds the whole word.
TEST_F(ArchivesTest, TooLongNameIsRefusedAndLoggedNotCut) {
    // Cut to 19 characters the name would open this other archive.
    ArchiveWriter().Add("x", "cut").Write(folder_.Path() / "abcdefghijklmnopqrs");
    ArchiveWriter().Add("x", "long").Write(folder_.Path() / "abcdefghijklmnopqrstuvwxyz.tre");
    folder_.WriteFile("tess_1.cfg", "all abcdefghijklmnopqrstuvwxyz.tre 5\nend\n");
    RunStartupHook();
    EXPECT_EQ(Archives().archiveCount, 0);
    EXPECT_EQ(OpenedThroughHost(sim_).size(), 6u);
    EXPECT_NE(folder_.ReadFile(kStartupLog).find("abcdefghijklmnopqrstuvwxyz.tre"), std::string::npos);
}

// A tess_1.cfg of noise: a bounded number of lines per start, then one that counts the rest.
TEST_F(ArchivesTest, RefusedEntriesAreLoggedUpToACapPerStart) {
    // Each generated line carries a name longer than 19 characters, so every line is refused. The
    // cases imply a cap of 20: the last of kMaxRefusedLogLines lines names word19_, and with 5000
    // refusals 4980 are left for the closing line.
    const struct {
        std::size_t refused;
        std::size_t lines;
        const char* last;  // what the last line holds
    } cases[] = {
        {3, 3, "word2_"},
        {kMaxRefusedLogLines, kMaxRefusedLogLines, "word19_"},
        {kMaxRefusedLogLines + 1, kMaxRefusedLogLines + 1, "skipped 1 more entries"},
        {5000, kMaxRefusedLogLines + 1, "skipped 4980 more entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        std::string text;
        for (std::size_t i = 0; i < c.refused; ++i) text += "all word" + std::to_string(i) + "_padded_past_the_limit.tre 1\n";
        folder_.WriteFile("tess_1.cfg", text);
        // The log is removed between runs, so each case reads only the lines written by its own
        // start.
        std::filesystem::remove(folder_.Path() / kStartupLog);
        RunStartupHook();
        const std::string log = folder_.ReadFile(kStartupLog);
        EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), c.lines);
        // log.size() - 2 skips the final newline, so this finds the newline before the last line.
        // When there is only one line it is npos, and the search starts at 0.
        const std::size_t lastLine = log.rfind('\n', log.size() - 2);
        EXPECT_NE(log.find(c.last, lastLine == std::string::npos ? 0 : lastLine), std::string::npos) << log;
    }
}

TEST_F(ArchivesTest, EntryWithoutANameIsSkipped) {
    // Both files give an entry with an empty second word: "all||0" and "x||0". Over two starts
    // only the 2 × 6 fixed names reach the host, and no opened name starts with ':', which is what
    // an empty name would give.
    sim_.Mem().Seed32(host::HostScreenWidth, 0);  // a word without digits counts as width 0
    folder_.WriteFile("tess_1.cfg", "all");
    RunStartupHook();
    folder_.WriteFile("tess_1.cfg", "x");
    RunStartupHook();
    EXPECT_EQ(OpenedThroughHost(sim_).size(), 12u);
    for (const std::string& opened : OpenedThroughHost(sim_)) EXPECT_NE(opened.front(), ':');
}

// Names that register nothing must not use up the extension's image: later allocations
// (font names, texts for the host) still succeed, and every name the host got was whole.
TEST_F(ArchivesTest, LongListOfUnregisteredNamesLeavesTheImageUsable) {
    ArchiveWriter().Add("x", "1").Write(folder_.Path() / "real.tre");
    std::string text = "all real.tre 1\n";
    constexpr int kLines = 250000;
    text.reserve(kLines * 24);
    // Each of the 250000 names is passed to the host but never registered.
    for (int i = 0; i < kLines; ++i) text += "all none\\m" + std::to_string(i) + ".tre 1\n";
    folder_.WriteFile("tess_1.cfg", text);
    std::vector<std::string> seen;
    sim_.Routine(host::routine::HostOpenArchive).SetCallback([&](const sim::SimCall& c, host::HostFrame&) {
        // Only the first 16 names and every 50000th are read from memory. The others are pushed as
        // empty strings, so indices still match call numbers.
        if (seen.size() < 16 || seen.size() % 50000 == 0)
            seen.push_back(sim_.Mem().ReadCString(c.args.at(0), 64));
        else
            seen.emplace_back();
        // A zero result is returned for every open.
        return 0u;
    });
    RunStartupHook();
    ASSERT_EQ(seen.size(), 6u + 1 + kLines);
    EXPECT_EQ(seen[6], "real.tre");
    EXPECT_EQ(seen[7], "none\\m0.tre");
    EXPECT_EQ(seen[8], "none\\m1.tre");
    EXPECT_EQ(seen[200000], "none\\m199993.tre");
    EXPECT_EQ(RegisteredPaths(), (std::vector<std::string>{"real.tre"}));
    // The registered name stays for the host; the image has room left.
    EXPECT_EQ(
        sim_.Mem().ReadCString(sim_.Routine(host::routine::HostOpenArchive).Calls().at(6).args.at(0), 64),
        "real.tre");
    // Both allocations still succeed after all these names.
    EXPECT_NE(host::Image().AllocateString("mik12aa"), 0u);
    EXPECT_NE(host::Image().Allocate(64 * 1024), 0u);
}

// A folder where a data file is expected is a missing file: start-up goes on with the next
// reader and no exception reaches the host.
class UnreadableDataFileTest : public ArchivesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableDataFileTest, FolderInPlaceOfTheFileCountsAsMissing) {
    const std::string name = GetParam();
    folder_.WriteFile("config\\vdu.cfg", "7 250 end");
    folder_.WriteFile("config\\score_ex.txt", "Countdown:\nend\n");
    std::string relative = name;
    // Backslashes become '/' to build the filesystem path.
    for (char& c : relative)
        if (c == '\\') c = '/';
    // Removing first clears any file that WriteFile above put at that name.
    std::filesystem::remove(folder_.Path() / relative);
    std::filesystem::create_directories(folder_.Path() / relative);
    EXPECT_NO_THROW(RunStartupHook());
    EXPECT_EQ(FindVduValue(7), name == "config\\vdu.cfg" ? 0 : 250);
    EXPECT_STREQ(ScoreTextLine(1), name == "config\\score_ex.txt" ? "" : "Countdown:");
}

INSTANTIATE_TEST_SUITE_P(EachReader, UnreadableDataFileTest,
                         ::testing::Values("tess_1.cfg", "config\\vdu.cfg", "config\\gun_conv.cfg",
                                           "config\\palx_dis.cfg", "config\\corvette.cfg",
                                           "config\\sectors.cfg", "config\\score_ex.txt",
                                           "config\\dam_vdu.cfg", "config\\mines.cfg"));

TEST_F(ArchivesTest, RegisteredArchiveReplacedByAFolderGivesNoMember) {
    ArchiveWriter().Add("config\\vdu.cfg", "7 111").Write(folder_.Path() / "data1.tre");
    ASSERT_TRUE(RegisterArchive("data1.tre", 1));
    std::filesystem::remove(folder_.Path() / "data1.tre");
    std::filesystem::create_directories(folder_.Path() / "data1.tre");
    // The lookup still hits, because the directory was read when the archive was registered. Only
    // the member read fails, giving nullopt without an exception.
    std::optional<ArchiveHit> hit = FindArchiveEntry("config\\vdu.cfg");
    ASSERT_TRUE(hit);
    std::optional<std::string> bytes;
    EXPECT_NO_THROW(bytes = ReadArchiveMember(*hit, true));
    EXPECT_FALSE(bytes);
}

struct WidthCase {
    int32_t width;
    std::vector<std::string> registered;
};

class StartupWidthTest : public ArchivesTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(StartupWidthTest, WidthLinesFollowTheHostWidth) {
    // "0800" matches 800 and "1024x" matches 1024 by their leading digits. "END" is no end word
    // here, and its value of 0 matches none of these widths. Registration follows file order.
    for (const char* name : {"all.tre", "w640.tre", "w800.tre", "w1024.tre", "lead.tre", "tail.tre"})
        ArchiveWriter().Add("x", name).Write(folder_.Path() / name);
    folder_.WriteFile("tess_1.cfg",
                      "640 w640.tre 1\n800 w800.tre 2\n1024 w1024.tre 3\n0800 lead.tre 4\n1024x tail.tre 5\n"
                      "all all.tre 6\nEND w640.tre 7\n");
    sim_.Mem().Seed32(host::HostScreenWidth, static_cast<uint32_t>(GetParam().width));
    RunStartupHook();
    EXPECT_EQ(RegisteredPaths(), GetParam().registered);
}

INSTANTIATE_TEST_SUITE_P(Widths, StartupWidthTest,
                         ::testing::Values(WidthCase{640, {"w640.tre", "all.tre"}},
                                           WidthCase{800, {"w800.tre", "lead.tre", "all.tre"}},
                                           WidthCase{1024, {"w1024.tre", "tail.tre", "all.tre"}}));

TEST_F(ArchivesTest, EndBeforeALongWordEndsTheReading) {
    for (const char* name : {"a.tre", "late.tre"}) ArchiveWriter().Add("x", name).Write(folder_.Path() / name);
    folder_.WriteFile("tess_1.cfg", "all a.tre 1\nend\nabcdefghijklmnopqrstuvwxyz\nall late.tre 3\n");
    RunStartupHook();
    EXPECT_EQ(RegisteredPaths(), (std::vector<std::string>{"a.tre"}));
    // Seven opens are the six fixed names and a.tre. No log file exists because nothing was
    // refused.
    EXPECT_EQ(OpenedThroughHost(sim_).size(), 7u);
    // Nothing was refused: the long word belongs to no entry.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / kStartupLog));
}

TEST_F(ArchivesTest, CapitalEndIsSkippedAndReadingGoesOn) {
    ArchiveWriter().Add("x", "1").Write(folder_.Path() / "after.tre");
    // "END" is read as a width word of value 0, which does not match 800, so that entry is
    // skipped. after.tre registers with priority 1, and the line after "end" is never reached.
    folder_.WriteFile("tess_1.cfg", "END none.tre 0\nall after.tre 1\nend\nall after.tre 2\n");
    RunStartupHook();
    ASSERT_EQ(Archives().archiveCount, 1);
    EXPECT_EQ(Archives().records[0].priority, 1);
}

TEST_F(ArchivesTest, InstallLines) {
    // After these lines the folder-log flag is 0 and the MBM monitor number is 7. The seeded
    // folder-open call now decodes to FolderFilter, and 0x4560c0 holds a push-ret.
    folder_.WriteFile("tess_1.cfg", "install no_folders 0\ninstall mbm_monitor 7\ninstall other 1\n");
    RunStartupHook();
    EXPECT_EQ(FolderLogEnabled(), 0);
    EXPECT_NE(sim_.Mem().Peek32(kFolderOpenCallOperand), kHostOpenFolderFile - kFolderOpenCallReturn);
    auto filter = sim_.Decode(kFolderOpenCallOperand);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->handler, host::Image().AddressOf(&FolderFilter));
    auto monitor = sim_.Decode(0x4560c0);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->form, PatchForm::PushRet);
    EXPECT_EQ(MbmMonitorNumber(), 7);
}

// With no tess_1.cfg there are only the six fixed opens. The readers still take their loose files,
// and neither the call operand nor 0x4560c0 is changed.
TEST_F(ArchivesTest, WithoutTess1ConfigTheReadersStillRun) {
    folder_.WriteFile("config\\vdu.cfg", "7 250 end");
    folder_.WriteFile("config\\score_ex.txt", "Countdown:\nend\n");
    RunStartupHook();
    EXPECT_EQ(Archives().archiveCount, 0);
    EXPECT_EQ(OpenedThroughHost(sim_).size(), 6u);
    EXPECT_EQ(FindVduValue(7), 250);
    EXPECT_STREQ(ScoreTextLine(1), "Countdown:");
    // The filter stays off: the host's call is as it was.
    EXPECT_EQ(sim_.Mem().Peek32(kFolderOpenCallOperand), kHostOpenFolderFile - kFolderOpenCallReturn);
    EXPECT_FALSE(sim_.Decode(0x4560c0));
}

TEST_F(ArchivesTest, EmptyTess1ConfigRegistersNothingAndReadsFromArchivesLater) {
    folder_.WriteFile("tess_1.cfg", "");
    // With an empty list the reader falls back to the loose file.
    folder_.WriteFile("config\\vdu.cfg", "9 1");
    RunStartupHook();
    EXPECT_EQ(Archives().archiveCount, 0);
    EXPECT_EQ(FindVduValue(9), 1);
}

TEST_F(ArchivesTest, ReadersTakeMembersOfRegisteredArchivesFirst) {
    ArchiveWriter().Add("config\\vdu.cfg", "7 111").Write(folder_.Path() / "data1.tre");
    folder_.WriteFile("config\\vdu.cfg", "7 222");
    folder_.WriteFile("tess_1.cfg", "all data1.tre 1\nend\n");
    RunStartupHook();
    // The archive member's 111 is read, not the loose file's 222.
    EXPECT_EQ(FindVduValue(7), 111);
}

}  // namespace
}  // namespace tess
