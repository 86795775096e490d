// Class and file graphs, their relation records, pair impact graphs and the
// table's graph registries, over tables of symbols.
#include "table_fixture.h"

#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QGuiApplication>

#include "callgraph/relation_kinds.h"

namespace {

// Symbol kinds as the fake builds report them. In the relation records a method or function raises
// a functions counter and a field raises a variables counter.
constexpr std::uint8_t kMethod = 66, kField = 68, kFunction = 14, kClass = 10;

// Fixture for graphs derived from the main graph. A test fills the fake symbols first, then builds
// the call graph, then the class or file graph, since each step reads the one before.
class ClassGraphs : public TableTest {
protected:
    // A member of class `cls` (a class symbol of the same build, 0 none).
    void Member(FakeSymbols& b, std::uint64_t id, std::uint8_t kind, const char* name, std::uint64_t cls,
                std::uint64_t size = 8) {
        b.Add(id, kind, name, size);
        // A member without class gets no parent entry at all, which is how "free" ends up in class
        // 0.
        if (cls) b.parent[id] = cls;
    }
    void Class(FakeSymbols& b, std::uint64_t id, const char* name) { b.Add(id, kClass, name, 16); }
    // A class node's key is the name id of the class name, so a test can compute it without a
    // lookup, and the same class in two builds has one key.
    std::uint64_t C(const char* name) { return NameIdOf(name); }
    CGraphNode* ClassNode(const char* name) { return table->ClassGraph()->FindNode(C(name)); }
    CGraphAttribute* Members(const char* cls) {
        // Looked up with find, because [] would create the missing entry and spoil later checks
        // that a graph does not exist. A null name asks for class 0.
        auto it = table->perClassGraphs.find(cls ? C(cls) : 0);
        return it == table->perClassGraphs.end() ? nullptr : it->second.get();
    }
    // The order of the pair matters: a record {A, B} is not found when asked for as B and A. Null
    // means that no record has these sides.
    const PairRelationRecord* Record(const std::vector<PairRelationRecord>& records, std::uint64_t first,
                                     std::uint64_t second) {
        for (const auto& r : records)
            if (r.first.key == first && r.second.key == second) return &r;
        return nullptr;
    }
    // Classes A..E and their members; the edge map is walked in this order
    // of the name ids: A::m1, A::m2, B::v, B::f, D::g, E::h, C::f, free.
    void OneBuildWorld() {
        for (auto [id, name] : {std::pair<std::uint64_t, const char*>{100, "A"}, {101, "B"}, {102, "C"},
                                {103, "D"}, {104, "E"}})
            Class(b1, id, name);
        Member(b1, 1, kMethod, "A::m1", 100);
        Member(b1, 2, kMethod, "A::m2", 100);
        Member(b1, 3, kField, "B::v", 101, 4);
        Member(b1, 4, kMethod, "B::f", 101);
        Member(b1, 5, kMethod, "D::g", 103);
        Member(b1, 6, kMethod, "E::h", 104);
        Member(b1, 7, kMethod, "C::f", 102);
        Member(b1, 8, kFunction, "free", 0);
        // The seven records cover the cases of the class build: two calls inside A, a read and a
        // call in opposite directions between A and B, a chain C to D to E, and a caller without
        // class.
        b1.Record(kCall, 1, 2);
        b1.Record(kCall, 2, 1);
        b1.Record(kRed, 1, 3);
        b1.Record(kCall, 4, 1);
        b1.Record(kCall, 5, 6);
        b1.Record(kCall, 7, 5);
        b1.Record(kCall, 8, 1);
    }
};

TEST_F(ClassGraphs, OneBuildRecordsAndMemberGraphs) {
    OneBuildWorld();
    table->BuildCallGraph(false);
    table->BuildClassGraph();
    CGraphAttribute& g = *table->ClassGraph();

    for (const char* c : {"A", "B", "C", "D", "E"}) {
        ASSERT_NE(ClassNode(c), nullptr) << c;
        // With one build there is nothing to differ from, so each class has kind 16; 17 to 19
        // appear in the two-build test.
        EXPECT_EQ(ClassNode(c)->kind, 16) << c;
        EXPECT_EQ(ClassNode(c)->nameId, C(c));
    }
    EXPECT_EQ(ClassNode("A")->symbolId1, 100u);
    EXPECT_EQ(ClassNode("A")->size, 16);
    // A class-less function lands in class 0.
    ASSERT_NE(g.FindNode(0), nullptr);
    EXPECT_EQ(g.FindNode(0)->kind, 16);
    EXPECT_EQ(table->memberToClass.at(Node("free")->key), 0u);
    ASSERT_NE(Members(nullptr), nullptr);
    EXPECT_NE(Members(nullptr)->FindNode(Node("free")->key), nullptr);

    // Two members of A calling each other: a self edge of A, both copies and
    // their edges in A's graph.
    EXPECT_NE(g.FindEdge(C("A"), C("A")), nullptr);
    CGraphAttribute* a = Members("A");
    ASSERT_NE(a, nullptr);
    // The graph of A holds copies of its own two members. B::v is not copied in, although an edge
    // toward it is kept below.
    EXPECT_EQ(a->nodes.size(), 2u);
    const std::uint64_t m1 = Node("A::m1")->key, m2 = Node("A::m2")->key, v = Node("B::v")->key;
    EXPECT_NE(a->FindEdge(m1, m2), nullptr);
    EXPECT_NE(a->FindEdge(m2, m1), nullptr);
    CGraphNode* m1Copy = a->FindNode(m1);
    EXPECT_EQ(m1Copy->shortName, 1);
    // The box is measured for the copy from its own reference count and the length of the name
    // that it shows.
    EXPECT_EQ(m1Copy->width, NodeBoxWidth(m1Copy->refCount, m1Copy->GetName().size()));
    EXPECT_EQ(m1Copy->height, NodeBoxHeight(m1Copy->refCount));
    // The member edge toward another class is kept, and the copies are
    // linked across the two member graphs.
    EXPECT_NE(a->FindEdge(m1, v), nullptr);
    CGraphNode* vCopy = Members("B")->FindNode(v);
    ASSERT_NE(vCopy, nullptr);
    // The link is entered at both ends, so it can be followed from the reader to the variable and
    // back.
    EXPECT_NE(m1Copy->FindCalleeLink(vCopy), nullptr);
    EXPECT_NE(vCopy->FindCallerLink(m1Copy), nullptr);

    // Records in the order met; the side order follows who heads a record.
    struct Want {
        const char *first, *second;
        std::int32_t f1First, v1First, f1Second, v1Second;
    } want[] = {
        {"A", "B", 1, 0, 0, 1},  // A::m1 reads B::v; later B::f calls A::m1
        {"D", "E", 0, 0, 1, 0},
        {"D", "C", 1, 0, 0, 0},  // C::f -> D::g while D heads {D, E}
        {"A", nullptr, 1, 0, 0, 0},  // free -> A::m1, A heads {A, B}
    };
    // Asserted because the loop indexes the records by the position in the table above.
    ASSERT_EQ(table->classRelations.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const PairRelationRecord& r = table->classRelations[i];
        const Want& w = want[i];
        EXPECT_EQ(r.first.key, C(w.first)) << i;
        EXPECT_EQ(r.second.key, w.second ? C(w.second) : 0) << i;
        EXPECT_EQ(r.first.functions1, w.f1First) << i;
        EXPECT_EQ(r.first.variables1, w.v1First) << i;
        EXPECT_EQ(r.second.functions1, w.f1Second) << i;
        EXPECT_EQ(r.second.variables1, w.v1Second) << i;
        // The counters ending in 2 belong to the second build and stay 0 when there is one build.
        EXPECT_EQ(r.first.functions2 + r.first.variables2 + r.second.functions2 + r.second.variables2, 0) << i;
    }
    EXPECT_EQ(table->classRelations[0].first.symbolKind, kClass);
    EXPECT_EQ(table->classRelations[0].first.nameId, C("A"));

    // The pair impact graph keeps the pair's record only.
    table->BuildClassPairImpactGraph(9, {C("A"), C("B")}, {C("A"), C("B")});
    ASSERT_EQ(table->classRelations.size(), 1u);
    EXPECT_EQ(table->classRelations[0].first.key, C("A"));
    EXPECT_EQ(table->classRelations[0].second.variables1, 1);
    EXPECT_EQ(table->classRelations[0].first.functions1, 1);
    CGraphAttribute* impact = table->getGraphAttributeClassImpact(9);
    EXPECT_EQ(impact->nodes.size(), 2u);
    EXPECT_NE(impact->FindEdge(C("A"), C("B")), nullptr);
    EXPECT_EQ(impact->FindNode(0), nullptr);
    // Graphs of single classes within a pair impact are filed under the impact key plus the class
    // key, here 9 + A.
    ASSERT_TRUE(table->perClassImpactGraphs.count(9 + C("A")));
    EXPECT_EQ(table->perClassImpactGraphs[9 + C("A")]->nodes.size(), 2u);
    // Members from outside the pair stay out of the pair's graphs.
    EXPECT_EQ(table->perClassImpactGraphs.count(9 + C("D")), 0u);
}

TEST_F(ClassGraphs, TwoBuildsCountPerBuildAndKindTheClasses) {
    ProjectMode = ZEP_MODE_COMPARE;
    // A and B in both builds; A::m2 changes size and code; X only in build 2; Y only in build 1.
    for (FakeSymbols* b : {&b1, &b2}) {
        // Build 2 uses the ids of build 1 plus 1000, so an id tells its build; the names are what
        // pairs the symbols.
        const std::uint64_t o = b == &b2 ? 1000 : 0;
        Class(*b, 100 + o, "A");
        Class(*b, 101 + o, "B");
        Member(*b, 1 + o, kMethod, "A::m1", 100 + o);
        Member(*b, 2 + o, kMethod, "A::m2", 100 + o, b == &b2 ? 12 : 8);
        Member(*b, 3 + o, kField, "B::v", 101 + o, 4);
        b->Record(kRed, 1 + o, 3 + o);
        b->Record(kCall, 1 + o, 2 + o);
    }
    Class(b2, 1005, "X");
    Member(b2, 1006, kMethod, "X::n", 1005);
    b2.Record(kCall, 1001, 1006);
    Class(b1, 7, "Y");
    Member(b1, 8, kMethod, "Y::o", 7);
    b1.Record(kCall, 1, 8);
    // Declares the code of symbol 2 in build 1 and 1002 in build 2 as different, in addition to
    // the size change from 8 to 12.
    b2.codeDiffers.insert({2, 1002});
    table->BuildCompareCallGraph(false);
    // The class kinds below derive from these member kinds: 4 is a member added in build 2, 6 a
    // changed one. Asserting them first tells a fault of the main graph from one of the class
    // graph.
    ASSERT_EQ(Node("X::n")->kind, 4);
    ASSERT_EQ(Node("A::m2")->kind, 6);
    table->BuildClassGraph();

    EXPECT_EQ(ClassNode("A")->kind, 19);  // a changed member
    // The class is paired by name and keeps the symbol id of each build, 100 and 1100. X, which
    // build 1 does not have, keeps 0 for it.
    EXPECT_EQ(ClassNode("A")->symbolId2, 1100u);
    EXPECT_EQ(ClassNode("B")->kind, 16);
    EXPECT_EQ(ClassNode("X")->kind, 17);  // stays 17 although its member is added
    EXPECT_EQ(ClassNode("X")->symbolId1, 0u);
    EXPECT_EQ(ClassNode("Y")->kind, 18);

    const PairRelationRecord* ab = Record(table->classRelations, C("A"), C("B"));
    ASSERT_NE(ab, nullptr);
    // The same read occurs in both builds and is counted once for each, not summed into one
    // counter.
    EXPECT_EQ(ab->second.variables1, 1);
    EXPECT_EQ(ab->second.variables2, 1);
    EXPECT_EQ(ab->first.functions1 + ab->first.functions2 + ab->first.variables1 + ab->first.variables2, 0);
    const PairRelationRecord* ax = Record(table->classRelations, C("A"), C("X"));
    ASSERT_NE(ax, nullptr);
    EXPECT_EQ(ax->second.functions1, 0);
    // X::n is called in build 2 alone, so its count goes to the second build; Y::o below is the
    // mirror case.
    EXPECT_EQ(ax->second.functions2, 1);
    const PairRelationRecord* ay = Record(table->classRelations, C("A"), C("Y"));
    ASSERT_NE(ay, nullptr);
    EXPECT_EQ(ay->second.functions1, 1);
    EXPECT_EQ(ay->second.functions2, 0);
}

TEST_F(ClassGraphs, RegistriesFindOrCreate) {
    // Key 0 is no valid pair impact key: the getter returns null and, as the empty maps show, adds
    // no entry for it.
    EXPECT_EQ(table->getGraphAttributeClassImpact(0), nullptr);
    EXPECT_EQ(table->getGraphAttributeFileImpact(0), nullptr);
    EXPECT_TRUE(table->classImpactGraphs.empty());
    EXPECT_TRUE(table->fileImpactGraphs.empty());

    // Graphs that belong to one node, class or file carry that key as owner. The two pair graphs
    // belong to no single one and keep owner 0.
    struct Case {
        const char* what;
        std::function<CGraphAttribute*()> get;
        std::uint64_t owner;
    } cases[] = {
        {"impact", [&] { return table->getGraphAttributeImpact(77); }, 77},
        {"class", [&] { return table->getGraphAttributeNodeInClass(40); }, 40},
        {"class impact", [&] { return table->getGraphAttributeNodeInClassImpact(45, false); }, 45},
        {"class pair impact", [&] { return table->getGraphAttributeClassImpact(3); }, 0},
        {"file", [&] { return table->getGraphAttributeNodeInFile(6); }, 6},
        {"file impact", [&] { return table->getGraphAttributeNodeInFileImpact(11); }, 11},
        {"file pair impact", [&] { return table->getGraphAttributeFileImpact(3); }, 0},
    };
    for (const Case& c : cases) {
        CGraphAttribute* g = c.get();
        ASSERT_NE(g, nullptr) << c.what;
        EXPECT_TRUE(g->nodes.empty()) << c.what;
        EXPECT_EQ(g->ownerKey, c.owner) << c.what;
        // The added node shows that the second get returns the stored graph and not a fresh one
        // that is also empty.
        g->newNode(1);
        EXPECT_EQ(c.get(), g) << c.what;  // found again, with its node
        EXPECT_EQ(g->nodes.size(), 1u) << c.what;
    }
    // With true the getter only looks up: a missing graph gives null and leaves no entry.
    EXPECT_EQ(table->getGraphAttributeNodeInClassImpact(46, true), nullptr);
    EXPECT_EQ(table->perClassImpactGraphs.count(46), 0u);

    // Key 5 and class X address the per-class impact graph X + 5.
    Class(b1, 100, "X");
    Member(b1, 1, kMethod, "X::a", 100);
    Member(b1, 2, kMethod, "X::b", 100);
    b1.Record(kCall, 1, 2);
    // The class graph is not built here on purpose, so perClassGraphs has no entry for X unless
    // AddClassMember makes one, which the last check of this block rules out.
    table->BuildCallGraph(false);
    // With an impact key the member goes to the graph of its class within that impact, filed and
    // owned under C("X") + 5.
    table->AddClassMember(Node("X::a"), table->getGraphAttributeClassImpact(5), 5);
    ASSERT_TRUE(table->perClassImpactGraphs.count(C("X") + 5));
    EXPECT_NE(table->perClassImpactGraphs[C("X") + 5]->FindNode(Node("X::a")->key), nullptr);
    EXPECT_EQ(table->perClassImpactGraphs[C("X") + 5]->ownerKey, C("X") + 5);
    EXPECT_EQ(table->perClassGraphs.count(C("X")), 0u);

    // Release of a key without graph leaves no entry; the next getter makes a new graph.
    table->ReleaseImpactGraph(12345);
    EXPECT_EQ(table->impactGraphs.count(12345), 0u);
    table->getGraphAttributeImpact(77)->newNode(2);
    table->ReleaseImpactGraph(77);
    EXPECT_EQ(table->impactGraphs.count(77), 0u);
    EXPECT_TRUE(table->getGraphAttributeImpact(77)->nodes.empty());
    table->getGraphAttributeImpact(77)->newNode(2);
    // Unlike a release, a reset keeps the entry and empties the graph.
    table->ResetImpactGraph(77);
    ASSERT_EQ(table->impactGraphs.count(77), 1u);
    EXPECT_TRUE(table->impactGraphs[77]->nodes.empty());
}

TEST_F(ClassGraphs, AViewKeepsItsMemberGraphThroughARebuild) {
    OneBuildWorld();
    table->BuildCallGraph(false);
    table->BuildClassGraph();
    // A view shares ownership of its graph, so the rebuild can drop the table's reference without
    // destroying nodes that are still drawn.
    std::shared_ptr<CGraphAttribute> shown = table->ShareGraphOfClass(C("A"));
    ASSERT_NE(shown, nullptr);
    const std::size_t before = shown->nodes.size();
    table->BuildClassGraph();
    // Comparing addresses is sound because `shown` keeps the old graph alive, so the new one
    // cannot be placed at the same address.
    EXPECT_NE(table->ShareGraphOfClass(C("A")), shown);
    EXPECT_EQ(shown->nodes.size(), before);  // still whole, for the view
    EXPECT_NE(shown->FindNode(Node("A::m1")->key), nullptr);
}

TEST_F(ClassGraphs, ImpactCopies) {
    b1.Add(1, kFunction, "main", 8);
    b1.Add(2, kFunction, "f", 8);
    b1.Add(3, kFunction, "g", 8);
    b1.Record(kCall, 1, 2);
    b1.Record(kCall, 2, 2);
    table->BuildCallGraph(false);
    CGraphNode* main = Node("main");
    CGraphNode* f = Node("f");
    main->flags |= CGraphNode::kMarkSource | CGraphNode::kDetectedOnlyIn1;
    f->flags |= CGraphNode::kMarkTarget;

    // Copies both nodes and their edge into impact graph 4. The source gets the level passed in,
    // 3, and the target the next one, 4.
    table->AddImpactPair(4, main, f, 3, 0x4);
    CGraphAttribute* impact = table->getGraphAttributeImpact(4);
    CGraphNode* p = impact->FindNode(main->key);
    CGraphNode* q = impact->FindNode(f->key);
    ASSERT_TRUE(p && q);
    EXPECT_EQ(p->level, 3);
    EXPECT_EQ(q->level, 4);
    EXPECT_EQ(p->flags, CGraphNode::kMarkSource | CGraphNode::kDetectedOnlyIn1);
    EXPECT_EQ(q->flags, CGraphNode::kMarkTarget);
    EXPECT_EQ(q->size, f->size);
    EXPECT_EQ(q->symbolId1, f->symbolId1);
    const CEdge* e = impact->FindEdge(main->key, f->key);
    ASSERT_NE(e, nullptr);
    // The edge copy combines the build bit of the main edge, the impact mark and the bit passed by
    // the walk.
    EXPECT_EQ(e->flags, CEdge::kBuild1 | CEdge::kImpact | 0x4);
    EXPECT_EQ(e->kinds, G().FindEdge(main->key, f->key)->kinds);

    // A self pair follows the self-call marks too.
    f->flags |= CGraphNode::kSelfCall1;
    // For a pair of f with itself the node copy made above is used again and gains the self-call
    // mark. The self edge is a new one, so it carries 0x2 and not the 0x4 of the first pair.
    table->AddImpactPair(4, f, f, 1, 0x2);
    EXPECT_TRUE(q->flags & CGraphNode::kSelfCall1);
    EXPECT_EQ(impact->FindEdge(f->key, f->key)->flags, CEdge::kBuild1 | CEdge::kImpact | 0x2);

    // A pair without main-graph edge: no kinds, the impact mark and the walk's bit.
    CGraphNode* g = G().newNode(NameIdOf("g"));
    table->AddImpactPair(4, main, g, 0, 0x2);
    const CEdge* loose = impact->FindEdge(main->key, g->key);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->kinds, 0u);
    EXPECT_EQ(loose->flags, CEdge::kImpact | 0x2);
    // A null end makes the call do nothing, so the graph still has main, f and g.
    table->AddImpactPair(4, nullptr, g, 0, 0x2);
    EXPECT_EQ(impact->nodes.size(), 3u);

