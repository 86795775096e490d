// The caller and callee views on the chain builds, driven as the partial
// frame drives them (a recording frame), with the real tree-lists, the real
// progress dialog and its worker.
#include "views/call_stack/call_stack_list_view.h"

#include "callgraph/callgraph_table.h"
#include "controls/treelist/memmapped_array.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/zep_messages.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "shell/zep_state_machine.h"
#include "views/call_stack/review_file.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

// Readable rows in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using treelist::CTreeListCtrl;
using treelist::HTREEITEM;

std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

QString OutputFolder() {
    const QString out = QStringLiteral(QUARRIN_BIN_DIR "/../test-output");
    QDir().mkpath(out);
    return out;
}

QString NameOf(const CGraphNode* n) {
    if (!n) return QStringLiteral("?");
    if (n->IsKind20To22()) return QStringLiteral("#%1").arg(n->kind);
    const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
    return t ? QString::fromUtf16(t) : QStringLiteral("?");
}

// The frame as the views see it: it sizes the views' stores and records the rest.
class RecordingFrame final : public CallChainFrame {
public:
    call_stack_list_view* callers = nullptr;
    call_stack_list_view* callees = nullptr;
    std::vector<std::pair<int, std::uint64_t>> sized;  // 1 first, 2 second; count
    std::vector<std::uint32_t> itemsWhenSized;
    bool refuse = false;
    bool counts = false;
    QWidget top;
    std::vector<QString> graphCalls;

    bool SetFirstListItemCount(std::uint64_t n) override { return Size(1, callers, n); }
    bool SetSecondListItemCount(std::uint64_t n) override { return Size(2, callees, n); }
    void ClearCalleeList() override {
        graphCalls.push_back(QStringLiteral("clear callees"));
        callees->firstTree.DeleteAllItems();
    }
    bool CountTableChecked() const override { return counts; }
    QWidget* TopWindow() override { return &top; }
    void HighlightPath(const std::vector<std::uint64_t>& chain, bool redraw) override {
        QStringList names;
        for (std::uint64_t id : chain) names << NameOf(Graph()->FindNode(id));
        graphCalls.push_back(QStringLiteral("HighlightPath %1%2").arg(names.join(u' '), redraw ? " r" : ""));
    }
    void ClearHighlight(bool) override { graphCalls.push_back(QStringLiteral("ClearHighlight")); }
    void ApplyCurrentNodeLists() override { graphCalls.push_back(QStringLiteral("ApplyCurrentNodeLists")); }
    void SelectNode(std::uint64_t id) override {
        graphCalls.push_back(QStringLiteral("SelectNode ") + NameOf(Graph()->FindNode(id)));
    }
    void SetFromClick() override { graphCalls.push_back(QStringLiteral("FromClick")); }
    CGraphAttribute* graph = nullptr;
    CGraphAttribute* Graph() { return graph; }

private:
    bool Size(int which, call_stack_list_view* view, std::uint64_t n) {
        sized.emplace_back(which, n);
        itemsWhenSized.push_back(view->firstTree.Core()->Data()->itemCount);
        if (refuse) return false;
        return view->firstTree.ResetItemStorage(static_cast<std::uint32_t>(n));
    }
};

// Observer 33206 as the views reach it: the request list and the 1229 window.
class RequestStub final : public QObject, public ZEPObserver, public PartialGraphRequestQueue, public ZepWndMsgReceiver {
public:
    RequestStub() : ZEPObserver(33206) {}
    ~RequestStub() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any&) override {}
    void AppendPartialGraphRequest(const PartialGraphLevelRequest& r) override { requests.push_back(r); }
    QObject* RequestWindow() override { return this; }
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
        messages.push_back(message);
        return true;
    }
    std::vector<PartialGraphLevelRequest> requests;
    std::vector<unsigned> messages;
};

