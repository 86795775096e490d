// The largest stack chains against a plain enumeration of the chains, on
// generated graphs and on a real object, and the request handling.
#include <QApplication>
#include <QLocale>
#include <QObject>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <set>
#include <regex>
#include <functional>
#include <fstream>
#include <filesystem>
#include <random>
#include <thread>

#include "callgraph/callgraph_table.h"
#include "core/zep_payload.h"
#include "callgraph/whole_program_stack_paths.h"
#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/zep_messages.h"
#include "project/project_manager.h"
#include "core/zep_notify_id.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "real_build_fixture.h"
#include "callgraph/relation_kinds.h"

namespace {

bool IsChainLink(const CGraphNode* from, const NodeLink& l) {
    return l.node && l.node != from && l.node->IsFunctionKind() && !(l.flags & NodeLink::kReferenceOnly);
}

// Every chain as the calculation defines it: from a function whose callers
// only refer to it, down to a callee without self-call and without function
// callee, or to the first callee already on the chain (its frame counted
// again). A step that calls out of line adds the callee's frame; one into an
// inlined instance adds nothing. With call sites, code calls out of line
// where a site says the caller's code makes the call in the frame it runs
// in (its own, or its host's where it is inlined); without, a step that is
// a call anywhere is one. A chain whose steps can be taken more than one
// way counts the way that adds most; chains of the same functions entered
// with bytes are one.
struct Walked {
    std::int32_t total = -1;
    std::vector<const CGraphNode*> signature;
};
using ById = std::map<std::vector<const CGraphNode*>, Walked>;
void Enumerate(const CGraphAttribute& g, std::vector<const CGraphNode*>& path, const CGraphNode* host,
               std::vector<const CGraphNode*>& signature, std::int32_t sum, ById& chains) {
    constexpr std::uint32_t kNesting = 0x200 | 0x400, kCalls = kCall | kCalb | kCalx | 0x800;
    auto callsOutOfLine = [](const CEdge* e) {
        const std::uint32_t k = e ? e->kinds : 0;
        return (k & kCalls) || !(k & kNesting);
    };
    const CGraphNode* node = path.back();
    for (const NodeLink& l : node->callees) {
        if (!IsChainLink(node, l)) continue;
        const CGraphNode* c = l.node;
        const CEdge* e = g.FindEdge(node->key, c->key);
        const bool sites = !g.callSites.empty();
        const bool outOfLine =
            callsOutOfLine(e) && (!sites || g.callSites.count({(host ? host : node)->key, node->key, c->key}));
        const bool inlined = sites ? e && (e->kinds & kNesting) : !outOfLine;
        const bool closes = std::find(path.begin(), path.end(), c) != path.end();
        for (const bool out : {true, false}) {
            if (out ? !outOfLine : !inlined || (closes && outOfLine)) continue;
            const std::int32_t bytes = closes || out ? std::max(c->stackSize, 0) : 0;
            const std::int32_t total = sum + bytes;
            if (bytes) signature.push_back(c);
            bool end = closes;
            if (!end) {
                end = true;
                for (const NodeLink& m : c->callees) end = end && m.node != c && !IsChainLink(c, m);
            }
            path.push_back(c);
            if (end) {
                Walked& w = chains[path];
                if (total > w.total) w = {total, signature};
            } else {
                Enumerate(g, path, out ? nullptr : host ? host : node, signature, total, chains);
            }
            path.pop_back();
            if (bytes) signature.pop_back();
        }
    }
}

std::vector<std::int32_t> BruteForceTop(const CGraphAttribute& g, std::size_t n) {
    ById walked;
    for (const auto& [k, node] : g.nodes) {
        if (!node->IsFunctionKind()) continue;
        bool root = true;
        for (const NodeLink& l : node->callers) root = root && (l.flags & NodeLink::kReferenceOnly);
        if (!root) continue;
        std::vector<const CGraphNode*> path{node.get()}, signature{node.get()};
        Enumerate(g, path, nullptr, signature, std::max(node->stackSize, 0), walked);
    }
    std::map<std::vector<const CGraphNode*>, std::int32_t> chains;
    for (const auto& [ids, w] : walked) chains[w.signature] = w.total;
    std::vector<std::int32_t> totals;
    for (const auto& [signature, total] : chains) totals.push_back(total);
    std::sort(totals.rbegin(), totals.rend());
    if (totals.size() > n) totals.resize(n);
    return totals;
}

void ExpectMatchesBruteForce(StackPathCalculation& calc, std::size_t n, const std::string& what) {
    ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0) << what;
    const std::vector<std::int32_t> want = BruteForceTop(*calc.graph, n);
    std::vector<std::int32_t> got;
    for (const CallStackPath& p : calc.results) {
        got.push_back(p.total);
        std::int32_t sum = 0;
        for (std::int32_t b : ChainStepBytes(*calc.graph, p.ids)) sum += b;
        EXPECT_EQ(sum, p.total) << what;
        ASSERT_GE(p.ids.size(), 2u) << what;
    }
    EXPECT_EQ(got, want) << what;
}

class StackPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ProjectManager::Instance().Clear();
        Keep(5);
        calc.graph = &g;
    }
    void TearDown() override { ProjectManager::Instance().Clear(); }
    static void Keep(int n) {
        ProjectManager::Instance().SetOptionForTest(opt::kStackPathCount, QString::number(n));
    }
    CGraphNode* N(std::uint64_t k, std::int32_t stack, std::int32_t kind = 0) {
        CGraphNode* n = g.newNode(k);
        n->kind = kind;
        n->stackSize = stack;
        return n;
    }
    void E(std::uint64_t a, std::uint64_t b, std::uint32_t kinds = kCall) { g.addEdge(a, b, kinds, true, 0); }
    std::vector<std::vector<std::uint64_t>> Chains() {
        std::vector<std::vector<std::uint64_t>> out;
        for (const CallStackPath& p : calc.results) out.push_back(p.ids);
        return out;
    }
    CGraphAttribute g;
    StackPathCalculation calc;
};

TEST_F(StackPaths, GeneratedGraphsAgreeWithEnumeration) {
    std::mt19937 random(59);
    int compared = 0;
    for (int round = 0; round < 200; ++round) {
        g.Clear();
        const int nodes = 3 + static_cast<int>(random() % 8);
        for (int k = 1; k <= nodes; ++k)
            N(static_cast<std::uint64_t>(k), static_cast<std::int32_t>(random() % 50), random() % 6 == 0 ? 1 : 0);
        const int edges = static_cast<int>(random() % (2 * nodes + 1));
        for (int e = 0; e < edges; ++e) {
            const std::uint64_t a = 1 + random() % nodes, b = 1 + random() % nodes;
            if (g.FindNode(a)->kind != 0) continue;
            // Some steps only inlined (CALI, CAII), some inlined and called,
            // some calls from inlined code (CALM).
            const unsigned pick = random() % 10;
            E(a, b, pick < 2 ? kRef : pick < 4 ? 0x200u : pick == 4 ? 0x400u : pick == 5 ? (0x200u | kCall)
                    : pick == 6 ? (0x400u | kCall) : pick == 7 ? 0x800u : kCall);
        }
        // Half the graphs say who makes each call: a few of every triple.
        if (round % 2)
            for (int a = 1; a <= nodes; ++a)
                for (int b = 1; b <= nodes; ++b)
                    for (int c = 1; c <= nodes; ++c)
                        if (random() % 3 == 0) g.callSites.insert({std::uint64_t(a), std::uint64_t(b), std::uint64_t(c)});
        const std::size_t keep = 1 + random() % 6;
        Keep(static_cast<int>(keep));
        ExpectMatchesBruteForce(calc, keep, "round " + std::to_string(round));
        compared += calc.results.empty() ? 0 : 1;
    }
    EXPECT_GT(compared, 100);
}

TEST_F(StackPaths, ChainShapes) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
        std::vector<std::vector<std::uint64_t>> chains;
    } cases[] = {
        {"a cycle ends at the repeated node", {{1, 2}, {2, 3}, {3, 2}}, {{1, 2, 3, 2}}},
        {"a self-only callee ends no chain", {{1, 2}, {2, 2}, {1, 3}}, {{1, 3}}},
        {"a self-call beside other callees", {{1, 2}, {2, 2}, {2, 3}}, {{1, 2, 3}}},
        {"a lone starting function is no chain", {}, {}},
        {"everything called: no starting function", {{1, 2}, {2, 1}}, {}},
        {"a reference neither starts nor ends a chain", {{1, 2}, {4, 1}, {2, 5}}, {{1, 2, 5}}},
        {"a variable callee is no chain end", {{1, 2}, {2, 6}}, {{1, 2}}},
    };
    for (const Case& c : cases) {
        g.Clear();
        for (std::uint64_t k = 1; k <= 5; ++k) N(k, static_cast<std::int32_t>(10 * k));
        N(6, 7, 1);
        for (auto [a, b] : c.edges) E(a, b, a == 4 && b == 1 ? kRef : kCall);
        if (c.edges.empty()) {
            g.Clear();
            N(1, 10);
        }
        ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0) << c.what;
        auto chains = Chains();
        std::sort(chains.begin(), chains.end());
        auto want = c.chains;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(chains, want) << c.what;
    }
    // The cycle counts the repeated node twice.
    g.Clear();
    for (std::uint64_t k = 1; k <= 3; ++k) N(k, static_cast<std::int32_t>(10 * k));
    E(1, 2);
    E(2, 3);
    E(3, 2);
    calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
    ASSERT_EQ(calc.results.size(), 1u);
    EXPECT_EQ(calc.results[0].total, 10 + 20 + 30 + 20);
}

