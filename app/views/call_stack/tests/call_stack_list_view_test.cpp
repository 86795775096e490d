// The caller and callee views on the chain builds, driven as the partial
// frame drives them (a recording frame), with the real tree-lists, the real
// progress dialog and its worker; their level requests go to the program's
// own call graph view and frame. The stack consumption list's requests are
// followed through the real partial windows.
#include "views/call_stack/call_stack_list_view.h"
#include "core/zep_payload.h"

#include "glyphs.h"
#include "holding_frame.h"
#include "menu_pick.h"

#include "callgraph/callgraph_table.h"
#include "controls/progress_dialog.h"
#include "logging/log.h"
#include "controls/treelist/memmapped_array.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "views/call_stack/call_stack_use_view.h"
#include "views/call_stack/review_file.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_app.h"
#include "framework/doc_templates.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "views/view_registry.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include "app/tests/support/event_wait.h"
#include "app/project/tests/output_probes.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QPointer>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

// Allocation failures on the worker: once armed, the next allocation of the
// named worker thread fails, or each of its allocations of at least the
// given size (a store that cannot grow past it). Other threads (Qt's, the
// library's) allocate as usual: a failure there would end the process. The
// sanitizer brings its own operator new, so the tests that need this are
// skipped there.
#if !defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<bool> failNextWorkerAllocation{false};
std::atomic<std::size_t> failWorkerAllocationsFrom{0};  // bytes; 0: none
std::atomic<std::thread::id> failingThread{};
}  // namespace

