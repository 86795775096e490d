// The view's answers to the hub's notifications: options, project opened,
// graph content changed, impact graph requests and their window limit,
// unknown ids, bad payloads, and the repair of a restored layout.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <QDir>
#include <QFile>

#include "callgraph/tests/table_fixture.h"
#include "core/zep_payload.h"
#include "framework/zep_messages.h"
#include "platform/codepage.h"
#include "platform/temp.h"
#include "shell/project_lifecycle.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "callgraph/whole_program_stack_paths.h"
#include "view_fixture.h"
#include "views/function_call_view/function_call_view.h"
#include "views/function_call_view/view.h"
#include "callgraph/relation_kinds.h"
#include "core/option_keys.h"

namespace {

// The view with its layouts and path marking counted instead of run.
class NotifyCountingView : public function_call_view {
public:
    using function_call_view::function_call_view;
    // Keeps the flag of each request and starts no process. The answer comes from layoutResult, so
    // a test can play a refused layout.
    int BuildAndLayout(bool first) override {
        layouts.push_back(first);
        return layoutResult;
    }
    // Compare mode is counted in the same list, so tests need not care which of the two builds the
    // view picked.
    int BuildCompareAndLayout(bool first) override { return BuildAndLayout(first); }
    int LoadLayout(const QString& path) override {
        loads.push_back(path);
        return 0;
    }
    // Unlike the overrides around it, this one passes the message on, so the view's own handlers
    // run as usual.
    bool OnWndMsg(unsigned m, std::uintptr_t w, std::intptr_t l, std::intptr_t* r) override {
        posted.push_back(m);
        return function_call_view::OnWndMsg(m, w, l, r);
    }
    // Only the per-node flag is kept. The selection itself is made before this call and can be
    // read from selectedNodes.
    void SelectNodesAndMarkPaths(int select, int perNode, int report) override {
        marks.push_back(perNode);
        (void)select, (void)report;
    }
    std::vector<bool> layouts;
    std::vector<QString> loads;
    std::vector<unsigned> posted;
    std::vector<int> marks;
    // 0 means the layout was accepted; -3 is the answer while another layout of the view is still
    // running.
    int layoutResult = 0;
};

// Registers under the output pane's id and so collects the level and text of what the view reports
// to the user.
class Lines : public ZEPObserver {
public:
    Lines() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    // Leaves the hub while the object is still whole, so no notification can reach a
    // half-destroyed observer.
    ~Lines() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        // The payload comes back as null for any other notification, which is then passed over.
        if (auto* m = ZepPayloadIf<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload)) lines.emplace_back(m->level, m->text);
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
        view = std::make_unique<NotifyCountingView>(table.get());
        // The view puts off a layout while it has no client area, and the centring test counts on
        // the width of 800.
        view->SetClientSize({800, 600});
        // Set by hand, since the counted layouts never deliver the reply that would set it.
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
    // Calls the view directly, without the hub, so the handler has finished when this returns. The
    // payload is taken by value because the handler needs an std::any it may change.
    void Send(ZEPNotifyID id, std::any payload) { view->OnZEPNotify(id, payload); }
    // One pass may not be enough, as a handled message can post another one. Work that takes real
    // time is not waited for.
    void Pump() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    ZepOptionKeyList Keys(std::initializer_list<ZepOptionKey> keys) { return ZepOptionKeyList(keys); }

    std::unique_ptr<NotifyCountingView> view;
    FrameMessages frame;
    Lines output;
};

