#include <gtest/gtest.h>

#include <deque>

#include "zp_message_box.h"
#include "zp_node_relation_rule.h"

namespace {

struct ScriptedHandler : ZpMessageHandler {
    std::deque<ZpMsgAnswer> answers;
    std::vector<std::pair<std::string, int>> asked;
    void Message(const std::string&) override {}
    ZpMsgAnswer Ask(const std::string& text, int id) override {
        asked.emplace_back(text, id);
        ZpMsgAnswer a = answers.empty() ? ZpMsgAnswer::Cancel : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a;
    }
};

struct RuleTest : ::testing::Test {
    ScriptedHandler handler;
    ZpMessageHandler* previous = nullptr;
    ZpNodeRelationRule rules;
    void SetUp() override { previous = SetZpMessageHandler(&handler); }
    void TearDown() override { SetZpMessageHandler(previous); }
    int Apply(std::vector<std::string> lines) {
        const int r = rules.ApplyRules(lines);
        EXPECT_TRUE(lines.empty());  // consumed
        return r;
    }
    using V = std::vector<std::string>;
};

TEST_F(RuleTest, FirstApplyAsksNothingAndYesKeepsOneCopy) {
    EXPECT_EQ(Apply({"f,a.c,a.c,g,b.c,b.c", "h,a.c,a.c,k"}), 0);
    EXPECT_TRUE(handler.asked.empty());
    handler.answers = {ZpMsgAnswer::Yes};
    EXPECT_EQ(Apply({"f,a.c,a.c,g,b.c,b.c", "h,a.c,a.c,k", "new"}), 0);
    ASSERT_EQ(handler.asked.size(), 1u);
    EXPECT_EQ(handler.asked[0].second, 547);
    EXPECT_EQ(rules.m_rules, (V{"f,a.c,a.c,g,b.c,b.c", "h,a.c,a.c,k", "new"}));
    EXPECT_EQ(rules.m_previousRules, (V{"f,a.c,a.c,g,b.c,b.c", "h,a.c,a.c,k"}));
}

TEST_F(RuleTest, NoReplacesCancelKeepsEmptyClears) {
    Apply({"a", "b"});
    handler.answers = {ZpMsgAnswer::No};
    EXPECT_EQ(Apply({"c", "C", "c"}), 0);  // exact comparison: "C" stays
    EXPECT_EQ(rules.m_rules, (V{"c", "C"}));

    handler.answers = {ZpMsgAnswer::Cancel};
    EXPECT_EQ(Apply({"d"}), 1);
    EXPECT_EQ(rules.m_rules, (V{"c", "C"}));
    EXPECT_TRUE(rules.m_previousRules.empty());

    rules.m_previousRules = {"kept"};
    const size_t asked = handler.asked.size();
    EXPECT_EQ(Apply({}), 0);
    EXPECT_TRUE(rules.m_rules.empty());
    EXPECT_EQ(rules.m_previousRules, (V{"kept"}));
    EXPECT_EQ(handler.asked.size(), asked);
}

TEST_F(RuleTest, DefaultHandlerKeepsAndAdds) {
    SetZpMessageHandler(nullptr);
    Apply({"a"});
    Apply({"b"});
    EXPECT_EQ(rules.m_rules, (V{"a", "b"}));
}

TEST_F(RuleTest, IndexedAccess) {
    Apply({"a", "b", "c"});
    std::string line;
    EXPECT_TRUE(rules.GetRule(2, line));
    EXPECT_EQ(line, "c");
    EXPECT_FALSE(rules.GetRule(3, line));
    rules.RemoveRule(7);
    rules.RemoveRule(1);
    EXPECT_EQ(rules.m_rules, (V{"a", "c"}));
    EXPECT_EQ(rules.GetRuleCount(), 2u);
}

TEST(CSharpWording, Swaps) {
    struct Case {
        std::string in, out;
        bool changed;
    } cases[] = {
        {"関数と変数のクラスリスト", "メソッドとフィールドのクラス(ソース)リスト", true},
        {"ノード", "ノード", false},
        {"関数関数", "メソッドメソッド", true},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        EXPECT_EQ(SwapCSharpWording(t), c.changed) << c.in;
        EXPECT_EQ(t, c.out);
    }
}

}  // namespace