void* operator new(std::size_t size) {
    if ((failNextWorkerAllocation.load(std::memory_order_relaxed) ||
         failWorkerAllocationsFrom.load(std::memory_order_relaxed)) &&
        std::this_thread::get_id() == failingThread.load(std::memory_order_relaxed)) {
        if (failNextWorkerAllocation.exchange(false)) throw std::bad_alloc();
        const std::size_t from = failWorkerAllocationsFrom.load(std::memory_order_relaxed);
        if (from && size >= from) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#define QUARRIN_WORKER_ALLOCATION_FAILS 1
#endif

// Readable rows in failures.
#include "project/tests/test_print.h"
#include "framework/zep_commands.h"
#include "core/zep_notify_id.h"

namespace {

using treelist::CTreeListCtrl;
using treelist::HTREEITEM;

std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// The first tree of a list of the partial call graph frame.
const CTreeListCtrl& FirstTree(StackListPane* list) { return dynamic_cast<tagcloud_view&>(*list).firstTree; }

QString OutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

QString NameOf(const CGraphNode* n) {
    if (!n) return QStringLiteral("?");
    if (n->IsKind20To22()) return QStringLiteral("#%1").arg(n->kind);
    const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
    return t ? QString::fromUtf16(t) : QStringLiteral("?");
}

// Pre-order rows "depth name" of a tree, each followed by `suffix` of its item and node.
std::vector<QString> PreOrder(const CTreeListCtrl& tree,
                              const std::function<QString(HTREEITEM, const CGraphNode*)>& suffix) {
    std::vector<QString> out;
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
        for (; item; item = tree.GetNextSiblingItem(item)) {
            treelist::TVITEMW tv;
            tv.mask = treelist::TVIF_PARAM;
            tv.hItem = item;
            tree.Send(treelist::TVM_GETITEMW, 0, &tv);
            const auto* node = reinterpret_cast<const CGraphNode*>(tv.lParam);
            out.push_back(QString::number(depth) + u' ' + NameOf(node) + (suffix ? suffix(item, node) : QString()));
            walk(tree.GetChildItem(item), depth + 1);
        }
    };
    walk(HTREEITEM(tree.Send(treelist::TVM_GETNEXTITEM, 0, 0)), 0);
    return out;
}

// The frame as the views see it: it sizes the views' stores and records the rest.
class RecordingFrame final : public CallChainFrame {
public:
    call_stack_list_view* callers = nullptr;
    call_stack_list_view* callees = nullptr;
    std::vector<std::pair<int, std::uint64_t>> sized;  // 1 first, 2 second; count
    std::vector<std::uint32_t> itemsWhenSized;
    bool refuse = false;
    bool shrinkCallees = false;  // a quarter of the count, and no growth after
    bool counts = false;
    QWidget top;
    std::vector<QString> graphCalls;

    bool SetFirstListItemCount(std::uint64_t n) override { return Size(1, callers, n); }
    bool SetSecondListItemCount(std::uint64_t n) override { return Size(2, callees, n); }
    // The callee view's rows go before its store is sized anew.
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
        view->firstTree.DeleteAllItems();
        if (refuse) return false;
        if (which == 2 && shrinkCallees) {
            const bool ok = view->firstTree.ResetItemStorage(static_cast<std::uint32_t>(n / 4));
            treelist::SetMapFailureForTest([](const std::string&, size_t) { return true; });
            return ok;
        }
        return view->firstTree.ResetItemStorage(static_cast<std::uint32_t>(n));
    }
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
        workspace = QString::fromStdString(::testing::TempDir() + "chains-ws-" + std::to_string(::getpid()));
        QDir(workspace).removeRecursively();
        QDir().mkpath(workspace);
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, workspace);
        frame.sized.clear();
        frame.itemsWhenSized.clear();
        frame.graphCalls.clear();
        frame.callersListed = frame.calleesListed = false;
    }
    void TearDown() override {
        callers.reset();
        callees.reset();
        // The program's windows, then its frame with the table it keeps.
        graphWindow.reset();
        if (mainFrame) {
            mainFrame.reset();
            QDir().mkpath(GetProcessTempFolder());
            ZepDocManager::Instance().Clear();
            qputenv("XDG_CONFIG_HOME", oldConfig);
            ZEPStateMachine::ResetForTest();
        }
        theApp().m_nPartialCallGraphCount = 0;
        theApp().m_nPartialCallGraphRecent = -1;
        theApp().m_mapPartialCallGraph.clear();
        ownTable.reset();
        table = nullptr;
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
            const std::string copy = ::testing::TempDir() + "chains-v2-" + std::to_string(::getpid()) + ".elf";
            std::filesystem::copy_file(Fixture("chains/thumb/v2/chains.elf"), copy,
                                       std::filesystem::copy_options::overwrite_existing);
            CZpParam param;
            param.partner = &b1;
            CZpProgram& b2 = ZPManager::Instance().Comparison();
            b2.Open(copy, &param);
            b2.StartAnalysis(false);
        }
        // With the program started, the graphs are its frame's, as in a project it opens.
        if (mainFrame) {
            table = mainFrame->GraphStore();
        } else {
            ownTable = std::make_unique<CCallGraphTable>();
            table = ownTable.get();
        }
        ASSERT_EQ(comparison ? table->BuildCompareCallGraph(false) : table->BuildCallGraph(false), 0);
        ASSERT_EQ(table->BuildVarAccessData(comparison), 0);
        frame.graph = table->MainGraph();
        if (mainFrame) {
            graphWindow = std::make_unique<FunctionCallViewWindow>(table);
            graphWindow->resize(600, 400);
        }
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
            if (node) p.impactKey = node->key | (std::uint64_t(1) << 60);
        }
        p.graphFile = QStringLiteral("C:\\proj\\部分グラフ.cgl");
        p.impactGraph = table->MainGraph();
        p.callerLevel = p.calleeLevel = static_cast<std::uint64_t>(-1);
        return p;
    }
    // The frame forwards to the caller view first, then to the callee view.
    void Forward(ZEPNotify_TagCloudSelectParamFromCallGraph p) {
        for (call_stack_list_view* v : {callers.get(), callees.get()}) {
            v->reviewEnabled = true;
            std::any payload = p;
            v->OnZEPNotify2(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
        }
        QApplication::processEvents();
    }
    // The program as main() assembles it, before the build is opened: the
    // real frame with every view registered; Open then builds the graphs in
    // the frame's table and makes the call graph view over them (observer
    // 33206, which takes the chain views' level requests).
    void StartProgram() {
        ASSERT_TRUE(config.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        ZEPStateMachine::ResetForTest();
        mainFrame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(mainFrame->LoadFrame(128));
        mainFrame->resize(1100, 760);
        mainFrame->show();
        theApp().RegisterDocTemplates();
        RegisterViewFactories();
        ASSERT_NE(mainFrame->GraphStore(), nullptr);
    }
    // The partial call graph windows the program opened.
    std::vector<function_call_view_partial*> PartialWindows() const {
        if (!mainFrame) return {};
        const QList<function_call_view_partial*> windows = mainFrame->findChildren<function_call_view_partial*>();
        return {windows.begin(), windows.end()};
    }
    // The window of this root the program opened, once its graph is laid out
    // and its chain views have listed the paths within it.
    function_call_view_partial* OpenedWindow(std::uint64_t root) {
        function_call_view_partial* opened = nullptr;
        const auto listed = [&] {
            return opened && opened->PaneReady(0) && opened->PaneReady(1) && opened->Selection().impactGraph &&
                   opened->Frame() && opened->Frame()->CallerPaths() && opened->Frame()->CalleePaths();
        };
        PumpUntil([&] {
            opened = nullptr;
            for (function_call_view_partial* w : PartialWindows())
                if ((w->Selection().impactKey & ~function_call_view_partial::kRootBit) == root) opened = w;
            return listed();
        }, std::chrono::seconds(60));
        return listed() ? opened : nullptr;
    }
    static int Level(std::uint64_t value) { return static_cast<int>(static_cast<std::int64_t>(value)); }
    static int DeepestRow(const std::vector<QString>& rows) {
        int deepest = -1;
        for (const QString& r : rows) deepest = std::max(deepest, r.section(u' ', 0, 0).toInt());
        return deepest;
    }

    // Pre-order rows "depth name" of a tree.
    static std::vector<QString> Rows(const CTreeListCtrl& tree) { return PreOrder(tree, {}); }
    static std::vector<QString> Functions(const std::vector<QString>& rows) {
        std::vector<QString> out;
        for (const QString& r : rows)
            if (QStringList{"main", "f", "g", "h", "k", "r"}.contains(r.section(u' ', 1))) out.push_back(r);
        return out;
    }

    CCallGraphTable* table = nullptr;
    std::unique_ptr<CCallGraphTable> ownTable;
    std::unique_ptr<call_stack_list_view> callers, callees;
    RecordingFrame frame;
    std::vector<QString> boxes;
    int answer = ZEP_IDOK;
    QString workspace;
    QTemporaryDir config;
    QByteArray oldConfig;
    std::unique_ptr<CMainFrame> mainFrame;
    std::unique_ptr<FunctionCallViewWindow> graphWindow;
};

TEST_F(CallChainViews, CallerAndCalleeChainsOfTheChainBuild) {
    struct Case {
        const char* label;
        bool comparison;
        std::vector<QString> callees;  // the function rows of main's callee view
    };
    const Case cases[] = {
        {"v1", false, {"0 main", "1 f", "2 g", "3 f", "1 h", "1 r"}},
        {"v1/v2", true, {"0 main", "1 f", "2 g", "3 f", "1 h", "1 r", "1 k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        Open(c.comparison);
        MakeViews();
        Forward(Payload("g"));
        EXPECT_EQ(Rows(callers->firstTree), (std::vector<QString>{"0 g", "1 f", "2 g", "2 main"}));
        EXPECT_TRUE(frame.callersListed);
        EXPECT_FALSE(callers->secondPaneInUse);  // a function root has no member tree
        EXPECT_TRUE(Rows(callers->secondTree).empty());

        Forward(Payload("main"));
        const std::vector<QString> rows = Rows(callees->firstTree);
        EXPECT_EQ(Functions(rows), c.callees);
        // The listing opens every branch: each row has its place, each row with rows below is open.
        const treelist::TreeListData* shown = callees->firstTree.Core()->Data();
        EXPECT_EQ(shown->rowCount, rows.size());
        for (std::uint32_t r = 0; r < shown->rowCount; ++r) {
            const HTREEITEM item = shown->rowTable[r];
            if (callees->firstTree.GetChildItem(item))
                EXPECT_TRUE(callees->firstTree.GetItemState(item, treelist::TVIS_EXPANDED, 0) & treelist::TVIS_EXPANDED) << r;
        }
        EXPECT_TRUE(frame.calleesListed);
        // Each function's globals one level below it, as leaves.
        std::vector<QString> globals;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (!Functions({rows[i]}).empty()) continue;
            const int depth = rows[i].section(u' ', 0, 0).toInt();
            std::size_t owner = i;
            while (owner > 0 && rows[owner].section(u' ', 0, 0).toInt() >= depth) --owner;
            EXPECT_FALSE(Functions({rows[owner]}).empty()) << rows[i].toStdString();
            EXPECT_EQ(rows[owner].section(u' ', 0, 0).toInt(), depth - 1) << rows[i].toStdString();
            if (i + 1 < rows.size()) {
                EXPECT_LE(rows[i + 1].section(u' ', 0, 0).toInt(), depth);
            }
            globals.push_back(rows[owner].section(u' ', 1) + u'>' + rows[i].section(u' ', 1));
        }
        const auto has = [&](const char* pair) {
            return std::find(globals.begin(), globals.end(), QString::fromUtf8(pair)) != globals.end();
        };
        // From the sources: f writes s and arr, h reads s and bf and writes u, k (v2) reads s and writes t.
        for (const char* pair : {"f>s", "f>arr", "h>u", "h>bf"}) EXPECT_TRUE(has(pair)) << pair;
        EXPECT_EQ(has("k>t"), c.comparison);
        // The caller view's store was sized from the count before its listing,
        // the callee view's from the callee count, which it then fills exactly.
        ASSERT_EQ(frame.sized.size(), 4u);
        EXPECT_EQ(frame.itemsWhenSized[0], 0u);
        EXPECT_EQ(frame.itemsWhenSized[2], 0u);
        EXPECT_GT(frame.itemsWhenSized[3], 0u);  // the callee rows of g, emptied by the frame
        EXPECT_EQ(frame.sized[2], (std::pair<int, std::uint64_t>{1, 1}));  // main alone: one tree counted
        EXPECT_EQ(frame.sized[3], (std::pair<int, std::uint64_t>{2, rows.size()}));
        TearDown();
    }
}

}  // namespace

namespace {

// The member tree of s with member limit 1: each member with the functions
// that use it, marked by their access, as leaves.
std::vector<QString> MemberRows(call_stack_list_view& v) {
    const CTreeListCtrl& tree = v.secondTree;
    return PreOrder(tree, [&](HTREEITEM item, const CGraphNode* node) {
        const auto* word = static_cast<const std::uint16_t*>(tree.GetItemUserData(std::uint32_t(item)));
        if (!node || !node->IsFunctionKind() || !word) return QString();
        const std::uint16_t w = *word;
        QString text = QString::fromLatin1(w & 0x20 ? " RW" : w & 0x10 ? " W" : w & 0x08 ? " R" : w & 0x01 ? " Rf" : "");
        // In a comparison, a function of one build only names it.
        if (ProjectMode == ZEP_MODE_COMPARE && !(node->symbolId1 && node->symbolId2))
            text += node->symbolId1 ? QStringLiteral(" (1)") : QStringLiteral(" (2)");
        return text;
    });
}

TEST_F(CallChainViews, MemberTreeOfAStructureRoot) {
    struct Case {
        const char* label;
        bool comparison, v2Only;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        // f and g take the address of s: an other access at a's offset 0.
        {"v1", false, false, {"0 s", "1 a", "2 f Rf", "2 g Rf", "2 h R", "1 b", "2 h R", "1 c", "2 f W", "2 g R"}},
        {"v2", false, true, {"0 s", "1 a", "2 f Rf", "2 g Rf", "2 k R", "1 c", "2 f W", "2 g R"}},
        {"v1/v2", true, false,
         {"0 s", "1 a", "2 f Rf", "2 g Rf", "2 h R (1)", "2 k R (2)", "1 b", "2 h R (1)", "1 c", "2 f W", "2 g R"}},
    };
    for (const Case& c : cases) {
        SetUp();
        Open(c.comparison, c.v2Only);
        MakeViews(1);
        Forward(Payload("s"));
        EXPECT_TRUE(callers->secondPaneInUse) << c.label;
        EXPECT_EQ(callers->activePane, 1) << c.label;
        EXPECT_EQ(MemberRows(*callers), c.expected) << c.label;
        // The accessing functions' chains are in the first tree.
        EXPECT_EQ(Functions(Rows(callers->firstTree)).empty(), false) << c.label;
        TearDown();
    }
}

TEST_F(CallChainViews, FunctionRootAndZeroLimitBuildNoMemberTree) {
    Open(false);
    MakeViews(0);
    Forward(Payload("s"));
    // Limit 0 examines no member of a structure.
    EXPECT_FALSE(callers->secondPaneInUse);
    EXPECT_TRUE(callers->members.empty());
    Forward(Payload("f"));
    EXPECT_FALSE(callers->secondPaneInUse);
    EXPECT_TRUE(Rows(callers->secondTree).empty());
}

TEST_F(CallChainViews, SelectionsThatListNothing) {
    Open(false);
    MakeViews();
    auto two = Payload(nullptr);
    two.nodeIds = {Named("f")->key, Named("g")->key};
    Forward(two);
    EXPECT_TRUE(Rows(callers->firstTree).empty());
    EXPECT_TRUE(Rows(callees->firstTree).empty());
    EXPECT_TRUE(frame.sized.empty());  // no dialog ran
    EXPECT_TRUE(callers->firstTree.Widget()->isVisibleTo(callers.get()));

    auto one = Payload(nullptr);
    one.nodeIds = {Named("g")->key};
    Forward(one);
    EXPECT_EQ(Rows(callers->firstTree).front(), QStringLiteral("0 g"));

    auto missing = Payload("g");
    missing.impactKey = 0x7777;
    Forward(missing);
    EXPECT_TRUE(Rows(callers->firstTree).empty());
    EXPECT_TRUE(Rows(callees->firstTree).empty());
}

TEST_F(CallChainViews, LevelLimitsAndTheCalleeFilter) {
    Open(false);
    MakeViews();
    auto p = Payload("main");
    p.calleeLevel = 1;
    Forward(p);
    EXPECT_EQ(Functions(Rows(callees->firstTree)), (std::vector<QString>{"0 main", "1 f", "1 h", "1 r"}));
    p.calleeLevel = static_cast<std::uint64_t>(-1);
    p.searchResultMap = {{Named("h")->key, 0}};
    p.searchDirection = 0;
    Forward(p);
    EXPECT_EQ(Rows(callees->firstTree), (std::vector<QString>{"0 main", "1 h"}));
}

TEST_F(CallChainViews, TenMillionQuestionThroughTheMessageBox) {
    StartProgram();
    Open(false);
    MakeViews();
    for (const int reply : {ZEP_IDOK, ZEP_IDCANCEL}) {
        boxes.clear();
        answer = reply;
        callers->tenMillion = 3;  // g f g main: the third visit asks
        Forward(Payload("g"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("呼び元パスが1000万通りを超えています。\n")));
        if (reply == ZEP_IDOK) {
            EXPECT_EQ(callers->runResult, 1);
            EXPECT_EQ(Rows(callers->firstTree).size(), 4u);
        } else {
            EXPECT_EQ(callers->runResult, 3);
            EXPECT_TRUE(Rows(callers->firstTree).empty());
            EXPECT_TRUE(Rows(callees->firstTree).empty());
            EXPECT_FALSE(frame.callersListed);
        }
    }
    // Neither answer asks the call graph view for a partial graph.
    PumpQueued();
    EXPECT_TRUE(PartialWindows().empty());
    EXPECT_TRUE(theApp().m_mapPartialCallGraph.empty());
}

// A listing that does not fit asks the call graph view (observer 33206, the
// program's own) for the partial call graph one level shallower than the
// count went: the window it opens gets those levels, and its chain views
// list within them.
TEST_F(CallChainViews, StorageFailures) {
    StartProgram();
    Open(false);
    MakeViews();
    const QString message73 = QStringLiteral(
        "コールパスが多すぎてメモリが不足します。\n表示レベルを指定するか表示レベルを減らして再度実行してください。");
    // A refused resize: message 73, nothing listed, the request one level shallower.
    frame.refuse = true;
    Forward(Payload("g"));
    EXPECT_EQ(boxes, (std::vector<QString>{message73}));
    EXPECT_TRUE(Rows(callers->firstTree).empty());
    EXPECT_EQ(callers->deepestCaller, 2);
    const int callerLevel = callers->deepestCaller - 1, calleeLevel = callers->deepestCallee - 1;
    EXPECT_TRUE(frame.top.isHidden());
    {
        function_call_view_partial* opened = OpenedWindow(Named("g")->key);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(PartialWindows().size(), 1u);
        const auto& asked = opened->Selection();
        EXPECT_EQ(std::pair(Level(asked.callerLevel), Level(asked.calleeLevel)), std::pair(callerLevel, calleeLevel));
        EXPECT_EQ(theApp().m_mapPartialCallGraph.size(), 1u);
        // g's callers one level up: f alone (main and g call f, two up).
        const std::vector<QString> callerRows = Functions(Rows(FirstTree(opened->Frame()->CallerPaths())));
        EXPECT_EQ(callerRows, (std::vector<QString>{"0 g", "1 f"}));
        const std::vector<QString> calleeRows = Rows(FirstTree(opened->Frame()->CalleePaths()));
        ASSERT_FALSE(calleeRows.empty());
        EXPECT_EQ(calleeRows.front(), QStringLiteral("0 g"));
        EXPECT_LE(DeepestRow(Functions(calleeRows)), calleeLevel);
    }
    // A store that cannot hold the listing: -1, 73, the top window closed,
    // the request. A lattice of callees 3 wide and 5 deep, in the call graph
    // the call graph view shows; its root has no callers.
    CGraphAttribute& graph = *table->MainGraph();
    const std::uint64_t top = 0x7f000000;
    std::uint64_t key = top;
    auto add = [&] {
        CGraphNode* n = graph.newNode(key);
        n->nameId = key++;
        n->kind = 0;
        n->width = 80, n->height = 20;
        return n;
    };
    std::vector<CGraphNode*> level{add()};
    for (int depth = 0; depth < 5; ++depth) {
        std::vector<CGraphNode*> next;
        for (int i = 0; i < 3; ++i) {
            CGraphNode* n = add();
            for (CGraphNode* up : level) {
                up->callees.push_back({n, 1, NodeLink::kCall});
                n->callers.push_back({up, 1, NodeLink::kCall});
                graph.addEdge(up->key, n->key, 2, true, 0);
            }
            next.push_back(n);
        }
        level = next;
    }
    boxes.clear();
    frame.top.show();
    frame.refuse = false;
    frame.shrinkCallees = true;
    auto p = Payload(nullptr);
    p.impactKey = top;
    Forward(p);
    treelist::SetMapFailureForTest({});
    EXPECT_EQ(callees->runResult, -1);
    EXPECT_EQ(boxes, (std::vector<QString>{message73}));
    EXPECT_TRUE(Rows(callees->firstTree).empty());
    EXPECT_FALSE(frame.calleesListed);
    EXPECT_TRUE(frame.top.isHidden());
    // The cut listing got less deep than the five levels the count went
    // through, and walked no callers.
    EXPECT_LT(callees->deepestCallee, 5);
    EXPECT_EQ(std::pair(frame.countedCallerDepth, frame.countedCalleeDepth), std::pair(0, 5));
    function_call_view_partial* opened = OpenedWindow(top);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(PartialWindows().size(), 2u);  // one window for each request
    const auto& asked = opened->Selection();
    // Four levels of callees, and the root alone above (level -1 would be
    // every level: the listing that failed, asked again).
    EXPECT_EQ(std::pair(Level(asked.callerLevel), Level(asked.calleeLevel)), std::pair(0, 4));
    const std::vector<QString> calleeRows = Rows(FirstTree(opened->Frame()->CalleePaths()));
    ASSERT_FALSE(calleeRows.empty());
    EXPECT_EQ(DeepestRow(calleeRows), 4);
    EXPECT_EQ(Rows(FirstTree(opened->Frame()->CallerPaths())).size(), 1u);
}

// Functions of 8 bytes' frame and the calls between them, added to a call
// graph the way the call graph view holds them.
struct CallGraphBuilder {
    CGraphAttribute& graph;
    std::uint64_t key;
    CGraphNode* Add() {
        CGraphNode* n = graph.newNode(key);
        n->nameId = key++;
        n->kind = 0;
        n->stackSize = 8;
        n->width = 80, n->height = 20;
        return n;
    }
    void Link(CGraphNode* caller, CGraphNode* callee) {
        caller->callees.push_back({callee, 1, NodeLink::kCall});
        callee->callers.push_back({caller, 1, NodeLink::kCall});
        graph.addEdge(caller->key, callee->key, 2, true, 0);
    }
    // A root with 12 layers of 5 functions above it and 12 below, each
    // calling every one of the next layer: 5^12 paths on each side.
    CGraphNode* MuchCalledRoot() {
        CGraphNode* root = Add();
        std::vector<CGraphNode*> up{root}, down{root};
        for (int layer = 0; layer < 12; ++layer) {
            std::vector<CGraphNode*> callers, callees;
            for (int i = 0; i < 5; ++i) {
                callers.push_back(Add()), callees.push_back(Add());
                for (CGraphNode* n : up) Link(callers.back(), n);
                for (CGraphNode* n : down) Link(n, callees.back());
            }
            up = callers, down = callees;
        }
        return root;
    }
};

// The caller and callee path listings of a much-called function cancelled:
// the window keeps its stack consumption tab, which lists the largest paths
// through the function at once, without every path listed.
TEST_F(CallChainViews, TheStackTabStaysWhenThePathListingIsCancelled) {
    StartProgram();
    Open(false);
    CallGraphBuilder built{*table->MainGraph(), 0x7d000000};
    CGraphNode* root = built.MuchCalledRoot();
    // Every listing's progress dialog is cancelled once it shows; the stack
    // calculation's is left to run.
    int cancelled = 0;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        // A cancel can delete other top-level widgets: hold them by guarded
        // pointers and cancel one dialog a tick.
        std::vector<QPointer<QWidget>> tops;
        for (QWidget* w : QApplication::topLevelWidgets()) tops.emplace_back(w);
        for (const QPointer<QWidget>& w : tops)
            if (auto* d = qobject_cast<CProgressDialog*>(w.data()); d && d->isVisible() && !d->property("left").toBool()) {
                bool stackCalculation = false;
                for (QLabel* l : d->findChildren<QLabel*>()) stackCalculation = stackCalculation || l->text() == LoadTermString(77);
                d->setProperty("left", true);
                if (!stackCalculation) {
                    d->OnCancel(), ++cancelled;
                    break;
                }
            }
    });
    canceller.start(5);
    PartialGraphLevelRequest asked;
    asked.callerLevel = asked.calleeLevel = -1;
    asked.rootId = root->key;
    asked.singleRoot = 1;
    asked.nodeCount = 1;
    ASSERT_TRUE(SendPartialGraphRequest(asked));
    function_call_view_partial* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (function_call_view_partial* w : PartialWindows())
            if ((w->Selection().impactKey & ~function_call_view_partial::kRootBit) == root->key && w->PaneReady(1)) window = w;
        return window && window->Selection().impactGraph;
    }, std::chrono::seconds(60)));
    ZEPNotify_TagCloudSelectParamFromCallGraph selection = window->Selection();
    selection.stackConsumptionRequest = 1;
    ZepDeliver<ZEP_NOTIFY_TAGCLOUD_SELECT>(*window, selection);
    EXPECT_GE(cancelled, 1) << "no path listing was cancelled";
    EXPECT_EQ(window->Frame()->CalleePaths(), nullptr) << "the callee paths were listed, not cancelled";
    auto* stack = dynamic_cast<call_stack_use_view*>(window->Frame()->StackUse());
    ASSERT_NE(stack, nullptr) << "no スタック消費量 tab after the listing was cancelled";
    stack->OnCalculate();
    canceller.stop();
    ASSERT_TRUE(stack->listShown);
    ASSERT_FALSE(stack->search.list.empty());
    // The largest: 12 callers, the root and 12 callees of 8 bytes each.
    EXPECT_EQ(stack->search.list.front().stackSum, 25 * 8);
    EXPECT_LE(stack->search.list.size(), stack->search.halvesKept * stack->search.halvesKept);
}

