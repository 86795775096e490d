// The partial call graph view over its frame: which panes a notification
// reaches, the tabs a selection leaves, the registry, and the graph pane's
// root and display mode. The panes are the program's own over the sample's
// call graph.
#include "partial_fixture.h"

#include "logging/log.h"

#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <mutex>

namespace {

using P = PartialPane;

// Checks how the partial call graph view passes notifications on to its panes and what it reports
// back about them. A plain table test covers the choice of targets; the other tests share a
// fixture that shows a view over the opened sample graph and sends it notifications. Results are
// read along two paths: from the state of the view, its frame and its graph pane, and from log
// lines that a test sink collects. Those tests open the sample before they make the view, and the
// view is destroyed before the sink and the sample's setup are taken down.
TEST(PartialNotifyTargets, WhoGetsWhat) {
    PartialPanes all{true, true, true, true, true, P::ImpactList};
    PartialPanes noGraph = all;
    noGraph.graph = false;
    PartialPanes calleesActive = all;
    calleesActive.active = P::CalleePaths;
    PartialPanes stackActive = all;
    stackActive.active = P::StackUse;
    // The flags stand in the order graph, impact list, caller paths, callee paths, stack use, with
    // the active tab last. So this set lacks the graph and the caller paths, and id 0 must yield
    // the remaining three in that same order.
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
        // The sink captures this and writes to the fixture's members, so it has to be replaced
        // before the fixture is destroyed.
        qlog::SetTestSink(
            [this](int, std::string_view line) {
                // A line may be logged while a test reads the lists, so the sink and both readers
                // take the same lock.
                std::lock_guard<std::mutex> g(logLock);
                if (line.find("function_call_view_partial] ") != std::string_view::npos) log.emplace_back(line);
                // The graph pane logs each notification it gets.
                static constexpr std::string_view in = "IN [ID=";
                // Both the function name and the marker must be found. atoi needs a terminated
                // string, hence the copy of the rest of the line, and it stops at the first
                // character that is no digit: "IN [ID=33" followed by other text gives 33.
                if (line.find("function_call_view2::OnZEPNotify2") != std::string_view::npos)
                    if (const auto at = line.find(in); at != std::string_view::npos)
                        paneGot.push_back(std::atoi(std::string(line.substr(at + in.size())).c_str()));
            },
            kLogInfo);
    }
    // The view goes first, while the table it was made on still exists and its last lines can
    // still be logged. The empty sink then ends the capture before the log members die.
    void TearDown() override {
        view.reset();
        qlog::SetTestSink({});
        qlog::ResetForTest();
        PartialGraphTest::TearDown();
    }
    // Shows the view and waits until it is exposed, since the frame is expected to exist from then
    // on. A second call would replace the view and with it the pane pointer.
    function_call_view_partial& Make() {
        view = std::make_unique<function_call_view_partial>();
        view->resize(900, 700);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EXPECT_NE(view->Frame(), nullptr);
        pane = view->Frame() ? view->Frame()->GraphPane() : nullptr;
        return *view;
    }
    QStringList TabTexts() const {
        QStringList out;
        QTabWidget* tabs = view->Frame()->TabView();
        for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
        return out;
    }
    // Hands out the lines gathered since the last call and empties the list, so each comparison
    // covers just the notifications sent in between. The text up to the first "] " is cut off,
    // which leaves for example "notify to TagCloudViewP(...)".
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> g(logLock);
        std::vector<std::string> out;
        for (const std::string& line : log) out.push_back(line.substr(line.find("] ") + 2));
        log.clear();
        return out;
    }
    // Returns a copy without clearing, so the ids pile up over a test: {33} after the first
    // selection, {33, 46} after the next notification.
    std::vector<int> PaneGot() {
        std::lock_guard<std::mutex> g(logLock);
        return paneGot;
    }
    std::unique_ptr<function_call_view_partial> view;
    // Borrowed from the view's frame; it must not be used once the view is reset.
    ImpactGraphWindow* pane = nullptr;
    std::mutex logLock;
    std::vector<std::string> log;
    std::vector<int> paneGot;
};

