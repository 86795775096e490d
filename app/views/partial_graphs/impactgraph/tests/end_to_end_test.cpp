// From the call graph view to an open partial call graph window, on the
// sample build: notification 39 for one function with depths 1 and 1 (the
// level question answered here) opens one window of template 423 through
// the main frame; the registry holds the function, and the graph handed to
// the window's panes holds among functions exactly it and its direct
// callers and callees, as gcc's call graph files of the sample say, and the
// window's own impact graph view shows that graph.
#include "partial_fixture.h"
#include "core/zep_payload.h"

#include "app/tests/support/event_wait.h"

#include "framework/doc_templates.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"

#include "views/call_stack/tests/browser.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

namespace {

// Focus reports that reach the main frame: (id, observer).
class FocusRecorder : public ZEPObserver {
public:
    FocusRecorder() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    ~FocusRecorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_FOCUS_GOT, ZEP_NOTIFY_FOCUS_LOST>(payload)) events.emplace_back(int(id), p->observerId);
    }
    bool Has(int id, int observer) const {
        return std::find(events.begin(), events.end(), std::pair(id, observer)) != events.end();
    }
    std::vector<std::pair<int, int>> events;
};

// Callers and callees of `name` in the .ci files (a static function's title
// carries its file before a colon).
std::set<QString> DirectNeighboursInTruth(const QString& name) {
    std::set<QString> out;
    const QRegularExpression edge(QString::fromUtf8(R"re(edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re"));
    const QDir truth((QString::fromUtf8(QUARRIN_FIXTURES) + QStringLiteral("/sample/sample.truth")));
    int edges = 0;
    for (const QString& file : truth.entryList({QStringLiteral("*.ci")})) {
        QFile f(truth.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const auto m = edge.match(line);
            if (!m.hasMatch()) continue;
            ++edges;
            const QString source = m.captured(1).section(u':', -1), target = m.captured(2).section(u':', -1);
            if (source == name) out.insert(target);
            if (target == name) out.insert(source);
        }
    }
    EXPECT_GT(edges, 10);
    return out;
}

class EndToEnd : public ProgramPartialTest {};

TEST_F(EndToEnd, OneFunctionOpensOneWindowWithItsNeighbours) {
    ASSERT_TRUE(StartProgram());
    function_call_view& graph = graphWindow->View();
    int asked = 0;
    apptest::ModalDriver modal;
    apptest::AnswerLevels(modal, 1, 1, &asked);
    CGraphNode* root = Named("process_input");
    ASSERT_NE(root, nullptr);
    graph.PopUpCallGraphOfNodes(root->key, {.askLevels = true});
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(PumpUntil([&] { return !theApp().m_mapPartialCallGraph.empty(); }));
    ASSERT_EQ(theApp().m_mapPartialCallGraph.size(), 1u);
    EXPECT_EQ(theApp().m_nPartialCallGraphCount, 1);
    EXPECT_EQ(theApp().m_mapPartialCallGraph.begin()->second, std::vector<std::uint64_t>{root->key});
    // The window's view: template 423, its selection the one the panes got.
    function_call_view_partial* partial = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* v = dynamic_cast<function_call_view_partial*>(w)) {
            EXPECT_EQ(partial, nullptr);
            partial = v;
        }
    ASSERT_NE(partial, nullptr);
    const CGraphAttribute* impact = partial->Selection().impactGraph;
    ASSERT_NE(impact, nullptr);
    // The window's graph pane took that graph.
    ASSERT_NE(partial->Frame(), nullptr);
    EXPECT_EQ(partial->Frame()->GraphPane()->View().Graph(), impact);
    std::set<QString> functions;
    for (const auto& [key, n] : impact->nodes)
        if (!n->IsVariableKind()) functions.insert(NameOf(n.get()));
    std::set<QString> expected = DirectNeighboursInTruth(QStringLiteral("process_input"));
    expected.insert(QStringLiteral("process_input"));
    EXPECT_EQ(functions, expected) << "process_input with its callers and callees: those of gcc's .ci records";
}