// The same function's window answered OK at the question: both listings go
// on to the window's bound, list that many rows each, say where they
// stopped, and the stack tab lists at once. A reopened graph lists as far
// without asking again; a fresh listing asks again. (The frame's views take
// a question at 1,000 visits and a bound at 5,000, for 10 M and 20 M.)
TEST_F(CallChainViews, AMuchCalledFunctionListsToTheBoundAndAReopenedGraphIsNotAskedAgain) {
    call_stack_list_view::DefaultBounds() = {1'000, 5'000};
    struct Bounds {
        ~Bounds() { call_stack_list_view::DefaultBounds() = {}; }
    } restore;
    StartProgram();
    Open(false);
    CallGraphBuilder built{*table->MainGraph(), 0x7c000000};
    CGraphNode* root = built.MuchCalledRoot();
    const QString name = root->GetName();
    OutputProbe output;
    auto said = [&](const QString& line) {
        const auto lines = output.Lines();
        return int(std::count(lines.begin(), lines.end(), std::pair(line, 2)));
    };
    answer = ZEP_IDOK;
    PartialGraphLevelRequest asked;
    asked.callerLevel = asked.calleeLevel = -1;
    asked.rootId = root->key;
    asked.singleRoot = 1;
    asked.nodeCount = 1;
    ASSERT_TRUE(SendPartialGraphRequest(asked));
    function_call_view_partial* window = OpenedWindow(root->key);
    ASSERT_NE(window, nullptr) << "the window's lists did not come within the bound";
    const QString question = LoadTermString(61281) + LoadTermString(121);
    auto questions = [&] { return int(std::count(boxes.begin(), boxes.end(), question)); };
    auto listed = [&](StackListPane* pane) {
        auto* view = dynamic_cast<call_stack_list_view*>(pane);
        return view ? view->firstTree.Core()->Data()->itemCount : 0u;
    };
    auto stoppedLine = [&](const char* direction) {
        return QStringLiteral("%1 paths of %2: the search stopped after 5000 of them; the rest are not listed")
            .arg(QLatin1String(direction), name);
    };
    EXPECT_EQ(questions(), 1) << "the caller count crossed the question's mark once, and the callee count does not ask again";
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(window->Frame()->callersListed && window->Frame()->calleesListed);
    EXPECT_EQ(listed(window->Frame()->CallerPaths()), 5'000u);
    EXPECT_EQ(listed(window->Frame()->CalleePaths()), 5'000u);
    EXPECT_EQ(said(stoppedLine("caller")), 1);
    EXPECT_EQ(said(stoppedLine("callee")), 1);

    // The stack tab lists the largest paths through the root at once.
    ZEPNotify_TagCloudSelectParamFromCallGraph selection = window->Selection();
    selection.stackConsumptionRequest = 1;
    ZepDeliver<ZEP_NOTIFY_TAGCLOUD_SELECT>(*window, selection);
    EXPECT_EQ(questions(), 2) << "a fresh listing of the same graph asks again";
    auto* stack = dynamic_cast<call_stack_use_view*>(window->Frame()->StackUse());
    ASSERT_NE(stack, nullptr) << "no スタック消費量 tab";
    stack->OnCalculate();
    ASSERT_TRUE(stack->listShown);
    EXPECT_EQ(stack->search.list.front().stackSum, 25 * 8);

    // Reopened with its project: listed as far, no question.
    selection.restoring = 1;
    ZepDeliver<ZEP_NOTIFY_TAGCLOUD_SELECT>(*window, selection);
    EXPECT_EQ(questions(), 2) << "the reopened graph asked the question its user had answered";
    EXPECT_EQ(listed(window->Frame()->CallerPaths()), 5'000u);
    EXPECT_EQ(listed(window->Frame()->CalleePaths()), 5'000u);
    EXPECT_EQ(said(stoppedLine("caller")), 3);
}

// The window's listing bound below the question's mark (a million rows
// against ten million chains; here 300 against 1,000): the counts still go
// on to the mark, so the caller count asks once where the chains pass it and
// the callee count says its line; each list holds the bound's rows, in a
// store sized for those rows, not for the chains counted; the stack tab
// lists at once.
TEST_F(CallChainViews, AListingBoundBelowTheQuestionStillAsksWhereTheChainsPassTheMark) {
    call_stack_list_view::DefaultBounds() = {1'000, 300};
    struct Bounds {
        ~Bounds() { call_stack_list_view::DefaultBounds() = {}; }
    } restore;
    StartProgram();
    Open(false);
    CallGraphBuilder built{*table->MainGraph(), 0x7b000000};
    CGraphNode* root = built.MuchCalledRoot();
    const QString name = root->GetName();
    OutputProbe output;
    auto said = [&](const QString& line) {
        const auto lines = output.Lines();
        return int(std::count(lines.begin(), lines.end(), std::pair(line, 2)));
    };
    answer = ZEP_IDOK;
    PartialGraphLevelRequest asked;
    asked.callerLevel = asked.calleeLevel = -1;
    asked.rootId = root->key;
    asked.singleRoot = 1;
    asked.nodeCount = 1;
    ASSERT_TRUE(SendPartialGraphRequest(asked));
    function_call_view_partial* window = OpenedWindow(root->key);
    ASSERT_NE(window, nullptr) << "the window's lists did not come";
    EXPECT_EQ(boxes, (std::vector<QString>{LoadTermString(61281) + LoadTermString(121)}))
        << "the caller count asks once, at the mark past the listing's bound";
    EXPECT_EQ(said(LoadTermString(61281) + LoadTermString(93)), 1);
    EXPECT_EQ(said(LoadTermString(61282) + LoadTermString(93)), 1) << "the callee count stopped short of the mark";
    PartialCallGraphFrm* frame = window->Frame();
    ASSERT_TRUE(frame->callersListed && frame->calleesListed);
    for (StackListPane* pane : {frame->CallerPaths(), frame->CalleePaths()}) {
        auto* view = dynamic_cast<call_stack_list_view*>(pane);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->firstTree.Core()->Data()->itemCount, 300u);
    }
    EXPECT_EQ(frame->FirstListItemCount(), 300u) << "the store was sized for the chains counted";
    EXPECT_EQ(frame->SecondListItemCount(), 300u);
    for (const char* direction : {"caller", "callee"})
        EXPECT_EQ(said(QStringLiteral("%1 paths of %2: the search stopped after 300 of them; the rest are not listed")
                           .arg(QLatin1String(direction), name)),
                  1);

    ZEPNotify_TagCloudSelectParamFromCallGraph selection = window->Selection();
    selection.stackConsumptionRequest = 1;
    ZepDeliver<ZEP_NOTIFY_TAGCLOUD_SELECT>(*window, selection);
    auto* stack = dynamic_cast<call_stack_use_view*>(window->Frame()->StackUse());
    ASSERT_NE(stack, nullptr) << "no スタック消費量 tab";
    stack->OnCalculate();
    ASSERT_TRUE(stack->listShown);
    EXPECT_EQ(stack->search.list.front().stackSum, 25 * 8);
}

// The stack consumption list of a real partial window: paths that do not
// fit ask the call graph view for the window one level shallower on each
// side than the search went, a side it did not take past the root for the
// root alone (level -1 would be every level, more than what did not fit);
// a path file that does not read asks one level less as well.
TEST_F(CallChainViews, StackUseFailuresAskForASmallerGraph) {
#ifndef QUARRIN_WORKER_ALLOCATION_FAILS
    GTEST_SKIP() << "the sanitizer owns operator new";
#else
    StartProgram();
    Open(false);
    // A root with a lone caller and a lone callee first, then a chain of 100
    // callers above it and one of 100 callees below, in the call graph the
    // call graph view shows; one for each case, as a window already open for
    // a root is shown again for it.
    CallGraphBuilder built{*table->MainGraph(), 0x7e000000};
    auto add = [&] { return built.Add(); };
    auto link = [&](CGraphNode* caller, CGraphNode* callee) { built.Link(caller, callee); };
    auto chains = [&] {
        CGraphNode* root = add();
        link(add(), root);
        link(root, add());
        CGraphNode *up = root, *down = root;
        for (int i = 0; i < 100; ++i) {
            CGraphNode* caller = add();
            link(caller, up), up = caller;
            CGraphNode* callee = add();
            link(down, callee), down = callee;
        }
        return root;
    };
    // The levels asked for again, from the depths the search reached.
    using Levels = std::function<std::pair<int, int>(int deepestCaller, int deepestCallee)>;
    struct Case {
        const char* label;
        int callerLevel, calleeLevel;
        bool unreadable;  // else the store cannot grow
        Levels again;
    };
    const Case cases[] = {
        {"callers at level 0, the callee search runs out of memory", 0, -2, false,
         [](int, int callee) { return std::pair(0, callee - 1); }},
        {"callees at level 0, the caller search runs out of memory", -2, 0, false,
         [](int caller, int) { return std::pair(caller - 1, 0); }},
        {"the caller halves' file unreadable in the join", 3, 3, true, [](int, int) { return std::pair(2, 2); }},
    };
    const QString message73 = LoadTermString(73);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CGraphNode* root = chains();
        PartialGraphLevelRequest asked;
        asked.callerLevel = c.callerLevel;
        asked.calleeLevel = c.calleeLevel;
        asked.rootId = root->key;
        asked.singleRoot = 1;
        asked.nodeCount = 1;
        ASSERT_TRUE(SendPartialGraphRequest(asked));
        QPointer<function_call_view_partial> first = OpenedWindow(root->key);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(std::pair(Level(first->Selection().callerLevel), Level(first->Selection().calleeLevel)),
                  std::pair(c.callerLevel, c.calleeLevel));
        // The same root with the stack consumption list asked for.
        ZEPNotify_TagCloudSelectParamFromCallGraph selection = first->Selection();
        selection.stackConsumptionRequest = 1;
        ZepDeliver<ZEP_NOTIFY_TAGCLOUD_SELECT>(*first, selection);
        call_stack_use_view* stack = dynamic_cast<call_stack_use_view*>(first->Frame()->StackUse());
        ASSERT_NE(stack, nullptr);
        // The question comes with the first half path, the lone caller's or
        // callee's, while the worker waits for the answer: the worker's store
        // stops growing there, or the callers' file goes as if another
        // program took it.
        stack->search.questionThreshold = c.unreadable ? 3 : 1;
        boxes.clear();
        int truncated = 0;
        SetMessageBoxHook([&](const QString& text, unsigned) {
            boxes.push_back(text);
            if (text == message73) return ZEP_IDOK;
            if (c.unreadable) {
                const auto file = PathFileName(stack->search.prev.folder, 0, kPrevExtension);
                if (std::filesystem::exists(file)) std::filesystem::resize_file(file, 0), ++truncated;
            } else {
                for (CProgressDialog* dialog : stack->findChildren<CProgressDialog*>())
                    if (dialog->WorkerThreadId() != std::thread::id{}) failingThread = dialog->WorkerThreadId();
                failWorkerAllocationsFrom = failingThread.load() != std::thread::id{} ? 512 : 0;
            }
            return ZEP_IDOK;
        });
        stack->OnCalculate();
        const bool armed = failWorkerAllocationsFrom.exchange(0) != 0;
        failingThread = std::thread::id{};
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return answer;
        });
        EXPECT_TRUE(c.unreadable ? truncated == 1 : armed);
        ASSERT_EQ(stack->lastResult, -1);
        EXPECT_FALSE(stack->listShown);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1], message73);
        const int deepestCaller = stack->search.deepest[0], deepestCallee = stack->search.deepest[1];
        if (c.unreadable) {
            EXPECT_EQ(std::pair(deepestCaller, deepestCallee), std::pair(3, 3));
        } else {
            // The side at level 0 went no further than the root; the other
            // walked the chain (its walk is bounded) and ran out of memory
            // as its halves were kept.
            const int cut = c.callerLevel == 0 ? deepestCallee : deepestCaller;
            EXPECT_EQ(c.callerLevel == 0 ? deepestCaller : deepestCallee, 0);
            EXPECT_GT(cut, 2);
            EXPECT_LE(cut, 100);
        }
        // The window that failed closes, the program stays, and the call
        // graph view opens the smaller window.
        EXPECT_TRUE(PumpUntil([&] { return !first; }, std::chrono::seconds(20))) << "the window stayed open";
        EXPECT_TRUE(mainFrame->isVisible());
        function_call_view_partial* opened = nullptr;
        PumpUntil([&] {
            for (function_call_view_partial* w : PartialWindows())
                if ((w->Selection().impactKey & ~function_call_view_partial::kRootBit) == root->key && w->PaneReady(0) &&
                    w->PaneReady(1))
                    opened = w;
            return opened != nullptr;
        }, std::chrono::seconds(60));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(std::pair(Level(opened->Selection().callerLevel), Level(opened->Selection().calleeLevel)),
                  c.again(deepestCaller, deepestCallee));
    }
