// The file pair pane's context menu and list jumps for what lies under the pointer.
#include <gtest/gtest.h>

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/file_relation/file_pair_model.h"
#include "views/file_relation/file_relation_menu.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "views/function_call_view/tests/view_fixture.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <set>

namespace {

// A missing entry counts as not enabled, so a false result alone does not tell a grey entry from
// an absent one. The tests therefore check presence separately.
bool Enabled(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e && e->enabled;
}

// Owns the nodes that the menu inputs point at. The inputs keep plain pointers, so the nodes must
// outlive every case table; as fixture members they last for the whole test body.
class FilePairMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ViewTestApp();
        // Kind decides which list jump is greyed in the tables below: kind 0 greys the variable
        // list jump, kind 1 the function list jump.
        function.kind = 0;
        variable.kind = 1;
    }
    CGraphNode function, variable;
};

}  // namespace

TEST_F(FilePairMenu, ItemsFollowTheRowAndTheMode) {
    // Full menu for a row when applicationMode is 2. Mode 1 drops the two ZEP_ID_PROGRAM_VIEW_2
    // entries, which gives oneBuild further down.
    const std::set<unsigned> all = {ZEP_ID_DESELECT, ZEP_ID_PAIR_RESTORE_MOVED_NODES, 61463, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_IMPACT_OWN_VIEW_GRAPH,
                                    ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, ZEP_ID_PAIR_GRAPH_REPORT, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST};
    struct Case {
        const char* what;
        FilePairMenuInput in;
        // An id in shown but not in grey must be enabled. An id listed in grey alone is not looked
        // at, because the check loops over shown.
        std::set<unsigned> shown, grey;
    };
    auto row = [&](const CGraphNode* n, int column, int mode) {
        FilePairMenuInput in;
        in.row = n;
        in.rowColumn = column;
        in.applicationMode = mode;
        in.boxIsSource = true;
        // The top byte matters: 0x01 here is an ordinary symbol, while the 0x05 set for the group
        // case below turns the row into a same-address group.
        in.rowSymbolId = 0x0100000000000012;
        return in;
    };
    // Two rows are marked in column 1 and the row under the pointer is not one of them. That greys
    // four more entries than column 1 alone does: both SOURCE_2 program views and the source and
    // function list jumps. Setting rowMarked in the next case gives these four back.
    auto crowded = row(&function, 1, 2);
    crowded.markedInColumn = 2;
    auto crowdedButMarked = crowded;
    crowdedButMarked.rowMarked = true;
    auto group = row(&function, 0, 2);
    group.rowSymbolId = 0x0500000000000012;
    // The variable in column 0 already greys the SOURCE_2 views and the function list jump, so the
    // source list jump is the one entry this flag accounts for.
    auto notSource = row(&variable, 0, 2);
    notSource.boxIsSource = false;
    // Restoring moved nodes depends on movedRows and not on a row. The other inputs leave the flag
    // unset, so their cases all list that entry as grey.
    auto moved = FilePairMenuInput{};
    moved.movedRows = true;
    const std::set<unsigned> noRow = {ZEP_ID_DESELECT, ZEP_ID_PAIR_RESTORE_MOVED_NODES, ZEP_ID_PAIR_GRAPH_REPORT, ZEP_ID_NODE_JUMP_CLASS_LIST};
    const std::set<unsigned> oneBuild = {ZEP_ID_DESELECT, ZEP_ID_PAIR_RESTORE_MOVED_NODES, 61463, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_IMPACT_OWN_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH,
                                         ZEP_ID_PAIR_GRAPH_REPORT, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST};
    const Case cases[] = {
        {"no row", FilePairMenuInput{}, noRow, {ZEP_ID_PAIR_RESTORE_MOVED_NODES}},
        {"no row, rows moved", moved, noRow, {}},
        {"function in column 0, one build", row(&function, 0, 1), oneBuild, {ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_PAIR_RESTORE_MOVED_NODES}},
        {"variable in column 1", row(&variable, 1, 2), all, {61463, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_PAIR_RESTORE_MOVED_NODES}},
        {"crowded column 1", crowded, all, {61463, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_PAIR_RESTORE_MOVED_NODES}},
        {"crowded, the row marked", crowdedButMarked, all, {61463, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_PAIR_RESTORE_MOVED_NODES}},
        {"same-address group", group, all, {ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_PAIR_RESTORE_MOVED_NODES}},
        {"file not among the sources", notSource, all, {ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_PAIR_RESTORE_MOVED_NODES}},
    };
    for (const Case& c : cases) {
        const auto m = PrepareFilePairMenu(c.in);
        const auto ids = MenuIds(m);
        // Comparing as sets checks which entries exist and ignores their order and any repeats.
        EXPECT_EQ(std::set<unsigned>(ids.begin(), ids.end()), c.shown) << c.what;
        for (unsigned id : c.shown) EXPECT_EQ(Enabled(m, id), !c.grey.count(id)) << c.what << " " << id;
    }
    // The group's jump names the group list, from the resource's text.
    const auto m = PrepareFilePairMenu(group);
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST)->text, QStringLiteral("ジャンプ（同アドレス関数グループリスト）"));
    // The expected text goes through the same term swap as the menu's, so the check holds
    // whichever terms the swap exchanges. ApplyTermSwap changes the string in place.
    QString swapped = QStringLiteral("ジャンプ（関数リスト）");
    ApplyTermSwap(swapped);
    EXPECT_EQ(FindMenuEntry(PrepareFilePairMenu(row(&function, 0, 2)), ZEP_ID_JUMP_FUNCTION_LIST)->text, swapped);
}