    // A single node is entered as the selected start of an impact. It takes the target mark of f,
    // but not the self-call mark that f carries by now, since no self edge comes with it.
    table->AddImpactNode(6, f, 0);
    CGraphNode* n = table->getGraphAttributeImpact(6)->FindNode(f->key);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->level, 0);
    EXPECT_TRUE(n->flags & CGraphNode::kSelected);
    EXPECT_TRUE(n->flags & CGraphNode::kMarkTarget);
    EXPECT_FALSE(n->flags & CGraphNode::kSelfCall1);
}

// Files: the file number is bits 44-59 of the name id.
TEST_F(ClassGraphs, FileGraphByNameIdBits) {
    // File 3 has two functions, which gives an edge inside a file. 0xFFFF fills all 16 bits of the
    // field, so a narrower mask or a sign extension would show.
    struct Symbol {
        std::uint64_t id;
        std::uint8_t kind;
        const char* name;
        std::uint64_t file;  // file number in the name id
    } symbols[] = {
        {1, kFunction, "main", 3}, {2, kFunction, "f", 3}, {3, kFunction, "g", 0x9}, {4, 19, "v", 0xFFFF},
    };
    b1.Add(300, 1, "a.c");
    b1.Add(301, 1, "b.c");
    b1.Add(302, 1, "c.c");
    std::map<std::string, std::uint64_t> key;
    for (const Symbol& s : symbols) {
        ZpSymNode& n = b1.Add(s.id, s.kind, s.name, 4);
        // The file number has to be in the name id before the call graph is built, because the
        // node keys are taken from it. The map keeps the complete id for the lookups below.
        n.nameId |= s.file << 44;
        key[s.name] = n.nameId;
        EXPECT_EQ(CCallGraphTable::FileNumberOf(n.nameId), s.file);
        // Links each symbol to the symbol of its source file. The file node takes its name and
        // symbol id from there, while its key is the file number.
        b1.source[s.id] = s.file == 3 ? 300 : s.file == 9 ? 301 : 302;
    }
    b1.Record(kCall, 1, 2);
    b1.Record(kCall, 1, 3);
    b1.Record(kCall, 3, 2);
    b1.Record(kRed, 2, 4);
    table->BuildCallGraph(false);
    table->BuildFileGraph();
    CGraphAttribute& files = *table->FileGraph();
    ASSERT_EQ(files.nodes.size(), 3u);
    for (std::uint64_t f : {3u, 9u, 0xFFFFu}) ASSERT_NE(files.FindNode(f), nullptr) << f;
    EXPECT_EQ(files.FindNode(3)->symbolId1, 300u);
    EXPECT_EQ(files.FindNode(3)->nameId, NameIdOf("a.c"));
    EXPECT_EQ(files.FindNode(9)->kind, 16);
    EXPECT_EQ(table->perFileGraphs.at(3)->nodes.size(), 2u);
    // main calling f stays within file 3 and becomes a self edge; g calling f becomes 9 to 3.
    EXPECT_NE(files.FindEdge(3, 3), nullptr);
    EXPECT_NE(files.FindEdge(9, 3), nullptr);
    // The per-file graph keeps the member edge with its flag byte.
    const CEdge* inner = table->perFileGraphs.at(3)->FindEdge(key["main"], key["f"]);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->flags, CEdge::kBuild1);
    // main -> g and g -> f cross files; f -> v too.
    const PairRelationRecord* r39 = Record(table->fileRelations, 3, 9);
    ASSERT_NE(r39, nullptr);
    EXPECT_EQ(r39->second.functions1, 1);
    EXPECT_EQ(r39->first.functions1, 1);
    const PairRelationRecord* rv = Record(table->fileRelations, 3, 0xFFFF);
    ASSERT_NE(rv, nullptr);
    EXPECT_EQ(rv->second.variables1, 1);
    CGraphNode* gCopy = table->perFileGraphs.at(9)->FindNode(key["g"]);
    CGraphNode* fCopy = table->perFileGraphs.at(3)->FindNode(key["f"]);
    ASSERT_TRUE(gCopy && fCopy);
    const NodeLink* link = gCopy->FindCalleeLink(fCopy);
    ASSERT_NE(link, nullptr);
    // Only the two build bits are compared, so other bits of the link do not matter here.
    EXPECT_EQ(link->flags & (NodeLink::kBuild1 | NodeLink::kBuild2), NodeLink::kBuild1);

    // The files are given by name id and by number. The record of 3 with 0xFFFF is dropped, and
    // the graph of file 9 within this impact lies under 2 + 9 and holds g alone.
    table->BuildFilePairImpactGraph(2, {NameIdOf("a.c"), NameIdOf("b.c")}, {3, 9});
    ASSERT_EQ(table->fileRelations.size(), 1u);
    EXPECT_EQ(table->getGraphAttributeFileImpact(2)->nodes.size(), 2u);
    EXPECT_EQ(table->perFileImpactGraphs.at(2 + 9)->nodes.size(), 1u);
}

