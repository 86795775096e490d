/*
 * Follows hand-written relation rules from CSV text into call graph records and back to the rule
 * list. A rule's two names are looked up in a fake build, which gives a record or an entry in a
 * message map keyed by the rule's index. Merging leaves the list alone; the graph build merges
 * again, hands the records on and takes out the reported rules, in a comparison just those
 * reported for both builds.
 */
#include "framework/term_strings.h"
#include "table_fixture.h"
#include "callgraph/relation_kinds.h"

namespace {

// A comma closes a field and an empty rest adds none, so "a,b," gives two fields and
// "main,,,tick,," five. An opening quote counts as content: a lone quote gives one empty field.
TEST(SplitCsvFields, Table) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,\"b,c\",d", {"a", "b,c", "d"}},
        {"\"x\"\"y\",z", {"x\"y", "z"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b"}},
        {"", {}},
        {",", {""}},
        {"\"abc,d", {"abc,d"}},  // a quote left open ends with the line
        {"\"", {""}},
        {"a,\"\"", {"a", ""}},
        {"\"a\"b,c", {"a", "", "c"}},  // the one character after the quote is skipped
        {"main,,,tick,,", {"main", "", "", "tick", ""}},
    };
    // Seven old entries outnumber the fields of every case, so a splitter that kept a tail would
    // fail.
    std::vector<std::string> fields{"stale", "stale", "stale", "stale", "stale", "stale", "stale"};
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCsvFields(c.line, fields), static_cast<int>(c.fields.size())) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

class RuleMerge : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        b1.Add(1, 14, "main");
        b1.Add(2, 14, "tick");
        b1.Add(3, 19, "g_var");
        b2.Add(1, 14, "main");
        b2.Add(2, 14, "tick");
    }
    NodeRelationMessages Merge(bool filtered, int build = 0) {
        NodeRelationMessages m;
        records.RemoveAll();
        table->MergeNodeRelations(records, build, filtered, false, m);
        return m;
    }
    ZpArray<Zp_CallInf> records;
};

TEST_F(RuleMerge, ResolvedRulesAddRecordsAndStay) {
    Rules() = {"main,,,tick", " main,,,g_var ", "main,x.c,,tick"};
    // The second field is the file for build index 0 and the third the one for index 1, looked up
    // as name@file. So main,,x.c,tick below passes for index 0 and fails for index 1, which has no
    // such entry.
    b1.byName["main@x.c"] = b1.nodes[1];
    EXPECT_TRUE(Merge(false).empty());
    ASSERT_EQ(records.GetSize(), 3);
    EXPECT_EQ(records[0].kind, kCall);
    EXPECT_EQ(records[0].fromNode, 1u);
    EXPECT_EQ(records[0].toNode, 2u);
    EXPECT_EQ(records[0].from.address, b1.nodes[1].address);
    EXPECT_EQ(records[0].stackDepth, 0u);
    // The target's kind picks the relation: 19 gives a reference, 14 a call.
    EXPECT_EQ(records[1].kind, kRef);
    EXPECT_EQ(records[1].toNode, 3u);
    EXPECT_EQ(records[2].kind, kCall);
    // The build's own file field is the one asked.
    Rules() = {"main,,x.c,tick"};
    EXPECT_TRUE(Merge(false, 0).empty());
    EXPECT_EQ(Merge(false, 1).count(0), 1u);

    Rules() = {"main,,,tick", "main,,,g_var"};
    table->BuildCallGraph(false);
    EXPECT_EQ(Rules().size(), 2u);
    ASSERT_EQ(b1.applied.size(), 1u);
    EXPECT_EQ(b1.applied[0].GetSize(), 2);  // handed to the library merged
    EXPECT_NE(G().FindEdge(NameIdOf("main"), NameIdOf("tick")), nullptr);
    EXPECT_EQ(Node("g_var")->kind, 1);
}

