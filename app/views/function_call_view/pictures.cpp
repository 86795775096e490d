#include "views/kits/graph/pictures.h"

#include "views/function_call_view/function_call_view.h"
#include "views/function_call_view/page_pictures.h"
#include "views/kits/panes/graph_links.h"
#include "framework/picture/picture_png.h"
#include "views/kits/graph/render.h"
#include "views/kits/graph/render_parts.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/impact_walks.h"

#include "controls/progress_dialog.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "core/zep_output.h"
#include "core/frame_services.h"
#include "framework/message_box.h"
#include "platform/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <bit>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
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
// the thread that takes the pictures only waits, tests the cancel and puts
// them under their names (the flush to the disk), off the drawing threads.
int PictureThreads() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

}  // namespace

bool function_call_view::WritePagePicture(int row, int column, PictureFile& picture, const std::vector<PageItem>& items,
                                          const std::vector<std::uint64_t>& overlay, int mode, QImage& band,
                                          PngRowWriter& png, const std::function<bool()>& dropped, QString* error) {
    const QSize page = PageSize(mode);
    // Only what meets the page is looked at again for each band.
    std::vector<PageItem> met;
    const QRect kept = PageRowsKept(row, column, 0, page.height(), mode);
    for (const PageItem& i : items)
        if (kept.intersects(i.box)) met.push_back(i);
    if (!picture.IsOpen(error)) return false;
    QIODevice& file = picture.Device();
    if (met.empty() && overlay.empty()) {
        // Nothing drawn: the white picture of this size, encoded once.
        const QByteArray white = WhitePicturePng(page);
        if (white.isEmpty()) {
            if (error) *error = QStringLiteral("no memory for the picture");
            return false;
        }
        if (file.write(white) == white.size()) return true;
        if (error) *error = file.errorString();
        return false;
    }
    if (band.width() != page.width()) band = NewPagePicture(QSize(page.width(), std::min(kBandRows, page.height())));
    // A page is painted over its opaque background: stored as RGB.
    bool ok = !band.isNull() && png.Begin(file, page, true);
    // The encoder leaves the rows it read in the background colour, for the
    // next band of the page; a page's first band is filled anew.
    const QRgb background = qPremultiply(graph_render::kBackground.rgba());
    bool filled = false;
    for (int top = 0; ok && top < page.height(); top += band.height()) {
        if (dropped && dropped()) return false;
        const int count = std::min(band.height(), page.height() - top);
        {
            std::optional<NameTextGate::Reading> reading;
            if (m_table) reading.emplace(m_table->nameTexts);
            PaintPageRows(band, top, row, column, met, overlay, mode, count, filled);
        }
        ok = png.AddRowsAndFill(band, count, background);
        filled = count == band.height();
    }
    ok = ok && png.End();
    if (ok) return true;
    if (error)
        *error = band.isNull() ? QStringLiteral("no memory for the picture")
                 : picture.Failed() ? file.errorString()
                                    : png.Error();
    return false;
}

PagePictureRun::PagePictureRun(function_call_view& view, std::vector<std::uint64_t> overlay, QString base, int mode)
    : view_(view), overlay_(std::move(overlay)), base_(std::move(base)), mode_(mode), columns_(view.m_nTilesX),
      rows_(view.m_nTilesY) {
    for (int c = 0; c < columns_; ++c)
        for (int r = 0; r < rows_; ++r) {
            Page page;
            page.row = r;
            page.column = c;
            page.name = TilePictureName(base_, r, c);
            pages_.push_back(std::move(page));
        }
    if (pages_.empty()) return;
    items_ = view_.CollectPageItems();
    // After the first, the pictures with the most line length go first, so
    // that no thread is left alone with a crowded one at the end.
    if (pages_.size() > 2) {
        const QSize size = view_.PageSize(mode_);
        std::vector<std::pair<std::int64_t, std::size_t>> order;
        for (std::size_t k = 1; k < pages_.size(); ++k) {
            const QRect kept = view_.PageRowsKept(pages_[k].row, pages_[k].column, 0, size.height(), mode_);
            std::int64_t cost = 0;
            for (const PageItem& i : items_) {
                const QRect in = kept.intersected(i.box);
                if (!in.isEmpty()) cost += i.edge ? std::max(in.width(), in.height()) : 200;
            }
            order.push_back({-cost, k});
        }
        std::stable_sort(order.begin(), order.end());
        std::vector<Page> sorted;
        sorted.push_back(std::move(pages_[0]));
        for (const auto& [cost, k] : order) sorted.push_back(std::move(pages_[k]));
        pages_.swap(sorted);
    }
    const int threads = std::min<int>(PictureThreads(), static_cast<int>(pages_.size()));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Draw(); });
    try {
        flusher_ = std::thread([this] { FlushWritten(); });
    } catch (const std::system_error&) {
        // No thread: each picture is flushed as it takes its name.
    }
}

PagePictureRun::~PagePictureRun() {
    stop_ = true;
    drop_ = true;
    JoinThreads();
}

