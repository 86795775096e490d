/*
 * Checks the metrics trees' context menu and what its commands do. The first three tests fill a
 * MetricsMenuInput by hand and compare the prepared menu's ids, captions and greyed entries, with
 * no tree involved. The last two work on a class tree: one runs commands on selected items and
 * reads the notifications that the catchers collect, the other copies rows to the clipboard around
 * the limit where a question is asked.
 */
#include "views/metrics/metrics_tree_commands.h"
#include "core/zep_payload.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <map>
#include <set>

#include "metrics_fixture.h"
#include "views/kits/menus/menu.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"
#include "framework/zep_commands.h"

namespace {

using namespace metricstest;

// Collects the ids of entries that cannot be chosen. Being disabled is inherited: a disabled
// submenu with two enabled children yields both children's ids. An entry with id 0 is not recorded
// itself, but its children are still visited.
std::set<unsigned> Greyed(const std::vector<MenuEntry>& m) {
    std::set<unsigned> out;
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void(const std::vector<MenuEntry>&, bool)> walk = [&](const std::vector<MenuEntry>& es,
                                                                        bool off) {
        for (const MenuEntry& e : es) {
            if (e.id && (off || !e.enabled)) out.insert(e.id);
            walk(e.children, off || !e.enabled);
        }
    };
    walk(m, false);
    return out;
}

// A row with everything present, so that a test switches off only what it is about. With shown
// false the row is still in the call graph, but hidden there.
MetricsMenuRow MenuRow(unsigned kind, bool shown = true) {
    MetricsMenuRow r;
    r.kind = kind;
    r.hasNode = r.hasNameId = true;
    r.inCallGraph = true;
    r.shownInCallGraph = shown;
    return r;
}

class MetricsMenu : public MetricsTest {};

TEST_F(MetricsMenu, EntriesInTheirOrderForOneAndTwoBuilds) {
    MetricsMenuInput in;
    in.position1 = in.position2 = in.diffPair = true;
    in.rows = {MenuRow(ZK_MTD)};
    in.kind1 = in.kind2 = ZK_MTD;
    in.node1 = in.node2 = true;
    // The base order for one build; the two longer lists below are derived from it, so a new entry
    // common to all is added here once.
    const std::vector<unsigned> single = {ZEP_ID_PROGRAM_VIEW, ZEP_ID_IMPACT_ONE_VIEW_LEVEL, ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_IMPACT_ONE_VIEW_GRAPH, ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_COPY_ITEM,
                                          ZEP_ID_COPY_ROWS, ZEP_ID_CSV_EXPORT, ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED};
    EXPECT_EQ(MenuIds(PrepareMetricsTreeMenu(in)), single);
    in.editor = true;
    std::vector<unsigned> withEditor = single;
    // Position 1 is directly after ZEP_ID_PROGRAM_VIEW.
    withEditor.insert(withEditor.begin() + 1, ZEP_ID_EXTERNAL_EDITOR);
    EXPECT_EQ(MenuIds(PrepareMetricsTreeMenu(in)), withEditor);
    in.compare = true;
    const std::vector<MenuEntry> two = PrepareMetricsTreeMenu(in);
    std::vector<unsigned> compare = {ZEP_ID_PROGRAM_VIEW, ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2, ZEP_ID_PROGRAM_DIFF_VIEW};
    // The first entry of the single list is skipped because the comparison list already opens with
    // it: 5 entries plus the remaining 16 make 21.
    compare.insert(compare.end(), single.begin() + 1, single.end());
    EXPECT_EQ(MenuIds(two), compare);
    EXPECT_EQ(two[0].text, QStringLiteral("プログラム表示(分析ファイル1)"));
    EXPECT_EQ(two[1].text, QStringLiteral("プログラム表示(分析ファイル2)"));
    EXPECT_EQ(FindMenuEntry(two, ZEP_ID_JUMP_FUNCTION_LIST)->text, QStringLiteral("ジャンプ（メソッドリスト）"));
    // With both positions, both nodes and a shown method given, no entry may be grey.
    EXPECT_TRUE(Greyed(two).empty());
}

TEST_F(MetricsMenu, EnablingBySelection) {
    struct Case {
        const char* what;
        std::vector<MetricsMenuRow> rows;
        bool classTree;
        std::set<unsigned> greyed;
    };
    // Has a node and a name id but no place in the call graph, unlike the hidden method, which is
    // in it and merely not shown.
    MetricsMenuRow missing = MenuRow(ZK_MTD);
    missing.inCallGraph = missing.shownInCallGraph = false;
    const std::set<unsigned> impact = {ZEP_ID_IMPACT_ONE_VIEW_LEVEL, ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_IMPACT_ONE_VIEW_GRAPH, ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH};
    // Takes its set by value and returns it with the six impact commands added, leaving the shared
    // impact set as it was.
    auto with = [&](std::set<unsigned> s) {
        s.insert(impact.begin(), impact.end());
        return s;
    };
    // Each set is the complete list of greyed ids. With two rows selected, the class relation
    // graph, the class list jump and the linking of undetected calls are grey in each case. Hiding
    // needs at least one shown row: it stays enabled for one shown and one hidden method, and is
    // grey for two hidden ones. The impact commands are grey for one source row but enabled for
    // two.
    const std::vector<Case> cases = {
        {"project item only", {}, false, with({ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST})},
        {"a source row", {MenuRow(ZK_SRC)}, false, with({ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST})},
        {"a namespace", {MenuRow(ZK_NSP)}, false, with({ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_LINK_UNDETECTED})},
        // A class is a scope: no impact graph of its own.
        {"a class", {MenuRow(ZK_CLS)}, false, with({ZEP_ID_LINK_UNDETECTED})},
        {"a shown method", {MenuRow(ZK_MTD)}, false, {}},
        {"a hidden method", {MenuRow(ZK_MTD, false)}, false, {ZEP_ID_HIDE_ON_GRAPH}},
        {"a method off the call graph", {missing}, false, with({ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH})},
        {"two methods, one shown", {MenuRow(ZK_MTD), MenuRow(ZK_MTD, false)}, false, {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_LINK_UNDETECTED}},
        {"two hidden methods",
         {MenuRow(ZK_MTD, false), MenuRow(ZK_MTD, false)},
         false,
         {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_LINK_UNDETECTED, ZEP_ID_HIDE_ON_GRAPH}},
        {"two sources", {MenuRow(ZK_SRC), MenuRow(ZK_SRC)}, false, {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_LINK_UNDETECTED}},
        {"class tree: a class", {MenuRow(ZK_CLS)}, true, with({ZEP_ID_LINK_UNDETECTED})},
        {"class tree: kind 48", {MenuRow(ZK_CST)}, true, with({ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED})},
        {"class tree: two of kind 48",
         {MenuRow(ZK_CST), MenuRow(ZK_CST)},
         true,
         {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_LINK_UNDETECTED, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH}},
    };
    for (const Case& c : cases) {
        MetricsMenuInput in;
        // Position 1 is a method throughout, so the function list jump stays enabled and appears
        // in none of the expected sets; only the rows and the kind of tree vary.
        in.position1 = true;
        in.kind1 = ZK_MTD;
        in.node1 = true;
        in.rows = c.rows;
        in.classTree = c.classTree;
        std::set<unsigned> greyed = Greyed(PrepareMetricsTreeMenu(in));
        // Comparing whole sets also catches an entry that is greyed when it should not be.
        EXPECT_EQ(greyed, c.greyed) << c.what;
    }
}

TEST_F(MetricsMenu, SameAddressGroupsAndJumpPositions) {
    MetricsMenuInput in;
    in.position1 = true;
    in.kind1 = ZK_AFN;
    in.node1 = true;
    in.rows = {MenuRow(ZK_AFN)};
    const std::vector<MenuEntry> m = PrepareMetricsTreeMenu(in);
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST)->text, QStringLiteral("ジャンプ（同アドレス関数グループリスト）"));
    // Caption and predicate are asked about the same input, so a change to only one of them fails
    // here.
    EXPECT_TRUE(MetricsMenuJumpsToGroup(in));
    in.classTree = true;  // no groups in the class tree: the function list
    EXPECT_FALSE(MetricsMenuJumpsToGroup(in));
    EXPECT_EQ(FindMenuEntry(PrepareMetricsTreeMenu(in), ZEP_ID_JUMP_FUNCTION_LIST)->text,
              QStringLiteral("ジャンプ（メソッドリスト）"));
    // Not a function at either position: greyed.
    in.kind1 = ZK_CLS;
    EXPECT_TRUE(Greyed(PrepareMetricsTreeMenu(in)).count(ZEP_ID_JUMP_FUNCTION_LIST));
}

