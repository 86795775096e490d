// Report pictures and the tab views' report writers: the page grid and its
// file names, the visible-area picture, the graph that is not shown, the
// folders that cannot be made, the stack path patterns, and a writer that
// fails under the real modal job.
#include "impact_fixture.h"

#include <QDir>
#include <QImage>
#include <QThread>

#include <thread>

namespace {

// A tab view that keeps what the report asked of it.
class RecordingTab : public ImpactTabView {
public:
    void DeselectAllItems() override {}
    void SelectInPartialFrame(bool) override {}
    void SetReportFolder(const QString& f) override { folder = f; }
    void SetMode(int m) override { mode = m; }
    const void* GetFilterMap() override { return this; }
    void SetFilterMaps(const void* a, const void* b, const void* c) override { maps = {a, b, c}; }
    bool WriteGraphReport(const std::any& pages, ZepEvent*, bool, bool noPicture) override {
        graphReports.push_back(std::any_cast<ImpactPageSet>(pages));
        lastNoPicture = noPicture;
        offGui = QThread::currentThread() != qApp->thread();
        return writes;
    }
    int PathCount() override { return static_cast<int>(paths.size()); }
    int CurrentPathIndex() override { return 1; }
    bool PathListBuilt() override { return true; }
    std::uint64_t WindowHandle() override { return 77; }
    std::vector<std::uint64_t> GetPathNodes(int i) override { return paths.at(static_cast<std::size_t>(i)); }
    bool WriteStackPathReport(const std::any& pages, ZepEvent*, int m, const QString& f, int i) override {
        stackReports.push_back({m, f, i});
        (void)pages;
        return writes;
    }
    QString folder;
    int mode = -1;
    std::vector<const void*> maps;
    std::vector<ImpactPageSet> graphReports;
    bool lastNoPicture = false, offGui = false, writes = true;
    std::vector<std::vector<std::uint64_t>> paths;
    struct Stack {
        int mode;
        QString folder;
        int index;
    };
    std::vector<Stack> stackReports;
};

class ImpactReports : public ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        view->graphKey = key;
        view->layoutFile = QString::fromStdString((work.path() / "func_a.cgl").string());
        view->SetTabViews(&tab0, &tab1, &tab2, &tab3);
        // The worker on a thread of its own, as under the progress dialog.
        view->runReportJob = [this](const std::function<unsigned(ZepEvent*, QObject*)>& job) {
            ++jobs;
            std::thread t([&] { result = job(nullptr, nullptr); });
            t.join();
        };
        out = QString::fromStdString((work.path() / "out").string());
        QDir().mkpath(out);
        root = AddNode(1, 100, 100);
        ShowAsLaidOut();
    }
    void Report(int visible = 0, const QString& folder = {}) {
        ZEPNotify_ReportCheck r;
        r.visibleAreaOnly = visible;
        r.outputFolder = folder.isEmpty() ? out : folder;
        r.outputForm = 1;
        std::any p = r;
        view->OnZEPNotify2(ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH, p);
        Pump();
    }
    void StackReport(int mode, std::uint64_t target, bool all) {
        ZEPNotify_ReportStackPathParam r;
        r.int1 = mode;
        r.outputFolder = out;
        r.value = target;
        r.flag1 = all;
        std::any p = r;
        view->OnZEPNotify2(ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH, p);
        Pump();
    }
    QStringList Pictures(const QString& folder) const {
        return QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
    }
    QString Graph() const { return out + "/func_a"; }
    RecordingTab tab0, tab1, tab2, tab3;
    QString out;
    CGraphNode* root = nullptr;
    int jobs = 0;
    unsigned result = 99;
};

TEST_F(ImpactReports, PageGridAndNamesRowFirst) {
    struct Case {
        int w, h;
        QStringList names;
        QSize page;
    } cases[] = {
        {4700, 2300, {"Quarrin_Report_0_0.png"}, {4800, 2400}},
        {4701, 2300, {"Quarrin_Report_0_0.png", "Quarrin_Report_0_1.png"}, {2400, 2400}},
        {4701, 2301, {"Quarrin_Report_0_0.png", "Quarrin_Report_0_1.png", "Quarrin_Report_1_0.png", "Quarrin_Report_1_1.png"},
         {2400, 1200}},
    };
    for (const Case& c : cases) {
        QDir(Graph()).removeRecursively();
        I().canvasWidth = c.w;
        I().canvasHeight = c.h;
        view->UpdateCanvasSize();
        Report();
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(Pictures(Graph()), c.names) << c.w;
        const QImage first(Graph() + "/Quarrin_Report_0_0.png");
        EXPECT_EQ(first.size(), c.page) << c.w;
        // The root's fill, where the page puts it (centre + 50, above the label).
        EXPECT_LT(Distance(first.pixelColor(150, 150 - 13), ToQColor(g_nodeFillColors[13]).toRgb()), 8) << c.w;
    }
    ASSERT_FALSE(tab0.graphReports.empty());
    EXPECT_EQ(tab0.graphReports.back().columns, 2);
    EXPECT_EQ(tab0.graphReports.back().rows, 2);
    EXPECT_FALSE(tab0.lastNoPicture);
    EXPECT_TRUE(tab0.offGui);
    EXPECT_EQ(tab0.folder, out);
    EXPECT_EQ(tab0.mode, 1);
    EXPECT_EQ(tab0.maps, (std::vector<const void*>{&tab0, &tab1, &tab2}));
}

