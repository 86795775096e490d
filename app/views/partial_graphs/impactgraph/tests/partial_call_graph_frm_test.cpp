// The partial call graph frame with the real list views and the recording
// graph pane: tabs, row sizes, item counts, the graph pane's links and the
// metrics box.
#include "partial_fixture.h"

#include "controls/splitters.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"

#include <QCheckBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

class FrameTest : public PartialGraphTest {
protected:
    PartialCallGraphFrm& Make(int height = 700, bool show = true) {
        frame = std::make_unique<PartialCallGraphFrm>();
        frame->resize(900, height);
        EXPECT_TRUE(frame->OnCreateClient());
        pane = panes.last;
        if (show) {
            frame->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        }
        return *frame;
    }
    QStringList TabTexts() const {
        QStringList out;
        for (int i = 0; i < frame->TabView()->count(); ++i) out << frame->TabView()->tabText(i);
        return out;
    }
    int Scaled(int px) const { return int(px * (frame->logicalDpiY() / 96.0)); }
    std::unique_ptr<PartialCallGraphFrm> frame;
    RecordingGraphPane* pane = nullptr;
};

TEST_F(FrameTest, NoGraphPaneNoFrame) {
    PartialCallGraphFrm::GraphPaneMaker() = {};
    PartialCallGraphFrm f;
    EXPECT_FALSE(f.OnCreateClient());
    EXPECT_FALSE(f.PanesCreated());
    // Before the panes exist the calls of the lists and the graph do nothing.
    f.SetGraphPaneHeight(-1);
    f.HighlightPath({1, 2}, true);
    f.ApplyCurrentNodeLists();
    EXPECT_FALSE(f.SetFirstListItemCount(4));
    EXPECT_EQ(f.FirstListItemCount(), 4u);
}

TEST_F(FrameTest, NewFrameShowsThreeTabsFirstSelected) {
    Make();
    EXPECT_EQ(TabTexts(), (QStringList{"影響リスト", "呼び元パス", "呼び先パス"}));
    EXPECT_EQ(TabTexts(), (QStringList{LoadTermString(61280), LoadTermString(61281), LoadTermString(61282)}));
    EXPECT_EQ(frame->TabView()->currentIndex(), 0);
    EXPECT_EQ(frame->ActiveTabView(), frame->ImpactList());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->calls.mid(0, 2), (QStringList{"OnInitialUpdate", "SetPartialFrame"}));
    EXPECT_EQ(pane->frame, frame.get());
    EXPECT_EQ(pane->impactList, frame->ImpactList());
    EXPECT_EQ(pane->callerPaths, frame->CallerPaths());
    EXPECT_EQ(pane->calleePaths, frame->CalleePaths());
    EXPECT_TRUE(frame->CallerPaths()->callersDirection);
    EXPECT_FALSE(frame->CalleePaths()->callersDirection);
    EXPECT_EQ(frame->CallerPaths()->partialFrame, frame.get());
    EXPECT_EQ(frame->Splitter()->objectName(), "59648");
    EXPECT_EQ(frame->ImpactList()->objectName(), "10000");
    EXPECT_EQ(frame->MetricsButton()->text(), "メトリクス表示");
}

TEST_F(FrameTest, GraphRowHeights) {
    struct Row {
        int frameHeight, asked, top;
    };
    for (const Row& r : {Row{700, -1, 420}, Row{700, 60, 60}, Row{500, -1, 300}, Row{500, 250, 250}}) {
        SCOPED_TRACE(r.frameHeight * 1000 + r.asked);
        Make(r.frameHeight);
        frame->SetGraphPaneHeight(r.asked);
        const QList<int> sizes = frame->Splitter()->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes[0], r.top);
        EXPECT_EQ(sizes[0] + sizes[1] + frame->Splitter()->handleWidth(), r.frameHeight);
    }
    // A tiny frame keeps both rows at their minimum.
    Make(12);
    frame->SetGraphPaneHeight(-1);
    for (int size : frame->Splitter()->sizes()) EXPECT_GE(size, Scaled(10));
    frame->SetGraphPaneHeight(400);
    for (int size : frame->Splitter()->sizes()) EXPECT_GE(size, Scaled(10));
}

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
    tagcloud_view* impact = frame->ImpactList();
    frame->callersListed = frame->calleesListed = true;
    frame->RemovePathListTabs();
    EXPECT_EQ(pane->callerPaths, nullptr);
    EXPECT_EQ(pane->calleePaths, nullptr);
    EXPECT_EQ(pane->impactList, impact);
    EXPECT_EQ(frame->CallerPaths(), nullptr);
    EXPECT_FALSE(frame->callersListed);
    EXPECT_FALSE(frame->calleesListed);
    EXPECT_EQ(TabTexts(), QStringList{"影響リスト"});
    // They come back in their places, linked again.
    frame->AddPathListTabs();
    EXPECT_EQ(TabTexts(), (QStringList{"影響リスト", "呼び元パス", "呼び先パス"}));
    EXPECT_EQ(pane->callerPaths, frame->CallerPaths());
    EXPECT_EQ(pane->calleePaths, frame->CalleePaths());
    EXPECT_FALSE(frame->CalleePaths()->callersDirection);
}