// Frames 10, 20, 30, 40 for nodes 1 to 4; the kinds of each step decide
// what it costs.
TEST_F(StackPaths, InlinedStepsCostNothingAndZeroByteVariantsAreOneChain) {
    constexpr std::uint32_t kCalm = 0x800;
    struct Step {
        std::uint64_t a, b;
        std::uint32_t kinds;
    };
    const struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>> chains;
    } cases[] = {
        {"an inlined callee adds nothing, its out-of-line callee its frame",
         {{1, 2, kCali}, {2, 3, kCall}}, {{40, {1, 2, 3}}}},
        {"what inlined code calls (CALM) counts its frame", {{1, 2, kCali}, {2, 3, kCalm}}, {{40, {1, 2, 3}}}},
        {"nested inlining adds nothing either", {{1, 2, kCali}, {2, 3, kCaii}}, {{10, {1, 2, 3}}}},
        {"inlined at one place, called at another: the call counts",
         {{1, 2, kCali | kCall}, {2, 3, kCall}}, {{60, {1, 2, 3}}}},
        {"a tail call counts as today", {{1, 2, kCalb}}, {{30, {1, 2}}}},
        {"a chain back to a function counts its frame again, whatever names the step",
         {{1, 2, kCall}, {2, 3, kCall}, {3, 2, kCali}}, {{80, {1, 2, 3, 2}}}},
        {"chains that differ by steps of no bytes are one, named by the fewer steps",
         {{1, 2, kCali}, {2, 3, kCall}, {1, 3, kCall}}, {{40, {1, 3}}}},
        {"two ways through other functions stay two",
         {{1, 2, kCall}, {2, 4, kCall}, {1, 3, kCall}, {3, 4, kCall}}, {{70, {1, 2, 4}}, {80, {1, 3, 4}}}},
    };
    for (const Case& c : cases) {
        g.Clear();
        for (std::uint64_t k = 1; k <= 4; ++k) N(k, static_cast<std::int32_t>(10 * k));
        for (const Step& st : c.steps) E(st.a, st.b, st.kinds);
        ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0) << c.what;
        std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>> got;
        for (const CallStackPath& p : calc.results) got.emplace_back(p.total, p.ids);
        std::sort(got.begin(), got.end());
        auto want = c.chains;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
        for (const CallStackPath& p : calc.results) {
            std::int32_t sum = 0;
            for (std::int32_t b : ChainStepBytes(g, p.ids)) sum += b;
            EXPECT_EQ(sum, p.total) << c.what << ": the steps' bytes the views show";
        }
        EXPECT_TRUE(calc.Outcome().complete) << c.what;
    }
}

