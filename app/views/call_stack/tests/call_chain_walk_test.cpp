// The chain enumeration on small graphs of the graph model: the rows in
// pre-order with their depths and marks, the counts, the ten-million
// question and the TBR rows.
#include "views/call_stack/call_chain_walk.h"

#include "callgraph/graph_model.h"
#include "mpu_reader.h"
#include "core/zep_state_machine.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A graph from "a>b" links; "a~b" is a reference-only link, "a*b" a call
// link whose ends are related; node names are their keys' letters.
struct SmallGraph {
    CGraphAttribute g;
    std::map<std::uint64_t, std::string> names;
    std::set<std::pair<std::uint64_t, std::uint64_t>> relatedPairs;
    bool Related(const CGraphNode& caller, const CGraphNode& callee) const {
        return relatedPairs.count({caller.key, callee.key}) != 0;
    }

    CGraphNode* Node(const std::string& name, int kind = 0) {
        const std::uint64_t key = std::hash<std::string>{}(name) | 1;
        names[key] = name;
        CGraphNode* n = g.FindNode(key);
        if (!n) {
            n = g.newNode(key);
            n->kind = kind;
            n->symbolId1 = key;
        }
        return n;
    }
    explicit SmallGraph(const std::string& links) {
        std::istringstream in(links);
        for (std::string l; in >> l;) {
            const std::size_t at = l.find_first_of(">~*");
            CGraphNode* a = Node(l.substr(0, at), l[0] == '$' ? 1 : 0);
            CGraphNode* b = Node(l.substr(at + 1), l[at + 1] == '$' ? 1 : 0);
            const std::uint8_t flags = l[at] == '~' ? NodeLink::kReferenceOnly : NodeLink::kCall;
            a->callees.push_back({b, 1, flags});
            b->callers.push_back({a, 1, flags});
            if (l[at] == '*') relatedPairs.insert({a->key, b->key});
        }
    }
};

// Rows as "depth name" and, with a mark, "/mark" in hex.
class RecordingSink final : public ChainSink {
public:
    explicit RecordingSink(const SmallGraph& graph) : graph_(graph) {}
    std::uint32_t Insert(int tree, std::uint32_t parent, const CGraphNode* node) override {
        if (capacity && items.size() >= *capacity) return 0;
        const int depth = parent ? items[parent - 1].depth + 1 : 0;
        auto name = graph_.names.find(node->key);
        items.push_back({tree, depth, name == graph_.names.end() ? "#" + std::to_string(node->kind) : name->second,
                         0, node});
        return static_cast<std::uint32_t>(items.size());
    }
    void OrMark(int, std::uint32_t item, std::uint16_t mark) override { items[item - 1].mark |= mark; }
    bool HasChild(int, std::uint32_t item) const override {
        return item < items.size() && items[item].depth > items[item - 1].depth;
    }
    std::vector<std::string> Rows(int tree = 0) const {
        std::vector<std::string> out;
        for (const Item& i : items) {
            if (i.tree != tree) continue;
            std::string r = std::to_string(i.depth) + " " + i.name;
            if (i.mark) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "/%x", i.mark);
                r += hex;
            }
            out.push_back(r);
        }
        return out;
    }
    struct Item {
        int tree;
        int depth;
        std::string name;
        std::uint16_t mark;
        const CGraphNode* node;
    };
    std::vector<Item> items;
    std::optional<std::size_t> capacity;

private:
    const SmallGraph& graph_;
};

using Rows = std::vector<std::string>;

struct WalkCase {
    const char* label;
    const char* links;
    const char* root;
    bool callers;
    int limit;  // of the listed direction
    std::set<std::string> filter;
    Rows expected;
};

