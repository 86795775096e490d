#include "views/kits/graph/pictures.h"

#include "views/function_call_view/function_call_view.h"
#include "views/kits/panes/graph_links.h"
#include "framework/picture/picture_png.h"
#include "views/kits/graph/render.h"
#include "core/zep_notify_param.h"

#include "callgraph/impact_walks.h"

#include "controls/progress_dialog.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "core/zep_output.h"
#include "core/frame_services.h"
#include "framework/message_box.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

bool function_call_view::SaveGraphImagePng(int row, int column, const QString& path,
                                           const std::vector<std::uint64_t>& overlay, int mode, QString* error) {
    const QImage image = RenderGraph(row, column, overlay, mode);
    if (image.isNull()) {
        if (error) *error = QStringLiteral("no memory for the picture");
        return false;
    }
    return WritePicturePng(image, path, error);
}

namespace {

// Rows painted and written at a time: a band of a tile, not the tile, is
// held per thread.
constexpr int kBandRows = 256;

// One a core the process may run on (Qt counts its affinity), at most 4:
// the calling thread only waits and tests the cancel.
int PictureThreads() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

}  // namespace

bool function_call_view::WritePagePicture(int row, int column, const QString& path, const std::vector<PageItem>& items,
                                          const std::vector<std::uint64_t>& overlay, int mode, QImage& band,
                                          PngRowWriter& png, const std::function<bool()>& keep, QString* error) {
    const QSize page = PageSize(mode);
    // Only what meets the page is looked at again for each band.
    std::vector<PageItem> met;
    const QRect kept = PageRowsKept(row, column, 0, page.height(), mode);
    for (const PageItem& i : items)
        if (kept.intersects(i.box)) met.push_back(i);
    PictureFile picture(path);
    if (!picture.IsOpen(error)) return false;
    QIODevice& file = picture.Device();
    if (met.empty() && overlay.empty()) {
        // Nothing drawn: the white picture of this size, encoded once.
        const QByteArray white = WhitePicturePng(page);
        if (white.isEmpty()) {
            if (error) *error = QStringLiteral("no memory for the picture");
            return false;
        }
        if (file.write(white) == white.size()) return !keep() || picture.Commit(error);
        if (error) *error = file.errorString();
        return false;
    }
    if (band.width() != page.width()) band = NewPagePicture(QSize(page.width(), std::min(kBandRows, page.height())));
    // A page is painted over its opaque background: stored as RGB.
    bool ok = !band.isNull() && png.Begin(file, page, true);
    for (int top = 0; ok && top < page.height(); top += band.height()) {
        const int count = std::min(band.height(), page.height() - top);
        PaintPageRows(band, top, row, column, met, overlay, mode);
        ok = png.AddRows(band, count);
    }
    ok = ok && png.End();
    if (ok) return !keep() || picture.Commit(error);
    if (error)
        *error = band.isNull() ? QStringLiteral("no memory for the picture")
                 : picture.Failed() ? file.errorString()
                                    : png.Error();
    return false;
}