// A wrong field count or an unknown name gives two texts, the rule in brackets and the reason; an
// empty name gives one empty text. With the filter on, an unknown source or a variable as source
// gives no entry, and the rule stays.
TEST_F(RuleMerge, FaultyRulesAndTheirTexts) {
    const QString notFound = LoadTermString(8);
    struct Case {
        std::string rule;
        bool filtered;
        std::vector<QString> texts;  // empty: no entry
        bool stays;
    } cases[] = {
        {"a,b,c", false, {"[a,b,c]", LoadTermString(5)}, false},
        {"a,b,c", true, {"[a,b,c]", LoadTermString(5)}, false},
        {",,,tick", false, {QString()}, false},
        {"main,,,", true, {"[main,,,]", LoadTermString(5)}, false},  // three fields
        {"main,,,,x", true, {QString()}, false},
        {"nobody,,,tick", false, {"[nobody,,,tick]", QString(notFound).replace("%s", "from")}, false},
        {"main,,,nobody", false, {"[main,,,nobody]", QString(notFound).replace("%s", "to")}, false},
        {"nobody,,,tick", true, {}, true},
        {"g_var,,,tick", false, {"[g_var,,,tick]", LoadTermString(9)}, false},
        {"g_var,,,tick", true, {}, true},
    };
    for (const Case& c : cases) {
        Rules() = {c.rule};
        NodeRelationMessages m = Merge(c.filtered);
        if (c.texts.empty()) {
            EXPECT_TRUE(m.empty()) << c.rule;
        } else {
            ASSERT_EQ(m.count(0), 1u) << c.rule;
            EXPECT_EQ(m[0], c.texts) << c.rule;
        }
        EXPECT_EQ(records.GetSize(), 0) << c.rule;
        table->BuildCallGraph(c.filtered);
        EXPECT_EQ(Rules().size(), c.stays ? 1u : 0u) << c.rule;
    }
    EXPECT_EQ(LoadResString(5), QString::fromUtf8("コンマ区切りの from、to CSVデータが正しくありません"));
    EXPECT_TRUE(LoadTermString(9).startsWith("from "));
}

TEST_F(RuleMerge, OnlyThreeHundredFaultyRulesAreReported) {
    Rules().clear();
    // The rule without a source at index 296 shifts the rest by one: bad296, the 297th fault, sits
    // at index 297 and is the last one described. The next three give dots, and index 300 holds
    // the 300th fault, where reporting ends. The good rule behind them still adds its record.
    for (int i = 0; i < 296; ++i) Rules().push_back("bad" + std::to_string(i));
    Rules().push_back(",,,tick");  // dropped, but not counted
    for (int i = 296; i < 305; ++i) Rules().push_back("bad" + std::to_string(i));
    Rules().push_back("main,,,tick");
    NodeRelationMessages m = Merge(false);
    EXPECT_EQ(m[0].size(), 2u);
    EXPECT_EQ(m[295].size(), 2u);
    EXPECT_EQ(m[296], std::vector<QString>{QString()});
    EXPECT_EQ(m[297].size(), 2u);  // the 297th faulty rule
    EXPECT_EQ(m[297][0], QStringLiteral("[bad296]"));
    for (int i : {298, 299, 300}) EXPECT_EQ(m[i], std::vector<QString>{QStringLiteral("・・・")}) << i;
    for (int i = 301; i <= 306; ++i) EXPECT_EQ(m.count(i), 0u) << i;
    EXPECT_EQ(records.GetSize(), 1);

    table->BuildCallGraph(false);
    // The unreported faulty rules and the good one are left.
    std::vector<std::string> left;
    for (int i = 300; i < 305; ++i) left.push_back("bad" + std::to_string(i));
    left.push_back("main,,,tick");
    EXPECT_EQ(Rules(), left);
}

TEST_F(RuleMerge, RemovalKeepsTheOthersInOrder) {
    // Taking out index 1 moves y from 3 to 2. Erasing by the reported indices from the front would
    // then hit main,,,g_var and leave y.
    Rules() = {"main,,,tick", "x", "tick,,,main", "y", "main,,,g_var"};
    table->BuildCallGraph(false);
    EXPECT_EQ(Rules(), (std::vector<std::string>{"main,,,tick", "tick,,,main", "main,,,g_var"}));
}

TEST_F(RuleMerge, ComparisonRemovesOnlyRulesFaultyInBothBuilds) {
    ProjectMode = ZEP_MODE_COMPARE;
    // g_var exists in build 1 only: the rule fails in build 2 alone.
    Rules() = {"main,,,g_var", "nobody,,,tick", "main,,,tick"};
    table->BuildCompareCallGraph(false);
    EXPECT_EQ(Rules(), (std::vector<std::string>{"main,,,g_var", "main,,,tick"}));
    // Build 2 gets main to tick alone; the rule for g_var stays in the list but gives this build
    // no record.
    ASSERT_EQ(b2.applied.size(), 1u);
    EXPECT_EQ(b2.applied[0].GetSize(), 1);
}

}  // namespace
