// The batches of per-file layouts and the overall layout after them, with the
// table's own exchange (graphs without edges need no layout program) and a
// scripted start in front of it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <set>
#include <thread>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "callgraph/tests/table_fixture.h"
#include "framework/term_strings.h"
#include "recorders.h"
#include "views/kits/graph/file_layout_batch.h"
#include "views/file_relation/file_relation_view.h"
#include "views/function_call_view/tests/view_fixture.h"

namespace {

// Checks how many layouts are started, in which order, and what state the view is left in when
// they fail. Each start passes through the hook set in SetUp, which records it here and then
// either returns the scripted code or goes on to the table's exeVQProcess. Answers come back
// through the event loop, so what holds before Pump shows the starts made at once, and what holds
// after it shows the finished batch.
struct Start {
    std::uint64_t key;
    int mode;           // the graph's layout kind when asked
    std::size_t running;  // requests of the view not yet answered
};

class LayoutBatches : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        table->BuildFileGraph();
        table->layoutSettings.output = [](int, const std::string&) {};
        view = std::make_unique<file_relation_view>(table.get());
        // Layout files of an earlier run would otherwise be loaded by the test that relies on
        // their absence.
        for (const QString& p : {view->initLayoutPath(), view->currentLayoutPath(), view->filteredLayoutPath()})
            QFile::remove(p);
        table->hooks.startLayout = [this](std::uint64_t key, CGraphAttribute* graph, QObject* v, unsigned reply) {
            // Recorded before the request is made, so the count covers earlier requests only and
            // the first start of a group shows 0. Scripted failures are recorded too.
            starts.push_back({key, graph->layoutMode, table->LayoutRequestCount()});
            const int scripted = script ? script(key) : 0;
            if (scripted != 0) return scripted;
            return table->exeVQProcess(key, graph, v, reply);
        };
    }
    void TearDown() override {
        // The view works on the raw table pointer it was given, so it has to go before the base
        // class takes the table down.
        view.reset();
        TableTest::TearDown();
    }
    CGraphAttribute& Files() { return *table->FileGraph(); }
    // Files 1..n, each with a per-file graph of one symbol (or none for `empty`).
    void MakeFiles(int n, std::set<int> empty = {}) {
        for (int i = 1; i <= n; ++i) {
            CGraphNode* f = Files().newNode(i);
            f->kind = 16;
            f->width = 120;
            f->height = 30;
            auto g = std::make_shared<CGraphAttribute>();
            if (!empty.count(i)) {
                // The file number sits above bit 44 and the symbol number below it, so symbols of
                // different files never share a key.
                CGraphNode* s = g->newNode((std::uint64_t(i) << 44) | 1);
                s->kind = 0;
                s->width = 60 + i % 7;
                s->height = 40;
            }
            table->perFileGraphs[i] = g;
        }
    }
    void Pump() {
        // The bound turns a view that never gets ready into a failed check instead of a hang.
        for (int i = 0; i < 2000 && !view->ready(); ++i) QCoreApplication::processEvents();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    std::vector<std::uint64_t> Keys() const {
        std::vector<std::uint64_t> k;
        for (const Start& s : starts) k.push_back(s.key);
        return k;
    }

    std::unique_ptr<file_relation_view> view;
    std::vector<Start> starts;
    std::function<int(std::uint64_t)> script;
    OutputLines output;
};