void PagePictureRun::JoinThreads() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    {
        // The flusher waits for pictures that no stopped thread will write.
        std::lock_guard<std::mutex> hold(lock_);
        changed_.notify_all();
    }
    if (flusher_.joinable()) flusher_.join();
}

void PagePictureRun::FlushWritten() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        Page* next = nullptr;
        for (Page& page : pages_)
            if (page.file && !page.flushed) {
                next = &page;
                break;
            }
        if (!next) {
            if (drawn_ == pages_.size()) return;
            changed_.wait(hold);
            continue;
        }
        // Settle leaves a page alone while it is flushed here.
        next->flushing = true;
        PictureFile* file = next->file.get();
        hold.unlock();
        file->Flush();
        hold.lock();
        next->flushing = false;
        next->flushed = true;
        changed_.notify_all();
    }
}

void PagePictureRun::Draw() {
    // Each thread with its own band and encoder; a picture is only written
    // here, and put under its name by whoever takes the run.
    QImage band;
    PngRowWriter png;
    for (std::size_t k; !stop_ && (k = next_++) < pages_.size();) {
        Page& page = pages_[k];
        std::unique_ptr<PictureFile> file;
        QString error;
        bool ok = false;
        try {
            file = std::make_unique<PictureFile>(page.name);
            ok = view_.WritePagePicture(page.row, page.column, *file, items_, overlay_, mode_, band, png,
                                        [this] { return drop_.load(); }, &error);
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("no memory for the picture");
        }
        if (!ok) file.reset();
        std::lock_guard<std::mutex> hold(lock_);
        if (ok) {
            page.file = std::move(file);
        } else {
            page.failed = true;
            page.error = error;
        }
        page.drawn = true;
        ++drawn_;
        changed_.notify_all();
    }
}

void PagePictureRun::Settle(std::unique_lock<std::mutex>& hold) {
    for (std::size_t k = 0; k < pages_.size(); ++k) {
        Page& page = pages_[k];
        if (!page.file || page.flushing || (k != 0 && gate_ == Gate::Waiting)) continue;
        std::unique_ptr<PictureFile> file = std::move(page.file);
        const bool keep = k == 0 || gate_ == Gate::Open;
        hold.unlock();
        QString error;
        const bool ok = !keep || file->Commit(&error);
        file.reset();
        hold.lock();
        if (!ok) {
            page.failed = true;
            page.error = error;
        }
    }
}

bool PagePictureRun::Finish(const std::function<bool()>& cancelled) {
    if (pages_.empty()) return false;
    // A cancel before the first picture is done leaves exactly that one:
    // the others are drawn beside it from the start, but each is put under
    // its name only once the first is done and no cancel came.
    bool wasCancelled = false;
    // Each picture is on the disk before it takes its name; the folder,
    // with every name, once they all have theirs.
    platform::FolderSyncBatch folderSync;
    std::unique_lock<std::mutex> hold(lock_);
    std::size_t seen = 0;
    for (;;) {
        Settle(hold);
        if (drawn_ == pages_.size()) break;
        if (drawn_ == seen) {
            changed_.wait_for(hold, std::chrono::milliseconds(50), [&] { return drawn_ != seen; });
            continue;
        }
        seen = drawn_;
        if (gate_ == Gate::Waiting && !pages_[0].drawn) continue;
        hold.unlock();
        wasCancelled = cancelled && cancelled();
        hold.lock();
        if (gate_ == Gate::Waiting) gate_ = wasCancelled ? Gate::Shut : Gate::Open;
        if (wasCancelled) {
            stop_ = true;
            break;
        }
    }
    // Every picture done before the gate was opened (one page, or the
    // others failed before their end): the cancel is tested once.
    if (gate_ == Gate::Waiting) {
        hold.unlock();
        wasCancelled = cancelled && cancelled();
        hold.lock();
        gate_ = wasCancelled ? Gate::Shut : Gate::Open;
    }
    hold.unlock();
    JoinThreads();
    hold.lock();
    Settle(hold);
    return wasCancelled;
}

void PagePictureRun::ReportFailures() const {
    // In the grid's order, column by column, whatever order they were drawn in.
    std::vector<const Page*> failed;
    for (const Page& p : pages_)
        if (p.failed) failed.push_back(&p);
    std::sort(failed.begin(), failed.end(), [](const Page* a, const Page* b) {
        return std::make_pair(a->column, a->row) < std::make_pair(b->column, b->row);
    });
    for (const Page* p : failed) {
        // A batch ends with 255 on it, naming the picture and the cause.
        if (IsUnattended())
            RefuseBatchReport(QStringLiteral("batch: call graph picture %1 not written: %2")
                                  .arg(QDir::toNativeSeparators(p->name), p->error));
        else
            SendOutputMessageList(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(p->name), p->error), 1);
    }
}

