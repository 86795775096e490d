// The view's answers to the hub's notifications: options, project opened,
// graph content changed, impact graph requests and their window limit,
// unknown ids, bad payloads, and the repair of a restored layout.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <QDir>
#include <QFile>

#include "callgraph/tests/table_fixture.h"
#include "framework/zep_messages.h"
#include "platform/codepage.h"
#include "platform/temp.h"
#include "shell/project_lifecycle.h"
#include "shell/zep_notify_id.h"
#include "shell/zep_notify_param.h"
#include "shell/zep_subject.h"
#include "view_fixture.h"
#include "views/function_call_view/function_call_view.h"
#include "views/function_call_view/view.h"

namespace {

constexpr std::uint32_t kCall = 2;

// The view with its layouts and path marking counted instead of run.
class CountingView : public function_call_view {
public:
    using function_call_view::function_call_view;
    int BuildAndLayout(bool first) override {
        layouts.push_back(first);
        return layoutResult;
    }
    int BuildCompareAndLayout(bool first) override { return BuildAndLayout(first); }
    int LoadLayout(const QString& path) override {
        loads.push_back(path);
        return 0;
    }
    bool OnWndMsg(unsigned m, std::uintptr_t w, std::intptr_t l, std::intptr_t* r) override {
        posted.push_back(m);
        return function_call_view::OnWndMsg(m, w, l, r);
    }
    void SelectNodesAndMarkPaths(int select, int perNode, int report) override {
        marks.push_back(perNode);
        (void)select, (void)report;
    }
    std::vector<bool> layouts;
    std::vector<QString> loads;
    std::vector<unsigned> posted;
    std::vector<int> marks;
    int layoutResult = 0;
};

class Lines : public ZEPObserver {
public:
    Lines() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~Lines() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        if (auto* m = std::any_cast<OutPutMessageParam>(&payload)) lines.emplace_back(m->level, m->text);
    }
    std::vector<std::pair<int, QString>> lines;
};

class FrameMessages : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned m, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
        messages.push_back(m);
        return true;
    }
    std::vector<unsigned> messages;
};

class Notify : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        view = std::make_unique<CountingView>(table.get());
        view->SetClientSize({800, 600});
        view->graphPresent = true;
        table->hooks.frame = &frame;
        b1.Add(1, 14, "main", 40);
        b1.Add(2, 14, "tick", 12);
        b1.functions = {b1.nodes[1], b1.nodes[2]};
        b1.Record(kCall, 1, 2);
    }
    void TearDown() override {
        view.reset();
        TableTest::TearDown();
    }
    void Send(ZEPNotifyID id, std::any payload) { view->OnZEPNotify(id, payload); }
    void Pump() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    ZepOptionKeyList Keys(std::initializer_list<ZepOptionKey> keys) { return ZepOptionKeyList(keys); }

    std::unique_ptr<CountingView> view;
    FrameMessages frame;
    Lines output;
};

TEST_F(Notify, OptionsReRenderAndOnlyFilterOptionsLayOutAgain) {
    ProjectMode = ZEP_MODE_ANALYZE;
    const int renders = view->RenderCount();
    ProjectManager::Instance().SetOptionForTest(187, 189, 0, "0000FF");
    Send(ZEP_NOTIFY_OPTION_UPDATE, Keys({{187, 189}}));
    EXPECT_EQ(view->RenderCount(), renders + 1);
    EXPECT_TRUE(view->layouts.empty());
    ProjectManager::Instance().SetOptionForTest(491, 9072, 0, "True");
    Send(ZEP_NOTIFY_OPTION_UPDATE, Keys({{491, 9072}}));
    EXPECT_EQ(view->layouts, std::vector<bool>{false});
    // Without a client area (no target yet) the change is only noted.
    view->SetClientSize({});
    ProjectManager::Instance().SetOptionForTest(491, 9072, 0, "False");
    Send(ZEP_NOTIFY_OPTION_UPDATE, Keys({{491, 9072}}));
    EXPECT_EQ(view->layouts.size(), 1u);
    // The opacity of hidden nodes is a percentage of transparency.
    for (auto [text, opacity] : {std::pair{"30", 0.7f}, {"150", 0.0f}, {"-5", 1.0f}}) {
        ProjectManager::Instance().SetOptionForTest(491, 524, 0, text);
        Send(ZEP_NOTIFY_OPTION_UPDATE, Keys({{491, 524}}));
        EXPECT_FLOAT_EQ(view->m_fHiddenOpacity, opacity) << text;
    }
}