TEST_F(LayoutBatches, AtMostAHundredRunAndTheOverallLayoutWaitsForTheLastFile) {
    MakeFiles(250);
    std::vector<std::uint64_t> ids;
    for (int i = 1; i <= 250; ++i) ids.push_back(i);
    for (auto& [k, n] : Files().nodes) view->State(k).opened = true;
    ASSERT_EQ(view->LayoutEachFiles(ids, true), 0);
    // No event has been processed yet, so this is the first group alone. After pumping, 100, 100
    // and 50 files plus one overall layout make 251.
    ASSERT_EQ(starts.size(), 100u);
    Pump();
    ASSERT_TRUE(view->ready());
    ASSERT_EQ(starts.size(), 251u);
    for (std::size_t i = 0; i < 250; ++i) {
        EXPECT_EQ(starts[i].key, ids[i]);
        // A group starts only once every request of the one before has answered.
        EXPECT_EQ(starts[i].running, i % 100) << i;
    }
    EXPECT_EQ(starts.back().key, file_relation_view::kOverallKey);
    EXPECT_EQ(starts.back().running, 0u);
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    // Without file edges the boxes stand in one column.
    int x = 0;
    // The shared centre line is half the widest box plus a margin of 50, so a widest box of 80
    // gives x 90. Tops start at 50 and step by height plus 50: boxes 60 high stand at 50, 160 and
    // 270.
    for (auto& [k, n] : Files().nodes) x = std::max(x, n->width / 2 + 50);
    int top = 50;
    for (auto& [k, n] : Files().nodes) {
        EXPECT_EQ(n->x, x);
        EXPECT_EQ(n->y - n->height / 2, top);
        EXPECT_EQ(n->width, table->perFileGraphs[k]->canvasWidth) << "an opened box takes its own layout's size";
        top += n->height + 50;
    }
}

TEST_F(LayoutBatches, TheEdgeCountChoosesTheLayoutKind) {
    for (int edges : {1000, 1001}) {
        SCOPED_TRACE(edges);
        Files().Clear();
        starts.clear();
        MakeFiles(edges + 1);
        // A star from file 1 to each other file makes every edge a pair of its own, so the count
        // is exact on both sides of the limit.
        for (int i = 1; i <= edges; ++i) Files().addEdge(1, i + 1, 2, false, 0);
        ASSERT_EQ(CountGraphEdges(Files()), edges);
        script = [](std::uint64_t) { return -1; };  // nothing more is needed of the start
        view->LayoutOverall(true);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.front().mode, edges > 1000 ? 1 : 0);
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    }
}