int function_call_view::WritePagePictures(const std::function<bool()>& cancelled,
                                          const std::vector<std::uint64_t>& overlay, const QString& base, int mode) {
    struct Page {
        int row, column;
        QString name, error;
        bool failed = false;
    };
    std::vector<Page> pages;
    for (int c = 0; c < m_nTilesX; ++c)
        for (int r = 0; r < m_nTilesY; ++r) pages.push_back({r, c, TilePictureName(base, r, c), {}});
    if (pages.empty()) return 0;
    const std::vector<PageItem> items = CollectPageItems();
    // After the first, the pictures with the most line length go first, so
    // that no thread is left alone with a crowded one at the end.
    if (pages.size() > 2) {
        const QSize size = PageSize(mode);
        std::vector<std::pair<std::int64_t, std::size_t>> order;
        for (std::size_t k = 1; k < pages.size(); ++k) {
            const QRect kept = PageRowsKept(pages[k].row, pages[k].column, 0, size.height(), mode);
            std::int64_t cost = 0;
            for (const PageItem& i : items) {
                const QRect in = kept.intersected(i.box);
                if (!in.isEmpty()) cost += i.edge ? std::max(in.width(), in.height()) : 200;
            }
            order.push_back({-cost, k});
        }
        std::stable_sort(order.begin(), order.end());
        std::vector<Page> sorted{pages[0]};
        for (const auto& [cost, k] : order) sorted.push_back(pages[k]);
        pages.swap(sorted);
    }
    // A cancel before the first picture is done leaves exactly that one:
    // the others are drawn beside it from the start, but each is put under
    // its name only once the first is done and no cancel came.
    enum class Gate { Waiting, Open, Shut };
    Gate gate = Gate::Waiting;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable changed;
    std::size_t finished = 0;
    bool firstDone = false;
    auto keep = [&](std::size_t k) {
        if (k == 0) return true;
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return gate != Gate::Waiting; });
        return gate == Gate::Open;
    };
    auto write = [&](std::size_t k, QImage& band, PngRowWriter& png) {
        Page& page = pages[k];
        try {
            page.failed = !WritePagePicture(page.row, page.column, page.name, items, overlay, mode, band, png,
                                            [&] { return keep(k); }, &page.error);
        } catch (const std::bad_alloc&) {
            page.failed = true;
            page.error = QStringLiteral("no memory for the picture");
        }
    };
    auto report = [&] {
        // In the grid's order, column by column, whatever order they were drawn in.
        std::vector<const Page*> failed;
        for (const Page& p : pages)
            if (p.failed) failed.push_back(&p);
        std::sort(failed.begin(), failed.end(), [](const Page* a, const Page* b) {
            return std::make_pair(a->column, a->row) < std::make_pair(b->column, b->row);
        });
        for (const Page* f : failed) {
            const Page& p = *f;
            // A batch ends with 255 on it, naming the picture and the cause.
            if (IsUnattended())
                RefuseBatchReport(QStringLiteral("batch: call graph picture %1 not written: %2")
                                      .arg(QDir::toNativeSeparators(p.name), p.error));
            else
                SendOutputMessageList(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(p.name), p.error), 1);
        }
    };
    // Each thread with its own band and encoder, the first picture taken
    // first; the cancel is tested here after every picture.
    const int threads = std::min<int>(PictureThreads(), static_cast<int>(pages.size()));
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            QImage band;
            PngRowWriter png;
            for (std::size_t k; !stop && (k = next++) < pages.size();) {
                write(k, band, png);
                std::lock_guard<std::mutex> hold(lock);
                ++finished;
                firstDone = firstDone || k == 0;
                changed.notify_all();
            }
        });
    bool wasCancelled = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        while (finished < pages.size()) {
            const std::size_t seen = finished;
            changed.wait_for(hold, std::chrono::milliseconds(50), [&] { return finished != seen; });
            if (finished == seen || (gate == Gate::Waiting && !firstDone)) continue;
            hold.unlock();
            wasCancelled = cancelled && cancelled();
            hold.lock();
            if (gate == Gate::Waiting) {
                gate = wasCancelled ? Gate::Shut : Gate::Open;
                changed.notify_all();
            }
            if (wasCancelled) {
                stop = true;
                break;
            }
        }
        // Every picture done before the gate was opened (one page, or the
        // others failed before their end): the cancel is tested once.
        if (gate == Gate::Waiting) {
            hold.unlock();
            wasCancelled = cancelled && cancelled();
            hold.lock();
            gate = wasCancelled ? Gate::Shut : Gate::Open;
            changed.notify_all();
        }
    }
    for (std::thread& w : workers) w.join();
    report();
    return wasCancelled ? 1 : 0;
}