TEST_F(Notify, OptionsReRenderAndOnlyFilterOptionsLayOutAgain) {
    ProjectMode = ZEP_MODE_ANALYZE;
    // Rendering has happened before this point, so the test compares with a starting count and not
    // with zero.
    const int renders = view->RenderCount();
    ProjectManager::Instance().SetOptionForTest(opt::kFunctionNodeFrame, "0000FF");
    Send(ZEP_NOTIFY_OPTION_UPDATE, Keys({opt::kFunctionNodeFrame}));
    EXPECT_EQ(view->RenderCount(), renders + 1);
    // A colour changes no positions, so drawing again is enough.
    EXPECT_TRUE(view->layouts.empty());
    ProjectManager::Instance().SetOptionForTest(opt::kMethodsOnly, "True");
    Send(ZEP_NOTIFY_OPTION_UPDATE, Keys({opt::kMethodsOnly}));
    EXPECT_EQ(view->layouts, std::vector<bool>{false});
    // Without a client area (no target yet) the change is only noted.
    view->SetClientSize({});
    ProjectManager::Instance().SetOptionForTest(opt::kMethodsOnly, "False");
    Send(ZEP_NOTIFY_OPTION_UPDATE, Keys({opt::kMethodsOnly}));
    // Still the one layout from before: the option changed, but no second request went out.
    EXPECT_EQ(view->layouts.size(), 1u);
    // The opacity of hidden nodes is a percentage of transparency.
    for (auto [text, opacity] : {std::pair{"30", 0.7f}, {"150", 0.0f}, {"-5", 1.0f}}) {
        // The value is turned round and held between 0 and 1: 30 gives 1 - 0.30 = 0.7, 150 would
        // give -0.5 and becomes 0, and -5 would give 1.05 and becomes 1.
        ProjectManager::Instance().SetOptionForTest(opt::kHiddenNodeOpacity, text);
        Send(ZEP_NOTIFY_OPTION_UPDATE, Keys({opt::kHiddenNodeOpacity}));
        EXPECT_FLOAT_EQ(view->m_fHiddenOpacity, opacity) << text;
    }
}

TEST_F(Notify, ProjectOpenedRestoringBuildsAndAsksForTheSavedLayout) {
    ProjectMode = ZEP_MODE_ANALYZE;
    // The payload true means that a saved project is being restored. The graph is built at once,
    // but the layout request is posted, so nothing has been laid out when the call returns.
    Send(ZEP_NOTIFY_ANALYZE_PROJECT_READY, true);
    EXPECT_FALSE(G().nodes.empty());
    EXPECT_TRUE(view->layouts.empty());
    EXPECT_TRUE(view->m_bRestoring);
    Pump();
    EXPECT_EQ(std::count(view->posted.begin(), view->posted.end(), ZEP_WM_LOAD_LAYOUT), 1);
    view->layouts.clear();  // the saved layout's handler lays out when there is none

    view->layoutResult = -3;  // a layout of this view still runs
    // With false the view lays out by itself, as a first layout. The refusal does not stop the
    // opening: graph mode and ready flag are set all the same, and the user gets a level 3
    // message.
    Send(ZEP_NOTIFY_ANALYZE_PROJECT_READY, false);
    EXPECT_EQ(view->layouts, std::vector<bool>{true});
    EXPECT_EQ(view->m_nGraphMode, 1);
    EXPECT_TRUE(view->m_bReady);
    Pump();
    ASSERT_FALSE(output.lines.empty());
    EXPECT_EQ(output.lines.back(), std::make_pair(3, QString("レイアウト処理中のため、再レイアウトできません。")));
}

TEST_F(Notify, UnfilteredGraphAfterAFilteredOpeningIsLaidOutOnceThenReloaded) {
    // These three flags describe a project opened with a file filter whose whole graph has not
    // been laid out yet.
    view->m_nGraphMode = 1;
    view->m_bOpenedWithFileFilter = true;
    view->m_bUnfilteredLayoutDone = false;
    Send(ZEP_NOTIFY_VIEW_REBUILD, false);
    EXPECT_EQ(view->layouts.size(), 1u);
    EXPECT_TRUE(view->loads.empty());
    Send(ZEP_NOTIFY_VIEW_REBUILD, false);
    EXPECT_EQ(view->layouts.size(), 1u);
    // The first rebuild noted its layout as done, so the second one reads the current layout file
    // and saves a run of the layout program.
    EXPECT_EQ(view->loads, std::vector<QString>{view->currentLayoutPath()});
    // The payload true asks for a new layout even though one is on file.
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
    // One window is open and three are allowed, which leaves room for two more. 1000 and 1002 take
    // them, 1001 has its window already and costs nothing, and 1003 is refused with a message box.
    // 999999 is no node of the graph.
    ProjectManager::Instance().SetOptionForTest(opt::kImpactWindowLimit, "3");
    // This count lives in the application object and outlasts the test, so it is put back at the
    // end.
    theApp().m_nPartialCallGraphCount = 1;
    table->keyToView[1001] = &frame;  // already has its window: not counted
    int boxes = 0;
    QString boxText;
    // The comma expression counts the box, keeps its text and answers OK, so no real dialog stops
    // the run.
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
    // The depths of the request are kept as overrides, so the impact graphs opened from it do not
    // use other ones.
    EXPECT_EQ(std::make_pair(view->m_nDepthOverrideCaller, view->m_nDepthOverrideCallee), std::make_pair(2, 1));
    Pump();
    // One refused request: 1 open + 2 counted - 3 = ... beyond the limit once.
    EXPECT_EQ(frame.messages, std::vector<unsigned>{ZEP_WM_FRAME_BATCH_STEP});
    // The entry points to a member of this fixture and must not stay in the table.
    table->keyToView.clear();
    theApp().m_nPartialCallGraphCount = 0;
}