class ChainWalkRows : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ChainWalkRows, ListsEveryChainInPreOrder) {
    const WalkCase& c = GetParam();
    SmallGraph graph(c.links);
    ChainWalkSettings s;
    (c.callers ? s.callerLimit : s.calleeLimit) = c.limit;
    for (const std::string& f : c.filter) s.filter.insert(graph.Node(f)->key);
    s.filterDirection = c.callers ? 1 : 0;
    RecordingSink sink(graph);
    ChainWalk walk(sink, s);
    walk.related = [&](const CGraphNode& a, const CGraphNode& b) { return graph.Related(a, b); };
    CGraphNode* root = graph.Node(c.root);
    const int result = c.callers ? walk.ListCallerRows(root) : walk.ListCalleeRows(root);
    EXPECT_EQ(result, kChainGoOn);
    EXPECT_EQ(sink.Rows(), c.expected) << c.label;
    // Each visit is one row: the count that sizes the store is exact.
    EXPECT_EQ(c.callers ? walk.callerVisits : walk.calleeVisits, sink.items.size()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    SmallGraphs, ChainWalkRows,
    ::testing::Values(
        WalkCase{"self link skipped", "r>r", "r", false, -1, {}, {"0 r"}},
        WalkCase{"cycle ends at the repeated node", "a>b b>a", "a", false, -1, {}, {"0 a", "1 b", "2 a"}},
        WalkCase{"callers in link order", "m>f f>g g>f", "g", true, -1, {}, {"0 g", "1 f", "2 m", "2 g"}},
        WalkCase{"level 0: the root", "a>b b>c", "a", false, 0, {}, {"0 a"}},
        WalkCase{"level 1: root and direct links", "a>b b>c a>d", "a", false, 1, {}, {"0 a", "1 b", "1 d"}},
        WalkCase{"negative: no limit", "a>b b>c c>d d>e", "a", false, -1, {},
                 {"0 a", "1 b", "2 c", "3 d", "4 e"}},
        WalkCase{"a node on two chains is listed twice", "a>b a>c b>d c>d", "a", false, -1, {},
                 {"0 a", "1 b", "2 d", "1 c", "2 d"}},
        WalkCase{"callee filter: direct callees in the set, as leaves", "a>x a>y x>z", "a", false, -1, {"x"},
                 {"0 a", "1 x"}},
        WalkCase{"caller filter likewise", "x>a y>a w>x", "a", true, -1, {"x"}, {"0 a", "1 x"}},
        WalkCase{"reference-only callee link marks the callee", "a~b a>c", "a", false, -1, {},
                 {"0 a", "1 b/1", "1 c"}},
        WalkCase{"related call link", "a*b", "a", false, -1, {}, {"0 a", "1 b/40"}},
        WalkCase{"root marked by a reference-only caller link", "x~a a>b", "a", false, -1, {},
                 {"0 a/1", "1 b"}},
        WalkCase{"caller links mark the row they lead to", "x~a y*a", "a", true, -1, {},
                 {"0 a/41", "1 x", "1 y"}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return "case" + std::to_string(info.index); });

TEST(ChainWalk, DeepChainsEndAtTheirRepeatsAndListSharedNodesAgain) {
    // Forty levels, past the depth the path is kept unhashed: a link back to
    // level 3 ends there; c, below both branches at the bottom, comes twice.
    std::string links;
    for (int i = 0; i < 39; ++i) links += "n" + std::to_string(i) + ">n" + std::to_string(i + 1) + " ";
    links += "n39>n3 n39>a n39>b a>c b>c c>n39";
    SmallGraph graph(links);
    RecordingSink sink(graph);
    ChainWalk walk(sink, {});
    ASSERT_EQ(walk.ListCalleeRows(graph.Node("n0")), kChainGoOn);
    Rows expected;
    for (int i = 0; i < 40; ++i) expected.push_back(std::to_string(i) + " n" + std::to_string(i));
    for (const char* r : {"40 n3", "40 a", "41 c", "42 n39", "40 b", "41 c", "42 n39"}) expected.push_back(r);
    EXPECT_EQ(sink.Rows(), expected);
}

TEST(ChainWalk, RelatedMarkNeedsBothTheLinkBitAndTheBuildRelation) {
    for (const bool related : {false, true}) {
        SmallGraph graph("a>b a~c");
        RecordingSink sink(graph);
        ChainWalk walk(sink, {});
        std::vector<std::pair<std::string, std::string>> asked;
        walk.related = [&](const CGraphNode& x, const CGraphNode& y) {
            asked.emplace_back(graph.names[x.key], graph.names[y.key]);
            return related;
        };
        walk.ListCalleeRows(graph.Node("a"));
        EXPECT_EQ(sink.Rows(), (Rows{"0 a", related ? "1 b/40" : "1 b", "1 c/1"}));
        // Only the call link is asked about, caller first.
        EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
    }
}

TEST(ChainWalk, DirectCallersOfAVariableCarryTheirAccessKind) {
    SmallGraph graph("r>$v w>$v b>$v o>$v m>r");
    const std::map<std::string, int> kinds{{"r", 1}, {"w", 2}, {"b", 3}, {"o", 4}, {"m", 1}};
    RecordingSink sink(graph);
    ChainWalk walk(sink, {});
    walk.accessKind = [&](const CGraphNode& caller, const CGraphNode&) { return kinds.at(graph.names[caller.key]); };
    walk.ListCallerRows(graph.Node("$v"));
    // The caller of r does not touch the variable itself: no access mark.
    EXPECT_EQ(sink.Rows(), (Rows{"0 $v", "1 r/8", "2 m", "1 w/10", "1 b/20", "1 o/1"}));
}

TEST(ChainWalk, CountVisitsCallersOfBothTreesThenCallees) {
    SmallGraph graph("m>f f>g g>f g>h");
    RecordingSink sink(graph);
    ChainWalk walk(sink, {});
    EXPECT_EQ(walk.Count(graph.Node("g")), kChainGoOn);
    EXPECT_TRUE(sink.items.empty());
    // g f m g once: a function root has no member tree to count.
    EXPECT_EQ(walk.callerVisits, 4u);
    EXPECT_EQ(walk.calleeVisits, 4u);  // g f g h
    // A variable root counts its callers for both trees.
    SmallGraph variable("m>f f>$v");
    RecordingSink none(variable);
    ChainWalk both(none, {});
    EXPECT_EQ(both.Count(variable.Node("$v")), kChainGoOn);
    EXPECT_EQ(both.callerVisits, 6u);  // $v f m, twice
}

TEST(ChainWalk, DeepestLevelsStartAtTheLimitsAndRiseWithTheWalk) {
    SmallGraph graph("a>b b>c c>d");
    RecordingSink sink(graph);
    ChainWalkSettings s;
    s.callerLimit = 1;
    s.calleeLimit = -1;
    ChainWalk walk(sink, s);
    walk.ListCalleeRows(graph.Node("a"));
    EXPECT_EQ(walk.deepestCallee, 3);
    EXPECT_EQ(walk.deepestCaller, 1);
    walk.ListCallerRows(graph.Node("d"));
    EXPECT_EQ(walk.deepestCaller, 1);
}

// A caller lattice whose counts are known: n callers of the root, each with
// n callers of its own: 1 + n + n*n caller visits per tree.
struct TenMillion {
    SmallGraph graph{""};
    CGraphNode* root;
    std::vector<QString> lines, questions;
    explicit TenMillion(int n) {
        root = graph.Node("root");
        for (int i = 0; i < n; ++i) {
            CGraphNode* c = graph.Node("c" + std::to_string(i));
            c->callees.push_back({root, 1, 1});
            root->callers.push_back({c, 1, 1});
            for (int j = 0; j < n; ++j) {
                CGraphNode* d = graph.Node("d" + std::to_string(i) + "_" + std::to_string(j));
                d->callees.push_back({c, 1, 1});
                c->callers.push_back({d, 1, 1});
            }
        }
        // Callees: 1 + 6 visits.
        for (int i = 0; i < 6; ++i) {
            CGraphNode* e = graph.Node("e" + std::to_string(i));
            root->callees.push_back({e, 1, 1});
            e->callers.push_back({root, 1, 1});
        }
    }
    int Count(std::uint64_t threshold, std::vector<bool> answers) {
        RecordingSink sink(graph);
        ChainWalkSettings s;
        s.tenMillion = threshold;
        auto walk = std::make_unique<ChainWalk>(sink, s);
        walk->output = [&](const QString& t) { lines.push_back(t); };
        walk->ask = [&, answers](const QString& t) mutable {
            questions.push_back(t);
            const bool a = answers.empty() ? true : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return a;
        };
        const int r = walk->Count(root);
        callerVisits = walk->callerVisits;
        calleeVisits = walk->calleeVisits;
        return r;
    }
    std::uint64_t callerVisits = 0, calleeVisits = 0;
};

TEST(ChainWalk, TenMillionQuestionComesOnceAtTheThreshold) {
    TenMillion lattice(3);
    // 1 + 3 + 9 = 13 caller visits (a function root: one tree counted).
    const QString callerLine = QStringLiteral("呼び元パスが1000万通りを超えています。");
    const QString callerAsk =
        QStringLiteral("呼び元パスが1000万通りを超えています。\nリスト生成に長時間かかる可能性がありますが続行しますか?");
    const QString calleeLine = QStringLiteral("呼び先パスが1000万通りを超えています。");

    EXPECT_EQ(lattice.Count(14, {}), kChainGoOn);  // one past the caller count: nothing
    EXPECT_EQ(lattice.callerVisits, 13u);
    EXPECT_TRUE(lattice.lines.empty());
    EXPECT_TRUE(lattice.questions.empty());

    EXPECT_EQ(lattice.Count(13, {true}), kChainGoOn);
    EXPECT_EQ(lattice.lines, (std::vector<QString>{callerLine}));
    EXPECT_EQ(lattice.questions, (std::vector<QString>{callerAsk}));

    lattice.lines.clear(), lattice.questions.clear();
    EXPECT_EQ(lattice.Count(10, {false}), kChainStopped);
    EXPECT_EQ(lattice.callerVisits, 10u);
    EXPECT_EQ(lattice.calleeVisits, 0u);
    EXPECT_EQ(lattice.questions.size(), 1u);

    // The callee count writes its own line, and asks only when the caller
    // count asked none.
    lattice.lines.clear(), lattice.questions.clear();
    EXPECT_EQ(lattice.Count(5, {true}), kChainGoOn);
    EXPECT_EQ(lattice.lines, (std::vector<QString>{callerLine, calleeLine}));
    EXPECT_EQ(lattice.questions.size(), 1u);
}

// The window's count goes on past its listing's bound until the question
// has come (its own bound), so the question and the lines come where the
// chains pass the mark; the listing stops at its rows. Lattice of 3: 13
// caller visits, 7 callee visits.
TEST(ChainWalk, ACountBoundOfItsOwnReachesTheQuestionPastTheListingsBound) {
    const QString callerLine = QStringLiteral("呼び元パスが1000万通りを超えています。");
    const QString calleeLine = QStringLiteral("呼び先パスが1000万通りを超えています。");
    struct Case {
        std::uint64_t question, listBound, countBound;
        int counted;
        std::uint64_t callers, callees;
        std::vector<QString> lines;
        std::size_t questions;
        std::size_t callerRows, calleeRows;
    };
    const Case cases[] = {
        // The caller count asks at 10 and stops there; the callee count stays short of it.
        {10, 4, 10, kChainCut, 10, 7, {callerLine}, 1, 4, 4},
        // Both counts pass 6: each says its line, only the caller count asks.
        {6, 4, 6, kChainCut, 6, 6, {callerLine, calleeLine}, 1, 4, 4},
        // No count reaches the mark: both count everything, the listings stop at 4.
        {20, 4, 20, kChainGoOn, 13, 7, {}, 0, 4, 4},
        // Without a bound of its own the count stops with the listing, short of the mark (the batch).
        {10, 4, 0, kChainCut, 4, 4, {}, 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "question " << c.question << ", listing " << c.listBound << ", count "
                                        << c.countBound);
        TenMillion lattice(3);
        RecordingSink sink(lattice.graph);
        ChainWalkSettings s;
        s.tenMillion = c.question;
        s.visitBound = c.listBound;
        s.countBound = c.countBound;
        ChainWalk walk(sink, s);
        walk.output = [&](const QString& t) { lattice.lines.push_back(t); };
        walk.ask = [&](const QString& t) {
            lattice.questions.push_back(t);
            return true;
        };
        EXPECT_EQ(walk.Count(lattice.root), c.counted);
        EXPECT_EQ(walk.callerVisits, c.callers);
        EXPECT_EQ(walk.calleeVisits, c.callees);
        EXPECT_EQ(lattice.lines, c.lines);
        EXPECT_EQ(lattice.questions.size(), c.questions);
        EXPECT_EQ(walk.ListCallerRows(lattice.root), kChainCut);
        EXPECT_EQ(sink.Rows().size(), c.callerRows);
        sink.items.clear();
        EXPECT_EQ(walk.ListCalleeRows(lattice.root), c.calleeRows < 7 ? kChainCut : kChainGoOn);
        EXPECT_EQ(sink.Rows().size(), c.calleeRows);
        EXPECT_EQ(lattice.questions.size(), c.questions) << "a listing asked";
    }
}

// The chain's node set against a plain multiset over long chains that rise
// and fall past the length where it starts hashing, with nodes whose
// addresses crowd the same slots.
TEST(ChainPathSet, AnswersAsASetOfTheChainDoesThroughDeepWalks) {
    std::vector<CGraphNode> nodes(700);
    std::mt19937 random(7);
    for (int run = 0; run < 3; ++run) {
        ChainPathSet<CGraphNode> set;
        std::vector<const CGraphNode*> chain;
        std::multiset<const CGraphNode*> oracle;
        // Run 0 rises to 40 and falls, run 1 to 300, run 2 wanders around 25.
        const std::size_t high[] = {40, 300, 27};
        for (int step = 0; step < 20000; ++step) {
            const bool up = chain.size() < 20 || (chain.size() < high[run] && random() % 3 != 0);
            if (up) {
                const CGraphNode* n = &nodes[random() % nodes.size()];
                if (oracle.count(n)) continue;  // the walk pushes only nodes off the chain
                set.Push(n);
                chain.push_back(n);
                oracle.insert(n);
            } else {
                set.Pop();
                oracle.erase(oracle.find(chain.back()));
                chain.pop_back();
            }
            ASSERT_EQ(set.Size(), chain.size());
            for (int probe = 0; probe < 8; ++probe) {
                const CGraphNode* n = &nodes[random() % nodes.size()];
                ASSERT_EQ(set.Contains(n), oracle.count(n) != 0) << "run " << run << " step " << step << " length " << chain.size();
            }
            ASSERT_TRUE(chain.empty() || set.Contains(chain.back()));
        }
    }
}

TEST(ChainWalk, CalleeCountAsksWhenTheCallerCountDidNot) {
    // A root with few callers and many callees.
    SmallGraph graph("x>a a>b a>c a>d b>e");
    RecordingSink sink(graph);
    ChainWalkSettings s;
    s.tenMillion = 5;
    ChainWalk walk(sink, s);
    std::vector<QString> lines, asked;
    walk.output = [&](const QString& t) { lines.push_back(t); };
    walk.ask = [&](const QString& t) {
        asked.push_back(t);
        return false;
    };
    EXPECT_EQ(walk.Count(graph.Node("a")), kChainStopped);
    EXPECT_EQ(walk.callerVisits, 2u);  // a x: short of the threshold
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("呼び先パス")));
    EXPECT_EQ(lines.size(), 1u);
}