TEST_F(ImpactReports, VisibleAreaIsOnePictureOfTheClientSize) {
    view->scrollX = -20;
    Report(1);
    EXPECT_EQ(Pictures(Graph()), QStringList{"Quarrin_Report_0_0.png"});
    const QImage image(Graph() + "/Quarrin_Report_0_0.png");
    EXPECT_EQ(image.size(), QSize(800, 600));
    EXPECT_LT(Distance(image.pixelColor(200 - 20, 200 - 13), ToQColor(g_nodeFillColors[13]).toRgb()), 8);
}

TEST_F(ImpactReports, GraphNotShownWritesOnlyTheHtml) {
    view->graphShown = false;
    Report();
    EXPECT_TRUE(Pictures(Graph()).isEmpty());
    ASSERT_EQ(tab0.graphReports.size(), 1u);
    EXPECT_TRUE(tab0.lastNoPicture);
    EXPECT_TRUE(tab0.graphReports[0].noPicture);
}

TEST_F(ImpactReports, FolderThatCannotBeMadeStopsTheReport) {
    Report();
    EXPECT_EQ(jobs, 1);
    Report();  // the graph's folder is there already
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(output.Count(LoadTermString(61315), 1), 1);
    Report(0, out + "/missing/parent");
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(output.Count(LoadTermString(61315), 1), 2);
    // A disabled graph view reports nothing.
    ProjectManager::Instance().SetOptionForTest(168, 169, 0, "False");
    QDir(Graph()).removeRecursively();
    Report();
    EXPECT_EQ(jobs, 1);
}

TEST_F(ImpactReports, FolderNamedLikeAPictureKeepsItsName) {
    const QString odd = out + "/x.png.d";
    QDir().mkpath(odd);
    Report(0, odd);
    EXPECT_EQ(Pictures(odd + "/func_a"), QStringList{"Quarrin_Report_0_0.png"});
}

TEST_F(ImpactReports, StackPathPatternsEachGetTheirFolder) {
    tab3.paths = {{1}, {1}, {1}};
    StackReport(2, 5, false);  // another view's dialog
    EXPECT_EQ(jobs, 0);
    StackReport(2, 5, true);  // all graphs
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(result, 0u);
    for (int i = 1; i <= 3; ++i) {
        const QString sub = Graph() + QStringLiteral("/No_%1").arg(i);
        EXPECT_EQ(Pictures(sub), QStringList{"Quarrin_Report_0_0.png"}) << i;
        // The path is drawn over the pale wash: the canvas beside it is pink.
        const QImage image(sub + "/Quarrin_Report_0_0.png");
        EXPECT_LT(Distance(image.pixelColor(900, 600), QColor(255, 248, 248)), 4);
    }
    ASSERT_EQ(tab3.stackReports.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tab3.stackReports[i].index, i);
        EXPECT_EQ(tab3.stackReports[i].folder, Graph() + QStringLiteral("/No_%1").arg(i + 1));
    }
    // Its own view's target, the selected path only.
    QDir(Graph()).removeRecursively();
    StackReport(1, 77, false);
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(tab3.stackReports.back().index, 1);
    EXPECT_EQ(Pictures(Graph()), QStringList{"Quarrin_Report_0_0.png"});
}

TEST_F(ImpactReports, WriterThatFailsStillEndsTheModalDialog) {
    view->runReportJob = nullptr;  // the real modal job helper
    tab0.writes = false;
    Report();
    EXPECT_EQ(Pictures(Graph()), QStringList{"Quarrin_Report_0_0.png"});
    EXPECT_EQ(output.Count("[function_call_view2] ThreadEntry_Report: the report was not written", 1), 1);
}

}  // namespace