TEST_F(Notify, RequestCentresOnlyAFocusNodeOutOfSight) {
    CGraphNode* n = G().newNode(7);
    n->kind = 0;
    n->width = 100;
    n->height = 30;
    view->zoom = 1;
    ZEPNotify_ViewPopUpCallGraphAllParam r;
    r.nodeIds = {7};
    // Each case gives the node's graph x, the scroll before the request and whether the view has
    // to move. The node's left edge on screen is x plus scroll, as the zoom is 1.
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
        // At scroll -120 the node covers -20 to 80 and is partly in sight, so nothing moves. At
        // -1000 it lies left of the window, and the new scroll is 400 - 200 = 200. At x = 2000 it
        // lies right of the 800 wide area, and the scroll becomes 400 - 2100 = -1700.
        EXPECT_EQ(view->scrollX, k.moves ? 400 - (k.nodeX + 100) : k.scrollX) << k.nodeX << " at " << k.scrollX;
    }
}

TEST_F(Notify, UnknownIdsOnlyLogAndBadPayloadsAreLoggedByTheHub) {
    ViewTestApp();
    // The window below brings a view of its own over the same table, so the fixture's view makes
    // room for it.
    view.reset();
    FunctionCallViewWindow window(table.get());
    std::any nothing;
    // Delivered within the call, so the log can be read straight away. The posted delivery further
    // down needs the pump first.
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_UNUSED_65, nothing, ZEP_OBSERVER_CALLGRAPH, false, ZEP_DELIVER_HERE);
    EXPECT_TRUE(Logged("IN [ID=65]void __cdecl function_call_view::OnZEPNotify"));
    EXPECT_TRUE(Logged("OUT[ID=65]"));
    // The handler expects a bool and finds an int. The hub catches the failure and logs it with
    // the notification's and the observer's number, so the event loop is not disturbed.
    std::any wrong = 5;
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, wrong, ZEP_OBSERVER_CALLGRAPH, false, ZEP_DELIVER_GUI_POST);
    Pump();
    EXPECT_TRUE(Logged("notification 1 to observer 33206 failed"));
    // The view goes on.
    std::any ids = std::vector<std::uint64_t>{1};
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_STACK_PATH_MARK, ids, ZEP_OBSERVER_CALLGRAPH, false, ZEP_DELIVER_HERE);
    EXPECT_TRUE(window.View().m_bShowOverlayPath);
}

