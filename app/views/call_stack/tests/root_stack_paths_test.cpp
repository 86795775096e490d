// The call paths through one function: halves in their work files, the join,
// reading a row back, the project copy and the archives.
#include "views/call_stack/root_stack_paths.h"

#include "callgraph/graph_model.h"
#include "platform/atomic_file.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include "callgraph/relation_kinds.h"

namespace fs = std::filesystem;

// Records of the same fields, written by Boost's own vector form: the files
// must read back the same.
struct PlainPathOne {
    std::int32_t a, b, c;
    std::int64_t d;
    template <class Ar>
    void serialize(Ar& ar, unsigned) {
        ar & a & b & c & d;
    }
};
struct PlainPath {
    std::int32_t total;
    std::vector<std::uint64_t> ids;
    template <class Ar>
    void serialize(Ar& ar, unsigned) {
        ar & total & ids;
    }
};

namespace {

std::string Bytes(const fs::path& p) { return platform::ReadFileWhole(p); }

std::vector<std::uint64_t> Ids(const fs::path& p) {
    const std::string b = Bytes(p);
    std::vector<std::uint64_t> out(b.size() / 8);
    std::memcpy(out.data(), b.data(), out.size() * 8);
    return out;
}

class StackPathFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/stack_paths_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        search.graph = &g;
        search.log = [this](const std::string& line) { logged.push_back(line); };
    }
    void TearDown() override {
        chmod(dir_.c_str(), 0700);
        fs::remove_all(dir_);
    }
    CGraphNode* N(std::uint64_t key, std::int32_t stack, std::int32_t kind = 0) {
        CGraphNode* n = g.newNode(key);
        n->kind = kind;
        n->stackSize = stack;
        return n;
    }
    void E(std::uint64_t from, std::uint64_t to, std::uint32_t kinds = kCall, std::uint8_t build = 0) {
        g.addEdge(from, to, kinds, true, build);
    }
    int Make(std::uint64_t root) {
        search.root = g.FindNode(root);
        return search.MakePathList(dir_ / "T");
    }
    std::vector<std::vector<std::uint64_t>> Rows() {
        std::vector<std::vector<std::uint64_t>> out;
        for (std::size_t r = 0; r < search.list.size(); ++r) {
            CallStackPath p;
            EXPECT_TRUE(search.GetPathNodes(r, p));
            out.push_back(p.ids);
        }
        return out;
    }
    fs::path dir_;
    CGraphAttribute g;
    StackPathSearch search;
    std::vector<std::string> logged;
};

enum : std::uint64_t { A = 1, R = 2, B = 3, C = 4, V = 5 };

TEST_F(StackPathFiles, HalvesJoinedIntoPaths) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        std::vector<std::vector<std::uint64_t>> rows;
        std::vector<std::pair<int, int>> sums;  // stackSum, nodeSum
        std::vector<int> nextTakes;
    } cases[] = {
        {"a root alone", {}, {{R}}, {{10, 1}}, {-1}},
        {"caller and callee", {{A, R}, {R, B}}, {{A, R, B}}, {{60, 3}}, {-1}},
        {"a recursion through the root", {{R, B}, {B, R}}, {{R, B, R}}, {{50, 3}}, {0}},
        {"a cycle beside a caller", {{C, R}, {R, A}, {A, R}}, {{C, R, A, R}, {R, A, R}}, {{41, 4}, {40, 3}}, {2, 0}},
        {"callers only", {{A, R}, {C, R}}, {{A, R}, {C, R}}, {{30, 2}, {11, 2}}, {-1, -1}},
        {"callees only", {{R, A}, {R, C}}, {{R, A}, {R, C}}, {{30, 2}, {11, 2}}, {-1, -1}},
    };
    for (const Case& c : cases) {
        g.Clear();
        N(A, 20), N(R, 10), N(B, 30), N(C, 1);
        for (auto [from, to] : c.calls) E(from, to);
        ASSERT_EQ(Make(R), 1) << c.what;
        EXPECT_EQ(Rows(), c.rows) << c.what;
        std::vector<std::pair<int, int>> sums;
        std::vector<int> takes;
        for (const auto& e : search.list) sums.emplace_back(e.stackSum, e.nodeSum), takes.push_back(e.nextTake);
        EXPECT_EQ(sums, c.sums) << c.what;
        EXPECT_EQ(takes, c.nextTakes) << c.what;
        for (const auto& e : search.list) EXPECT_EQ(e.prevTake, -1) << c.what;
    }
}

