#include "views/call_stack/tree_report_menu.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// What a built menu offers: every command id with "-" in front when grey.
struct Offer {
    std::vector<unsigned> order;  // top level, sub-menus left out
    std::set<unsigned> shown, grey;
    QString textOf33094, textOf32986;
};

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
        if (id == 33094) out.textOf33094 = a->text();
        if (id == 32986) out.textOf32986 = a->text();
    }
}

Offer Build(const TreeReportMenuState& s) {
    std::unique_ptr<QMenu> menu(BuildTreeReportMenu(s));
    Offer out;
    if (menu) Walk(*menu, out, true);
    return out;
}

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
    const std::set<unsigned> jumps = {32991, 32992, 33025, 33026, 33076, 33078};
    struct Case {
        const char* what;
        TreeReportMenuState state;
        std::set<unsigned> absent, grey, present;
    };
    std::vector<Case> cases;
    cases.push_back({"analysis", OneFunctionRow(false), {32920, 32987, 32851, 32992, 33026, 33078, 33025}, {},
                     {32847, 32991, 33076, 32967, 32931, 32977, 33122}});
    cases.push_back({"comparison", OneFunctionRow(true), {33025, 33026, 33094}, {}, {32920, 32851, 32991, 32992}});
    {
        TreeReportMenuState s = OneFunctionRow(true);
        s.selectedRows = 2;
        cases.push_back({"two rows", s, jumps, {}, {32847, 32979, 32981}});
    }
    {
        TreeReportMenuState s = OneFunctionRow(true);
        s.kind1 = s.kind2 = 19;  // a global variable
        s.callersSecondPane = true;
        cases.push_back({"variable", s, {32991, 32992}, {33094}, {33025, 33026, 33076, 33078}});
        s.kind1 = 70;  // a property
        cases.push_back({"property", s, {32991, 32992, 33025, 33026}, {33094}, {33076, 33078}});
    }
    for (std::uint32_t flags : {0x100u, 0x200u}) {
        TreeReportMenuState s = OneFunctionRow(true);
        s.nodeFlags = flags;
        cases.push_back({"node flag", s, {33025, 33026}, {32991, 32992, 33076, 33078}, {}});
    }
    {
        TreeReportMenuState s = OneFunctionRow(true);
        s.source2 = false;
        cases.push_back({"no build-2 source", s, {}, {32920, 32851}, {32847}});
        s.source2 = true;
        s.source1 = false;
        cases.push_back({"no build-1 source", s, {}, {32847, 32851}, {32920}});
        s.source1 = true;
        s.symbol2 = 0;
        cases.push_back({"no build-2 symbol", s, {}, {32992, 33078}, {32991}});
    }
    {
        TreeReportMenuState s = OneFunctionRow(false);
        s.kind1 = 57;  // a same-address group jumps like a function
        cases.push_back({"group", s, {33025}, {}, {32991}});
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

TEST(TreeReportMenu, EditorItemsGoToPositionTwo) {
    TreeReportMenuState s = OneFunctionRow(true);
    s.externalEditor = true;
    const Offer o = Build(s);
    ASSERT_GE(o.order.size(), 5u);
    EXPECT_EQ(o.order[0], 32847u);
    EXPECT_EQ(o.order[1], 32920u);
    EXPECT_EQ(o.order[2], 32986u);
    EXPECT_EQ(o.order[3], 32987u);
    EXPECT_EQ(o.order[4], 32851u);
    EXPECT_EQ(o.textOf32986, QStringLiteral("外部エディタで開く(分析ファイル1)"));
    s.source1 = false;
    EXPECT_TRUE(Build(s).grey.count(32986));
    s.comparison = false;
    EXPECT_FALSE(Build(s).shown.count(32987));
}

TEST(TreeReportMenu, MemberCallersOnlyInTheCallersSecondPane) {
    TreeReportMenuState s = OneFunctionRow(true);
    EXPECT_FALSE(Build(s).shown.count(33094));
    s.callersSecondPane = true;
    const Offer o = Build(s);
    ASSERT_TRUE(o.shown.count(33094));
    // The term swap reaches the menu texts.
    EXPECT_EQ(o.textOf33094, QStringLiteral("ジャンプ（メンバの呼び元メソッドの展開）"));
}

TEST(TreeReportMenu, NoMenuWithoutASelectedRow) {
    TreeReportMenuState s = OneFunctionRow(true);
    s.selectedRows = 0;
    std::unique_ptr<QMenu> menu(BuildTreeReportMenu(s));
    EXPECT_EQ(menu, nullptr);
}

}  // namespace
