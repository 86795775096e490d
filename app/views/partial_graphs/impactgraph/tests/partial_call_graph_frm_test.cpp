// The partial call graph frame with its real panes over the sample build:
// tabs, row sizes, item counts, the graph pane's links, what the lists'
// calls do to the graph, and the metrics box.
#include "partial_fixture.h"

#include "controls/splitters.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "core/zep_notify_id.h"

#include <QCheckBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Runs the partial call graph frame with its real child panes and checks the wiring between them.
// Make builds and shows a frame; ShowGraph also opens the sample build and sends the graph pane a
// selection, then waits for the layout. The tests then act as the lists do, through the functions
// in their partialFrame member or through the frame's own calls, and read the result in the pane's
// view as marks, edges and render counts. Others remove and add tabs and check that no link to a
// removed list remains.
class FrameTest : public PartialGraphTest {
protected:
    void TearDown() override {
        // The graph pane goes before the table it lays its graph out with.
        frame.reset();
        PartialGraphTest::TearDown();
    }
    // Replaces any earlier frame, so a test may call it in a loop. The raw pane pointer is set
    // anew each time because the old one goes with its frame.
    PartialCallGraphFrm& Make(int height = 700, bool show = true) {
        frame = std::make_unique<PartialCallGraphFrm>();
        frame->resize(900, height);
        EXPECT_TRUE(frame->OnCreateClient());
        pane = frame->GraphPane();
        if (show) {
            frame->show();
            // Sizes and positions are final only once the window is exposed, and the geometry
            // tests measure them.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        }
        return *frame;
    }
    QStringList TabTexts() const {
        QStringList out;
        for (int i = 0; i < frame->TabView()->count(); ++i) out << frame->TabView()->tabText(i);
        return out;
    }
    // Converts lengths given for 96 dpi to the frame's dpi and cuts off the fraction: at 120 dpi,
    // 350 becomes 437.
    int Scaled(int px) const { return int(px * (frame->logicalDpiY() / 96.0)); }
    // The pane's graph, laid out by vq: main calling system_init and process_input.
    CGraphAttribute* ShowGraph() {
        ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, QStringLiteral("True"));
        // A highlighted chain marks the graph's own edges, not a copy.
        ProjectManager::Instance().SetOptionForTest(opt::kImpactHighlightPath, QStringLiteral("False"));
        OpenSample();
        Make();
        std::any p = ImpactOf("main", {{"main", "system_init"}, {"main", "process_input"}});
        pane->OnZEPNotify2(ZEP_NOTIFY_TAGCLOUD_SELECT, p);
        function_call_view2& v = pane->View();
        // The layout runs by itself, so the graph may be used only after both flags are set.
        if (!PumpUntil([&] { return v.layoutReady && v.ready; })) return nullptr;
        return v.Graph();
    }
    std::uint64_t Key(const char* name) { return Named(name)->key; }
    // False also when the node is not in the graph, so a negative check does not prove that the
    // node is there.
    bool Marked(const char* name, std::uint32_t mark) {
        const CGraphNode* n = pane->View().Graph()->FindNode(Key(name));
        return n && (n->flags & mark);
    }
    std::unique_ptr<PartialCallGraphFrm> frame;
    // Owned by the frame and valid only as long as the frame lives.
    ImpactGraphWindow* pane = nullptr;
};

TEST_F(FrameTest, BeforeThePanesCallsDoNothing) {
    PartialCallGraphFrm f;
    EXPECT_FALSE(f.PanesCreated());
    EXPECT_EQ(f.GraphPane(), nullptr);
    // Before the panes exist the calls of the lists and the graph do nothing.
    f.SetGraphPaneHeight(-1);
    f.HighlightPath({1, 2}, true);
    f.ApplyCurrentNodeLists();
    // False means that no list took the count, yet the frame remembers it, as the next line shows.
    EXPECT_FALSE(f.SetFirstListItemCount(4));
    EXPECT_EQ(f.FirstListItemCount(), 4u);
    // The panes are made once.
    EXPECT_TRUE(f.OnCreateClient());
    ImpactGraphWindow* made = f.GraphPane();
    // A second call succeeds but creates nothing; a second graph pane would show up in the count
    // of child widgets.
    EXPECT_TRUE(f.OnCreateClient());
    EXPECT_EQ(f.GraphPane(), made);
    EXPECT_EQ(f.findChildren<ImpactGraphWindow*>().size(), 1);
}

