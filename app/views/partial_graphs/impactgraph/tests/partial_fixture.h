// What the partial call graph tests share: the call graph of the sample
// build, a clean registry, message boxes answered, the recording graph
// pane, and a window that keeps the messages posted to it.
#pragma once

#include "recording_pane.h"

#include "callgraph/callgraph_table.h"
#include "framework/message_box.h"
#include "framework/zep_messages.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "shell/zep_app.h"
#include "shell/zep_state_machine.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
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

inline QString NameOf(const CGraphNode* n) {
    if (!n) return QStringLiteral("?");
    const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
    return t ? QString::fromUtf16(t) : QStringLiteral("?");
}

// Keeps the messages posted to it, as the main window gets them.
class MessageWindow : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
        messages.push_back(message);
        return true;
    }
    std::vector<unsigned> messages;
};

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
        ProjectManager::Instance().SetOptionForTest(132, 137, 0, work.path());
        function_call_view_partial::BatchReplyWindow() = [this]() -> QObject* { return batch ? &mainWindow : nullptr; };
    }
    void TearDown() override {
        function_call_view_partial::BatchReplyWindow() = {};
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
        p.value1 = root ? (root | function_call_view_partial::kRootBit) : 0;
        p.text1 = work.filePath(QStringLiteral("影響グラフ%1.cgl").arg(++files));
        p.nodeIds = root ? std::vector<std::uint64_t>{root} : ids;
        p.value2 = table ? reinterpret_cast<std::uintptr_t>(table->MainGraph()) : 0;
        p.value3 = p.value4 = static_cast<std::uint64_t>(-1);
        p.int4 = stackUse ? 1 : 0;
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
    RecordingPaneMaker panes;
    MessageWindow mainWindow;
    bool batch = false;
};