// The order counts as well as the texts, because the lists are compared whole and a tab is chosen
// by its index: 2 is the callee paths.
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
    // The steps run on one view, so each starts from the tabs the step before it left. The third
    // can only show that no second stack tab appears because the second already added one, and the
    // fourth then has a tab to remove.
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
        // Tabs come and go with the selections, so the graph pane's pointers must follow the
        // frame's, including back to null when a list is removed.
        EXPECT_EQ(pane->CallerPaths(), view->Frame()->CallerPaths());
        EXPECT_EQ(pane->CalleePaths(), view->Frame()->CalleePaths());
        EXPECT_EQ(pane->StackUse(), view->Frame()->StackUse());
        // The graph asks its tabs only for the lists there are.
        EXPECT_EQ(pane->View().TabView(1) != nullptr, view->Frame()->CallerPaths() != nullptr);
        EXPECT_EQ(pane->View().TabView(2) != nullptr, view->Frame()->CalleePaths() != nullptr);
        EXPECT_EQ(pane->View().TabView(3) != nullptr, view->Frame()->StackUse() != nullptr);
        EXPECT_TRUE(view->PaneReady(1));
    }
    // The first root counted the view; the later selections without a root
    // made it the last view of several nodes.
    EXPECT_EQ(theApp().m_nPartialCallGraphCount, 1);
    EXPECT_TRUE(view->IsRegistered());
    EXPECT_EQ(theApp().m_nPartialCallGraphRecent, view->GetObserverID());
    // Destroying the view must undo its registration: the count drops from 1 to 0, the recent id
    // returns to -1 and the map is empty again.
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
    // The lines name the same notification whatever id was sent, so 46 gives this text again. The
    // ids the pane logged tell the two apart.
    const std::vector<std::string> selection = {
        "notify to FuncCallView2P(ZEPNotify_TagCloudSelect)", "notify to TagCloudViewP(ZEPNotify_TagCloudSelect)",
        "notify to PrevCallStackViewP(ZEPNotify_TagCloudSelect)", "notify to NextCallStackViewP(ZEPNotify_TagCloudSelect)",
        "end of notify (ZEPNotify_TagCloudSelect)"};
    EXPECT_EQ(lines, selection);
    EXPECT_EQ(PaneGot(), std::vector<int>{33});
    EXPECT_EQ(pane->View().layoutFile, view->Selection().graphFile);

    // With this tab open, 46 also has the stack pane as a target, yet the log stays at the same
    // five lines.
    view->Frame()->AddStackUseTab();
    Send(*view, 46, {});
    EXPECT_EQ(Log(), selection);
    EXPECT_EQ(PaneGot(), (std::vector<int>{33, 46}));

    // 53: the graph pane alone.
    Send(*view, 53, {});
    EXPECT_EQ(Log(), std::vector<std::string>{"notify to FuncCallView2P(ZEPNotify_TagCloudSelect)"});
    EXPECT_EQ(PaneGot().back(), 53);

    // 10: the view of the selected tab alone, never the graph pane.
    const std::size_t before = PaneGot().size();
    // The first 10 finds the impact list selected, the second the callee paths. Each leaves just
    // the closing line.
    Send(*view, 10, findParam{QStringLiteral("main")});
    view->Frame()->SelectTab(2);
    Send(*view, 10, findParam{QStringLiteral("main")});
    EXPECT_EQ(PaneGot().size(), before);
    EXPECT_EQ(Log(), (std::vector<std::string>{"end of notify (ZEPNotify_TagCloudSelect)",
                                               "end of notify (ZEPNotify_TagCloudSelect)"}));
}

TEST_F(PartialView, RootAndDisplayModeFromTheGraphPane) {
    function_call_view_partial bare;
    std::uint64_t root = 99;
    // A view that was never shown has no graph pane to ask, so it must answer with null, false and
    // mode 0.
    EXPECT_EQ(bare.GetRootNode(), nullptr);
    EXPECT_FALSE(bare.GetRootNode(root));
    EXPECT_EQ(bare.GetDisplayMode(), 0);

    OpenSample();
    Make();
    // Once shown, the query succeeds even before a selection, and the key is 0. A caller can't
    // take true to mean that there is a root.
    EXPECT_TRUE(view->GetRootNode(root));
    EXPECT_EQ(root, 0u);
    // A graph of main shown without its picture (display mode 2).
    ZEPNotify_TagCloudSelectParamFromCallGraph p = ImpactOf("main", {{"main", "system_init"}});
    p.displayChoice = 2;
    Send(*view, 33, p);
    ASSERT_NE(pane->View().Graph(), nullptr);
    CGraphNode* main = pane->View().Graph()->FindNode(Named("main")->key);
    ASSERT_NE(main, nullptr);
    // The same node object is expected from the pane and the view, not merely an equal key.
    EXPECT_EQ(pane->GetRootNode(), main);
    EXPECT_EQ(view->GetRootNode(), main);
    EXPECT_TRUE(view->GetRootNode(root));
    EXPECT_EQ(root, Named("main")->key);
    EXPECT_EQ(pane->View().displayMode, 2);
    EXPECT_EQ(view->GetDisplayMode(), 2);
}

}  // namespace