TEST(FilePairJumps, BuildFlagByKindAndNothingWithoutId) {
    struct Case {
        int kind;
        bool build1;
    } cases[] = {{0, true}, {1, true}, {4, false}, {5, false}, {17, false}, {2, true}, {16, true}};
    for (const Case& c : cases) {
        const auto j = JumpToListOf(ZEP_ID_VIEW_FUNCTION_LIST, 0x77, c.kind);
        // Must be an ASSERT, since the lines below dereference the result.
        ASSERT_TRUE(j) << c.kind;
        EXPECT_EQ(j->build1, c.build1) << c.kind;
        EXPECT_EQ(j->ids, std::vector<std::uint64_t>{0x77});
        EXPECT_EQ(j->observer, ZEP_OBSERVER_FUNCTION_LIST);
    }
    // Id 0 means there is nothing to jump to, so the result is empty even for a valid list
    // command.
    EXPECT_FALSE(JumpToListOf(ZEP_ID_VIEW_VARIABLE_LIST, 0, 0));
}

TEST(FilePairJumps, SourceListGetsTheRowAndItsFile) {
    FilePairModel m;
    m.pairGraph = std::make_unique<CGraphAttribute>();
    CGraphNode* file1 = m.pairGraph->newNode(1);
    file1->symbolId1 = 0xF1;
    file1->symbolId2 = 0xF2;
    // Ties column 0 to file node 1. The jump finds the column that holds the row, then reaches the
    // file's ids through this key.
    m.columnFileKey[0] = 1;
    m.columns[0] = std::make_unique<CGraphAttribute>();
    CGraphNode* row = m.columns[0]->newNode(0x30);
    auto build2Name = [](std::uint64_t id) { return id == 0xF2 ? std::uint64_t{0xA2} : 0; };
    row->symbolId1 = 0x31;
    auto j = JumpToSourceListOf(m, *row, build2Name);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->observer, ZEP_OBSERVER_SOURCE_LIST);
    EXPECT_TRUE(j->build1);
    // The row is listed by its key 0x30, not by its symbolId1 0x31, followed by the file's build 1
    // id.
    EXPECT_EQ(j->ids, (std::vector<std::uint64_t>{0x30, 0xF1}));
    row->symbolId1 = 0;  // build 2 only: the name id of build 2's source
    j = JumpToSourceListOf(m, *row, build2Name);
    EXPECT_FALSE(j->build1);
    // The file's symbolId2 0xF2 is not used directly; build2Name turns it into 0xA2.
    EXPECT_EQ(j->ids, (std::vector<std::uint64_t>{0x30, 0xA2}));
    // Belongs to no column, so no file id can be added and the list holds its own key alone. With
    // key 0 as well, there is no jump.
    CGraphNode stranger;
    stranger.key = 0x99;
    EXPECT_EQ(JumpToSourceListOf(m, stranger, build2Name)->ids, std::vector<std::uint64_t>{0x99});
    stranger.key = 0;
    EXPECT_FALSE(JumpToSourceListOf(m, stranger, build2Name));
}