TEST_F(StackPathFiles, ManyPathsInOrderOfTheirSums) {
    // 100 callers x 60 callees through root 1, stack sizes of a few values:
    // largest sum first, equal sums in the order of their halves.
    N(1, 5);
    for (std::uint64_t i = 0; i < 100; ++i) N(100 + i, std::int32_t(i % 7)), E(100 + i, 1);
    for (std::uint64_t j = 0; j < 60; ++j) N(300 + j, std::int32_t(j % 5) * 3), E(1, 300 + j);
    ASSERT_EQ(Make(1), 1);
    ASSERT_EQ(search.list.size(), 6000u);
    std::set<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t r = 0; r < search.list.size(); ++r) {
        const CallStackUseFile_Both& e = search.list[r];
        const std::int32_t caller = search.prev.index[std::size_t(e.prevIndex)].stackTotal;
        const std::int32_t callee = search.next.index[std::size_t(e.nextIndex)].stackTotal;
        EXPECT_EQ(e.stackSum, caller + callee - 5);
        pairs.insert({e.prevIndex, e.nextIndex});
        if (r == 0) continue;
        const CallStackUseFile_Both& b = search.list[r - 1];
        ASSERT_TRUE(b.stackSum > e.stackSum ||
                    (b.stackSum == e.stackSum && std::pair(b.prevIndex, b.nextIndex) < std::pair(e.prevIndex, e.nextIndex)))
            << r;
    }
    EXPECT_EQ(pairs.size(), 6000u);
}

TEST_F(StackPathFiles, HalvesAsTheFilesHoldThem) {
    N(A, 20), N(R, 10), N(B, 30);
    E(A, R), E(R, B);
    ASSERT_EQ(Make(R), 1);
    ASSERT_EQ(search.prev.index.size(), 1u);
    EXPECT_EQ(search.prev.index[0], (StackUseFile_PathOne{0, 30, 2, 0}));
    EXPECT_EQ(search.next.index[0], (StackUseFile_PathOne{0, 40, 2, 0}));
    EXPECT_EQ(Ids(dir_ / "T/0.stackpath_prev"), (std::vector<std::uint64_t>{A, R}));
    EXPECT_EQ(Ids(dir_ / "T/0.stackpath_next"), (std::vector<std::uint64_t>{R, B}));
    // No such row, or a file gone: the output stays as it was. The row was
    // read before, so the reader had the files open.
    CallStackPath untouched{7, {99}}, read;
    EXPECT_FALSE(search.GetPathNodes(1, untouched));
    ASSERT_TRUE(search.GetPathNodes(0, read));
    EXPECT_EQ(read.ids, (std::vector<std::uint64_t>{A, R, B}));
    // Another file renamed over the name: the row reads what the name now holds.
    const std::uint64_t other[2] = {R, C};
    {
        std::ofstream out(dir_ / "T/new", std::ios::binary);
        out.write(reinterpret_cast<const char*>(other), sizeof other);
    }
    fs::rename(dir_ / "T/new", dir_ / "T/0.stackpath_next");
    ASSERT_TRUE(search.GetPathNodes(0, read));
    EXPECT_EQ(read.ids, (std::vector<std::uint64_t>{A, R, C}));
    fs::remove(dir_ / "T/0.stackpath_next");
    EXPECT_FALSE(search.GetPathNodes(0, untouched));
    EXPECT_EQ(untouched, (CallStackPath{7, {99}}));
    fs::remove(dir_ / "T/0.stackpath_prev");
    search.list[0].nextIndex = -1;  // a path of the caller half alone
    EXPECT_FALSE(search.GetPathNodes(0, untouched));
    EXPECT_EQ(untouched, (CallStackPath{7, {99}}));
}

