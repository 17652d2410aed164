#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "table_probe.h"
#include "temp_dir.h"
#include "tess/game_files.h"
#include "vkr/variable_table.h"

using vkr::VariableTable;
using vkr::VariableTableIterator;
using vkr::VariableTableMgr;
using vkr::VariableType;

namespace {

class VkrTables : public testing::Test {
protected:
    void SetUp() override {
        VariableTableMgr::Instance().ReleaseAllTemplates();
        // Base <- Mid <- instance "obj" inside root.
        std::istringstream in(
            "template Base\n{\n"
            "  flag \"TRUE\"\n  other \"FALSE\"\n  n 1\n  shared 10\n  iv 1 2\n  fv 0.5 1.5\n"
            "  template Inner\n  {\n    deep 4\n  }\n"
            "  Inner sub\n  {\n  }\n"
            "}\n");
        VariableTable scratch;
        scratch.Load(in, "scratch", "");
        std::istringstream mid("shared 20\nnear 1\nflag \"true\"\n}\n");
        auto midTable = std::make_unique<VariableTable>();
        midTable->Load(mid, "Mid", "Base");
        VariableTableMgr::Instance().Register("Mid", std::move(midTable));

        std::istringstream rootText("rootOnly 3\nMid obj\n{\n  n 2\n}\n");
        root.Load(rootText, "root", "");
        ASSERT_TRUE(root.GetTable("obj", obj));
    }
    void TearDown() override { VariableTableMgr::Instance().ReleaseAllTemplates(); }

    VariableTable root;
    const VariableTable* obj = nullptr;
};

}  // namespace

TEST_F(VkrTables, FallbackAlongTheTemplateChain) {
    int32_t v = 0;
    EXPECT_TRUE(obj->GetInt("n", v, -1));
    EXPECT_EQ(v, 2);  // own value overrides the template's
    EXPECT_TRUE(obj->GetInt("shared", v, -1));
    EXPECT_EQ(v, 20);  // the nearer template wins
    EXPECT_TRUE(obj->GetInt("near", v, -1));
    EXPECT_EQ(v, 1);

    const std::vector<int32_t>* iv = nullptr;
    EXPECT_TRUE(obj->GetIntVector("iv", iv));
    ASSERT_NE(iv, nullptr);
    EXPECT_EQ(*iv, (std::vector<int32_t>{1, 2}));
    const std::vector<float>* fv = nullptr;
    EXPECT_TRUE(obj->GetFloatVector("fv", fv));
    ASSERT_NE(fv, nullptr);
    EXPECT_EQ(*fv, (std::vector<float>{0.5f, 1.5f}));
    const VariableTable* sub = nullptr;
    EXPECT_TRUE(obj->GetTable("sub", sub));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->GetInt("deep", v, -1));
    EXPECT_EQ(v, 4);

    // Not held anywhere on the chain: pointers stay as they were.
    const std::vector<int32_t>* ivKeep = iv;
    const std::vector<float>* fvKeep = fv;
    const VariableTable* tKeep = sub;
    EXPECT_FALSE(obj->GetIntVector("none", ivKeep));
    EXPECT_FALSE(obj->GetFloatVector("none", fvKeep));
    EXPECT_FALSE(obj->GetTable("none", tKeep));
    EXPECT_EQ(ivKeep, iv);
    EXPECT_EQ(fvKeep, fv);
    EXPECT_EQ(tKeep, sub);

    // A name held under another kind only is not found, and out takes the default.
    float f = 0;
    EXPECT_FALSE(obj->GetFloat("n", f, 9.5f));
    EXPECT_EQ(f, 9.5f);
    std::string s = "x";
    EXPECT_FALSE(obj->GetString("n", s));
    EXPECT_EQ(s, "");

    // A sub-table does not see the table that holds it.
    EXPECT_FALSE(obj->GetInt("rootOnly", v, -1));
    EXPECT_EQ(v, -1);
}