int function_call_view::WritePagePictures(const std::function<bool()>& cancelled,
                                          const std::vector<std::uint64_t>& overlay, const QString& base, int mode) {
    PagePictureRun run(*this, overlay, base, mode);
    const bool wasCancelled = run.Finish(cancelled);
    run.ReportFailures();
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

void function_call_view::StartReportPicturesEarly(const QString& folder) {
    // Only a graph laid out and shown as the report will show it: no layout
    // under way, and nothing that marks the graph after this.
    if (folder.isEmpty() || !m_bMainView || !graphPresent || !m_strLayoutFailure.isEmpty() || m_earlyPictures) return;
    // The batch makes the folder after the open; a folder that cannot be
    // made now is its to report.
    if (!QDir().mkpath(folder)) return;
    const TileGrid grid = ComputeTileGrid(m_fGraphWidth, m_fGraphHeight, 0);
    m_nTilesX = grid.columns;
    m_nTilesY = grid.rows;
    m_earlyPicturesState = PictureStateKey();
    m_earlyPictures = std::make_unique<PagePictureRun>(*this, std::vector<std::uint64_t>{},
                                                       QDir(folder).filePath(QStringLiteral("Quarrin_Report.png")), 0);
}

void function_call_view::DropEarlyReportPictures() { m_earlyPictures.reset(); }

std::uint64_t function_call_view::PictureStateKey() {
    std::uint64_t key = 14695981039346656037ull;
    auto mix = [&key](std::uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8) key = (key ^ (v & 0xFF)) * 1099511628211ull;
    };
    auto mixFloat = [&mix](float f) { mix(std::bit_cast<std::uint32_t>(f)); };
    mix(graphPresent);
    mix(hideVariables);
    mix(m_bMainView);
    mix(static_cast<std::uint64_t>(ProjectMode.load()));
    mix(static_cast<std::uint64_t>(m_nTilesX) << 32 | static_cast<std::uint32_t>(m_nTilesY));
    for (float f : {m_fGraphWidth, m_fGraphHeight, m_fLineWidth, m_fHiddenOpacity}) mixFloat(f);
    for (const GraphColor* table : {g_nodeFrameColors, g_nodeFillColors})
        for (int i = 0; i < kNodeColorCount; ++i)
            for (float f : {table[i].r, table[i].g, table[i].b, table[i].a}) mixFloat(f);
    for (int i = 0; i < kLineColorCount; ++i)
        for (float f : {g_lineColors[i].r, g_lineColors[i].g, g_lineColors[i].b, g_lineColors[i].a}) mixFloat(f);
    if (const CGraphAttribute* g = GetGraphAttribute()) {
        for (const auto& [k, n] : g->nodes) {
            mix(k);
            mix(static_cast<std::uint32_t>(n->x) | std::uint64_t(static_cast<std::uint32_t>(n->y)) << 32);
            mix(static_cast<std::uint32_t>(n->width) | std::uint64_t(static_cast<std::uint32_t>(n->height)) << 32);
            mix(n->flags | std::uint64_t(static_cast<std::uint32_t>(n->kind)) << 32);
            mix(n->nameId);
            mix(n->shortName);
            mix(n->symbolId1);
            mix(n->symbolId2);
        }
        for (const auto& [k, list] : g->edges)
            for (const auto& e : list->edges) {
                mix(e->source);
                mix(e->target);
                mix(e->kinds | std::uint64_t(e->flags) << 32);
                for (const GraphPoint& b : e->bends)
                    mix(static_cast<std::uint32_t>(b.x) | std::uint64_t(static_cast<std::uint32_t>(b.y)) << 32);
            }
    }
    return key;
}

unsigned function_call_view::ThreadEntry_Report(ProgressThreadContext* context) {
    ZepEvent* cancel = context ? context->stopEvent : nullptr;
    auto cancelled = [&] { return cancel && cancel->IsSignalledNow(); };
    const QString base = QDir(m_strReportFolder).filePath(QStringLiteral("Quarrin_Report.png"));
    const TileGrid grid = ComputeTileGrid(m_fGraphWidth, m_fGraphHeight, m_nPictureMode);
    // The pictures a batch began once the graph was laid out, when they are
    // this report's.
    std::unique_ptr<PagePictureRun> run = std::move(m_earlyPictures);
    if (run && (run->Base() != base || run->Mode() != m_nPictureMode || run->Columns() != grid.columns ||
                run->Rows() != grid.rows))
        run.reset();
    if (!run) {
        m_nTilesX = grid.columns;
        m_nTilesY = grid.rows;
        run = std::make_unique<PagePictureRun>(*this, std::vector<std::uint64_t>{}, base, m_nPictureMode);
    }
    // The page's rows are read while the pictures are drawn; it is written
    // only once they are done and no cancel came.
    if (m_pReportPane && m_reportPaneParam) {
        m_reportPaneParam->imageRows = m_nTilesY;
        m_reportPaneParam->imageColumns = m_nTilesX;
        m_pReportPane->PrepareFullReport(*m_reportPaneParam);
    }
    const bool wasCancelled = run->Finish(cancelled);
    run->ReportFailures();
    run.reset();
    if (wasCancelled || cancelled()) return 1;
    if (m_pReportPane && m_reportPaneParam) {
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
