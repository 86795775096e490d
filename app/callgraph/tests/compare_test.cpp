/*
 * Merges two small fake builds into one call graph and checks what the merge decides for nodes,
 * edges and variable accesses. Tests fill b1 and b2 with symbols and records, set options and
 * planned differences, call BuildCompareCallGraph, and then look nodes up by name. Symbols of the
 * two builds meet by name, so their ids may differ. In the results, kind 0 is an equal function, 6
 * a differing one, 2 a function of build 1 only and 4 one of build 2 only. ProjectMode and the
 * FunctionDiffManager instance are shared state, so the fixture sets the mode and resets the
 * manager around each test.
 */
#include "project/function_diff_manager.h"
#include "table_fixture.h"
#include "callgraph/relation_kinds.h"

namespace {

// Both builds hold main (id 1) calling f (id 2); further symbols per case.
class Compare : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        ProjectMode = ZEP_MODE_COMPARE;
        for (FakeSymbols* b : {&b1, &b2}) b->Add(1, 14, "main", 40);
        FunctionDiffManager::Instance().Reset();
    }
    void TearDown() override {
        FunctionDiffManager::Instance().Reset();
        TableTest::TearDown();
    }
    // Adds one symbol to both builds under the same name, called by main in each. Build 2's id is
    // shifted by 1000, so id 2 pairs with 1002; the pair {2, 1002} is what the diff flags and
    // planned differences refer to.
    void Both(std::uint64_t id, std::uint8_t kind, const char* name, std::uint64_t size1,
              std::uint64_t size2) {
        b1.Add(id, kind, name, size1);
        b2.Add(id + 1000, kind, name, size2);
        b1.Record(kCall, 1, id);
        b2.Record(kCall, 1, id + 1000);
    }
    // Builds the graph before the lookup, so symbols and options must be set first. The result -99
    // tells a node that was not found from every kind the tests expect.
    std::int32_t KindOf(const char* name) {
        table->BuildCompareCallGraph(false);
        CGraphNode* n = Node(name);
        return n ? n->kind : -99;
    }
};

// Kind 14 rows react to size and record differences even with both checks off. Kind 66 rows have
// equal sizes and become 6 only when an enabled check finds a difference. A disassembly that
// throws does not count as a difference, but the source check can still give 6.
TEST_F(Compare, DecisionTable) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint64_t size1, size2;
        bool disassembly, sources;
        int diffFlag;        // of the pair, -1 none
        bool codeDiffers;    // disassembly differs
        bool symbolDiffers;  // the records differ
        bool disasmThrows;
        std::int32_t expected;
    } cases[] = {
        {"equal", 14, 8, 8, false, false, -1, false, false, false, 0},
        {"other size", 14, 8, 12, false, false, -1, false, false, false, 6},
        // The padding after a function moves its end: compared equal code is the same function.
        {"other size, code compared equal", 14, 8, 12, true, true, 0, false, false, false, 0},
        {"other size, code differs", 14, 8, 12, true, false, -1, true, false, false, 6},
        {"other size, sources differ", 14, 8, 12, true, true, 1, false, false, false, 6},
        {"code in build 1 only", 14, 8, 0, true, false, -1, false, false, false, 6},
        {"sizes 0, sources differ", 14, 0, 0, false, true, 1, false, false, false, 6},
        {"sizes 0, sources equal", 14, 0, 0, false, true, 0, false, false, false, 0},
        {"sizes 0, sources off", 14, 0, 0, false, false, 1, false, false, false, 0},
        {"sizes 0, records differ", 14, 0, 0, false, false, -1, false, true, false, 6},
        {"method, checks off", 66, 8, 8, false, false, 1, true, false, false, 0},
        {"method, disassembly finds it", 66, 8, 8, true, false, -1, true, false, false, 6},
        {"method, sources find it", 66, 8, 8, false, true, 1, false, false, false, 6},
        {"method, both checks pass", 66, 8, 8, true, true, 0, false, false, false, 0},
        {"method, disassembly fails", 66, 8, 8, true, false, -1, false, false, true, 0},
        {"method, disassembly fails, sources differ", 66, 8, 8, true, true, 1, false, false, true, 6},
        {"method, records differ but code equal", 66, 8, 8, false, false, -1, false, true, false, 0},
        {"function, records differ", 14, 8, 8, false, false, -1, false, true, false, 6},
    };
    for (const Case& c : cases) {
        // Resets the diff flags left by the row before; both options are then set anew for each
        // row.
        SetUp();
        Both(2, c.kind, "f", c.size1, c.size2);
        Option(opt::kCompareDisassembly, c.disassembly);
        Option(opt::kCompareSources, c.sources);
        // With -1 no flag is stored, which is not the same as 0: a stored 0 says the sources were
        // compared and are equal.
        if (c.diffFlag >= 0) FunctionDiffManager::Instance().SetDiffFlag(2, 1002, c.diffFlag);
        if (c.codeDiffers) b2.codeDiffers.insert({2, 1002});
        if (c.symbolDiffers) b2.symbolDiffers.insert({2, 1002});
        b2.disasmThrows = c.disasmThrows;
        EXPECT_EQ(KindOf("f"), c.expected) << c.what;
        // A differing callee must not make its caller differ.
        EXPECT_EQ(Node("main")->kind, 0) << c.what;
        TearDown();
    }
}

