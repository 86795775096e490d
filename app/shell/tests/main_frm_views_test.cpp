// The frame's lookups of open views (partial graphs, the program view) on
// the real windows of a real project, and the source nodes a reopened source comparison gets
// from the real program objects of two builds.
#include "frame_test_support.h"
#include "real_program.h"
#include "test_support.h"

#include "controls/treelist/treelist_data.h"
#include "views/output/output_view.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/relation_lists/class_rel_list_view.h"
#include "views/relation_lists/relation_pair_model.h"
#include "shell/welcome_view.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_trans_path.h"
#include "framework/zep_commands.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <map>
#include <set>
#include <string>

namespace {

using namespace treelist;

QString IdName(std::uint64_t nameId) {
    const char16_t* t = CZpProgram::IdToStrW(nameId, true);
    return t ? QString::fromUtf16(t) : QString();
}

// The frame's lookups on the windows a user opens on a real C++ project:
// impact graphs from the whole call graph, class pair windows from the class
// pair list, the output pane moved into a tab, program views of its sources.
class FrameViewLookupTest : public RealProgramTest {
protected:
    void SetUp() override {
        RealProgramTest::SetUp();
        std::string why;
        ASSERT_EQ(OpenNewProject("cpp", "x86_64/cpp-O0.elf", "", &why), 0) << why;
        WaitForTheOpenGraph();
    }
    function_call_view& Graph() { return frame->findChild<FunctionCallViewWindow*>()->View(); }
    CGraphNode* Function(const char* name) {
        for (auto& [key, n] : Graph().GetGraphAttribute()->nodes)
            if (IdName(n->nameId) == QLatin1String(name)) return n.get();
        ADD_FAILURE() << "the call graph has no node " << name;
        return nullptr;
    }
    // The impact graph of one function, or of the graph's selection, as the
    // call graph view opens it with levels 1 and 1 answered; its view id.
    int OpenImpact(CGraphNode* root, const std::vector<CGraphNode*>& several = {}) {
        const int id = ZEPViewObserver::PeekNextTemporaryId();
        apptest::ModalDriver modal;
        apptest::AnswerLevels(modal, 1, 1);
        function_call_view& g = Graph();
        if (root) {
            g.PopUpCallGraphOfNodes(root->key, {.askLevels = true});
        } else {
            for (CGraphNode* n : several) {
                n->flags |= CGraphNode::kSelected;
                g.selectedNodes.push_back(n);
            }
            g.PopUpCallGraphOfNodes(0, {.perNode = false, .askLevels = true, .useSelection = true});
        }
        // Ready when the window's graph pane holds its graph (and the root, of one function's).
        EXPECT_TRUE(PumpUntil([&] {
            auto* partial = dynamic_cast<function_call_view_partial*>(frame->ViewWidget(id));
            std::uint64_t shown = 0;
            return frame->IsInMdi(id) && partial && partial->GetRootNode(shown) && (!root || shown == root->key);
        })) << "the impact graph window " << id << " opens";
        for (CGraphNode* n : several) n->flags &= ~CGraphNode::kSelected;
        g.selectedNodes.clear();
        return id;
    }
    // The class pair list's row of the two classes, opened as its menu's
    // "2クラス間分析" (32965) opens it; its view id and the pair's key.
    std::pair<int, std::uint64_t> OpenClassPair(const char* class1, const char* class2) {
        if (frame->IsPaneClosed(ZEP_ID_VIEW_CLASS_RELATION_LIST)) RunCommand(ZEP_ID_VIEW_CLASS_RELATION_LIST);
        auto* list = frame->findChild<CClassRelListView*>();
        EXPECT_NE(list, nullptr) << "the class pair list (33135)";
        if (!list) return {0, 0};
        CTreeListCtrl& rows = list->SimpleList();
        const std::uint32_t last = rows.Core()->Data()->columnCount - 1;
        HTREEITEM row = 0;
        for (HTREEITEM item = rows.GetChildItem(TVI_ROOT); item && !row; item = rows.GetNextSiblingItem(item))
            if (rows.Core()->DisplayText(std::uint32_t(item), 0) == QString(class1).toStdU16String() &&
                rows.Core()->DisplayText(std::uint32_t(item), last) == QString(class2).toStdU16String())
                row = item;
        EXPECT_NE(row, 0u) << "the class pair list has the row " << class1 << " - " << class2;
        std::uint64_t key = 0;
        for (const RelationPairRecord& r : list->Records())
            if (IdName(r.side1.nameId) == QLatin1String(class1) && IdName(r.side2.nameId) == QLatin1String(class2))
                key = RelationPairKey(r.side1.graphKey, r.side2.graphKey);
        EXPECT_NE(key, 0u) << class1 << " - " << class2 << " is a pair of the list's records";
        for (HTREEITEM x = rows.GetChildItem(TVI_ROOT); x; x = rows.GetNextSiblingItem(x)) rows.SetItemState(x, 0, 0, TVIS_SELECTED);
        rows.Send(TLM_SELECTCELL, 0, LPARAM(row));
        const int id = ZEPViewObserver::PeekNextTemporaryId();
        list->RunMenuCommand(ZEP_ID_PAIR_GRAPH);
        EXPECT_TRUE(PumpUntil([&] { return frame->IsInMdi(id) && frame->GetPartialClassRelationRoot(id) != 0; }))
            << "the pair window of " << class1 << " - " << class2 << " opens and shows its graph";
        return {id, key};
    }
};

TEST_F(FrameViewLookupTest, PartialGraphViewsAreFoundByKindAndRoot) {
    CMainFrame& f = *frame;
    // The output pane moved into a tab: a view of the map that is no graph at all.
    if (!f.IsInMdi(ZEP_OBSERVER_OUTPUT)) f.UndockPane(ZEP_OBSERVER_OUTPUT);
    ASSERT_TRUE(f.IsInMdi(ZEP_OBSERVER_OUTPUT));

    CGraphNode* visit = Function("geo::visit_all(geo::Shape const* const*, int)");
    CGraphNode* main = Function("main");
    ASSERT_TRUE(visit && main);
    const int calls = OpenImpact(visit);
    const int several = OpenImpact(nullptr, {visit, main});
    const auto [circle, circleKey] = OpenClassPair("geo::Circle", "geo::Visitor");
    const auto [rect, rectKey] = OpenClassPair("geo::Rect", "geo::Visitor");
    for (int id : {calls, several, circle, rect}) ASSERT_TRUE(f.IsInMdi(id)) << id;
    ASSERT_EQ(std::set<int>({calls, several, circle, rect}).size(), 4u);
    ASSERT_TRUE(circleKey && rectKey && circleKey != rectKey);

    struct CallCase {
        std::uint64_t node;
        int id;  // 0: none
        const char* why;
    } callCases[] = {
        {visit->key, calls, "geo::visit_all's impact graph"},
        {0, several, "the window of several nodes has no root"},
        {main->key, 0, "main is only one of several"},
        {circleKey, 0, "only a class pair window shows that pair"},
    };
    for (const auto& c : callCases) {
        EXPECT_EQ(f.FindPartialCallGraphViewId(c.node), c.id) << std::hex << c.node << ": " << c.why;
        QWidget* view = f.FindPartialCallGraphView(c.node);
        EXPECT_EQ(view ? GetViewObserver(view)->GetObserverID() : 0, c.id) << std::hex << c.node << ": " << c.why;
        if (view) EXPECT_EQ(view, f.ViewWidget(c.id));
    }
    struct ClassCase {
        std::uint64_t node;
        int id;
    } classCases[] = {{circleKey, circle}, {rectKey, rect}, {visit->key, 0}, {0, 0}};
    for (const auto& c : classCases) EXPECT_EQ(f.FindPartialClassRelationViewId(c.node), c.id) << std::hex << c.node;

    struct RootCase {
        int id;
        std::uint64_t root;
    } rootCases[] = {{circle, circleKey}, {rect, rectKey}, {calls, 0}, {ZEP_OBSERVER_OUTPUT, 0}, {12345, 0}};
    for (const auto& c : rootCases) EXPECT_EQ(f.GetPartialClassRelationRoot(c.id), c.root) << c.id;

    // A closed multi-view window is gone from the map, and so from the lookups.
    f.MdiChild(calls)->close();
    PumpUntil([&] { return !f.IsInMdi(calls); });
    EXPECT_FALSE(f.IsInMdi(calls));
    EXPECT_EQ(f.FindPartialCallGraphView(visit->key), nullptr);
    EXPECT_EQ(f.FindPartialCallGraphViewId(visit->key), 0);
    EXPECT_EQ(f.FindPartialCallGraphViewId(0), several);
    f.MdiChild(circle)->close();
    PumpUntil([&] { return f.FindPartialClassRelationViewId(circleKey) == 0; });
    EXPECT_EQ(f.FindPartialClassRelationViewId(circleKey), 0);
    EXPECT_EQ(f.GetPartialClassRelationRoot(circle), 0u);
}

TEST_F(FrameViewLookupTest, ActiveProgramViewOnlyWhenAProgramViewIsActive) {
    CMainFrame& f = *frame;
    auto open = [&](bool build1, const char* source) {
        const int id = ZEPViewObserver::PeekNextTemporaryId();
        EXPECT_NE(theApp().OpenSourceDocument(Fixture(source), build1), nullptr) << source;
        EXPECT_TRUE(PumpUntil([&] { return f.IsInMdi(id); })) << source << " opens in a window";
        return id;
    };
    const int program1 = open(true, "src/main.cpp");
    const int graph = OpenImpact(Function("main"));
    const int program2 = open(true, "src/shapes.cpp");
    ASSERT_TRUE(program1 && graph && program2);

    struct Case {
        int active;  // view id to activate; 0: the welcome page
        int expected;
    } cases[] = {{program2, program2}, {graph, 0}, {program1, program1}, {0, 0}, {program2, program2}};
    QMdiSubWindow* welcome = nullptr;
    for (const auto& c : cases) {
        if (c.active) {
            ASSERT_TRUE(f.ActivateChildFrame(f.MdiChild(c.active)));
        } else {
            if (!welcome) {
                ZepDocTemplate* page = nullptr;
                for (const auto& t : ZepDocManager::Instance().Templates())
                    if (t->ResourceId() == 396) page = t.get();
                ASSERT_NE(page, nullptr) << "the welcome page's template (396)";
                ASSERT_NE(page->OpenDocumentFile(QString()), nullptr);
                welcome = f.MdiArea()->subWindowList(QMdiArea::CreationOrder).last();
            }
            ASSERT_TRUE(f.ActivateChildFrame(welcome));
        }
        QWidget* view = f.GetActiveMWinView();
        EXPECT_EQ(view ? GetViewObserver(view)->GetObserverID() : 0, c.expected) << c.active;
        if (c.expected) EXPECT_EQ(view, f.ViewWidget(c.expected));
    }
}

// Build 1 is the C program; build 2 is the same program linked with the C
// library (the same sources, numbered otherwise) or the C++ program (other
// sources). The recorded paths are "./src/...": compiled in the fixture folder.
class ReopenedSourceComparisonTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
    }
    void TearDown() override {
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        FrameTest::TearDown();
    }
    static void OpenBuilds(const char* build2) {
        const std::string fixtures = QUARRIN_FIXTURES;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        CZpProgram& b2 = ZPManager::Instance().Comparison();
        b1.Open(fixtures + "/arm/thumb-c-O2.elf");
        b1.StartAnalysis(false);
        CZpParam param;
        param.partner = &b1;
        b2.Open(fixtures + build2, &param);
        b2.StartAnalysis(false);
    }
    // The source node of the build whose symbols hold the function: found
    // from the function, not from any path; 0 unless exactly one holds it.
    static std::uint64_t SourceHolding(CZpProgram& program, const std::string& function) {
        std::uint64_t found = 0;
        int hits = 0;
        for (const ZpSymNode& source : *program.GetDSources(true, 0)) {
            ZpNodeList* symbols = program.GetDSymbolsInSource(source.m_Id, 0);
            if (!symbols) continue;
            for (const ZpSymNode& s : *symbols) {
                const char* name = CZpProgram::IdToStr(s.nameId, true);
                const std::string text = name ? name : "";
                if ((s.kind == 14 || s.kind == 15) && (text == function || text.rfind(function + "(", 0) == 0)) {
                    found = source.m_Id;
                    ++hits;
                    break;
                }
            }
        }
        return hits == 1 ? found : 0;
    }
    struct Case {
        QString path1, path2;
        std::uint64_t node1, node2;
    };
    // Saves the comparisons as the views save themselves, reopens them
    // through the frame and checks the nodes each record got.
    void SaveAndReopen(const std::vector<Case>& cases) {
        CMainFrame& f = MakeFrame();
        const QString folder = dir.filePath("work/proj");
        ASSERT_TRUE(QDir().mkpath(folder));
        f.SetProjectFolder(folder);
        const QString file = DiffViewInfoPath(folder);
        std::uint32_t line = 0;
        for (const auto& c : cases)
            ASSERT_TRUE(AppendViewStateRecord(file, EncodeDiffViewSource(c.path1, c.path2, line++)));
        QByteArray bytes;
        ASSERT_TRUE(ReadWholeFile(file, bytes));
        ASSERT_EQ(bytes.left(4), QByteArray("\1\0\0\0", 4));  // one version word, then the records

        f.LoadDiffViewInfo();
        const auto waiting = f.m_sourceDiffRequests.WaitingRequests();
        ASSERT_EQ(waiting.size(), 1u);
        ASSERT_EQ(waiting[0].size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& got = waiting[0][i];
            EXPECT_EQ(got.path1, cases[i].path1);
            EXPECT_EQ(got.path2, cases[i].path2);
            EXPECT_EQ(got.node1, cases[i].node1) << std::hex << i << ": " << cases[i].path1.toStdString();
            EXPECT_EQ(got.node2, cases[i].node2) << std::hex << i << ": " << cases[i].path2.toStdString();
            EXPECT_EQ(got.line1, int(i) + 1);
        }
        PumpUntil([&] { return f.m_handledMessages.size() >= 2; });
        EXPECT_EQ(f.m_handledMessages, (std::vector<unsigned>{1283, 1284}));
    }
};