TEST(ChainWalk, CancelStopsAtTheNextNode) {
    SmallGraph graph("a>b b>c");
    RecordingSink sink(graph);
    ChainWalk walk(sink, {});
    int polls = 0;
    walk.cancelled = [&] { return ++polls == 2; };
    EXPECT_EQ(walk.ListCalleeRows(graph.Node("a")), kChainCancelled);
    EXPECT_EQ(sink.Rows(), (Rows{"0 a"}));
}

TEST(ChainWalk, FullStoreEndsTheListingWithMinusOne) {
    SmallGraph graph("a>b b>c");
    RecordingSink sink(graph);
    sink.capacity = 2;
    ChainWalk walk(sink, {});
    EXPECT_EQ(walk.ListCalleeRows(graph.Node("a")), kChainNoStorage);
}

// Linked symbols of a fake program: symbol id -> linked records per build.
class FakeLinks final : public LinkedSymbolSource {
public:
    std::map<std::uint64_t, std::vector<ZpSymNode>> links[2];
    std::set<std::uint64_t> entries[2];
    bool off = false;
    std::vector<const ZpSymNode*> Linked(int build, std::uint64_t symbol) override {
        std::vector<const ZpSymNode*> out;
        if (auto it = links[build].find(symbol); it != links[build].end())
            for (const ZpSymNode& n : it->second) out.push_back(&n);
        return out;
    }
    bool HasEntry(int build, std::uint64_t symbol) override { return entries[build].count(symbol) != 0; }
    bool TbrOff() override { return off; }
};

