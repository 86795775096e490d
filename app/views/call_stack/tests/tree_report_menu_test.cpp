/*
 * Checks which commands the tree report's menu offers for a given state, which of them are grey,
 * and the order of its first items. OneFunctionRow() gives a valid base state, a test changes a
 * few members, and Build() makes the menu and flattens it into an Offer through Walk(). The tests
 * then look up command ids in the Offer, so the QMenu itself is gone by the time they compare. A
 * command may be absent, grey or enabled, and the tests keep these three apart.
 */
#include "views/call_stack/tree_report_menu.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// What a built menu offers: every command id with "-" in front when grey.
struct Offer {
    // Recorded in menu order and without separators, so an index here is a position among the
    // plain top-level commands.
    std::vector<unsigned> order;  // top level, sub-menus left out
    // A grey command is in both sets, so being in shown doesn't mean that it can be used.
    std::set<unsigned> shown, grey;
    QString textOf33094, textOf32986;
};

// Goes down into sub-menus and collects their commands in the same Offer. An entry that opens a
// sub-menu isn't recorded itself, and top is false below the first level, which keeps nested
// commands out of order.
void Walk(const QMenu& menu, Offer& out, bool top) {
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
            Walk(*a->menu(), out, false);
            continue;
        }
        const unsigned id = a->data().toUInt();
        if (top) out.order.push_back(id);
        out.shown.insert(id);
        if (!a->isEnabled()) out.grey.insert(id);
        if (id == ZEP_ID_JUMP_MEMBER_CALLERS) out.textOf33094 = a->text();
        if (id == ZEP_ID_EXTERNAL_EDITOR) out.textOf32986 = a->text();
    }
}

Offer Build(const TreeReportMenuState& s) {
    // The caller owns the returned menu. A null menu leaves the Offer empty, so checks for absent
    // commands would pass on it; a test of the null case has to call BuildTreeReportMenu()
    // directly.
    std::unique_ptr<QMenu> menu(BuildTreeReportMenu(s));
    Offer out;
    if (menu) Walk(*menu, out, true);
    return out;
}

// A function selected with sources and symbols at hand, so nothing in the base state greys a
// command. In a single-build state symbol2 is 0, which stands for no symbol.
TreeReportMenuState OneFunctionRow(bool comparison) {
    TreeReportMenuState s;
    s.comparison = comparison;
    s.source1 = s.source2 = true;
    s.selectedRows = 1;
    s.symbol1 = 0x10;
    s.symbol2 = comparison ? 0x20 : 0;
    s.kind1 = s.kind2 = 14;  // function
    return s;
}

