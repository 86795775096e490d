/*
 * Checks the steps that change or extend a call graph after its nodes and edges exist, with fake
 * programs b1 and b2 that each test fills by hand. The exclusion tests mark keys in the delete
 * list and look at what is left of nodes, edge lists and links. The rule test resolves names to
 * symbol records in one build or the other. The expansion tests give the members of a group the
 * group's edges in a separate store and check that the main graph keeps its own. Symbols and
 * records must be in the fakes before the build, since the build reads them.
 */
#include "table_fixture.h"
#include "callgraph/relation_kinds.h"

namespace {

// Keeps the order of the links, so the comparisons below check the order as well as the content.
std::vector<std::uint64_t> Keys(const NodeLinks& links) {
    std::vector<std::uint64_t> out;
    for (const NodeLink& l : links) out.push_back(l.node->key);
    return out;
}

// A null list reads as an empty one, so a missing list fails a comparison instead of crashing the
// test.
std::vector<std::uint64_t> Targets(const CEdges* list) {
    std::vector<std::uint64_t> out;
    if (list)
        for (const auto& e : list->edges) out.push_back(e->target);
    return out;
}

using Exclusion = TableTest;

TEST_F(Exclusion, ExcludedNodeLeavesWithItsEdgesAndLinks) {
    CGraphAttribute g;
    for (std::uint64_t k : {1, 2, 3, 4}) g.newNode(k)->kind = 0;
    for (auto [s, t] :
         {std::pair<std::uint64_t, std::uint64_t>{1, 2}, {1, 3}, {1, 4}, {2, 1}, {3, 2}, {4, 1}, {3, 4}})
        g.addEdge(s, t, kCall, true, CEdge::kBuild1);
    // The flag decides, not the presence in the list: 2 has to go, while 4 is listed with flag 0
    // and has to stay.
    TheDeleteNodeList().FindOrAdd(2).flag = 1;
    TheDeleteNodeList().FindOrAdd(999).flag = 1;  // not in the graph
    TheDeleteNodeList().FindOrAdd(4).flag = 0;    // listed, not excluded
    table->RemoveExcludedNodes(&g);
    EXPECT_EQ(g.FindNode(2), nullptr);
    EXPECT_EQ(g.nodes.size(), 3u);
    EXPECT_EQ(g.edges.count(2), 0u);
    EXPECT_EQ(Keys(g.FindNode(1)->callees), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(Keys(g.FindNode(1)->callers), (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(Keys(g.FindNode(3)->callees), (std::vector<std::uint64_t>{4}));
    // The index operator would add a null entry for a missing key, which Targets reads as empty
    // and the comparison then reports.
    EXPECT_EQ(Targets(g.edges[1].get()), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(Targets(g.edges[3].get()), (std::vector<std::uint64_t>{4}));
    // Of the seven edges, 1->2, 2->1 and 3->2 touch node 2, so four are left.
    EXPECT_EQ(CountGraphEdges(g), 4);

    // Nothing excluded that the graph holds: nothing changes.
    TheDeleteNodeList().Clear();
    TheDeleteNodeList().FindOrAdd(999).flag = 1;
    table->RemoveExcludedNodes(&g);
    EXPECT_EQ(g.nodes.size(), 3u);
    EXPECT_EQ(CountGraphEdges(g), 4);
}

TEST_F(Exclusion, AccessTableStaysReadableAfterTheRemoval) {
    b1.Add(1, 14, "main");
    b1.Add(2, 14, "tick");
    b1.Add(3, 19, "v");
    b1.Add(4, 19, "w");
    // Three accesses: main and tick each touch v, and tick alone touches w. Both tick and w are
    // excluded below, so one removed node is a function and the other a variable.
    b1.Record(kRed, 1, 3);
    b1.Record(kWrt, 2, 3);
    b1.Record(kRed, 2, 4);
    TheDeleteNodeList().FindOrAdd(NameIdOf("tick")).flag = 1;
    TheDeleteNodeList().FindOrAdd(NameIdOf("w")).flag = 1;
    // Set before the build, because here the build itself has to do the removal, not a direct call
    // as in the test above.
    TheDeleteNodeList().applied = true;
    table->BuildCallGraph(false);
    EXPECT_EQ(Node("tick"), nullptr);
    EXPECT_EQ(Node("w"), nullptr);
    // The table was filled before the removal; every node it names is intact.
    int entries = 0;
    std::set<std::string> names;
    for (const auto& [variable, list] : TheVarAccessTable()) {
        names.insert(variable->GetName().toStdString());
        for (const VarAccessEntry& e : list) {
            ++entries;
            names.insert(e.function->GetName().toStdString());
            // Reads through the stored pointer, so tick's node must still be alive although the
            // graph no longer finds it.
            EXPECT_EQ(e.function->kind, 0);
        }
    }
    // Two entries under v and one under w.
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(names, (std::set<std::string>{"main", "tick", "v", "w"}));
    // The next build lets them go and fills the table anew, again first.
    table->BuildCallGraph(false);
    // Still v and w: the exclusion of w takes its node out of the graph, not its entry out of this
    // table.
    EXPECT_EQ(TheVarAccessTable().size(), 2u);
    for (const auto& [variable, list] : TheVarAccessTable())
        for (const VarAccessEntry& e : list) EXPECT_FALSE(e.function->GetName().isEmpty());
}

using RuleEnds = TableTest;

TEST_F(RuleEnds, GroupsLabelsAndFiles) {
    b1.Add(10, 14, "f");
    b1.Add(11, 57, "grp");
    b1.groupOf[10] = b1.nodes[11];
    b1.Add(12, 14, "g");
    ZpSymNode& label = b1.Add(13, 16, "lbl", 0, 0x400);
    // The label's own record has id 13, but the address leads to g, so the case below expects 12.
    b1.byAddress[label.address] = b1.nodes[12];
    b1.Add(14, 17, "dangling", 0, 0x500);
    b1.Add(15, 14, nullptr);
    b1.byName["g@a.c"] = b1.nodes[15];
    b2.Add(12, 14, "g");

    // The id is compared only where the result is 0; with result 3 there is no record to compare.
    struct Case {
        const char* name;
        const char* file1;
        const char* file2;
        bool build2;
        int result;
        std::uint64_t id;
    } cases[] = {
        {"f", "", "", false, 0, 11},        // the group's record
        {"lbl", "", "", false, 0, 12},      // the symbol at the label's address
        {"dangling", "", "", false, 3, 0},  // nothing there
        {"nobody", "", "", false, 3, 0},   {"g", "a.c", "", false, 0, 15},  // the file of build 1
        {"g", "", "a.c", false, 0, 12},                                     // build 2's file is not asked
        {"g", "a.c", "", true, 0, 12},     {"f", "", "", true, 3, 0},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so an id left by an earlier case cannot pass for a result.
        ZpSymNode out;
        EXPECT_EQ(table->ResolveRelationEnd(c.name, c.file1, c.file2, out, c.build2, 0), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(out.m_Id, c.id) << c.name << " " << c.file1;
        }
    }
}

// main calls the group grp, whose entries lie in two sources; grp calls tick.
class Expansion : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // The expansion depends on this value: with 0, as in the first test below, it returns
        // false and leaves the store alone.
        b1.programKind = 7;
        b1.Add(1, 14, "main");
        b1.Add(2, 14, "tick");
        b1.Add(50, 57, "grp");
        b1.groupFunctions[50] = {b1.Add(51, 14, "a")};
        b1.Record(kCall, 1, 50);
        b1.Record(kCall, 50, 2);
        k1 = NameIdOf("grp@s1");
        k2 = NameIdOf("grp@s2");
        b1.sources = {900, 901};
        // Each entry ties a source to a member's name id and symbol id; the name id is also the
        // key of the member's node.
        b1.groupEntries[50] = {{900, {k1, 5001}}, {901, {k2, 5002}}};
    }
    std::uint64_t k1 = 0, k2 = 0;
};

TEST_F(Expansion, WithoutGroupsNothingChanges) {
    b1.programKind = 0;
    table->BuildCallGraph(false);
    // A foreign entry in the store shows that the refusal comes before any clearing.
    CEdges sentinel(77);
    table->expandedEdges[77] = &sentinel;
    EXPECT_FALSE(table->ExpandSameAddressEdges());
    ASSERT_EQ(table->expandedEdges.size(), 1u);
    EXPECT_EQ(table->expandedEdges[77], &sentinel);
    // The store holds a plain pointer to a local of this test, so the entry is taken out before
    // that local ends.
    table->expandedEdges.clear();
}

TEST_F(Expansion, SourceMembersTakeTheGroupsEdges) {
    table->BuildCallGraph(false);
    const std::uint64_t main = NameIdOf("main"), grp = NameIdOf("grp"), tick = NameIdOf("tick");
    ASSERT_NE(G().FindNode(k1), nullptr);
    // main also calls one source member directly.
    G().addEdge(main, k1, 128, true, CEdge::kBuild1);
    const int before = CountGraphEdges(G());
    ASSERT_TRUE(table->ExpandSameAddressEdges());
    auto& x = table->expandedEdges;
    EXPECT_EQ(Targets(x.at(main)), (std::vector<std::uint64_t>{k1, k2, grp}));
    // The direct edge had 128 and the edge to the group kCall; the expanded edge carries both, and
    // k1 is still listed once.
    EXPECT_EQ(x.at(main)->FindEdgeToNode(k1)->kinds, kCall | 128u);  // merged
    EXPECT_EQ(Targets(x.at(k1)), (std::vector<std::uint64_t>{tick}));
    EXPECT_EQ(Targets(x.at(k2)), (std::vector<std::uint64_t>{tick}));
    // The store mixes lists made for the expansion with pointers into the graph, so its entries
    // must not outlive the graph's lists.
    EXPECT_EQ(x.at(grp), G().edges.at(grp).get());  // untouched lists are the graph's own
    // The main graph is as it was.
    EXPECT_EQ(CountGraphEdges(G()), before);
    EXPECT_EQ(Targets(G().edges.at(main).get()), (std::vector<std::uint64_t>{grp, k1}));
    // The members' edge to tick exists in the store alone.
    EXPECT_EQ(G().edges.count(k1), 0u);
    // Again: the store is made anew, not added to.
    ASSERT_TRUE(table->ExpandSameAddressEdges());
    EXPECT_EQ(Targets(table->expandedEdges.at(main)), (std::vector<std::uint64_t>{k1, k2, grp}));
    EXPECT_EQ(Targets(table->expandedEdges.at(k1)), (std::vector<std::uint64_t>{tick}));
}

}  // namespace