// What a project's opening asks of the window: whether it is the call
// graph, how far its restore is, and the start of its repair timer.
TEST_F(Notify, ProjectOpenSeesTheWindowsRestoreAndStartsItsTimer) {
    ViewTestApp();
    view.reset();
    // Starts from fresh services, so the four functions checked next do not come from what another
    // test set.
    ResetProjectLifecycleServices();
    const ProjectLifecycleServices& s = GetProjectLifecycleServices();
    ASSERT_TRUE(s.isCallGraphView && s.restoreStatus && s.viewWindow && s.startViewTimer);
    FunctionCallViewWindow window(table.get());
    class Timers : public ViewTimers {
    public:
        // Stores the interval under the timer's id, so starting the same timer again replaces the
        // entry.
        void Start(int id, int ms) override { started[id] = ms; }
        void Kill(int id) override { started.erase(id); }
        std::map<int, int> started;
    } timers;
    window.SetTimers(&timers);
    // An observer that is no call graph window, to see the test for one answer false.
    Lines other;
    EXPECT_TRUE(s.isCallGraphView(window));
    EXPECT_FALSE(s.isCallGraphView(other));
    EXPECT_EQ(s.viewWindow(window), &window);
    // The three states must come through unchanged, as the project's opening tells them apart.
    for (int state : {-1, 0, 1}) {
        window.View().restoreState = state;
        EXPECT_EQ(s.restoreStatus(window), state);
    }
    // 125 is the id that the view's OnTimer answers with the repair of a restored layout, shown in
    // the next test.
    s.startViewTimer(window, 125, 1000);
    EXPECT_EQ(timers.started, (std::map<int, int>{{125, 1000}}));
    // timers is declared after window and so destroyed before it; the window must let go of the
    // pointer first.
    window.SetTimers(nullptr);
}

TEST_F(Notify, RestoredLayoutRepairReportsInCodePage932AndReplaysOnOk) {
    platform::TempFolder work{"fcv-repair-"};
    const QString project = QString::fromStdString(work.path().string());
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, project);
    view->m_nGraphMode = 1;
    // One name holds a letter that code page 932 lacks, the other is plain ASCII, so the report
    // shows both a replaced and an unchanged character.
    CGraphNode* a = G().newNode(NameIdOf("関数_é"));
    a->nameId = a->key;
    a->kind = 0;
    CGraphNode* b = G().newNode(NameIdOf("plain"));
    b->nameId = b->key;
    b->kind = 0;
    // Nodes left in this map are the ones the repair reports. An empty map means there is nothing
    // to ask.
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
    // The report is read back from code page 932 to UTF-8, so it can be compared with the literals
    // of this source.
    const std::string text = platform::ToUtf8(bytes.toStdString(), platform::Encoding::Cp932);
    EXPECT_NE(text.find("\t関数_?\r\n"), std::string::npos) << text;  // é has no CP932 form
    EXPECT_NE(text.find("\tplain\r\n"), std::string::npos);
    EXPECT_TRUE(box.contains(report));
    EXPECT_TRUE(view->layouts.empty());
    EXPECT_TRUE(G().conversionMap.empty());  // Cancel: not asked again
    EXPECT_TRUE(view->selectedNodes.empty());

    // Cancel has emptied the map, so an entry is needed for the question to come up again. The
    // restored selection was left alone by Cancel and is still there for OK to replay.
    G().conversionMap[b->key] = b;
    answer = ZEP_IDOK;
    view->OnTimer(125);
    EXPECT_EQ(view->layouts, std::vector<bool>{false});
    // OK lays out again and selects the node kept from the restore. The kept list is then used up,
    // so it cannot be replayed twice.
    EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{b});
    EXPECT_TRUE(view->m_restoredSelection.empty());
    view->OnTimer(125);  // nothing left to report
    EXPECT_EQ(view->layouts.size(), 1u);
}

// What the view sends to itself and to every observer while it handles one.
class HubProbe : public ZEPObserver {
public:
    // The id decides what is heard. Under the call graph's id the probe receives the requests the
    // view addresses to itself; under another id it receives what is sent to every observer.
    explicit HubProbe(int id) : ZEPObserver(id) {}
    ~HubProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        ids.push_back(static_cast<int>(id));
        // Both impact graph requests carry the same parameter type, so the id is stored beside the
        // copy to tell them apart.
        if (auto* r = ZepPayloadIf<ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEP_NOTIFY_POPUP_CALLGRAPH>(payload)) requests.emplace_back(id, *r);
        // Replaces the earlier list, so a test sees the paths of the last notification.
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_STACK_PATH_COMPUTED>(payload)) paths = *p;
    }
    std::vector<int> ids;
    std::vector<std::pair<int, ZEPNotify_ViewPopUpCallGraphAllParam>> requests;
    std::vector<CallStackPath> paths;
};

std::vector<std::uint64_t> KeysOf(const std::vector<CGraphNode*>& nodes) {
    std::vector<std::uint64_t> out;
    for (const CGraphNode* n : nodes) out.push_back(n->key);
    return out;
}

