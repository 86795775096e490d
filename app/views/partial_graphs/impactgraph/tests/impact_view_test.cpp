// The view's graph input, the layout exchange's replies and the marks the
// tab views ask for, on a real table whose exchange lays out edgeless
// graphs itself (vq only where a graph has edges).
#include "impact_fixture.h"

#include "app/tests/support/event_wait.h"
#include "core/zep_notify_id.h"

#include <QFileInfo>
#include <QPainter>

#include <atomic>
#include <filesystem>
#include <future>

namespace {

// Drives the impact graph view through graph input, layout replies, render failures and path
// marks, and checks its fields, its output messages and the files it leaves. Most tests fill the
// table's impact graph by hand, let Take send the selection, and then pump events, because layout
// replies reach the view through the event loop; what is checked before the pump is the state
// while a request is open. Tests of marks and canvas size skip the selection and set the graph key
// themselves. Tests that loop over cases rebuild the fixture for each one and leave it set up at
// the end.
class ImpactView : public ImpactTest {
protected:
    // The first node takes the root's key and the others 0x100 plus their number, so Nodes(2)
    // gives kKey and 0x102. No edges are added, so vq is not needed.
    void Nodes(int n) {
        for (int i = 1; i <= n; ++i) AddNode(i == 1 ? kKey : 0x100 + i, 0, 0);
    }
    // Counts lines, not occurrences within a line. A negative count asks for at least one.
    bool LogHas(const std::string& text, int times = -1) const {
        int n = 0;
        for (const auto& l : log) n += l.find(text) != std::string::npos;
        return times < 0 ? n > 0 : n == times;
    }
};

TEST_F(ImpactView, NodeCountAgainstTheThresholdDecidesWhetherTheGraphIsDrawn) {
    struct Case {
        int nodes, mode;
        bool shown, laidOut;
        int modeAfter;
    } cases[] = {
        {4, 0, false, false, 1},  // equal to the threshold
        {3, 0, true, true, 0},    // one fewer
        {3, 1, true, true, 1},
        {2, 2, false, false, 2},  // graph-less never lays out
        {5, 3, true, true, 3},    // any other mode draws
    };
    for (const Case& c : cases) {
        // SetUp puts the threshold back to 1000, so the case's own value has to be set after it.
        SetUp();
        ProjectManager::Instance().SetOptionForTest(opt::kImpactHideByNodeCount, "4");
        Nodes(c.nodes);
        Take(c.mode);
        EXPECT_EQ(view->graphShown, c.shown) << c.nodes << "/" << c.mode;
        EXPECT_EQ(view->displayMode, c.modeAfter) << c.nodes << "/" << c.mode;
        // Nothing has been pumped yet, so a request that was made still counts as open and the
        // layout is not ready. Where no layout is asked for, the view is ready at once.
        EXPECT_EQ(table->LayoutRequestCount(), c.laidOut ? 1u : 0u) << c.nodes << "/" << c.mode;
        EXPECT_EQ(view->layoutReady, !c.laidOut);
        ASSERT_FALSE(frame.heights.empty());
        // The frame is told a height of 60 exactly when the graph is not drawn.
        EXPECT_EQ(frame.heights.back() == 60, !c.shown);
        if (!c.shown) {
            EXPECT_EQ(I().imageSize, 64);
        }
        // Lets a pending reply reach the view before the table is taken down.
        Pump();
        TearDown();
    }
    // The loop ended with a TearDown, and the framework runs one more, which needs a fixture that
    // is set up.
    SetUp();
}

TEST_F(ImpactView, GraphLessModeStaysWithoutLayoutAfterAnOptionUpdate) {
    Nodes(2);
    Take(2);
    // Two nodes now reach the threshold of 1. In mode 0 that would switch the view to mode 1, but
    // mode 2 has to stay as it is.
    ProjectManager::Instance().SetOptionForTest(opt::kImpactHideByNodeCount, "1");
    std::any keys = ZepOptionKeyList{opt::kImpactHideByNodeCount};
    view->OnZEPNotify2(ZEP_NOTIFY_OPTION_UPDATE, keys);
    EXPECT_FALSE(view->graphShown);
    EXPECT_EQ(view->displayMode, 2);
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter p(&image);
    view->PaintClient(p);
    p.end();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(255, 245, 245));
}