// With the library's call sites the graph says whose code makes each call:
// the host's own code (H, H, C) or code inlined into it (H, B, C). Frames 10,
// 20, 30, 40 for nodes 1 to 4; 1 inlines 2 at one place and calls it at
// another (CALI and CALL on one edge).
TEST_F(StackPaths, StepsFollowTheCallSites) {
    using Site = CGraphAttribute::CallSite;
    const struct Case {
        const char* what;
        std::vector<Site> sites;
        std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>> chains;
    } cases[] = {
        {"the inlined 2 calls 3 from 1's frame: 2 adds nothing", {{1, 2, 3}}, {{40, {1, 2, 3}}}},
        {"1 calls 2 out of line, whose own code calls 3: 2's frame counts", {{1, 1, 2}, {2, 2, 3}}, {{60, {1, 2, 3}}}},
        {"both: the chain counts the way that adds most", {{1, 1, 2}, {2, 2, 3}, {1, 2, 3}}, {{60, {1, 2, 3}}}},
        {"2's own code calls 3, but 1 holds 2 only inlined: no chain through 2's copy", {{2, 2, 3}}, {}},
        {"the inlined 2 calls 4 in 1, its own copy calls 3", {{1, 1, 2}, {2, 2, 3}, {1, 2, 4}},
         {{60, {1, 2, 3}}, {50, {1, 2, 4}}}},
    };
    for (const Case& c : cases) {
        g.Clear();
        for (std::uint64_t k = 1; k <= 4; ++k) N(k, static_cast<std::int32_t>(10 * k));
        E(1, 2, kCali | kCall);
        E(2, 3, kCall);
        E(2, 4, kCall);
        g.callSites.insert(c.sites.begin(), c.sites.end());
        g.callSites.insert(Site{9, 9, 9});  // the graph has sites, if none of these
        ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0) << c.what;
        std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>> got;
        for (const CallStackPath& p : calc.results) got.emplace_back(p.total, p.ids);
        std::sort(got.begin(), got.end());
        auto want = c.chains;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
        for (const CallStackPath& p : calc.results) {
            std::int32_t sum = 0;
            for (std::int32_t b : ChainStepBytes(g, p.ids)) sum += b;
            EXPECT_EQ(sum, p.total) << c.what;
        }
    }
}

// 1 calls 2 and 3, which call each other; 2 calls the heavy 4. A DFS that
// takes 2 first (the walk's order: the larger frame) keeps 2 -> 3 and drops
// 3 -> 2 as its back edge, so its longest chain is 1 -> 2 -> 4;
// 1 -> 3 -> 2 -> 4 is deeper. With no budget
// left for the walk, the first lower bound alone has to find it.
TEST_F(StackPaths, TheFirstBoundTriesMoreThanOneDfsOrder) {
    N(1, 1);
    N(2, 20);
    N(3, 10);
    N(4, 1000);
    E(1, 2);
    E(1, 3);
    E(2, 3);
    E(3, 2);
    E(2, 4);
    calc.SetLinkBudget(2);  // one visit for each pass
    ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    EXPECT_TRUE(calc.BudgetSpent());
    ASSERT_FALSE(calc.results.empty());
    EXPECT_EQ(calc.results.front().ids, (std::vector<std::uint64_t>{1, 3, 2, 4}));
    EXPECT_EQ(calc.results.front().total, 1031);
    EXPECT_EQ(calc.Outcome().longestAcyclic, 1031);
}

// A ladder of mutually calling pairs: each pair is left only from x, so the
// largest chain enters each pair at y (r, y, x, next r). A DFS order gets
// that only where it meets y before x from r, and the pairs list their
// calls in alternating orders, so no order of the walk's or a few random
// ones gets all twelve; improving the best chain of an order, a step at a
// time, does. No budget is left to the walk itself.
TEST_F(StackPaths, TheBestChainOfAnOrderIsImprovedStepByStep) {
    constexpr std::uint64_t pairs = 12;
    auto r = [](std::uint64_t i) { return 1 + 3 * i; };
    auto x = [](std::uint64_t i) { return 2 + 3 * i; };
    auto y = [](std::uint64_t i) { return 3 + 3 * i; };
    const std::uint64_t end = r(pairs);
    for (std::uint64_t i = 0; i < pairs; ++i) {
        N(r(i), 1);
        N(x(i), 1);
        N(y(i), 1);
    }
    N(end, 2);  // above the frame a chain ending on x again counts
    for (std::uint64_t i = 0; i < pairs; ++i) {
        if (i % 2) {
            E(r(i), y(i));
            E(r(i), x(i));
        } else {
            E(r(i), x(i));
            E(r(i), y(i));
        }
        E(x(i), y(i));
        E(y(i), x(i));
        E(x(i), r(i + 1));
    }
    calc.SetLinkBudget(2);  // one visit for each pass
    ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    EXPECT_TRUE(calc.BudgetSpent());
    ASSERT_FALSE(calc.results.empty());
    std::vector<std::uint64_t> best;
    for (std::uint64_t i = 0; i < pairs; ++i)
        for (std::uint64_t k : {r(i), y(i), x(i)}) best.push_back(k);
    best.push_back(end);
    EXPECT_EQ(calc.results.front().ids, best);
    EXPECT_EQ(calc.results.front().total, static_cast<std::int32_t>(3 * pairs + 2));
    // The walk with a budget to finish agrees.
    calc.SetLinkBudget(0);
    ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    EXPECT_TRUE(calc.Outcome().complete);
    EXPECT_EQ(calc.results.front().total, static_cast<std::int32_t>(3 * pairs + 2));
}

