// The partial call graph view over its frame: which panes a notification
// reaches, the tabs a selection leaves, the registry, and the ready answers
// to the main window. The lists are the real views over the sample's call
// graph; the graph pane records.
#include "partial_fixture.h"

#include "logging/log.h"

#include <QTabWidget>
#include <QTest>

#include <mutex>

namespace {

using P = PartialPane;

TEST(PartialNotifyTargets, WhoGetsWhat) {
    PartialPanes all{true, true, true, true, true, P::ImpactList};
    PartialPanes noGraph = all;
    noGraph.graph = false;
    PartialPanes calleesActive = all;
    calleesActive.active = P::CalleePaths;
    PartialPanes stackActive = all;
    stackActive.active = P::StackUse;
    PartialPanes sparse{false, true, false, true, true, P::ImpactList};
    struct Case {
        const char* name;
        int id;
        PartialPanes present;
        std::vector<P> targets;
    };
    const std::vector<Case> cases = {
        {"53 graph only", 53, all, {P::Graph}},
        {"53 without graph", 53, noGraph, {}},
        {"10 impact list active", 10, all, {P::ImpactList}},
        {"10 callee paths active", 10, calleesActive, {P::CalleePaths}},
        {"10 stack active", 10, stackActive, {P::StackUse}},
        {"33 leaves the stack tab to the selection", 33, all, {P::Graph, P::ImpactList, P::CallerPaths, P::CalleePaths}},
        {"46 everyone in order", 46, all, {P::Graph, P::ImpactList, P::CallerPaths, P::CalleePaths, P::StackUse}},
        {"0 the existing panes", 0, sparse, {P::ImpactList, P::CalleePaths, P::StackUse}},
    };
    for (const Case& c : cases) EXPECT_EQ(PartialNotifyTargets(c.id, c.present), c.targets) << c.name;
}

class PartialView : public PartialGraphTest {
protected:
    void SetUp() override {
        PartialGraphTest::SetUp();
        qlog::SetTestSink(
            [this](int, std::string_view line) {
                std::lock_guard<std::mutex> g(logLock);
                if (line.find("function_call_view_partial] ") != std::string_view::npos) log.emplace_back(line);
            },
            kLogInfo);
    }
    void TearDown() override {
        view.reset();
        qlog::SetTestSink({});
        qlog::ResetForTest();
        PartialGraphTest::TearDown();
    }
    function_call_view_partial& Make() {
        view = std::make_unique<function_call_view_partial>();
        view->resize(900, 700);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EXPECT_NE(view->Frame(), nullptr);
        pane = panes.last;
        return *view;
    }
    QStringList TabTexts() const {
        QStringList out;
        QTabWidget* tabs = view->Frame()->TabView();
        for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
        return out;
    }
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> g(logLock);
        std::vector<std::string> out;
        for (const std::string& line : log) out.push_back(line.substr(line.find("] ") + 2));
        log.clear();
        return out;
    }
    std::unique_ptr<function_call_view_partial> view;
    RecordingGraphPane* pane = nullptr;
    std::mutex logLock;
    std::vector<std::string> log;
};

const QStringList kAllLists = {"影響リスト", "呼び元パス", "呼び先パス"};
const QStringList kWithStack = {"影響リスト", "呼び元パス", "呼び先パス", "スタック消費量"};

TEST_F(PartialView, SelectionsDecideTheTabs) {
    OpenSample();
    const std::uint64_t input = Named("process_input")->key;
    const std::uint64_t main = Named("main")->key;
    const std::uint64_t init = Named("system_init")->key;
    struct Step {
        const char* name;
        ZEPNotify_TagCloudSelectParamFromCallGraph selection;
        QStringList tabs;
    };
    const std::vector<Step> steps = {
        {"root", Selection(input), kAllLists},
        {"root with the stack request", Selection(input, {}, true), kWithStack},
        {"again with the request: one stack tab", Selection(main, {}, true), kWithStack},
        {"without the request: removed", Selection(input), kAllLists},
        {"three nodes, request dropped", Selection(0, {input, main, init}, true), {"影響リスト"}},
        {"one node without root: paths back", Selection(0, {input}), kAllLists},
        // The lists find no root in the graph: they are not ready and go.
        {"root outside the graph", Selection(0x7777777, {}, true), {"影響リスト"}},
    };
    Make();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Send(*view, 33, s.selection);
        EXPECT_EQ(TabTexts(), s.tabs);
        EXPECT_EQ(view->Frame()->TabView()->currentIndex(), 0);
        EXPECT_EQ(pane->callerPaths, view->Frame()->CallerPaths());
        EXPECT_EQ(pane->calleePaths, view->Frame()->CalleePaths());
        EXPECT_EQ(pane->stackUse, view->Frame()->StackUse());
        EXPECT_TRUE(view->PaneReady(1));
    }
    // The first root counted the view; the later selections without a root
    // made it the last view of several nodes.
    EXPECT_EQ(theApp().m_nPartialCallGraphCount, 1);
    EXPECT_TRUE(view->IsRegistered());
    EXPECT_EQ(theApp().m_nPartialCallGraphRecent, view->GetObserverID());
    view.reset();
    EXPECT_EQ(theApp().m_nPartialCallGraphCount, 0);
    EXPECT_EQ(theApp().m_nPartialCallGraphRecent, -1);
    EXPECT_TRUE(theApp().m_mapPartialCallGraph.empty());
}

