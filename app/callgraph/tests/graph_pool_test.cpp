/*
 * Holds the pool's blocks and the containers built on them against plain standard containers, and
 * balances the pool's account. The list tests run the same edits on a pooled list and on a
 * std::vector and compare the two; the edge test keeps a vector of targets as its model. Where the
 * account is checked, takenBytes is read first, the work is done and undone, mostly by leaving an
 * inner scope, and the figure must then be back where it was. Raw blocks are tried too, on one
 * thread and on four.
 */
#include "callgraph/graph_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "callgraph/graph_model.h"
#include "callgraph/relation_kinds.h"

namespace {

// The members fill five bytes of an eight-byte record; the defaulted equality compares members and
// so ignores the padding.
struct Rec {
    std::uint32_t a = 0;
    std::uint8_t b = 0;
    bool operator==(const Rec&) const = default;
};

// One value goes to both containers, which keeps them in step. A push of the list's own element
// cannot go through here, as each container then needs a reference into itself.
template <class List>
void Both(List& l, std::vector<Rec>& v, const Rec& r) {
    l.push_back(r);
    v.push_back(r);
}

// Appends without clearing. The first member tells all elements apart, while the second wraps at
// 256: index 299 becomes {2094, 43}.
template <class List>
void PushMany(List& l, std::vector<Rec>& v, int n) {
    for (int i = 0; i < n; ++i) Both(l, v, {static_cast<std::uint32_t>(i * 7 + 1), static_cast<std::uint8_t>(i)});
}

// The two short lists of the graphs: the head beside the pointer, or in the block.
template <class List>
class ShortLists : public ::testing::Test {};
using ShortListTypes = ::testing::Types<CompactList<Rec>, HeadedList<Rec>>;
TYPED_TEST_SUITE(ShortLists, ShortListTypes);

// Runs once for each list type. Every case starts from a fresh list and a fresh vector, so the
// cases do not depend on their order.
TYPED_TEST(ShortLists, AnswerAsTheVector) {
    using List = TypeParam;
    using Steps = std::function<void(List&, std::vector<Rec>&)>;
    struct Case {
        const char* name;
        Steps steps;
    };
    const Case cases[] = {
        {"empty", [](auto&, auto&) {}},
        {"one", [](auto& l, auto& v) { PushMany(l, v, 1); }},
        // past the pooled sizes into operator new's, and back through the growths
        {"grown past the slabs' sizes", [](auto& l, auto& v) { PushMany(l, v, 300); }},
        {"its own element pushed while it grows",
         [](auto& l, auto& v) {
             // Four elements fill the room exactly, so the next push has to grow while its
             // argument still points into the old block. The value {8, 1} must be read before that
             // block is given back. A failed assert leaves only this lambda, with both containers
             // still equal.
             PushMany(l, v, 4);
             ASSERT_EQ(l.size(), l.capacity());
             l.push_back(l[1]);
             v.push_back(v[1]);
         }},
        {"reserved then filled",
         [](auto& l, auto& v) {
             // On an empty list reserve gives exactly the room asked for; the nine pushes then
             // outgrow it with elements already in place.
             l.reserve(5);
             EXPECT_EQ(l.capacity(), 5u);
             PushMany(l, v, 9);
         }},
        {"a reserve below the size keeps the room",
         [](auto& l, auto& v) {
             PushMany(l, v, 6);
             const std::size_t room = l.capacity();
             l.reserve(2);
             EXPECT_EQ(l.capacity(), room);
         }},
        {"erase the first, a middle one, the last",
         [](auto& l, auto& v) {
             // Each position counts in the list as it is by then: of elements 0 to 7, position 0
             // removes 0, position 3 removes 4, and position 5 removes 7, the last. The iterator
             // returned stands at the same position, which is the end after the last erase.
             PushMany(l, v, 8);
             for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{5}}) {
                 EXPECT_EQ(l.erase(l.begin() + at), l.begin() + at);
                 v.erase(v.begin() + at);
             }
         }},
        {"erase a range",
         [](auto& l, auto& v) {
             // The range is half open: indexes 2 to 6 go, and 0, 1, 7, 8, 9 stay.
             PushMany(l, v, 10);
             l.erase(l.begin() + 2, l.begin() + 7);
             v.erase(v.begin() + 2, v.begin() + 7);
         }},
        {"erase if",
         [](auto& l, auto& v) {
             PushMany(l, v, 20);
             auto odd = [](const Rec& r) { return r.b % 2 == 1; };
             // EraseIf returns how many it removed: 10 of the 20 have an odd second member.
             EXPECT_EQ(l.EraseIf(odd), 10u);
             std::erase_if(v, odd);
         }},
        {"cleared then used again",
         [](auto& l, auto& v) {
             PushMany(l, v, 5);
             l.clear();
             v.clear();
             PushMany(l, v, 3);
         }},
        {"copied, the copy changed",
         [](auto& l, auto& v) {
             // The list ends with what the changed copy holds, six elements with 999 in the first,
             // so the vector gets those two edits directly.
             PushMany(l, v, 5);
             List copy(l);
             copy[0].a = 999;
             copy.push_back({1, 1});
             l = copy;
             v[0].a = 999;
             v.push_back({1, 1});
         }},
        {"assigned to itself",
         [](auto& l, auto& v) {
             // An assignment that gave up the old room before reading the source would lose the
             // three elements here.
             PushMany(l, v, 3);
             List& same = l;
             l = same;
         }},
        {"moved out and back",
         [](auto& l, auto& v) {
             PushMany(l, v, 7);
             List taken(std::move(l));
             // The moved-from list must be empty and still fit to be assigned to.
             EXPECT_TRUE(l.empty());
             l = std::move(taken);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so that an imbalance is reported under the case that caused it.
        const std::size_t before = graph_pool::Measure().takenBytes;
        {
            List l;
            std::vector<Rec> v;
            c.steps(l, v);
            // An assert, because the comparisons below make sense only for equal sizes; front and
            // back are further kept from an empty list.
            ASSERT_EQ(l.size(), v.size());
            EXPECT_EQ(l.empty(), v.empty());
            EXPECT_TRUE(std::equal(l.begin(), l.end(), v.begin(), v.end()));
            if (!v.empty()) {
                EXPECT_EQ(l.front(), v.front());
                EXPECT_EQ(l.back(), v.back());
            }
        }
        // Every room given back with the size it was taken at.
        EXPECT_EQ(graph_pool::Measure().takenBytes, before);
    }
}

// Three rounds of nine sizes with 200 blocks each make 5400 blocks, all held at once. The rounds
// mix the sizes, so blocks of one size are taken again after others came between.
TEST(GraphPool, BlocksOfEverySizeAreApartAndComeBack) {
    const std::size_t before = graph_pool::Measure().takenBytes;
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 3; ++round)
        for (std::size_t size : {std::size_t{1}, std::size_t{8}, std::size_t{12}, std::size_t{40}, std::size_t{112},
                                 std::size_t{255}, std::size_t{256}, std::size_t{257}, std::size_t{5000}})
            for (int i = 0; i < 200; ++i) {
                auto* b = static_cast<unsigned char*>(graph_pool::Take(size));
                // The alignment holds for every size, even for a block of one byte.
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
                // The mark is the block's index modulo 256, so block 300 is filled with 44 and
                // neighbours in the order of taking differ.
                std::fill(b, b + size, static_cast<unsigned char>(blocks.size()));
                blocks.emplace_back(b, size);
            }
    // Each block still holds its own mark: no two overlap.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t j = 0; j < blocks[i].second; ++j)
            ASSERT_EQ(blocks[i].first[j], static_cast<unsigned char>(i)) << "block " << i << " size " << blocks[i].second;
    // Give needs the size the block was taken with, which is why the pairs carry it.
    for (auto [b, size] : blocks) graph_pool::Give(b, size);
    EXPECT_EQ(graph_pool::Measure().takenBytes, before);