// A same-address member is in the file graph only when its symbol id has 5 in
// its top byte.
TEST_F(ClassGraphs, SameAddressMembersInTheFileGraph) {
    b1.programKind = 7;
    b1.Add(1, kFunction, "main", 40);
    b1.Add(50, 57, "grp", 12);
    b1.Record(kCall, 1, 50);
    // The three members differ in the top byte of the symbol id: 0, 5 and 4. The 4 sits right
    // beside the accepted value, so a test for "not zero" or "at most 5" would let c in.
    const std::uint64_t a = 51, b = (5ull << 56) | 52, c = (4ull << 56) | 53;
    for (auto [id, name] : {std::pair<std::uint64_t, const char*>{a, "a"}, {b, "b"}, {c, "c"}}) {
        // main calls the group symbol 50 and no member directly. The members are tied to the group
        // from both sides: the group lists them, and each one names its group.
        b1.groupFunctions[50].push_back(b1.Add(id, kFunction, name, 12));
        b1.groupOf[id] = b1.nodes[50];
    }
    table->BuildCallGraph(false);
    // Without this the missing nodes below could simply have been left out of the main graph or
    // not been seen as same-address members.
    for (const char* m : {"a", "b", "c"}) ASSERT_TRUE(table->IsSameAddressMember(Node(m)->key)) << m;
    table->BuildFileGraph();
    // These name ids carry no file number, so the nodes fall into file 0.
    CGraphAttribute* members = table->perFileGraphs.at(0).get();
    EXPECT_EQ(members->FindNode(Node("a")->key), nullptr);
    EXPECT_NE(members->FindNode(Node("b")->key), nullptr);
    EXPECT_EQ(members->FindNode(Node("c")->key), nullptr);
    EXPECT_NE(members->FindNode(Node("main")->key), nullptr);
    EXPECT_NE(members->FindNode(Node("grp")->key), nullptr);
}


