// The call graph view's report pictures: the two workers with cancelling
// and the stack path folders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "callgraph/tests/table_fixture.h"
#include "core/zep_payload.h"
#include "controls/progress_dialog.h"
#include "platform/codepage.h"
#include "platform/atomic_file.h"
#include "platform/temp.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "view_fixture.h"
#include "views/function_call_view/function_call_view.h"
#include "views/kits/panes/graph_links.h"
#include "framework/picture/picture_deflate.h"
#include "framework/picture/picture_png.h"
#include "views/kits/graph/pictures.h"

namespace {

class EndProbe : public CProgressDialog {
public:
    bool OnWndMsg(unsigned m, std::uintptr_t w, std::intptr_t l, std::intptr_t* r) override {
        if (m == WM_PROGRESSDLG_END) ends.push_back(static_cast<int>(w));
        return true;
        (void)l, (void)r;
    }
    std::vector<int> ends;
};

// The output pane's lines as "level text".
class OutputProbe : public ZEPObserver {
public:
    OutputProbe() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        if (auto* m = ZepPayloadIf<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload))
            lines.push_back(std::to_string(m->level) + " " + m->text.toStdString());
    }
    std::vector<std::string> lines;
};

class StackPathProbe : public StackPathWindow {
public:
    std::vector<std::vector<std::uint64_t>> StackPaths() override { return paths; }
    int CurrentPath() override { return current; }
    bool PicturesWritten(const StackPathReportParam& p) override {
        written.push_back(p);
        return !refuse;
    }
    bool refuse = false;
    std::vector<std::vector<std::uint64_t>> paths;
    int current = 0;
    std::vector<StackPathReportParam> written;
};

class Pictures : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        view = std::make_unique<function_call_view>(table.get());
        view->graphPresent = true;
        view->SetClientSize({320, 200});
        for (std::uint64_t k : {1, 2, 3}) {
            CGraphNode* n = G().newNode(k);
            n->kind = 0;
            n->x = 200 + int(k) * 1500;
            n->y = 300;
            n->width = 100;
            n->height = 30;
        }
        G().addEdge(1, 2, 0x2, true, 0);
        G().addEdge(2, 3, 0x2, true, 0);
        view->m_fGraphWidth = 4702;
        view->m_fGraphHeight = 1000;
        view->m_fCanvasWidth = 4902;
        view->m_fCanvasHeight = 1200;
        folder = QString::fromStdString(work.path().string());
        probe = std::make_unique<EndProbe>();
        context.dialog = probe.get();
        context.stopEvent = &stop;
    }
    void TearDown() override {
        view.reset();
        TableTest::TearDown();
    }
    QStringList Files(const QString& dir) const { return QDir(dir).entryList(QDir::Files, QDir::Name); }
    void Pump() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(), QCoreApplication::sendPostedEvents();
    }

    platform::TempFolder work{"fcv-pic-"};
    QString folder;
    std::unique_ptr<function_call_view> view;
    std::unique_ptr<EndProbe> probe;
    ZepEvent stop;
    ProgressThreadContext context;
};

TEST_F(Pictures, WholeGraphReportWritesTileSizedPicturesOnWhite) {
    view->m_strReportFolder = folder;
    EXPECT_EQ(view->ThreadEntry_Report(&context), 0u);
    EXPECT_EQ(Files(folder), (QStringList{"Quarrin_Report_0_0.png", "Quarrin_Report_0_1.png"}));
    for (const QString& f : Files(folder)) {
        const QImage image(folder + "/" + f);
        EXPECT_EQ(image.size(), QSize(2401, 1100)) << f.toStdString();
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white)) << f.toStdString();
    }
    // Node 3 at canvas x 4800 lies in the second column at 4800 - 2401 - 50.
    const QImage second(folder + "/Quarrin_Report_0_1.png");
    EXPECT_EQ(second.pixel(4800 - 2401 - 50, 400 - 50 - 10), QColor::fromRgbF(0.9, 1, 0.9).rgb());
    Pump();
    EXPECT_EQ(probe->ends, std::vector<int>{1});
}

