/*
 * Sends call graphs through the layout exchange with the vq program and checks the messages that
 * come back to the view. exeVQProcess registers a request under view and key; a graph without
 * edges is answered without vq, any other by a worker, and the view sees a reply only once the
 * event loop has run. Tests that end an exchange early keep one order: wait for the request to be
 * sent, end it, wait until the worker has let go of its settings, run the loop once, and then look
 * at the replies. The text "forced" in the output tells a stopped worker from one that had already
 * finished.
 */
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "callgraph/callgraph_table.h"
#include "framework/zep_messages.h"
#include "table_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records messages in the order they arrive and reports each as handled. It leaves the request
// registered, so a test has to remove it itself, as a real view would after handling the reply.
class ReplyProbe : public QObject, public ZepWndMsgReceiver {
public:
    struct Reply {
        unsigned message;
        std::uintptr_t w;
        std::intptr_t l;
    };
    bool OnWndMsg(unsigned message, std::uintptr_t w, std::intptr_t l, std::intptr_t*) override {
        replies.push_back({message, w, l});
        return true;
    }
    std::vector<Reply> replies;
};

// The sign that an exchange's worker has ended: the worker's copy of the
// settings goes only after it has posted whatever it posts, so once the token
// below is gone, one round of the event loop delivers every reply there is.
class WorkerEnd {
public:
    WorkerEnd() : ended_(promise_.get_future()) {}
    // onStep with the token in it; the caller keeps no copy after the start.
    std::function<void(callgraph::ExchangeStep, pid_t)> Watch(std::function<void(callgraph::ExchangeStep, pid_t)> f) {
        // Copies of the returned function share this token, so it goes with the last of them,
        // whether the worker's or the caller's. The step function may be empty.
        auto token = std::make_shared<Token>(&promise_);
        return [token, f = std::move(f)](callgraph::ExchangeStep st, pid_t pid) {
            if (f) f(st, pid);
        };
    }
    // Gives up at the deadline, so a worker that hangs fails the test and does not block it.
    bool Ended(std::chrono::seconds deadline) { return ended_.wait_for(deadline) == std::future_status::ready; }

private:
    // Setting a promise twice throws, so one WorkerEnd serves one Watch; and as the pointer is
    // bare, the WorkerEnd has to outlive the token.
    struct Token {
        std::promise<void>* p;
        ~Token() { p->set_value(); }
    };
    // Declared before the future, because members are built in this order and the future is taken
    // from the promise.
    std::promise<void> promise_;
    std::future<void> ended_;
};

// Runs the event loop for at most d and returns early once done holds. Running out of time is not
// reported; the caller's next check has to show it.
void Pump(std::chrono::milliseconds d, const std::function<bool()>& done = {}) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
        QCoreApplication::processEvents();
        if (done && done()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class LayoutExchange : public TableTest {
protected:
    void SetUp() override {
        // A process can have one application object only, so the first test makes it and later
        // ones find it. It keeps referring to argc and argv, which therefore are static.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "app_callgraph_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        TableTest::SetUp();
        table->layoutSettings.program = std::string(QUARRIN_BIN_DIR) + "/vq";
        table->layoutSettings.output = [](int, const std::string&) {};
        // Comes out through the output function when an exchange is forced to end, and several
        // tests search for it.
        table->layoutSettings.forceExitText = "forced";
    }
    void TearDown() override {
        // Ends whatever a test left running for this view while both the view and the table still
        // exist.
        table->ForceExitLayout(&view);
        TableTest::TearDown();
    }
    // Nodes of one fixed size in the main graph; the name and the reference count are what differs
    // between them.
    CGraphNode* Add(std::uint64_t key, const char* name, int refCount) {
        CGraphNode* n = G().newNode(key);
        n->nameId = NameIdOf(name);
        n->refCount = refCount;
        n->width = 80;
        n->height = 30;
        return n;
    }
    // Keys 1 to n with n - 1 edges in a row. All nodes come first, so both ends of an edge exist
    // when it is added.
    void Chain(CGraphAttribute& g, int n) {
        for (int i = 1; i <= n; ++i) g.newNode(static_cast<std::uint64_t>(i))->width = 60;
        for (int i = 1; i < n; ++i) g.addEdge(i, i + 1, 2, true, 0);
    }
    ReplyProbe view;
};

}  // namespace