TEST_F(Notify, SameAddressMembersStandForBothSidesOfTheirPairOnce) {
    // a lies in the group grp in build 1 and stands alone in build 2: its
    // pair is (grp, a).
    ProjectMode = ZEP_MODE_COMPARE;
    // Both builds start with program kind 7, the one for which the cases below expect pairs to be
    // completed.
    for (FakeSymbols* b : {&b1, &b2}) b->programKind = 7;
    b1.Add(50, 57, "grp", 12);
    b1.Record(kCall, 1, 50);
    // The membership is entered in both directions, from group to functions and from function to
    // group.
    b1.groupFunctions[50].push_back(b1.Add(51, 14, "a", 12));
    b1.groupOf[51] = b1.nodes[50];
    b2.Add(1, 14, "main", 40);
    b2.Add(51, 14, "a", 12);
    b2.Record(kCall, 1, 51);
    b1.functions = {b1.nodes[1], b1.nodes[51]};
    b2.functions = {b2.nodes[1], b2.nodes[51]};
    table->BuildCompareCallGraph(false);
    const std::uint64_t a = NameIdOf("a"), grp = NameIdOf("grp"), main = NameIdOf("main");
    ASSERT_TRUE(G().FindNode(a) && G().FindNode(grp) && G().FindNode(main));
    // A row holds the kind of list the request came from, the program kind of build 1, the keys
    // asked for and the keys that should be selected, in order.
    struct Case {
        int listKind;
        std::uint16_t programKind;
        std::vector<std::uint64_t> asked, selected;
    } cases[] = {
        {-1, 7, {a, a, main}, {grp, a, main}},
        {19, 7, {a, main}, {grp, a, main}},
        {0, 7, {a, main}, {a, main}},
        {3, 7, {a}, {a}},
        {18, 7, {a}, {a}},
        {-1, 2, {a, main}, {a, main}},
    };
    for (const Case& k : cases) {
        b1.programKind = k.programKind;
        ZEPNotify_ViewPopUpCallGraphAllParam r;
        r.nodeIds = k.asked;
        r.listKind = k.listKind;
        Send(ZEP_NOTIFY_POPUP_CALLGRAPH, r);
        // With list kinds -1 and 19, a brings in its partner grp, placed before it, and asking for
        // a twice adds nothing. Kinds 0, 3 and 18, or program kind 2, leave the keys as asked.
        // Nothing is cleared between rows, so each request must replace the last selection.
        EXPECT_EQ(KeysOf(view->selectedNodes), k.selected) << "list kind " << k.listKind << ", program kind " << k.programKind;
    }
}

TEST_F(Notify, CommandLineNamesOpenPerNodeImpactGraphsOrCountAsDone) {
    table->BuildCallGraph(false);
    // The tick of src/timer.c is another symbol than the tick found by name.
    ZpSymNode fileTick = b1.nodes[2];
    fileTick.nameId = NameIdOf("tick of timer.c");
    // The lookup key is the name, an @ and the path in lower case with forward slashes. The
    // request's SRC\Timer.C has to be brought into this form to be found.
    b1.byName["tick@src/timer.c"] = fileTick;
    HubProbe self(ZEP_OBSERVER_CALLGRAPH);
    ZEPNotify_CommandProcessParam request;
    request.partialGraphs = {{"main", ""}, {"nosuch", "C:\\Src\\X.c"}, {"tick", "SRC\\Timer.C"}};
    Send(ZEP_NOTIFY_COMMAND_PROCESS, request);
    // Three names give two requests, as nosuch is not found. They arrive during Send, before any
    // event is pumped.
    ASSERT_EQ(self.requests.size(), 2u);
    for (const auto& [id, r] : self.requests) EXPECT_EQ(id, ZEP_NOTIFY_POPUP_CALLGRAPH_39);
    EXPECT_EQ(self.requests[0].second.nodeIds, std::vector<std::uint64_t>{NameIdOf("main")});
    EXPECT_EQ(self.requests[1].second.nodeIds, std::vector<std::uint64_t>{NameIdOf("tick of timer.c")});
    EXPECT_EQ(self.requests[0].second.callerDepth, -2);
    Pump();
    const QString missing = "「nosuch」は関数/変数 影響グラフに見つかりませんでした。";
    // Searched for in the whole list, since other lines may have been reported around it.
    EXPECT_NE(std::find(output.lines.begin(), output.lines.end(), std::make_pair(3, missing)), output.lines.end());
    EXPECT_TRUE(Logged(missing.toStdString()));
    // The name that was not found opens no window that could report back, so the view itself sends
    // the step for it; otherwise the batch would go on waiting.
    EXPECT_EQ(frame.messages, std::vector<unsigned>{ZEP_WM_FRAME_BATCH_STEP});
}

