// From the call graph view to an open partial call graph window, on the
// sample build: notification 39 for one function with depths 1 and 1 (the
// level question answered here) opens one window of template 423 through
// the main frame; the registry holds the function, and the graph handed to
// the window's panes holds among functions exactly it and its direct
// callers and callees, as gcc's call graph files of the sample say; once
// through a recording pane, once through the impact graph view itself.
#include "partial_fixture.h"

#include "framework/doc_templates.h"
#include "shell/main_frm.h"
#include "shell/main_frm_helpers.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace {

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

class EndToEnd : public PartialGraphTest {
protected:
    void SetUp() override {
        PartialGraphTest::SetUp();
        ASSERT_TRUE(config.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        ZEPStateMachine::ResetForTest();
    }
    void TearDown() override {
        graphWindow.reset();
        frame.reset();
        // The frame takes the process's work folder with it; the lists of
        // the tests after this one keep their rows there.
        QDir().mkpath(GetProcessTempFolder());
        ZepDocManager::Instance().Clear();
        qputenv("XDG_CONFIG_HOME", oldConfig);
        ZEPStateMachine::ResetForTest();
        PartialGraphTest::TearDown();
    }
    template <typename F>
    static bool PumpUntil(F done) {
        for (int i = 0; i < 400 && !done(); ++i) QTest::qWait(10);
        return done();
    }
    QTemporaryDir config;
    QByteArray oldConfig;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FunctionCallViewWindow> graphWindow;
};

TEST_F(EndToEnd, OneFunctionOpensOneWindowWithItsNeighbours) {
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    frame->resize(1100, 760);
    frame->show();
    theApp().RegisterDocTemplates();
    function_call_view_partial::RegisterViewFactory();
    OpenSample();
    graphWindow = std::make_unique<FunctionCallViewWindow>(table.get());
    graphWindow->resize(600, 400);
    function_call_view& graph = graphWindow->View();
    int asked = 0;
    graph.dialogs.levels = [&](int& caller, int& callee) {
        ++asked;
        caller = callee = 1;
        return true;
    };
    CGraphNode* root = Named("process_input");
    ASSERT_NE(root, nullptr);
    graph.PopUpCallGraphOfNodes(root->key, true, true, false, 0, false);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(PumpUntil([&] { return !theApp().m_mapPartialCallGraph.empty(); }));
    ASSERT_EQ(theApp().m_mapPartialCallGraph.size(), 1u);
    EXPECT_EQ(theApp().m_nPartialCallGraphCount, 1);
    EXPECT_EQ(theApp().m_mapPartialCallGraph.begin()->second, std::vector<std::uint64_t>{root->key});
    ASSERT_NE(panes.last, nullptr);
    ASSERT_FALSE(panes.last->notified.empty());

    // The window's view: template 423, its selection the one the panes got.
    function_call_view_partial* partial = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* v = dynamic_cast<function_call_view_partial*>(w)) {
            EXPECT_EQ(partial, nullptr);
            partial = v;
        }
    ASSERT_NE(partial, nullptr);
    const auto* impact =
        reinterpret_cast<CGraphAttribute*>(static_cast<std::uintptr_t>(partial->Selection().value2));
    ASSERT_NE(impact, nullptr);
    std::set<QString> functions;
    for (const auto& [key, n] : impact->nodes)
        if (!n->IsVariableKind()) functions.insert(NameOf(n.get()));
    std::set<QString> expected = DirectNeighboursInTruth(QStringLiteral("process_input"));
    expected.insert(QStringLiteral("process_input"));
    EXPECT_EQ(functions, expected);
}

// The program's own graph pane: the impact graph view shows that graph.
TEST_F(EndToEnd, TheImpactGraphViewShowsTheWindowsGraph) {
    PartialCallGraphFrm::GraphPaneMaker() = {};
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    frame->resize(1100, 760);
    frame->show();
    theApp().RegisterDocTemplates();
    function_call_view_partial::RegisterViewFactory();
    ASSERT_TRUE(PartialCallGraphFrm::GraphPaneMaker());
    OpenSample();
    graphWindow = std::make_unique<FunctionCallViewWindow>(table.get());
    graphWindow->resize(600, 400);
    function_call_view& graph = graphWindow->View();
    graph.dialogs.levels = [](int& caller, int& callee) {
        caller = callee = 1;
        return true;
    };
    CGraphNode* root = Named("process_input");
    ASSERT_NE(root, nullptr);
    graph.PopUpCallGraphOfNodes(root->key, true, true, false, 0, false);
    ImpactGraphWindow* pane = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = dynamic_cast<ImpactGraphWindow*>(w)) pane = p;
        return pane && pane->View().Graph();
    }));
    std::set<QString> functions;
    for (const auto& [key, n] : pane->View().Graph()->nodes)
        if (!n->IsVariableKind()) functions.insert(NameOf(n.get()));
    std::set<QString> expected = DirectNeighboursInTruth(QStringLiteral("process_input"));
    expected.insert(QStringLiteral("process_input"));
    EXPECT_EQ(functions, expected);
    EXPECT_EQ(pane->GetRootNode() ? NameOf(pane->GetRootNode()) : QString(), QStringLiteral("process_input"));
    PartialCallGraphFrm::GraphPaneMaker() = {};
}

}  // namespace
