// The member access check on symbol tables no compiler here makes: which
// members are registered, with which accessors, and the member tree built
// from them.
#include "views/call_stack/member_access_check.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/tests/fake_symbols.h"
#include "callgraph/var_access.h"
#include "core/zep_state_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::uint8_t kStruct = 19, kMember = 45, kUnionMember = 47, kFunction = 14;

// One access the fake analysis finds. Build 0 belongs to b1 and build 1 to b2, the range runs from
// address up to but not including address + size, and bits holds 0x80 for a read or 0x100 for a
// write.
struct Access {
    int build;
    std::uint64_t function;
    std::uint64_t address, size;
    std::uint32_t bits;
};

// Fixture with one variable node, key and symbol id 100. A test adds its symbol and members, links
// functions to it and lists their accesses; Check then runs the member check and turns the
// container into text.
class MemberCheck : public ::testing::Test {
protected:
    // The member tables and the table's process state live outside the fixture, so both are
    // emptied before the new table is made; otherwise entries of an earlier test could answer for
    // id 100 here.
    void SetUp() override {
        CCallGraphTable::ResetProcessStateForTest();
        ClearVariableMemberTables();
        table = std::make_unique<CCallGraphTable>();
        table->SetSymbols(&b1, &b2);
        variable = graph.newNode(100);
        variable->kind = 1;
        variable->symbolId1 = 100;
    }
    // ProjectMode is global and one test sets it to comparison; without the reset the tests after
    // it would run in that mode.
    void TearDown() override {
        ClearVariableMemberTables();
        table.reset();
        ProjectMode = ZEP_MODE_NONE;
    }
    ZpSymNode& Var(FakeSymbols& b, std::uint64_t id, std::uint8_t kind, std::uint64_t size, std::uint64_t address) {
        ZpSymNode& n = b.Add(id, kind, ("v" + std::to_string(id)).c_str(), size, address);
        n.flags |= 0x01;  // has members
        return n;
    }
    // The offset counts from the start of the owner, not of the variable. The owner's list takes a
    // copy of the node, so the symbol exists twice: a flag set later through the returned
    // reference must also be set on the entry in b.members.
    ZpSymNode& Member(FakeSymbols& b, std::uint64_t owner, std::uint64_t id, const char* name, std::uint64_t offset,
                      std::uint64_t size, std::uint8_t kind = kMember) {
        ZpSymNode& n = b.Add(id, kind, name, size, 0);
        n.address = offset;
        b.members[owner].push_back(n);
        return b.nodes[id];
    }
    // Links the function and the variable in both directions. Only a linked function is a
    // candidate accessor: an entry in accesses for a function not added here registers nothing.
    CGraphNode* Function(std::uint64_t id, bool inBuild2 = false) {
        b1.Add(id, kFunction, ("fn" + std::to_string(id)).c_str());
        CGraphNode* f = graph.newNode(id);
        f->kind = 0;
        f->symbolId1 = id;
        if (inBuild2) {
            b2.Add(id, kFunction, ("fn" + std::to_string(id)).c_str());
            f->symbolId2 = id;
        }
        f->callees.push_back({variable, 1, NodeLink::kCall});
        variable->callers.push_back({f, 1, NodeLink::kCall});
        return f;
    }
    // The callbacks capture the fixture and read its tables when called, so a test may change
    // symbols or accesses between two runs.
    MemberCheckQueries Queries() {
        MemberCheckQueries q;
        q.symbol = [this](int build, std::uint64_t id) { return (build ? b2 : b1).SymNode(id); };
        q.access = [this](int build, std::uint64_t function, std::uint64_t address, std::uint64_t size) {
            // Two half-open ranges overlap when each starts before the other ends. An access at
            // 0x1004 of 4 bytes misses a member at 0x1000 of 4 bytes, as 0x1004 < 0x1004 fails,
            // and hits the one at 0x1004. The bits of several hits are joined.
            std::uint32_t bits = 0;
            for (const Access& a : accesses)
                if (a.build == build && a.function == function && a.address < address + size &&
                    address < a.address + a.size)
                    bits |= a.bits;
            return bits;
        };
        q.elementSize = [this](int build, std::uint64_t id) { return (build ? b2 : b1).ArrayElementSize(id); };
        return q;
    }
    // "member: function kind, ..." per registered entry, in key order, with the level.
    std::vector<std::string> Check(int limit) {
        container.clear();
        RunMemberAccessCheck(table.get(), Queries(), container, variable, {true, false, limit});
        std::vector<std::string> out;
        for (const auto& [key, e] : container) {
            std::string row = std::to_string(e.Level()) + " " + e.member->GetName().toStdString() + ":";
            if (e.accessors)
                for (const MemberAccessor& a : *e.accessors)
                    row += " " + std::to_string(a.function->key) + "=" + std::to_string(a.Kind());
            out.push_back(row);
        }
        return out;
    }