TEST_F(Notify, RelationChangeRebuildsAndAsksForTheOpenImpactGraphsAgain) {
    table->BuildCallGraph(false);
    view->m_nGraphMode = 1;
    CGraphNode* main = G().FindNode(NameIdOf("main"));
    CGraphNode* tick = G().FindNode(NameIdOf("tick"));
    ASSERT_TRUE(main && tick);
    view->selectedNodes = {tick};
    tick->flags |= CGraphNode::kSelected;
    main->flags |= CGraphNode::kFramed;
    view->m_framedNodes = {main};
    // The window of several nodes lists both; tick has a window of its own.
    theApp().m_mapPartialCallGraph[0] = {main->key, tick->key, 4242};
    // Entry 0 is the window of several nodes, and it is marked here as the most recent one.
    theApp().m_nPartialCallGraphRecent = 0;
    auto& impact = table->impactGraphs[tick->key];
    impact = std::make_unique<CGraphAttribute>();
    impact->newNode(tick->key)->nameId = tick->nameId;
    // Depths unlike each other, so that a mix-up of callers and callees in the repeated request
    // would show.
    impact->callerDepth = 3;
    impact->calleeDepth = 1;
    HubProbe self(ZEP_OBSERVER_CALLGRAPH), all(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    Send(ZEP_NOTIFY_NODE_RELATION_CHANGED, std::any());
    EXPECT_EQ(view->layouts, std::vector<bool>{false});
    ASSERT_EQ(self.requests.size(), 2u);
    EXPECT_EQ(self.requests[0].first, ZEP_NOTIFY_POPUP_CALLGRAPH);
    // The request holds name ids taken from the nodes. 4242 was in the window's list but has no
    // node in the graph, so it drops out.
    EXPECT_EQ(self.requests[0].second.nodeIds, (std::vector<std::uint64_t>{main->nameId, tick->nameId}));
    // No main frame holds their windows here: both are asked for in mode 0
    // (impact_reopen_test reads the modes of real windows).
    EXPECT_EQ(self.requests[0].second.pane, 0);
    EXPECT_EQ(self.requests[1].first, ZEP_NOTIFY_POPUP_CALLGRAPH_39);
    EXPECT_EQ(self.requests[1].second.nodeIds, std::vector<std::uint64_t>{tick->nameId});
    EXPECT_EQ(std::make_pair(self.requests[1].second.callerDepth, self.requests[1].second.calleeDepth),
              std::make_pair(3, 1));
    EXPECT_EQ(self.requests[1].second.pane, 0);
    EXPECT_FALSE(view->m_bKeepGraphShown);
    // The user's selection outlives the rebuild, although asking for the windows again goes by way
    // of node lists. The frames around nodes do not: both the list and the flag on the node are
    // cleared.
    EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{tick});
    EXPECT_TRUE(view->m_framedNodes.empty());
    EXPECT_FALSE(main->flags & CGraphNode::kFramed);
    EXPECT_EQ(std::count(all.ids.begin(), all.ids.end(), ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION), 1);
    // Map and recent index belong to the application object, so they are reset for the tests that
    // follow.
    theApp().m_mapPartialCallGraph.clear();
    theApp().m_nPartialCallGraphRecent = -1;
}

// A frame that holds a list of stack paths and answers message 1298 with it.
class PathFrame : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned m, std::uintptr_t, std::intptr_t l, std::intptr_t* r) override {
        // Any other message is reported as not handled.
        if (m != ZEP_WM_STACK_TOP_PATHS) return false;
        ++asked;
        *reinterpret_cast<std::vector<CallStackPath>*>(l) = held;
        // The third argument carries the address of the asker's vector, filled in just before
        // this. The result tells whether there was anything to hand over.
        if (r) *r = held.empty() ? 0 : 1;
        return true;
    }
    std::vector<CallStackPath> held;
    int asked = 0;
};