// Stopped at its budget the search still lists the longest chain without
// back edges, and its outcome says the list may not hold the worst case.
TEST_F(StackPaths, BudgetSpentKeepsTheAcyclicChainAndSaysSo) {
    for (std::uint64_t k = 1; k <= 8; ++k) N(k, static_cast<std::int32_t>(k));
    for (std::uint64_t a = 2; a <= 7; ++a)
        for (std::uint64_t b = 2; b <= 7; ++b)
            if (a != b) E(a, b);
    E(1, 2);
    E(7, 8);
    calc.SetLinkBudget(3);
    ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    EXPECT_TRUE(calc.BudgetSpent());
    ASSERT_FALSE(calc.results.empty());
    const StackSearchOutcome& o = calc.Outcome();
    EXPECT_FALSE(o.complete);
    EXPECT_EQ(o.largestFound, calc.results.front().total);
    EXPECT_GE(o.largestFound, o.longestAcyclic);
    EXPECT_GE(o.upperBound, o.largestFound);
    EXPECT_EQ(LastStackSearchOutcome().upperBound, o.upperBound);
    const QString note = StackSearchNote(o);
    // In the pane's language, the bound and the figures in it.
    EXPECT_TRUE(note.startsWith(QStringLiteral("探索は上限（3 リンク）で打ち切りました。最大のパスが含まれていない可能性があります")))
        << note.toStdString();
    EXPECT_TRUE(note.contains(QLocale().toString(qlonglong(o.upperBound)))) << note.toStdString();
    calc.SetLinkBudget(0);
    ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    EXPECT_TRUE(calc.Outcome().complete);
    EXPECT_TRUE(StackSearchNote(calc.Outcome()).isEmpty());
    // 1, then 2..7 in some order, then 8 closes nothing: all frames once.
    EXPECT_EQ(calc.results.front().total, 36);
}

TEST_F(StackPaths, CountOrderAndCancel) {
    N(1, 1);
    for (std::uint64_t k = 2; k <= 7; ++k) {
        N(k, 5);
        E(1, k);
    }
    Keep(3);
    calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
    // Three of the six equal chains, each once.
    std::vector<std::vector<std::uint64_t>> three = Chains();
    ASSERT_EQ(three.size(), 3u);
    std::sort(three.begin(), three.end());
    EXPECT_EQ(std::unique(three.begin(), three.end()), three.end());
    for (const CallStackPath& p : calc.results) EXPECT_EQ(p.total, 6);

    Keep(0);
    calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
    EXPECT_TRUE(calc.results.empty());

    Keep(3);
    ZepEvent cancel;
    cancel.SetEvent();
    EXPECT_EQ(calc.ThreadEntry_CalcStackPathAll(&cancel, nullptr), 1);
    calc.hasTable = false;
    EXPECT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    EXPECT_TRUE(calc.results.empty());
    calc.hasTable = true;
    calc.graph = nullptr;
    EXPECT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    EXPECT_TRUE(calc.results.empty());
}

TEST_F(StackPaths, JoinMemoAfterASeparator) {
    // 1 -> 3, 2 -> 3, 3 -> 4: node 3 has two callers.
    for (std::uint64_t k = 1; k <= 4; ++k) N(k, static_cast<std::int32_t>(k));
    E(1, 3);
    E(2, 3);
    E(3, 4);
    ProjectManager::Instance().SetOptionForTest(opt::kLogBufferLines, "19992");
    calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
    ASSERT_EQ(calc.results.size(), 4u);
    EXPECT_EQ(calc.results[0].ids, (std::vector<std::uint64_t>{2, 3, 4}));
    EXPECT_EQ(calc.results[0].total, 2 + 3 + 4) << "2 -> 3 -> 4: the sum of the frames, the last one included";
    EXPECT_EQ(calc.results[1].ids, (std::vector<std::uint64_t>{1, 3, 4}));
    EXPECT_EQ(calc.results[1].total, 1 + 3 + 4) << "1 -> 3 -> 4: the sum of the frames, the last one included";
    EXPECT_EQ(calc.results[2], CallStackPath());
    EXPECT_EQ(calc.results[3].ids, (std::vector<std::uint64_t>{3, 4}));  // once, though met twice
    EXPECT_EQ(calc.results[3].total, 7);
    ProjectManager::Instance().SetOptionForTest(opt::kLogBufferLines, "0");
    calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
    EXPECT_EQ(calc.results.size(), 2u);
}