TEST_F(MetricsMenu, CommandsSendTheirNotifications) {
    OpenCs(true);
    MakeViews();
    classtest::Catcher all(45001);  // hears every broadcast
    classtest::Catcher graph(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    classtest::Catcher callGraph(ZEP_OBSERVER_CALLGRAPH);
    metrics_class_tree_view& t = *classTree;
    const HTREEITEM model = ItemNamed(t, "Classes.Model", 6);
    const HTREEITEM save = ItemNamed(t, "Classes.Model::Save()");
    Select(t.Control(), {model});
    // The impact request goes to the call graph view alone.
    auto impact = [&](unsigned command) {
        all.got.clear();
        callGraph.got.clear();
        t.RunMenuCommand(command);
        EXPECT_TRUE(all.got.empty()) << command;
        return callGraph.got;
    };
    int asked = 0;
    // One command with the notification id, depths and pane it must send, and the number of level
    // dialogs it may open.
    struct Case {
        unsigned command;
        int id;
        int caller, callee, pane;
        int asks;
    };
    // The OWN_VIEW commands send 39 and the ONE_VIEW commands 14. The LEVEL commands pass on the
    // dialog's answer, 2 and -1; the others send -2 for both depths without asking. Pane is 1 for
    // the NO_GRAPH commands and 0 otherwise.
    for (const Case& c :
         {Case{ZEP_ID_IMPACT_OWN_VIEW_LEVEL, 39, 2, -1, 0, 1}, Case{ZEP_ID_IMPACT_ONE_VIEW_LEVEL, 14, 2, -1, 0, 1}, Case{ZEP_ID_IMPACT_ONE_VIEW_GRAPH, 14, -2, -2, 0, 0},
          Case{ZEP_ID_IMPACT_OWN_VIEW_GRAPH, 39, -2, -2, 0, 0}, Case{ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, 39, -2, -2, 1, 0}, Case{ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH, 14, -2, -2, 1, 0}}) {
        asked = 0;
        // The level dialog answered with callers 2, callees all; one that
        // opens where none should is cancelled and counted.
        apptest::ModalDriver modal;
        if (c.asks)
            apptest::AnswerLevels(modal, 2, -1, &asked);
        else
            modal.When<CDlgCallGraphLevelSelect>(apptest::LevelsCancelled(&asked));
        const auto got = impact(c.command);
        ASSERT_EQ(got.size(), 1u) << c.command;
        EXPECT_EQ(int(got[0].first), c.id) << c.command;
        const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEP_NOTIFY_POPUP_CALLGRAPH>(got[0].second);
        // The payload identifies the class by the name id of the first build's record, not by its
        // node id.
        EXPECT_EQ(p.nodeIds, (std::vector<std::uint64_t>{t.RecordOf(model, 0)->nameId}));
        EXPECT_EQ(std::tuple(p.callerDepth, p.calleeDepth, p.pane), std::tuple(c.caller, c.callee, c.pane))
            << c.command;
        EXPECT_EQ(asked, c.asks) << c.command;
    }
    {
        // A cancelled level dialog sends nothing.
        asked = 0;
        apptest::ModalDriver modal;
        modal.When<CDlgCallGraphLevelSelect>(apptest::LevelsCancelled(&asked));
        EXPECT_TRUE(impact(ZEP_ID_IMPACT_OWN_VIEW_LEVEL).empty());
        // Shows that the dialog did open; without this, a command that did nothing at all would
        // pass too.
        EXPECT_EQ(asked, 1);
    }

    // 33030: the class's function and data rows, and Save() itself once.
    Select(t.Control(), {model, save});
    all.got.clear();
    t.RunMenuCommand(ZEP_ID_HIDE_ON_GRAPH);
    // Two selected items still make a single broadcast that carries all the ids.
    ASSERT_EQ(all.got.size(), 1u);
    EXPECT_EQ(int(all.got[0].first), 70);
    std::set<std::string> hidden;
    // Ids are turned back into names so that the expected set can be written as text.
    for (std::uint64_t id : ZepPayload<ZEP_NOTIFY_SELECT_NODES>(all.got[0].second))
        hidden.insert(CZpProgram::IdToStr(id));
    EXPECT_EQ(hidden, (std::set<std::string>{"Classes.Model::.ctor()", "Classes.Model::Peek()",
                                             "Classes.Model::Save()", "Classes.Model::Set(int)"}));

    // 33130: build 2's position, named as build 2's, when it has a name id.
    Select(t.Control(), {model});
    // Emptied here because this catcher has been listening since before the earlier commands ran.
    graph.got.clear();
    t.RunMenuCommand(ZEP_ID_CLASS_RELATION_GRAPH);
    ASSERT_EQ(graph.got.size(), 1u);
    EXPECT_EQ(int(graph.got[0].first), 74);
    const auto& find = ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(graph.got[0].second);
    // The build flag counts from zero, as RecordOf() does, so 1 goes with the name id taken from
    // the record of build 1.
    EXPECT_EQ(find.secondBuild, 1);
    EXPECT_EQ(find.nodeIds, (std::vector<std::uint64_t>{t.RecordOf(model, 1)->nameId}));
}

}  // namespace

