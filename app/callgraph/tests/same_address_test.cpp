/*
 * Checks how functions that share one address are grouped in the call graph and how a TBR label is
 * made for a node, on fake programs b1 and b2. For the groups, the fakes name a group record, its
 * functions and the way back from function to group; after a build the table is asked for a
 * group's members, for a member's group and for the side of each build. The label tests set links
 * and calls per build, rebuild and compare the text. The compare tests set ProjectMode before the
 * build, and a last table checks the kinds that count as undetected.
 */
#include "table_fixture.h"
#include "callgraph/relation_kinds.h"

namespace {

// main (1) calls the group grp (50) of a (51), b (52), c (53).
class SameAddress : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // Both builds get main, but the group is added to build 1 alone; tests that compare add
        // what build 2 needs.
        for (FakeSymbols* b : {&b1, &b2}) {
            b->programKind = 7;
            b->Add(1, 14, "main", 40);
        }
        b1.Add(50, 57, "grp", 12);
        b1.Record(kCall, 1, 50);
        for (auto [id, name] : {std::pair<std::uint64_t, const char*>{51, "a"}, {52, "b"}, {53, "c"}}) {
            // The list takes a copy of the record, so a test that changes a member's kind has to
            // change it both here and in nodes.
            b1.groupFunctions[50].push_back(b1.Add(id, 14, name, 12));
            b1.groupOf[id] = b1.nodes[50];
        }
    }
    CGraphNode* Group() { return Node("grp"); }
};

// No call record names a, b or c, so their nodes can come only from the group's list of functions.
TEST_F(SameAddress, MembersOfAGroupWithoutNodes) {
    table->BuildCallGraph(false);
    ASSERT_TRUE(table->HasSameAddressMembers());
    const auto* members = table->FindSameAddressVector(Group());
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->size(), 3u);
    for (const char* name : {"a", "b", "c"}) {
        CGraphNode* m = Node(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->kind, 0);
        EXPECT_EQ(m->width, NodeBoxWidth(1, 1) + 20);
        EXPECT_EQ(m->size, 12);
        EXPECT_TRUE(table->IsSameAddressMember(m->key)) << name;
        // True asks for the side of build 1 and false for that of build 2, which is null here
        // because only one build was read.
        EXPECT_EQ(table->GetSameAddressPairSide(m->nameId, true), Group());
        EXPECT_EQ(table->GetSameAddressPairSide(m->nameId, false), nullptr);
    }
    EXPECT_EQ((*members)[0], Node("a"));
    EXPECT_FALSE(table->IsSameAddressMember(Group()->key));
    EXPECT_FALSE(table->IsSameAddressMember(Node("main")->key));

    // Another compiler: every table is emptied by the next build.
    b1.programKind = 2;
    table->BuildCallGraph(false);
    EXPECT_FALSE(table->HasSameAddressMembers());
    EXPECT_EQ(table->FindSameAddressVector(Group()), nullptr);
    EXPECT_EQ(table->FindSameAddressPair(NameIdOf("a")), nullptr);
    EXPECT_EQ(Node("a"), nullptr);
}

TEST_F(SameAddress, AMemberWithItsOwnNodeGetsNoSecond) {
    b1.nodes[52].kind = 15;  // inline
    // The copy in the group's list, whose index 1 is b, gets the same kind as the record above.
    b1.groupFunctions[50][1].kind = 15;
    // This call gives b a node of its own, so it must not become a member as well.
    b1.Record(kCall, 1, 52);
    table->BuildCallGraph(false);
    CGraphNode* b = Node("b");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(table->IsSameAddressMember(b->key));
    EXPECT_TRUE(table->IsSameAddressMember(Node("a")->key));
    const auto* pair = table->FindSymbolPair(b->nameId);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->first, b);
    // Only a and c are left as members.
    EXPECT_EQ(table->FindSameAddressVector(Group())->size(), 2u);
    EXPECT_EQ(table->FindSymbolPair(NameIdOf("a")), nullptr);
}

