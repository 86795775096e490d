/*
 * Exercises the path from conditional directives to clean function texts. A piece of a declaration
 * that came from a conditional branch is wrapped as "#text<line>!", where the number is the line
 * of the directive that opens the branch; later the pieces whose branch holds the function are
 * unwrapped and the others are dropped. The remaining tests cover the records that keep functions
 * with their returns and alternatives, and the buffer that collects a statement character by
 * character together with the directives met on the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ifdef_manager.h"
#include "fragment_markers.h"

namespace {

// A chain "#if 1" at 5, "#else" at 20, "#endif" at 30.
class SpecialCode : public ::testing::Test {
protected:
    // Directives have to be fed in source order, since the end of a branch follows from the line
    // of the next directive. The branches can still be queried after the last call here, which the
    // tests rely on.
    void SetUp() override
    {
        Feed("#if 1", 5);
        Feed("#else", 20);
        Feed("#endif", 30);
        m.RemoveLastIfdefSuite();
    }
    // The three output arguments are not needed by these tests and are thrown away.
    void Feed(const std::string& d, int32_t line)
    {
        std::string k;
        IfdefStatus* r = nullptr;
        IfdefStatus* p = nullptr;
        ASSERT_TRUE(m.SetIfdef(d, line, k, r, p, false, nullptr));
    }
    IfdefStatusManager m;
};

TEST_F(SpecialCode, MarkerOfTheBranchHoldingTheFunctionIsUnwrapped)
{
    std::string type = "int";
    MakeSpecialCode(type, 5);
    EXPECT_EQ(type, "#int<5>!");
    IfdefSpecialCode code(m);
    std::vector<FragmentRange> ranges;
    ASSERT_TRUE(GetSpecialCodeFragmentRanges(code, type + "f(void)", ranges));
    EXPECT_EQ(ranges, (std::vector<FragmentRange>{{5, 19}}));
    std::string out;
    ASSERT_TRUE(ModifyFuncSpecialCode(code, type + "f(void)", 10, 10, out));
    EXPECT_EQ(out, "int f(void)");
}

TEST_F(SpecialCode, OnlyThePieceOfTheBranchWithTheFunctionSurvives)
{
    IfdefSpecialCode code(m);
    const std::string decl = "#int f(void)<5>!#long f(void)<20>!";
    std::string out;
    ASSERT_TRUE(ModifyFuncSpecialCode(code, decl, 10, 10, out));
    EXPECT_EQ(out, "int f(void)");
    ASSERT_TRUE(ModifyFuncSpecialCode(code, decl, 25, 25, out));
    EXPECT_EQ(out, "long f(void)");
    // A line no directive stands on gives no range; without markers: false.
    std::vector<FragmentRange> ranges;
    EXPECT_TRUE(GetSpecialCodeFragmentRanges(code, "#a<7>!", ranges));
    EXPECT_TRUE(ranges.empty());
    // The preset text proves that the output is left alone when the call returns false.
    out = "kept";
    EXPECT_FALSE(ModifyFuncSpecialCode(code, "int f(void)", 10, 10, out));
    EXPECT_EQ(out, "kept");
}

TEST(SpecialCodeText, MarkerNumbersAndMalformedMarkers)
{
    // Numbers are read as 32-bit unsigned values: -1 wraps to 4294967295, while 4294967296 no
    // longer fits and is skipped. A malformed marker does not stop the search, so the 3 after
    // "#a<x>!" is still found.
    const struct {
        const char* text;
        std::vector<uint32_t> numbers;
    } cases[] = {
        {"#a<5>!#b<20>!", {5, 20}},
        {"#a<-1>!", {4294967295u}},
        {"#a<+7>!", {7}},
        {"#a<x>!#b<3>!", {3}},
        {"#a<4294967296>!", {}},
        {"a # b", {}},
        {"#a<5", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // Starts with a stray 99 to show that old contents are cleared even when no number is
        // found.
        std::vector<uint32_t> numbers = {99};
        EXPECT_EQ(GetSpecialCodeFragmentIndexes(c.text, numbers), !c.numbers.empty()) << c.text;
        EXPECT_EQ(numbers, c.numbers) << c.text;
    }
}

TEST(SpecialCodeText, RemovingAndUnwrappingMarkers)
{
    // The middle list holds zero-based positions of markers to drop, counted in text order; with
    // an empty list all are unwrapped. A blank is added after a marker where its neighbours would
    // merge, so "a#x<1>!b" without marker 0 gives "a b". No blank is added when another marker
    // follows directly: dropping marker 1 of three gives "ac".
    const struct {
        const char* text;
        std::vector<uint32_t> remove;
        const char* out;
    } cases[] = {
        {"#int<5>!f", {}, "int f"},
        {"#int<5>!f", {0}, "f"},
        {"a#b<1>!", {}, "ab"},
        {"a#x<1>!b", {0}, "a b"},
        {"a#(b)<1>!", {}, "a(b)"},
        {"x#<1>!>", {}, "x >"},
        {"#a::<1>!::b", {}, "a:: ::b"},
        {"#\"s\"<1>!t", {}, "\"s\" t"},
        {"#a<1>!#b<2>!#c<3>!", {1}, "ac"},
        {"#a<1>!#b<2>! #c<3>!", {1}, "a c"},
        {"a # b < 3 >", {}, "a # b < 3 >"},
        {"a # b", {}, "a # b"},
        {"#a!", {}, "#a!"},
    };
    for (const auto& c : cases) {
        std::string out;
        // Succeeds for texts without a marker too and copies them unchanged, unlike
        // ModifyFuncSpecialCode, which returns false for them.
        EXPECT_TRUE(RemoveFuncSpecialCodeByFragmentIx(c.text, out, c.remove));
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(FunctionRecords, InitialValuesAndAnnotations)
{
    SourceInfoItemData d;
    EXPECT_EQ(d.m_number, -1);
    EXPECT_EQ(d.m_hookName, "_Hook");
    EXPECT_EQ(d.m_value2, -1);
    EXPECT_EQ(d.m_value6, 2);
    EXPECT_EQ(d.m_value7, 1);
    for (const char* kind : {"F", "P", "R"}) {
        d.m_kind = kind;
        MarkDisabledKind(d);
        EXPECT_EQ(d.m_kind, std::string(kind) + "/");
    }
    // The slash is added once; marking a record that is already disabled changes nothing.
    d.m_kind = "F/";
    MarkDisabledKind(d);
    EXPECT_EQ(d.m_kind, "F/");
    // Types combine as bits, so 4, 4 and 1 give 5. The names are kept as a set per type, so adding
    // "A" twice stores it once.
    AddIfdefTypeName(d, 4, "A");
    AddIfdefTypeName(d, 4, "A");
    AddIfdefTypeName(d, 1, "B");
    EXPECT_EQ(d.m_ifdefType, 5u);
    EXPECT_EQ(d.m_ifdefTypeNames[4].size(), 1u);

    SourceInfoItems items;
    // There must be a record to set the type on. With true the target is the last inner function,
    // so a record without inner functions still gives false.
    EXPECT_FALSE(items.SetIfdefType(false, nullptr));
    items.m_items.emplace_back();
    EXPECT_FALSE(items.SetIfdefType(true, nullptr));
    items.m_items.back().innerFunctions.push_back({1});
    EXPECT_TRUE(items.SetIfdefType(true, nullptr));
    EXPECT_EQ(items.m_items.back().innerFunctions.back().m_ifdefType, 5u);
    items.m_items.back().alternatives.emplace_back();
    const std::vector<AnalyzedParam> pairs = {{"X", 1}, {"Y>1", 2}};
    // With false the record's own data and its alternative are both set. The first field of each
    // pair goes into the names under type 4, whatever its number is.
    EXPECT_TRUE(items.SetIfdefType(false, &pairs));
    EXPECT_EQ(items.m_items.back().data.m_ifdefType, 4u);
    EXPECT_EQ(items.m_items.back().data.m_ifdefTypeNames[4], (std::set<std::string>{"X", "Y>1"}));
    EXPECT_EQ(items.m_items.back().alternatives.back().data.m_ifdefType, 4u);
}

TEST(FunctionRecords, FunctionRangeReachesTheLastBareReturn)
{
    SourceInfoItem item;
    item.data.m_line = 10;
    SourceInfoItemData ret;
    ret.m_kind = "R";
    ret.m_secondLine = 20;
    item.statements.push_back(ret);
    const struct {
        uint32_t a, b;
        bool overlap;
    } cases[] = {{15, 16, true}, {21, 30, false}, {1, 9, false}, {1, 10, true}, {20, 25, true}, {5, 40, true}};
    for (const auto& c : cases)
        EXPECT_EQ(SourceInfoItems::IsFunctionExist(item, c.a, c.b), c.overlap) << c.a << ".." << c.b;
    // A named return does not stretch the range.
    item.statements.back().m_name = "f";
    EXPECT_FALSE(SourceInfoItems::IsFunctionExist(item, 15, 16));
    AlternativeItem alt;
    alt.statements.push_back(ret);
    alt.statements.back().m_kind = "R/";
    alt.statements.back().m_secondLine = 30;
    item.alternatives.push_back(alt);
    EXPECT_TRUE(SourceInfoItems::IsFunctionExist(item, 25, 26));
}

void AddText(StatementWithDirective& s, const std::string& text)
{
    for (char c : text)
        s.AddChar(c);
}

TEST(StatementBuffer, TextAfterTheLastStartMarker)
{
    StatementWithDirective s;
    std::string text;
    int32_t line = -1;
    AddText(s, "return a + b");
    EXPECT_TRUE(s.GetStatementString(text, line));
    EXPECT_EQ(text, "return a + b");
    // No return keyword has been replaced yet, so the line is still 0 and the text starts at the
    // buffer's beginning.
    EXPECT_EQ(line, 0);
    EXPECT_EQ(s.CountChars(), 12u);
}

TEST(StatementBuffer, ElseOfAnOuterChainDropsTheTextBeforeIt)
{
    StatementWithDirective s;
    AddText(s, "return a");
    s.AddDirective(5);
    AddText(s, "b;");
    std::string text;
    int32_t line = 0;
    EXPECT_FALSE(s.GetStatementString(text, line));

    StatementWithDirective r;
    AddText(r, "x");
    r.AddDirective(5);
    AddText(r, "return");
    ASSERT_TRUE(r.ReplaceReturnKeyword(7, false));
    AddText(r, " y;");
    text.clear();
    EXPECT_TRUE(r.GetStatementString(text, line));
    EXPECT_EQ(text, " y;");
    EXPECT_EQ(line, 7);

    // Here the 5 stands between a 4 and a 7 of the same statement, so nothing is cut and the text
    // of all parts is joined.
    StatementWithDirective inner;
    AddText(inner, "a");
    inner.AddDirective(4);
    AddText(inner, "b");
    inner.AddDirective(5);
    AddText(inner, "c");
    inner.AddDirective(7);
    AddText(inner, "d");
    text.clear();
    EXPECT_TRUE(inner.GetStatementString(text, line));
    EXPECT_EQ(text, "abcd");
}

TEST(StatementBuffer, ReplaceReturnKeywordNeedsSixEntriesEndingTheKeyword)
{
    StatementWithDirective s;
    AddText(s, "retu");
    // A fresh buffer already holds one entry, its first start marker, so four characters make five
    // entries.
    EXPECT_EQ(s.m_entries.size(), 5u);
    EXPECT_FALSE(s.ReplaceReturnKeyword(1, false));
    StatementWithDirective t;
    // Long enough, but the last six characters do not spell the keyword.
    AddText(t, "xeturn");
    EXPECT_FALSE(t.ReplaceReturnKeyword(1, false));
    StatementWithDirective u;
    AddText(u, "return");
    EXPECT_TRUE(u.ReplaceReturnKeyword(3, true));
    EXPECT_EQ(u.m_entries.back().kind, StatementWithDirective::kStartMarker);
    EXPECT_EQ(u.m_entries.back().flag, 0);
}

TEST(StatementBuffer, LastFunctionName)
{
    // The name may be filled in even when the result is false, as for "x = new X", so callers must
    // go by the return value. A null name means the text left behind is not checked. A leading
    // "::" stays part of the name, whereas "ns::f" is refused.
    const struct {
        const char* text;
        bool found;
        const char* name;
    } cases[] = {
        {"return foo", true, "foo"},
        {"return ::foo", true, "::foo"},
        {"x = new X", false, "X"},
        {"x = bar", true, "bar"},
        {"f(x).y", false, nullptr},
        {"p->f", false, nullptr},
        {"ns::f", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        StatementWithDirective s;
        AddText(s, c.text);
        std::string name;
        EXPECT_EQ(s.GetLastFuncName(name), c.found) << c.text;
        if (c.name) {
            EXPECT_EQ(name, c.name) << c.text;
        }
    }
}

}  // namespace