#endif
}

TEST_F(CallChainViews, WithoutTheCallGraphViewTheRequestIsDropped) {
    Open(false);
    MakeViews();
    frame.refuse = true;
    frame.top.show();
    Forward(Payload("g"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(frame.top.isHidden());  // only a listing failure closes the window
}

}  // namespace

namespace {

HTREEITEM ItemAt(const CTreeListCtrl& tree, int index) {
    std::vector<HTREEITEM> order;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
        for (; item; item = tree.GetNextSiblingItem(item)) {
            order.push_back(item);
            walk(tree.GetChildItem(item));
        }
    };
    walk(HTREEITEM(tree.Send(treelist::TVM_GETNEXTITEM, 0, 0)));
    return index < int(order.size()) ? order[index] : 0;
}

// The item of the first pre-order row with this text.
HTREEITEM ItemOfRow(const CTreeListCtrl& tree, const std::vector<QString>& rows, const QString& row) {
    const auto at = std::find(rows.begin(), rows.end(), row);
    return at == rows.end() ? 0 : ItemAt(tree, int(at - rows.begin()));
}

TEST_F(CallChainViews, SelectedRowHighlightsItsChain) {
    Open(false);
    ProjectManager::Instance().SetOptionForTest(opt::kImpactCentreSelected, QStringLiteral("False"));
    MakeViews();
    Forward(Payload("g"));  // caller rows: g f g main
    frame.graphCalls.clear();
    callers->firstTree.SelectItem(ItemAt(callers->firstTree, 3));
    EXPECT_EQ(frame.graphCalls, (std::vector<QString>{"HighlightPath main f g r"}));
    EXPECT_NE(callers->pathMarker, -1);

    // The root alone: the highlight goes and the node lists are marked again.
    frame.graphCalls.clear();
    callers->firstTree.SelectItem(ItemAt(callers->firstTree, 0));
    EXPECT_EQ(frame.graphCalls, (std::vector<QString>{"ClearHighlight", "ApplyCurrentNodeLists"}));
    EXPECT_EQ(callers->pathMarker, -1);

    // Centring the selected node: its row's node, by the option.
    ProjectManager::Instance().SetOptionForTest(opt::kImpactCentreSelected, QStringLiteral("TRUE"));
    Forward(Payload("main"));  // callee rows: main f g f ...
    frame.graphCalls.clear();
    callees->firstTree.SelectItem(ItemOfRow(callees->firstTree, Rows(callees->firstTree), QStringLiteral("2 g")));
    EXPECT_EQ(frame.graphCalls, (std::vector<QString>{"HighlightPath main f g r", "SelectNode g"}));
    frame.graphCalls.clear();
    callers->firstTree.SelectItem(ItemAt(callers->firstTree, 0));  // main alone
    EXPECT_EQ(frame.graphCalls, (std::vector<QString>{"ClearHighlight", "ApplyCurrentNodeLists"}));

    // A right press selects without highlighting.
    frame.graphCalls.clear();
    callees->rightButtonDown = true;
    callees->firstTree.SelectItem(ItemAt(callees->firstTree, 1));
    EXPECT_TRUE(frame.graphCalls.empty());
    EXPECT_FALSE(callees->rightButtonDown);
}

// Rows the graph does not draw: a member row starts its chain at its first
// drawn ancestor, TBR rows add nothing.
TEST_F(CallChainViews, ChainsOfRowsTheGraphDoesNotDraw) {
    Open(false);
    ProjectManager::Instance().SetOptionForTest(opt::kImpactCentreSelected, QStringLiteral("False"));
    MakeViews(1);
    Forward(Payload("s"));
    ASSERT_EQ(callers->activePane, 1);
    const std::vector<QString> rows = MemberRows(*callers);
    const HTREEITEM b = ItemOfRow(callers->secondTree, rows, QStringLiteral("1 b"));
    const HTREEITEM h = ItemOfRow(callers->secondTree, rows, QStringLiteral("2 h R"));
    ASSERT_TRUE(b && h);
    struct Case {
        int heightOfS;
        HTREEITEM row;
        std::vector<QString> calls;
    };
    const Case cases[] = {
        {0, b, {"ClearHighlight"}},                            // nothing drawn above b
        {20, b, {"ClearHighlight", "ApplyCurrentNodeLists"}},  // s alone
        {20, h, {"HighlightPath h ? s r"}},                    // a function row keeps its member row
    };
    for (const Case& c : cases) {
        Named("s")->height = c.heightOfS;
        callers->secondTree.SelectItem(ItemAt(callers->secondTree, 0));
        frame.graphCalls.clear();
        callers->secondTree.SelectItem(c.row);
        EXPECT_EQ(frame.graphCalls, c.calls) << c.heightOfS;
    }

    // A TBR row under g in the callee view of main.
    Forward(Payload("main"));
    const HTREEITEM g = ItemOfRow(callees->firstTree, Rows(callees->firstTree), QStringLiteral("2 g"));
    ASSERT_NE(g, 0u);
    const HTREEITEM tbr = tagcloud_view::InsertNodeRow(callees->firstTree, g, TbrRowNode(20, 0x7001, 0, 0));
    ASSERT_NE(tbr, 0u);
    frame.graphCalls.clear();
    callees->firstTree.SelectItem(tbr);
    EXPECT_EQ(frame.graphCalls, (std::vector<QString>{"HighlightPath main f g r"}));
}

TEST_F(CallChainViews, ClicksOnRowsOfTheCalleeView) {
    Open(false);
    ProjectManager::Instance().SetOptionForTest(opt::kImpactCentreSelected, QStringLiteral("False"));
    MakeViews();
    callees->show();
    Forward(Payload("main"));
    treelist::TreeListData* d = callees->firstTree.Core()->Data();
    const std::vector<QString> rows = Rows(callees->firstTree);
    const int g = int(std::find(rows.begin(), rows.end(), QStringLiteral("2 g")) - rows.begin());
    // A press on a row as the view's mouse filter reports it.
    auto click = [&](int row) {
        callees->leftButtonDown = true;
        callees->OnCellClick(40, int(d->headerHeight) + (row - int(d->firstRow)) * int(d->rowHeight) + 4);
    };
    frame.graphCalls.clear();
    callees->leftButtonDown = true;
    callees->firstTree.SelectItem(ItemAt(callees->firstTree, g));
    EXPECT_EQ(frame.graphCalls, (std::vector<QString>{"FromClick", "HighlightPath main f g r"}));
    // The highlighted row again: nothing more.
    frame.graphCalls.clear();
    click(g);
    EXPECT_TRUE(frame.graphCalls.empty());
    // The root row clears the highlight once.
    click(0);
    EXPECT_EQ(frame.graphCalls, (std::vector<QString>{"ClearHighlight", "ApplyCurrentNodeLists"}));
    frame.graphCalls.clear();
    click(0);
    EXPECT_TRUE(frame.graphCalls.empty());
    // A selected row that is not highlighted is highlighted again by a click.
    click(g);
    EXPECT_EQ(frame.graphCalls, (std::vector<QString>{"FromClick", "HighlightPath main f g r"}));
    EXPECT_FALSE(callees->rightButtonDown);
}

TEST_F(CallChainViews, PressesFocusTheHoldingFrame) {
    Open(false);
    MakeViews();
    HoldingFrame holder(callees.get(), 800, 560);
    Forward(Payload("main"));
    // The progress dialogs were the active windows; the frame is again.
    holder.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&holder.window, 30000));
    const treelist::TreeListData* d = callees->firstTree.Core()->Data();
    ASSERT_GT(int(d->columnCount), callees->memoColumn);
    const int y = int(d->headerHeight) + int(d->rowHeight) / 2;
    auto inColumn = [&](int c) { return QPoint((d->columnEdges[c] + d->columnEdges[c + 1]) / 2 - d->hOffset, y); };
    auto* list = callees->firstTree.Widget();
    const int& arrivals = holder.focusArrivals;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inColumn(0));
    EXPECT_EQ(arrivals, 1);
    EXPECT_TRUE(list->hasFocus());
    // A press in the memo column goes to the list alone.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inColumn(callees->memoColumn));
    EXPECT_EQ(arrivals, 1);
    PickFromMenu({99999u});  // matches nothing: closes the menu
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, inColumn(0));
    PumpUntil([&] { return arrivals == 2; });
    EXPECT_EQ(arrivals, 2);
    EXPECT_TRUE(list->hasFocus());
}