TEST_F(StackPathFiles, LinksThatAreNoCalls) {
    struct Case {
        const char* what;
        std::uint64_t from, to;
        std::uint32_t kinds;
        std::uint8_t build;
        bool comparison;
        std::vector<std::vector<std::uint64_t>> rows;
    } cases[] = {
        {"a reference", A, R, kRef, 0, false, {{R}}},
        {"a call of build 1 only, compared", A, R, kCall, 0x08, true, {{R}}},
        {"a call of build 1 only, one build", A, R, kCall, 0x08, false, {{A, R}}},
        {"a call of build 2 only, compared", A, R, kCall, 0x10, true, {{A, R}}},
        {"a variable callee", R, V, kCall, 0, false, {{R}}},
        {"a self-call", R, R, kCall, 0, false, {{R}}},
    };
    for (const Case& c : cases) {
        g.Clear();
        N(A, 20), N(R, 10), N(V, 4, 1);
        E(c.from, c.to, c.kinds, c.build);
        search.comparison = c.comparison;
        ASSERT_EQ(Make(R), 1) << c.what;
        EXPECT_EQ(Rows(), c.rows) << c.what;
    }
}

TEST_F(StackPathFiles, LevelLimits) {
    // A -> C -> R -> B -> V chain of callers and callees.
    N(A, 20), N(R, 10), N(B, 30), N(C, 1);
    E(A, C), E(C, R), E(R, B);
    search.callerLimit = 2;
    ASSERT_EQ(Make(R), 1);
    for (const auto& h : search.prev.index) EXPECT_LE(h.nodeCount, 2);
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::uint64_t>>{{C, R, B}}));
    for (int limit : {0, 1}) {
        search.callerLimit = search.calleeLimit = limit;
        ASSERT_EQ(Make(R), 1) << limit;
        EXPECT_EQ(Rows(), (std::vector<std::vector<std::uint64_t>>{{R}})) << limit;
    }
    // The deepest depth reached starts at the limits.
    search.callerLimit = search.calleeLimit = -1;
    ASSERT_EQ(Make(R), 1);
    EXPECT_EQ(search.deepest[0], 2);
    EXPECT_EQ(search.deepest[1], 1);
}

TEST_F(StackPathFiles, FlaggedRootOfAComparisonHasNoPaths) {
    N(A, 20), N(R, 10);
    E(A, R);
    search.comparison = true;
    for (std::uint32_t flag : {0x2000u, 0x10000u}) {
        g.FindNode(R)->flags = flag;
        EXPECT_EQ(Make(R), 0) << flag;
    }
}

TEST_F(StackPathFiles, FilesSplitAfterTheirCountOfHalves) {
    N(R, 10);
    for (std::uint64_t k = 100; k < 103; ++k) N(k, std::int32_t(k)), E(k, R);
    search.pathsPerFile = 2;
    ASSERT_EQ(Make(R), 1);
    EXPECT_EQ(fs::file_size(dir_ / "T/0.stackpath_prev"), 32u);
    EXPECT_EQ(fs::file_size(dir_ / "T/1.stackpath_prev"), 16u);
    EXPECT_EQ(search.list.size(), 3u);
    EXPECT_EQ(search.list[0].nextIndex, -1);
    CallStackPath last;
    ASSERT_TRUE(search.GetPathNodes(search.list.size() - 1, last));
    EXPECT_EQ(last.ids, (std::vector<std::uint64_t>{100, R}));
}