TEST_F(StackPaths, DeepChain) {
    constexpr std::uint64_t depth = 100000;
    for (std::uint64_t k = 1; k <= depth; ++k) N(k, 1);
    for (std::uint64_t k = 1; k < depth; ++k) E(k, k + 1);
    calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr);
    ASSERT_EQ(calc.results.size(), 1u);
    EXPECT_EQ(calc.results[0].total, static_cast<std::int32_t>(depth));
    EXPECT_EQ(calc.results[0].ids.size(), depth);
}

// Thousands of starting functions into a clique of mutually calling
// functions: far too many chains to walk them all. The walk ends at its link
// budget with real chains, the largest first, or at a Cancel from the GUI.
TEST_F(StackPaths, CyclesAndThousandsOfRootsEndAtTheBudgetOrCancel) {
    constexpr std::uint64_t kClique = 13, kRoots = 3000;
    for (std::uint64_t k = 1; k <= kClique; ++k) N(k, static_cast<std::int32_t>(8 * k));
    for (std::uint64_t a = 1; a <= kClique; ++a)
        for (std::uint64_t b = 1; b <= kClique; ++b)
            if (a != b) E(a, b);
    // Two heavy functions that only node 1 calls and that only call it back:
    // no chain holds both, so no chain reaches the bound and cuts the walk.
    for (std::uint64_t h : {100u, 101u}) {
        N(h, 500);
        E(1, h);
        E(h, 1);
    }
    for (std::uint64_t r = 0; r < kRoots; ++r) {
        N(1000 + r, static_cast<std::int32_t>(r % 7));
        E(1000 + r, 1 + r % kClique);
    }
    Keep(20);
    calc.SetLinkBudget(300000);
    ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    EXPECT_TRUE(calc.BudgetSpent());
    ASSERT_EQ(calc.results.size(), 20u);
    std::int32_t cliqueSum = 0;
    for (std::uint64_t k = 1; k <= kClique; ++k) cliqueSum += static_cast<std::int32_t>(8 * k);
    for (std::size_t i = 0; i < calc.results.size(); ++i) {
        const CallStackPath& p = calc.results[i];
        if (i) EXPECT_LE(p.total, calc.results[i - 1].total);
        std::int32_t sum = 0;
        for (std::size_t k = 0; k < p.ids.size(); ++k) {
            sum += g.FindNode(p.ids[k])->stackSize;
            if (k) EXPECT_TRUE(g.FindNode(p.ids[k - 1])->callees.size() > 0 &&
                               std::any_of(g.FindNode(p.ids[k - 1])->callees.begin(),
                                           g.FindNode(p.ids[k - 1])->callees.end(),
                                           [&](const NodeLink& l) { return l.node && l.node->key == p.ids[k]; }));
        }
        EXPECT_EQ(sum, p.total);
        // A chain closes its cycle at the end: the last node is met twice.
        EXPECT_NE(std::find(p.ids.begin(), p.ids.end() - 1, p.ids.back()), p.ids.end() - 1);
    }
    // The most promising ways first: the largest chain runs through the
    // whole clique at least, its largest frame taken twice.
    EXPECT_GE(calc.results.front().total, 6 + cliqueSum + 8 * 13);

    // Without a budget only Cancel ends it; what it found is not handed on.
    calc.SetLinkBudget(0);
    ZepEvent cancel;
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.SetEvent();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(calc.ThreadEntry_CalcStackPathAll(&cancel, nullptr), 1);
    user.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(calc.BudgetSpent());
}

// The stack path window: answers 1298 with the chains it holds.
class HeldChains : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t l, std::intptr_t* result) override {
        if (message != ZEP_WM_STACK_TOP_PATHS) return false;
        auto* out = reinterpret_cast<std::vector<CallStackPath>*>(l);
        *out = held;
        *result = static_cast<std::intptr_t>(held.size());
        ++asked;
        return true;
    }
    std::vector<CallStackPath> held;
    int asked = 0;
};