// A graph over many tiles, written in bands on several threads: each tile
// is the picture RenderGraph gives for its place (the bands meet without
// a seam), and a tile nothing reaches is plain white.
TEST_F(Pictures, TilesWrittenInBandsAreTheWholePagePictures) {
    // Nodes on a diagonal over 4 x 3 tiles; the top right corner is empty.
    for (std::uint64_t k = 10; k < 40; ++k) {
        CGraphNode* n = G().newNode(k);
        n->kind = int(k % 4);
        n->x = 300 + int(k - 10) * 620;
        n->y = 200 + int(k - 10) * 240;
        n->width = 160;
        n->height = 40;
        if (k > 10) G().addEdge(k - 1, k, 0x2, true, 0);
    }
    G().addEdge(10, 39, 0x2, true, 0);  // a long edge through every band
    view->m_fGraphWidth = 18500;
    view->m_fGraphHeight = 7300;
    view->m_strReportFolder = folder;
    EXPECT_EQ(view->ThreadEntry_Report(&context), 0u);
    ASSERT_EQ(std::make_pair(view->m_nTilesX, view->m_nTilesY), std::make_pair(4, 4));
    int blank = 0;
    for (int c = 0; c < view->m_nTilesX; ++c)
        for (int r = 0; r < view->m_nTilesY; ++r) {
            SCOPED_TRACE(testing::Message() << r << "_" << c);
            const QString name = TilePictureName(folder + "/Quarrin_Report.png", r, c);
            const QImage tile = QImage(name).convertToFormat(QImage::Format_ARGB32);
            const QImage whole = view->RenderGraph(r, c, {}, 0).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(tile.size(), whole.size());
            int off = 0, coloured = 0;
            for (int y = 0; y < tile.height(); ++y) {
                const QRgb* a = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
                const QRgb* b = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
                for (int x = 0; x < tile.width(); ++x) {
                    coloured += a[x] != qRgba(255, 255, 255, 255);
                    // Antialiased edges at a band's border may round apart.
                    off += std::abs(qRed(a[x]) - qRed(b[x])) > 8 || std::abs(qGreen(a[x]) - qGreen(b[x])) > 8 ||
                           std::abs(qBlue(a[x]) - qBlue(b[x])) > 8;
                }
            }
            EXPECT_EQ(off, 0);
            if (!coloured) {
                ++blank;
                QFile f(name);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), WhitePicturePng(tile.size()));
            }
        }
    EXPECT_GT(blank, 0);
    EXPECT_LT(blank, 16);
}

// A page's last band holds rows past the page's end, which are not
// filled: the rows used come out as the whole band's painting gives them,
// byte for byte, whatever the rows past them held.
TEST_F(Pictures, ABandsUsedRowsArePaintedAsTheWholeBand) {
    // Crossing edges and boxes round the rows the cases cut at.
    for (std::uint64_t k = 10; k < 22; ++k) {
        CGraphNode* n = G().newNode(k);
        n->kind = int(k % 4);
        n->x = 120 + int(k - 10) * 190;
        n->y = (k % 2 ? 150 : 520) + int(k - 10) * 9;
        n->width = 140;
        n->height = 40;
        if (k > 10) G().addEdge(k - 1, k, 0x2, true, 0);
        if (k > 11) G().addEdge(k - 2, k, 0x2, true, 0);
    }
    view->m_fGraphWidth = 2400;
    view->m_fGraphHeight = 900;
    view->m_nTilesX = view->m_nTilesY = 1;
    const std::vector<PageItem> items = view->CollectPageItems();
    const QSize page = view->PageSize(0);
    constexpr QRgb kLeftOver = 0xff123456;
    // {top of the band, rows used, whether the rows used hold ink}: cut
    // just above the upper boxes, through them, through the edges' slopes,
    // through the lower boxes, one row, all but one, the white below.
    struct Case {
        int top, used;
        bool ink;
    };
    const Case cases[] = {{100, 60, false}, {150, 60, true},  {215, 1, true},   {200, 255, true},
                          {300, 64, true},  {400, 7, true},   {560, 40, true},  {600, 256, true},
                          {page.height() - 256, 256, false}};
    for (const auto& [top, used, ink] : cases) {
        SCOPED_TRACE(testing::Message() << "top " << top << " used " << used);
        QImage whole = NewPagePicture(QSize(page.width(), 256)), band = whole.copy();
        whole.fill(kLeftOver);
        band.fill(kLeftOver);
        view->PaintPageRows(whole, top, 0, 0, items, {}, 0);
        view->PaintPageRows(band, top, 0, 0, items, {}, 0, used);
        int inked = 0, differ = 0;
        for (int y = 0; y < used; ++y) {
            const QRgb* a = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            for (int x = 0; x < page.width(); ++x) inked += a[x] != 0xffffffffu, differ += a[x] != b[x];
        }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(inked > 0, ink) << inked;
        // The rows past are left as they were where nothing reaches them.
        if (used < 256) EXPECT_EQ(reinterpret_cast<const QRgb*>(band.constScanLine(255))[0], kLeftOver);
    }
}

