// The class graph of the C++ fixture program (src/shapes.hpp, shapes.cpp,
// visit.cpp, main.cpp), checked against what the sources call.
#include "real_build_fixture.h"

#include <set>

namespace {

// Id 0 and an id without text both give an empty string, so an empty name in the helpers below
// stands for a node without a name.
std::string Text(std::uint64_t id) {
    const char16_t* t = id ? CZpProgram::IdToStrW(id, false) : nullptr;
    return t ? QString::fromUtf16(t).toStdString() : std::string();
}

class CppClasses : public RealBuild {
protected:
    void SetUp() override {
        RealBuild::SetUp();
        ProjectMode = ZEP_MODE_ANALYZE;
        Open("x86_64/cpp-O0.elf");
        // ASSERT_EQ leaves SetUp when the call graph fails, so the class graph is built only after
        // a result of 0.
        ASSERT_EQ(table->BuildCallGraph(false), 0);
        table->BuildClassGraph();
    }
    // Scans by text and returns the first match, or null. The graph keeps ownership of the node.
    const CGraphNode* ClassNamed(const std::string& name) {
        for (const auto& [k, n] : table->ClassGraph()->nodes)
            if (Text(n->nameId) == name) return n.get();
        return nullptr;
    }
    // Finds the class node by name, then uses its key to reach that class's member graph. An
    // unknown class gives an empty set, the same as a class without members, and members with
    // equal text collapse into one.
    std::set<std::string> MembersOf(const std::string& cls) {
        std::set<std::string> out;
        const CGraphNode* c = ClassNamed(cls);
        if (!c) return out;
        for (const auto& [k, m] : table->perClassGraphs.at(c->key)->nodes) out.insert(Text(m->nameId));
        return out;
    }
    // The side toward `to` of the record between the classes.
    const PairRelationSide* SideToward(const CGraphNode* from, const CGraphNode* to) {
        // A pair may be stored in either order, so both are tried. For a record {Rect, Visitor},
        // asking from Rect toward Visitor returns second, and asking from Visitor toward Rect
        // returns first. Null means no record. Both arguments must be non-null.
        for (const auto& r : table->classRelations) {
            if (r.first.key == from->key && r.second.key == to->key) return &r.second;
            if (r.second.key == from->key && r.first.key == to->key) return &r.first;
        }
        return nullptr;
    }
};

TEST_F(CppClasses, MembersAndRelationsFollowTheSources) {
    for (const auto& [k, n] : table->ClassGraph()->nodes) EXPECT_EQ(n->kind, 16) << Text(n->nameId);
    using S = std::set<std::string>;
    // Whole sets are compared, so an extra member fails the test as well as a lacking one.
    EXPECT_EQ(MembersOf("geo::Rect"),
              (S{"geo::Rect::area() const", "geo::Rect::perimeter() const", "geo::Rect::accept(geo::Visitor&) const"}));
    EXPECT_EQ(MembersOf("geo::Circle"), (S{"geo::Circle::area() const", "geo::Circle::accept(geo::Visitor&) const"}));
    EXPECT_EQ(MembersOf("geo::Visitor"), (S{"geo::Visitor::seen(geo::Shape const&, int)",
                                            "geo::Visitor::total() const", "geo::Visitor::count() const"}));
    // main has no class.
    const CGraphNode* none = table->ClassGraph()->FindNode(0);
    ASSERT_NE(none, nullptr);
    // Only main is looked for here; other functions without a class may be present.
    EXPECT_TRUE(MembersOf("").count("main"));

    const CGraphNode* rect = ClassNamed("geo::Rect");
    const CGraphNode* circle = ClassNamed("geo::Circle");
    const CGraphNode* visitor = ClassNamed("geo::Visitor");
    const CGraphNode* ints = ClassNamed("Stack<int, 8>");
    ASSERT_TRUE(rect && circle && visitor && ints);
    // accept() calls Visitor::seen once in each shape; nothing calls back.
    for (const CGraphNode* shape : {rect, circle}) {
        const PairRelationSide* v = SideToward(shape, visitor);
        ASSERT_NE(v, nullptr) << Text(shape->nameId);
        EXPECT_EQ(v->functions1, 1);
        EXPECT_EQ(v->variables1, 0);
        // No null check is needed: v was found, and the same record matches with the ends swapped.
        EXPECT_EQ(SideToward(visitor, shape)->functions1, 0);
        EXPECT_NE(table->ClassGraph()->FindEdge(shape->key, visitor->key), nullptr);
    }
    // main calls push and pop of g_ints.
    const PairRelationSide* stack = SideToward(none, ints);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->functions1, 2);
    // Virtual calls only: Shape relates to no class.
    const CGraphNode* shape = ClassNamed("geo::Shape");
    ASSERT_NE(shape, nullptr);
    for (const auto& r : table->classRelations) {
        EXPECT_NE(r.first.key, shape->key);
        EXPECT_NE(r.second.key, shape->key);
        // A class is also never paired with itself.
        EXPECT_NE(r.first.key, r.second.key);
    }
    // The member copies are linked across the two member graphs.
    const CGraphNode* accept = nullptr;
    for (const auto& [k, m] : table->perClassGraphs.at(rect->key)->nodes)
        if (Text(m->nameId) == "geo::Rect::accept(geo::Visitor&) const") accept = m.get();
    ASSERT_NE(accept, nullptr);
    ASSERT_EQ(accept->callees.size(), 1u);
    EXPECT_EQ(Text(accept->callees[0].node->nameId), "geo::Visitor::seen(geo::Shape const&, int)");
    // Compares pointers, not keys: the link in Rect's member graph must lead to the very node that
    // Visitor's member graph holds, not to a copy with the same key.
    EXPECT_EQ(table->perClassGraphs.at(visitor->key)->FindNode(accept->callees[0].node->key),
              accept->callees[0].node);
}

}  // namespace