TEST_F(CallChainViews, RadioButtonsSwitchTheActiveTree) {
    Open(false);
    MakeViews(1);
    frame.counts = true;
    Forward(Payload("s"));
    callers->show();
    QApplication::processEvents();
    ASSERT_TRUE(callers->secondPaneInUse);
    // After the update the member tree is active, 1111 checked above it.
    EXPECT_EQ(callers->activePane, 1);
    EXPECT_TRUE(callers->memberRadio->isChecked());
    EXPECT_FALSE(callers->callerRadio->isChecked());
    EXPECT_TRUE(callers->secondTree.Widget()->isVisible());
    EXPECT_FALSE(callers->firstTree.Widget()->isVisible());
    EXPECT_TRUE(callers->secondCountTable.Widget()->isVisible());
    EXPECT_LT(callers->secondCountTable.Widget()->geometry().bottom(), callers->memberRadio->geometry().top());
    EXPECT_LT(callers->memberRadio->geometry().bottom(), callers->secondTree.Widget()->geometry().top());
    // Either button toggles, the checked one too.
    for (QRadioButton* button : {callers->memberRadio, callers->memberRadio, callers->callerRadio}) {
        const int before = callers->activePane;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(callers->activePane, 1 - before);
        EXPECT_EQ(callers->memberRadio->isChecked(), callers->activePane == 1);
        EXPECT_EQ(callers->callerRadio->isChecked(), callers->activePane == 0);
        EXPECT_EQ(callers->firstTree.Widget()->isVisible(), callers->activePane == 0);
    }
    // Without the count tables the buttons go to the top.
    frame.counts = false;
    callers->ShowCountTable();
    EXPECT_EQ(callers->memberRadio->geometry().topLeft(), QPoint(15, 5));
    EXPECT_EQ(callers->callerRadio->geometry().left(), 15 + 240 + 30);
    EXPECT_FALSE(callers->firstCountTable.Widget()->isVisible());
    EXPECT_FALSE(callers->secondCountTable.Widget()->isVisible());
    // A function root: one tree, the whole client area.
    Forward(Payload("g"));
    EXPECT_FALSE(callers->memberRadio->isVisible());
    EXPECT_EQ(callers->firstTree.Widget()->geometry(), callers->rect());
    // With the count table: the table at the top, the tree 2 below it.
    frame.counts = true;
    callers->ShowCountTable();
    const QRect table = callers->firstCountTable.Widget()->geometry();
    EXPECT_TRUE(callers->firstCountTable.Widget()->isVisible());
    EXPECT_EQ(table.top(), 0);
    EXPECT_GT(table.height(), 0);
    EXPECT_EQ(callers->firstTree.Widget()->geometry().top(), table.bottom() + 1 + 2);
    EXPECT_EQ(callers->firstTree.Widget()->geometry().bottom(), callers->rect().bottom());
    EXPECT_FALSE(callers->secondCountTable.Widget()->isVisible());
}