TEST_F(ReopenedSourceComparisonTest, EachBuildGivesItsOwnNodeOfASharedPath) {
    OpenBuilds("/arm/thumb-newlib-c-O2.elf");
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    const std::uint64_t main1 = SourceHolding(b1, "main"), main2 = SourceHolding(b2, "main");
    const std::uint64_t calls1 = SourceHolding(b1, "factorial"), calls2 = SourceHolding(b2, "factorial");
    const std::uint64_t data1 = SourceHolding(b1, "total"), data2 = SourceHolding(b2, "total");
    for (std::uint64_t n : {main1, main2, calls1, calls2, data1, data2}) ASSERT_NE(n, 0u);
    // The builds number their sources apart, so a node of the wrong build shows.
    ASSERT_NE(main1, main2);
    ASSERT_NE(calls1, calls2);
    ASSERT_NE(data1, data2);

    // A local checkout of build 1's sources, known to its translation only.
    const QString local = dir.filePath("checkout1");
    b1.SourcePathTranslation().AddPathPair("./src", local.toStdString(), false, false);
    SaveAndReopen({
        {"./src/main.c", "./src/main.c", main1, main2},
        {"./src/calls.c", "./src/data.c", calls1, data2},
        {".\\src\\data.c", ".\\src\\calls.c", data1, calls2},
        {local + "/main.c", local + "/main.c", main1, 0},  // build 2 has no pair for it
        {"./src/none.c", "", 0, 0},
    });
}

TEST_F(ReopenedSourceComparisonTest, APathOnlyOneBuildHasGivesNoNodeInTheOther) {
    OpenBuilds("/arm/thumb-cpp-O0.elf");
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    const std::uint64_t mainC = SourceHolding(b1, "main"), callsC = SourceHolding(b1, "factorial");
    const std::uint64_t mainCpp = SourceHolding(b2, "main"), visitCpp = SourceHolding(b2, "geo::visit_all");
    for (std::uint64_t n : {mainC, callsC, mainCpp, visitCpp}) ASSERT_NE(n, 0u);
    // Both builds' paths are in the one path map the builds share.
    ASSERT_NE(CZpProgram::FindPathId("./src/main.c"), 0u);
    ASSERT_NE(CZpProgram::FindPathId("./src/main.cpp"), 0u);
    SaveAndReopen({
        {"./src/main.c", "./src/main.cpp", mainC, mainCpp},
        {"./src/main.cpp", "./src/main.c", 0, 0},
        {"./src/calls.c", "./src/calls.c", callsC, 0},
        {"./src/visit.cpp", "./src/visit.cpp", 0, visitCpp},
    });
}

}  // namespace