// The program's own graph pane: the impact graph view shows that graph.
TEST_F(EndToEnd, TheImpactGraphViewShowsTheWindowsGraph) {
    ImpactGraphWindow* pane = OpenRealWindow("process_input");
    ASSERT_NE(pane, nullptr);
    std::set<QString> functions;
    for (const auto& [key, n] : pane->View().Graph()->nodes)
        if (!n->IsVariableKind()) functions.insert(NameOf(n.get()));
    std::set<QString> expected = DirectNeighboursInTruth(QStringLiteral("process_input"));
    expected.insert(QStringLiteral("process_input"));
    EXPECT_EQ(functions, expected) << "process_input with its callers and callees: those of gcc's .ci records";
    EXPECT_EQ(pane->GetRootNode() ? NameOf(pane->GetRootNode()) : QString(), QStringLiteral("process_input"));
}

// The function-call report of the real window: the graph laid out by vq,
// its pages written under the modal dialog, the impact list's part report
// around them; chromium finds every picture the page names.
TEST_F(EndToEnd, TheWindowsReportOpensInChromium) {
    ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, QStringLiteral("True"));
    ImpactGraphWindow* pane = OpenRealWindow("process_input");
    ASSERT_NE(pane, nullptr);
    function_call_view2& v = pane->View();
    ASSERT_TRUE(PumpUntil([&] { return v.layoutReady && v.ready; }));
    ASSERT_TRUE(v.graphShown);
    ASSERT_NE(v.TabView(0), nullptr);
    ASSERT_NE(v.TabView(1), nullptr);
    ASSERT_NE(v.TabView(2), nullptr);

    const std::filesystem::path out = ReportOutputFolder("impact_view_report");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    ZEPNotify_ReportCheck request;
    request.outputFolder = QString::fromStdString(out.string());
    request.outputForm = 1;
    std::any payload = request;
    pane->OnZEPNotify2(ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH, payload);
    QApplication::processEvents();

    const std::filesystem::path folder = out / QFileInfo(v.layoutFile).completeBaseName().toStdString();
    const std::filesystem::path page = folder / "ReportPart.html";
    ASSERT_TRUE(std::filesystem::exists(page)) << page;
    ASSERT_GE(v.pageRows * v.pageColumns, 1);
    const std::string dom = ChromiumDom(page);
    const std::regex src(R"re(<img[^>]*src="([^"]+)")re");
    std::set<std::string> named;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), src); it != std::sregex_iterator(); ++it)
        named.insert((*it)[1].str());
    EXPECT_EQ(named.size(), static_cast<std::size_t>(v.pageRows * v.pageColumns));
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        const QImage picture(QString::fromStdString((folder / name).string()));
        ASSERT_FALSE(picture.isNull());
        // A page holds node fills, not only the white of the canvas.
        int coloured = 0;
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                if (picture.pixelColor(x, y) != QColor(Qt::white)) ++coloured;
        EXPECT_GT(coloured, 50);
    }
    // The impact list's rows: the root among them.
    EXPECT_NE(dom.find("process_input"), std::string::npos);

    const std::filesystem::path shot = folder / "chromium.png";
    ChromiumScreenshot(page, shot);
    const QImage screen(QString::fromStdString(shot.string()));
    ASSERT_FALSE(screen.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < screen.height(); y += 8)
        for (int x = 0; x < screen.width(); x += 8) colours.insert(screen.pixel(x, y));
    EXPECT_GT(colours.size(), 3u);
}