TEST_F(CallChainViews, JumpFromAMemberToItsCallers) {
    Open(false);
    MakeViews(1);
    callers->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(callers.get()));
    Forward(Payload("s"));
    ASSERT_EQ(callers->activePane, 1);
    // The row of g under member c.
    const std::vector<QString> rows = MemberRows(*callers);
    const auto at = std::find(rows.begin(), rows.end(), QStringLiteral("2 g R"));
    ASSERT_NE(at, rows.end());
    const HTREEITEM g = ItemAt(callers->secondTree, int(at - rows.begin()));
    auto caretNode = [&] {
        const HTREEITEM caret = HTREEITEM(callers->firstTree.Send(treelist::TVM_GETNEXTITEM, treelist::TVGN_CARET, 0));
        treelist::TVITEMW tv;
        tv.mask = treelist::TVIF_PARAM;
        tv.hItem = caret;
        callers->firstTree.Send(treelist::TVM_GETITEMW, 0, &tv);
        return std::pair{caret, NameOf(reinterpret_cast<const CGraphNode*>(tv.lParam))};
    };
    callers->secondTree.SelectItem(g);
    callers->JumpToMemberCallers();
    EXPECT_EQ(callers->activePane, 0);
    EXPECT_EQ(caretNode().second, QStringLiteral("g"));

    // The same from the row's context menu, as the user reaches it.
    callers->firstTree.Send(treelist::TVM_SELECTITEM, treelist::TVGN_CARET, 0);
    QTest::mouseClick(callers->memberRadio, Qt::LeftButton);
    ASSERT_EQ(callers->activePane, 1);
    callers->secondTree.SelectItem(g);
    treelist::TreeListData* d = callers->secondTree.Core()->Data();
    const int row = int(treelist::Item(d, std::uint32_t(g))->row) - 1;
    const QPoint centre(d->columnEdges[0] + 40, int(d->headerHeight) + (row - int(d->firstRow)) * int(d->rowHeight) +
                                                    int(d->rowHeight) / 2);
    QStringList seen;
    PickFromMenu({ZEP_ID_JUMP_MEMBER_CALLERS}, &seen);
    QTest::mouseClick(callers->secondTree.Widget()->viewport(), Qt::RightButton, {}, centre);
    PumpUntil([&] { return !seen.isEmpty() && !QApplication::activePopupWidget(); });
    PumpQueued();
    QString jump = QStringLiteral("ジャンプ（メンバの呼び元関数の展開）");
    ApplyTermSwap(jump);
    EXPECT_TRUE(seen.contains(jump)) << seen.join(u'|').toStdString();
    EXPECT_EQ(callers->activePane, 0);
    EXPECT_TRUE(callers->firstTree.Widget()->isVisible());
    const auto [caret, name] = caretNode();
    EXPECT_EQ(name, QStringLiteral("g"));
    // g's first caller is open with everything below it.
    const HTREEITEM child = callers->firstTree.GetChildItem(caret);
    ASSERT_NE(child, 0u);
    ASSERT_NE(callers->firstTree.GetChildItem(child), 0u);
    EXPECT_TRUE(callers->firstTree.GetItemState(child, treelist::TVIS_EXPANDED, 0) & treelist::TVIS_EXPANDED);
}