TEST_F(SameAddress, SourceMembersCopyTheirGroup) {
    const std::uint64_t k1 = NameIdOf("grp@s1"), k2 = NameIdOf("grp@s2");
    b1.sources = {900, 901, 902};
    // Source 901 has no entry, so three sources give two members, in the order of the sources.
    b1.groupEntries[50] = {{900, {k1, 5001}}, {902, {k2, 5002}}};
    table->BuildCallGraph(false);
    CGraphNode* x = Group();
    const auto* members = table->FindSameAddressMembers(x->nameId);
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->size(), 2u);
    CGraphNode* m1 = G().FindNode(k1);
    CGraphNode* m2 = G().FindNode(k2);
    ASSERT_TRUE(m1 && m2);
    EXPECT_EQ((*members)[0], m1);
    EXPECT_EQ((*members)[1], m2);
    for (CGraphNode* m : {m1, m2}) {
        // The way back from a member's key to the group it was copied from.
        EXPECT_EQ(table->FindSameAddressLeader(m->key), x);
        EXPECT_TRUE(table->IsSameAddressMember(m->key));
        EXPECT_EQ(m->nameId, m->key);
        EXPECT_EQ(m->kind, x->kind);
        EXPECT_EQ(m->width, x->width);
        ASSERT_EQ(m->callers.size(), x->callers.size());
        // The callers are copied from the group, so main counts as a caller of each member
        // although its record names only grp.
        EXPECT_EQ(m->callers[0].node, Node("main"));
        // The second id stays 0 as there is no build 2; the first comes from the source's entry.
        EXPECT_EQ(m->symbolId2, 0u);
        EXPECT_EQ(table->GetSameAddressPairSide(m->nameId, true), x);
    }
    EXPECT_EQ(m1->symbolId1, 5001u);
    EXPECT_EQ(m2->symbolId1, 5002u);
    // The same members are reached from the group's node and, above, from its name id.
    EXPECT_EQ(*table->FindSourceMembers(x), *members);
}

TEST_F(SameAddress, GroupedInBuildOneStandaloneInBuildTwo) {
    ProjectMode = ZEP_MODE_COMPARE;
    // In build 2 main calls a directly and no group exists, so a gets its own node there.
    b2.Add(51, 14, "a", 12);
    b2.Record(kCall, 1, 51);
    b1.functions = {b1.nodes[1], b1.nodes[51]};
    b2.functions = {b2.nodes[1], b2.nodes[51]};
    table->BuildCompareCallGraph(false);
    CGraphNode* a = Node("a");
    ASSERT_NE(a, nullptr);
    const auto* pair = table->FindSameAddressPair(a->nameId);
    ASSERT_NE(pair, nullptr);
    // The first side is the group that holds a in build 1, the second is a's own node in build 2.
    EXPECT_EQ(pair->first, Group());
    EXPECT_EQ(pair->second, a);
    // Having its own node keeps a out of the members, while both symbol ids are still filled.
    EXPECT_FALSE(table->IsSameAddressMember(a->key));
    EXPECT_EQ(a->symbolId1, 51u);
    EXPECT_EQ(a->symbolId2, 51u);
    // b and c exist in build 1 alone: deleted members.
    EXPECT_EQ(Node("b")->kind, 2);
    EXPECT_TRUE(table->IsSameAddressMember(Node("b")->key));
    EXPECT_TRUE(IsSameAddressGroupSplit(a->nameId));
}

// Covers each outcome for a member: a is equal in both builds, b differs in size (12 and 16), c is
// only in build 1 and d only in build 2.
TEST_F(SameAddress, MembersOfAGroupInBothBuilds) {
    ProjectMode = ZEP_MODE_COMPARE;
    b2.Add(50, 57, "grp", 12);
    b2.Record(kCall, 1, 50);
    b2.groupFunctions[50].push_back(b2.Add(51, 14, "a", 12));
    b2.groupFunctions[50].push_back(b2.Add(52, 14, "b", 16));
    b2.groupFunctions[50].push_back(b2.Add(54, 14, "d", 12));
    for (std::uint64_t id : {51, 52, 54}) b2.groupOf[id] = b2.nodes[50];
    b1.functions = {b1.nodes[51], b1.nodes[52], b1.nodes[53]};
    b2.functions = {b2.nodes[51], b2.nodes[52], b2.nodes[54]};
    table->BuildCompareCallGraph(false);
    EXPECT_EQ(Node("a")->kind, 0);
    EXPECT_EQ(Node("b")->kind, 6);  // other size
    EXPECT_EQ(Node("c")->kind, 2);
    EXPECT_EQ(Node("d")->kind, 4);
    EXPECT_EQ(table->GetSameAddressPairSide(NameIdOf("a"), true), Group());
    EXPECT_EQ(table->GetSameAddressPairSide(NameIdOf("a"), false), Group());
    // No group of build 1 holds d, so this side is null although grp itself exists in both builds.
    EXPECT_EQ(table->GetSameAddressPairSide(NameIdOf("d"), true), nullptr);
    EXPECT_EQ(table->GetSameAddressPairSide(NameIdOf("d"), false), Group());
    // A group holding a changed member is itself changed.
    EXPECT_EQ(Group()->kind, 6);
}

class TbrLabels : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        ProjectMode = ZEP_MODE_COMPARE;
        for (FakeSymbols* b : {&b1, &b2}) {
            // Without analysis data there are no labels at all, as the test for one build shows
            // further down.
            b->analysisData = true;
            b->Add(1, 14, "f", 8);
            b->Add(2, 14, "g", 8);
            b->Add(3, 14, "t1", 8);
            b->Add(4, 14, "t2", 8);
            b->Record(kCall, 1, 2);
        }
    }
    // Builds before it asks, so links set in the fakes just before the call are seen; f is looked
    // up after the build because its node is made anew.
    std::pair<QString, int> Label(bool marks) {
        table->BuildCompareCallGraph(false);
        QString text;
        const int r = Node("f")->GetTBRLabel(text, marks);
        return {text, r};
    }
};