// A graph's nodes and edges as text.
std::string GraphText(const CGraphAttribute* g) {
    std::ostringstream o;
    if (!g) return "none\n";
    for (const auto& [key, n] : g->nodes) {
        o << key << ' ' << n->nameId << ' ' << n->kind << ' ' << n->flags << ' ' << n->size << ' ' << n->symbolId1
          << ' ' << n->refCount << ' ' << n->width << 'x' << n->height << ' ' << int(n->shortName);
        for (const NodeLink& l : n->callees) o << " >" << l.node->key << ':' << int(l.count) << ':' << int(l.flags);
        for (const NodeLink& l : n->callers) o << " <" << l.node->key << ':' << int(l.count) << ':' << int(l.flags);
        o << '\n';
    }
    for (const auto& [source, list] : g->edges)
        for (const auto& e : list->edges) o << source << "->" << e->target << ' ' << e->kinds << ' ' << int(e->flags) << '\n';
    return o.str();
}

// Writes the counters of build 1, the ones that the one-build worlds using it fill. Records appear
// in stored order, so a changed order is a difference too.
std::string RelationsText(const std::vector<PairRelationRecord>& records) {
    std::ostringstream o;
    for (const PairRelationRecord& r : records)
        for (const PairRelationSide* s : {&r.first, &r.second})
            o << s->key << ' ' << s->nameId << ' ' << int(s->symbolKind) << ' ' << s->functions1 << ' '
              << s->variables1 << (s == &r.first ? " | " : "\n");
    return o.str();
}