TEST_F(CallChainViews, CountCellsByMode) {
    for (const bool comparison : {false, true}) {
        SetUp();
        Open(comparison);
        MakeViews(1);
        Forward(Payload("s"));
        ASSERT_TRUE(callers->secondPaneInUse);
        auto cells = [](CTreeListCtrl& table) {
            std::vector<QString> out;
            for (HTREEITEM i = HTREEITEM(table.Send(treelist::TVM_GETNEXTITEM, 0, 0)); i; i = table.GetNextSiblingItem(i))
                out.push_back(QString::fromStdU16String(table.Core()->DisplayText(std::uint32_t(i), 0)) + u'=' +
                              QString::fromStdU16String(table.Core()->DisplayText(std::uint32_t(i), 1)));
            return out;
        };
        const auto member = cells(callers->secondCountTable);
        if (!comparison) {
            // Six function rows under the members; every label through the term swap.
            EXPECT_EQ(member, (std::vector<QString>{"メソッド数=6", "　インラインメソッド数=0"}));
        } else {
            ASSERT_EQ(member.size(), 3u);
            EXPECT_TRUE(member[0].startsWith(QStringLiteral("メソッド数=")));
            EXPECT_TRUE(member[0].contains(QStringLiteral("　[")));
            EXPECT_EQ(member[2].section(u'=', 0, 0), QStringLiteral("　関連未検出メソッド数"));
        }
        EXPECT_EQ(cells(callers->firstCountTable).size(), 2u);
        EXPECT_EQ(cells(callees->firstCountTable).size(), 4u);
        TearDown();
    }
}

}  // namespace

