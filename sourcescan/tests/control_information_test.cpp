/*
 * Checks the records ControlInformation builds for control blocks: the operands split from a
 * condition, the links between the branches of an if chain, and the closing of do and switch
 * blocks. Begin and end calls each append a record to one list, so in these sequences begins sit
 * at even indices and ends at odd ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_information.h"

namespace {

std::vector<std::string> Texts(const ControlBlockData& r) { return r.decomposedParameter; }

TEST(ControlInformation, ConditionsSplitIntoOperands)
{
    struct Case {
        int type;
        const char* parameter;
        std::vector<std::string> parts;
    };
    // A top-level assignment leaves its right side, so "x=y=z" gives "z". "<<=" counts as one,
    // "<=" and "==" do not. Type 5 rows use only the middle clause.
    const Case cases[] = {
        {5, "(i=0;i<n&&p;i++)", {"i<n", "&&", "p"}},
        {5, "(;;)", {}},
        {1, "((x=f())!=0&&y)", {"(x=f())!=0", "&&", "y"}},
        {1, "(a==b||c=d)", {"a==b", "||", "d"}},
        {4, "(x=y=z&&(a||b))", {"z", "&&", "a", "||", "b"}},
        {1, "(s == \"&&\" || t)", {"s == \"&&\" ", "||", " t"}},
        {1, "(a<<=b&&c)", {"b", "&&", "c"}},
        {1, "(a<=b&&c)", {"a<=b", "&&", "c"}},
        {8, "(k&&m)", {}},
        {1, "(v)", {"v"}},
    };
    for (const Case& c : cases) {
        ControlInformation info;
        info.AddBeginBlockControl(c.type, c.parameter, 1, 1);
        ASSERT_EQ(info.Records().size(), 1u);
        EXPECT_EQ(Texts(*info.Records()[0]), c.parts) << c.parameter;
    }
}

TEST(ControlInformation, IfChainInsideAFunction)
{
    ControlInformation info;
    // As the grammar opens each block and the analyser closes it.
    info.AddBeginBlockControl(1, "(a)", 1, 1);
    info.AddEndBlockControl("", 1, false);
    info.AddBeginBlockControl(2, "(b)", 1, 1);
    info.AddEndBlockControl("", 1, false);
    info.AddBeginBlockControl(3, "", 1, 1);
    info.AddEndBlockControl("", 2, false);
    const auto& r = info.Records();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0]->pNext, r[2].get());
    EXPECT_EQ(r[2]->pPrev, r[0].get());
    EXPECT_EQ(r[2]->pNext, r[4].get());
    EXPECT_EQ(r[5]->pPair, r[4].get());
    EXPECT_EQ(r[5]->endLineNo, 2);
    // The last branch has no condition of its own and collects those of the branches before it.
    const std::vector<std::pair<std::string, std::string>> operands = {{"a", ""}, {"b", ""}};
    EXPECT_EQ(r[4]->conditionOperands, operands);
    EXPECT_EQ(r[4]->parameter, "");
}

TEST(ControlInformation, DoWhileAndSwitch)
{
    ControlInformation info;
    info.AddBeginBlockControl(11, "", 1, 1);
    info.AddEndBlockControl("", 3, false);
    // The condition follows the closed body, so it is added to the existing end record without its
    // outer brackets.
    EXPECT_TRUE(info.UpdateEndBlockControl("(n>0)", 3, false));
    EXPECT_EQ(info.Records()[1]->parameter, "n>0");
    info.AddBeginBlockControl(8, "(k)", 4, 4);
    info.AddEndBlockControl("", 6, false);
    EXPECT_EQ(info.Records()[2]->bNoDefault, 1);
    // A do whose body is one statement.
    info.AddBeginBlockControl(11, "", 7, 7);
    EXPECT_TRUE(info.WhileSemicolon("(x)", 7, 8, false));
    EXPECT_EQ(info.Records().back()->bHaveBlock, 0);
    EXPECT_EQ(info.Records().back()->pPair, info.Records()[4].get());
    // WhileSemicolon has already closed the do, so no open block is left to end.
    EXPECT_EQ(info.AddEndBlockControl("", 9, false), nullptr);

    std::string name;
    ControlInformation::JoinNameTokens({"A::operator", "+"}, name);
    EXPECT_EQ(name, "A::operator +");
}

}  // namespace
