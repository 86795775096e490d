// Report pictures and the tab views' report writers: the page grid and its
// file names, the visible-area picture, the graph that is not shown, the
// folders that cannot be made, the stack path patterns, and a writer that
// fails under the real modal job. The impact list and the stack
// consumption list are the real views, linked as the window links them.
#include "impact_fixture.h"

#include "views/call_stack/call_stack_use_view.h"
#include "views/call_stack/tagcloud_view.h"
#include "views/partial_graphs/impactgraph/impact_tab_link.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Qt's warnings while a report runs: a widget touched off the GUI thread says so.
std::mutex g_warningsLock;
QStringList g_warnings;
void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    std::lock_guard<std::mutex> g(g_warningsLock);
    g_warnings << text;
}

class ImpactReports : public ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        view->graphKey = key;
        view->layoutFile = QString::fromStdString((work.path() / "func_a.cgl").string());
        impactList = std::make_unique<tagcloud_view>();
        impactList->viewTitle = QStringLiteral("func_a");
        stackList = std::make_unique<call_stack_use_view>();
        tab0 = std::make_unique<ImpactTabLink>(impactList.get(), nullptr, nullptr);
        tab3 = std::make_unique<ImpactTabLink>(stackList.get(), nullptr, stackList.get());
        view->SetTabViews(tab0.get(), nullptr, nullptr, tab3.get());
        // The worker on a thread of its own, as under the progress dialog; the
        // GUI thread goes on serving the lists' questions meanwhile.
        view->runReportJob = [this](const std::function<unsigned(ZepEvent*, QObject*)>& job) {
            ++jobs;
            std::atomic<bool> done{false};
            std::thread t([&] {
                workerThread = QThread::currentThread();
                result = job(nullptr, nullptr);
                done = true;
            });
            while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            t.join();
        };
        out = QString::fromStdString((work.path() / "out").string());
        QDir().mkpath(out);
        root = AddNode(1, 100, 100);
        ShowAsLaidOut();
        g_warnings.clear();
        previousHandler = qInstallMessageHandler(KeepWarning);
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        view->SetTabViews(nullptr, nullptr, nullptr, nullptr);
        tab0.reset();
        tab3.reset();
        stackList.reset();
        impactList.reset();
        ImpactTest::TearDown();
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
    void StackReport(int mode, const QObject* requester, bool all) {
        ZEPNotify_ReportStackPathParam r;
        r.pathKind = mode;
        r.outputFolder = out;
        r.requester = requester;
        r.allGraphs = all;
        std::any p = r;
        view->OnZEPNotify2(ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH, p);
        Pump();
    }
    // The stack list's paths through the root, found by its own search.
    void ListStackPaths() {
        stackList->search.graph = &I();
        stackList->search.root = root;
        ASSERT_EQ(stackList->search.MakePathList(work.path() / "paths"), 1);
        stackList->listShown = true;
    }
    QStringList Pictures(const QString& folder) const {
        return QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
    }
    static QString Text(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    static QStringList Images(const QString& page) {
        QStringList out;
        const QRegularExpression src(QStringLiteral(R"re(<img[^>]*src="([^"]+)"[^>]*width="(\d+)%")re"));
        for (auto it = src.globalMatch(Text(page)); it.hasNext();) {
            const auto m = it.next();
            out << m.captured(1) + u'@' + m.captured(2);
        }
        return out;
    }
    QString Graph() const { return out + "/func_a"; }
    std::unique_ptr<tagcloud_view> impactList;
    std::unique_ptr<call_stack_use_view> stackList;
    std::unique_ptr<ImpactTabLink> tab0, tab3;
    QString out;
    CGraphNode* root = nullptr;
    int jobs = 0;
    unsigned result = 99;
    QThread* workerThread = nullptr;
    QtMessageHandler previousHandler = nullptr;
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
    // A map left by an earlier run: each run hands the list its own marks again.
    impactList->SetReportMarkMap(nullptr);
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
    // The impact list's page beside the pictures names the last grid, row first.
    EXPECT_EQ(impactList->reportPath, Graph());
    EXPECT_EQ(impactList->reportScope, 1);
    EXPECT_EQ(impactList->reportMarks, impactList->GetReviewMarkMap());
    EXPECT_EQ(Images(Graph() + "/ReportPart.html"),
              (QStringList{"Quarrin_Report_0_0.png@50", "Quarrin_Report_0_1.png@50", "Quarrin_Report_1_0.png@50",
                           "Quarrin_Report_1_1.png@50"}));
    // The worker ran apart and touched no widget.
    EXPECT_NE(workerThread, nullptr);
    EXPECT_NE(workerThread, qApp->thread());
    std::lock_guard<std::mutex> g(g_warningsLock);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(u'\n').toStdString();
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
    const QString page = Text(Graph() + "/ReportPart.html");
    EXPECT_TRUE(page.contains(QLatin1String("</body></html>")));
    EXPECT_FALSE(page.contains(QLatin1String("<img")));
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
    ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, "False");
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
    // Three callees: three paths through the root.
    for (std::uint64_t k : {2, 3, 4}) {
        AddNode(k, 400, 100 + 200 * static_cast<int>(k));
        AddEdge(1, k);
    }
    ListStackPaths();
    ASSERT_EQ(tab3->PathCount(), 3);
    QObject otherList;
    StackReport(2, &otherList, false);  // another view's dialog
    EXPECT_EQ(jobs, 0);
    StackReport(2, &otherList, true);  // all graphs
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(result, 0u);
    for (int i = 1; i <= 3; ++i) {
        const QString sub = Graph() + QStringLiteral("/No_%1").arg(i);
        EXPECT_EQ(Pictures(sub), QStringList{"Quarrin_Report_0_0.png"}) << i;
        // The path is drawn over the pale wash: the canvas beside it is pink.
        const QImage image(sub + "/Quarrin_Report_0_0.png");
        EXPECT_LT(Distance(image.pixelColor(900, 600), QColor(255, 248, 248)), 4);
        // Each folder's page lists its own path, the root first.
        const QString page = Text(sub + "/ReportStackUsePart.html");
        EXPECT_EQ(Images(sub + "/ReportStackUsePart.html"), QStringList{"Quarrin_Report_0_0.png@100"}) << i;
        EXPECT_EQ(page.count(QLatin1String("<tr>")), 2) << i;  // the header and the path
    }
    EXPECT_FALSE(QDir(Graph() + "/No_4").exists());
    // Its own view's target, the selected path only.
    QDir(Graph()).removeRecursively();
    stackList->lastHighlighted = 1;
    StackReport(1, tab3->WindowHandle(), false);
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Pictures(Graph()), QStringList{"Quarrin_Report_0_0.png"});
    EXPECT_EQ(Images(Graph() + "/ReportStackUsePart.html"), QStringList{"Quarrin_Report_0_0.png@100"});
}

TEST_F(ImpactReports, WriterThatFailsStillEndsTheModalDialog) {
    view->runReportJob = nullptr;  // the real modal job helper
    // The list's page goes where a file stands.
    impactList->viewTitle = QStringLiteral("blocked");
    QFile blocked(out + "/blocked");
    ASSERT_TRUE(blocked.open(QIODevice::WriteOnly));
    blocked.close();
    Report();
    EXPECT_EQ(Pictures(Graph()), QStringList{"Quarrin_Report_0_0.png"});
    EXPECT_EQ(output.Count("[function_call_view2] ThreadEntry_Report: the report was not written", 1), 1);
}

}  // namespace