TEST_F(FrameTest, NewFrameShowsThreeTabsFirstSelected) {
    Make();
    EXPECT_EQ(TabTexts(), (QStringList{"影響リスト", "呼び元パス", "呼び先パス"}));
    // The literal texts and the string table are compared separately, so a wrong id and a changed
    // string both show.
    EXPECT_EQ(TabTexts(), (QStringList{LoadTermString(61280), LoadTermString(61281), LoadTermString(61282)}));
    EXPECT_EQ(frame->TabView()->currentIndex(), 0);
    EXPECT_EQ(frame->ActiveTabView(), frame->ImpactList()->PaneWidget());
    ASSERT_NE(pane, nullptr);
    // The impact graph view in row 0, told of its frame and of the three lists.
    EXPECT_EQ(frame->Splitter()->widget(0), pane);
    EXPECT_EQ(pane->View().host, static_cast<ImpactGraphFrame*>(frame.get()));
    EXPECT_EQ(pane->ImpactList(), frame->ImpactList());
    EXPECT_EQ(pane->CallerPaths(), frame->CallerPaths());
    EXPECT_EQ(pane->CalleePaths(), frame->CalleePaths());
    for (int tab = 0; tab < 3; ++tab) EXPECT_NE(pane->View().TabView(tab), nullptr) << tab;
    // Tab 3 is the stack use list, which a new frame does not have until AddStackUseTab is called.
    EXPECT_EQ(pane->View().TabView(3), nullptr);
    EXPECT_TRUE(ChainList(frame->CallerPaths())->callersDirection);
    EXPECT_FALSE(ChainList(frame->CalleePaths())->callersDirection);
    EXPECT_EQ(ChainList(frame->CallerPaths())->partialFrame, frame.get());
    EXPECT_EQ(frame->Splitter()->objectName(), "59648");
    EXPECT_EQ(frame->ImpactList()->PaneWidget()->objectName(), "10000");
    EXPECT_EQ(frame->MetricsButton()->text(), "メトリクス表示");
}

TEST_F(FrameTest, GraphRowHeights) {
    struct Row {
        int frameHeight, asked, top;
    };
    // An asked height of -1 stands for the default of 60 percent: 420 of 700 and 300 of 500. Other
    // heights are taken as they are.
    for (const Row& r : {Row{700, -1, 420}, Row{700, 60, 60}, Row{500, -1, 300}, Row{500, 250, 250}}) {
        SCOPED_TRACE(r.frameHeight * 1000 + r.asked);
        Make(r.frameHeight);
        frame->SetGraphPaneHeight(r.asked);
        const QList<int> sizes = frame->Splitter()->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes[0], r.top);
        // The two rows and the splitter handle must fill the frame exactly, so whatever the graph
        // row does not take goes to the lists.
        EXPECT_EQ(sizes[0] + sizes[1] + frame->Splitter()->handleWidth(), r.frameHeight);
    }
    // A tiny frame keeps both rows at their minimum.
    Make(12);
    frame->SetGraphPaneHeight(-1);
    for (int size : frame->Splitter()->sizes()) EXPECT_GE(size, Scaled(10));
    // Asking for far more than the frame has must not push the lists below their minimum either.
    frame->SetGraphPaneHeight(400);
    for (int size : frame->Splitter()->sizes()) EXPECT_GE(size, Scaled(10));
}

