// Hide/show (32961) in the graph of a class pair when the program has
// same-address function groups (compiler kind 7, fake symbols): a node
// stands for its group, and the group's leader and every member the pair's
// member graphs hold are toggled, each once.
#include "callgraph/tests/table_fixture.h"
#include "views/class_relation/class_relation_view2.h"
#include "views/function_call_view/tests/view_fixture.h"

#include "callgraph/graph_model.h"

#include <set>
#include "callgraph/relation_kinds.h"
#include "framework/zep_commands.h"

namespace {

constexpr std::uint64_t kPair = 7ull << 40;
constexpr std::uint64_t kClassK = 100, kClassL = 101;

class PairHide : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
    }
    // main calls the group grp; two sources hold members of it (grp@s1, grp@s2).
    void World(std::uint16_t compiler) {
        for (FakeSymbols* b : {&b1, &b2}) {
            b->programKind = compiler;
            b->Add(1, 14, "main", 40);
        }
        b1.Add(50, 57, "grp", 12);
        b1.Record(kCall, 1, 50);
        for (auto [id, name] : {std::pair<std::uint64_t, const char*>{51, "a"}, {52, "b"}}) {
            b1.groupFunctions[50].push_back(b1.Add(id, 14, name, 12));
            b1.groupOf[id] = b1.nodes[50];
        }
        b1.Add(60, 14, "plain", 8);
        b1.Record(kCall, 1, 60);
        b1.sources = {900, 901, 902};
        b1.groupEntries[50] = {{900, {NameIdOf("grp@s1"), 5001}}, {902, {NameIdOf("grp@s2"), 5002}}};
        table->BuildCallGraph(false);
    }
    // The pair graph: class K holds grp, its two source members and plain; L nothing.
    void PairGraph(bool leaderIsKind5 = false) {
        CGraphAttribute* pair = table->getGraphAttributeClassImpact(kPair);
        for (std::uint64_t c : {kClassK, kClassL}) pair->newNode(c);
        CGraphAttribute* members = table->getGraphAttributeNodeInClassImpact(kPair + kClassK, false);
        for (const char* name : {"grp", "grp@s1", "grp@s2", "plain"}) {
            // Another compiler makes no source members.
            CGraphNode* main = Node(name);
            if (!main) continue;
            CGraphNode model(*main);
            model.callers.clear();
            model.callees.clear();
            CGraphNode* n = members->newNode(model);
            ASSERT_NE(n, nullptr) << name;
            if (leaderIsKind5 && std::string(name) == "grp") n->symbolId1 = (5ull << 56) | 50;
        }
        view = std::make_unique<class_relation_view2>(table.get());
        view->pairKey = kPair;
        for (std::uint64_t c : {kClassK, kClassL}) view->State(c);
    }
    CGraphNode* InPair(const char* name) {
        return table->getGraphAttributeNodeInClassImpact(kPair + kClassK, true)->FindNode(NameIdOf(name));
    }
    std::set<std::string> Hidden() {
        std::set<std::string> names;
        for (auto& [k, n] : table->getGraphAttributeNodeInClassImpact(kPair + kClassK, true)->nodes)
            if (n->flags & CGraphNode::kHidden) names.insert(n->GetName().toStdString());
        return names;
    }
    void TearDown() override {
        view.reset();
        TableTest::TearDown();
    }
    std::unique_ptr<class_relation_view2> view;
};

TEST_F(PairHide, ANodeStandsForItsGroup) {
    struct Case {
        const char* clicked;
        std::vector<const char*> marked;
        bool kind5Leader;
        std::set<std::string> hidden;
    } cases[] = {
        // A source member: its leader and both members.
        {"grp@s1", {}, false, {"grp", "grp@s1", "grp@s2"}},
        // Clicked and marked members of one group: still each once.
        {"grp@s1", {"grp@s2"}, false, {"grp", "grp@s1", "grp@s2"}},
        {"grp@s2", {"grp@s1", "grp"}, false, {"grp", "grp@s1", "grp@s2"}},
        // A node of node map 5 leads its own group.
        {"grp", {}, true, {"grp", "grp@s1", "grp@s2"}},
        // Without that mark the group node is only itself.
        {"grp", {}, false, {"grp"}},
        // Anything else stands for itself alone.
        {"plain", {}, false, {"plain"}},
    };
    World(7);
    ASSERT_TRUE(table->HasSameAddressMembers());
    for (const Case& c : cases) {
        table->classImpactGraphs.clear();
        table->perClassImpactGraphs.clear();
        PairGraph(c.kind5Leader);
        ASSERT_NE(InPair(c.clicked), nullptr) << c.clicked;
        for (const char* m : c.marked) view->markedNodes.push_back(InPair(m));
        view->RunClassMenuCommand(ZEP_ID_TOGGLE_NODE_HIDDEN, InPair(c.clicked), {}, {});
        EXPECT_EQ(Hidden(), c.hidden) << c.clicked << " +" << c.marked.size();
        // The same again shows them all.
        view->RunClassMenuCommand(ZEP_ID_TOGGLE_NODE_HIDDEN, InPair(c.clicked), {}, {});
        EXPECT_TRUE(Hidden().empty()) << c.clicked;
    }
}

TEST_F(PairHide, WithoutSameAddressGroupsOnlyTheNodesAsked) {
    World(2);
    ASSERT_FALSE(table->HasSameAddressMembers());
    PairGraph(true);
    view->RunClassMenuCommand(ZEP_ID_TOGGLE_NODE_HIDDEN, InPair("grp"), {}, {});
    EXPECT_EQ(Hidden(), (std::set<std::string>{"grp"}));
}

}  // namespace