ZpSymNode Sym(std::uint64_t id, std::uint64_t nameId) {
    ZpSymNode n;
    n.m_Id = id;
    n.nameId = nameId;
    n.kind = 14;
    return n;
}

TEST(ChainWalk, TbrRowsUnderEachCalleeRow) {
    SmallGraph graph("a>b");
    CGraphNode* b = graph.Node("b");
    b->symbolId2 = 0x9000;
    struct Case {
        const char* label;
        bool comparison;
        bool off;
        std::vector<ZpSymNode> one, two;
        bool entry1, entry2;
        Rows expected;
    };
    const std::uint64_t s1 = b->symbolId1;
    const Case cases[] = {
        {"analysis: two linked symbols and an entry", false, false, {Sym(0x10, 0x2001), Sym(0x11, 0x2002)}, {},
         true, false, {"0 a", "1 b", "2 #20", "2 #20", "2 #20"}},
        {"comparison: both, build 1 only, build 2 only", true, false,
         {Sym(0x10, 0x2001), Sym(0x11, 0x2002)}, {Sym(0x20, 0x2001), Sym(0x21, 0x2003)}, true, false,
         {"0 a", "1 b", "2 #20", "2 #21", "2 #22", "2 #21"}},
        {"comparison: marker of build 2's entry", true, false, {}, {Sym(0x21, 0x2003)}, false, true,
         {"0 a", "1 b", "2 #22", "2 #22"}},
        {"both TBR options off", true, true, {Sym(0x10, 0x2001)}, {Sym(0x20, 0x2001)}, true, true,
         {"0 a", "1 b"}},
    };
    for (const Case& c : cases) {
        ++ProjectOpenGeneration;  // each case is a project of its own
        FakeLinks links;
        links.off = c.off;
        links.links[0][s1] = c.one;
        links.links[1][0x9000] = c.two;
        if (c.entry1) links.entries[0].insert(s1);
        if (c.entry2) links.entries[1].insert(0x9000);
        // Same-symbol pairing of the two builds goes by the name id.
        for (auto& n : links.links[0][s1]) n.kind = 14;
        RecordingSink sink(graph);
        ChainWalkSettings s;
        s.comparison = c.comparison;
        ChainWalk walk(sink, s);
        walk.linked = &links;
        walk.ListCalleeRows(graph.Node("a"));
        EXPECT_EQ(sink.Rows(), c.expected) << c.label;
        if (std::string(c.label).starts_with("comparison: both")) {
            // Kind 20 keyed by build 2's name id with both references; 21 by build 1's.
            EXPECT_EQ(sink.items[2].node->nameId, 0x2001u);
            EXPECT_EQ(sink.items[2].node->symbolId1, 0x10u);
            EXPECT_EQ(sink.items[2].node->symbolId2, 0x20u);
            EXPECT_EQ(sink.items[3].node->nameId, 0x2002u);
            EXPECT_EQ(sink.items[4].node->nameId, 0x2003u);
            EXPECT_EQ(sink.items[4].node->symbolId2, 0x21u);
        }
    }
}

