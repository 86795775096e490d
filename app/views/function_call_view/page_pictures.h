// The report pictures of one tile grid of the call graph view, drawn on a
// few threads of their own from the moment the run is made. What each
// writes goes under its name only as the report decides when it takes the
// run (Finish): the first at once, the others once the first is done and no
// cancel came. A run dropped before that (or what a cancel leaves undecided)
// puts nothing under its name.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "views/kits/graph/render.h"

class function_call_view;
class PictureFile;

class PagePictureRun {
public:
    // The grid is the view's m_nTilesX x m_nTilesY; the view must keep the
    // graph and its drawing settings as they are while the run draws.
    PagePictureRun(function_call_view& view, std::vector<std::uint64_t> overlay, QString base, int mode);
    // Stops after the bands being drawn and removes what is not under its name.
    ~PagePictureRun();
    PagePictureRun(const PagePictureRun&) = delete;
    PagePictureRun& operator=(const PagePictureRun&) = delete;

    // Takes the pictures and waits for them; `cancelled` is tested once the
    // first is done and then after every picture. True when cancelled.
    bool Finish(const std::function<bool()>& cancelled);
    // The pictures that failed, with their reasons, in the grid's order
    // (column by column): to the batch's refusals or the output pane.
    void ReportFailures() const;

    const QString& Base() const { return base_; }
    int Mode() const { return mode_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }

private:
    struct Page {
        int row = 0, column = 0;
        QString name, error;
        bool failed = false;
        bool drawn = false;
        // Written, not yet under its name.
        std::unique_ptr<PictureFile> file;
        // Being flushed to the disk / flushed, ahead of taking its name.
        bool flushing = false, flushed = false;
    };
    enum class Gate { Waiting, Open, Shut };

    void Draw();
    // Flushes each picture written to the disk as it comes, so that taking
    // them is mostly renames: flushes done one after another when the
    // report came had fallen behind the drawing.
    void FlushWritten();
    void JoinThreads();
    // Puts what the gate lets through under its name, and drops what it shuts out.
    void Settle(std::unique_lock<std::mutex>& hold);

    function_call_view& view_;
    const std::vector<std::uint64_t> overlay_;
    const QString base_;
    const int mode_;
    const int columns_, rows_;
    std::vector<Page> pages_;
    std::vector<PageItem> items_;
    std::vector<std::thread> threads_;
    std::thread flusher_;
    std::atomic<std::size_t> next_{0};
    // No new picture is begun / the one being drawn is left after its band.
    std::atomic<bool> stop_{false}, drop_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t drawn_ = 0;
    bool taken_ = false;
    Gate gate_ = Gate::Waiting;
};