TEST_F(Pictures, ClientAreaModeWritesOnePictureAndCancellingStopsAfterTheFirst) {
    view->m_strReportFolder = folder;
    view->m_nPictureMode = 1;
    EXPECT_EQ(view->ThreadEntry_Report(&context), 0u);
    EXPECT_EQ(Files(folder), QStringList{"Quarrin_Report_0_0.png"});
    EXPECT_EQ(QImage(folder + "/Quarrin_Report_0_0.png").size(), QSize(320, 200));
    QFile::remove(folder + "/Quarrin_Report_0_0.png");
    Pump();
    probe->ends.clear();

    view->m_nPictureMode = 0;
    stop.SetEvent();
    EXPECT_EQ(view->ThreadEntry_Report(&context), 1u);
    EXPECT_EQ(Files(folder), QStringList{"Quarrin_Report_0_0.png"});
    Pump();
    EXPECT_TRUE(probe->ends.empty());
}

// What writes left under temporary names (".NAME.tmp-...").
QStringList Temporaries(const QString& dir) {
    QStringList out;
    for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (n.startsWith(u'.') && n.contains(QLatin1String(".tmp-"))) out << n;
    return out;
}

// Waits until `count` whole pictures lie under temporary names.
bool WaitForDrawnPictures(const QString& dir, int count) {
    for (int i = 0; i < 3000; ++i) {
        int whole = 0;
        for (const QString& n : Temporaries(dir)) {
            QFile f(dir + "/" + n);
            whole += f.open(QIODevice::ReadOnly) && f.size() > 12 && f.seek(f.size() - 8) && f.read(4) == "IEND";
        }
        if (whole == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The file system's time now, as a file just written in `dir` has it.
std::filesystem::file_time_type Now(const QString& dir) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::filesystem::path mark = std::filesystem::path(dir.toStdString()) / ".mark";
    std::ofstream(mark) << "x";
    const auto t = std::filesystem::last_write_time(mark);
    std::filesystem::remove(mark);
    return t;
}

std::filesystem::file_time_type Written(const QString& path) {
    return std::filesystem::last_write_time(std::filesystem::path(path.toStdString()));
}

// A batch's report pictures begun as soon as the graph is laid out: nothing
// is under a picture's name until the report takes them, and the report puts
// those very files there, the bytes of pictures it draws at its own time.
TEST_F(Pictures, PicturesBegunEarlyAreTakenByTheirReport) {
    const QString late = folder + "/late", early = folder + "/early";
    QDir().mkpath(late);
    view->m_strReportFolder = late;
    ASSERT_EQ(view->ThreadEntry_Report(&context), 0u);

    view->StartReportPicturesEarly(early);
    ASSERT_TRUE(WaitForDrawnPictures(early, 2));
    EXPECT_TRUE(Files(early).isEmpty());
    const auto asked = Now(early);
    view->m_strReportFolder = early;
    EXPECT_EQ(view->ThreadEntry_Report(&context), 0u);
    ASSERT_EQ(Files(early), Files(late));
    for (const QString& f : Files(late)) {
        QFile a(early + "/" + f), b(late + "/" + f);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << f.toStdString();
        EXPECT_LT(Written(early + "/" + f), asked) << f.toStdString();
    }
    EXPECT_TRUE(Temporaries(early).isEmpty());
}

// What is left of pictures begun early by how their run ends: a cancel
// leaves the first, as it does of pictures drawn at the report; a rebuilt
// graph, the view's end or a report elsewhere leave nothing, not even a
// temporary file.
TEST_F(Pictures, PicturesBegunEarlyLeaveWhatTheirEndSays) {
    struct Case {
        const char* name;
        std::function<void(const QString& early)> end;
        QStringList left;
    };
    const QString elsewhere = folder + "/elsewhere";
    QDir().mkpath(elsewhere);
    const Case cases[] = {
        {"cancelled",
         [&](const QString& early) {
             stop.SetEvent();
             view->m_strReportFolder = early;
             EXPECT_EQ(view->ThreadEntry_Report(&context), 1u);
         },
         {"Quarrin_Report_0_0.png"}},
        {"graph rebuilt", [&](const QString&) { view->ForgetNodePointers(); }, {}},
        {"report elsewhere",
         [&](const QString&) {
             view->m_strReportFolder = elsewhere;
             EXPECT_EQ(view->ThreadEntry_Report(&context), 0u);
             EXPECT_EQ(Files(elsewhere).size(), 2);
         },
         {}},
        {"view gone", [&](const QString&) { view.reset(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop.ResetEvent();
        const QString early = folder + "/" + c.name;
        view->StartReportPicturesEarly(early);
        ASSERT_TRUE(WaitForDrawnPictures(early, 2));
        c.end(early);
        EXPECT_FALSE(view && view->m_earlyPictures);
        EXPECT_EQ(Files(early), c.left);
        EXPECT_TRUE(Temporaries(early).isEmpty());
    }
}

// A graph changed after its pictures were begun is drawn anew by the report.
TEST_F(Pictures, AReportOfAGraphChangedSinceDrawsItAnew) {
    view->StartReportPicturesEarly(folder);
    ASSERT_TRUE(WaitForDrawnPictures(folder, 2));
    const auto asked = Now(folder);
    G().FindNode(3)->y += 300;
    ZEPNotify_ReportCheck request;
    request.outputFolder = folder;
    std::any payload = request;
    view->OnZEPNotify(ZEP_NOTIFY_REPORT_CALLGRAPH, payload);
    const QImage second(folder + "/Quarrin_Report_0_1.png");
    EXPECT_EQ(second.pixel(4800 - 2401 - 50, 400 - 50 - 10), qRgb(255, 255, 255));
    EXPECT_EQ(second.pixel(4800 - 2401 - 50, 700 - 50 - 10), QColor::fromRgbF(0.9, 1, 0.9).rgb());
    for (const QString& f : {QStringLiteral("Quarrin_Report_0_0.png"), QStringLiteral("Quarrin_Report_0_1.png")})
        EXPECT_GT(Written(folder + "/" + f), asked) << f.toStdString();
    EXPECT_TRUE(Temporaries(folder).isEmpty());
}

// A picture begun early that cannot be put under its name is told when its
// report takes it, as any failed picture is, and the next is still written.
TEST_F(Pictures, AFailedPictureBegunEarlyIsToldByItsReport) {
    QDir().mkpath(folder + "/Quarrin_Report_0_0.png");
    OutputProbe output;
    view->StartReportPicturesEarly(folder);
    ASSERT_TRUE(WaitForDrawnPictures(folder, 2));
    Pump();
    EXPECT_TRUE(output.lines.empty());
    view->m_strReportFolder = folder;
    EXPECT_EQ(view->ThreadEntry_Report(&context), 0u);
    Pump();
    EXPECT_TRUE(QFileInfo(folder + "/Quarrin_Report_0_1.png").isFile());
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].rfind("1 " + (folder + "/Quarrin_Report_0_0.png").toStdString(), 0), 0u) << output.lines[0];
    EXPECT_TRUE(Temporaries(folder).isEmpty());
}

TEST_F(Pictures, EveryStackPathGetsItsOwnFolderWithThePathOverTheTiles) {
    StackPathProbe window;
    window.paths = {{1, 2}, {2, 3}, {1, 2, 3}};
    view->stackPathWindow = &window;
    view->m_nStackPathReportKind = 2;
    view->m_strStackPathReportFolder = folder;
    QDir().mkpath(folder + "/No_2");  // left by an earlier report
    EXPECT_EQ(view->ThreadEntry_ReportStackPath(&context), 0u);
    for (int i = 1; i <= 3; ++i) {
        const QString sub = folder + QString("/No_%1").arg(i);
        EXPECT_EQ(Files(sub), (QStringList{"Quarrin_Report_0_0.png", "Quarrin_Report_0_1.png"})) << i;
        // The overlay dims the empty canvas.
        const QImage tile(sub + "/Quarrin_Report_0_0.png");
        EXPECT_NE(tile.pixelColor(5, 5), QColor(Qt::white)) << i;
    }
    ASSERT_EQ(window.written.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window.written[i].pathIndex, i);
        EXPECT_EQ(std::make_pair(window.written[i].rows, window.written[i].columns), std::make_pair(1, 2));
        EXPECT_EQ(window.written[i].folder, folder + QString("/No_%1").arg(i + 1));
    }
    Pump();
    EXPECT_EQ(probe->ends, std::vector<int>{1});
}

// The stack path window could not write its report page: the run fails and
// the dialog ends as after a failure, for both kinds of report.
TEST_F(Pictures, AReportPageNotWrittenFailsTheRun) {
    for (const int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        StackPathProbe window;
        window.paths = {{1, 2}, {2, 3}};
        window.refuse = true;
        view->stackPathWindow = &window;
        view->m_nStackPathReportKind = kind;
        view->m_strStackPathReportFolder = folder + QString("/kind%1").arg(kind);
        QDir().mkpath(view->m_strStackPathReportFolder);
        probe->ends.clear();
        EXPECT_EQ(view->ThreadEntry_ReportStackPath(&context), 1u);
        EXPECT_EQ(window.written.size(), 1u);  // the first page's failure ends the run
        Pump();
        EXPECT_EQ(probe->ends, std::vector<int>{3});
        view->stackPathWindow = nullptr;
    }
}

TEST_F(Pictures, WithoutAStackPathWindowTheDialogIsEndedAndTheUserTold) {
    view->m_strStackPathReportFolder = folder;
    OutputProbe output;
    EXPECT_EQ(view->ThreadEntry_ReportStackPath(&context), 1u);
    EXPECT_TRUE(Files(folder).isEmpty());
    Pump();
    EXPECT_EQ(probe->ends, std::vector<int>{3});
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].substr(0, 2), "3 ");
}