TEST_F(LayoutBatches, AFileThatFailsToLayOutStillEndsTheBatchClosed) {
    // File 1 is empty (the start says so, then 1228 comes), file 2's layout
    // program cannot run (1228 for a registered request), file 3 lays out.
    MakeFiles(3, {1});
    // A second symbol and an edge make file 2 need the layout program, which is then set to a path
    // that does not exist. File 3 and the file graph itself have no edges, so they still lay out.
    CGraphAttribute& second = *table->perFileGraphs[2];
    CGraphNode* other = second.newNode((2ull << 44) | 2);
    other->kind = 0;
    other->width = other->height = 40;
    second.addEdge((2ull << 44) | 1, (2ull << 44) | 2, 2, false, 0);
    table->layoutSettings.program = "/nonexistent/vq";
    for (auto& [k, n] : Files().nodes) view->State(k).opened = true;
    ASSERT_EQ(view->LayoutEachFiles({1, 2, 3}, true), 0);
    for (int i = 0; i < 3000 && !view->ready(); ++i) {
        QCoreApplication::processEvents();
        // A failing program is reported in real time, not after a number of event passes, so the
        // loop gives it at least six seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(view->ready());
    // Each file is asked once: neither failure is tried again, and the overall layout still
    // follows.
    EXPECT_EQ(Keys(), (std::vector<std::uint64_t>{1, 2, 3, file_relation_view::kOverallKey}));
    EXPECT_FALSE(view->State(1).opened);
    EXPECT_FALSE(view->State(2).opened);
    EXPECT_TRUE(view->State(3).opened);
    EXPECT_EQ(Files().FindNode(2)->width, file_relation_view::kClosedWidth);
    EXPECT_EQ(Files().FindNode(2)->height, file_relation_view::kClosedHeight);
    EXPECT_TRUE(view->graphPresent);
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
}

TEST_F(LayoutBatches, AnEmptyGraphEndsInTheLayoutFailureWithNoRequestLeft) {
    LogLines log;
    HubRecorder all(ZEP_OBSERVER_MAINFRAME);
    EXPECT_EQ(view->BuildAndLayout(true), -1);
    Pump();
    EXPECT_TRUE(view->ready());
    EXPECT_FALSE(view->graphPresent);
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    const std::string line = "[file_relation_view] errCode=0 " + LoadTermString(61318).toStdString();
    EXPECT_TRUE(log.Has(line));
    EXPECT_TRUE(output.Has(1, QString::fromStdString(line)));
}

TEST_F(LayoutBatches, AProgramThatNeverStartsIsTriedAHundredTimes) {
    MakeFiles(2);
    HubRecorder frame(ZEP_OBSERVER_MAINFRAME);
    script = [](std::uint64_t) { return -2; };
    EXPECT_EQ(view->LayoutOverall(true), -2);
    EXPECT_EQ(starts.size(), 100u);
    Pump();
    EXPECT_TRUE(output.Has(1, QStringLiteral("file_relation_view::LayoutOverall can't create VQ process.")));
    ASSERT_FALSE(frame.progress.empty());
    EXPECT_EQ(frame.progress.back().first, 2);
    EXPECT_TRUE(view->ready());

    // Drops the first half's starts, so that the keys below come from LayoutEachFiles alone.
    starts.clear();
    EXPECT_EQ(view->LayoutEachFiles({1, 2}, false), -2);
    EXPECT_EQ(Keys(), std::vector<std::uint64_t>(100, 1)) << "the second file is not tried";
    Pump();
    EXPECT_TRUE(output.Has(1, QStringLiteral("file_relation_view::LayoutEachFiles can't create VQ process. (fileId:1)")));
}

TEST_F(LayoutBatches, ARelayoutWhileOneRunsIsReported) {
    MakeFiles(2);
    script = [](std::uint64_t) { return -3; };
    view->relayoutRequested = true;
    view->RebuildAndLayout(true);
    EXPECT_EQ(starts.size(), 100u) << "-3 is tried again like any failure";
    Pump();
    // Reported at level 3, where a program that cannot be started is reported at level 1.
    EXPECT_TRUE(output.Has(3, LoadTermString(61303)));
    EXPECT_TRUE(view->ready());
}

TEST_F(LayoutBatches, AMissingLayoutFileLeavesTheGraphUnlaidAndTheViewReady) {
    MakeFiles(2);
    LogLines log;
    // With false the layout is read from a file instead of computed. SetUp removed that file, so
    // the load fails with -1 and no layout is started in its place.
    view->RebuildAndLayout(false);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(log.Has("[file_relation_view] Load error code=-1"));
    EXPECT_FALSE(view->graphPresent);
    EXPECT_TRUE(view->ready());
}

TEST(LayoutStarts, RetriesDropFailedRequestsAndStopAtStartOrEmpty) {
    // A 0 or -1 ends the tries, -2 drops the request and tries again, and -3 tries again without a
    // drop. So -2, -2, 0 makes three tries and two drops, and a lasting failure stops after 100
    // tries with its own code.
    struct Case {
        std::vector<int> results;  // of the successive tries (the last repeats)
        int tries, drops, result;
    } cases[] = {
        {{0}, 1, 0, 0},
        {{-1}, 1, 1, -1},
        {{-2, -2, 0}, 3, 2, 0},
        {{-3, -3, 0}, 3, 0, 0},
        {{-2}, 100, 100, -2},
        {{-3}, 100, 0, -3},
    };
    for (const Case& c : cases) {
        int tries = 0, drops = 0;
        const int r = StartLayoutWithRetries(
            [&] { return c.results[std::min<std::size_t>(tries++, c.results.size() - 1)]; }, [&] { ++drops; });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(drops, c.drops);
    }
    // Up to 1000 edges the given kind is kept; from 1001 on it becomes 1 whatever was given.
    EXPECT_EQ(LayoutKindForEdges(1000, 3), 3);
    EXPECT_EQ(LayoutKindForEdges(1001, 3), 1);
}

}  // namespace