TEST_F(Compare, BuildOnlyNodesAndEdges) {
    b1.Add(2, 14, "gone", 4);
    b1.Record(kCall, 1, 2);
    b2.Add(3, 14, "added", 4);
    b2.Record(kCall, 1, 3);
    b1.Add(4, 14, "both", 4);
    b2.Add(4, 14, "both", 4);
    b1.Record(kCall, 1, 4);
    b2.Record(kRef, 1, 4);
    table->BuildCompareCallGraph(false);
    // Edges are keyed by name ids, not by the symbol ids of either build.
    const std::uint64_t main = NameIdOf("main");
    EXPECT_EQ(Node("gone")->kind, 2);
    EXPECT_EQ(G().FindEdge(main, NameIdOf("gone"))->flags, CEdge::kBuild1);
    EXPECT_EQ(Node("added")->kind, 4);
    EXPECT_EQ(Node("added")->symbolId2, 3u);
    EXPECT_EQ(Node("added")->symbolId1, 0u);
    EXPECT_EQ(G().FindEdge(main, NameIdOf("added"))->flags, CEdge::kBuild2);
    const CEdge* both = G().FindEdge(main, NameIdOf("both"));
    EXPECT_EQ(both->flags, CEdge::kBuild1 | CEdge::kBuild2);
    EXPECT_EQ(both->kinds, kRef);  // build 2's kinds
    EXPECT_EQ(Node("both")->kind, 0);
    // The edge carries the bits of both builds, yet the link in main's callee list carries only
    // build 2's bit.
    EXPECT_EQ(Node("main")->FindCalleeLink(Node("added"))->flags & (NodeLink::kBuild1 | NodeLink::kBuild2),
              NodeLink::kBuild2);
}

TEST_F(Compare, ReferencedNeverSeenTargetIsAVariableOfBuildTwo) {
    b2.Add(5, 14, "callback", 4);
    b2.Record(kRef, 1, 5);
    // This record has the symbol at both ends and comes after the reference; it does not turn the
    // kind 5 node into a function.
    b2.Record(kFunc, 5, 5);
    table->BuildCompareCallGraph(false);
    EXPECT_EQ(Node("callback")->kind, 5);
    // A call makes it a function at once, and a later reference keeps it.
    SetUp();
    b2.Add(5, 14, "callback", 4);
    b2.Add(6, 14, "later", 4);
    b2.Record(kCall, 1, 5);
    b2.Record(kRef, 6, 5);
    table->BuildCompareCallGraph(false);
    EXPECT_EQ(Node("callback")->kind, 4);
    // The call from main has settled the kind as 4, so the reference marks only the link from
    // later.
    EXPECT_EQ(Node("later")->FindCalleeLink(Node("callback"))->flags & 0x3, NodeLink::kReferenceOnly);
}

TEST_F(Compare, VariablesUnusedInBuildTwoAreMatchedAfterTheMerge) {
    for (bool differs : {false, true}) {
        SetUp();
        b1.Add(7, 19, "v", 4);
        b1.Record(kRed, 1, 7);
        ZpSymNode& v2 = b2.Add(8, 19, "v", 4);
        // No record of build 2 touches v, so the merge can learn of symbol 8 only through this
        // variable list.
        b2.variables = {v2};
        if (differs) b2.symbolDiffers.insert({7, 8});
        table->BuildCompareCallGraph(false);
        CGraphNode* v = Node("v");
        EXPECT_EQ(v->kind, differs ? 7 : 1);
        EXPECT_EQ(v->symbolId2, 8u);
        EXPECT_EQ(TheVarAccessTable().at(v).at(0).kind1, 1);
        // Matching the symbol adds no access: the entry still belongs to build 1 alone, while
        // symbolId2 is already 8.
        EXPECT_EQ(TheVarAccessTable().at(v).at(0).builds, 1);
        TearDown();
    }
}