    FakeSymbols b1, b2;
    std::unique_ptr<CCallGraphTable> table;
    CGraphAttribute graph;
    CGraphNode* variable = nullptr;
    std::vector<Access> accesses;
    MemberContainer container;
};

TEST_F(MemberCheck, AccessesAtTheBaseListEveryMember) {
    Var(b1, 100, kStruct, 8, 0x1000);
    Member(b1, 100, 101, "ma", 0, 4);
    Member(b1, 100, 102, "mb", 4, 4);
    Function(7);
    accesses = {{0, 7, 0x1000, 4, 0x80}};
    // A read at offset 0 may be the whole variable: both members, each with what was found.
    EXPECT_EQ(Check(1), (std::vector<std::string>{"0 ma: 7=1", "0 mb:"}));
}

TEST_F(MemberCheck, AnAccessBeyondOffsetZeroNarrowsTheList) {
    Var(b1, 100, kStruct, 8, 0x1000);
    Member(b1, 100, 101, "ma", 0, 4);
    Member(b1, 100, 102, "mb", 4, 4);
    Function(7);
    Function(8);
    // Both ranges lie in mb alone, so ma drops out. Function 8 touches just 2 of mb's 4 bytes,
    // which is enough to count; 0x80 gives kind 1 and 0x100 kind 2.
    accesses = {{0, 7, 0x1004, 4, 0x80}, {0, 8, 0x1004, 2, 0x100}};
    EXPECT_EQ(Check(1), (std::vector<std::string>{"0 mb: 7=1 8=2"}));
}

TEST_F(MemberCheck, ReadInOneBuildWrittenInTheOtherIsOneAccessorReadWrite) {
    ProjectMode = ZEP_MODE_COMPARE;
    variable->symbolId2 = 100;
    for (FakeSymbols* b : {&b1, &b2}) {
        Var(*b, 100, kStruct, 8, 0x1000);
        Member(*b, 100, 101, "ma", 0, 4);
        Member(*b, 100, 102, "mb", 4, 4);
    }
    Function(7, true);
    // The read is found in build 1 and the write in build 2; kinds 1 and 2 join to 3 under the
    // single function 7.
    accesses = {{0, 7, 0x1004, 4, 0x80}, {1, 7, 0x1004, 4, 0x100}};
    EXPECT_EQ(Check(1), (std::vector<std::string>{"0 mb: 7=3"}));
}

TEST_F(MemberCheck, TheLimitStopsTheWalk) {
    Var(b1, 100, kStruct, 12, 0x1000);
    ZpSymNode& inner = Member(b1, 100, 101, "ma", 0, 8, kStruct);
    inner.flags |= 0x01;
    b1.members[100].back().flags |= 0x01;
    Member(b1, 101, 111, "mx", 0, 4);
    Member(b1, 101, 112, "my", 4, 4);
    Member(b1, 100, 102, "mb", 8, 4);
    Function(7);
    accesses = {{0, 7, 0x1004, 4, 0x100}};
    // Level 0: ma is hit at its own offset 0, so both members stay; limit 1
    // leaves ma's members unexamined, limit 2 narrows them to my.
    EXPECT_EQ(Check(1), (std::vector<std::string>{"0 ma: 7=2", "0 mb:"}));
    EXPECT_EQ(Check(2), (std::vector<std::string>{"0 ma: 7=2", "0 mb:", "1 my: 7=2"}));
    EXPECT_TRUE(Check(0).empty());  // a structure has nothing to register at 0
}

TEST_F(MemberCheck, RootsWithoutAMemberTree) {
    Var(b1, 100, kStruct, 8, 0x1000);
    Member(b1, 100, 101, "ma", 0, 4);
    accesses = {{0, 7, 0x1000, 4, 0x80}};
    EXPECT_TRUE(Check(1).empty()) << "no candidate";
    Function(7);
    b1.nodes[100].kind = 35;  // a union global
    EXPECT_TRUE(Check(1).empty()) << "union root";
    b1.nodes[100].kind = kStruct;
    variable->kind = 0;
    EXPECT_TRUE(Check(1).empty()) << "function root";
    variable->kind = 1;
    container.clear();
    RunMemberAccessCheck(nullptr, Queries(), container, variable, {true, false, 1});
    EXPECT_TRUE(container.empty()) << "no call graph table";
    // With everything put back one entry appears, so each empty result above came from the one
    // thing changed.
    EXPECT_EQ(Check(1).size(), 1u);
}