TEST_F(LayoutExchange, EdgelessGraphIsPlacedInRowsAndAnsweredAtOnce) {
    Add(1, "abcde", 1);
    Add(2, "abcdefghijklmnopqrstuvwxyz1234", 40);
    Add(3, "ab", 100);
    ASSERT_EQ(table->exeVQProcess(0, &G(), &view, ZEP_WM_LAYOUT_FINISHED), 0);
    const GraphPoint want[] = {{101, 65}, {338, 80}, {150, 190}};
    for (std::uint64_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(G().FindNode(k)->x, want[k - 1].x) << k;
        EXPECT_EQ(G().FindNode(k)->y, want[k - 1].y) << k;
        EXPECT_EQ(G().FindNode(k)->width, 80) << k;  // sizes stay
    }
    EXPECT_EQ(G().canvasWidth, 523);
    EXPECT_EQ(G().canvasHeight, 270);
    // 64 plus 36 for each of the three nodes makes 172; a graph without nodes gets the bare 64.
    EXPECT_EQ(G().imageSize, 64 + 3 * 36);
    // The reply was posted, not delivered within the call, so the view has nothing until the loop
    // runs.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.replies.size(), 1u);
    EXPECT_EQ(view.replies[0].message, ZEP_WM_LAYOUT_FINISHED);
    EXPECT_EQ(view.replies[0].w, 0u);
    // Starts with a value that is no key here, so the 0 found afterwards must have been written by
    // the call.
    std::uint64_t key = 99;
    EXPECT_TRUE(table->FindLayoutRequest(&view, view.replies[0].l, &key));
    EXPECT_EQ(key, 0u);
    // The same view and key again while the first is not handled.
    EXPECT_EQ(table->exeVQProcess(0, &G(), &view, ZEP_WM_LAYOUT_FINISHED), -3);
    table->RemoveLayoutRequest(&view, 0);
    EXPECT_FALSE(table->FindLayoutRequest(&view, view.replies[0].l));
    EXPECT_EQ(table->exeVQProcess(0, &G(), &view, ZEP_WM_LAYOUT_FINISHED), 0);
}

TEST_F(LayoutExchange, GraphWithoutNodes) {
    CGraphAttribute empty;
    // The call fails, yet the graph gets a canvas of 500 by 500 and the view is still sent an
    // error message.
    EXPECT_EQ(table->exeVQProcess(5, &empty, &view, ZEP_WM_LAYOUT_FINISHED), -1);
    EXPECT_EQ(empty.canvasWidth, 500);
    EXPECT_EQ(empty.canvasHeight, 500);
    EXPECT_EQ(empty.imageSize, 64);
    QCoreApplication::processEvents();
    ASSERT_EQ(view.replies.size(), 1u);
    EXPECT_EQ(view.replies[0].message, ZEP_WM_LAYOUT_ERROR);
    EXPECT_EQ(view.replies[0].w, 0u);
}

TEST_F(LayoutExchange, VqLaysOutAndTheReplyNamesTheExchange) {
    Chain(G(), 5);
    ASSERT_EQ(table->exeVQProcess(0, &G(), &view, ZEP_WM_LAYOUT_FINISHED), 0);
    Pump(std::chrono::seconds(20), [&] { return !view.replies.empty(); });
    ASSERT_EQ(view.replies.size(), 1u);
    EXPECT_EQ(view.replies[0].message, ZEP_WM_LAYOUT_FINISHED);
    EXPECT_TRUE(table->FindLayoutRequest(&view, view.replies[0].l));
    // A caller is placed above its callee, so y grows along the chain.
    for (int i = 1; i < 5; ++i) EXPECT_LT(G().FindNode(i)->y, G().FindNode(i + 1)->y);
}

TEST_F(LayoutExchange, MissingVqIsAFailedExchange) {
    Chain(G(), 3);
    table->layoutSettings.program = "/nonexistent/vq";
    // The call itself succeeds: the program is started only by the worker, so the failure comes as
    // an error message.
    ASSERT_EQ(table->exeVQProcess(0, &G(), &view, ZEP_WM_LAYOUT_FINISHED), 0);
    Pump(std::chrono::seconds(5), [&] { return !view.replies.empty(); });
    ASSERT_EQ(view.replies.size(), 1u);
    EXPECT_EQ(view.replies[0].message, ZEP_WM_LAYOUT_ERROR);
    EXPECT_EQ(view.replies[0].w, 2u);
}