class ComputedProbe : public ZEPObserver {
public:
    ComputedProbe() : ZEPObserver(ZEP_OBSERVER_STACK_PATH) {}
    ~ComputedProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_STACK_PATH_COMPUTED) sent.push_back(ZepPayload<ZEP_NOTIFY_STACK_PATH_COMPUTED>(payload));
    }
    std::vector<std::vector<CallStackPath>> sent;
};

TEST_F(StackPaths, RequestsUseTheWindowsChainsOrCalculate) {
    if (QCoreApplication::instance() && !qobject_cast<QApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs a process of its own with widgets (ctest runs each test so)";
    static int argc = 1;
    static char name[] = "app_callgraph_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    N(1, 4);
    N(2, 6);
    E(1, 2);
    Keep(2);
    HeldChains window;
    ComputedProbe probe;
    window.held = {{9, {7, 8}}, {3, {7, 9}}};
    calc.HandleRequest(&window, nullptr);
    EXPECT_EQ(window.asked, 1);
    ASSERT_EQ(probe.sent.size(), 1u);
    EXPECT_EQ(probe.sent[0], window.held);  // exactly N held: no calculation

    window.held.resize(1);
    calc.HandleRequest(&window, nullptr);
    ASSERT_EQ(probe.sent.size(), 2u);
    EXPECT_EQ(probe.sent[1], (std::vector<CallStackPath>{{10, {1, 2}}}));
    {
        std::lock_guard<std::mutex> lock(g_strProgressTextLock);
        EXPECT_EQ(g_strProgressText, QStringLiteral("最大スタック消費量検索中 1/1"));
    }

    Keep(0);
    calc.HandleRequest(nullptr, nullptr);
    EXPECT_EQ(probe.sent.size(), 2u);  // nothing found, nothing sent

    // A search that would not end: the user's Cancel in the progress dialog
    // stops it, and nothing is handed on.
    g.Clear();
    for (std::uint64_t k = 1; k <= 14; ++k) N(k, static_cast<std::int32_t>(k));
    for (std::uint64_t a = 1; a <= 14; ++a)
        for (std::uint64_t b = 1; b <= 14; ++b)
            if (a != b) E(a, b);
    for (std::uint64_t h : {100u, 101u}) {
        N(h, 500);
        E(1, h);
        E(h, 1);
    }
    N(50, 1);
    E(50, 1);
    Keep(5);
    calc.SetLinkBudget(0);
    bool clicked = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* d = qobject_cast<CProgressDialog*>(QApplication::activeModalWidget());
        if (!d || clicked || !d->CancelButton() || !d->CancelButton()->isEnabled()) return;
        clicked = true;
        d->CancelButton()->click();
    });
    user.start(200);
    const auto start = std::chrono::steady_clock::now();
    calc.HandleRequest(&window, nullptr);
    user.stop();
    EXPECT_TRUE(clicked);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(probe.sent.size(), 2u);
    SetMessageBoxHook({});
}

class StackPathsOfObject : public RealBuild {};

TEST_F(StackPathsOfObject, AgreesWithEnumeration) {
    ProjectMode = ZEP_MODE_ANALYZE;
    Open("x86_64/c-O0.elf");
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    int stacks = 0;
    for (auto& [k, n] : table->MainGraph()->nodes) stacks += n->stackSize > 0;
    ASSERT_GT(stacks, 5);
    StackPathCalculation calc;
    calc.graph = table->MainGraph();
    ProjectManager::Instance().SetOptionForTest(opt::kStackPathCount, "8");
    ExpectMatchesBruteForce(calc, 8, "c-O0");
    EXPECT_EQ(calc.results.size(), 8u);
}

// gcc's records of a program with clones kept apart: each function's .su
// frame and its direct calls, by name. gcc spells a clone's isra and
// constprop suffixes without the numbers the symbol table gives them
// (copy_pair.isra against copy_pair.isra.0).
struct GccStackRecords {
    std::map<std::string, std::int64_t> frames;
    std::set<std::pair<std::string, std::string>> calls;
};
std::string GccSpelling(const std::string& name) {
    static const std::regex numbered(R"re(\.(isra|constprop)\.[0-9]+)re");
    return std::regex_replace(name, numbered, ".$1");
}
GccStackRecords ReadGccStackRecords(const std::string& folder) {
    GccStackRecords r;
    const std::regex node(R"re(node: \{ title: "([^"]*)" label: "([^"\\]*))re");
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)")re");
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, std::string>> titled;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path());
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (e.path().extension() == ".ci") {
                if (std::regex_search(line, m, node)) names[m[1]] = m[2];
                else if (std::regex_search(line, m, edge)) titled.emplace_back(m[1], m[2]);
            } else if (e.path().extension() == ".su") {
                const auto tab = line.find('\t');
                const auto colon = line.rfind(':', tab);
                if (tab != std::string::npos && colon != std::string::npos)
                    r.frames[line.substr(colon + 1, tab - colon - 1)] = std::stoll(line.substr(tab + 1));
            }
        }
    }
    auto name = [&](const std::string& t) {
        const auto it = names.find(t);
        return it == names.end() ? t : it->second;
    };
    for (const auto& [a, b] : titled) r.calls.emplace(name(a), name(b));
    return r;
}