    // A block given back is the next one of its size.
    void* a = graph_pool::Take(40);
    graph_pool::Give(a, 40);
    EXPECT_EQ(graph_pool::Take(40), a);
    graph_pool::Give(a, 40);
}

TEST(GraphPool, AGraphGivesBackEveryBlockItTook) {
    const std::size_t before = graph_pool::Measure().takenBytes;
    {
        CGraphAttribute g;
        for (std::uint64_t k = 1; k <= 300; ++k) g.newNode(k)->kind = 0;
        // A hub with links in both directions past the pooled room, and edges
        // with bends of several lengths.
        for (std::uint64_t k = 2; k <= 300; ++k) {
            // Node 1 gets 299 callees and 299 callers. The third edge spreads over targets 1 to
            // 17; for k = 34 it is 34 % 17 + 1 = 1, the same pair as the edge just above it.
            g.addEdge(1, k, kCall, true, CEdge::kBuild1);
            g.addEdge(k, 1, kCall, true, CEdge::kBuild2);
            g.addEdge(k, k % 17 + 1, kCall, true, 0);
        }
        // Bend counts run from 0 to 8 by target: an edge to 17 gets eight, an edge to 18 none.
        for (auto& [source, list] : g.edges)
            for (auto& e : list->edges)
                for (std::uint64_t i = 0; i < e->target % 9; ++i) e->bends.push_back({int(i), int(source)});
        EXPECT_EQ(g.FindNode(1)->callees.size(), 299u);
        CGraphAttribute copy;
        for (const auto& [key, n] : g.nodes) copy.newNode(*n);
        // Taken straight out of the maps, while edges from and to node 6 remain. The graph's end
        // must free what is left, and nothing twice.
        g.edges.erase(5);
        g.nodes.erase(6);
        // Shows that the graphs do draw on the pool; otherwise the balance below would hold
        // without proving anything.
        EXPECT_GT(graph_pool::Measure().takenBytes, before);
    }
    EXPECT_EQ(graph_pool::Measure().takenBytes, before);
}