// A count is stored in any case and passed on only if its list exists. After the callee tab is
// removed, 25 is remembered but the call returns false, while the first list goes on taking
// counts.
TEST_F(FrameTest, ItemCountsGoToTheListsThatExist) {
    Make();
    EXPECT_TRUE(frame->SetFirstListItemCount(40));
    EXPECT_TRUE(frame->SetSecondListItemCount(30));
    frame->RemoveCalleePathTab();
    EXPECT_FALSE(frame->SetSecondListItemCount(25));
    EXPECT_EQ(frame->SecondListItemCount(), 25u);
    EXPECT_TRUE(frame->SetFirstListItemCount(41));
    EXPECT_EQ(frame->FirstListItemCount(), 41u);
}

TEST_F(FrameTest, RemovedListsLeaveNullLinksImpactListStays) {
    Make();
    StackListPane* impact = frame->ImpactList();
    // Set by hand so that the removal has something to clear; otherwise the two checks for false
    // below would prove nothing.
    frame->callersListed = frame->calleesListed = true;
    frame->RemovePathListTabs();
    EXPECT_EQ(pane->CallerPaths(), nullptr);
    EXPECT_EQ(pane->CalleePaths(), nullptr);
    EXPECT_EQ(pane->ImpactList(), impact);
    EXPECT_EQ(pane->View().TabView(1), nullptr);
    EXPECT_EQ(pane->View().TabView(2), nullptr);
    EXPECT_NE(pane->View().TabView(0), nullptr);
    EXPECT_EQ(frame->CallerPaths(), nullptr);
    EXPECT_FALSE(frame->callersListed);
    EXPECT_FALSE(frame->calleesListed);
    EXPECT_EQ(TabTexts(), QStringList{"影響リスト"});
    // They come back in their places, linked again.
    frame->AddPathListTabs();
    EXPECT_EQ(TabTexts(), (QStringList{"影響リスト", "呼び元パス", "呼び先パス"}));
    EXPECT_EQ(pane->CallerPaths(), frame->CallerPaths());
    EXPECT_EQ(pane->CalleePaths(), frame->CalleePaths());
    EXPECT_NE(pane->View().TabView(1), nullptr);
    EXPECT_NE(pane->View().TabView(2), nullptr);
    EXPECT_FALSE(ChainList(frame->CalleePaths())->callersDirection);
}

// The impact list's part report lists the frame's chain lists: it takes
// them at a selection, and forgets a list that the frame removed.
TEST_F(FrameTest, TheImpactListTakesTheChainListsAtASelection) {
    Make();
    tagcloud_view* impact = ReportList(frame->ImpactList());
    // The links are not made when the frame is created; the selection below makes them.
    EXPECT_EQ(impact->firstListView, nullptr);
    ZEPNotify_TagCloudSelectParamFromCallGraph select;
    select.graphFile = QStringLiteral("/proj/影響グラフ.zep");
    std::any payload = select;
    impact->OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
    EXPECT_EQ(impact->firstListView, ReportList(frame->CallerPaths()));
    EXPECT_EQ(impact->secondListView, ReportList(frame->CalleePaths()));
    // Calling an empty std::function throws, so the test stops here if the frame did not supply
    // one.
    ASSERT_TRUE(impact->partialFrame.selectedTab);
    for (int tab : {2, 1, 0}) {
        frame->SelectTab(tab);
        // The function asks the frame for its present tab at each call and does not return a value
        // kept from the selection.
        EXPECT_EQ(impact->partialFrame.selectedTab(), tab);
    }
    frame->RemovePathListTabs();
    // The removed lists are destroyed, so pointers left in the impact list would dangle.
    EXPECT_EQ(impact->firstListView, nullptr);
    EXPECT_EQ(impact->secondListView, nullptr);
}