// The class graph built while the file graph is built on a worker from the
// same main graph gives what the two builds give one after the other.
TEST_F(ClassGraphs, TheFileGraphBuiltBesideTheClassGraphIsTheOneBuiltAfterIt) {
    // Spreads the members over three files by id: 1, 4 and 7 get file number 2 and source 301, for
    // example. Files and classes then cut across each other, so both graphs have edges between
    // their parts.
    auto world = [this] {
        OneBuildWorld();
        for (std::uint64_t id = 1; id <= 8; ++id) {
            b1.nodes[id].nameId |= std::uint64_t(id % 3 + 1) << 44;
            b1.source[id] = 300 + id % 3;
        }
        for (std::uint64_t f = 0; f < 3; ++f) b1.Add(300 + f, 1, f == 0 ? "a.c" : f == 1 ? "b.c" : "c.c");
    };
    auto built = [&](bool ahead) {
        // The old table goes first because it was given a pointer to b1, which is replaced two
        // lines later. The process state is reset so both runs start alike and their keys can be
        // compared as text.
        table.reset();
        CCallGraphTable::ResetProcessStateForTest();
        b1 = FakeSymbols();
        world();
        table = std::make_unique<CCallGraphTable>();
        table->SetSymbols(&b1, &b2);
        table->BuildCallGraph(false);
        // Framed members lose the frame in both builds.
        for (auto& [key, n] : table->MainGraph()->nodes)
            if (key % 2) n->flags |= CGraphNode::kFramed;
        // Forgets the lookups of the call graph build, so the set holds the threads that asked for
        // source ids from here on.
        b1.sourceIdThreads.clear();
        // The start below is called in both runs and begins work ahead only if this wish was
        // stated before it. The class graph is built in between, while a worker may be reading the
        // same main graph.
        if (ahead) table->WantFileGraphAhead();
        table->StartFileGraphAhead();
        table->BuildClassGraph();
        table->BuildFileGraph();
        std::string text = "main\n" + GraphText(table->MainGraph()) + "classes\n" + GraphText(table->ClassGraph()) +
                           "files\n" + GraphText(table->FileGraph());
        for (const auto& [key, g] : table->perClassGraphs) text += "class " + std::to_string(key) + "\n" + GraphText(g.get());
        for (const auto& [key, g] : table->perFileGraphs) text += "file " + std::to_string(key) + "\n" + GraphText(g.get());
        return text + RelationsText(table->classRelations) + RelationsText(table->fileRelations);
    };
    const std::string after = built(false);
    EXPECT_EQ(b1.sourceIdThreads, std::set<std::thread::id>{std::this_thread::get_id()});
    const std::string beside = built(true);
    EXPECT_EQ(beside, after);
    // Exactly one thread, and not this one, looked up sources: the later BuildFileGraph took the
    // worker's graph instead of building a second time.
    ASSERT_EQ(b1.sourceIdThreads.size(), 1u);
    EXPECT_NE(*b1.sourceIdThreads.begin(), std::this_thread::get_id()) << "not built on a worker";
    // Once taken, the next build is its own again.
    b1.sourceIdThreads.clear();
    // The graph built ahead is used up by the first build. Without a new wish this one runs on the
    // calling thread, so it cannot hand out an old result.
    table->BuildFileGraph();
    EXPECT_EQ(b1.sourceIdThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A run that shows no window and saves only the project reads neither graph:
// both are left empty, an earlier build's too, and the main graph's members
// end unframed as the builds leave them.
TEST_F(ClassGraphs, ARunThatShowsNoWindowAndSavesOnlyLeavesTheClassAndFileGraphsEmpty) {
    // A process can have one Qt application object. If a plain core application exists already,
    // the GUI one cannot be created any more, so the test is skipped.
    if (QCoreApplication::instance() && !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs a process of its own with a GUI application (ctest runs each test so)";
    // Static because QGuiApplication keeps a reference to argc and uses argv as long as it lives,
    // which is beyond this function.
    static int argc = 1;
    static char name[] = "app_callgraph_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    struct Graphs {
        std::string main, classes, files, members, relations;
        std::size_t memberClasses = 0;
    };
    // Builds both graphs once in the normal way, then again under the given switches. The first
    // round gives the second something to clear, so an empty result proves that old graphs were
    // removed and not merely left unbuilt.
    auto built = [&](bool unattended, bool savedOnly, bool ahead) {
        table.reset();
        CCallGraphTable::ResetProcessStateForTest();
        b1 = FakeSymbols();
        OneBuildWorld();
        for (std::uint64_t id = 1; id <= 8; ++id) {
            b1.nodes[id].nameId |= std::uint64_t(id % 3 + 1) << 44;
            b1.source[id] = 300 + id % 3;
        }
        for (std::uint64_t f = 0; f < 3; ++f) b1.Add(300 + f, 1, f == 0 ? "a.c" : f == 1 ? "b.c" : "c.c");
        table = std::make_unique<CCallGraphTable>();
        table->SetSymbols(&b1, &b2);
        table->BuildCallGraph(false);
        table->BuildClassGraph();
        table->BuildFileGraph();
        // Set after the first round, because the builds take the frame off. What is left of it in
        // the main graph's text then depends on the second round alone.
        for (auto& [key, n] : table->MainGraph()->nodes)
            if (key % 2) n->flags |= CGraphNode::kFramed;
        SetUnattended(unattended);
        SetSavedOnly(savedOnly);
        if (ahead) table->WantFileGraphAhead();
        table->StartFileGraphAhead();
        table->BuildClassGraph();
        table->BuildFileGraph();
        // Both switches are process-wide and are put back before the texts are made, so neither
        // the next run nor another test inherits them.
        SetSavedOnly(false);
        SetUnattended(false);
        Graphs g;
        g.main = GraphText(table->MainGraph());
        g.classes = GraphText(table->ClassGraph());
        g.files = GraphText(table->FileGraph());
        for (const auto& [key, m] : table->perClassGraphs) g.members += "class " + std::to_string(key) + "\n" + GraphText(m.get());
        for (const auto& [key, m] : table->perFileGraphs) g.members += "file " + std::to_string(key) + "\n" + GraphText(m.get());
        g.relations = RelationsText(table->classRelations) + RelationsText(table->fileRelations);
        g.memberClasses = table->memberToClass.size();
        return g;
    };
    const Graphs whole = built(false, false, false);
    // Guards the comparisons below: if the full build gave empty texts, an expected "" would prove
    // nothing.
    ASSERT_NE(whole.classes, "");
    ASSERT_NE(whole.files, "");
    ASSERT_NE(whole.relations, "");
    // Neither switch alone empties the graphs; it takes both. The last case adds a file build
    // requested ahead, which must not bring the file graph back.
    const struct {
        bool unattended, savedOnly, ahead, read;
    } cases[] = {
        {true, false, false, true},   // a batch that writes reports
        {false, true, false, true},   // a run somebody can see
        {true, true, false, false},
        {true, true, true, false},    // the file graph's build started ahead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "unattended " << c.unattended << " saved only " << c.savedOnly
                                          << " ahead " << c.ahead);
        const Graphs g = built(c.unattended, c.savedOnly, c.ahead);
        // The flags are part of this text, so it also checks that the members lose their frame
        // when no graph is built.
        EXPECT_EQ(g.main, whole.main);
        EXPECT_EQ(g.classes, c.read ? whole.classes : "");
        EXPECT_EQ(g.files, c.read ? whole.files : "");
        EXPECT_EQ(g.members, c.read ? whole.members : "");
        EXPECT_EQ(g.relations, c.read ? whole.relations : "");
        EXPECT_EQ(g.memberClasses, c.read ? whole.memberClasses : 0u);
    }
}

}  // namespace