namespace {

using namespace metricstest;

// Copying tree rows: up to 2,000 lines at once, beyond that only after the
// question, and nothing reaches the clipboard when it is cancelled.
TEST_F(MetricsMenu, ManyRowsAreCopiedOnlyAfterTheQuestion) {
    std::vector<classtest::TableReader*> r = OpenTables(1);
    // One class more than may be copied without asking, so both sides of the limit can be tested
    // on one tree.
    for (int i = 0; i < 2001; ++i) r[0]->Class("C" + std::to_string(i));
    MakeList();
    Fill();
    MakeViews();
    std::vector<HTREEITEM> classes;
    // The project item is left out, so that selecting n classes means exactly n copied lines.
    for (HTREEITEM item : classTree->SearchOrder())
        if (item != classTree->ProjectItem()) classes.push_back(item);
    ASSERT_EQ(classes.size(), 2001u);
    // Selects the first n classes and sets the state of every other one too. Going from one count
    // to another therefore leaves no old selection behind, and the project item never adds a line
    // of its own.
    auto select = [&](std::size_t n) {
        classTree->Control().SetItemState(classTree->ProjectItem(), 0, 0, TVIS_SELECTED);
        for (std::size_t i = 0; i < classes.size(); ++i)
            classTree->Control().SetItemState(classes[i], 0, i < n ? std::uint32_t(TVIS_SELECTED) : 0u, TVIS_SELECTED);
    };
    // Each copied row ends in a line break, the last one included, so the number of breaks is the
    // number of rows.
    auto lines = [] {
        const QString text = QGuiApplication::clipboard()->text();
        return text.count(QStringLiteral("\r\n"));
    };
    // A known text on the clipboard, so that the checks below can tell a real copy from old
    // content.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    select(2000);
    EXPECT_TRUE(classTree->CopyToClipboard(true));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(lines(), 2000);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("\"C0\"\r\n")));

    select(2001);
    // Put back after the successful copy, so that an unchanged clipboard proves the cancelled one
    // wrote nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The reply the fixture gives to the next question; it has to be set before the copy is
    // started.
    answer = ZEP_IDCANCEL;
    EXPECT_FALSE(classTree->CopyToClipboard(true));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("2001"))) << questions[0].toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    answer = ZEP_IDOK;
    // Same selection as before, so only the answer decides the outcome. The list of questions
    // keeps growing, hence 2 below: one cancelled and one accepted.
    EXPECT_TRUE(classTree->CopyToClipboard(true));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(lines(), 2001);
}

}  // namespace