// An edge list's owner changes hands: taken out (the graph's exclusion keeps
// the edges it takes away), dropped from the end, cleared. Each edge is
// freed once, by its last owner, and the rest keep their order.
TEST(OwnedEdges, HandsOverAndFreesEachEdgeOnce) {
    struct Case {
        const char* name;
        int pushed;
        std::vector<int> takenAt;  // positions in the list as it is then
        int popped;
    };
    // In the second case targets 100 to 108 go in; position 0 takes 100, position 3 then takes
    // 104, and position 6 takes 108, the last of the seven left.
    const Case cases[] = {
        {"one taken", 1, {0}, 0},
        {"first, middle and last taken", 9, {0, 3, 6}, 0},
        {"taken and dropped from the end", 40, {5, 5, 30}, 3},
        {"past the pooled room", 70, {69, 0}, 10},
        {"all dropped", 4, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = graph_pool::Measure().takenBytes;
        std::vector<std::unique_ptr<CEdge>> taken;
        std::vector<std::uint64_t> takenTargets;
        {
            OwnedEdges list;
            std::vector<std::uint64_t> model;
            for (int i = 0; i < c.pushed; ++i) {
                auto e = std::make_unique<CEdge>();
                e->target = 100 + i;
                list.push_back(std::move(e));
                model.push_back(100 + i);
            }
            for (int at : c.takenAt) {
                // release fills the empty pointer made here and returns the iterator to the next
                // edge, which has moved up to the same position.
                taken.emplace_back();
                auto next = list.release(list.begin() + at, taken.back());
                EXPECT_EQ(next - list.begin(), at);
                EXPECT_EQ(taken.back()->target, model[at]);
                takenTargets.push_back(model[at]);
                model.erase(model.begin() + at);
            }
            for (int i = 0; i < c.popped; ++i) {
                list.pop_back();
                model.pop_back();
            }
            std::vector<std::uint64_t> targets;
            for (const CEdge* e : list) targets.push_back(e->target);
            EXPECT_EQ(targets, model);
        }
        // The list freed its own; the taken ones live on.
        for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i]->target, takenTargets[i]);
        // The list's own array is gone by now, and these edges have no bends, so the account holds
        // just sizeof(CEdge) for each edge taken out.
        EXPECT_EQ(graph_pool::Measure().takenBytes, before + taken.size() * sizeof(CEdge));
        taken.clear();
        EXPECT_EQ(graph_pool::Measure().takenBytes, before);
    }
}

// Each thread keeps 13333 of its 20000 blocks and gives the others back at once, which mixes reuse
// with fresh blocks.
TEST(GraphPool, ThreadsTakeApartBlocks) {
    constexpr int kPerThread = 20000;
    std::vector<std::vector<void*>> taken(4);
    std::vector<std::thread> threads;
    // Each thread writes to its own vector only, and the outer one keeps its size while they run,
    // so the references stay valid.
    for (auto& mine : taken)
        threads.emplace_back([&mine] {
            for (int i = 0; i < kPerThread; ++i) {
                mine.push_back(graph_pool::Take(48));
                if (i % 3 == 0) {
                    graph_pool::Give(mine.back(), 48);
                    mine.pop_back();
                }
            }
        });
    for (auto& t : threads) t.join();
    std::set<void*> all;
    std::size_t count = 0;
    for (const auto& mine : taken) {
        all.insert(mine.begin(), mine.end());
        count += mine.size();
    }
    // The set folds equal addresses together, so a block held by two owners would make it smaller
    // than the count.
    EXPECT_EQ(all.size(), count);
    // The main thread gives back blocks that other threads took.
    for (const auto& mine : taken)
        for (void* b : mine) graph_pool::Give(b, 48);
}

}  // namespace