TEST_F(ImpactView, HiddenNodeOpacityFollowsThePercentOption) {
    // The option gives the percentage taken away: 30 leaves 1 - 0.30 = 0.7. Values outside 0 to
    // 100 are held to the nearest end, so -1 acts like 0 and 101 like 100.
    for (auto [text, opacity] : {std::pair{"30", 0.7f}, {"-1", 1.0f}, {"101", 0.0f}, {"0", 1.0f}, {"100", 0.0f}}) {
        ProjectManager::Instance().SetOptionForTest(opt::kHiddenNodeOpacity, text);
        Take(2);
        EXPECT_FLOAT_EQ(view->hiddenOpacity, opacity) << text;
    }
}

TEST_F(ImpactView, LayoutFileOfMoreThan32BytesIsLoadedAndCopied) {
    // 32 bytes: empty, laid out anew.
    Nodes(2);
    {
        QFile f(LayoutFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The largest size that still counts as empty; the last part of the test uses 33, one byte
        // more.
        f.write(QByteArray(32, 'x'));
    }
    Take();
    EXPECT_EQ(table->LayoutRequestCount(), 1u);
    Pump();
    ASSERT_TRUE(view->layoutReady);
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    // The reply saved the layout and its first copy.
    const QString init = QString::fromStdString((work.path() / "graph.init_cgl").string());
    EXPECT_GT(QFileInfo(LayoutFile()).size(), 33);
    EXPECT_TRUE(QFileInfo::exists(init));
    // The marks are set before saving so that the later load can show they travel in the file.
    I().FindNode(kKey)->flags |= CGraphNode::kPathMarkB;
    I().FindNode(0x102)->flags |= CGraphNode::kPathMarkA;
    ASSERT_EQ(table->Save(LayoutFile(), &I()), 0);
    // The view deletes its layout file and the first copy when it is destroyed, so the file is set
    // aside under another name first.
    const QString kept = QString::fromStdString((work.path() / "kept").string());
    ASSERT_TRUE(QFile::copy(LayoutFile(), kept));
    view.reset();
    EXPECT_FALSE(QFileInfo::exists(LayoutFile()));
    EXPECT_FALSE(QFileInfo::exists(init));
    EXPECT_EQ(table->impactGraphs.count(key), 0u);
    EXPECT_EQ(table->keyToView.count(key), 0u);

    ASSERT_TRUE(QFile::copy(kept, LayoutFile()));
    // The frame fills the graph again; the layout puts its nodes back.
    Nodes(2);
    view = std::make_unique<function_call_view2>(table.get());
    view->host = &frame;
    log.clear();
    Take();
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    // The refilled nodes carry no flags of their own, so both marks must have come from the loaded
    // file.
    ASSERT_EQ(view->markedNodes.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(init));
    EXPECT_TRUE(LogHas("File Not Found", 8));
    Pump();
    EXPECT_TRUE(view->layoutReady);
    EXPECT_TRUE(view->ready);

    // 33 bytes that are no layout: the load fails and is reported.
    view.reset();
    {
        QFile f(LayoutFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(33, 'x'));
    }
    view = std::make_unique<function_call_view2>(table.get());
    view->host = &frame;
    Take();
    Pump();
    EXPECT_EQ(output.Count("[function_call_view2] Load_Impact", 1), 1);
    EXPECT_TRUE(view->ready);
    // A failed load does not fall back to a new layout, yet the view still becomes ready.
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
}

TEST_F(ImpactView, KeyWithBit60CentresOnTheNodeOfTheKeyWithoutIt) {
    // Set before the nodes are added, because the fixture looks up the graph by this key. The root
    // node itself is stored without the bit.
    key = kKey | function_call_view2::kKeyBit60;
    AddNode(kKey, 0, 0);
    AddNode(0x77, 0, 0);
    Take(0, 1, true);
    Pump();
    ASSERT_TRUE(view->layoutReady);
    const CGraphNode* root = I().FindNode(kKey);
    EXPECT_EQ(view->focusNode, root);
    // The client area is 800 by 600, so its centre is 400, 300. A root at x = 250 would give a
    // scroll of 400 - 350 = 50.
    EXPECT_EQ(view->scrollX, 400 - (root->x + 100));
    EXPECT_EQ(view->scrollY, 300 - (root->y + 100));
}

TEST_F(ImpactView, TwoRenderFailuresGiveOneNewLayoutThenTheDrawingError) {
    Nodes(2);
    int renders = 0;
    // Counts each attempt and then fails it. The first failure leads to a second layout, the
    // second to the message, so two renders and two layout lines are expected and no endless loop.
    view->renderFault = [&] { return ++renders, -1; };
    Take();
    Pump();
    EXPECT_EQ(output.Count("CCallGraphTable::Layout_Impact()", 4), 2);
    EXPECT_EQ(output.Count(LoadTermString(61316), 1), 1);
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(view->ready);
}

TEST_F(ImpactView, DeviceFailureIsReportedAndTheNextRenderDraws) {
    AddNode(kKey, 200, 200);
    Take(3);
    Pump();
    ASSERT_TRUE(view->layoutReady);
    bool fail = true;
    view->renderFault = [&] { return fail ? kRecreateTarget : 0; };
    EXPECT_EQ(view->RenderGraph(), kRecreateTarget);
    // The message appears once the events have been handled, not within the failed call.
    Pump();
    EXPECT_EQ(output.Count(LoadTermString(61317), 1), 1);
    fail = false;
    // Taken after the failed render, so the difference of one belongs to the render that succeeds.
    const int renders = view->RenderCount();
    EXPECT_EQ(view->RenderGraph(), 0);
    EXPECT_EQ(view->RenderCount(), renders + 1);
    // The picture drawn after the fault shows the node, not just the canvas.
    const QImage picture = view->CachedPicture().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    // Beside the white canvas and the colour round it, the node's own.
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            drawn += c != qRgb(255, 255, 255) && c != qRgb(255, 245, 245);
        }
    EXPECT_GT(drawn, 100) << "blank or uniform";
}