TEST_F(Notify, ProjectOpenedRestoringBuildsAndAsksForTheSavedLayout) {
    ProjectMode = ZEP_MODE_ANALYZE;
    Send(ZEP_NOTIFY_ANALYZE_PROJECT_READY, true);
    EXPECT_FALSE(G().nodes.empty());
    EXPECT_TRUE(view->layouts.empty());
    EXPECT_TRUE(view->m_bRestoring);
    Pump();
    EXPECT_EQ(std::count(view->posted.begin(), view->posted.end(), ZEP_WM_LOAD_LAYOUT), 1);
    view->layouts.clear();  // the saved layout's handler lays out when there is none

    view->layoutResult = -3;  // a layout of this view still runs
    Send(ZEP_NOTIFY_ANALYZE_PROJECT_READY, false);
    EXPECT_EQ(view->layouts, std::vector<bool>{true});
    EXPECT_EQ(view->m_nGraphMode, 1);
    EXPECT_TRUE(view->m_bReady);
    Pump();
    ASSERT_FALSE(output.lines.empty());
    EXPECT_EQ(output.lines.back(), std::make_pair(3, QString("レイアウト処理中のため、再レイアウトできません。")));
}

TEST_F(Notify, UnfilteredGraphAfterAFilteredOpeningIsLaidOutOnceThenReloaded) {
    view->m_nGraphMode = 1;
    view->m_bOpenedWithFileFilter = true;
    view->m_bUnfilteredLayoutDone = false;
    Send(ZEP_NOTIFY_VIEW_REBUILD, false);
    EXPECT_EQ(view->layouts.size(), 1u);
    EXPECT_TRUE(view->loads.empty());
    Send(ZEP_NOTIFY_VIEW_REBUILD, false);
    EXPECT_EQ(view->layouts.size(), 1u);
    EXPECT_EQ(view->loads, std::vector<QString>{view->currentLayoutPath()});
    Send(ZEP_NOTIFY_VIEW_REBUILD, true);
    EXPECT_EQ(view->layouts.size(), 2u);
}

TEST_F(Notify, ImpactRequestsTakeNodesUpToTheWindowLimit) {
    table->BuildCallGraph(false);
    for (int i = 0; i < 4; ++i) {
        CGraphNode* n = G().newNode(1000 + i);
        n->kind = 0;
        n->x = 100 * i;
        n->width = 80;
        n->height = 30;
    }
    ProjectManager::Instance().SetOptionForTest(168, 179, 0, "3");
    view->openImpactWindows = [] { return 1; };
    table->keyToView[1001] = &frame;  // already has its window: not counted
    int boxes = 0;
    QString boxText;
    SetMessageBoxHook([&](const QString& t, unsigned) { return ++boxes, boxText = t, ZEP_IDOK; });
    view->m_bCommandLineRun = true;
    ZEPNotify_ViewPopUpCallGraphAllParam r;
    r.nodeIds = {1000, 1001, 1002, 1003, 999999};
    r.callerDepth = 2;
    r.calleeDepth = 1;
    Send(ZEP_NOTIFY_POPUP_CALLGRAPH_39, r);
    ASSERT_EQ(view->selectedNodes.size(), 3u);
    EXPECT_EQ(view->selectedNodes[2]->key, 1002u);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(boxText.startsWith("同時に開けるのは3枚まで"));
    EXPECT_EQ(view->marks, std::vector<int>{1});
    EXPECT_EQ(std::make_pair(view->m_nDepthOverrideCaller, view->m_nDepthOverrideCallee), std::make_pair(2, 1));
    Pump();
    // One refused request: 1 open + 2 counted - 3 = ... beyond the limit once.
    EXPECT_EQ(frame.messages, std::vector<unsigned>{ZEP_WM_FRAME_BATCH_STEP});
    table->keyToView.clear();
}

TEST_F(Notify, RequestCentresOnlyAFocusNodeOutOfSight) {
    CGraphNode* n = G().newNode(7);
    n->kind = 0;
    n->width = 100;
    n->height = 30;
    view->zoom = 1;
    ZEPNotify_ViewPopUpCallGraphAllParam r;
    r.nodeIds = {7};
    struct Case {
        int nodeX, scrollX;
        bool moves;
    } cases[] = {{100, -120, false}, {100, -1000, true}, {2000, 0, true}};
    for (const Case& k : cases) {
        n->x = k.nodeX;
        n->y = 100;
        view->scrollX = k.scrollX;
        view->scrollY = 0;
        Send(ZEP_NOTIFY_POPUP_CALLGRAPH, r);
        EXPECT_EQ(view->scrollX, k.moves ? 400 - (k.nodeX + 100) : k.scrollX) << k.nodeX << " at " << k.scrollX;
    }
}