TEST_F(FrameTest, StackUseTabOnceAndMetricsBoxFollowsTheTab) {
    ASSERT_NE(ShowGraph(), nullptr);
    call_stack_use_view* first = StackList(frame->AddStackUseTab());
    // Asking again returns the tab that is already there; the list of texts below would otherwise
    // show it twice.
    call_stack_use_view* second = StackList(frame->AddStackUseTab());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(TabTexts(), (QStringList{"影響リスト", "呼び元パス", "呼び先パス", "スタック消費量"}));
    EXPECT_EQ(pane->StackUse(), first);
    EXPECT_NE(pane->View().TabView(3), nullptr);
    EXPECT_EQ(first->hostFrame, frame.get());

    // The caller paths' checked node marks the graph while its tab is shown;
    // on the stack tab the graph shows that tab's lists (none).
    frame->SelectTab(1);
    tagcloud_view* callerList = ReportList(frame->CallerPaths());
    // The first list holds the fully checked nodes, the second the partly checked ones. The marks
    // appear because the caller tab is the current one.
    callerList->partialFrame.applyNodeLists({Key("system_init")}, {});
    EXPECT_TRUE(Marked("system_init", CGraphNode::kPathMarkB));
    frame->SelectTab(3);
    EXPECT_FALSE(frame->MetricsButton()->isEnabled());
    EXPECT_EQ(pane->View().currentTab, 3);
    EXPECT_FALSE(Marked("system_init", CGraphNode::kPathMarkB));
    frame->SelectTab(1);
    // The checked nodes are kept for each tab, so coming back restores the mark without applying
    // the lists again.
    EXPECT_TRUE(Marked("system_init", CGraphNode::kPathMarkB));
    for (int tab : {1, 3, 2, 0}) {
        frame->SelectTab(tab);
        // Stack use is the only tab without metrics, so the box is disabled there and enabled
        // again on each of the others.
        EXPECT_EQ(frame->MetricsButton()->isEnabled(), tab != 3) << tab;
        EXPECT_EQ(frame->CurrentTab(), tab);
    }
    frame->RemoveStackUseTab();
    EXPECT_EQ(pane->StackUse(), nullptr);
    EXPECT_EQ(pane->View().TabView(3), nullptr);
    EXPECT_EQ(frame->TabView()->count(), 3);
}

TEST_F(FrameTest, MetricsBoxSitsOverTheImpactListAfterEachLayout) {
    Make(700);
    for (int height : {-1, 200, 520}) {
        frame->SetGraphPaneHeight(height);
        // Moving the splitter takes effect through events; without this the old positions would be
        // measured.
        QApplication::processEvents();
        // The list sits deeper in the widget tree than the box, so its corner is mapped to frame
        // coordinates before the two are compared.
        const QPoint list = frame->ImpactList()->PaneWidget()->mapTo(frame.get(), QPoint(0, 0));
        const QRect box = frame->MetricsButton()->geometry();
        EXPECT_EQ(box.left(), list.x() + Scaled(350)) << height;
        EXPECT_EQ(box.top(), list.y() - Scaled(20)) << height;
        EXPECT_EQ(box.size(), QSize(Scaled(100), Scaled(13)));
        EXPECT_TRUE(frame->MetricsButton()->isVisible());
    }
    // The splitter's layout message places it too.
    frame->Splitter()->setSizes({150, 550});
    // Setting the sizes directly bypasses SetGraphPaneHeight, so this shows that a layout of the
    // splitter alone also moves the box.
    frame->Splitter()->RecalcLayout();
    QApplication::processEvents();
    const QPoint list = frame->ImpactList()->PaneWidget()->mapTo(frame.get(), QPoint(0, 0));
    EXPECT_EQ(frame->MetricsButton()->pos(), QPoint(list.x() + Scaled(350), list.y() - Scaled(20)));
}

TEST_F(FrameTest, MetricsClickLaysOutTheListsAgain) {
    Make(700);
    frame->SetGraphPaneHeight(-1);
    QApplication::processEvents();
    tagcloud_view* impact = ReportList(frame->ImpactList());
    // Visibility is asked relative to the list view, so the answer does not depend on which tab or
    // window is showing.
    EXPECT_FALSE(impact->firstCountTable.Widget()->isVisibleTo(impact));
    // The click goes near the left end, on the box and its label; a check box does not react to
    // clicks on the empty space beyond them.
    QTest::mouseClick(frame->MetricsButton(), Qt::LeftButton, {}, QPoint(4, frame->MetricsButton()->height() / 2));
    EXPECT_TRUE(frame->MetricsButton()->isChecked());
    EXPECT_TRUE(frame->CountTableChecked());
    EXPECT_TRUE(impact->firstCountTable.Widget()->isVisibleTo(impact));
    // The tree moves down to make room for the count table, and returns to 0 once the table is
    // hidden again.
    EXPECT_GT(impact->firstTree.Widget()->y(), 0);
    QTest::mouseClick(frame->MetricsButton(), Qt::LeftButton, {}, QPoint(4, frame->MetricsButton()->height() / 2));
    EXPECT_FALSE(impact->firstCountTable.Widget()->isVisibleTo(impact));
    EXPECT_EQ(impact->firstTree.Widget()->y(), 0);
}