class CallChainViews : public ::testing::Test {
protected:
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        TheDeleteNodeList().Clear();
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return answer;
        });
        workspace = QString::fromStdString(::testing::TempDir()) + QStringLiteral("chains-ws");
        QDir(workspace).removeRecursively();
        QDir().mkpath(workspace);
        ProjectManager::Instance().SetOptionForTest(132, 137, 0, workspace);
    }
    void TearDown() override {
        callers.reset();
        callees.reset();
        table.reset();
        treelist::SetMapFailureForTest({});
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
    }
    void Open(bool comparison, bool v2Only = false) {
        ProjectMode = comparison ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture(v2Only ? "chains/thumb/v2/chains.elf" : "chains/thumb/v1/chains.elf"));
        b1.StartAnalysis(false);
        if (comparison) {
            const std::string copy = ::testing::TempDir() + "chains-v2.elf";
            std::filesystem::copy_file(Fixture("chains/thumb/v2/chains.elf"), copy,
                                       std::filesystem::copy_options::overwrite_existing);
            CZpParam param;
            param.partner = &b1;
            CZpProgram& b2 = ZPManager::Instance().Comparison();
            b2.Open(copy, &param);
            b2.StartAnalysis(false);
        }
        table = std::make_unique<CCallGraphTable>();
        ASSERT_EQ(comparison ? table->BuildCompareCallGraph(false) : table->BuildCallGraph(false), 0);
        ASSERT_EQ(table->BuildVarAccessData(comparison), 0);
        frame.graph = table->MainGraph();
    }
    void MakeViews(int memberLimit = 0) {
        QFont f(QStringLiteral("Noto Sans CJK JP"));
        f.setPixelSize(12);
        for (auto* slot : {&callers, &callees}) {
            *slot = std::make_unique<call_stack_list_view>();
            (*slot)->setFont(f);
            (*slot)->resize(760, 520);
            (*slot)->partialFrame = &frame;
            (*slot)->InitialUpdate();
            (*slot)->memberDepthLimit = static_cast<std::uint8_t>(memberLimit);
        }
        callees->callersDirection = false;
        frame.callers = callers.get();
        frame.callees = callees.get();
    }
    CGraphNode* Named(const char* name) {
        for (auto& [key, n] : table->MainGraph()->nodes)
            if (NameOf(n.get()) == QLatin1String(name)) return n.get();
        return nullptr;
    }
    ZEPNotify_TagCloudSelectParamFromCallGraph Payload(const char* root) {
        ZEPNotify_TagCloudSelectParamFromCallGraph p;
        if (root) {
            CGraphNode* node = Named(root);
            EXPECT_NE(node, nullptr) << root;
            if (node) p.value1 = node->key | (std::uint64_t(1) << 60);
        }
        p.text1 = QStringLiteral("C:\\proj\\部分グラフ.cgl");
        p.value2 = reinterpret_cast<std::uintptr_t>(table->MainGraph());
        p.value3 = p.value4 = static_cast<std::uint64_t>(-1);
        return p;
    }
    // The frame forwards to the caller view first, then to the callee view.
    void Forward(ZEPNotify_TagCloudSelectParamFromCallGraph p) {
        for (call_stack_list_view* v : {callers.get(), callees.get()}) {
            v->reviewEnabled = true;
            std::any payload = p;
            v->OnZEPNotify2(ZEPNotifyID(33), payload);
        }
        QApplication::processEvents();
    }
    // Pre-order rows "depth name" of a tree.
    static std::vector<QString> Rows(const CTreeListCtrl& tree) {
        std::vector<QString> out;
        std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
            for (; item; item = tree.GetNextSiblingItem(item)) {
                treelist::TVITEMW tv;
                tv.mask = treelist::TVIF_PARAM;
                tv.hItem = item;
                tree.Send(treelist::TVM_GETITEMW, 0, &tv);
                out.push_back(QString::number(depth) + u' ' + NameOf(reinterpret_cast<const CGraphNode*>(tv.lParam)));
                walk(tree.GetChildItem(item), depth + 1);
            }
        };
        walk(HTREEITEM(tree.Send(treelist::TVM_GETNEXTITEM, 0, 0)), 0);
        return out;
    }
    static std::vector<QString> Functions(const std::vector<QString>& rows) {
        std::vector<QString> out;
        for (const QString& r : rows)
            if (QStringList{"main", "f", "g", "h", "k", "r"}.contains(r.section(u' ', 1))) out.push_back(r);
        return out;
    }

    std::unique_ptr<CCallGraphTable> table;
    std::unique_ptr<call_stack_list_view> callers, callees;
    RecordingFrame frame;
    std::vector<QString> boxes;
    int answer = ZEP_IDOK;
    QString workspace;
};

TEST_F(CallChainViews, CallerAndCalleeChainsOfTheChainBuild) {
    Open(false);
    MakeViews();
    Forward(Payload("g"));
    EXPECT_EQ(Rows(callers->firstTree), (std::vector<QString>{"0 g", "1 f", "2 g", "2 main"}));
    EXPECT_TRUE(frame.callersListed);
    EXPECT_FALSE(callers->secondPaneInUse);  // a function root has no member tree
    EXPECT_TRUE(Rows(callers->secondTree).empty());

    Forward(Payload("main"));
    const std::vector<QString> rows = Rows(callees->firstTree);
    EXPECT_EQ(Functions(rows), (std::vector<QString>{"0 main", "1 f", "2 g", "3 f", "1 h", "1 r"}));
    EXPECT_TRUE(frame.calleesListed);
    // The caller view's store was sized from the count before its listing,
    // the callee view's from the callee count, which it then fills exactly.
    ASSERT_EQ(frame.sized.size(), 4u);
    EXPECT_EQ(frame.itemsWhenSized[0], 0u);
    EXPECT_EQ(frame.itemsWhenSized[2], 0u);
    EXPECT_EQ(frame.sized[2], (std::pair<int, std::uint64_t>{1, 2}));  // main, in both trees
    EXPECT_EQ(frame.sized[3], (std::pair<int, std::uint64_t>{2, rows.size()}));
}

}  // namespace