TEST_F(Notify, UnknownIdsOnlyLogAndBadPayloadsAreLoggedByTheHub) {
    ViewTestApp();
    view.reset();
    FunctionCallViewWindow window(table.get());
    std::any nothing;
    ZEPSubject::Instance().Notify(static_cast<ZEPNotifyID>(65), nothing, 33206, false, ZEP_DELIVER_HERE);
    EXPECT_TRUE(Logged("IN [ID=65]void __cdecl function_call_view::OnZEPNotify"));
    EXPECT_TRUE(Logged("OUT[ID=65]"));
    std::any wrong = 5;
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, wrong, 33206, false, ZEP_DELIVER_GUI_POST);
    Pump();
    EXPECT_TRUE(Logged("notification 1 to observer 33206 failed"));
    // The view goes on.
    std::any ids = std::vector<std::uint64_t>{1};
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_STACK_PATH_MARK, ids, 33206, false, ZEP_DELIVER_HERE);
    EXPECT_TRUE(window.View().m_bShowOverlayPath);
}

// What a project's opening asks of the window: whether it is the call
// graph, how far its restore is, and the start of its repair timer.
TEST_F(Notify, ProjectOpenSeesTheWindowsRestoreAndStartsItsTimer) {
    ViewTestApp();
    view.reset();
    ResetProjectLifecycleServices();
    const ProjectLifecycleServices& s = GetProjectLifecycleServices();
    ASSERT_TRUE(s.isCallGraphView && s.restoreStatus && s.viewWindow && s.startViewTimer);
    FunctionCallViewWindow window(table.get());
    class Timers : public ViewTimers {
    public:
        void Start(int id, int ms) override { started[id] = ms; }
        void Kill(int id) override { started.erase(id); }
        std::map<int, int> started;
    } timers;
    window.SetTimers(&timers);
    Lines other;
    EXPECT_TRUE(s.isCallGraphView(window));
    EXPECT_FALSE(s.isCallGraphView(other));
    EXPECT_EQ(s.viewWindow(window), &window);
    for (int state : {-1, 0, 1}) {
        window.View().restoreState = state;
        EXPECT_EQ(s.restoreStatus(window), state);
    }
    s.startViewTimer(window, 125, 1000);
    EXPECT_EQ(timers.started, (std::map<int, int>{{125, 1000}}));
    window.SetTimers(nullptr);
}

TEST_F(Notify, RestoredLayoutRepairReportsInCodePage932AndReplaysOnOk) {
    platform::TempFolder work{"fcv-repair-"};
    const QString project = QString::fromStdString(work.path().string());
    ProjectManager::Instance().SetOptionForTest(132, 137, 0, project);
    view->m_nGraphMode = 1;
    CGraphNode* a = G().newNode(NameIdOf("関数_é"));
    a->nameId = a->key;
    a->kind = 0;
    CGraphNode* b = G().newNode(NameIdOf("plain"));
    b->nameId = b->key;
    b->kind = 0;
    G().conversionMap[a->key] = a;
    G().conversionMap[b->key] = b;
    view->m_restoredSelection = {b->key};
    QString box;
    int answer = ZEP_IDCANCEL;
    SetMessageBoxHook([&](const QString& t, unsigned) { return box = t, answer; });
    view->OnTimer(125);
    const QString report = project + "/graph_node_error_info.txt";
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const std::string text = platform::ToUtf8(bytes.toStdString(), platform::Encoding::Cp932);
    EXPECT_NE(text.find("\t関数_?\r\n"), std::string::npos) << text;  // é has no CP932 form
    EXPECT_NE(text.find("\tplain\r\n"), std::string::npos);
    EXPECT_TRUE(box.contains(report));
    EXPECT_TRUE(view->layouts.empty());
    EXPECT_TRUE(G().conversionMap.empty());  // Cancel: not asked again
    EXPECT_TRUE(view->selectedNodes.empty());

    G().conversionMap[b->key] = b;
    answer = ZEP_IDOK;
    view->OnTimer(125);
    EXPECT_EQ(view->layouts, std::vector<bool>{false});
    EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{b});
    EXPECT_TRUE(view->m_restoredSelection.empty());
    view->OnTimer(125);  // nothing left to report
    EXPECT_EQ(view->layouts.size(), 1u);
}

}  // namespace