TEST_F(Compare, AccessesOfBothBuildsShareOneEntry) {
    b1.Add(7, 19, "v", 4);
    b2.Add(8, 19, "v", 4);
    b1.Record(kRed, 1, 7);
    b2.Record(256, 1, 8);
    table->BuildCompareCallGraph(false);
    const auto& entries = TheVarAccessTable().at(Node("v"));
    ASSERT_EQ(entries.size(), 1u);
    // The builds value is a bit set: 1 for build 1 plus 2 for build 2. Symbols 7 and 8 share the
    // name v, so their accesses from main land in one entry, with kind1 from the first build and
    // kind2 from the second.
    EXPECT_EQ(entries[0].builds, 3);
    EXPECT_EQ(entries[0].kind1, 1);
    EXPECT_EQ(entries[0].kind2, 2);
    EXPECT_EQ(Node("v")->kind, 1);
}

TEST_F(Compare, RefreshRechecksAfterAnOptionChange) {
    Both(2, 66, "m", 8, 8);
    Both(3, 66, "n", 8, 8);
    b2.codeDiffers.insert({2, 1002});
    Option(opt::kCompareDisassembly, true);
    table->BuildCompareCallGraph(false);
    EXPECT_EQ(Node("m")->kind, 6);
    EXPECT_EQ(Node("n")->kind, 0);
    Option(opt::kCompareDisassembly, false);
    // Works on the finished graph without a new merge: m drops from 6 to 0 because its only
    // difference was in the disassembly, which is no longer checked.
    table->RefreshNodeKinds(385, 0);
    EXPECT_EQ(Node("m")->kind, 0);
    // The other way: a difference that only the new check finds.
    b2.codeDiffers.insert({3, 1003});
    Option(opt::kCompareDisassembly, true);
    table->RefreshNodeKinds(385, 0);
    EXPECT_EQ(Node("n")->kind, 6);
    EXPECT_EQ(Node("m")->kind, 6);
    // A 6 whose records differ stays 6.
    b2.symbolDiffers.insert({2, 1002});
    Option(opt::kCompareDisassembly, false);
    // Both pairs have differing code, but only m's records differ, so n falls back to 0. A full
    // build with the checks off would give such a kind 66 pair 0, as the decision table shows; the
    // refresh keeps a 6 that is already there.
    table->RefreshNodeKinds(385, 0);
    EXPECT_EQ(Node("n")->kind, 0);
    EXPECT_EQ(Node("m")->kind, 6);
    // Other selectors only touch their graphs.
    auto& impact = table->impactGraphs[5];
    impact = std::make_unique<CGraphAttribute>();
    CGraphNode* copy = impact->newNode(NameIdOf("m"));
    copy->kind = 6;
    // The copy has m's name but n's symbol ids. Its change to 0 shows that the refresh compares
    // the pair of ids, since m's own pair would have stayed 6.
    copy->symbolId1 = 3, copy->symbolId2 = 1003;
    table->RefreshNodeKinds(403, 5);
    EXPECT_EQ(copy->kind, 0);
}

TEST_F(Compare, DetectionChangeFlags) {
    b1.Add(2, 14, "lost", 4);
    b2.Add(2, 24, "lost", 4);
    b1.Add(3, 24, "found", 4);
    b2.Add(3, 14, "found", 4);
    b1.Add(4, 19, "var", 4);
    b2.Add(4, 28, "var", 4);
    for (FakeSymbols* b : {&b1, &b2}) {
        b->Record(kCall, 1, 2);
        b->Record(kCall, 1, 3);
        b->Record(kRed, 1, 4);
    }
    table->BuildCompareCallGraph(false);
    // The mask 0x6000 covers both detection flags, so each check also proves that the opposite
    // flag is clear. Here lost is kind 14 in build 1 and 24 in build 2; found is the reverse.
    EXPECT_EQ(Node("lost")->flags & 0x6000, CGraphNode::kDetectedOnlyIn1);
    EXPECT_EQ(Node("found")->flags & 0x6000, CGraphNode::kDetectedOnlyIn2);
    EXPECT_EQ(Node("var")->flags & 0x6000, CGraphNode::kDetectedOnlyIn1);
    EXPECT_EQ(Node("main")->flags & 0x6000, 0u);
}