TEST_F(StackPathFiles, OnlyTheLargestHalvesAreKept) {
    // 300 callers over 40 callees, a chain of 2 000 below: the halves kept
    // per side are the largest, the list their joins, largest first.
    N(R, 10);
    for (std::uint64_t k = 0; k < 300; ++k) N(1000 + k, std::int32_t((k * 37) % 300)), E(1000 + k, R);
    for (std::uint64_t k = 0; k < 40; ++k) N(2000 + k, std::int32_t(k)), E(R, 2000 + k);
    for (std::uint64_t k = 0; k < 2000; ++k) N(3000 + k, 1), E(k ? 3000 + k - 1 : 2000, 3000 + k);
    search.halvesKept = 8;
    ASSERT_EQ(Make(R), 1);
    ASSERT_EQ(search.prev.index.size(), 8u);
    ASSERT_EQ(search.next.index.size(), 8u);
    EXPECT_EQ(search.prev.index[0].stackTotal, 299 + 10);
    EXPECT_EQ(search.prev.index[7].stackTotal, 292 + 10);
    EXPECT_EQ(search.next.index[0].stackTotal, 10 + 0 + 2000);  // R -> the callee of frame 0 -> the long chain
    EXPECT_EQ(search.next.index[1].stackTotal, 10 + 39);
    ASSERT_EQ(search.list.size(), 64u);
    EXPECT_EQ(search.list[0].stackSum, 299 + 10 + 2000);
    EXPECT_FALSE(search.budgetSpent);
    // A budget too small for the chain: what was found stands and it says so.
    search.linkBudget = 100;
    ASSERT_EQ(Make(R), 1);
    EXPECT_TRUE(search.budgetSpent);
    EXPECT_FALSE(search.list.empty());
}

// The join as the halves and their rules give it, step by step: every pair
// checked with a set of the caller half's nodes, a stable sort by sum, and a
// pair dropped when it repeats the path taken last.
std::vector<CallStackUseFile_Both> JoinedByTheRules(const StackPathSearch& s, const CGraphAttribute& g) {
    // Each half is read from its file once: the pairs below ask for every
    // half many times over.
    std::map<std::tuple<bool, int, int>, std::vector<std::uint64_t>> read;
    auto half = [&](bool callers, int index, int take) -> const std::vector<std::uint64_t>& {
        auto [at, added] = read.try_emplace({callers, index, take});
        if (!added || index < 0) return at->second;
        const StackUseFile_PathOne& r = (callers ? s.prev : s.next).index[std::size_t(index)];
        std::FILE* f = std::fopen(PathFileName(s.prev.folder, r.fileNo, callers ? kPrevExtension : kNextExtension).c_str(), "rb");
        EXPECT_TRUE(f && ReadPath(f, r, at->second, take));
        if (f) std::fclose(f);
        return at->second;
    };
    std::vector<CallStackUseFile_Both> work;
    const auto &P = s.prev.index, &Q = s.next.index;
    if (!P.empty() && !Q.empty()) {
        for (std::size_t i = 0; i < P.size(); ++i)
            for (std::size_t j = 0; j < Q.size(); ++j) {
                CallStackUseFile_Both e{P[i].stackTotal + Q[j].stackTotal, P[i].nodeCount + Q[j].nodeCount, int(i), int(j)};
                const auto a = half(true, int(i), -1), b = half(false, int(j), -1);
                std::set<std::uint64_t> met(a.begin(), a.end());
                int repeat = -1;
                for (std::size_t k = 1; !a.empty() && k < b.size() && repeat < 0; ++k)
                    if (!met.insert(b[k]).second) repeat = k == 1 && b[0] == a[0] ? 0 : int(k);
                // The whole path's total, as the whole-program chains count it.
                std::vector<std::uint64_t> joined = a;
                const std::size_t upTo = repeat >= 0 ? std::size_t(repeat) : b.size() - 1;
                for (std::size_t k = 1; k <= upTo && k < b.size(); ++k) joined.push_back(b[k]);
                std::int32_t sum = 0;
                for (std::int32_t step : ChainStepBytes(g, joined)) sum += step;
                e.stackSum = sum;
                if (repeat >= 0) {
                    e.nextTake = repeat;
                    e.nodeSum = P[i].nodeCount + repeat;
                } else if (Q[j].nodeCount > 0) {
                    e.nodeSum -= 1;
                }
                if (e.nodeSum != 0) work.push_back(e);
            }
    } else {
        for (std::size_t i = 0; i < std::max(P.size(), Q.size()); ++i) {
            const StackUseFile_PathOne& r = P.empty() ? Q[i] : P[i];
            work.push_back({r.stackTotal, r.nodeCount, P.empty() ? -1 : int(i), P.empty() ? int(i) : -1});
        }
    }
    std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.stackSum > b.stackSum; });
    std::vector<CallStackUseFile_Both> list;
    for (const auto& e : work) {
        if (!list.empty()) {
            const auto& l = list.back();
            if (e.stackSum == l.stackSum && e.nodeSum == l.nodeSum && half(true, e.prevIndex, -1) == half(true, l.prevIndex, -1) &&
                half(false, e.nextIndex, e.nextTake) == half(false, l.nextIndex, l.nextTake))
                continue;
        }
        list.push_back(e);
    }
    return list;
}

