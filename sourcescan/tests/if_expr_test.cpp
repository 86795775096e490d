#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "if_expression.h"
#include "ifdef_status.h"
#include "macro_table.h"

namespace {

MacroEntry Entry(const std::string& definition, uint64_t first = 1, uint64_t last = 0)
{
    MacroEntry e;
    e.definition = definition;
    e.firstLine = first;
    e.lastLine = last;
    return e;
}

struct ExprOutcome {
    int code;
    int64_t value;
};

// Runs one evaluation from a known cell value so that "not written" shows.
ExprOutcome Evaluate(const std::string& text, const MacroTable& table, int32_t line = 5, int64_t before = 777)
{
    SetIfExpressionResult(before);
    SetIfExpressionContext(text, line, &table);
    const int code = ParseIfExpression();
    return {code, GetIfExpressionResult()};
}

TEST(IfExpression, ValuesAndPrecedence)
{
    MacroTable table;
    table.Add("X", Entry("0x20"));
    table.Add("P", Entry("(1)"));
    table.Add("L", Entry("10L"));
    table.Add("N", Entry("X"));
    table.Add("NEG", Entry("  -12"));
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"1 == 2 == 0", 1},
        {"2 < 1 == 0", 0},
        {"1 | 0 && 0", 1},
        {"0 && 1 & 0", 0},
        {"0x10 + 010 + 10", 34},
        {"018", 18},
        {"0009", 9},
        {"10UL", 10},
        {"1i64", 1},
        {"7 / 0", 0},
        {"-7 / 2", -3},
        {"-2 * 3 + 1", -5},
        {"!0 == 1", 1},
        {"!2", 0},
        {"+5 - -5", 10},
        {"3 >= 3", 1},
        {"3 <= 2", 0},
        {"3 != 3", 0},
        {"1 || 0", 1},
        {"6 & 3 | 8", 10},
        {"X", 32},
        {"X(1)", 32},
        {"1 2", 1},
        {"X ? 1 : 0", 32},
        {"1 , 2", 1},
        {"(2) ) 5", 2},
        {"defined ( X )", 1},
        {"defined(Y)", 0},
        {"definedX", 0},
        {"P", 0},
        {"L", 10},
        {"N", 0},
        {"NEG", -12},
        {"UNKNOWN + 1", 1},
        {"(-9223372036854775807-1)/-1", INT64_MIN},
        {"9223372036854775807 + 1", INT64_MIN},
        {"99999999999999999999", 0},
        {"0x1FFFFFFFFFFFFFFFF", 0},
    };
    for (const auto& c : cases) {
        const ExprOutcome o = Evaluate(c.text, table);
        EXPECT_EQ(o.code, 0) << c.text;
        EXPECT_EQ(o.value, c.value) << c.text;
    }
}

TEST(IfExpression, MacrosAreLookedUpAtTheDirectiveLine)
{
    MacroTable table;
    table.Add("X", Entry("0x20", 1, 10));
    EXPECT_EQ(Evaluate("X", table, 10).value, 32);
    EXPECT_EQ(Evaluate("X", table, 11).value, 0);
    EXPECT_EQ(Evaluate("defined(X)", table, 10).value, 1);
    EXPECT_EQ(Evaluate("defined(X)", table, 11).value, 0);
    // The first entry that covers the line gives the value.
    table.Add("Y", Entry("1", 1, 3));
    table.Add("Y", Entry("2", 4, 0));
    table.Add("Y", Entry("3", 4, 0));
    EXPECT_EQ(Evaluate("Y", table, 2).value, 1);
    EXPECT_EQ(Evaluate("Y", table, 9).value, 2);
}

TEST(IfExpression, IncompleteConditionsLeaveTheCellAlone)
{
    MacroTable table;
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"(1", 1}, {"1 +", 1}, {"defined()", 1}, {"defined X", 1}, {"X == 'a'", 1},
        {"'a' == 97", 0}, {"#", 0}, {"", 0}, {"  ", 0},
    };
    for (const auto& c : cases) {
        const ExprOutcome o = Evaluate(c.text, table);
        EXPECT_EQ(o.code, c.code) << c.text;
        EXPECT_EQ(o.value, 777) << c.text;
    }
}

TEST(IfExpression, DeepNestingExhaustsTheStacksWithoutEndingTheProcess)
{
    MacroTable table;
    const ExprOutcome o = Evaluate(std::string(20000, '(') + "1", table);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.value, 777);
    // Nesting within the limit still evaluates.
    EXPECT_EQ(Evaluate(std::string(1000, '(') + "4" + std::string(1000, ')'), table).value, 4);
}

TEST(IfExpression, EachEvaluationReadsOnlyItsOwnText)
{
    MacroTable table;
    EXPECT_EQ(Evaluate("(1 +", table).code, 1);
    EXPECT_EQ(Evaluate("5", table).value, 5);
}

TEST(IfExpression, ConditionWithoutValueCountsAsFalseNotAsTheLastVerdict)
{
    MacroTable table;
    EXPECT_EQ(ParseIfExpression("1", 1, table), 1);
    EXPECT_EQ(ParseIfExpression("1 +", 2, table), 0);
    EXPECT_EQ(ParseIfExpression("1", 1, table), 1);
    EXPECT_EQ(ParseIfExpression("'x'", 2, table), 0);

    // The same through directive records: the second branch stays disabled.
    IfdefStatus first("#if 1 + 1", 1, false, &table);
    EXPECT_EQ(first.m_status, kIfdefEnable);
    IfdefStatus second("#if 1 +", 3, false, &table);
    EXPECT_EQ(second.m_status, kIfdefDisable);
    IfdefStatus plain("#if 1", 4, false, &table);
    IfdefStatus third("#if 1 +", 5, false, &table);
    EXPECT_EQ(plain.m_status, kIfdefEnable);
    EXPECT_EQ(third.m_status, kIfdefDisable);
    IfdefStatus other("#if 'a' == 97", 6, false, &table);
    EXPECT_EQ(other.m_status, kIfdefDisable);
}

}  // namespace