// The stack path report of the real window over the real stack consumption
// list: another list's request is ignored; all patterns give each path its
// folder with its pages and the list's page, which chromium opens.
TEST_F(EndToEnd, TheWindowsStackPathReportGivesEachPathItsFolder) {
    ImpactGraphWindow* pane = OpenDrawnWindow("process_input");
    ASSERT_NE(pane, nullptr);
    function_call_view2& v = pane->View();
    function_call_view_partial* partial = PartialOf(pane);
    ASSERT_NE(partial, nullptr);
    // The same root with the stack consumption tab asked for.
    ZEPNotify_TagCloudSelectParamFromCallGraph selection = partial->Selection();
    selection.stackConsumptionRequest = 1;
    ZepDeliver<ZEP_NOTIFY_TAGCLOUD_SELECT>(*partial, selection);
    ASSERT_TRUE(PumpUntil([&] { return v.layoutReady && v.ready; }));
    call_stack_use_view* stack = StackList(partial->Frame()->StackUse());
    ASSERT_NE(stack, nullptr);
    stack->OnCalculate();
    ASSERT_TRUE(stack->listShown);
    const std::size_t paths = stack->search.list.size();
    ASSERT_GE(paths, 1u);
    ASSERT_NE(v.TabView(3), nullptr);
    EXPECT_EQ(v.TabView(3)->PathCount(), static_cast<int>(paths));

    const std::filesystem::path out = ReportOutputFolder("impact_view_stack_report");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::filesystem::path folder = out / QFileInfo(v.layoutFile).completeBaseName().toStdString();
    auto request = [&](const QObject* requester) {
        ZEPNotify_ReportStackPathParam r;
        r.pathKind = 2;
        r.outputFolder = QString::fromStdString(out.string());
        r.requester = requester;
        std::any payload = r;
        pane->OnZEPNotify2(ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH, payload);
        QApplication::processEvents();
    };
    request(partial);
    EXPECT_FALSE(std::filesystem::exists(folder));
    request(stack);
    for (std::size_t i = 1; i <= paths; ++i) {
        const std::filesystem::path sub = folder / ("No_" + std::to_string(i));
        SCOPED_TRACE(sub.string());
        EXPECT_TRUE(std::filesystem::exists(sub / "Quarrin_Report_0_0.png"));
        EXPECT_TRUE(std::filesystem::exists(sub / "ReportStackUsePart.html"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / ("No_" + std::to_string(paths + 1))));
    const std::filesystem::path first = folder / "No_1" / "ReportStackUsePart.html";
    const std::string dom = ChromiumDom(first);
    const std::regex src(R"re(<img[^>]*src="([^"]+)")re");
    int named = 0;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), src); it != std::sregex_iterator(); ++it, ++named)
        EXPECT_TRUE(std::filesystem::exists(folder / "No_1" / (*it)[1].str())) << (*it)[1].str();
    EXPECT_EQ(named, v.pageRows * v.pageColumns);
}

// The graph pane's focus is its partial view's: a loss to a widget outside
// the view reaches the main frame for both, a move inside the view keeps
// the view focused.
TEST_F(EndToEnd, TheGraphPanesFocusLossIsItsPartialViews) {
    ImpactGraphWindow* pane = OpenRealWindow("process_input");
    ASSERT_NE(pane, nullptr);
    ZEPViewObserver* host = nullptr;
    QWidget* hostWidget = nullptr;
    for (QWidget* w = pane->parentWidget(); w && !host; w = w->parentWidget())
        if ((host = dynamic_cast<function_call_view_partial*>(w))) hostWidget = w;
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pane->View().layoutReady; }));
    FocusRecorder focus;
    auto* outside = new QLineEdit(frame.get());
    outside->show();
    QApplication::setActiveWindow(frame.get());
    outside->setFocus();
    PumpUntil([&] { return outside->hasFocus(); });
    PumpQueued();
    focus.events.clear();
    pane->setFocus();
    PumpUntil([&] {
        return focus.Has(ZEP_NOTIFY_FOCUS_GOT, function_call_view2::kObserverId) &&
               focus.Has(ZEP_NOTIFY_FOCUS_GOT, host->GetObserverID());
    });
    EXPECT_TRUE(focus.Has(ZEP_NOTIFY_FOCUS_GOT, function_call_view2::kObserverId));
    EXPECT_TRUE(focus.Has(ZEP_NOTIFY_FOCUS_GOT, host->GetObserverID()));
    focus.events.clear();
    pane->View().confirmZoomByButton = true;
    pane->View().OnMouseWheel(120, {50, 50});
    ASSERT_NE(pane->View().ZoomPopup(), nullptr);
    outside->setFocus();
    PumpUntil([&] {
        return focus.Has(ZEP_NOTIFY_FOCUS_LOST, function_call_view2::kObserverId) &&
               focus.Has(ZEP_NOTIFY_FOCUS_LOST, host->GetObserverID()) && !pane->View().ZoomPopup();
    });
    PumpQueued();
    EXPECT_TRUE(focus.Has(ZEP_NOTIFY_FOCUS_LOST, function_call_view2::kObserverId));
    EXPECT_TRUE(focus.Has(ZEP_NOTIFY_FOCUS_LOST, host->GetObserverID()));
    EXPECT_EQ(pane->View().ZoomPopup(), nullptr);
    // Inside the view: the view ends focused.
    QApplication::setActiveWindow(frame.get());
    pane->setFocus();
    PumpUntil([&] { return QApplication::focusWidget() == pane; });
    PumpQueued();
    ASSERT_EQ(QApplication::focusWidget(), pane);
    focus.events.clear();
    function_call_view_partial* partial = dynamic_cast<function_call_view_partial*>(hostWidget);
    ASSERT_TRUE(partial && partial->Frame() && partial->Frame()->ImpactList());
    QWidget* list = partial->Frame()->ImpactList()->PaneWidget();
    list->setFocusPolicy(Qt::StrongFocus);
    list->setFocus();
    PumpUntil([&] { return QApplication::focusWidget() == list && focus.Has(ZEP_NOTIFY_FOCUS_GOT, host->GetObserverID()); });
    // Whatever else the move queued is delivered: no loss among it.
    PumpQueued();
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_FALSE(focus.Has(ZEP_NOTIFY_FOCUS_LOST, host->GetObserverID()));
    EXPECT_TRUE(focus.Has(ZEP_NOTIFY_FOCUS_GOT, host->GetObserverID()));
    delete outside;
}