namespace {

// The member map against a tree map over insertion orders: the class build
// adds in key order, an impact build may add or overwrite out of order.
TEST(MemberClassMap, AnswersAsATreeMapDoes) {
    // Ascending, descending and mixed orders. The third list overwrites 5 and 1 after other keys,
    // so they must end as 4 and 8, and it uses both ends of the key range, 0 and ~0. The last
    // writes one key three times and must keep a single entry with 2.
    const std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> cases = {
        {{1, 10}, {2, 20}, {3, 30}},
        {{3, 30}, {2, 20}, {1, 10}},
        {{5, 1}, {1, 2}, {9, 3}, {5, 4}, {0, 5}, {~0ull, 6}, {7, 7}, {1, 8}},
        {{4, 0}, {4, 1}, {4, 2}},
    };
    for (const auto& writes : cases) {
        SCOPED_TRACE(writes.size());
        MemberClassMap flat;
        std::map<std::uint64_t, std::uint64_t> tree;
        for (const auto& [k, v] : writes) {
            flat[k] = v;
            tree[k] = v;
        }
        // Compares the iteration as well: entries come in ascending key order, each key once,
        // whatever the order of the writes.
        EXPECT_EQ(std::vector<MemberClassMap::value_type>(flat.begin(), flat.end()),
                  std::vector<MemberClassMap::value_type>(tree.begin(), tree.end()));
        // The probes include keys below, between and above the stored ones, where a search in a
        // sorted sequence can stop at a neighbour. For such keys find gives end and at throws.
        for (std::uint64_t k : {0ull, 1ull, 2ull, 4ull, 6ull, 9ull, ~0ull}) {
            const bool known = tree.count(k) != 0;
            EXPECT_EQ(flat.find(k) != flat.end(), known) << k;
            if (known) EXPECT_EQ(flat.at(k), tree.at(k));
            else EXPECT_THROW(flat.at(k), std::out_of_range);
        }
        // A missing key read through [] is added with class 0.
        EXPECT_EQ(flat[6], 0u);
        EXPECT_NE(flat.find(6), flat.end());
    }
}

}  // namespace