TEST_F(TbrLabels, Table) {
    using L = std::vector<std::uint64_t>;
    // Both lists hold the ids linked to f in each build, and the two flags say whether f is
    // called. The result is 0 for no label, 1 for a label without a mark and 2 for one with a
    // mark. A function linked in addition in build 2 counts as a change, {3} to {3, 4}, but one
    // that falls away while another remains does not, {3, 4} to {3}.
    struct Case {
        L linked1, linked2;
        bool called1, called2;
        QString withMarks, withoutMarks;
        int result;
    } cases[] = {
        {{3}, {}, false, false, "setTBR(削除)", "setTBR", 2},
        {{}, {3}, false, false, "setTBR(追加)", "setTBR", 2},
        {{3}, {3}, false, false, "setTBR", "setTBR", 1},
        {{3}, {3, 4}, false, false, "setTBR(変更)", "setTBR", 2},
        {{3, 4}, {3}, false, false, "setTBR", "setTBR", 1},
        {{3}, {3}, true, true, "setTBR,calTBR", "setTBR,calTBR", 1},
        {{}, {}, true, false, "calTBR(削除)", "calTBR", 2},
        {{}, {}, false, true, "calTBR(追加)", "calTBR", 2},
        {{3}, {}, true, true, "setTBR(削除),calTBR", "setTBR,calTBR", 2},
        {{}, {}, false, false, "", "", 0},
    };
    for (const Case& c : cases) {
        // Each case is set up and torn down by itself, because the links are appended and would
        // otherwise add up.
        SetUp();
        for (std::uint64_t id : c.linked1) b1.linked[1].push_back(b1.nodes[id]);
        for (std::uint64_t id : c.linked2) b2.linked[1].push_back(b2.nodes[id]);
        if (c.called1) b1.tbrCalled.insert(1);
        if (c.called2) b2.tbrCalled.insert(1);
        auto [text, result] = Label(true);
        EXPECT_EQ(text, c.withMarks) << c.withMarks.toStdString();
        EXPECT_EQ(result, c.result) << c.withMarks.toStdString();
        // The same links without marks: only the words in brackets go, so a label removed in build
        // 2 still reads setTBR.
        EXPECT_EQ(Label(false).first, c.withoutMarks) << c.withMarks.toStdString();
        EXPECT_FALSE(table->IsTBROff());
        TearDown();
    }
}

TEST_F(TbrLabels, OneBuildAndNoData) {
    ProjectMode = ZEP_MODE_ANALYZE;
    b1.linked[1] = {b1.nodes[3]};
    b1.tbrCalled.insert(1);
    // The pair has a direction: f is related to g, but g is not related to f.
    b1.idPairs.insert({1, 2});
    table->BuildCallGraph(false);
    QString text;
    EXPECT_EQ(Node("f")->GetTBRLabel(text, true), 1);
    EXPECT_EQ(text, QStringLiteral("setTBR,calTBR"));
    EXPECT_TRUE(Node("f")->IsRelatedInBuilds(*Node("g")));
    EXPECT_FALSE(Node("g")->IsRelatedInBuilds(*Node("f")));

    // The links and the pair stay in the fake, so the empty answers below come from the missing
    // data alone.
    b1.analysisData = false;
    table->BuildCallGraph(false);
    EXPECT_TRUE(table->IsTBROff());
    EXPECT_EQ(Node("f")->GetTBRLabel(text, true), 0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(Node("f")->IsRelatedInBuilds(*Node("g")));
}

TEST_F(TbrLabels, RelatedInEitherBuildWhenComparing) {
    // Only build 2 knows the pair, and when comparing one build is enough.
    b2.idPairs.insert({1, 2});
    table->BuildCompareCallGraph(false);
    EXPECT_TRUE(Node("f")->IsRelatedInBuilds(*Node("g")));
    // No build follows, yet the answer changes, so the relation is read from the programs at each
    // call and not kept in the node.
    b2.idPairs.clear();
    EXPECT_FALSE(Node("f")->IsRelatedInBuilds(*Node("g")));
}

TEST(UndetectedFunctionKind, Table) {
    // The bit 0x100 does not change the answer: 280 is 0x100 + 24 and counts like 24, and 0x100 +
    // 14 below is refused like 14.
    for (unsigned k : {24u, 25u, 27u, 56u, 58u, 73u, 74u, 82u, 83u, 280u, 0x100u + 58u})
        EXPECT_TRUE(IsUndetectedFunctionKind(k)) << k;
    for (unsigned k : {0u, 14u, 26u, 28u, 57u, 66u, 75u, 81u, 0x100u + 14u})
        EXPECT_FALSE(IsUndetectedFunctionKind(k)) << k;
}

}  // namespace