TEST_F(FilePairMenu, PairGraphKeepsItsListJumps) {
    CGraphNode file;
    file.kind = 16;
    const auto clicked = [&](FileRelationMenuInput::Clicked c, const CGraphNode* node, const PairSourceJumpInput& j) {
        FileRelationMenuInput in;
        in.clicked = c;
        in.node = node;
        in.nodeSetSize = 1;
        in.position1 = true;
        in.pair.on = true;
        // The grey state comes from the real PairSourceJumpGrey, so each case tests that rule
        // together with the menu that applies it.
        in.pair.sourceJumpGrey = PairSourceJumpGrey(j);
        // Same top byte rule as in the pane's menu: 0x0500000000000001 >> 56 is 5, a group, while
        // the plain id gives 1.
        in.pair.sameAddressGroup = (j.symbolId >> 56) == 5;
        return in;
    };
    using C = FileRelationMenuInput::Clicked;
    PairSourceJumpInput plain, filtered, group, marked, unknown;
    plain.symbolId = filtered.symbolId = marked.symbolId = unknown.symbolId = 0x0100000000000001;
    // All three flags together grey the jump. filterOff clears just filterOn, and that is enough
    // to enable it again.
    filtered.fileBox = filtered.filterOn = filtered.fileGraphAllMarked = true;
    group.symbolId = 0x0500000000000001;
    marked.nodeFlags = CGraphNode::kMarkSource;
    unknown.sourceKnown = false;
    auto filterOff = filtered;
    filterOff.filterOn = false;
    struct Case {
        const char* what;
        FileRelationMenuInput in;
        // source is whether the entry exists and sourceOn whether it is enabled, so true with
        // false means shown but grey. The other two check presence alone.
        bool source, sourceOn, classList, group;
    } cases[] = {
        {"symbol", clicked(C::Symbol, &function, plain), true, true, true, false},
        {"file box under a filter, all marked", clicked(C::File, &file, filtered), true, false, true, false},
        {"file box, filter off", clicked(C::File, &file, filterOff), true, true, true, false},
        {"same-address group", clicked(C::Symbol, &function, group), true, false, true, true},
        {"marked as a source", clicked(C::Symbol, &function, marked), true, false, true, false},
        {"source not in the builds", clicked(C::Symbol, &function, unknown), true, false, true, false},
        {"no click", FileRelationMenuInput{.pair = {true, false, false}}, false, false, false, false},
    };
    for (const Case& c : cases) {
        const auto m = PrepareFileRelationMenu(c.in);
        EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST) != nullptr, c.source) << c.what;
        EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_SOURCE_LIST), c.sourceOn) << c.what;
        EXPECT_EQ(FindMenuEntry(m, ZEP_ID_NODE_JUMP_CLASS_LIST) != nullptr, c.classList) << c.what;
        EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_SAME_ADDRESS_LIST) != nullptr, c.group) << c.what;
    }
    // Several marked nodes: the class list jump greys with the others.
    auto several = clicked(C::Symbol, &function, plain);
    several.nodeSetSize = 3;
    several.markedCount = 2;
    EXPECT_FALSE(Enabled(PrepareFileRelationMenu(several), ZEP_ID_NODE_JUMP_CLASS_LIST));
    // The whole file graph keeps neither.
    FileRelationMenuInput whole;
    // The pair part of the input stays at its defaults here, so a click on the same function node
    // yields neither jump entry, not even a grey one.
    whole.clicked = C::Symbol;
    whole.node = &function;
    whole.nodeSetSize = 1;
    const auto m = PrepareFileRelationMenu(whole);
    EXPECT_FALSE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST));
    EXPECT_FALSE(FindMenuEntry(m, ZEP_ID_JUMP_SAME_ADDRESS_LIST));
}