// The impact list's part report lists the frame's chain lists: it takes
// them at a selection, and forgets a list that the frame removed.
TEST_F(FrameTest, TheImpactListTakesTheChainListsAtASelection) {
    Make();
    tagcloud_view* impact = frame->ImpactList();
    EXPECT_EQ(impact->firstListView, nullptr);
    ZEPNotify_TagCloudSelectParamFromCallGraph select;
    select.text1 = QStringLiteral("/proj/影響グラフ.zep");
    std::any payload = select;
    impact->OnZEPNotify(ZEPNotifyID(33), payload);
    EXPECT_EQ(impact->firstListView, frame->CallerPaths());
    EXPECT_EQ(impact->secondListView, frame->CalleePaths());
    ASSERT_TRUE(impact->partialFrame.selectedTab);
    for (int tab : {2, 1, 0}) {
        frame->SelectTab(tab);
        EXPECT_EQ(impact->partialFrame.selectedTab(), tab);
    }
    frame->RemovePathListTabs();
    EXPECT_EQ(impact->firstListView, nullptr);
    EXPECT_EQ(impact->secondListView, nullptr);
}

TEST_F(FrameTest, StackUseTabOnceAndMetricsBoxFollowsTheTab) {
    Make();
    call_stack_use_view* first = frame->AddStackUseTab();
    call_stack_use_view* second = frame->AddStackUseTab();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(TabTexts(), (QStringList{"影響リスト", "呼び元パス", "呼び先パス", "スタック消費量"}));
    EXPECT_EQ(pane->stackUse, first);
    EXPECT_EQ(first->hostFrame, frame.get());

    pane->calls.clear();
    frame->SelectTab(3);
    EXPECT_FALSE(frame->MetricsButton()->isEnabled());
    EXPECT_EQ(pane->currentTab, 3);
    EXPECT_TRUE(pane->calls.contains("SetCurrentTab 3"));
    EXPECT_EQ(pane->calls.indexOf("ApplyCurrentNodeLists"), pane->calls.indexOf("SetCurrentTab 3") + 1);
    for (int tab : {1, 3, 2, 0}) {
        frame->SelectTab(tab);
        EXPECT_EQ(frame->MetricsButton()->isEnabled(), tab != 3) << tab;
        EXPECT_EQ(frame->CurrentTab(), tab);
    }
    frame->RemoveStackUseTab();
    EXPECT_EQ(pane->stackUse, nullptr);
    EXPECT_EQ(frame->TabView()->count(), 3);
}

TEST_F(FrameTest, MetricsBoxSitsOverTheImpactListAfterEachLayout) {
    Make(700);
    for (int height : {-1, 200, 520}) {
        frame->SetGraphPaneHeight(height);
        QApplication::processEvents();
        const QPoint list = frame->ImpactList()->mapTo(frame.get(), QPoint(0, 0));
        const QRect box = frame->MetricsButton()->geometry();
        EXPECT_EQ(box.left(), list.x() + Scaled(350)) << height;
        EXPECT_EQ(box.top(), list.y() - Scaled(20)) << height;
        EXPECT_EQ(box.size(), QSize(Scaled(100), Scaled(13)));
        EXPECT_TRUE(frame->MetricsButton()->isVisible());
    }
    // The splitter's layout message places it too.
    frame->Splitter()->setSizes({150, 550});
    frame->Splitter()->RecalcLayout();
    QApplication::processEvents();
    const QPoint list = frame->ImpactList()->mapTo(frame.get(), QPoint(0, 0));
    EXPECT_EQ(frame->MetricsButton()->pos(), QPoint(list.x() + Scaled(350), list.y() - Scaled(20)));
}

TEST_F(FrameTest, MetricsClickLaysOutTheListsAgain) {
    Make(700);
    frame->SetGraphPaneHeight(-1);
    QApplication::processEvents();
    tagcloud_view* impact = frame->ImpactList();
    EXPECT_FALSE(impact->firstCountTable.Widget()->isVisibleTo(impact));
    QTest::mouseClick(frame->MetricsButton(), Qt::LeftButton, {}, QPoint(4, frame->MetricsButton()->height() / 2));
    EXPECT_TRUE(frame->MetricsButton()->isChecked());
    EXPECT_TRUE(frame->CountTableChecked());
    EXPECT_TRUE(impact->firstCountTable.Widget()->isVisibleTo(impact));
    EXPECT_GT(impact->firstTree.Widget()->y(), 0);
    QTest::mouseClick(frame->MetricsButton(), Qt::LeftButton, {}, QPoint(4, frame->MetricsButton()->height() / 2));
    EXPECT_FALSE(impact->firstCountTable.Widget()->isVisibleTo(impact));
    EXPECT_EQ(impact->firstTree.Widget()->y(), 0);
}

TEST_F(FrameTest, ListCallsReachTheGraphPane) {
    Make();
    frame->ImpactList()->partialFrame.applyNodeLists({1, 2}, {3});
    EXPECT_EQ(pane->fullyChecked, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(pane->partlyChecked, std::vector<std::uint64_t>{3});
    pane->calls.clear();
    frame->HighlightPath({4, 5}, true);
    frame->ShowPathInGraph({}, 1, 1);
    frame->ClearHighlight(false);
    frame->SelectNode(9);
    frame->SetFromClick();
    EXPECT_EQ(pane->calls,
              (QStringList{"HighlightPath 2 100", "HighlightPath 0 111", "ClearHighlight 0", "SelectNode 9", "SetFromClick"}));
}

}  // namespace