TEST_F(StackPathFiles, JoinAgreesWithTheRulesOnRandomGraphs) {
    // Small graphs with cycles and self links, stack sizes of few values (ties
    // and repeated paths) or spread wide (sorted, not dealt by sum).
    std::mt19937 random(110);
    for (int round = 0; round < 300; ++round) {
        g.Clear();
        const int nodes = 4 + int(random() % 9);
        const bool spread = round % 5 == 4;
        for (int k = 1; k <= nodes; ++k) N(std::uint64_t(k), std::int32_t(spread ? random() % 1000000 : random() % 4));
        const int links = nodes + int(random() % (2 * nodes));
        // Some steps only inlined (nothing added), some called out of line too.
        constexpr std::uint32_t kinds[] = {kCall, 0x200, 0x400, 0x200 | kCall};
        for (int l = 0; l < links; ++l)
            E(1 + random() % std::uint64_t(nodes), 1 + random() % std::uint64_t(nodes), kinds[random() % 4]);
        const std::uint64_t root = 1 + random() % std::uint64_t(nodes);
        ASSERT_EQ(Make(root), 1) << round;
        ASSERT_EQ(search.list, JoinedByTheRules(search, g)) << "round " << round;
    }
    // A callee half that meets its own node again after 300 positions.
    g.Clear();
    N(1, 5), N(2, 7), E(2, 1);
    for (std::uint64_t k = 10; k < 310; ++k) N(k, std::int32_t(k % 3)), E(k == 10 ? 1 : k - 1, k);
    E(309, 150);
    ASSERT_EQ(Make(1), 1);
    ASSERT_EQ(search.list, JoinedByTheRules(search, g));
    ASSERT_EQ(search.list.size(), 1u);
    EXPECT_EQ(search.list[0].nextTake, 301);
}

// 1 inlines 2 at one place and calls it at another (one edge both an inline
// nesting and a call); 2 calls 3 and 4. Where a step's bytes depend on
// where the code before it runs (the call sites), the chains through each
// function read the totals the whole-program search gives the same chains.
TEST_F(StackPathFiles, ChainsThroughAFunctionCountAsTheWholeProgramDoes) {
    using Site = CGraphAttribute::CallSite;
    const struct Case {
        const char* what;
        std::vector<Site> sites;
    } cases[] = {
        {"the inlined 2 calls 3 from 1's frame", {{1, 2, 3}}},
        {"1 calls 2 out of line, whose own code calls 3", {{1, 1, 2}, {2, 2, 3}}},
        {"both ways", {{1, 1, 2}, {2, 2, 3}, {1, 2, 3}}},
        {"the inlined 2 calls 4 in 1, its own copy calls 3", {{1, 1, 2}, {2, 2, 3}, {1, 2, 4}}},
        {"the inlined 2 calls 3 and 4 in 1, its own copy 4", {{1, 1, 2}, {1, 2, 3}, {1, 2, 4}, {2, 2, 4}}},
    };
    StackPathCalculation whole;
    whole.graph = &g;
    for (const Case& c : cases) {
        g.Clear();
        for (std::uint64_t k = 1; k <= 4; ++k) N(k, std::int32_t(10 * k));
        E(1, 2, kCali | kCall);
        E(2, 3, kCall);
        E(2, 4, kCall);
        g.callSites.insert(c.sites.begin(), c.sites.end());
        ASSERT_EQ(whole.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0) << c.what;
        ASSERT_FALSE(whole.results.empty()) << c.what;
        for (std::uint64_t root = 1; root <= 4; ++root) {
            ASSERT_EQ(Make(root), 1) << c.what;
            std::map<std::vector<std::uint64_t>, std::int32_t> tab;
            for (std::size_t r = 0; r < search.list.size(); ++r) {
                CallStackPath p;
                ASSERT_TRUE(search.GetPathNodes(r, p));
                EXPECT_EQ(p.total, search.list[r].stackSum);
                tab[p.ids] = p.total;
                if (r) EXPECT_GE(search.list[r - 1].stackSum, search.list[r].stackSum) << c.what;
            }
            for (const CallStackPath& chain : whole.results) {
                if (std::find(chain.ids.begin(), chain.ids.end(), root) == chain.ids.end()) continue;
                const auto found = tab.find(chain.ids);
                ASSERT_NE(found, tab.end()) << c.what << ", through " << root;
                EXPECT_EQ(found->second, chain.total) << c.what << ", through " << root;
            }
        }
    }
}