// In a batch the window answers the main frame (1286) once its graph is laid
// out and its lists are built, once for each new selection, also when the
// graph is ready before the lists; outside a batch it does not answer.
TEST_F(EndToEnd, ReadyAnswersInABatch) {
    ImpactGraphWindow* pane = OpenDrawnWindow("process_input");
    ASSERT_NE(pane, nullptr);
    function_call_view2& v = pane->View();
    function_call_view_partial* partial = PartialOf(pane);
    ASSERT_NE(partial, nullptr);
    PumpQueued();
    // The frame waits for three answers: none is the last, so it goes on waiting.
    frame->m_nBatchMode = 1;
    frame->m_nBatchPending = 3;
    frame->m_nBatchListPending = 0;
    auto select = [&] {
        std::any again = partial->Selection();
        partial->OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, again);
    };
    select();
    // The lists are built; the graph is laid out now or later (vq may have
    // answered already). The answer is posted, not sent.
    EXPECT_TRUE(partial->PaneReady(1));
    EXPECT_EQ(frame->m_nBatchPending, 3);
    ASSERT_TRUE(PumpUntil([&] { return frame->m_nBatchPending == 2; }));
    EXPECT_TRUE(v.layoutReady && v.ready);
    EXPECT_TRUE(partial->PaneReady(0));
    EXPECT_TRUE(partial->DispCompleted);
    // One answer for the selection, however soon its graph was ready.
    PumpQueued();
    EXPECT_EQ(frame->m_nBatchPending, 2);
    // A flag set again adds no answer.
    partial->SetPaneReady(0);
    PumpQueued();
    EXPECT_EQ(frame->m_nBatchPending, 2);

    // A new selection: one more answer.
    select();
    ASSERT_TRUE(PumpUntil([&] { return frame->m_nBatchPending == 1; }));
    PumpQueued();
    EXPECT_EQ(frame->m_nBatchPending, 1);

    // A graph ready within the selection (the graph view is off) answers
    // once, with the lists of this selection.
    ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, QStringLiteral("False"));
    frame->m_nBatchPending = 3;
    select();
    EXPECT_TRUE(partial->PaneReady(0));
    PumpQueued();
    EXPECT_EQ(frame->m_nBatchPending, 2);
    ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, QStringLiteral("True"));

    // Outside a batch nothing is posted.
    frame->m_nBatchMode = 0;
    select();
    ASSERT_TRUE(PumpUntil([&] { return partial->PaneReady(0); }));
    PumpQueued();
    EXPECT_EQ(frame->m_nBatchPending, 2);
    frame->m_nBatchPending = 0;
}

}  // namespace
