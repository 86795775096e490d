// Members and accessed elements of variables: on the Thumb pair of one
// program's data (cmp/thumb-vars-v1, -v2: rec.b changes type, table grows from
// 10 to 12 ints and build 2 writes [9], [10], [11], a union, a 3-bit field),
// and over tables of symbols where no compiler output shows the case.
#include "real_build_fixture.h"
#include "table_fixture.h"

#include <set>

#include "callgraph/var_access.h"
#include "callgraph/relation_kinds.h"

namespace {

std::string Name(const CGraphNode& n) {
    const char16_t* t = CZpProgram::IdToStrW(n.nameId, true);
    return t ? QString::fromUtf16(t).toStdString() : std::string();
}

// name -> kind of the member (element) nodes of one owner in a table.
std::map<std::string, std::int32_t> Kinds(const VarMemberTable& table, const CGraphNode* owner) {
    std::map<std::string, std::int32_t> out;
    auto it = table.find(owner);
    if (it == table.end()) return out;
    for (const auto& m : it->second) out[Name(*m)] = m->kind;
    return out;
}

class VarsPair : public RealBuild {
protected:
    void Build(bool two) {
        if (two) {
            ProjectMode = ZEP_MODE_COMPARE;
            Open("cmp/thumb-vars-v1.elf", "cmp/thumb-vars-v2.elf");
            ASSERT_EQ(table->BuildCompareCallGraph(false), 0);
        } else {
            ProjectMode = ZEP_MODE_ANALYZE;
            Open("cmp/thumb-vars-v2.elf");
            ASSERT_EQ(table->BuildCallGraph(false), 0);
        }
        // The first build of a process leaves the tables to the worker's build.
        EXPECT_TRUE(TheVarMemberTables().instanceMembers.empty());
        ASSERT_EQ(table->BuildVarAccessData(two), 0);
        for (const char* v : {"rec", "table", "word", "bits"}) ASSERT_NE(Named(v), nullptr) << v;
    }
    const VarMemberTables& T() { return TheVarMemberTables(); }
};

TEST_F(VarsPair, OneBuildHasUnchangedKindsOnly) {
    Build(false);
    using M = std::map<std::string, std::int32_t>;
    EXPECT_EQ(Kinds(T().instanceMembers, Named("rec")), (M{{"a", 8}, {"b", 8}}));
    EXPECT_EQ(Kinds(T().instanceMembers, Named("word")), (M{{"i", 8}, {"c", 8}}));
    EXPECT_EQ(Kinds(T().instanceMembers, Named("bits")), (M{{"f", 8}, {"g", 8}}));
    EXPECT_EQ(Kinds(T().elements, Named("table")), (M{{"[0]", 12}, {"[9]", 12}, {"[10]", 12}, {"[11]", 12}}));
    for (const char* v : {"rec", "table", "word", "bits"}) EXPECT_EQ(Named(v)->kind, 1) << v;
    // The 3-bit field takes one byte; the others their type's size.
    for (const auto& m : T().instanceMembers.at(Named("bits"))) EXPECT_EQ(m->size, 1) << Name(*m);
    for (const auto& m : T().instanceMembers.at(Named("rec"))) EXPECT_EQ(m->size, 4) << Name(*m);
    // Element offsets in the array, as objdump shows the stores.
    std::map<std::string, std::uint64_t> offsets;
    for (const auto& [offset, id] : T().offsets1.at(Named("table")))
        offsets[CZpProgram::IdToStr(id)] = offset;
    EXPECT_EQ(offsets, (std::map<std::string, std::uint64_t>{{"[0]", 0}, {"[9]", 36}, {"[10]", 40}, {"[11]", 44}}));
    // The per-build tables stay empty with one build.
    EXPECT_TRUE(T().members1.empty());
    EXPECT_TRUE(T().elements1.empty());
}

TEST_F(VarsPair, TwoBuildsMarkWhatChanged) {
    Build(true);
    using M = std::map<std::string, std::int32_t>;
    // rec keeps its size; only the member's type tells the change.
    EXPECT_EQ(Kinds(T().instanceMembers, Named("rec")), (M{{"a", 8}, {"b", 11}}));
    EXPECT_EQ(Named("rec")->kind, 7);
    EXPECT_EQ(Kinds(T().instanceMembers, Named("word")), (M{{"i", 8}, {"c", 8}}));
    EXPECT_EQ(Named("word")->kind, 1);
    EXPECT_EQ(Kinds(T().instanceMembers, Named("bits")), (M{{"f", 8}, {"g", 8}}));
    // [9] is written by build 2 only but ends where build 1's table ends:
    // not beyond it. [10] starts at build 1's size: beyond, as is [11].
    EXPECT_EQ(Kinds(T().elements, Named("table")), (M{{"[0]", 12}, {"[9]", 12}, {"[10]", 14}, {"[11]", 14}}));
    EXPECT_EQ(Named("table")->kind, 7);
    // The per-build tables hold each build's own elements.
    EXPECT_EQ(Kinds(T().elements1, Named("table")), (M{{"[0]", 12}}));
    EXPECT_EQ(Kinds(T().elements2, Named("table")), (M{{"[0]", 12}, {"[9]", 12}, {"[10]", 12}, {"[11]", 12}}));
    EXPECT_EQ(Kinds(T().members2, Named("rec")), (M{{"a", 8}, {"b", 8}}));
}

// ---- tables of symbols ----


class Members : public TableTest {
protected:
    // main (1) reads s (3): a composite of members a (4-byte int) and b.
    void SetUp() override {
        TableTest::SetUp();
        b1.Add(1, 14, "main", 8);
        Composite(b1, 3, "s", 8);
        b1.members[3] = {Field(30, "s.a", 0, 4, 1), Field(31, "s.b", 4, 4, 1)};
        b1.Record(kRed, 1, 3);
    }
    static ZpSymNode& Composite(FakeSymbols& b, std::uint64_t id, const char* name, std::uint64_t size,
                                std::uint8_t flags = 0x1) {
        ZpSymNode& n = b.Add(id, 19, name, size);
        n.flags = flags;
        return n;
    }
    static ZpSymNode Field(std::uint64_t id, const char* name, std::uint64_t offset, std::uint64_t size,
                           std::uint64_t type, std::uint8_t kind = 20, std::uint8_t flags = 0) {
        ZpSymNode m;
        m.m_Id = id;
        m.kind = kind;
        m.nameId = NameIdOf(name);
        m.address = offset;
        m.size = size;
        m.typeId = type;
        m.flags = flags;
        return m;
    }
    std::vector<std::string> MemberNames(const CGraphNode* owner) {
        std::vector<std::string> out;
        auto it = TheVarMemberTables().instanceMembers.find(owner);
        if (it != TheVarMemberTables().instanceMembers.end())
            for (const auto& m : it->second) out.push_back(Name(*m));
        return out;
    }
    // Every owner in the tables is a node of the graph or a member of one.
    bool OwnersLive() {
        std::set<const CGraphNode*> live;
        for (const auto& [k, n] : G().nodes) live.insert(n.get());
        const VarMemberTables& t = TheVarMemberTables();
        for (const VarMemberTable* table : {&t.instanceMembers, &t.allMembers, &t.elements})
            for (const auto& [owner, list] : *table)
                for (const auto& m : list) live.insert(m.get());
        for (const VarMemberTable* table : {&t.instanceMembers, &t.allMembers, &t.elements})
            for (const auto& [owner, list] : *table)
                if (!live.count(owner)) return false;
        return true;
    }
};

TEST_F(Members, PreparedFromTheSecondBuildOnAndMadeAnewAfterARebuild) {
    table->BuildCallGraph(false);
    EXPECT_TRUE(TheVarMemberTables().instanceMembers.empty());
    table->BuildCallGraph(false);
    EXPECT_EQ(MemberNames(Node("s")), (std::vector<std::string>{"s.a", "s.b"}));
    // The next build sees the symbols as they are now.
    b1.members[3].push_back(Field(32, "s.c", 8, 4, 1));
    table->BuildCallGraph(false);
    EXPECT_EQ(MemberNames(Node("s")), (std::vector<std::string>{"s.a", "s.b", "s.c"}));
    EXPECT_TRUE(OwnersLive());
    // A new table is not a new process.
    b1.members[3].pop_back();
    CCallGraphTable other;
    other.SetSymbols(&b1, &b2);
    other.BuildCallGraph(false);
    EXPECT_EQ(MemberNames(other.MainGraph()->FindNode(NameIdOf("s"))), (std::vector<std::string>{"s.a", "s.b"}));
}

TEST_F(Members, OnlyAccessedVariablesAndStaticMembersApart) {
    // t is composite but no function accesses it; its node is made by hand.
    Composite(b1, 5, "t", 4);
    b1.members[5] = {Field(50, "t.x", 0, 4, 1)};
    // s gets a static member with an absolute address.
    b1.members[3].push_back(Field(33, "s.st", 0x2000, 4, 1, 20, 0x8));
    table->BuildCallGraph(false);
    CGraphNode* t = G().newNode(NameIdOf("t"));
    t->kind = 1;
    t->symbolId1 = 5;
    ASSERT_EQ(table->BuildVarAccessData(false), 0);
    EXPECT_EQ(TheVarMemberTables().instanceMembers.count(t), 0u);
    EXPECT_EQ(MemberNames(Node("s")), (std::vector<std::string>{"s.a", "s.b"}));
    // The views' walk may ask for static members too.
    table->CollectVariableMemberAccess(Node("s"), {Node("main")}, 0x100, 0, 0, true);
    ASSERT_EQ(TheVarMemberTables().allMembers.at(Node("s")).size(), 3u);
}

TEST_F(Members, AliasAccessesOfTaskingBuildsMergeIntoTheEntry) {
    for (bool tasking : {false, true}) {
        SetUp();
        b1.programKind = tasking ? 7 : 2;
        b1.functions = {b1.nodes[1]};
        b1.records = ZpArray<Zp_CallInf>();
        b1.Record(kWrt, 1, 3);
        b1.alias[1] = {{0x200, kRed | kWrt}, {0x300, kRed}};
        b1.byAddress[0x200] = b1.nodes[3];
        b1.byAddress[0x300] = b1.Add(9, 14, "notAVariable", 4);
        table->BuildCallGraph(false);
        const auto& entries = TheVarAccessTable().at(Node("s"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].kind1, tasking ? 3 : 2) << tasking;  // the alias map adds the read
        EXPECT_EQ(TheVarAccessTable().count(Node("notAVariable")), 0u);
        TearDown();
    }
}

TEST_F(Members, ComparisonKindsOfMembersAndElements) {
    ProjectMode = ZEP_MODE_COMPARE;
    b2.Add(1001, 14, "main", 8);
    Composite(b2, 1003, "s", 8);
    b2.Record(kRed, 1001, 1003);
    struct Case {
        const char* what;
        std::vector<ZpSymNode> members1, members2;
        std::map<std::string, std::int32_t> kinds;
        std::int32_t owner;
    } cases[] = {
        {"equal", {Field(30, "s.a", 0, 4, 1)}, {Field(130, "s.a", 0, 4, 1)}, {{"s.a", 8}}, 1},
        {"other size", {Field(30, "s.a", 0, 4, 1)}, {Field(130, "s.a", 0, 2, 1)}, {{"s.a", 11}}, 7},
        {"only in 1", {Field(30, "s.a", 0, 4, 1), Field(31, "s.b", 4, 4, 1)}, {Field(130, "s.a", 0, 4, 1)},
         {{"s.a", 8}, {"s.b", 9}}, 7},
        {"only in 2", {Field(30, "s.a", 0, 4, 1)}, {Field(130, "s.a", 0, 4, 1), Field(131, "s.z", 4, 4, 1)},
         {{"s.a", 8}, {"s.z", 10}}, 7},
        {"bit-fields sized in bytes", {Field(30, "s.f", 0, 3, 1, 12)}, {Field(130, "s.f", 0, 9, 1, 12)},
         {{"s.f", 11}}, 7},
    };
    for (const Case& c : cases) {
        ClearVariableMemberTables();
        b1.members[3] = c.members1;
        b2.members[1003] = c.members2;
        table->BuildCompareCallGraph(false);
        CGraphNode* s = Node("s");
        table->AddVariableMemberNodes(s, false);
        std::map<std::string, std::int32_t> kinds;
        for (const auto& m : TheVarMemberTables().instanceMembers.at(s)) kinds[Name(*m)] = m->kind;
        EXPECT_EQ(kinds, c.kinds) << c.what;
        EXPECT_EQ(s->kind, c.owner) << c.what;
    }
    EXPECT_EQ(TheVarMemberTables().instanceMembers.at(Node("s")).front()->size, 1);  // build 1: 3 bits

    // Elements of an array only in build 2 are 14 whatever their offset.
    ClearVariableMemberTables();
    Composite(b1, 3, "s", 8, 0x5);
    Composite(b2, 1003, "s", 8, 0x5);
    const std::uint64_t e0 = NameIdOf("[0]"), e1 = NameIdOf("[1]");
    b1.arrays[3] = {{2}, {{0, e0}}, 4};
    b2.arrays[1003] = {{2}, {{0, e0}, {4, e1}}, 4};
    table->BuildCompareCallGraph(false);
    CGraphNode* s = Node("s");
    table->MakeArrayElementNodes(s, {Node("main")}, 0x100, 0x200);
    std::map<std::string, std::int32_t> kinds;
    for (const auto& e : TheVarMemberTables().elements.at(s)) kinds[Name(*e)] = e->kind;
    EXPECT_EQ(kinds, (std::map<std::string, std::int32_t>{{"[0]", 12}, {"[1]", 12}}));
    ClearVariableMemberTables();
    s->kind = 5;
    table->MakeArrayElementNodes(s, {Node("main")}, 0x100, 0x200);
    kinds.clear();
    for (const auto& e : TheVarMemberTables().elements.at(s)) kinds[Name(*e)] = e->kind;
    EXPECT_EQ(kinds, (std::map<std::string, std::int32_t>{{"[0]", 12}, {"[1]", 14}}));
}

// A struct in build 1 that became an array of it in build 2: the element at
// the array's start stands for build 1's struct, the others have no build 1.
TEST_F(Members, ArrayInBuildTwoOnlyMapsItsFirstElementToBuildOne) {
    ProjectMode = ZEP_MODE_COMPARE;
    b2.Add(1001, 14, "main", 8);
    Composite(b2, 1003, "s", 16, 0x5);
    b2.Record(kRed, 1001, 1003);
    b2.arrays[1003] = {{2}, {{0, NameIdOf("[0]")}, {8, NameIdOf("[1]")}}, 8};
    table->BuildCompareCallGraph(false);
    CGraphNode* s = Node("s");
    ASSERT_EQ(s->symbolId1, 3u);
    ASSERT_TRUE(IsArrayVariableNode(*table, *s));
    table->CollectVariableMemberAccess(s, {Node("main")}, 0x100, 0x200, 0, false);
    const VarMemberList& elements = TheVarMemberTables().elements.at(s);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0]->symbolId1, 3u);
    EXPECT_EQ(elements[1]->symbolId1, 0u);
    EXPECT_EQ(MemberNames(elements[0].get()), (std::vector<std::string>{"s.a", "s.b"}));
    EXPECT_TRUE(MemberNames(elements[1].get()).empty());
}

}  // namespace