TEST_F(ImpactView, LayoutErrorsRetryOnceWithTheOtherKindThenReport) {
    Nodes(2);
    Take();
    Pump();
    // The retry switches to the other kind, so the starting kind must be known to be 2 for the 1
    // below to mean anything.
    ASSERT_EQ(I().layoutMode, 2);
    view->OnWndMsg(kImpactLayoutError, 2, 0, nullptr);
    EXPECT_EQ(I().layoutMode, 1);  // the force-directed retry
    EXPECT_TRUE(view->layoutRetryDone);
    Pump();
    EXPECT_EQ(output.Count(LoadTermString(61318), 1), 0);
    // The retry is already spent, so the same error is now reported with its code, and the layout
    // counts as ready so that the view does not wait any longer.
    view->OnWndMsg(kImpactLayoutError, 2, 0, nullptr);
    Pump();
    EXPECT_EQ(output.Count("[function_call_view2] errCode=2 " + LoadTermString(61318), 1), 1);
    EXPECT_TRUE(view->layoutReady);
    Pump();
}

TEST_F(ImpactView, LayoutOfTheSameViewStillRunningIsRefused) {
    Nodes(2);
    Take();
    Take();
    Pump();
    // The second selection arrives before the first reply is pumped. It is refused with one
    // message of level 3, and the first layout still completes.
    EXPECT_EQ(output.Count(LoadTermString(61303), 3), 1);
    EXPECT_TRUE(view->ready);
    Pump();
}