TEST_F(LayoutExchange, ForcedEndPostsNothingAndLeavesTheGraph) {
    Chain(G(), 3000);
    std::promise<void> laying;
    // The promise may be set once only, so later reports of the step are ignored.
    std::atomic<bool> once{false};
    table->layoutSettings.onStep = [&](callgraph::ExchangeStep st, pid_t) {
        if (st == callgraph::ExchangeStep::RequestComplete && !once.exchange(true)) laying.set_value();
    };
    WorkerEnd end;
    // The argument is copied before the assignment, so the wrapped function still calls the one
    // set above.
    table->layoutSettings.onStep = end.Watch(table->layoutSettings.onStep);
    ASSERT_EQ(table->exeVQProcess(0, &G(), &view, ZEP_WM_LAYOUT_FINISHED), 0);
    table->layoutSettings.onStep = nullptr;  // the worker holds the only token
    // From here on vq has the whole request and is busy with 3000 nodes, so the end falls in the
    // middle of its work.
    ASSERT_EQ(laying.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto t0 = Clock::now();
    table->ForceExitLayout(&view);
    // The call must not wait for vq to finish its layout.
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    // Positions are read straight after the call and again once the worker has ended; a difference
    // would mean the worker wrote to the graph after it had been given up.
    std::vector<GraphPoint> at;
    for (auto& [k, n] : G().nodes) at.push_back({n->x, n->y});
    ASSERT_TRUE(end.Ended(std::chrono::seconds(20))) << "the forced exchange's worker never ended";
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.replies.empty()) << "an exchange forced to end while vq still laid out posted a reply, "
                                         "though its view may be gone by then";
    std::vector<GraphPoint> later;
    for (auto& [k, n] : G().nodes) later.push_back({n->x, n->y});
    EXPECT_EQ(at, later);
}

TEST_F(LayoutExchange, ImpactLayoutModesAndTheProgressDialog) {
    ReplyProbe frame;
    table->hooks.frame = &frame;
    struct Case {
        int nodes;
        bool first;
        int mode;
    } cases[] = {{3001, false, 4}, {3000, false, 2}, {3000, true, 1}};
    std::uint64_t key = 100;
    for (const auto& c : cases) {
        // Without an entry here Layout_Impact finds no view for the key and returns -4.
        table->keyToView[++key] = &view;
        auto& g = table->impactGraphs[key];
        g = std::make_unique<CGraphAttribute>();
        for (int i = 0; i < c.nodes; ++i) g->newNode(static_cast<std::uint64_t>(i + 1));
        EXPECT_EQ(table->Layout_Impact(key, c.first, false), 0);
        EXPECT_EQ(g->layoutMode, c.mode) << c.nodes;
    }
    EXPECT_TRUE(frame.replies.empty());
    // More than 100 edges: the progress dialog opens.
    table->keyToView[++key] = &view;
    auto& g = table->impactGraphs[key];
    g = std::make_unique<CGraphAttribute>();
    // 102 nodes make 101 edges, just over the limit.
    Chain(*g, 102);
    EXPECT_EQ(table->Layout_Impact(key, false, false), 0);
    // No event loop has run since the call, so the frame gets its message directly and not by way
    // of the queue.
    ASSERT_EQ(frame.replies.size(), 1u);
    EXPECT_EQ(frame.replies[0].message, ZEP_WM_FRAME_LAYOUT_BEGIN);
    // Three replies come from the graphs without edges above and the fourth from the chain.
    Pump(std::chrono::seconds(20), [&] { return view.replies.size() == 4; });
    ASSERT_EQ(view.replies.size(), 4u);
    for (const auto& r : view.replies) EXPECT_EQ(r.message, ZEP_WM_VIEW_RESTORE);
    // No view, or no file impact graph for key 0.
    EXPECT_EQ(table->Layout_Impact(7777, false, false), -4);
    table->keyToView[0] = &view;
    EXPECT_EQ(table->Layout_Impact(0, false, true), -4);
    EXPECT_EQ(table->RetryImpactLayout(8888), -4);
}