TEST(ChainWalk, TbrRowNodesAreCachedPerProject) {
    SmallGraph graph("a>b a>c c>b");
    FakeLinks links;
    links.links[0][graph.Node("b")->symbolId1] = {Sym(0x10, 0x3001)};
    RecordingSink sink(graph);
    ChainWalk walk(sink, {});
    walk.linked = &links;
    walk.ListCalleeRows(graph.Node("a"));
    ASSERT_EQ(sink.Rows(), (Rows{"0 a", "1 b", "2 #20", "1 c", "2 b", "3 #20"}));
    // The second chain through b reuses the node of the first.
    EXPECT_EQ(sink.items[2].node, sink.items[5].node);
    // Another project opens: the same key gets a node of its own.
    ZEPStateMachine::SetAnnounceForTest([](int, bool) {});
    ZEPStateMachine::Instance().process_event(ZEP_EVENT_NEW_ANALYZE{});
    ZEPStateMachine::ResetForTest();
    ZEPStateMachine::SetAnnounceForTest({});
    const CGraphNode* fresh = TbrRowNode(20, 0x3001, 0x77, 0);
    EXPECT_NE(fresh, sink.items[2].node);
    EXPECT_EQ(fresh->symbolId1, 0x77u);
    EXPECT_EQ(sink.items[2].node->symbolId1, 0x10u);
}

}  // namespace