TEST_F(ImpactView, ReplyOfAnEndedExchangeLeavesTheRunningOneAlone) {
    // The first graph has no edges: its reply is posted at once. Before it
    // is handled the call graph ends the exchange and hands the view a new
    // graph, whose layout goes to vq; the old reply then arrives.
    ProjectManager::Instance().SetOptionForTest(opt::kImpactHideByNodeCount, "100000");
    for (bool closeWhileLaying : {false, true}) {
        SetUp();
        // The first promise tells the test that the vq request has got as far as the hook; the
        // second lets the worker go on. Between the two the layout is surely still running.
        std::promise<void> requested, go;
        std::shared_future<void> released = go.get_future().share();
        std::atomic<bool> once{false};
        table->layoutSettings.onStep = [&](callgraph::ExchangeStep st, pid_t) {
            // Later steps pass straight through. Without the flag a second arrival would set the
            // promise again, which throws.
            if (st != callgraph::ExchangeStep::RequestComplete || once.exchange(true)) return;
            requested.set_value();
            // Blocks the worker's thread while the test's thread goes on pumping events.
            released.wait();
        };
        Nodes(3);
        Take();
        ASSERT_EQ(table->LayoutRequestCount(), 1u);
        // Ends the exchange, but its reply is already in the event queue and can't be called back.
        table->ForceExitLayout(view.get());
        I().Clear();
        for (int i = 0; i < 400; ++i) {
            AddNode(i == 0 ? kKey : 0x1000 + i, 0, 0);
            // Builds a chain from the root: kKey to 0x1001, 0x1001 to 0x1002 and so on, 399 edges
            // in all. Having edges is what sends this graph to vq.
            if (i > 0) AddEdge(i == 1 ? kKey : 0x1000 + i - 1, 0x1000 + i);
        }
        Take();
        ASSERT_EQ(requested.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        Pump();  // the first exchange's reply
        // The one open request is the second exchange's. The old reply must neither close it nor
        // mark the new graph as laid out.
        EXPECT_EQ(table->LayoutRequestCount(), 1u) << closeWhileLaying;
        EXPECT_FALSE(view->layoutReady) << closeWhileLaying;
        // Must come before the view is reset: its destruction waits for the worker, which would
        // otherwise stay blocked in the hook.
        go.set_value();
        if (closeWhileLaying) {
            // The graph goes with the view only once the worker has left it.
            view.reset();
            EXPECT_EQ(table->LayoutRequestCount(), 0u);
            EXPECT_EQ(table->impactGraphs.count(kKey), 0u);
        } else {
            // This layout is finished by another process, so a fixed number of event rounds would
            // not do; the loop pumps until the view is ready.
            EXPECT_TRUE(PumpUntil([&] { return view->layoutReady; }));
            EXPECT_EQ(table->LayoutRequestCount(), 0u);
            EXPECT_GT(QFileInfo(LayoutFile()).size(), 33) << "the layout of the graph shown is saved";
        }
        TearDown();
    }
    SetUp();
}

TEST_F(ImpactView, HideNotificationMarksKnownNodesAndRedrawsAnyway) {
    AddNode(kKey, 200, 200);
    AddNode(0x60, 500, 200);
    Take(3);
    Pump();
    const int renders = view->RenderCount();
    // Neither key is in the graph. The view draws once more all the same, and no node gets the
    // hidden flag.
    std::any absent = std::vector<std::uint64_t>{0x999, 0x998};
    view->OnZEPNotify2(ZEP_NOTIFY_SELECT_NODES, absent);
    EXPECT_EQ(view->RenderCount(), renders + 1);
    for (auto& [k, n] : I().nodes) EXPECT_FALSE(n->flags & CGraphNode::kHidden);
    std::any one = std::vector<std::uint64_t>{0x60};
    view->OnZEPNotify2(ZEP_NOTIFY_SELECT_NODES, one);
    EXPECT_TRUE(I().FindNode(0x60)->flags & CGraphNode::kHidden);
    // A payload of the wrong type is not ignored: the exception reaches the caller.
    std::any wrong = 5;
    EXPECT_THROW(view->OnZEPNotify2(ZEP_NOTIFY_SELECT_NODES, wrong), std::bad_any_cast);
}

TEST_F(ImpactView, HighlightPathMarksTheEdgesOfConsecutivePairs) {
    for (std::uint64_t k : {1, 2, 3}) AddNode(k, 0, 0);
    CEdge* e12 = AddEdge(1, 2);
    CEdge* e13 = AddEdge(1, 3);
    // No selection was taken, so the key by which the view finds its graph is set by hand.
    view->graphKey = kKey;
    view->highlightPathOption = false;
    // The path 1 -> 2 -> 3 has no edge 2 -> 3: that pair is skipped.
    view->HighlightPath({1, 2, 3}, false, false, false);
    EXPECT_EQ(view->highlightedEdges, std::vector<CEdge*>{e12});
    EXPECT_EQ(e12->flags & CEdge::kPathMark, CEdge::kPathMark);
    EXPECT_EQ(e13->flags & CEdge::kPathMark, 0);
    // The ends of the path are kept even though its second pair has no edge.
    EXPECT_EQ(view->pathFirst, I().FindNode(1));
    EXPECT_EQ(view->pathLast, I().FindNode(3));
    // An overlay path marks no edge; the old marks go.
    view->HighlightPath({1, 3}, false, true, false);
    EXPECT_TRUE(view->highlightedEdges.empty());
    EXPECT_EQ(e12->flags & CEdge::kPathMark, 0);
    EXPECT_EQ(view->pathFirst, nullptr);
    view->HighlightPath({1, 3}, false, false, false);
    EXPECT_EQ(view->highlightedEdges, std::vector<CEdge*>{e13});
    view->ClearHighlight(false);
    EXPECT_EQ(e13->flags & CEdge::kPathMark, 0);
}

TEST_F(ImpactView, MarkNodeListsClearsTheOldMarksAndSkipsUnknownIds) {
    view->graphKey = kKey;
    for (std::uint64_t k : {1, 2, 3}) AddNode(k, 0, 0);
    view->MarkNodeLists({{1}}, {});
    EXPECT_TRUE(I().FindNode(1)->flags & CGraphNode::kPathMarkB);
    // Nodes of the first argument get mark B, those of the second mark A. Node 1 from the earlier
    // call loses its mark, and 99 is not in the graph.
    view->MarkNodeLists({{2}, {99}}, {{3}});
    EXPECT_FALSE(I().FindNode(1)->flags & (CGraphNode::kPathMarkA | CGraphNode::kPathMarkB));
    // The mask 0x60 covers both marks, so equality also shows that the other one is not set.
    EXPECT_EQ(I().FindNode(2)->flags & 0x60u, CGraphNode::kPathMarkB);
    EXPECT_EQ(I().FindNode(3)->flags & 0x60u, CGraphNode::kPathMarkA);
    // Nodes 2 and 3; the unknown id adds no entry.
    EXPECT_EQ(view->markedNodes.size(), 2u);
    // The tab's own pair, applied when the tab is chosen.
    view->currentTab = 2;
    // Stored for the tab that is current, here 2. Switching to tab 0, which has no lists, clears
    // the marks, and coming back applies the stored pair.
    view->SetCurrentNodeLists({{3}}, {{1}});
    view->OnTabChanged(0);
    EXPECT_FALSE(I().FindNode(3)->flags & 0x60u);
    view->OnTabChanged(2);
    EXPECT_EQ(I().FindNode(3)->flags & 0x60u, CGraphNode::kPathMarkB);
    EXPECT_EQ(I().FindNode(1)->flags & 0x60u, CGraphNode::kPathMarkA);
}

TEST_F(ImpactView, CanvasIsTheGraphWithItsMarginButAtLeast4800By2400) {
    view->graphKey = kKey;
    // Each side is the graph's size plus 100, held to its own minimum: 4700 + 100 just meets 4800,
    // 4800 gives 4900, and a graph of 9000 by 100 becomes 9100 by 2400.
    for (auto [w, h, cw, ch] : {std::tuple{100, 100, 4800.f, 2400.f}, {4700, 2300, 4800.f, 2400.f},
                                {4800, 2400, 4900.f, 2500.f}, {9000, 100, 9100.f, 2400.f}}) {
        I().canvasWidth = w;
        I().canvasHeight = h;
        view->UpdateCanvasSize();
        EXPECT_EQ(view->canvasWidth, cw) << w;
        EXPECT_EQ(view->canvasHeight, ch) << h;
    }
}

}  // namespace
