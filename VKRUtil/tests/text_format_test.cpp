/*
 * Feeds short texts to VariableTable::Load, from string streams and from files, and checks the
 * results through Probe, the typed getters, the template registry and the list of failed checks.
 * The fixture empties the process-wide VariableTableMgr before and after each test, because a
 * registered template changes how a later text parses. It also routes failed checks to
 * RecordCheck, which stores each one in failedChecks, and restores the earlier handler afterwards.
 * The case table from Cases is read twice: once from a stream, and once rewritten with CR LF line
 * ends into a file that is opened under an upper-case name.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "table_probe.h"
#include "temp_dir.h"
#include "tess/game_files.h"
#include "vkr/check.h"
#include "vkr/variable_table.h"

using vkr::VariableTable;
using vkr::VariableTableMgr;
using vkr::VariableType;
using vkrtest::Probe;

namespace {

// Short aliases, so that each row of the case table fits on one line.
constexpr VariableType S = VariableType::String;
constexpr VariableType I = VariableType::Integer;
constexpr VariableType IV = VariableType::IntegerVector;
constexpr VariableType F = VariableType::Float;
constexpr VariableType FV = VariableType::FloatVector;
constexpr VariableType T = VariableType::Table;

// One probe of a loaded table. The name may be "a/b" to reach into sub-table a, and value is
// compared only when found is true.
struct Expect {
    VariableType kind;
    std::string name;
    bool found;
    std::string value;  // the value when found
};

// A text to load, with the probes to run on it; label names the case in failure messages.
struct TextCase {
    const char* label;
    std::string text;
    std::vector<Expect> expects;
};

// A global is needed because the check handler is a plain function with no context. Only the
// expression text is kept; file and line are dropped, so tests compare exact expression strings
// such as "is!=NULL".
std::vector<std::string> failedChecks;
void RecordCheck(const char* expression, const char*, int) { failedChecks.emplace_back(expression); }

class VkrTextFormat : public testing::Test {
protected:
    // Templates are released first, since a template left by an earlier test would turn a line
    // such as "T inst" into an instance. The previous handler is saved so that TearDown can put it
    // back.
    void SetUp() override {
        VariableTableMgr::Instance().ReleaseAllTemplates();
        failedChecks.clear();
        previous_ = vkr::SetCheckHandler(RecordCheck);
    }
    // The handler is restored so that code running after this fixture reports checks as before.
    // The registry is emptied again so that the next test starts with no templates.
    void TearDown() override {
        vkr::SetCheckHandler(previous_);
        VariableTableMgr::Instance().ReleaseAllTemplates();
    }
    vkr::CheckHandler previous_ = nullptr;
};

// Each expectation is checked independently. When found differs from what is expected, only that
// one mismatch is reported and the value is not compared, so a missing name does not also fail on
// a default text such as "<default>" or "-777".
void ExpectAll(const VariableTable& table, const std::vector<Expect>& expects, const std::string& label) {
    for (const Expect& e : expects) {
        std::string value;
        bool found = Probe(table, e.kind, e.name, value);
        EXPECT_EQ(found, e.found) << label << ": " << e.name << " kind " << static_cast<int>(e.kind);
        if (found && e.found) {
            EXPECT_EQ(value, e.value) << label << ": " << e.name;
        }
    }
}

// Worked readings from the table: "width 1024." has a full stop, so it is a Float and FloatString
// prints "1024". In "v 1 x 3" the vector reads "1 0 0", so the words after an unreadable one also
// read 0. "T early" comes before template T exists and stores the integer T as 0. After the
// template, "T inst" builds a sub-table holding its own k 3 and the template's m 2, while T and k
// stay out of the root.
const std::vector<TextCase>& Cases() {
    static const std::vector<TextCase> cases = {
        {"integer", "width 1024\n", {{I, "width", true, "1024"}, {F, "width", false, ""}}},
        {"float by full stop", "width 1024.\n", {{F, "width", true, "1024"}, {I, "width", false, ""}}},
        {"integer vector", "v 1 2 3\n", {{IV, "v", true, "1 2 3"}, {I, "v", false, ""}}},
        {"float vector", "v 1 2.5\n", {{FV, "v", true, "1 2.5"}, {IV, "v", false, ""}}},
        {"tab separated vector", "v\t-4\t5\n", {{IV, "v", true, "-4 5"}}},
        {"bare name", "bare\nnext 2\n", {{IV, "bare", true, ""}, {I, "bare", false, ""}, {I, "next", true, "2"}}},
        {"bare name at end of text", "a 1\nbare", {{IV, "bare", true, ""}, {I, "a", true, "1"}}},
        {"quoted keeps blanks", "s \"a  b\tc\\d\"\n", {{S, "s", true, "a  b\tc\\d"}}},
        {"empty quotes", "s \"\"\n", {{S, "s", true, ""}}},
        {"unclosed quote runs to line end", "s \"open  \nn 3\n", {{S, "s", true, "open  "}, {I, "n", true, "3"}}},
        {"text around quotes dropped", "s words \"kept\" after\n", {{S, "s", true, "kept"}}},
        {"comment after number", "w 800 \\\\ remark 1 2.5\n", {{I, "w", true, "800"}}},
        {"comment inside quotes", "s \"a\\\\b\" tail\n", {{S, "s", true, "a"}}},
        {"comment hides the quote", "n 5 \\\\ \"x\"\n", {{I, "n", true, "5"}, {S, "n", false, ""}}},
        {"comment marker as a name", "\\\\x 5\n", {{I, "\\\\x", true, "5"}}},
        {"CR LF line ends", "width 800\r\nbare\r\ns \"x y\"\r\nf 0.5\r\n",
         {{I, "width", true, "800"}, {IV, "bare", true, ""}, {S, "s", true, "x y"}, {F, "f", true, "0.5"}}},
        {"names keep their case", "Width 1\n", {{I, "Width", true, "1"}, {I, "width", false, ""}}},
        {"closing brace inside a value", "a 5}\nb 6\n", {{I, "a", true, "5"}, {I, "b", true, "6"}}},
        {"stray closing brace ends the text", "a 1\n} b 2\nc 3\n",
         {{I, "a", true, "1"}, {I, "b", false, ""}, {I, "c", false, ""}}},
        {"opening brace only decorates", "{\na 1\n{x\nb 2\n", {{I, "a", true, "1"}, {I, "b", true, "2"}}},
        {"no number prefixes", "hex 0x1F\nn 12abc\nneg -7\n",
         {{I, "hex", true, "0"}, {I, "n", true, "12"}, {I, "neg", true, "-7"}}},
        {"unreadable numbers read as 0", "big 99999999999\nword abc\nv 1 x 3\nf 1e99.\n",
         {{I, "big", true, "0"}, {I, "word", true, "0"}, {IV, "v", true, "1 0 0"}, {F, "f", true, "0"}}},
        {"last declaration of a kind wins", "a 1\na 2\na \"s\"\n", {{I, "a", true, "2"}, {S, "a", true, "s"}}},
        {"template name before and after the template",
         "T early\nk0 1\ntemplate T\n{\n  k 7\n  m 2\n}\nT inst\n{\n  k 3\n}\nafter 9\n",
         {{I, "T", true, "0"},
          {I, "k0", true, "1"},
          {T, "inst", true, "inst"},
          {I, "inst/k", true, "3"},
          {I, "inst/m", true, "2"},
          {T, "T", false, ""},
          {I, "k", false, ""},
          {I, "after", true, "9"}}},
        {"template name with a full stop is a vector",
         "template T\n{\n}\nT inst 1.5\n", {{FV, "T", true, "0 0"}, {T, "inst", false, ""}}},
        {"body before the template exists ends the text", "T inst\n{\nk 1\n}\nlater 5\n",
         {{I, "T", true, "0"}, {I, "k", true, "1"}, {I, "later", false, ""}, {T, "inst", false, ""}}},
        {"instance without a name", "template T\n{\nk 4\n}\nT\n{\n}\n", {{T, "", true, ""}, {I, "/k", true, "4"}}},
    };
    // A reference to the function-local static, built once and valid for the rest of the process.
    return cases;
}

}  // namespace

// Templates are released for each case, because one case defines T and would change how the next
// case's T lines parse. Load returns true for every case, even those whose text stops early.
// Checks are expected empty only once, after all cases.
TEST_F(VkrTextFormat, CaseTableThroughTypedGetters) {
    for (const TextCase& c : Cases()) {
        VariableTableMgr::Instance().ReleaseAllTemplates();
        std::istringstream in(c.text);
        VariableTable table;
        EXPECT_TRUE(table.Load(in, "root", ""));
        ExpectAll(table, c.expects, c.label);
    }
    EXPECT_TRUE(failedChecks.empty());
}

// Each '\n' becomes "\r\n". The text of the "CR LF line ends" case therefore becomes CR CR LF, and
// the same expectations are still required. The file is written as case.cfg and loaded as
// CASE.CFG, and Name() keeps the spelling that was passed to Load.
TEST_F(VkrTextFormat, FileWithCrLfReadsLikeLf) {
    vkrtest::TempDir dir;
    for (const TextCase& c : Cases()) {
        std::string crlf;
        for (char ch : c.text) crlf += (ch == '\n') ? std::string("\r\n") : std::string(1, ch);
        ASSERT_TRUE(tess::WriteGameFileAtomic("case.cfg", crlf));
        VariableTableMgr::Instance().ReleaseAllTemplates();
        VariableTable table;
        ASSERT_TRUE(table.Load("CASE.CFG"));  // the name is matched without regard to case
        EXPECT_EQ(table.Name(), "CASE.CFG");
        ExpectAll(table, c.expects, std::string(c.label) + " (CR LF file)");
    }
}

// A settings text with CR LF line ends, read by a name whose case differs from the file's.
TEST_F(VkrTextFormat, SettingsFileAsTheLauncherWritesIt) {
    vkrtest::TempDir dir;
    ASSERT_TRUE(tess::WriteGameFileAtomic("tess_ogl.cfg",
                                          "width 1280\r\nheight 720\r\nfullscreen \"FALSE\"\r\n"
                                          "fastScaling \"TRUE\"\r\ntreFileName \"tess_ogl.tre\"\r\n"
                                          "maxAnisotropy 4.0\r\nFSAASamples\r\n"));
    VariableTable table;
    ASSERT_TRUE(table.Load("TESS_OGL.cfg"));
    int32_t width = 0, samples = -1, aniso = -1;
    bool fullscreen = true, fast = false;
    std::string tre;
    EXPECT_TRUE(table.GetInt("width", width, 640));
    EXPECT_EQ(width, 1280);
    // Both the starting value and the default are true, so a false result proves that the text
    // "FALSE" was read.
    EXPECT_TRUE(table.GetBool("fullscreen", fullscreen, true));
    EXPECT_FALSE(fullscreen);
    EXPECT_TRUE(table.GetBool("fastScaling", fast, false));
    EXPECT_TRUE(fast);
    EXPECT_TRUE(table.GetString("treFileName", tre));
    EXPECT_EQ(tre, "tess_ogl.tre");
    EXPECT_FALSE(table.GetInt("maxAnisotropy", aniso, 4));  // stored as a float
    EXPECT_EQ(aniso, 4);
    EXPECT_FALSE(table.GetInt("FSAASamples", samples, 0));  // an empty integer vector
    EXPECT_EQ(samples, 0);
}

// Neither a missing file nor a directory with a .cfg name replaces the name or the values from the
// earlier stream load. Unlike the registry's loaders, Load from a file reports nothing through the
// check handler.
TEST_F(VkrTextFormat, MissingFileLeavesTableUnchanged) {
    vkrtest::TempDir dir;
    VariableTable table;
    std::istringstream in("keep 1\n");
    table.Load(in, "before", "");
    EXPECT_FALSE(table.Load("nope.cfg"));
    std::filesystem::create_directory("folder.cfg");
    EXPECT_FALSE(table.Load("folder.cfg"));
    EXPECT_EQ(table.Name(), "before");
    int32_t v = 0;
    EXPECT_TRUE(table.GetInt("keep", v, 0));
    EXPECT_TRUE(failedChecks.empty());
}

// Load stops right after a closing brace and leaves the stream there. Line "b 2" therefore goes to
// the second table and never reaches the first. Loading "a 5" into the first table afterwards
// replaces its earlier 1.
TEST_F(VkrTextFormat, LoadKeepsEarlierValuesAndStopsAfterTheClosingBrace) {
    std::istringstream in("a 1\n}\nb 2\n");
    VariableTable first;
    first.Load(in, "first", "");
    VariableTable second;
    second.Load(in, "second", "");  // continues where the first body ended
    int32_t v = 0;
    EXPECT_TRUE(first.GetInt("a", v, 0));
    EXPECT_FALSE(first.GetInt("b", v, 0));
    EXPECT_TRUE(second.GetInt("b", v, 0));
    EXPECT_EQ(v, 2);

    std::istringstream more("a 5\nc 3\n");
    first.Load(more, "first", "");
    EXPECT_TRUE(first.GetInt("a", v, 0));
    EXPECT_EQ(v, 5);
}

TEST_F(VkrTextFormat, CutOffDefinitionsAreReportedAndStoredEmpty) {
    struct Case {
        const char* text;
        bool reported;           // the body's stream had already failed
        bool isTemplate;         // stored in the registry, else as a sub-table of the root
        const char* storedName;  // where the empty table ends up
    } cases[] = {
        {"template", true, true, ""},
        {"template Late", false, true, "Late"},
        {"template Base\n{\n}\nBase", true, false, ""},
    };
    // Each case starts from an empty registry and an empty list of checks. In all three cases Load
    // still returns true and stores an empty table under storedName: a template named "" for a
    // bare "template", "Late" when the name is present but the body is not, and a root sub-table
    // "" for an instance name with no body.
    for (const Case& c : cases) {
        VariableTableMgr::Instance().ReleaseAllTemplates();
        failedChecks.clear();
        std::istringstream in(c.text);
        VariableTable table;
        EXPECT_TRUE(table.Load(in, "root", ""));
        EXPECT_EQ(failedChecks, c.reported ? std::vector<std::string>{"is!=NULL"} : std::vector<std::string>{})
            << c.text;
        const VariableTable* stored = nullptr;
        if (c.isTemplate)
            stored = VariableTableMgr::Instance().GetTemplate(c.storedName);
        else
            table.GetTable(c.storedName, stored);
        ASSERT_NE(stored, nullptr) << c.text;
        EXPECT_TRUE(stored->Entries().empty());
        EXPECT_EQ(stored->Name(), c.storedName);
    }
}

// Deeper bodies are still read through to their closing braces, so "after 5" and "last 6" land in
// the root table. Of the nested template definitions, D0 to D31 are registered and D32 is not.
TEST_F(VkrTextFormat, NestingBeyondTheLimitIsSkippedInStep) {
    // 100 nested instances, each with a value, then a value in the root table.
    std::string text = "template N\n{\n}\n";
    const int levels = 100;
    for (int i = 0; i < levels; ++i) text += "N i" + std::to_string(i) + "\n{\nk " + std::to_string(i) + "\n";
    for (int i = 0; i < levels; ++i) text += "}\n";
    text += "after 5\n";
    // Deep template definitions inside a template body as well.
    for (int i = 0; i < levels; ++i) text += "template D" + std::to_string(i) + "\n{\n";
    for (int i = 0; i < levels; ++i) text += "}\n";
    text += "last 6\n";

    std::istringstream in(text);
    VariableTable table;
    EXPECT_TRUE(table.Load(in, "root", ""));

    // A GetTable call that succeeds overwrites t, so the loop descends one level per name. When a
    // call fails, t stays on the deepest stored table, which is then checked to be empty.
    int depth = 0;
    const VariableTable* t = &table;
    while (t->GetTable("i" + std::to_string(depth), t)) ++depth;
    EXPECT_EQ(depth, vkr::kMaxNestingDepth);  // the deepest stored level is kept empty
    EXPECT_TRUE(t->Entries().empty());
    int32_t v = 0;
    EXPECT_TRUE(table.GetInt("after", v, 0));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(table.GetInt("last", v, 0));
    EXPECT_EQ(v, 6);
    EXPECT_TRUE(VariableTableMgr::Instance().IsTemplate("D0"));
    EXPECT_TRUE(VariableTableMgr::Instance().IsTemplate("D31"));
    EXPECT_FALSE(VariableTableMgr::Instance().IsTemplate("D32"));
    EXPECT_EQ(failedChecks.size(), 2u);  // one per skipped body
}

// LoadTemplateList reads one file name per line, CR LF included, and loads each file in order, so
// base.tpl registers Ship before derived.tpl uses it. In base.tpl, the value outside the template
// body is not registered. In derived.tpl, the name Ship followed by Fighter and a body registers
// Fighter with Ship behind it, as the hull lookup through the chain shows.
TEST_F(VkrTextFormat, LoadFileBuildsTemplateChainsAndLoadTemplateListLoadsEach) {
    vkrtest::TempDir dir;
    ASSERT_TRUE(tess::WriteGameFileAtomic("base.tpl", "template Ship\n{\n  speed 10\n  hull 5\n}\nignored 3\n"));
    ASSERT_TRUE(tess::WriteGameFileAtomic("derived.tpl", "Ship\nFighter\n{\n  speed 20\n}\n"));
    ASSERT_TRUE(tess::WriteGameFileAtomic("list.txt", "base.tpl\r\nderived.tpl\r\n"));
    VariableTableMgr& mgr = VariableTableMgr::Instance();
    mgr.LoadTemplateList("LIST.TXT");
    ASSERT_TRUE(mgr.IsTemplate("Fighter"));
    EXPECT_FALSE(mgr.IsTemplate("ignored"));

    std::istringstream in("Fighter wing\n{\n  hull 7\n}\n");
    VariableTable root;
    root.Load(in, "root", "");
    const VariableTable* wing = nullptr;
    ASSERT_TRUE(root.GetTable("wing", wing));
    int32_t v = 0;
    EXPECT_TRUE(wing->GetInt("hull", v, 0));
    EXPECT_EQ(v, 7);  // its own value
    EXPECT_TRUE(wing->GetInt("speed", v, 0));
    EXPECT_EQ(v, 20);  // the nearer template
    EXPECT_TRUE(mgr.GetTemplate("Fighter")->GetInt("hull", v, 0));
    EXPECT_EQ(v, 5);  // through the chain
    EXPECT_TRUE(wing->IsA("Ship") && wing->IsA("Fighter") && wing->IsA("wing"));
    EXPECT_FALSE(wing->IsA("root"));
    EXPECT_TRUE(failedChecks.empty());
}

// The registry reports unreadable files as failed checks, in call order. A missing file, a missing
// list, and a readable list naming a missing file give exactly the three expression texts shown.
TEST_F(VkrTextFormat, UnreadableFilesAreReportedByTheRegistry) {
    vkrtest::TempDir dir;
    VariableTableMgr& mgr = VariableTableMgr::Instance();
    EXPECT_FALSE(mgr.LoadFile("missing.tpl"));
    mgr.LoadTemplateList("missing.lst");
    ASSERT_TRUE(tess::WriteGameFileAtomic("list.txt", "missing.tpl\n"));
    mgr.LoadTemplateList("list.txt");
    EXPECT_EQ(failedChecks, (std::vector<std::string>{"vkr::IsFileReadable(fileName)",
                                                      "vkr::IsFileReadable(templateListName)",
                                                      "vkr::IsFileReadable(fileName)"}));
}
