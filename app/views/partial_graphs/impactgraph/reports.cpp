// The impact graph's part in the function-call and stack path reports: the
// report folder, the page pictures written on a worker under the progress
// dialog, and the tab view that writes the HTML around them.
#include "views/partial_graphs/impactgraph/impact_view.h"

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "controls/progress_dialog.h"
#include "controls/modal_job.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "views/kits/graph/pictures.h"
#include "framework/picture/picture_png.h"
#include "views/kits/graph/render.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <atomic>

namespace {

// TilePictureName turns this into one file name per page: row 0, column 0 gives
// Quarrin_Report_0_0.png.
constexpr const char* kPictureName = "Quarrin_Report.png";

// The option is stored as text: "true" in any letter case turns the graph on, while every other
// value, the empty one included, counts as off.
bool Enabled() {
    return ProjectManager::Instance().GetOption(opt::kImpactGraphShown).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// Polls without waiting. A null event means that nobody can cancel, so the run goes on to its end.
bool Stopped(ZepEvent* stop) { return stop && stop->IsSignalledNow(); }

void EndDialog(QObject* progress) {
    if (progress) PostZepMessage(progress, ZEP_WM_PROGRESS_END, 1, 0);
}

// The worker under the modal dialog; the job helper ends the dialog in
// every case (a worker that ends with 1 posts nothing itself).
void RunReportJob(QWidget* parent, const std::function<unsigned(ZepEvent*, QObject*)>& job) {
    // The job gets a null progress object, so its own EndDialog call posts nothing here and the
    // end of the dialog is left to ModalJob alone. The job's 0 for done becomes true, and its 1
    // for stopped or failed becomes false.
    ModalJob modal(parent, 326, true, "function_call_view2::OnZEPNotify2");
    modal.Run([&](ModalJob& m) { return job(&m.CancelEvent(), nullptr) == 0; });
}

}  // namespace

// Prepares the paths and the list tab first, then hands ThreadEntry_Report to a runner. With the
// option off it returns before any folder is made.
void function_call_view2::OnReportCheck(const ZEPNotify_ReportCheck& request) {
    CloseZoomPopup();
    graphViewEnabled = Enabled();
    if (!graphViewEnabled) return;
    reportFolder = request.outputFolder;
    reportPageMode = request.visibleAreaOnly;
    if (window) window->show();
    // For output folder /out and layout file func_a.cgl this gives /out/func_a. Only the last
    // suffix is dropped, so a.b.cgl would give a.b.
    reportFolder += u'/' + QFileInfo(layoutFile).completeBaseName();
    // mkdir makes a single level and also returns false for a folder that exists already. The
    // output folder must therefore exist and must not yet hold a folder of this name; otherwise
    // one message is sent and no report starts.
    if (!QDir().mkdir(reportFolder)) {
        SendOutputMessageList(LoadTermString(61315), 1);
        return;
    }
    // From here on reportFolder is a picture path inside the folder, the form TilePictureName
    // takes.
    reportFolder += u'/' + QString::fromLatin1(kPictureName);
    if (ImpactTabView* t = TabView(0)) {
        t->SetReportFolder(request.outputFolder);
        t->SetMode(request.outputForm);
    }
    auto job = [this](ZepEvent* stop, QObject* progress) { return ThreadEntry_Report(stop, progress); };
    // When set, runReportJob takes the place of the modal dialog and decides which event and
    // progress object the job gets. The job captures this view, so the view must outlive the run.
    if (runReportJob) {
        runReportJob(job);
        return;
    }
    RunReportJob(window, job);
}

void function_call_view2::OnReportStackPath(const ZEPNotify_ReportStackPathParam& request) {
    CloseZoomPopup();
    graphViewEnabled = Enabled();
    if (!graphViewEnabled) return;
    // The worker reads this copy later: mode chooses the paths and noPicture leaves the pictures
    // out. The values are matched by position, so their order must follow the struct.
    stackPathReport = {request.pathKind, request.reserved1, request.reserved2, request.reserved3,
                       request.outputFolder, request.requester, request.allGraphs, request.noPicture};
    ImpactTabView* t = TabView(3);
    if (!t || !t->PathListBuilt()) return;
    // Unless all graphs are asked for, only the graph whose own stack list sent the request
    // answers. This test has to come before mkdir, so that an ignored request leaves no folder
    // behind.
    if (!stackPathReport.allGraphs && t->WindowHandle() != stackPathReport.requester) return;
    stackPathReportFile = request.outputFolder + u'/' + QFileInfo(layoutFile).completeBaseName();
    if (!QDir().mkdir(stackPathReportFile)) {
        SendOutputMessageList(LoadTermString(61315), 1);
        return;
    }
    stackPathReportFile += u'/' + QString::fromLatin1(kPictureName);
    t->SetReportFolder(request.outputFolder);
    auto job = [this](ZepEvent* stop, QObject* progress) { return ThreadEntry_ReportStackPath(stop, progress); };
    if (runReportJob) {
        runReportJob(job);
        return;
    }
    RunReportJob(window, job);
}

namespace {

// Pictures that could not be written, told in one line when the run ends.
struct PictureFailures {
    int count = 0;
    QString first;
    void Add(const QString& file) {
        // The old count is tested, so only the first failure stores its name; after three failures
        // the line says 3 and names the first file.
        if (!count++) first = file;
    }
    // Reporting from the destructor covers early returns too, such as a cancel in the middle of
    // the pages.
    ~PictureFailures() {
        if (count)
            SendOutputMessageList(QStringLiteral("[function_call_view2] %1 report picture(s) not written: %2").arg(count).arg(first),
                                  1);
    }
};

}  // namespace

// Returns 1 when stopped or when the HTML could not be written, else 0. Pictures that fail are
// only counted and do not change the result.
unsigned function_call_view2::ThreadEntry_Report(ZepEvent* stop, QObject* progress) {
    const TileGrid grid = ComputeTileGrid(graphWidth, graphHeight, reportPageMode);
    pageColumns = grid.columns;
    pageRows = grid.rows;
    unsigned result = 0;
    {
        PictureFailures failures;
        if (graphShown) {
            // The break below leaves only the row loop, so the column loop has to test the result
            // as well.
            for (int c = 0; c < pageColumns && !result; ++c)
                for (int r = 0; r < pageRows; ++r) {
                    const QString file = TilePictureName(reportFolder, r, c);
                    // SavePagePng computes the grid again, so it must get the same mode as above
                    // or the pages would not match the rows and columns counted here.
                    if (!SavePagePng(r, c, file, {}, reportPageMode)) failures.Add(file);
                    if (Stopped(stop)) {
                        result = 1;
                        break;
                    }
                }
        }
        if (!result) {
            // Without tab 0 the run still ends as done, with the pictures alone.
            if (ImpactTabView* t0 = TabView(0)) {
                auto map = [&](int i) { return TabView(i) ? TabView(i)->GetFilterMap() : nullptr; };
                t0->SetFilterMaps(map(0), map(1), map(2));
                if (Stopped(stop)) {
                    result = 1;
                } else {
                    // The last flag says that the page has no pictures; rows come before columns.
                    const ImpactPageSet pages{{}, pageRows, pageColumns, !graphShown};
                    if (!t0->WriteGraphReport(pages, stop, keyHasBit60, !graphShown)) {
                        SendOutputMessageList(QStringLiteral("[function_call_view2] ThreadEntry_Report: the report was not written"), 1);
                        result = 1;
                    }
                }
            }
        }
    }
    if (!result) EndDialog(progress);
    return result;
}

// Mode 2 gives each path its own folder, mode 1 draws the current path only, and other modes pass
// an empty path, which draws no overlay. The first failure ends the run, and folders already
// written stay.
unsigned function_call_view2::ThreadEntry_ReportStackPath(ZepEvent* stop, QObject* progress) {
    ImpactTabView* t = TabView(3);
    if (!t) return 1;
    const TileGrid grid = ComputeTileGrid(graphWidth, graphHeight, 0);
    pageColumns = grid.columns;
    pageRows = grid.rows;
    const int n = t->PathCount();
    const int k = t->CurrentPathIndex();
    if (stackPathReport.mode == 2) {
        // The name keeps its slash: /out/func_a/Quarrin_Report.png splits into /out/func_a and
        // /Quarrin_Report.png, so path 0 goes to /out/func_a/No_1/Quarrin_Report.png.
        const qsizetype cut = stackPathReportFile.lastIndexOf(u'/');
        const QString folder = stackPathReportFile.left(cut), name = stackPathReportFile.mid(cut);
        for (int i = 0; i < n; ++i) {
            const QString sub = QString::asprintf("%s/No_%d", folder.toUtf8().constData(), i + 1);
            if (!QDir().mkdir(sub)) {
                SendOutputMessageList(LoadTermString(61315), 1);
                return 1;
            }
            if (WriteStackPathPages(stop, t->GetPathNodes(i), sub + name, i) == 1) return 1;
        }
    } else {
        std::vector<std::uint64_t> path;
        if (stackPathReport.mode == 1) path = t->GetPathNodes(k);
        if (WriteStackPathPages(stop, path, stackPathReportFile, k) == 1) return 1;
    }
    EndDialog(progress);
    return 0;
}

// Returns 1 on a stop or an unwritten report; a missing tab 3 counts as done. The failure line is
// sent before the HTML is begun, because the inner block ends first.
int function_call_view2::WriteStackPathPages(ZepEvent* stop, const std::vector<std::uint64_t>& path,
                                             const QString& picture, int index) {
    {
        PictureFailures failures;
        if (!stackPathReport.noPicture && graphShown)
            for (int c = 0; c < pageColumns; ++c)
                for (int r = 0; r < pageRows; ++r) {
                    const QString file = TilePictureName(picture, r, c);
                    if (!SavePagePng(r, c, file, path, 0)) failures.Add(file);
                    if (Stopped(stop)) return 1;
                }
    }
    ImpactTabView* t = TabView(3);
    if (!t) return 0;
    if (Stopped(stop)) return 1;
    const QString folder = picture.left(picture.lastIndexOf(u'/'));
    // A graph that is not shown has no pictures, whatever the request said.
    const ImpactPageSet pages{{}, pageRows, pageColumns, graphShown ? stackPathReport.noPicture : true};
    if (t->WriteStackPathReport(pages, stop, stackPathReport.mode, folder, index)) return 0;
    SendOutputMessageList(QStringLiteral("[function_call_view2] WriteStackPathPages: the report was not written"), 1);
    return 1;
}

bool function_call_view2::SavePagePng(int row, int column, const QString& file, const std::vector<std::uint64_t>& path,
                                      int mode) {
    const QImage image = RenderPageBitmap(row, column, path, mode);
    if (image.isNull()) return false;
    return WritePicturePng(image, file, nullptr);
}

// Paints into a QImage, which Qt allows outside the GUI thread. Mode 1 takes the size of the
// client area, other modes the size of one tile.
QImage function_call_view2::RenderPageBitmap(int row, int column, const std::vector<std::uint64_t>& path, int mode) {
    const TileGrid grid = ComputeTileGrid(graphWidth, graphHeight, mode);
    QImage image = NewPagePicture(mode == 1 ? m_clientSize : QSize(grid.width, grid.height));
    // A painter cannot start on a null image; SavePagePng turns the null result into a failed
    // picture.
    if (image.isNull()) return image;
    QPainter p(&image);
    PlacePage(p, mode, QPoint(scrollX, scrollY), zoom, row, column, QSize(grid.width, grid.height));
    // Its own painter and no bends recorded: the screen may paint meanwhile.
    DrawTarget t{&p, 1, QRect(QPoint(-1000000000, -1000000000), QPoint(1000000000, 1000000000)), false};
    // The whole graph is drawn for every page; the placement set by PlacePage decides which part
    // lands in the image.
    DrawGraph(t, QRectF(0, 0, graphWidth + 100, graphHeight + 100));
    // The overlay is limited to this page's tile, shifted by 50. With tiles of 1000 by 800, row 1
    // and column 2 cover x 2050 to 3050 and y 850 to 1650.
    if (!path.empty())
        DrawPathOverlay(t, path,
                        QRectF(QPointF(column * grid.width + 50, row * grid.height + 50),
                               QPointF((column + 1) * grid.width + 50, (row + 1) * grid.height + 50)));
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}