TEST_F(VkrTables, GetBoolAcceptsExactlyTrueAndFalse) {
    std::istringstream in(
        "Mid b\n{\n  yes \"TRUE\"\n  no \"FALSE\"\n  lower \"true\"\n  digit \"1\"\n  spaced \"TRUE \"\n"
        "  number 1\n}\n");
    VariableTable t;
    t.Load(in, "t", "");
    const VariableTable* b = nullptr;
    ASSERT_TRUE(t.GetTable("b", b));
    struct Case {
        const char* name;
        bool result;
        bool out;  // out starts as the opposite of the default, to see which one it took
    } cases[] = {
        {"yes", true, true},      {"no", true, false},     {"lower", false, true},
        {"digit", false, true},   {"spaced", false, true}, {"other", true, false},  // from the template
        {"flag", false, true},    // "true" in Mid hides "TRUE" in Base
        {"number", false, false}, // an integer is not a text: not found, default
        {"nowhere", false, false},
    };
    for (const Case& c : cases) {
        bool out = true;
        EXPECT_EQ(b->GetBool(c.name, out, false), c.result) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST_F(VkrTables, IsAFollowsTheChain) {
    EXPECT_TRUE(obj->IsA("obj"));
    EXPECT_TRUE(obj->IsA("Mid"));
    EXPECT_TRUE(obj->IsA("Base"));
    EXPECT_FALSE(obj->IsA("root"));
    EXPECT_FALSE(obj->IsA("base"));
    EXPECT_EQ(&VariableTableMgr::Instance(), &VariableTableMgr::Instance());
}

TEST_F(VkrTables, RedefinedTemplateLeavesEarlierInstancesIntact) {
    std::istringstream redefine("template Mid\n{\n  shared 99\n}\n");
    VariableTable other;
    other.Load(redefine, "other", "");
    int32_t v = 0;
    EXPECT_TRUE(obj->GetInt("shared", v, 0));
    EXPECT_EQ(v, 20);  // the replaced template is still alive behind the earlier instance
    EXPECT_TRUE(VariableTableMgr::Instance().GetTemplate("Mid")->GetInt("shared", v, 0));
    EXPECT_EQ(v, 99);
}

TEST_F(VkrTables, DestroyingATreeKeepsTheTemplates) {
    {
        std::istringstream in("Mid a\n{\n  Mid b\n  {\n    v 1 2 3\n    f 1.5 2.5\n  }\n}\n");
        VariableTable tree;
        tree.Load(in, "tree", "");
    }  // the sanitizers check that every nested table and vector was released
    int32_t v = 0;
    EXPECT_TRUE(VariableTableMgr::Instance().GetTemplate("Mid")->GetInt("n", v, 0));
    EXPECT_EQ(v, 1);
}

TEST_F(VkrTables, IteratorWalksEntriesOfTheMaskInTextOrder) {
    std::istringstream in("a 1\ns \"x\"\nb 2\nf 1.5\na 3\nc 4\n");
    VariableTable t;
    t.Load(in, "t", "");
    ASSERT_EQ(t.Entries().size(), 5u);  // a repeated name keeps its first place

    VariableTableIterator ints(t, static_cast<int32_t>(VariableType::Integer));
    std::string seen;
    for (bool ok = ints.Valid(); ok; ok = ints.Next()) seen += ints.Name() + std::to_string(ints.IntValue()) + " ";
    EXPECT_EQ(seen, "a3 b2 c4 ");
    EXPECT_FALSE(ints.Next());

    ASSERT_TRUE(ints.Previous());  // back over f to b
    EXPECT_EQ(ints.Name(), "b");
    EXPECT_TRUE(ints.MoveTo(100));  // limited to the last entry
    EXPECT_EQ(ints.Name(), "c");

    VariableTableIterator texts(t, static_cast<int32_t>(VariableType::String) | static_cast<int32_t>(VariableType::Float));
    EXPECT_EQ(texts.StringValue(), "x");
    ASSERT_TRUE(texts.Next());
    EXPECT_EQ(texts.Kind(), VariableType::Float);
    EXPECT_EQ(texts.FloatValue(), 1.5f);
    EXPECT_FALSE(texts.Next());  // no further text or float: the cursor ends on c, not a match
    EXPECT_FALSE(texts.Valid());

    VariableTableIterator any(t, static_cast<int32_t>(VariableType::Any));
    EXPECT_EQ(any.Name(), "a");
    VariableTable empty;
    VariableTableIterator none(empty, static_cast<int32_t>(VariableType::Any));
    EXPECT_FALSE(none.Valid());
    EXPECT_FALSE(none.Next());
    EXPECT_FALSE(none.Previous());
}

// The entry where a search ends is read even when its kind is not in the mask, and the
// steps are held at the list's ends, where the end entry is read again.
TEST_F(VkrTables, IteratorReadsTheEntryItStopsAtAndHoldsAtTheEnds) {
    std::istringstream in("a 1\ns \"x\"\nb 2\nf 1.5\na 3\nc 4\n");
    VariableTable t;
    t.Load(in, "t", "");
    const auto mask = [](std::initializer_list<VariableType> kinds) {
        int32_t m = 0;
        for (VariableType k : kinds) m |= static_cast<int32_t>(k);
        return m;
    };
    struct Case {
        const char* what;
        int32_t mask;
        std::function<bool(VariableTableIterator&)> move;  // null: only the construction
        bool result, valid;
        std::string seen;  // name=value of the entry the cursor stands on
    };
    const Case cases[] = {
        {"forward past the mask's last match ends on the last entry", mask({VariableType::String, VariableType::Float}),
         [](VariableTableIterator& it) { return it.Next() && it.Next(); }, false, false, "c=4"},
        {"MoveTo with no match ahead ends on the last entry", mask({VariableType::String}),
         [](VariableTableIterator& it) { return it.MoveTo(2); }, false, false, "c=4"},
        {"a construction that finds no match", mask({VariableType::IntegerVector}), nullptr, false, false, "c=4"},
        {"backward with no match behind ends on the first entry", mask({VariableType::Float}),
         [](VariableTableIterator& it) { return it.Previous(); }, false, false, "a=3"},
        {"Previous at the first entry stays on it", mask({VariableType::Any}),
         [](VariableTableIterator& it) { return it.Previous(); }, false, true, "a=3"},
        {"Next at the last entry stays on it", mask({VariableType::Integer}),
         [](VariableTableIterator& it) { return it.MoveTo(4) && it.Next(); }, false, true, "c=4"},
        {"Previous from the second entry reaches the first", mask({VariableType::Any}),
         [](VariableTableIterator& it) { return it.MoveTo(1) && it.Previous(); }, true, true, "a=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VariableTableIterator it(t, c.mask);
        const bool result = c.move ? c.move(it) : it.Valid();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(it.Valid(), c.valid);
        std::string value = it.Kind() == VariableType::String   ? it.StringValue()
                            : it.Kind() == VariableType::Float ? std::to_string(it.FloatValue())
                                                               : std::to_string(it.IntValue());
        EXPECT_EQ(it.Name() + "=" + value, c.seen);
    }
}

namespace {

// Compares two tables value by value through the typed getters, recursing into sub-tables.
void ExpectSameTables(const VariableTable& a, const VariableTable& b, const std::string& where) {
    ASSERT_EQ(a.Entries().size(), b.Entries().size()) << where;
    for (size_t i = 0; i < a.Entries().size(); ++i) {
        const VariableTable::Entry& ea = a.Entries()[i];
        const VariableTable::Entry& eb = b.Entries()[i];
        EXPECT_EQ(ea.kind, eb.kind) << where << ea.name;
        EXPECT_EQ(ea.name, eb.name) << where;
        std::string va, vb;
        EXPECT_TRUE(vkrtest::Probe(a, ea.kind, ea.name, va));
        EXPECT_TRUE(vkrtest::Probe(b, eb.kind, eb.name, vb));
        EXPECT_EQ(va, vb) << where << ea.name;
        if (ea.kind == VariableType::Table) {
            const VariableTable* sa = nullptr;
            const VariableTable* sb = nullptr;
            ASSERT_TRUE(a.GetTable(ea.name, sa) && b.GetTable(eb.name, sb));
            EXPECT_EQ(sa->TemplateParent(), sb->TemplateParent());
            ExpectSameTables(*sa, *sb, where + ea.name + "/");
        }
    }
}

}  // namespace

TEST_F(VkrTables, SavedTableLoadsBackEqual) {
    vkrtest::TempDir dir;
    std::istringstream in(
        "width 1024\nneg -5\nratio 0.1\nbig 3e+30.\nsmall 1.17549435e-38\nname \"with  blanks\\x\"\n"
        "empty \"\"\nbare\nints 1 -2 3\nfloats 0.25 1e-07 100.\n"
        "Mid obj\n{\n  n 2\n  Mid inner\n  {\n    s \"deep\"\n  }\n}\nwidth 800\n");
    VariableTable original;
    original.Load(in, "root", "");

    std::ostringstream out;
    EXPECT_TRUE(original.Save(out, 0));
    ASSERT_TRUE(tess::WriteGameFileAtomic("saved.cfg", out.str()));
    VariableTable loaded;
    ASSERT_TRUE(loaded.Load("saved.cfg"));
    ExpectSameTables(original, loaded, "");

    float f = 0;
    EXPECT_TRUE(loaded.GetFloat("ratio", f, 0));
    EXPECT_EQ(f, 0.1f);  // exact, not rounded to six digits
    EXPECT_TRUE(loaded.GetFloat("small", f, 0));
    EXPECT_EQ(f, 1.17549435e-38f);
}

TEST_F(VkrTables, SaveWritesOneIndentedLinePerEntry) {
    std::istringstream in("w 800\nv 1 2\ns \"a b\"\nf 2.\nMid o\n{\n  n 3\n}\n");
    VariableTable t;
    t.Load(in, "t", "");
    std::ostringstream out;
    t.Save(out, 1);
    EXPECT_EQ(out.str(),
              "\tw\t800\n\tv\t1 2 \n\ts\t\"a b\"\n\tf\t2.0\n\tMid\to\n\t{\n\t\tn\t3\n\t}\n");
}

// Texts that Load accepts, saved and loaded again: every one reads back into the same
// entries, kinds and values (sub-tables through the registered templates).
TEST_F(VkrTables, EveryLoadedTableSavesToTextThatLoadsBackEqual) {
    const std::pair<const char*, std::string> cases[] = {
        {"scalars of every kind", "i -2147483648\nf -0.\ng 1e-45\nh 3.40282347e38\ns \"a\\tb \\\\ c\"\n"},
        {"one name in several kinds", "a 5\na \"five\"\na 5.5\na 1 2\na 1.5 2.5\n"},
        {"vectors with unreadable words", "iv 1 x 3\nfv 1.5 y\nempty\n"},
        {"an instance named like a template", "Mid Mid\n{\n  n 4\n}\nMid Base\n{\n}\n"},
        {"an instance with no name", "Mid\n{\n  n 5\n}\n"},
        {"an instance named by odd words", "Mid }\n{\n}\nMid template\n{\n  n 1\n}\n"},
        {"strings with braces and template words", "s \"}\"\nt \"template\"\nu \"{\"\n"},
        {"names with comment marks", "a\\\\b 5\n"},
        {"nested instances", "Mid a\n{\n  Mid b\n  {\n    Mid c\n    {\n      n 7\n    }\n  }\n}\n"},
        {"a template defined in the text", "template Local\n{\n  k 1\n}\nLocal l\n{\n  k 2\n}\n"},
        {"an instance of a template registered under another name", "Alias a\n{\n  n 8\n}\n"},
    };
    // Registered under a name that is not its own.
    std::istringstream aliasText("n 1\n");
    auto alias = std::make_unique<VariableTable>();
    alias->Load(aliasText, "NotItsKey", "");
    VariableTableMgr::Instance().Register("Alias", std::move(alias));
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        std::istringstream in(text);
        VariableTable original;
        original.Load(in, "root", "");
        std::ostringstream out;
        ASSERT_TRUE(original.Save(out, 0));
        std::istringstream back(out.str());
        VariableTable loaded;
        loaded.Load(back, "root", "");
        ExpectSameTables(original, loaded, std::string(label) + ": ");
    }
}

// The one text that cannot come back: an integer whose name became a template's name after
// it was loaded reads back as an instance of that template, as the header says.
TEST_F(VkrTables, IntegerNamedLikeALaterTemplateReadsBackAsAnInstance) {
    std::istringstream in("Later 5\ntemplate Later\n{\n}\n");
    VariableTable original;
    original.Load(in, "root", "");
    std::ostringstream out;
    original.Save(out, 0);
    std::istringstream back(out.str());
    VariableTable loaded;
    loaded.Load(back, "root", "");
    const VariableTable* sub = nullptr;
    EXPECT_TRUE(loaded.GetTable("5", sub));
}
