// The recursive-function list over the main call graph of real builds: what
// it lists, when it collects, build-only rows of a comparison, the summary,
// the batch file, and saved rows that outlive two collections.
#include "symbol_list_fixture.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "callgraph/graph_model.h"
#include "framework/zep_messages.h"
#include "framework/zep_requests.h"
#include "core/zep_notify_param.h"
#include "views/lists/recursive_function_view.h"

using namespace listtest;
using namespace treelist;

namespace {

class RecursiveList : public SymbolListTest<CRecursiveFunctionView> {
protected:
    void Notify(ZEPNotifyID id, std::any payload = true) { list->OnZEPNotify(id, payload); }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const tag_TreeDataCommon& r : list->Rows()) out.push_back(NameOf(r.GetSymbol()) + ":" + std::to_string(r.rowType));
        return out;
    }
};

class RecursiveFrame : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t*) override {
        if (message == ZEP_WM_FRAME_BATCH_STEP) {
            const ZepBatchAnswer& answer = ZepRequest<ZEP_WM_FRAME_BATCH_STEP>(lParam);
            wParam = answer.listKind;
            lParam = answer.flags;
        }
        got.emplace_back(message, wParam);
        return true;
    }
    std::vector<std::pair<unsigned, std::uintptr_t>> got;
};

TEST_F(RecursiveList, SelfCallsOnlyAndOnlyAfterTheGraphIsReported) {
    Open("x86_64/c-O0.elf");
    MakeList();
    Graph();
    // Opening the project alone collects nothing.
    Notify(ZEP_NOTIFY_ANALYZE_PROJECT_READY);
    EXPECT_TRUE(list->Rows().empty());
    EXPECT_FALSE(list->DispCompleted);
    Notify(ZEP_NOTIFY_CALLGRAPH_REBUILT);
    EXPECT_TRUE(list->DispCompleted);
    // factorial() calls itself; is_even() and is_odd() only each other.
    EXPECT_EQ(Names(), std::vector<std::string>{"factorial:0"});
    EXPECT_NE(Item("factorial"), 0u);
    // The rows are copies owned by the list, not the library's records.
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    const ZpSymNode* library = nullptr;
    ASSERT_TRUE(b1.GetSymNodePtrById(list->Rows()[0].node1->m_Id, library));
    EXPECT_NE(library, list->Rows()[0].node1);
    // Summary: recursive functions and recursive inline functions.
    HTREEITEM i = list->SummaryPane().GetChildItem(TVI_ROOT);
    ASSERT_NE(i, 0u);
    EXPECT_EQ(Cell(list->SummaryPane(), i, 0), LoadTermString(109));
    EXPECT_EQ(Cell(list->SummaryPane(), i, 1), "1");
    i = list->SummaryPane().GetNextSiblingItem(i);
    EXPECT_EQ(Cell(list->SummaryPane(), i, 0), LoadTermString(110));
    EXPECT_EQ(Cell(list->SummaryPane(), i, 1), "0");
}

TEST_F(RecursiveList, OptimisedBuildsListTheirRealRecursionsOnly) {
    // gcc -O2 inlines copies of functions into themselves (is_even, the
    // check whose split-off part its inlined head calls, tree_depth) and
    // turns tail recursion into loops (factorial, gcd): the list is gcc's
    // self-calls of the .ci records beside each object.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"arm/thumb-c-O2.elf", {}},
        {"edges/abs/edges.elf", {"tree_depth:0", "tree_sum:0"}},
        {"edges/rel/edges.elf", {"tree_depth:0", "tree_sum:0"}},
    };
    for (const auto& [elf, expected] : cases) {
        SCOPED_TRACE(elf);
        TearDown();
        SetUp();
        Open(elf);
        MakeList();
        Graph();
        Notify(ZEP_NOTIFY_CALLGRAPH_REBUILT);
        std::vector<std::string> names = Names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected) << elf << ": the recursive list is the self-calls of gcc's .ci records beside it";
    }
}

TEST_F(RecursiveList, ASelfCallOfBuild1OnlyIsABuild1OnlyRow) {
    OpenPair();
    MakeList();
    // moved() exists in both builds; its node calls itself in build 1 only.
    CGraphNode* moved = nullptr;
    for (auto& [key, n] : Graph().nodes)
        if (n->GetName() == "moved") moved = n.get();
    ASSERT_TRUE(moved);
    for (auto& [key, n] : Graph().nodes) n->flags &= ~std::uint32_t(CGraphNode::kSelfCall1 | CGraphNode::kSelfCall2);
    moved->flags |= CGraphNode::kSelfCall1;
    Notify(ZEP_NOTIFY_CALLGRAPH_REBUILT);
    EXPECT_EQ(Names(), std::vector<std::string>{"moved:1"});
    // Both builds: one equal pair.
    moved->flags |= CGraphNode::kSelfCall2;
    Notify(ZEP_NOTIFY_CALLGRAPH_REBUILT);
    EXPECT_EQ(Names(), std::vector<std::string>{"moved:4"});
}

TEST_F(RecursiveList, BatchRunWritesOneFile) {
    Open("x86_64/c-O0.elf");
    MakeList();
    Graph();
    Notify(ZEP_NOTIFY_CALLGRAPH_REBUILT);
    QTemporaryDir dir;
    RecursiveFrame frame;
    ZEPNotify_CommandProcessParam request;
    request.mainFrame = &frame;
    request.listReports = true;
    request.listReportFolder = dir.path();
    Notify(ZEP_NOTIFY_COMMAND_PROCESS, request);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const std::vector<std::pair<unsigned, std::uintptr_t>> expected{{unsigned(ZEP_WM_FRAME_BATCH_STEP), 18u}};
    EXPECT_EQ(frame.got, expected);
    EXPECT_TRUE(QFile::exists(dir.filePath("Recursive_MethodList.CSV")));
    EXPECT_FALSE(QFile::exists(dir.filePath("UnDetected_Recursive_MethodList.CSV")));
    QFile f(dir.filePath("Recursive_MethodList.CSV"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\"factorial\","));
}

TEST_F(RecursiveList, SavedRowsOutliveTwoCollections) {
    Open("x86_64/c-O0.elf");
    MakeList();
    Graph();
    Notify(ZEP_NOTIFY_CALLGRAPH_REBUILT);
    list->m_keepCopyMode = false;
    list->m_copyRequested = true;
    list->ReloadWithWaitCursor(true);  // keeps a copy of the rows, then collects
    list->ReloadWithWaitCursor(true);  // collects again
    ASSERT_TRUE(list->m_savedCopyExists);
    list->ReloadWithWaitCursor(false);  // the saved rows come back
    ASSERT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(NameOf(list->Rows()[0].node1), "factorial");
    EXPECT_EQ(Cell(list->LeftPane(), Item("factorial"), 0), "factorial");
}

}  // namespace