TEST_F(FrameTest, ListCallsReachTheGraphPane) {
    CGraphAttribute* graph = ShowGraph();
    ASSERT_NE(graph, nullptr);
    function_call_view2& v = pane->View();
    // Checked nodes of the impact list: fully checked ones, partly checked ones.
    ReportList(frame->ImpactList())->partialFrame.applyNodeLists({Key("main"), Key("system_init")},
                                                                 {Key("process_input")});
    // Index 0 is the impact list's tab, and every key becomes an entry of its own. Fully checked
    // nodes get mark B in the graph, partly checked ones mark A.
    EXPECT_EQ(v.fullyChecked[0], (std::vector<CheckNodeIds>{{Key("main")}, {Key("system_init")}}));
    EXPECT_EQ(v.partlyChecked[0], std::vector<CheckNodeIds>{{Key("process_input")}});
    EXPECT_TRUE(Marked("main", CGraphNode::kPathMarkB));
    EXPECT_TRUE(Marked("system_init", CGraphNode::kPathMarkB));
    EXPECT_TRUE(Marked("process_input", CGraphNode::kPathMarkA));
    EXPECT_FALSE(Marked("process_input", CGraphNode::kPathMarkB));

    // A chain drawn over the graph, redrawn: its edge marked, its ends kept.
    int renders = v.RenderCount();
    frame->HighlightPath({Key("main"), Key("system_init")}, true);
    EXPECT_EQ(v.currentPath, (std::vector<std::uint64_t>{Key("main"), Key("system_init")}));
    // A chain of two nodes has one edge between them. The mark is on the graph's own edge because
    // ShowGraph turned the highlight option off, which is also why pathOverlay is false.
    ASSERT_EQ(v.highlightedEdges.size(), 1u);
    EXPECT_TRUE(v.highlightedEdges[0]->flags & CEdge::kPathMark);
    EXPECT_EQ(v.pathFirst, graph->FindNode(Key("main")));
    EXPECT_EQ(v.pathLast, graph->FindNode(Key("system_init")));
    EXPECT_FALSE(v.pathOverlay);
    EXPECT_GT(v.RenderCount(), renders);
    // A path shown as an overlay, suppressed.
    frame->ShowPathInGraph({}, 1, 1);
    EXPECT_TRUE(v.currentPath.empty());
    EXPECT_TRUE(v.pathOverlay);
    EXPECT_TRUE(v.overlaySuppressed);
    // Cleared without a redraw.
    frame->HighlightPath({Key("main"), Key("process_input")}, false);
    // The pointer is kept because clearing empties highlightedEdges. The edge itself belongs to
    // the graph, so its flag can still be read afterwards.
    CEdge* edge = v.highlightedEdges.empty() ? nullptr : v.highlightedEdges[0];
    ASSERT_NE(edge, nullptr);
    // Counted after the highlight, so the equality below shows that clearing with false removes
    // the marks without a render.
    renders = v.RenderCount();
    frame->ClearHighlight(false);
    EXPECT_TRUE(v.highlightedEdges.empty());
    EXPECT_FALSE(edge->flags & CEdge::kPathMark);
    EXPECT_EQ(v.pathFirst, nullptr);
    EXPECT_EQ(v.RenderCount(), renders);
    // A node selected in a list: the graph centres on it.
    frame->SelectNode(Key("process_input"));
    EXPECT_EQ(v.focusNode, graph->FindNode(Key("process_input")));
    frame->SetFromClick();
}

}  // namespace