TEST_F(PartialView, NotificationsReachThePanesInOrder) {
    OpenSample();
    Make();
    Send(*view, 33, Selection(Named("process_input")->key));
    std::vector<std::string> lines = Log();
    const std::vector<std::string> selection = {
        "notify to FuncCallView2P(ZEPNotify_TagCloudSelect)", "notify to TagCloudViewP(ZEPNotify_TagCloudSelect)",
        "notify to PrevCallStackViewP(ZEPNotify_TagCloudSelect)", "notify to NextCallStackViewP(ZEPNotify_TagCloudSelect)",
        "end of notify (ZEPNotify_TagCloudSelect)"};
    EXPECT_EQ(lines, selection);
    EXPECT_EQ(pane->notified, std::vector<int>{33});

    view->Frame()->AddStackUseTab();
    Send(*view, 46, {});
    EXPECT_EQ(Log(), selection);
    EXPECT_EQ(pane->notified, (std::vector<int>{33, 46}));

    // 53: the graph pane alone.
    Send(*view, 53, {});
    EXPECT_EQ(Log(), std::vector<std::string>{"notify to FuncCallView2P(ZEPNotify_TagCloudSelect)"});
    EXPECT_EQ(pane->notified.back(), 53);

    // 10: the view of the selected tab alone, never the graph pane.
    pane->notified.clear();
    Send(*view, 10, findParam{QStringLiteral("main")});
    view->Frame()->SelectTab(2);
    Send(*view, 10, findParam{QStringLiteral("main")});
    EXPECT_TRUE(pane->notified.empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"end of notify (ZEPNotify_TagCloudSelect)",
                                               "end of notify (ZEPNotify_TagCloudSelect)"}));
}

TEST_F(PartialView, ReadyAnswersInABatch) {
    panes.readyOnSelection = false;
    Make();
    batch = true;
    Send(*view, 33, Selection(0, {1, 2, 3}));
    // The graph pane said "not ready" on the new selection; the lists are.
    EXPECT_FALSE(view->PaneReady(0));
    EXPECT_TRUE(view->PaneReady(1));
    EXPECT_TRUE(mainWindow.messages.empty());
    EXPECT_FALSE(view->DispCompleted);
    pane->frame->SetPaneReady(0);
    pane->frame->SetPaneReady(0);
    QApplication::processEvents();
    EXPECT_EQ(mainWindow.messages, std::vector<unsigned>{ZEP_WM_FRAME_BATCH_STEP});
    EXPECT_TRUE(view->DispCompleted);

    // A new pair: one more answer.
    Send(*view, 33, Selection(0, {4, 5}));
    pane->frame->SetPaneReady(0);
    QApplication::processEvents();
    EXPECT_EQ(mainWindow.messages.size(), 2u);

    // Outside a batch nothing is posted.
    batch = false;
    Send(*view, 33, Selection(0, {4}));
    pane->frame->SetPaneReady(0);
    QApplication::processEvents();
    EXPECT_EQ(mainWindow.messages.size(), 2u);
}

TEST_F(PartialView, RootAndDisplayModeFromTheGraphPane) {
    function_call_view_partial bare;
    std::uint64_t root = 99;
    EXPECT_EQ(bare.GetRootNode(), nullptr);
    EXPECT_FALSE(bare.GetRootNode(root));
    EXPECT_EQ(bare.GetDisplayMode(), 0);

    OpenSample();
    Make();
    EXPECT_TRUE(view->GetRootNode(root));
    EXPECT_EQ(root, 0u);
    pane->root = Named("main");
    pane->displayMode = 2;
    EXPECT_EQ(view->GetRootNode(), pane->root);
    EXPECT_TRUE(view->GetRootNode(root));
    EXPECT_EQ(root, Named("main")->key);
    EXPECT_EQ(view->GetDisplayMode(), 2);
}

}  // namespace