TEST_F(Pictures, AFailedPictureIsReportedAndTheNextTileStillWritten) {
    StackPathProbe window;
    window.paths = {{1, 2}};
    view->stackPathWindow = &window;
    view->m_nStackPathReportKind = 1;
    view->m_strStackPathReportFolder = folder;
    // The first tile's name is taken by a folder.
    QDir().mkpath(folder + "/Quarrin_Report_0_0.png");
    OutputProbe output;
    QString err;
    EXPECT_FALSE(view->SaveGraphImagePng(0, 0, folder + "/Quarrin_Report_0_0.png", {}, 0, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(view->ThreadEntry_ReportStackPath(&context), 0u);
    Pump();
    const auto& lines = output.lines;
    EXPECT_TRUE(QFileInfo(folder + "/Quarrin_Report_0_1.png").isFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("1 " + (folder + "/Quarrin_Report_0_0.png").toStdString(), 0), 0u) << lines[0];
}

TEST_F(Pictures, ReportNotificationWritesTheTilesAndThenTheReportPage) {
    for (std::uint64_t k : {1, 2, 3}) G().FindNode(k)->symbolId1 = k;
    ZEPNotify_ReportCheck request;
    request.outputFolder = folder;
    std::any payload = request;
    view->OnZEPNotify(ZEP_NOTIFY_REPORT_CALLGRAPH, payload);
    EXPECT_EQ(Files(folder), (QStringList{"Quarrin_Report_0_0.png", "Quarrin_Report_0_1.png", "ReportFull.html"}));
    EXPECT_EQ(view->m_pReportPane, nullptr);  // the pane lives for one report
    ASSERT_TRUE(view->m_reportPaneParam);
    EXPECT_EQ(view->m_reportPaneParam->rows.size(), 3u);
    // The page's totals are the main graph's own: its two calls.
    const std::string page = platform::ToUtf8(
        platform::ReadFileWhole(std::filesystem::path((folder + "/ReportFull.html").toStdString())),
        platform::Encoding::Cp932);
    EXPECT_NE(page.find("<td>関連数</td><td>2</td>"), std::string::npos) << page;

    // A graph without nodes has no rows and no page; the client area alone
    // still goes to the folder of this request.
    G().nodes.clear();
    G().edges.clear();
    const QString second = folder + "/second";
    QDir().mkpath(second);
    request.outputFolder = second;
    request.visibleAreaOnly = 1;
    payload = request;
    view->OnZEPNotify(ZEP_NOTIFY_REPORT_CALLGRAPH, payload);
    EXPECT_EQ(Files(second), QStringList{"Quarrin_Report_0_0.png"});
}

// The report's page is read while its pictures are drawn and written after
// them: what is written is the page of the request it is written for, read
// ahead or not.
TEST_F(Pictures, AReportPageReadAheadIsWrittenOnlyForItsOwnRequest) {
    for (std::uint64_t k : {1, 2, 3}) G().FindNode(k)->symbolId1 = k;
    ZEPNotify_TagCloudSelectParam all, two;
    for (std::uint64_t k : {1, 2, 3}) all.rows.push_back(FullReportRow{k, 0x10000, 0, 0, k, 0, 0});
    two.rows = {all.rows[0], all.rows[2]};
    for (ZEPNotify_TagCloudSelectParam* r : {&all, &two}) r->imageRows = 1, r->imageColumns = 2;
    const QString page = folder + "/ReportFull.html";
    const std::function<bool()> never = [] { return false; };
    auto written = [&](const std::function<void(GraphReportPane&)>& run) {
        QFile::remove(page);
        std::unique_ptr<GraphReportPane> pane = MakeGraphReportPane(nullptr, folder);
        if (!pane) return QByteArray();
        run(*pane);
        QFile f(page);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray whole = written([&](GraphReportPane& p) { EXPECT_TRUE(p.WriteFullReport(all, never)); });
    const QByteArray part = written([&](GraphReportPane& p) { EXPECT_TRUE(p.WriteFullReport(two, never)); });
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_NE(whole, part);
    struct Case {
        const char* name;
        std::function<void(GraphReportPane&)> run;
        QByteArray page;
    };
    const Case cases[] = {
        {"read ahead",
         [&](GraphReportPane& p) {
             p.PrepareFullReport(all);
             EXPECT_TRUE(p.WriteFullReport(all, never));
         },
         whole},
        {"read ahead for other rows",
         [&](GraphReportPane& p) {
             p.PrepareFullReport(all);
             EXPECT_TRUE(p.WriteFullReport(two, never));
         },
         part},
        {"read ahead for another tile grid",
         [&](GraphReportPane& p) {
             p.PrepareFullReport(all);
             all.imageColumns = 3;
             EXPECT_TRUE(p.WriteFullReport(all, never));
             all.imageColumns = 2;
         },
         written([&](GraphReportPane& p) {
             all.imageColumns = 3;
             EXPECT_TRUE(p.WriteFullReport(all, never));
             all.imageColumns = 2;
         })},
        {"read ahead once, written twice",
         [&](GraphReportPane& p) {
             p.PrepareFullReport(two);
             EXPECT_TRUE(p.WriteFullReport(two, never));
             EXPECT_TRUE(p.WriteFullReport(all, never));
         },
         whole},
        {"read ahead twice",
         [&](GraphReportPane& p) {
             p.PrepareFullReport(two);
             p.PrepareFullReport(all);
             EXPECT_TRUE(p.WriteFullReport(all, never));
         },
         whole},
        // The page made ahead is not what a cancel leaves: it cuts the page
        // as it cuts one written without reading ahead.
        {"read ahead, cancelled",
         [&](GraphReportPane& p) {
             p.PrepareFullReport(all);
             EXPECT_FALSE(p.WriteFullReport(all, [] { return true; }));
         },
         written([&](GraphReportPane& p) { EXPECT_FALSE(p.WriteFullReport(all, [] { return true; })); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.run), c.page);
    }
}

TEST_F(Pictures, StackPathNotificationTakesKindFolderAndTheNoPicturesFlag) {
    StackPathProbe window;
    window.paths = {{1, 2}, {2, 3}};
    view->stackPathWindow = &window;
    ZEPNotify_ReportStackPathParam request;
    request.pathKind = 2;
    request.outputFolder = folder;
    request.noPicture = true;
    std::any payload = request;
    view->OnZEPNotify(ZEP_NOTIFY_REPORT_STACK_PATH, payload);
    for (const char* sub : {"/No_1", "/No_2"}) {
        EXPECT_TRUE(QFileInfo(folder + sub).isDir()) << sub;
        EXPECT_TRUE(Files(folder + sub).isEmpty()) << sub;
    }
    ASSERT_EQ(window.written.size(), 2u);
    EXPECT_TRUE(window.written[1].noPictures);
    EXPECT_EQ(window.written[1].folder, folder + "/No_2");
}

}  // namespace