TEST_F(Notify, StackPathsComeFromTheFrameWhenItHoldsAsManyElseAreComputed) {
    b1.stack[1] = 40;
    b1.stack[2] = 12;
    table->BuildCallGraph(false);
    ProjectManager::Instance().SetOptionForTest(opt::kStackPathCount, "1");
    PathFrame holder;
    // The ids 7 and 8 are no functions of this graph, so a list holding them can only have come
    // from the frame.
    holder.held = {{99, {7, 8}}};
    HubProbe all(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    // An std::any is read back by its exact type, so the pointer is cast to the handle type before
    // it is wrapped.
    Send(ZEP_NOTIFY_STACK_PATH_COMPUTE, static_cast<ZepWindowHandle>(&holder));
    EXPECT_EQ(holder.asked, 1);
    EXPECT_EQ(all.paths, holder.held);
    // Two held where one is asked for: computed over the graph shown.
    holder.held.push_back({98, {7}});
    Send(ZEP_NOTIFY_STACK_PATH_COMPUTE, static_cast<ZepWindowHandle>(&holder));
    // The frame is asked again even so; its answer is dropped because two paths do not match the
    // one asked for.
    EXPECT_EQ(holder.asked, 2);
    ASSERT_EQ(all.paths.size(), 1u);
    // The call from main to tick is the single chain of this graph, so the computed path lists the
    // caller first and then the callee.
    EXPECT_EQ(all.paths[0].ids, (std::vector<std::uint64_t>{NameIdOf("main"), NameIdOf("tick")}));
}

TEST_F(Notify, RestoreMessageReadsTheStateFileOnlyWhileRestoring) {
    platform::TempFolder work{"fcv-restore-"};
    const QString project = QString::fromStdString(work.path().string()) + "/proj";
    QDir().mkpath(project);
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, project);
    // The graph must exist before the state is read, because a key without a node cannot be
    // selected.
    table->BuildCallGraph(false);
    const std::uint64_t tick = NameIdOf("tick");
    {
        // Version 2, no partial graphs, no common impact graph, one selected node.
        QFile f(project + "/proj.callgraph2-info");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four 32-bit numbers make a header of 16 bytes, and the selected key follows directly.
        // The block around this closes the file, so its content is written out before the view
        // reads it.
        const std::uint32_t head[4] = {2, 0, 0, 1};
        f.write(reinterpret_cast<const char*>(head), sizeof head);
        f.write(reinterpret_cast<const char*>(&tick), sizeof tick);
    }
    ViewTestApp();
    view.reset();
    FunctionCallViewWindow window(table.get());
    function_call_view& v = window.View();
    v.m_bRestoring = false;
    // Either answer wakes the open's wait for it at once.
    Pump();
    // Read after pumping, so that steps caused by opening the window are not taken for the answer
    // to the message.
    std::uint64_t steps = ZepViewSteps();
    PostZepMessage(&window, ZEP_WM_VIEW_RESTORE);
    Pump();
    EXPECT_EQ(v.restoreState, 0);
    EXPECT_NE(ZepViewSteps(), steps);
    // The file names tick, yet nothing is selected: outside a restore the message only sets the
    // state to 0.
    EXPECT_TRUE(v.selectedNodes.empty());
    // Back to -1, or the 0 from the first half would satisfy the check below.
    v.restoreState = -1;
    v.m_bRestoring = true;
    Pump();
    steps = ZepViewSteps();
    PostZepMessage(&window, ZEP_WM_VIEW_RESTORE);
    Pump();
    EXPECT_EQ(v.restoreState, 0);
    EXPECT_NE(ZepViewSteps(), steps);
    // The flag is used up by the restore, so a further message would take the short way of the
    // first half.
    EXPECT_FALSE(v.m_bRestoring);
    ASSERT_EQ(v.selectedNodes.size(), 1u);
    EXPECT_EQ(v.selectedNodes[0]->key, tick);
}

}  // namespace