namespace {

TEST(ChainReviewFiles, NamesAndTheImpactGraphFallback) {
    const QString folder = QString::fromStdString(::testing::TempDir() + "chain-review-names-" + std::to_string(::getpid()));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ChainReviewFiles callers = ChainReviewFileNames(folder, QStringLiteral("部分"), true);
    EXPECT_EQ(callers.first, folder + QStringLiteral("/部分ReviewSupport_CallPrev.csv"));
    EXPECT_EQ(callers.second, folder + QStringLiteral("/部分ReviewSupport_CallPrev2.csv"));
    ChainReviewFiles callees = ChainReviewFileNames(folder, QStringLiteral("部分"), false);
    EXPECT_EQ(callees.first, folder + QStringLiteral("/部分ReviewSupport_CallNext.csv"));
    EXPECT_TRUE(callees.second.isEmpty());
    // A title that is no file name is made one.
    EXPECT_FALSE(ChainReviewFileNames(folder, QStringLiteral("a/b"), true).first.contains(QStringLiteral("a/b")));

    const QString older = QStringLiteral("関数_変数 影響グラフ(影響個所のみ)");
    for (const bool isCallers : {true, false}) {
        EXPECT_EQ(ChainReviewFilesToRead(folder, QStringLiteral("影響グラフ"), isCallers).first,
                  ChainReviewFileNames(folder, older, isCallers).first);
        // Only for that title, and only while its own file is missing.
        EXPECT_EQ(ChainReviewFilesToRead(folder, QStringLiteral("部分"), isCallers).first,
                  ChainReviewFileNames(folder, QStringLiteral("部分"), isCallers).first);
        const QString own = ChainReviewFileNames(folder, QStringLiteral("影響グラフ"), isCallers).first;
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_EQ(ChainReviewFilesToRead(folder, QStringLiteral("影響グラフ"), isCallers).first, own);
    }
}

TEST_F(CallChainViews, ReviewMarksPerRootAndTheirFiles) {
    Open(false);
    MakeViews(1);
    const ChainReviewFiles files = ChainReviewFileNames(workspace, QStringLiteral("部分グラフ"), true);
    // Marks in the files of the title: read at the first selection.
    std::string error;
    ReviewLines first, second;
    first.plain[1] = {1, true, QStringLiteral("呼び元メモ")};
    second.plain[2] = {2, false, QStringLiteral("メンバ")};
    ASSERT_TRUE(WriteReviewFile(files.first.toStdString(), first, error));
    ASSERT_TRUE(WriteReviewFile(files.second.toStdString(), second, error));
    Forward(Payload("s"));
    EXPECT_EQ(callers->firstMarks, first.plain);
    EXPECT_EQ(callers->secondMarks, second.plain);
    EXPECT_TRUE(callers->reviewFilesLoaded);
    EXPECT_TRUE(callees->firstMarks.empty());  // no CallNext file

    // Another root: its own marks; back to s: the marks of s are still there.
    callers->firstMarks[3] = {3, true, QStringLiteral("追加")};
    Forward(Payload("g"));
    EXPECT_TRUE(callers->firstMarks.empty());
    callers->firstMarks[0] = {0, true, QStringLiteral("g の印")};
    Forward(Payload("s"));
    EXPECT_EQ(callers->firstMarks.size(), 2u);
    EXPECT_EQ(callers->firstMarks[3].memo, QStringLiteral("追加"));

    // A save writes the current root's marks, the member tree's while it is in use.
    std::any none;
    callers->OnZEPNotify2(ZEP_NOTIFY_PROJECT_SAVED, none);
    EXPECT_EQ(ReadReviewFile(files.first.toStdString()).plain, callers->firstMarks);
    // Member tree rows are written relative to their variable row, as the tree report writes them.
    const ReviewLines secondFile = ReadReviewFile(files.second.toStdString());
    EXPECT_EQ(secondFile, callers->PaneLines(1));
    EXPECT_EQ(secondFile.relative.size(), 1u);
    callees->firstMarks[0] = {0, true, QStringLiteral("呼び先")};
    callees->OnZEPNotify2(ZEP_NOTIFY_PROJECT_SAVED, none);
    EXPECT_EQ(ReadReviewFile(ChainReviewFileNames(workspace, QStringLiteral("部分グラフ"), false).first.toStdString())
                  .plain.at(0)
                  .memo,
              QStringLiteral("呼び先"));
}

// Projects of 3.10 and before gave a caller by reference no rows of its own:
// the marks of such a file move past the rows of that caller.
TEST_F(CallChainViews, MarksOfAnOldProjectMovePastReferenceCallers) {
    struct Case {
        const char* version;
        std::vector<int> rows;
    };
    const Case cases[] = {{"3.10", {0, 4}}, {"4.00", {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SetUp();
        Open(false);
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFileVersion, QString::fromLatin1(c.version));
        MakeViews();
        NodeLink* link = Named("g")->FindCallerLink(Named("f"));
        ASSERT_NE(link, nullptr);
        link->flags |= NodeLink::kReferenceOnly;
        ReviewLines lines;
        lines.plain[0] = {0, true, QStringLiteral("g")};
        lines.plain[1] = {1, false, QStringLiteral("f")};
        std::string error;
        const ChainReviewFiles files = ChainReviewFileNames(workspace, QStringLiteral("部分グラフ"), true);
        ASSERT_TRUE(WriteReviewFile(files.first.toStdString(), lines, error)) << error;
        Forward(Payload("g"));  // g, f (g, main below it)
        ASSERT_EQ(Rows(callers->firstTree), (std::vector<QString>{"0 g", "1 f", "2 g", "2 main"}));
        std::vector<int> rows;
        for (const auto& [row, mark] : callers->firstMarks) {
            EXPECT_EQ(mark.row, row);
            rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(callers->firstMarks.rbegin()->second.memo, QStringLiteral("f"));
        TearDown();
    }
}

TEST_F(CallChainViews, BadInputReachesNoList) {
    Open(false);
    MakeViews();
    std::any wrong = 5;
    EXPECT_THROW(callers->OnZEPNotify2(ZEP_NOTIFY_TAGCLOUD_SELECT, wrong), std::bad_any_cast);
    // An option update none of the view's keys matches: nothing happens.
    Forward(Payload("g"));
    std::any keys = ZepOptionKeyList{opt::kProjectFolder};
    callers->OnZEPNotify2(ZEP_NOTIFY_OPTION_UPDATE, keys);
    EXPECT_EQ(Rows(callers->firstTree).size(), 4u);
    // The developer switch stops selections only.
    ProjectManager::Instance().SetOptionForTest(opt::kLogBufferLines, QStringLiteral("53807"));
    Forward(Payload("main"));
    EXPECT_EQ(Rows(callers->firstTree).front(), QStringLiteral("0 g"));
}

TEST_F(CallChainViews, CancelWhileCountingLeavesTheCalleeViewEmpty) {
    Open(false);
    MakeViews();
    Forward(Payload("main"));
    ASSERT_FALSE(Rows(callees->firstTree).empty());
    // The question comes while the worker counts; the user cancels the dialog meanwhile.
    SetMessageBoxHook([this](const QString&, unsigned) {
        callers->progressContext->stopEvent->SetEvent();
        auto* dialog = callers->progressContext->dialog;
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->OnCancel(); }, Qt::QueuedConnection);
        return ZEP_IDOK;
    });
    callers->tenMillion = 2;
    Forward(Payload("g"));
    EXPECT_EQ(callers->runResult, 2);
    EXPECT_FALSE(frame.callersListed);
    EXPECT_TRUE(Rows(callers->firstTree).empty());
    EXPECT_TRUE(Rows(callees->firstTree).empty());
}

// Log lines of a run, severity first.
class LogLines {
public:
    LogLines() {
        qlog::SetTestSink([this](int severity, std::string_view m) {
            std::lock_guard<std::mutex> g(lock_);
            lines_.push_back(std::to_string(severity) + " " + std::string(m));
        });
    }
    ~LogLines() { qlog::ResetForTest(); }
    bool Has(const std::string& line) {
        std::lock_guard<std::mutex> g(lock_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

const QString kMemoryBox = QStringLiteral("メモリが不足しています。");

TEST_F(CallChainViews, ProgressDialogThatCannotBeMade) {
    struct Case {
        int failingDialog;  // 1 counting, 2 listing
        const char* line;
        std::size_t sized;  // stores sized before the failure
    };
    const Case cases[] = {
        {1, "2 CMemoryException at func[call_stack_list_view::UpdateList] line[322]", 0},
        {2, "2 CMemoryException at func[call_stack_list_view::UpdateList] line[435]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        boxes.clear();
        LogLines log;
        Open(false);
        MakeViews();
        int made = 0;
        SetProgressDialogAllocationHook([&] {
            if (++made == c.failingDialog) throw std::bad_alloc();
        });
        Forward(Payload("g"));
        SetProgressDialogAllocationHook({});
        EXPECT_TRUE(log.Has(c.line));
        EXPECT_EQ(boxes, (std::vector<QString>{kMemoryBox}));
        EXPECT_EQ(frame.sized.size(), c.sized);
        EXPECT_TRUE(Rows(callers->firstTree).empty());
        EXPECT_TRUE(Rows(callees->firstTree).empty());
        EXPECT_FALSE(frame.callersListed);
        // Nothing else happens: the first tree is shown, empty.
        EXPECT_TRUE(callers->firstTree.Widget()->isVisibleTo(callers.get()));
        EXPECT_EQ(made, c.failingDialog);  // the callee view does not try
        TearDown();
    }
}

TEST_F(CallChainViews, MemoryExhaustedInTheWorker) {
#ifndef QUARRIN_WORKER_ALLOCATION_FAILS
    GTEST_SKIP() << "the sanitizer owns operator new";
#else
    LogLines log;
    Open(false);
    MakeViews();
    Forward(Payload("main"));
    ASSERT_FALSE(Rows(callees->firstTree).empty());
    // While the worker waits for the answer to the question, the next
    // allocation it makes is set to fail.
    bool hidden = false;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        boxes.push_back(text);
        if (text.startsWith(QStringLiteral("呼び元パス"))) {
            hidden = !callers->firstTree.Widget()->isVisibleTo(callers.get());
            // The worker waits for this answer under the view's progress dialog.
            for (CProgressDialog* dialog : callers->findChildren<CProgressDialog*>())
                if (dialog->WorkerThreadId() != std::thread::id{}) failingThread = dialog->WorkerThreadId();
            failNextWorkerAllocation = failingThread.load() != std::thread::id{};
        }
        return ZEP_IDOK;
    });
    callers->tenMillion = 3;
    Forward(Payload("g"));
    ASSERT_NE(failingThread.load(), std::thread::id{});  // the worker was found
    EXPECT_FALSE(failNextWorkerAllocation.exchange(false));  // it failed
    EXPECT_TRUE(hidden);  // the trees are hidden while the worker runs
    EXPECT_EQ(callers->runResult, -1);
    EXPECT_TRUE(log.Has("2 CMemoryException at func[call_stack_list_view::ThreadEntry_UpdateList] line[618]"));
    // Told on the GUI thread, after the question.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], kMemoryBox);
    EXPECT_TRUE(Rows(callers->firstTree).empty());
    EXPECT_TRUE(Rows(callees->firstTree).empty());
    EXPECT_FALSE(frame.callersListed);
    EXPECT_TRUE(callers->firstTree.Widget()->isVisibleTo(callers.get()));
#endif
}

}  // namespace

namespace {

// The box of a cell of a tree in the grabbed view.
QRect CellBox(call_stack_list_view& view, CTreeListCtrl& tree, int row, int column) {
    treelist::TreeListData* d = tree.Core()->Data();
    const QPoint origin = tree.Widget()->viewport()->mapTo(&view, QPoint(0, 0));
    const int top = int(d->headerHeight) + (row - int(d->firstRow)) * int(d->rowHeight);
    return QRect(origin.x() + d->columnEdges[column], origin.y() + top, d->columnEdges[column + 1] - d->columnEdges[column],
                 int(d->rowHeight));
}

// The left edge of a row's check box: the first column with an unbroken
// line of 12 grey pixels (the dotted tree lines have gaps).
int BoxLeft(const QImage& img, const QRect& box) {
    for (int x = box.left(); x <= box.right(); ++x) {
        int run = 0, best = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            run = qGray(img.pixel(x, y)) < 235 ? run + 1 : 0;
            best = std::max(best, run);
        }
        if (best >= 12) return x;
    }
    return -1;
}

int Ink(const QImage& img, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(img.pixel(x, y)) < 110) ++n;
    return n;
}

TEST_F(CallChainViews, PicturesOfTheMemberTreeAndTheCalleeChains) {
    Open(false);
    MakeViews(1);
    frame.counts = true;
    callers->show();
    callees->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(callers.get()));
    Forward(Payload("s"));
    // The callee view alone is given main (its store grows past the count of s).
    std::any payload = Payload("main");
    callees->OnZEPNotify2(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
    QApplication::processEvents();

    const QImage members = callers->grab().toImage();
    members.save(OutputFolder() + "/call_chain_members.png");
    ASSERT_EQ(callers->activePane, 1);
    EXPECT_TRUE(callers->memberRadio->isChecked());
    const QRect radio = callers->memberRadio->geometry();
    EXPECT_GT(Ink(members, radio), 20);  // caption and circle drawn
    EXPECT_LT(radio.bottom(), callers->secondTree.Widget()->geometry().top());
    EXPECT_GT(radio.top(), callers->secondCountTable.Widget()->geometry().bottom());
    // The count table's cells above.
    const QRect countValue = CellBox(*callers, callers->secondCountTable, 0, 1);
    EXPECT_GT(Ink(members, countValue), 5);

    CTreeListCtrl& tree = callers->secondTree;
    const QFont paneFont = tree.Widget()->font();
    std::map<QString, int> rowOf;
    treelist::TreeListData* d = tree.Core()->Data();
    for (std::uint32_t r = 0; r < d->rowCount; ++r)
        rowOf.emplace(QString::fromStdU16String(tree.Core()->DisplayText(d->rowTable[r], 0)), int(r));
    // In call-stack mode the variable and member rows carry their access kind too.
    for (const char* text : {"<RW> s", "<R> a", "<R> b", "<RW> c", "<R> h", "<W> f", "<R> g"}) {
        const auto it = rowOf.find(QString::fromUtf8(text));
        ASSERT_NE(it, rowOf.end()) << text << " among " << [&] { QStringList k; for (auto& [t, r] : rowOf) k << t; return k.join(u'|').toStdString(); }();
        EXPECT_GT(Ink(members, CellBox(*callers, tree, it->second, 0)), 5) << text;
        EXPECT_TRUE(NoMissingGlyph(paneFont, it->first)) << text;
    }
    EXPECT_TRUE(NoMissingGlyph(call_stack_list_view::RadioFont(), callers->memberRadio->text()));
    EXPECT_TRUE(NoMissingGlyph(call_stack_list_view::RadioFont(), callers->callerRadio->text()));

    const QImage chains = callees->grab().toImage();
    chains.save(OutputFolder() + "/call_chain_callees.png");
    CTreeListCtrl& callTree = callees->firstTree;
    treelist::TreeListData* cd = callTree.Core()->Data();
    std::vector<QString> texts;
    for (std::uint32_t r = 0; r < cd->rowCount; ++r)
        texts.push_back(QString::fromStdU16String(callTree.Core()->DisplayText(cd->rowTable[r], 0)));
    const auto main = std::find(texts.begin(), texts.end(), QStringLiteral("main"));
    ASSERT_NE(main, texts.end());
    const int r0 = int(main - texts.begin());
    ASSERT_EQ(texts[r0 + 1], QStringLiteral("f"));
    const int g = int(std::find(texts.begin() + r0 + 2, texts.end(), QStringLiteral("g")) - texts.begin());
    ASSERT_LT(g, int(texts.size()));
    const int x0 = BoxLeft(chains, CellBox(*callees, callTree, r0, 0));
    const int x1 = BoxLeft(chains, CellBox(*callees, callTree, r0 + 1, 0));
    const int x2 = BoxLeft(chains, CellBox(*callees, callTree, g, 0));
    ASSERT_GT(x0, 0);
    EXPECT_GT(x1, x0);
    EXPECT_GT(x2, x1);
    EXPECT_NEAR(x2 - x1, x1 - x0, 3);  // one indent per level
}

}  // namespace
