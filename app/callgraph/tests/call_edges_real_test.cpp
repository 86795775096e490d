// Every edge of the one-build graph of a real -O2 program is a call gcc
// records or an inline nesting of the DWARF, its recursions are gcc's
// self-calls, and the graph does not depend on how the build names its
// sources (edges/abs and edges/rel differ only in that).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "call_edge_oracle.h"
#include "callgraph/relation_kinds.h"
#include "real_build_fixture.h"

namespace {

struct GraphEdges {
    std::map<call_oracle::NamePair, std::uint32_t> edges;  // call kinds of each function pair
    std::set<std::string> selfCallers;
    std::set<std::string> functions;
};

constexpr std::uint32_t kCallKinds = kCall | kCalb | kCalx | kCali | kCaii;

class CallEdges : public RealBuild {
protected:
    std::string NameOf(const CGraphNode& n) {
        const char16_t* t = CZpProgram::IdToStrW(n.nameId, true);
        return t ? QString::fromUtf16(t).toStdString() : std::string();
    }
    GraphEdges Read(const std::string& elf) {
        Open(elf);
        EXPECT_EQ(table->BuildCallGraph(false), 0);
        GraphEdges out;
        for (auto& [key, n] : G().nodes) {
            if (!n->IsFunctionKind()) continue;
            out.functions.insert(NameOf(*n));
            if (n->flags & CGraphNode::kSelfCall1) out.selfCallers.insert(NameOf(*n));
        }
        for (auto& [key, list] : G().edges) {
            const CGraphNode* s = G().FindNode(key);
            for (const auto& e : list->edges) {
                const CGraphNode* t = G().FindNode(e->target);
                if (!s || !t || !t->IsFunctionKind() || !(e->kinds & kCallKinds)) continue;
                out.edges[{NameOf(*s), NameOf(*t)}] |= e->kinds & kCallKinds;
            }
        }
        TearDown();
        SetUp();
        return out;
    }
};

TEST_F(CallEdges, EveryEdgeIsAGccCallOrAnInlineNestingAndTheRecursionsAreGccsSelfCalls) {
    struct Case {
        const char* elf;
        const char* records;  // the folder of its .ci files
        std::set<std::string> recursive;
    };
    // arm/thumb-c-O2 inlines is_even into itself and turns factorial into a
    // loop: neither is a recursion of the code.
    const Case cases[] = {{"edges/abs/edges.elf", "edges/abs", {"tree_depth", "tree_sum"}},
                          {"edges/rel/edges.elf", "edges/rel", {"tree_depth", "tree_sum"}},
                          {"arm/thumb-c-O2.elf", "arm/thumb-c-O2.truth", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elf);
        const call_oracle::GccCalls gcc = call_oracle::ReadGccCalls(Fixture(c.records));
        const call_oracle::InlineTree tree = call_oracle::ReadInlineTree(Fixture(c.elf));
        ASSERT_TRUE(tree.ok) << "readelf printed no DWARF of " << c.elf;
        const GraphEdges graph = Read(c.elf);
        ASSERT_GT(graph.edges.size(), 10u);

        for (const auto& [pair, kinds] : graph.edges) {
            const bool pointerOnly = (kinds & ~kCalx) == 0;
            EXPECT_NE(call_oracle::Explain(gcc, tree, pair.first, pair.second, pointerOnly), "")
                << "edge " << pair.first << " -> " << pair.second << " (kinds 0x" << std::hex << kinds
                << std::dec << ") is neither a call of " << c.records
                << "/*.ci nor an inline nesting readelf shows";
        }
        // Real calls are not lost: each call gcc records between two
        // functions of the graph is an edge, from the caller or from code
        // the DWARF says is inlined into it.
        for (const auto& [s, t] : gcc.calls) {
            if (!graph.functions.count(s) || !graph.functions.count(t)) continue;
            bool found = graph.edges.count({s, t}) != 0;
            for (const auto& [function, inlined] : tree.inlinedInto)
                if (function == s && graph.edges.count({inlined, t})) found = true;
            EXPECT_TRUE(found) << "gcc records " << s << " -> " << t << ", the graph has no edge for it";
        }
        // The recursive functions are exactly gcc's self-callers.
        std::set<std::string> expected;
        for (const std::string& f : gcc.SelfCallers())
            if (graph.functions.count(f)) expected.insert(f);
        EXPECT_EQ(graph.selfCallers, expected) << "recursive functions against gcc's self-calls";
        EXPECT_EQ(expected, c.recursive) << c.records << "/*.ci: the functions gcc records calling themselves";
    }
}

TEST_F(CallEdges, AbsoluteAndRelativeSourcePathsGiveTheSameGraph) {
    const GraphEdges abs = Read("edges/abs/edges.elf");
    const GraphEdges rel = Read("edges/rel/edges.elf");
    EXPECT_EQ(abs.functions, rel.functions);
    EXPECT_EQ(abs.selfCallers, rel.selfCallers);
    std::ostringstream onlyAbs, onlyRel;
    for (const auto& [pair, kinds] : abs.edges) {
        auto it = rel.edges.find(pair);
        if (it == rel.edges.end() || it->second != kinds)
            onlyAbs << " " << pair.first << "->" << pair.second << "(0x" << std::hex << kinds << std::dec
                    << ")";
    }
    for (const auto& [pair, kinds] : rel.edges) {
        auto it = abs.edges.find(pair);
        if (it == abs.edges.end() || it->second != kinds)
            onlyRel << " " << pair.first << "->" << pair.second << "(0x" << std::hex << kinds << std::dec
                    << ")";
    }
    EXPECT_EQ(onlyAbs.str(), "") << "edges of the absolute-path build only";
    EXPECT_EQ(onlyRel.str(), "") << "edges of the relative-path build only";
}

}  // namespace

// gcc splits a function into a head and an out-of-line tail (f.part.0); the
// tail's call of f is f calling itself in the source (SQLite's
// sqlite3ExprCompare.part.0 -> sqlite3ExprCompare), the head's call of its
// own tail is no recursion (sqlite3OomFault -> sqlite3OomFault.part.0).
TEST(CloneCalls, ATailCallingItsFunctionIsItsRecursionAndTheHeadCallingItsTailIsNot) {
    struct Case {
        const char* caller;
        const char* callee;
        bool recursion;
    };
    const Case cases[] = {
        {"cmp.part.0", "cmp", true},          {"cmp.isra.0", "cmp", true},
        {"cmp.constprop.0.isra.0", "cmp", true}, {"cmp", "cmp.part.0", false},
        {"cmp", "cmp", false},                {"cmpx.part.0", "cmp", false},
        {"cmp.part.0", "cmp.part.0", false},  {"cmp.1", "cmp", false},
    };
    for (const Case& c : cases) {
        CGraphNode caller, callee;
        caller.nameId = CZpProgram::GetOrAddNameId(c.caller);
        callee.nameId = CZpProgram::GetOrAddNameId(c.callee);
        EXPECT_EQ(IsCloneCallingItsFunction(caller, callee), c.recursion) << c.caller << " -> " << c.callee;
    }
}