// Rows "depth name" of the member tree.
class TreeRows final : public ChainSink {
public:
    struct Row {
        std::uint32_t parent;
        const CGraphNode* node;
        // Deleted rows stay in place, as erasing one would shift the handles of the rows after it.
        bool deleted;
    };
    std::vector<Row> rows;
    // Handles are positions in rows plus one, which leaves 0 to mean no parent; that is why
    // lookups use item - 1.
    std::uint32_t Insert(int, std::uint32_t parent, const CGraphNode* node) override {
        rows.push_back({parent, node, false});
        return std::uint32_t(rows.size());
    }
    void OrMark(int, std::uint32_t, std::uint16_t) override {}
    bool HasChild(int, std::uint32_t item) const override {
        for (const Row& r : rows)
            if (r.parent == item && !r.deleted) return true;
        return false;
    }
    void Delete(int, std::uint32_t item) override { rows[item - 1].deleted = true; }
    // Lists rows in the order they were inserted, not in tree order: a function under mu comes
    // after mb. The depth is the number of parent links up to 0; functions show their key, other
    // nodes their name.
    std::vector<std::string> Text() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].deleted) continue;
            int depth = 0;
            for (std::uint32_t p = rows[i].parent; p; p = rows[p - 1].parent) ++depth;
            const CGraphNode* n = rows[i].node;
            out.push_back(std::to_string(depth) + " " +
                          (n->IsFunctionKind() ? std::to_string(n->key) : n->GetName().toStdString()));
        }
        return out;
    }
};

TEST_F(MemberCheck, AUnionCarriesTheAccessorsOfItsMembers) {
    Var(b1, 100, kStruct, 8, 0x1000);
    ZpSymNode& u = Member(b1, 100, 101, "mu", 0, 4, kUnionMember);
    u.flags |= 0x01;
    b1.members[100].back().flags |= 0x01;
    Member(b1, 101, 111, "mi", 0, 4);
    Member(b1, 101, 112, "mf", 0, 4);
    Member(b1, 100, 102, "mb", 4, 4);
    Function(7);
    accesses = {{0, 7, 0x1000, 4, 0x100}};
    // mi and mf both lie at the written address but show no accessor, since the union holds it for
    // them.
    EXPECT_EQ(Check(2), (std::vector<std::string>{"0 mu: 7=2", "0 mb:", "1 mi:", "1 mf:"}));

    TreeRows sink;
    ChainWalk walk(sink, {});
    // The tree reads the container Check has just filled, so Check has to run first; both get the
    // same limit.
    MemberTree tree(container, table.get(), Queries(), {true, false, 2});
    const std::uint32_t root = sink.Insert(1, 0, variable);
    ASSERT_EQ(tree.Build(walk, root, variable, 0), kChainGoOn);
    // The union's sub-items go; its accessor is listed under it, as a leaf.
    EXPECT_EQ(sink.Text(), (std::vector<std::string>{"0 ", "1 mu", "1 mb", "2 7"}));
    // Building the tree also shrinks the container: of four entries, those of mi and mf are gone.
    EXPECT_EQ(container.size(), 2u);
}


// The pruning goes by the registered levels, so a union one level down
// carries the accessors of its members as one at the top does.
TEST_F(MemberCheck, AUnionOneLevelDownCarriesItsAccessorsToo) {
    Var(b1, 100, kStruct, 12, 0x1000);
    ZpSymNode& inner = Member(b1, 100, 101, "ma", 0, 8, kStruct);
    inner.flags |= 0x01;
    b1.members[100].back().flags |= 0x01;
    // mu sits at 0x1000 + 0 + 4 = 0x1004, the address written below, so the write hits both ma and
    // mu.
    ZpSymNode& u = Member(b1, 101, 111, "mu", 4, 4, kUnionMember);
    u.flags |= 0x01;
    b1.members[101].back().flags |= 0x01;
    Member(b1, 111, 121, "mi", 0, 4);
    Member(b1, 111, 122, "mf", 0, 4);
    Member(b1, 100, 102, "mb", 8, 4);
    Function(7);
    accesses = {{0, 7, 0x1004, 4, 0x100}};
    // The write inside ma lists both top members; at mu's own offset 0 both of its members.
    EXPECT_EQ(Check(3), (std::vector<std::string>{"0 ma: 7=2", "0 mb:", "1 mu: 7=2", "2 mi:", "2 mf:"}));

    TreeRows sink;
    ChainWalk walk(sink, {});
    MemberTree tree(container, table.get(), Queries(), {true, false, 3});
    const std::uint32_t root = sink.Insert(1, 0, variable);
    ASSERT_EQ(tree.Build(walk, root, variable, 0), kChainGoOn);
    // mi and mf go; the writer is listed under mu, not under ma (whose members carry it).
    EXPECT_EQ(sink.Text(), (std::vector<std::string>{"0 ", "1 ma", "1 mb", "2 mu", "3 7"}));
    EXPECT_EQ(container.size(), 3u);
}
}  // namespace
