// The frame's lookups of open views (partial graphs, the program view) on
// real frame windows, and the source nodes a reopened source comparison gets
// from the real program objects of two builds.
#include "frame_test_support.h"
#include "test_support.h"

#include "views/output/output_view.h"
#include "shell/welcome_view.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_trans_path.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <map>
#include <set>
#include <string>

namespace {

// Test views made through the application's own templates (423, 9089, 408,
// 384) stand for the partial graph and program views, so that each case sets
// the graph and root the frame's lookup sees.
class GraphTestView : public ZEPCView, public ZepPartialGraphView {
public:
    GraphTestView(bool hasGraph, std::uint64_t root, const QString& title)
        : ZEPCView(0, kTemporaryViewId, 0, {}), m_hasGraph(hasGraph), m_root(root) {
        setWindowTitle(title);
    }
    ~GraphTestView() override { Unregister(); }
    bool GetRootNode(std::uint64_t& root) const override {
        if (m_hasGraph) root = m_root;
        return m_hasGraph;
    }

private:
    bool m_hasGraph;
    std::uint64_t m_root;
};

// What the next document of a template gets: a graph (and its root) or none.
struct NextGraph {
    bool hasGraph = true;
    std::uint64_t root = 0;
};

class FrameViewLookupTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        theApp().RegisterDocTemplates();
        for (unsigned res : {423u, 9089u, 408u, 384u})
            ZepDocManager::Instance().RegisterViewFactory(res, [this, res](ZepDocument& d) -> QWidget* {
                const NextGraph g = next[res];
                return new GraphTestView(g.hasGraph, g.root, d.PathName());
            });
        RegisterOutputViewFactory();
        RegisterWelcomeView();
    }
    // Opens a document of the slot's template and answers its view's id.
    int Open(int slot, const QString& name, NextGraph graph = {}) {
        ZepDocTemplate* t = theApp().Slot(slot);
        next[t->ResourceId()] = graph;
        ZepDocument* d = t->OpenDocumentFile(name);
        EXPECT_NE(d, nullptr) << name.toStdString();
        if (!d || d->Views().empty()) return 0;
        ZEPViewObserver* o = GetViewObserver(d->Views().front());
        return o ? o->GetObserverID() : 0;
    }
    ZepDocTemplate* TemplateOf(unsigned res) {
        for (const auto& t : ZepDocManager::Instance().Templates())
            if (t->ResourceId() == res) return t.get();
        return nullptr;
    }
    std::map<unsigned, NextGraph> next;
};

TEST_F(FrameViewLookupTest, PartialGraphViewsAreFoundByKindAndRoot) {
    CMainFrame& f = MakeFrame();
    // The real output pane, moved into the MDI area: a view of the map that
    // is no graph at all.
    ASSERT_NE(TemplateOf(360)->OpenDocumentFile(QString()), nullptr);
    if (!f.IsInMdi(ZEP_OBSERVER_OUTPUT)) f.UndockPane(ZEP_OBSERVER_OUTPUT);
    ASSERT_TRUE(f.IsInMdi(ZEP_OBSERVER_OUTPUT));

    const int calls = Open(CZEPApp::kPartialCallGraph, "impact 0x100", {true, 0x100});
    const int several = Open(CZEPApp::kPartialCallGraph, "impact of several", {true, 0});
    const int empty = Open(CZEPApp::kPartialCallGraph, "no graph yet", {false, 0});
    const int classes = Open(CZEPApp::kPartialClassRelation, "classes 0x100", {true, 0x100});
    const int classes2 = Open(CZEPApp::kPartialClassRelation, "classes 0x300", {true, 0x300});
    // Another kind of view that could answer for a root, with the same one.
    const int uml = Open(CZEPApp::kUml, "uml 0x200", {true, 0x200});
    for (int id : {calls, several, empty, classes, classes2, uml}) {
        ASSERT_GE(id, kTemporaryViewId);
        ASSERT_TRUE(f.IsInMdi(id)) << id;
    }
    ASSERT_EQ(std::set<int>({calls, several, empty, classes, classes2, uml}).size(), 6u);

    struct CallCase {
        std::uint64_t node;
        int id;  // 0: none
    } callCases[] = {
        {0x100, calls},
        {0, several},  // not the view without a graph, not the other kinds
        {0x200, 0},    // only the class diagram has it
        {0x300, 0},    // only a class relation graph has it
        {0x999, 0},
    };
    for (const auto& c : callCases) {
        EXPECT_EQ(f.FindPartialCallGraphViewId(c.node), c.id) << std::hex << c.node;
        QWidget* view = f.FindPartialCallGraphView(c.node);
        EXPECT_EQ(view ? GetViewObserver(view)->GetObserverID() : 0, c.id) << std::hex << c.node;
        if (view) EXPECT_EQ(view, f.ViewWidget(c.id));
    }
    struct ClassCase {
        std::uint64_t node;
        int id;
    } classCases[] = {{0x100, classes}, {0x300, classes2}, {0x200, 0}, {0, 0}};
    for (const auto& c : classCases)
        EXPECT_EQ(f.FindPartialClassRelationViewId(c.node), c.id) << std::hex << c.node;

    struct RootCase {
        int id;
        std::uint64_t root;
    } rootCases[] = {{classes, 0x100}, {classes2, 0x300}, {calls, 0}, {uml, 0}, {ZEP_OBSERVER_OUTPUT, 0}, {12345, 0}};
    for (const auto& c : rootCases) EXPECT_EQ(f.GetPartialClassRelationRoot(c.id), c.root) << c.id;

    // A closed multi-view frame is gone from the map, and so from the lookups.
    f.MdiChild(calls)->close();
    PumpUntil([&] { return !f.IsInMdi(calls); });
    EXPECT_FALSE(f.IsInMdi(calls));
    EXPECT_EQ(f.FindPartialCallGraphView(0x100), nullptr);
    EXPECT_EQ(f.FindPartialCallGraphViewId(0x100), 0);
    EXPECT_EQ(f.FindPartialCallGraphViewId(0), several);
    f.MdiChild(classes)->close();
    PumpUntil([&] { return f.FindPartialClassRelationViewId(0x100) == 0; });
    EXPECT_EQ(f.FindPartialClassRelationViewId(0x100), 0);
    EXPECT_EQ(f.GetPartialClassRelationRoot(classes), 0u);
}

TEST_F(FrameViewLookupTest, ActiveProgramViewOnlyWhenAProgramViewIsActive) {
    CMainFrame& f = MakeFrame();
    EXPECT_EQ(f.GetActiveMWinView(), nullptr);  // no child at all
    const int program1 = Open(CZEPApp::kSource1, "main.c@@prog.elfSrc");
    const int graph = Open(CZEPApp::kPartialCallGraph, "impact", {true, 1});
    const int program2 = Open(CZEPApp::kSource2, "main.c@@prog.elfDst");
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
                ASSERT_NE(TemplateOf(396)->OpenDocumentFile(QString()), nullptr);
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