int function_call_view::WriteTilePictures(ZepEvent* cancel, const std::vector<std::uint64_t>& overlay,
                                          const QString& base, int pathIndex) {
    auto cancelled = [&] { return cancel && cancel->IsSignalledNow(); };
    if (!m_bNoPictures && WritePagePictures(cancelled, overlay, base, 0)) return 1;
    if (cancelled()) return 1;
    if (stackPathWindow) {
        StackPathReportParam p;
        p.kind = m_nStackPathReportKind;
        p.pathIndex = pathIndex;
        p.rows = m_nTilesY;
        p.columns = m_nTilesX;
        p.folder = QFileInfo(base).path();
        p.noPictures = m_bNoPictures;
        if (!stackPathWindow->PicturesWritten(p)) return 2;
    }
    return 0;
}

unsigned function_call_view::ThreadEntry_Report(ProgressThreadContext* context) {
    ZepEvent* cancel = context ? context->stopEvent : nullptr;
    auto cancelled = [&] { return cancel && cancel->IsSignalledNow(); };
    const QString base = QDir(m_strReportFolder).filePath(QStringLiteral("Quarrin_Report.png"));
    const TileGrid grid = ComputeTileGrid(m_fGraphWidth, m_fGraphHeight, m_nPictureMode);
    m_nTilesX = grid.columns;
    m_nTilesY = grid.rows;
    if (WritePagePictures(cancelled, {}, base, m_nPictureMode)) return 1;
    if (cancelled()) return 1;
    if (m_pReportPane && m_reportPaneParam) {
        m_reportPaneParam->imageRows = m_nTilesY;
        m_reportPaneParam->imageColumns = m_nTilesX;
        if (!m_pReportPane->WriteFullReport(*m_reportPaneParam, cancelled)) return 1;
    }
    if (context && context->dialog) PostZepMessage(context->dialog, WM_PROGRESSDLG_END, 1, 0);
    return 0;
}

unsigned function_call_view::ThreadEntry_ReportStackPath(ProgressThreadContext* context) {
    auto end = [&](std::uintptr_t code) {
        if (context && context->dialog) PostZepMessage(context->dialog, WM_PROGRESSDLG_END, code, 0);
    };
    if (!stackPathWindow) {
        // Nothing would end the dialog otherwise.
        SendOutputMessageList(QStringLiteral("[function_call_view] ThreadEntry_ReportStackPath: no stack path window"), 3);
        end(3);
        return 1;
    }
    ZepEvent* cancel = context ? context->stopEvent : nullptr;
    const QString base = QDir(m_strStackPathReportFolder).filePath(QStringLiteral("Quarrin_Report.png"));
    const TileGrid grid = ComputeTileGrid(m_fGraphWidth, m_fGraphHeight, 0);
    m_nTilesX = grid.columns;
    m_nTilesY = grid.rows;
    const std::vector<std::vector<std::uint64_t>> paths = stackPathWindow->StackPaths();
    const int current = stackPathWindow->CurrentPath();
    if (m_nStackPathReportKind == 2) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const QString folder = QDir(m_strStackPathReportFolder).filePath(QStringLiteral("No_%1").arg(i + 1));
            // A folder left by an earlier report is used again.
            if (!QDir().mkpath(folder)) {
                SendOutputMessageList(LoadTermString(61315), 1);
                return 1;
            }
            if (const int r = WriteTilePictures(cancel, paths[i], QDir(folder).filePath(QStringLiteral("Quarrin_Report.png")),
                                                static_cast<int>(i))) {
                // A page not written fails the run; the dialog closes as after a failure.
                if (r == 2) end(3);
                return 1;
            }
        }
    } else {
        std::vector<std::uint64_t> overlay;
        if (m_nStackPathReportKind == 1 && current >= 0 && current < static_cast<int>(paths.size())) overlay = paths[current];
        if (const int r = WriteTilePictures(cancel, overlay, base, current)) {
            if (r == 2) end(3);
            return 1;
        }
    }
    end(1);
    return 0;
}