// A gcc clone is a function of its own, under its symbol-table name, and
// the chains through it count its own .su frame: every total is the sum of
// gcc's frames of the functions the chain enters out of line (a call gcc
// records, from the function or from the one its inlined code sits in; the
// first function; a last one met before), nothing for inlined steps. Where
// gcc's graph has no cycle but self-loops the top is its exact longest path.
TEST_F(StackPathsOfObject, ClonesApartCountTheirOwnGccFrames) {
    struct Case {
        const char* elf;
        const char* records;
    };
    for (const Case& c : {Case{"a64/calls/plain/program.elf", "a64/calls/plain"}, Case{"edges/abs/edges.elf", "edges/abs"}}) {
        SCOPED_TRACE(c.elf);
        const GccStackRecords gcc = ReadGccStackRecords(Fixture(c.records));
        ASSERT_FALSE(gcc.frames.empty());
        ProjectMode = ZEP_MODE_ANALYZE;
        Open(c.elf);
        ASSERT_EQ(table->BuildCallGraph(false), 0);
        StackPathCalculation calc;
        calc.graph = table->MainGraph();
        ProjectManager::Instance().SetOptionForTest(opt::kStackPathCount, "20");
        ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
        ASSERT_FALSE(calc.results.empty());
        auto nameOf = [&](std::uint64_t id) {
            const CGraphNode* n = G().FindNode(id);
            const char* t = n ? CZpProgram::IdToStr(n->nameId, true) : nullptr;
            return GccSpelling(t ? t : "?");
        };
        auto su = [&](const std::string& f) {
            const auto it = gcc.frames.find(f);
            EXPECT_NE(it, gcc.frames.end()) << f << " has no line in gcc's .su";
            return it == gcc.frames.end() ? std::int64_t(0) : it->second;
        };
        bool throughClone = false;
        for (std::size_t row = 0; row < calc.results.size(); ++row) {
            const CallStackPath& p = calc.results[row];
            std::vector<std::string> names;
            for (std::uint64_t id : p.ids) names.push_back(nameOf(id));
            std::int64_t want = su(names[0]);
            std::string holder = names[0];
            for (std::size_t k = 1; k < names.size(); ++k) {
                const bool closes = k + 1 == names.size() && std::count(names.begin(), names.end() - 1, names[k]);
                const bool called = gcc.calls.count({names[k - 1], names[k]}) || gcc.calls.count({holder, names[k]});
                if (called || closes) {
                    want += su(names[k]);
                    holder = names[k];
                }
                throughClone = throughClone || names[k].find(".isra") != std::string::npos ||
                               names[k].find(".part.") != std::string::npos;
            }
            std::string chain;
            for (const std::string& n : names) chain += n + " ";
            EXPECT_EQ(p.total, want) << "row " << row + 1 << ": " << chain;
        }
        EXPECT_TRUE(throughClone) << "no listed chain passes through a clone";
        // The exact longest path over gcc's records (no cycle there but self-loops).
        std::map<std::string, std::int64_t> longest;
        std::function<std::int64_t(const std::string&)> down = [&](const std::string& f) -> std::int64_t {
            if (const auto it = longest.find(f); it != longest.end()) return it->second;
            std::int64_t best = 0;
            for (const auto& [a, b] : gcc.calls)
                if (a == f && b != f && gcc.frames.count(b)) best = std::max(best, down(b));
            return longest[f] = gcc.frames.at(f) + best;
        };
        std::int64_t exact = 0;
        for (const auto& [f, frame] : gcc.frames) exact = std::max(exact, down(f));
        EXPECT_EQ(calc.results.front().total, exact) << "the top against the longest path over gcc's .ci/.su";
        TearDown();
        SetUp();
    }
}

}  // namespace