TEST_F(StackPathFiles, TheQuestionIsAskedOnceAndCancelStops) {
    N(R, 10);
    for (std::uint64_t k = 10; k < 16; ++k) N(k, 1), E(k, R), N(k + 10, 1), E(R, k + 10);
    int asked = 0;
    bool goOn = true;
    search.askGoOn = [&] { return ++asked, goOn; };
    search.questionThreshold = 3;
    ASSERT_EQ(Make(R), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(search.list.size(), 36u);
    // Only the callee halves reach it: asked once they and the callers make 3.
    search.questionThreshold = 8;
    asked = 0;
    ASSERT_EQ(Make(R), 1);
    EXPECT_EQ(asked, 1);
    goOn = false;
    asked = 0;
    EXPECT_EQ(Make(R), 3);
    EXPECT_EQ(asked, 1);
    search.askGoOn = {};
    int polls = 0;
    search.cancelled = [&] { return ++polls > 4; };
    EXPECT_EQ(Make(R), 2);
}

TEST_F(StackPathFiles, PathFilesThatCannotBeCreated) {
    N(R, 10);
    for (std::uint64_t k = 10; k < 14; ++k) N(k, 1), E(k, R);
    // The first file: the folder is a file.
    std::ofstream(dir_ / "T") << "x";
    EXPECT_EQ(Make(R), 3);
    fs::remove(dir_ / "T");
    // A later file: its name is taken by a folder.
    search.pathsPerFile = 2;
    fs::create_directories(dir_ / "T/1.stackpath_prev");
    EXPECT_EQ(Make(R), 3);
    fs::remove(dir_ / "T/1.stackpath_prev");
    EXPECT_EQ(Make(R), 1);
    EXPECT_EQ(search.prev.index.back().fileNo, 1);
    EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(StackPathFiles, ArchivesRoundTrip) {
    const std::vector<StackUseFile_PathOne> index{{0, 30, 2, 0}, {1, -5, 3, 1ll << 40}};
    const std::vector<CallStackUseFile_Both> list{{60, 3, 0, 0, -1, -1}, {40, 3, 1, -1, -1, 2}};
    const std::vector<CallStackPath> paths{{41, {C, R, A, R}}, {0, {}}, {-3, {std::uint64_t(1) << 63}}};
    SavePathIndex(dir_ / "idx", index);
    SavePathList(dir_ / "both", list);
    SaveStackPathListFile(dir_ / "StackUseAll", paths);
    std::vector<StackUseFile_PathOne> index2;
    std::vector<CallStackUseFile_Both> list2;
    std::vector<CallStackPath> paths2;
    LoadPathIndex(dir_ / "idx", index2);
    LoadPathList(dir_ / "both", list2);
    LoadStackPathListFile(dir_ / "StackUseAll", paths2);
    EXPECT_EQ(index2, index);
    EXPECT_EQ(list2, list);
    EXPECT_EQ(paths2, paths);
    EXPECT_EQ(Bytes(dir_ / "StackUseAll").substr(8, 22), "serialization::archive");

    // The layout is Boost's own vector form.
    std::vector<PlainPathOne> plain{{0, 30, 2, 0}, {1, -5, 3, 1ll << 40}};
    std::vector<PlainPath> plainPaths{{41, {C, R, A, R}}, {0, {}}, {-3, {std::uint64_t(1) << 63}}};
    {
        std::ofstream a(dir_ / "plain_idx", std::ios::binary), b(dir_ / "plain_all", std::ios::binary);
        boost::archive::binary_oarchive oa(a), ob(b);
        oa << plain;
        ob << plainPaths;
    }
    EXPECT_EQ(Bytes(dir_ / "plain_idx"), Bytes(dir_ / "idx"));
    EXPECT_EQ(Bytes(dir_ / "plain_all"), Bytes(dir_ / "StackUseAll"));
}

TEST_F(StackPathFiles, DamagedArchivesAreRefused) {
    const std::vector<CallStackPath> paths{{41, {C, R, A, R}}, {0, {}}};
    SaveStackPathListFile(dir_ / "StackUseAll", paths);
    SavePathIndex(dir_ / "idx", {{0, 30, 2, 0}});
    const std::string whole = Bytes(dir_ / "StackUseAll"), idx = Bytes(dir_ / "idx");
    const std::vector<CallStackPath> before{{1, {2}}};
    for (std::size_t n = 0; n < whole.size(); ++n) {
        platform::WriteFileAtomic(dir_ / "cut", whole.substr(0, n));
        std::vector<CallStackPath> got = before;
        EXPECT_THROW(LoadStackPathListFile(dir_ / "cut", got), boost::archive::archive_exception) << n;
        EXPECT_EQ(got, before) << n;
    }
    // Counts no file could hold: the list's, a path's ids', an index's (after
    // the 40 bytes of header, the class information, and for the ids the
    // item version, the path's class information and its total).
    struct Damage {
        const std::string* file;
        std::size_t at;
    } damages[] = {{&whole, 45}, {&whole, 66}, {&idx, 45}};
    for (const Damage& d : damages) {
        std::string bad = *d.file;
        for (int i = 0; i < 8; ++i) bad[d.at + std::size_t(i)] = char(0x7F);
        platform::WriteFileAtomic(dir_ / "bad", bad);
        std::vector<CallStackPath> got;
        std::vector<StackUseFile_PathOne> gotIndex;
        if (d.file == &whole)
            EXPECT_THROW(LoadStackPathListFile(dir_ / "bad", got), boost::archive::archive_exception) << d.at;
        else
            EXPECT_THROW(LoadPathIndex(dir_ / "bad", gotIndex), boost::archive::archive_exception) << d.at;
    }
    platform::WriteFileAtomic(dir_ / "bad", std::string(64, 'x'));
    std::vector<CallStackPath> got;
    EXPECT_THROW(LoadStackPathListFile(dir_ / "bad", got), boost::archive::archive_exception);
    EXPECT_THROW(LoadStackPathListFile(dir_ / "missing", got), std::exception);
}

TEST_F(StackPathFiles, ProjectCopyRestoresTheList) {
    N(A, 20), N(R, 10), N(B, 30), N(C, 1);
    E(C, R), E(R, A), E(A, R), E(R, B);
    ASSERT_EQ(Make(R), 1);
    const auto rows = Rows();
    const fs::path P = dir_ / "project/T";
    fs::create_directories(dir_ / "project");
    SaveStackPathCopy(dir_ / "T", P, search, search.log);
    for (const char* f : {"idx_prev", "idx_next", "stackpath_both", "0.stackpath_prev", "0.stackpath_next"})
        EXPECT_TRUE(fs::exists(P / f)) << f;
    std::ofstream(P / "checkednode") << "marks";

    // Reopened: into a fresh work folder, listed without a search.
    StackPathSearch reopened;
    reopened.log = search.log;
    const fs::path work = dir_ / "work2";
    fs::create_directories(work);
    ASSERT_TRUE(LoadStackPathCopy(P, work / "T", reopened, reopened.log));
    for (const char* f : {"idx_prev", "idx_next", "checkednode"}) EXPECT_FALSE(fs::exists(work / "T" / f)) << f;
    EXPECT_TRUE(fs::exists(work / "T/stackpath_both"));
    reopened.keepRestored = true;
    reopened.projectVersion = "4.0";
    ASSERT_EQ(reopened.MakePathList(work / "T"), 1);  // no root: nothing was searched
    std::vector<std::vector<std::uint64_t>> got;
    for (std::size_t r = 0; r < reopened.list.size(); ++r) {
        CallStackPath p;
        ASSERT_TRUE(reopened.GetPathNodes(r, p));
        got.push_back(p.ids);
    }
    EXPECT_EQ(got, rows);
    EXPECT_TRUE(logged.empty());

    // A version 2.0 project is searched anew.
    reopened.projectVersion = "2.0";
    EXPECT_EQ(reopened.MakePathList(work / "T"), 3);

    // A copy whose halves lie beyond their files is dropped, logged and searched anew.
    reopened.projectVersion = "4.0";
    ASSERT_TRUE(LoadStackPathCopy(P, work / "T", reopened, reopened.log));
    reopened.prev.index[0].offset = 1 << 20;
    reopened.graph = &g;
    reopened.root = g.FindNode(R);
    ASSERT_EQ(reopened.MakePathList(work / "T"), 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("dropped"), std::string::npos);
    ASSERT_TRUE(LoadStackPathCopy(P, work / "T", reopened, reopened.log));
    reopened.list[0].nextIndex = 9;
    logged.clear();
    reopened.MakePathList(work / "T");
    EXPECT_EQ(logged.size(), 1u);

    // No path list in the project: nothing to keep.
    fs::remove(P / "stackpath_both");
    StackPathSearch third;
    EXPECT_FALSE(LoadStackPathCopy(P, work / "T3", third, search.log));

    // An unreadable index file is logged and reported by name; the other
    // index means nothing without it, so nothing is kept and the paths are
    // searched again.
    platform::WriteFileAtomic(P / "idx_prev", "garbage");
    logged.clear();
    std::vector<fs::path> damaged;
    EXPECT_FALSE(LoadStackPathCopy(P, work / "T3", third, search.log,
                                   [&](const fs::path& f, const std::string&) { damaged.push_back(f); }));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "<call_stack_use_view::ProjectLoad> Deserialize error fileAr=" + (P / "idx_prev").string());
    EXPECT_EQ(damaged, std::vector<fs::path>{P / "idx_prev"});
    EXPECT_TRUE(third.next.index.empty());
    EXPECT_TRUE(third.prev.index.empty());
    EXPECT_TRUE(third.list.empty());
}

TEST_F(StackPathFiles, ProjectSaveKeepsOldFilesOnFailure) {
    N(A, 20), N(R, 10);
    E(A, R);
    ASSERT_EQ(Make(R), 1);
    const fs::path P = dir_ / "P";
    SaveStackPathCopy(dir_ / "T", P, search, search.log);
    const std::string before = Bytes(P / "idx_prev");
    // Nothing there to copy: nothing done.
    SaveStackPathCopy(dir_ / "none", dir_ / "P2", search, search.log);
    EXPECT_FALSE(fs::exists(dir_ / "P2"));
    // idx_prev cannot be replaced (a folder holds its name): logged, the rest saved.
    fs::remove(P / "idx_prev");
    fs::create_directories(P / "idx_prev/keep");
    fs::remove(P / "stackpath_both");
    logged.clear();
    SaveStackPathCopy(dir_ / "T", P, search, search.log);
    EXPECT_EQ(logged, (std::vector<std::string>{"<call_stack_use_view::ProjectSave()> Serialize error fileAr=" +
                                                 (P / "idx_prev").string()}));
    EXPECT_TRUE(fs::exists(P / "idx_prev/keep"));
    EXPECT_TRUE(fs::exists(P / "stackpath_both"));
    EXPECT_FALSE(before.empty());
}

}  // namespace