TEST_F(Compare, SelfCallsOfEachBuild) {
    b1.Record(kCall, 1, 1);
    b2.Record(kCall, 1, 1);
    b2.Add(2, 14, "only2", 4);
    b2.Record(kCall, 2, 2);
    table->BuildCompareCallGraph(false);
    // The mask joins one bit for each build: 0x0800 for a self call in build 1 and 0x1000 for
    // build 2. So main has both, and only2 just 0x1000.
    EXPECT_EQ(Node("main")->flags & 0x1800, 0x1800u);
    EXPECT_EQ(Node("only2")->flags & 0x1800, 0x1000u);
}

TEST_F(Compare, SameAddressPredicatesAreFalseInModeOne) {
    b1.programKind = 7;
    b1.Add(50, 57, "grp", 4);
    ZpSymNode& a1 = b1.Add(51, 14, "a", 4);
    b2.Add(51, 14, "a", 4);
    // Symbol a belongs to group 50 in build 1 and to no group in build 2, which makes it split.
    // Its size is 4 in both builds, so grp does not count as changed yet.
    b1.groupOf[51] = b1.nodes[50];
    b1.functions = {a1};
    b2.functions = {b2.nodes[51]};
    CCallGraphTable::ResetProcessStateForTest();
    EXPECT_TRUE(IsSameAddressGroupSplit(NameIdOf("a")));
    EXPECT_FALSE(IsInChangedSameAddressGroup(NameIdOf("grp")));
    b2.nodes[51].size = 8;
    b2.functions = {b2.nodes[51]};
    // Symbol a now has size 4 in build 1 and 8 in build 2, so the rebuilt tables report grp as
    // changed.
    RebuildSameAddressPairTables();
    EXPECT_TRUE(IsInChangedSameAddressGroup(NameIdOf("grp")));
    // The pair tables stay as they are; the mode alone must turn both answers to false.
    ProjectMode = ZEP_MODE_ANALYZE;
    EXPECT_FALSE(IsSameAddressGroupSplit(NameIdOf("a")));
    EXPECT_FALSE(IsInChangedSameAddressGroup(NameIdOf("grp")));
}

}  // namespace

// Each node of build 2 takes build 2's stack size, whether its symbol is met
// first as a caller or as a callee and however many records it ends; the
// trace names both ends of the record that matched a node.
TEST_F(Compare, BuildTwoStackSizesAndTraceNames) {
    b1.Add(2, 14, "f", 8);
    b1.Add(3, 14, "g", 8);
    b1.Record(kCall, 1, 2);
    b1.Record(kCall, 2, 3);
    // These sizes all differ from build 2's, so a value left over from build 1 would show in the
    // rows below.
    b1.stack = {{1, 4}, {2, 5}, {3, 6}};
    b2.Add(1002, 14, "f", 8);
    b2.Add(1003, 14, "g", 8);
    b2.Add(1005, 14, "h", 8);
    b2.Add(1006, 14, "k", 8);
    b2.Record(kCall, 1, 1002);
    b2.Record(kCall, 1002, 1003);
    b2.Record(kCall, 1, 1005);
    b2.Record(kCall, 1005, 1003);
    b2.Record(kCall, 1005, 1002);
    // Symbol k has no caller or callee, so this record is its only way into the graph.
    b2.Record(kFunc, 1006, 1006);
    b2.stack = {{1, 16}, {1002, 24}, {1003, 8}, {1005, 40}, {1006, 12}};
    table->BuildCompareCallGraph(false);
    struct Row {
        const char* name;
        std::int32_t stack, kind;
    } rows[] = {{"main", 16, 0}, {"f", 24, 0}, {"g", 8, 0}, {"h", 40, 4}, {"k", 12, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CGraphNode* n = Node(r.name);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->stackSize, r.stack);
        EXPECT_EQ(n->kind, r.kind);
    }
    for (const char* line : {"4:main[1] |f[1002]", "1:k[1006] |k[1006]"}) EXPECT_TRUE(Logged(line)) << line;
    // f and h are matched as callees first, which is not traced.
    EXPECT_FALSE(Logged(":f[1002] |"));
    EXPECT_FALSE(Logged(":h[1005] |"));
}