TEST(TreeReportMenu, CommandsFollowModeSelectionAndSymbols) {
    const std::set<unsigned> jumps = {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_VARIABLE_LIST_2, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_JUMP_CLASS_LIST_2};
    struct Case {
        const char* what;
        TreeReportMenuState state;
        // Three expectations: not in the menu, in it but disabled, in it and enabled. Commands in
        // none of the sets aren't checked, so a case lists just what it is about.
        std::set<unsigned> absent, grey, present;
    };
    std::vector<Case> cases;
    // With one build, commands for build 2 and the diff are left out, not greyed. The variable
    // list is missing too, because the row is a function.
    cases.push_back({"analysis", OneFunctionRow(false), {ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR_2, ZEP_ID_PROGRAM_DIFF_VIEW, ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST_2, ZEP_ID_JUMP_CLASS_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST}, {},
                     {ZEP_ID_PROGRAM_VIEW, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_COPY_ITEM, ZEP_ID_COPY_ROWS, ZEP_ID_CHECKS_TO_GRAPH, ZEP_ID_EXPAND_TREE}});
    cases.push_back({"comparison", OneFunctionRow(true), {ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_VARIABLE_LIST_2, ZEP_ID_JUMP_MEMBER_CALLERS}, {}, {ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_PROGRAM_DIFF_VIEW, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_FUNCTION_LIST_2}});
    {
        // With two rows selected the jumps disappear, while viewing the source and checking or
        // unchecking the rows stay available.
        TreeReportMenuState s = OneFunctionRow(true);
        s.selectedRows = 2;
        cases.push_back({"two rows", s, jumps, {}, {ZEP_ID_PROGRAM_VIEW, ZEP_ID_CHECK_SELECTED_ROWS, ZEP_ID_UNCHECK_SELECTED_ROWS}});
    }
    {
        TreeReportMenuState s = OneFunctionRow(true);
        s.kind1 = s.kind2 = 19;  // a global variable
        // Brings the member callers command into the menu; for a variable it's there but grey.
        s.callersSecondPane = true;
        cases.push_back({"variable", s, {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_FUNCTION_LIST_2}, {ZEP_ID_JUMP_MEMBER_CALLERS}, {ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_VARIABLE_LIST_2, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_JUMP_CLASS_LIST_2}});
        // kind2 is still 19 here, yet the variable list of build 2 is absent as well: kind1
        // decides for both builds.
        s.kind1 = 70;  // a property
        cases.push_back({"property", s, {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_VARIABLE_LIST_2}, {ZEP_ID_JUMP_MEMBER_CALLERS}, {ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_JUMP_CLASS_LIST_2}});
    }
    // Either flag alone is enough to grey the jumps, although both symbols are set. The commands
    // stay in the menu, and the kind still decides which lists appear.
    for (std::uint32_t flags : {0x100u, 0x200u}) {
        TreeReportMenuState s = OneFunctionRow(true);
        s.nodeFlags = flags;
        cases.push_back({"node flag", s, {ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_VARIABLE_LIST_2}, {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_JUMP_CLASS_LIST_2}, {}});
    }
    {
        // One thing is missing at a time: each value is restored before the next is taken away,
        // and push_back copies the state. The diff needs both sources, so it goes grey in either
        // source case, while a view depends on its own build's source.
        TreeReportMenuState s = OneFunctionRow(true);
        s.source2 = false;
        cases.push_back({"no build-2 source", s, {}, {ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_PROGRAM_DIFF_VIEW}, {ZEP_ID_PROGRAM_VIEW}});
        s.source2 = true;
        s.source1 = false;
        cases.push_back({"no build-1 source", s, {}, {ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_DIFF_VIEW}, {ZEP_ID_PROGRAM_VIEW_2}});
        s.source1 = true;
        s.symbol2 = 0;
        cases.push_back({"no build-2 symbol", s, {}, {ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_CLASS_LIST_2}, {ZEP_ID_JUMP_FUNCTION_LIST}});
    }
    {
        TreeReportMenuState s = OneFunctionRow(false);
        s.kind1 = 57;  // a same-address group jumps like a function
        cases.push_back({"group", s, {ZEP_ID_JUMP_VARIABLE_LIST}, {}, {ZEP_ID_JUMP_FUNCTION_LIST}});
    }
    for (const Case& c : cases) {
        const Offer o = Build(c.state);
        for (unsigned id : c.absent) EXPECT_FALSE(o.shown.count(id)) << c.what << ": " << id << " shown";
        for (unsigned id : c.grey) {
            EXPECT_TRUE(o.shown.count(id)) << c.what << ": " << id << " missing";
            EXPECT_TRUE(o.grey.count(id)) << c.what << ": " << id << " not grey";
        }
        for (unsigned id : c.present) {
            EXPECT_TRUE(o.shown.count(id)) << c.what << ": " << id << " missing";
            EXPECT_FALSE(o.grey.count(id)) << c.what << ": " << id << " grey";
        }
    }
}

// Position two counts from zero: the editor commands come after the two program views and before
// the diff.
TEST(TreeReportMenu, EditorItemsGoToPositionTwo) {
    TreeReportMenuState s = OneFunctionRow(true);
    s.externalEditor = true;
    const Offer o = Build(s);
    ASSERT_GE(o.order.size(), 5u);
    EXPECT_EQ(o.order[0], ZEP_ID_PROGRAM_VIEW);
    EXPECT_EQ(o.order[1], ZEP_ID_PROGRAM_VIEW_2);
    EXPECT_EQ(o.order[2], ZEP_ID_EXTERNAL_EDITOR);
    EXPECT_EQ(o.order[3], ZEP_ID_EXTERNAL_EDITOR_2);
    EXPECT_EQ(o.order[4], ZEP_ID_PROGRAM_DIFF_VIEW);
    EXPECT_EQ(o.textOf32986, QStringLiteral("外部エディタで開く(分析ファイル1)"));
    // The editor command for build 1 needs that build's source and goes grey without it. After
    // comparison is switched off, the one for build 2 is left out altogether, although source2 is
    // still true.
    s.source1 = false;
    EXPECT_TRUE(Build(s).grey.count(ZEP_ID_EXTERNAL_EDITOR));
    s.comparison = false;
    EXPECT_FALSE(Build(s).shown.count(ZEP_ID_EXTERNAL_EDITOR_2));
}

TEST(TreeReportMenu, MemberCallersOnlyInTheCallersSecondPane) {
    TreeReportMenuState s = OneFunctionRow(true);
    EXPECT_FALSE(Build(s).shown.count(ZEP_ID_JUMP_MEMBER_CALLERS));
    s.callersSecondPane = true;
    const Offer o = Build(s);
    ASSERT_TRUE(o.shown.count(ZEP_ID_JUMP_MEMBER_CALLERS));
    // The term swap reaches the menu texts.
    EXPECT_EQ(o.textOf33094, QStringLiteral("ジャンプ（メンバの呼び元メソッドの展開）"));
}

// The result must be a null pointer, not an empty menu, so callers have to test for it before
// showing anything.
TEST(TreeReportMenu, NoMenuWithoutASelectedRow) {
    TreeReportMenuState s = OneFunctionRow(true);
    s.selectedRows = 0;
    std::unique_ptr<QMenu> menu(BuildTreeReportMenu(s));
    EXPECT_EQ(menu, nullptr);
}

}  // namespace
