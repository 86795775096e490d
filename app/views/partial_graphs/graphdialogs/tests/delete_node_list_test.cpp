// The exclusion list over a table of fake builds with same-address groups:
// its tests, additions and removals, the apply/release run with what it
// sends, and the hidden-node backup of the graphs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

#include "callgraph/tests/table_fixture.h"
#include "controls/progress_dialog.h"
#include "dialog_support.h"
#include "core/zep_notify_id.h"
#include "callgraph/relation_kinds.h"
#include "framework/zep_commands.h"

namespace {

// main (1) calls f (2) and the group grp (50) of a (51) and b (52); the
// group has one member per source (keys grp@s1, grp@s2).
class ExclusionList : public TableTest {
protected:
    void SetUp() override {
        DialogApp();
        TableTest::SetUp();
        ClearHiddenNodeBackup();
        for (FakeSymbols* b : {&b1, &b2}) {
            b->programKind = 7;
            b->Add(1, 14, "main", 40);
        }
        b1.Add(2, 14, "f", 8);
        b1.Record(kCall, 1, 2);
        b1.Add(50, 57, "grp", 12);
        b1.Record(kCall, 1, 50);
        for (auto [id, name] : {std::pair<std::uint64_t, const char*>{51, "a"}, {52, "b"}}) {
            b1.groupFunctions[50].push_back(b1.Add(id, 14, name, 12));
            b1.groupOf[id] = b1.nodes[50];
        }
        b1.sources = {900, 901};
        b1.groupEntries[50] = {{900, {NameIdOf("grp@s1"), 5001}}, {901, {NameIdOf("grp@s2"), 5002}}};
        table->BuildCallGraph(false);
    }
    void TearDown() override {
        ClearHiddenNodeBackup();
        TableTest::TearDown();
    }
    static DeleteNodeList& List() { return TheDeleteNodeList(); }
    void Add(std::initializer_list<DeleteNodeItem> items) { AddDeleteNodeItems(items, nullptr, table.get()); }
    HiddenNodeScope Scope() {
        HiddenNodeScope s;
        s.table = table.get();
        s.partialCallGraphView = [this](std::uint64_t root) { return openCallViews.count(root) ? openCallViews[root] : 0; };
        s.partialClassRelationView = [](std::uint64_t) { return 0; };
        return s;
    }
    // The run on a worker while the GUI thread goes on with its events.
    int RunOnWorker(bool reapply, ZepEvent* cancel = nullptr) {
        std::atomic<int> result{-1};
        std::thread worker([&] { result = RunDeleteNodeListUpdate(reapply, cancel, nullptr, Scope()); });
        while (result.load() < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.join();
        return result;
    }
    std::map<std::uint64_t, int> openCallViews;
};

TEST_F(ExclusionList, NothingIsExcludedUntilApplied) {
    const std::uint64_t f = NameIdOf("f"), grp = NameIdOf("grp");
    Add({{f, 2}, {grp, 50}});
    List().entries[f].flag = 1;  // marked but not applied
    for (std::uint64_t key : {f, grp, NameIdOf("main"), std::uint64_t(0)}) EXPECT_FALSE(IsIdInDeleteNodeList(key));
    EXPECT_FALSE(IsNodeInDeleteNodeList(b1.nodes[2], true));
    ASSERT_NE(FindDeleteNodeEntry(f), nullptr);
    EXPECT_EQ(FindDeleteNodeEntry(f)->nodeId, 2u);
    EXPECT_EQ(FindDeleteNodeEntry(grp)->nodeId, 50u);
    EXPECT_EQ(FindDeleteNodeEntry(NameIdOf("main")), nullptr);
}

TEST_F(ExclusionList, AGroupKeyExcludesEveryMemberFunction) {
    Add({{NameIdOf("grp"), 50}});
    List().applied = true;
    List().entries[NameIdOf("grp")].flag = 1;
    struct Case {
        std::uint64_t id;
        bool excluded;
    };
    for (Case c : {Case{51, true}, Case{52, true}, Case{50, true}, Case{2, false}, Case{1, false}})
        EXPECT_EQ(IsNodeInDeleteNodeList(b1.nodes[c.id], true), c.excluded) << c.id;
    // Build 2 has no such group: its namesake of a member is tested by its own name.
    ZpSymNode other = b1.nodes[51];
    EXPECT_FALSE(IsNodeInDeleteNodeList(other, false));
}

TEST_F(ExclusionList, AdditionsStoreLeadersOnceAndKeepExistingEntries) {
    const std::uint64_t f = NameIdOf("f"), grp = NameIdOf("grp");
    // A source member is listed under its group's node.
    Add({{NameIdOf("grp@s2"), 5002}, {f, 2}, {f, 99}, {NameIdOf("grp@s1"), 5001}});
    EXPECT_EQ(List().displayOrder, (std::vector<std::uint64_t>{grp, f}));
    EXPECT_EQ(List().insertionOrder, List().displayOrder);
    EXPECT_EQ(List().entries.size(), 2u);
    EXPECT_EQ(List().entries[f], (DeleteNodeEntry{2, 0}));
    EXPECT_EQ(List().entries[grp], (DeleteNodeEntry{5002, 0}));

    // Removed while excluded, then added back: the old entry, still marked.
    List().entries[f].flag = 1;
    RemoveDeleteNodeAt(1);
    EXPECT_EQ(List().displayOrder, (std::vector<std::uint64_t>{grp}));
    Add({{f, 77}});
    EXPECT_EQ(List().displayOrder, (std::vector<std::uint64_t>{grp, f}));
    EXPECT_EQ(List().entries[f], (DeleteNodeEntry{2, 1}));
}

TEST_F(ExclusionList, ACancelledAdditionKeepsWhatCameBefore) {
    ZepEvent cancel;
    std::vector<DeleteNodeItem> items{{NameIdOf("f"), 2}, {NameIdOf("main"), 1}};
    AddDeleteNodeItems({items[0]}, &cancel, table.get());
    cancel.SetEvent();
    AddDeleteNodeItems({items[1]}, &cancel, table.get());
    EXPECT_EQ(List().displayOrder, (std::vector<std::uint64_t>{NameIdOf("f")}));
}

TEST_F(ExclusionList, RemovalKeepsAnExcludedEntryUntilTheNextApply) {
    const std::uint64_t f = NameIdOf("f"), main = NameIdOf("main");
    Add({{f, 2}, {main, 1}});
    List().applied = true;
    ASSERT_EQ(RunDeleteNodeListUpdate(false, nullptr, nullptr, Scope()), 0);
    EXPECT_TRUE(IsIdInDeleteNodeList(f));

    RemoveDeleteNodeAt(0);  // f, excluded: stays in the table
    RemoveDeleteNodeAt(5);  // no such row
    EXPECT_EQ(List().displayOrder, (std::vector<std::uint64_t>{main}));
    EXPECT_TRUE(IsIdInDeleteNodeList(f));
    ASSERT_EQ(RunDeleteNodeListUpdate(false, nullptr, nullptr, Scope()), 0);
    EXPECT_FALSE(IsIdInDeleteNodeList(f));
    EXPECT_EQ(FindDeleteNodeEntry(f), nullptr);
    EXPECT_EQ(List().insertionOrder, (std::vector<std::uint64_t>{main}));

    // An unmarked entry goes with its row.
    Add({{f, 2}});
    RemoveDeleteNodeAt(1);
    EXPECT_EQ(FindDeleteNodeEntry(f), nullptr);

    // Applying an empty list empties the table.
    RemoveDeleteNodeAt(0);
    ASSERT_EQ(RunDeleteNodeListUpdate(false, nullptr, nullptr, Scope()), 0);
    EXPECT_TRUE(List().entries.empty());
    EXPECT_TRUE(List().insertionOrder.empty());
}

TEST_F(ExclusionList, AReleaseKeepsEveryEntryUnmarked) {
    const std::uint64_t f = NameIdOf("f"), main = NameIdOf("main");
    Add({{f, 2}, {main, 1}});
    List().applied = true;
    RunDeleteNodeListUpdate(false, nullptr, nullptr, Scope());
    RemoveDeleteNodeAt(0);
    List().applied = false;
    RunDeleteNodeListUpdate(false, nullptr, nullptr, Scope());
    EXPECT_EQ(List().entries.size(), 2u);
    for (const auto& [key, entry] : List().entries) EXPECT_EQ(entry.flag, 0) << key;
    EXPECT_EQ(List().displayOrder, (std::vector<std::uint64_t>{main}));
}

TEST_F(ExclusionList, TheRunSendsInOrderAndRebuildsOnTheGuiThread) {
    RecordingHub hub;
    std::vector<std::pair<int, bool>> handled;
    hub.onNotify = [&](int id) {
        handled.emplace_back(id, RecordingHub::OnGui());
        // What the views do: rebuild the graph, which reads the table now.
        table->BuildCallGraph(false);
    };
    Add({{NameIdOf("f"), 2}});
    List().applied = true;
    ASSERT_EQ(RunOnWorker(false), 0);
    EXPECT_EQ(hub.Trace(), (std::vector<std::string>{"F1304", "N45", "N72", "F1305", "P1160"}));
    for (const HubEvent& e : hub.Events()) {
        EXPECT_FALSE(e.onGui) << e.id;
        if (e.kind == HubEvent::kNotify) {
            EXPECT_EQ(e.target, -1);
            EXPECT_EQ(e.flag, 1);
        }
        if (e.kind == HubEvent::kPost) EXPECT_EQ(e.wParam, 1u);
    }
    EXPECT_EQ(handled, (std::vector<std::pair<int, bool>>{{45, true}, {72, true}}));
    EXPECT_EQ(Node("f"), nullptr);
    ASSERT_NE(Node("main"), nullptr);
    EXPECT_EQ(G().FindEdge(Node("main")->key, NameIdOf("f")), nullptr);
    EXPECT_TRUE(Logged("CDeleteNodeListDlg::ThreadEntry_SendfNotify start"));
    EXPECT_TRUE(Logged("CDeleteNodeListDlg::ThreadEntry_SendfNotify end"));
}

TEST_F(ExclusionList, ACancelBeforeTheStartSendsNothing) {
    RecordingHub hub;
    ZepEvent cancel;
    cancel.SetEvent();
    Add({{NameIdOf("f"), 2}});
    List().applied = true;
    EXPECT_EQ(RunOnWorker(false, &cancel), 1);
    EXPECT_TRUE(hub.Events().empty());
    EXPECT_EQ(List().entries[NameIdOf("f")].flag, 0);
}

TEST_F(ExclusionList, AThrowingHandlerIsLoggedAndTheRunEndsNormally) {
    RecordingHub hub;
    hub.onNotify = [](int) { throw std::runtime_error("view failed"); };
    Add({{NameIdOf("f"), 2}});
    List().applied = true;
    ASSERT_EQ(RunDeleteNodeListUpdate(false, nullptr, nullptr, Scope()), 0);
    EXPECT_EQ(hub.Trace(), (std::vector<std::string>{"F1304", "N45", "F1305", "P1160"}));
    EXPECT_TRUE(Logged("CDeleteNodeListDlg::ThreadEntry_SendfNotify Exception thrown."));
    EXPECT_TRUE(Logged("CDeleteNodeListDlg::ThreadEntry_SendfNotify end"));
}

TEST_F(ExclusionList, BackupSharesTheSetOfAViewAndMerges) {
    table->BuildClassGraph();
    CGraphAttribute* classes = table->ClassGraph();
    // A class node and a member graph, both shown by view 33129.
    CGraphNode* cls = classes->newNode(NameIdOf("K"));
    CGraphAttribute* members = table->getGraphAttributeNodeInClass(NameIdOf("K"));
    ASSERT_TRUE(cls && members);
    CGraphNode* member = members->newNode(NameIdOf("K::m"));
    cls->flags = CGraphNode::kHidden | CGraphNode::kSelected;
    member->flags = CGraphNode::kHidden | CGraphNode::kFolded;
    Node("f")->flags = CGraphNode::kHidden | CGraphNode::kPathMarkA;
    // An impact graph without an open view is not covered.
    CGraphAttribute* impact = table->getGraphAttributeImpact(7);
    impact->newNode(NameIdOf("f"))->flags = CGraphNode::kHidden;

    BackupHiddenNodes(false, Scope());
    HiddenNodeBackup& backup = TheHiddenNodeBackup();
    ASSERT_EQ(backup.size(), 2u);
    EXPECT_EQ(backup[ZEP_ID_VIEW_CLASS_RELATION_GRAPH], (std::unordered_map<std::uint64_t, std::uint8_t>{{cls->key, 1}, {member->key, 0}}));
    EXPECT_EQ(backup[ZEP_ID_VIEW_CALLGRAPH], (std::unordered_map<std::uint64_t, std::uint8_t>{{NameIdOf("f"), 0}}));
    EXPECT_EQ(cls->flags, CGraphNode::kHidden | CGraphNode::kSelected);  // marks kept without the clear flag

    // A second run merges and clears the five marks, nothing else.
    openCallViews[7] = 4711;
    BackupHiddenNodes(true, Scope());
    EXPECT_EQ(backup.size(), 3u);
    EXPECT_EQ(backup[4711].size(), 1u);
    EXPECT_EQ(HiddenNodeBackupCount(), 4u);
    EXPECT_EQ(cls->flags, 0u);
    EXPECT_EQ(member->flags, 0u);
    EXPECT_EQ(Node("f")->flags, CGraphNode::kPathMarkA);
}

TEST_F(ExclusionList, AReleaseWithReapplyRestoresOnlyViewsWithASet) {
    table->BuildClassGraph();
    CGraphNode* cls = table->ClassGraph()->newNode(NameIdOf("K"));
    Node("f")->flags = CGraphNode::kHidden;
    CGraphNode* main = Node("main");
    BackupHiddenNodes(false, Scope());  // 33206: f
    TheHiddenNodeBackup().erase(ZEP_ID_VIEW_CLASS_RELATION_GRAPH);  // the class graph's view has no set
    cls->flags = CGraphNode::kHidden;
    main->flags = CGraphNode::kFolded;

    Add({{NameIdOf("grp"), 50}});
    List().applied = false;
    // The run's own backup would add to the set; a view rebuild clears the marks between.
    RecordingHub hub;
    hub.onNotify = [&](int id) {
        if (id != 45) return;
        for (auto& [k, n] : G().nodes) n->flags = 0;
        cls->flags = CGraphNode::kHidden | CGraphNode::kFolded;
    };
    ASSERT_EQ(RunDeleteNodeListUpdate(true, nullptr, nullptr, Scope()), 0);
    EXPECT_EQ(Node("f")->flags, CGraphNode::kHidden);
    EXPECT_EQ(Node("main")->flags, 0u);
    // 33129 got a set from the run's backup (the class was hidden then): restored.
    EXPECT_EQ(cls->flags, CGraphNode::kHidden);
    EXPECT_TRUE(TheHiddenNodeBackup().empty());

    // Without re-apply the backup keeps growing.
    Node("main")->flags = CGraphNode::kHidden;
    RunDeleteNodeListUpdate(false, nullptr, nullptr, Scope());
    EXPECT_EQ(TheHiddenNodeBackup()[ZEP_ID_VIEW_CALLGRAPH].count(NameIdOf("main")), 1u);
}

}  // namespace