// The table is destroyed while its worker is in an exchange. Two outcomes are allowed, a forced
// end or an answer that was just finished, and the output lines tell which one happened.
TEST_F(LayoutExchange, TableThatGoesEndsItsRunningExchanges) {
    auto own = std::make_unique<CCallGraphTable>();
    own->SetSymbols(&b1, &b2);
    own->layoutSettings = table->layoutSettings;
    std::mutex m;
    std::vector<std::string> lines;
    // Called from the worker as well, hence the lock around the lines.
    own->layoutSettings.output = [&](int, const std::string& t) {
        std::lock_guard<std::mutex> l(m);
        lines.push_back(t);
    };
    std::promise<void> laying;
    std::atomic<bool> once{false}, going{false};
    WorkerEnd end;
    own->layoutSettings.onStep = end.Watch([&](callgraph::ExchangeStep st, pid_t) {
        // Other steps, and any repeat of this one, pass straight through.
        if (st != callgraph::ExchangeStep::RequestComplete || once.exchange(true)) return;
        laying.set_value();
        // Held here until the table goes, so that vq's answer cannot come first.
        for (const auto until = Clock::now() + std::chrono::seconds(10); !going && Clock::now() < until;)
            std::this_thread::yield();
    });
    Chain(*own->MainGraph(), 2000);
    ASSERT_EQ(own->exeVQProcess(0, own->MainGraph(), &view, ZEP_WM_LAYOUT_FINISHED), 0);
    ASSERT_EQ(laying.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Set before the table goes: its end waits for the worker, which would otherwise sit in the
    // loop above until the ten seconds are over.
    going = true;
    // This also drops the table's own copy of the settings, so the step function needs no clearing
    // beforehand as in the other tests.
    own.reset();  // the worker must be off the graph before it goes
    ASSERT_TRUE(end.Ended(std::chrono::seconds(20))) << "the worker of a table that went never ended";
    QCoreApplication::processEvents();
    bool forced = false;
    {
        std::lock_guard<std::mutex> l(m);
        forced = std::find(lines.begin(), lines.end(), "forced") != lines.end();
    }
    // Forced (the worker saw the end): nothing may reach the view. Otherwise
    // vq finished in the instant between the release and the end, and its one
    // reply was due.
    if (forced)
        EXPECT_TRUE(view.replies.empty()) << "the exchange of a table that went was forced to end, yet posted "
                                          << view.replies.size() << " replies to a view that may be gone";
    else
        EXPECT_LE(view.replies.size(), 1u) << "an exchange answers its view once";
}

// Four turns: the graph is released or reset, with its view in the key map or already out of it.
// In each the exchange must be off the graph by the time the call returns.
TEST_F(LayoutExchange, ImpactGraphIsClearedOnlyOnceItsExchangeLeftIt) {
    using callgraph::ExchangeStep;
    // The view may already have left the key map when it releases its graph.
    for (bool release : {true, false})
        for (bool viewInMap : {true, false}) {
            std::promise<void> laying;
            // going lets the held worker continue, and done marks that the graph has been cleared;
            // a step that reads the answer after done sets touched.
            std::atomic<bool> once{false}, going{false}, done{false}, touched{false};
            std::mutex m;
            std::vector<std::string> lines;
            table->layoutSettings.output = [&](int, const std::string& t) {
                std::lock_guard<std::mutex> l(m);
                lines.push_back(t);
            };
            WorkerEnd end;
            table->layoutSettings.onStep = end.Watch([&](ExchangeStep st, pid_t) {
                if (done && (st == ExchangeStep::AnswerChunkRead || st == ExchangeStep::AnswerComplete))
                    touched = true;
                if (st != ExchangeStep::RequestComplete || once.exchange(true)) return;
                laying.set_value();
                // Held here until the graph goes, so that vq's answer cannot come first.
                for (const auto until = Clock::now() + std::chrono::seconds(10); !going && Clock::now() < until;)
                    std::this_thread::yield();
            });
            // Made anew in a turn that follows a release, so the chain starts in an empty graph.
            CGraphAttribute* g = table->getGraphAttributeImpact(5);
            Chain(*g, 2000);
            table->keyToView[5] = &view;
            ASSERT_EQ(table->exeVQProcess(5, g, &view, ZEP_WM_VIEW_RESTORE), 0);
            table->layoutSettings.onStep = nullptr;  // the worker holds the only token
            ASSERT_EQ(laying.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
            // The exchange must then be found through its request, as the map no longer leads to
            // the view.
            if (!viewInMap) table->keyToView.erase(5);
            going = true;
            if (release)
                table->ReleaseImpactGraph(5);
            else
                table->ResetImpactGraph(5);
            // Set only after the call has returned, so an answer read while the call still waits
            // does not count.
            done = true;
            EXPECT_EQ(table->LayoutRequestCount(), 0u) << release << viewInMap;
            // A release removes the entry, while a reset leaves an empty graph under the key.
            EXPECT_EQ(table->impactGraphs.count(5), release ? 0u : 1u);
            if (!release) {
                EXPECT_TRUE(table->impactGraphs[5]->nodes.empty());
            }
            ASSERT_TRUE(end.Ended(std::chrono::seconds(20))) << "the worker never ended; release " << release
                                                             << ", view in map " << viewInMap;
            QCoreApplication::processEvents();
            EXPECT_FALSE(touched) << "the worker read vq's answer into a graph that was "
                                  << (release ? "released" : "reset") << "; view in map " << viewInMap;
            bool forced = false;
            {
                std::lock_guard<std::mutex> l(m);
                forced = std::find(lines.begin(), lines.end(), "forced") != lines.end();
            }
            // Not forced: vq finished in the instant between the release and
            // the end, and its one reply was due.
            if (forced)
                EXPECT_TRUE(view.replies.empty()) << "a forced exchange posted a reply; release " << release
                                                  << ", view in map " << viewInMap;
            else
                EXPECT_LE(view.replies.size(), 1u) << "an exchange answers its view once";
            // The output function refers to the lock and the lines of this turn, so it is replaced
            // before they go.
            table->layoutSettings.output = [](int, const std::string&) {};
            // The next turn uses the same view and key and must find neither replies nor a graph
            // from this one.
            view.replies.clear();
            table->keyToView.erase(5);
            table->ReleaseImpactGraph(5);
        }
}

TEST_F(LayoutExchange, RemovingARequestLeavesOtherViewsAndStopsItsWorker) {
    // Edge-less graphs are answered at once: two views, one key.
    ReplyProbe other;
    Add(1, "a", 1);
    // Both calls succeed with the same key, because a request is known by view and key together.
    ASSERT_EQ(table->exeVQProcess(9, &G(), &view, ZEP_WM_LAYOUT_FINISHED), 0);
    ASSERT_EQ(table->exeVQProcess(9, &G(), &other, ZEP_WM_LAYOUT_FINISHED), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(view.replies.size(), 1u);
    ASSERT_EQ(other.replies.size(), 1u);
    table->RemoveLayoutRequest(&view, 8);  // not registered: nothing changes
    EXPECT_TRUE(table->FindLayoutRequest(&view, view.replies[0].l));
    // Removing one view's request must leave the other's under the same key findable.
    table->RemoveLayoutRequest(&view, 9);
    EXPECT_FALSE(table->FindLayoutRequest(&view, view.replies[0].l));
    EXPECT_TRUE(table->FindLayoutRequest(&other, other.replies[0].l));
    table->RemoveLayoutRequest(&view, 9);  // twice is harmless
    EXPECT_TRUE(table->FindLayoutRequest(&other, other.replies[0].l));
    table->RemoveLayoutRequest(&other, 9);
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    view.replies.clear();

    // A request removed while its worker still lays out: the worker stops,
    // posts nothing, and the record outlives the table's entry.
    CGraphAttribute big;
    Chain(big, 3000);
    std::promise<void> laying;
    std::atomic<bool> once{false};
    std::mutex m;
    std::vector<std::string> lines;
    table->layoutSettings.output = [&](int, const std::string& t) {
        std::lock_guard<std::mutex> l(m);
        lines.push_back(t);
    };
    WorkerEnd end;
    table->layoutSettings.onStep = end.Watch([&](callgraph::ExchangeStep st, pid_t) {
        // The worker is not held back here; the size of the chain alone keeps vq busy until the
        // request is removed.
        if (st == callgraph::ExchangeStep::RequestComplete && !once.exchange(true)) laying.set_value();
    });
    ASSERT_EQ(table->exeVQProcess(4, &big, &view, ZEP_WM_LAYOUT_FINISHED), 0);
    table->layoutSettings.onStep = nullptr;  // the worker holds the only token
    ASSERT_EQ(laying.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    table->RemoveLayoutRequest(&view, 4);
    // The entry is gone as soon as the call returns, though the worker may still be winding up.
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    ASSERT_TRUE(end.Ended(std::chrono::seconds(20))) << "the worker of a removed request never ended";
    QCoreApplication::processEvents();
    {
        std::lock_guard<std::mutex> l(m);
        // Unlike the tests that hold the worker, this one accepts a forced end only.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "forced"), lines.end())
            << "the worker of a removed request did not stop at the end event";
    }
    EXPECT_TRUE(view.replies.empty()) << "the worker of a removed request posted a reply";
    // The key is free again at once.
    Add(2, "b", 1);
    EXPECT_EQ(table->exeVQProcess(4, &G(), &view, ZEP_WM_LAYOUT_FINISHED), 0);
}
