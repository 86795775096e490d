// What the partial call graph tests share: the call graph of the sample
// build, a clean registry, message boxes answered, impact graphs filled as
// the call graph view fills them, and the program as main() assembles it.
#pragma once

#include "app/tests/support/event_wait.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/message_box.h"
#include "framework/zep_messages.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "framework/doc_templates.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_app.h"
#include "core/zep_state_machine.h"
#include "views/call_stack/call_stack_list_view.h"
#include "views/call_stack/call_stack_use_view.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "views/view_registry.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

inline std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

inline QString OutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

// The frame's lists as the call stack views they are.
inline tagcloud_view* ReportList(StackListPane* list) { return dynamic_cast<tagcloud_view*>(list); }
inline call_stack_list_view* ChainList(StackListPane* list) { return dynamic_cast<call_stack_list_view*>(list); }
inline call_stack_use_view* StackList(StackListPane* list) { return dynamic_cast<call_stack_use_view*>(list); }

inline QString NameOf(const CGraphNode* n) {
    if (!n) return QStringLiteral("?");
    const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
    return t ? QString::fromUtf16(t) : QStringLiteral("?");
}

class PartialGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        TheDeleteNodeList().Clear();
        ResetRegistry();
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return int(ZEP_IDOK);
        });
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, work.path());
    }
    void TearDown() override {
        table.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
        ResetRegistry();
    }
    static void ResetRegistry() {
        theApp().m_nPartialCallGraphCount = 0;
        theApp().m_nPartialCallGraphRecent = -1;
        theApp().m_mapPartialCallGraph.clear();
    }
    void OpenSample() {
        ProjectMode = ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture("sample/sample.elf"));
        b1.StartAnalysis(false);
        table = std::make_unique<CCallGraphTable>();
        ASSERT_EQ(table->BuildCallGraph(false), 0);
        ASSERT_EQ(table->BuildVarAccessData(false), 0);
    }
    CGraphNode* Named(const char* name) {
        for (auto& [key, n] : table->MainGraph()->nodes)
            if (NameOf(n.get()) == QLatin1String(name)) return n.get();
        return nullptr;
    }
    // A selection of one root (with the graph of the sample) or of several nodes.
    ZEPNotify_TagCloudSelectParamFromCallGraph Selection(std::uint64_t root, std::vector<std::uint64_t> ids = {},
                                                         bool stackUse = false) {
        ZEPNotify_TagCloudSelectParamFromCallGraph p;
        p.impactKey = root ? (root | function_call_view_partial::kRootBit) : 0;
        p.graphFile = work.filePath(QStringLiteral("影響グラフ%1.cgl").arg(++files));
        p.nodeIds = root ? std::vector<std::uint64_t>{root} : ids;
        p.impactGraph = table ? table->MainGraph() : nullptr;
        p.callerLevel = p.calleeLevel = static_cast<std::uint64_t>(-1);
        p.stackConsumptionRequest = stackUse ? 1 : 0;
        return p;
    }
    // The impact graph of one root as the call graph view fills it before
    // it selects it: the root, and each named caller-callee pair with its
    // nodes; the selection of that graph.
    ZEPNotify_TagCloudSelectParamFromCallGraph ImpactOf(
        const char* rootName, const std::vector<std::pair<const char*, const char*>>& pairs) {
        CGraphNode* root = Named(rootName);
        EXPECT_NE(root, nullptr) << rootName;
        if (!root) return {};
        ZEPNotify_TagCloudSelectParamFromCallGraph p = Selection(root->key);
        p.searchResult = 1;  // the graph's key carries the root bit
        table->AddImpactNode(p.impactKey, root, 0);
        for (const auto& [caller, callee] : pairs) {
            CGraphNode* a = Named(caller);
            CGraphNode* b = Named(callee);
            EXPECT_TRUE(a && b) << caller << " " << callee;
            if (!a || !b) continue;
            table->AddImpactNode(p.impactKey, a, 1);
            table->AddImpactNode(p.impactKey, b, 1);
            table->AddImpactPair(p.impactKey, a, b, 1, 0);
        }
        p.impactGraph = table->getGraphAttributeImpact(p.impactKey);
        return p;
    }
    static void Send(function_call_view_partial& view, int id, std::any payload) {
        view.OnZEPNotify(ZEPNotifyID(id), payload);
        QApplication::processEvents();
    }

    QTemporaryDir work;
    int files = 0;
    std::unique_ptr<CCallGraphTable> table;
    std::vector<QString> boxes;
};

// The program as main() puts it together: the real frame with every view
// factory registered and the call graph view over the sample's graph, whose
// partial call graph windows the tests open as a user does.
class ProgramPartialTest : public PartialGraphTest {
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
    // The frame, the views, the sample and its call graph view.
    bool StartProgram() {
        frame = std::make_unique<CMainFrame>();
        if (!frame->LoadFrame(128)) return false;
        frame->resize(1100, 760);
        frame->show();
        theApp().RegisterDocTemplates();
        RegisterViewFactories();
        OpenSample();
        if (!table) return false;
        graphWindow = std::make_unique<FunctionCallViewWindow>(table.get());
        graphWindow->resize(600, 400);
        return true;
    }
    // The window the call graph view opens for one root, depths 1 and 1
    // answered in the level dialog; its graph pane once it holds the graph.
    ImpactGraphWindow* OpenRealWindow(const char* rootName) {
        if (!StartProgram()) return nullptr;
        CGraphNode* root = Named(rootName);
        if (!root) return nullptr;
        apptest::ModalDriver modal;
        apptest::AnswerLevels(modal, 1, 1);
        graphWindow->View().PopUpCallGraphOfNodes(root->key, {.askLevels = true});
        ImpactGraphWindow* pane = nullptr;
        PumpUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* p = dynamic_cast<ImpactGraphWindow*>(w)) pane = p;
            return pane && pane->View().Graph();
        });
        return pane && pane->View().Graph() ? pane : nullptr;
    }
    // The same with the graph drawn: laid out by vq.
    ImpactGraphWindow* OpenDrawnWindow(const char* rootName) {
        ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, QStringLiteral("True"));
        ImpactGraphWindow* pane = OpenRealWindow(rootName);
        if (!pane || !PumpUntil([&] { return pane->View().layoutReady && pane->View().ready; }))
            return nullptr;
        return pane;
    }
    static function_call_view_partial* PartialOf(QWidget* pane) {
        for (QWidget* w = pane ? pane->parentWidget() : nullptr; w; w = w->parentWidget())
            if (auto* v = dynamic_cast<function_call_view_partial*>(w)) return v;
        return nullptr;
    }
    QTemporaryDir config;
    QByteArray oldConfig;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FunctionCallViewWindow> graphWindow;
};
