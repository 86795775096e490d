// The exclusion list dialog holding the 100k functions of the generated
// program, and the manual-link dialog listing its candidates, offscreen at
// 1920 x 1080: first paint, median one-page scroll step, and a search over
// all rows. Peer: a QTableView over a QStandardItemModel of the same rows,
// painted and scrolled alike. Targets: first paint <= 1 s, a scroll step
// <= 16 ms, a search of all rows <= 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>

#include <memory>
#include <vector>

#include "bench/tool_run.h"
#include "core/zep_state_machine.h"
#include "views/partial_graphs/graphdialogs/delete_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/delete_node_rows.h"
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

// Times two dialogs over one generated program, with each figure taken inside the benchmark body
// and handed out as a counter. Both benchmarks start the application, reopen the shared program
// through OpenBuild and end with an error when its input file is not available. The exclusion list
// is filled before its dialog is built, and the peer table copies its texts from that dialog while
// it is still alive. FirstPaint and ScrollStep serve dialog and peer alike, so both go through the
// same steps.
QApplication* App() {
    // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so all
    // three must outlast this call.
    static int argc = 1;
    static char name[] = "bench_graph_dialogs";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        // Has to be set before the constructor below, which picks the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return static_cast<QApplication*>(qApp);
}

bool OpenBuild() {
    // Looked up once per process: the second benchmark reuses the path, and an empty result stays
    // a failure for it too.
    static std::string one = CachedBenchInput(QUARRIN_BENCH_CACHE, "gen-100k.elf",
                                              QUARRIN_SOURCE_DIR "/bench/inputs/gen-100k-functions.sh");
    if (one.empty()) return false;
    ZpRegisterStandardReaders();
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    // The program object is shared, so what an earlier benchmark opened is closed first.
    b1.Close();
    b1.Open(one);
    b1.StartAnalysis(false);
    ProjectMode = ZEP_MODE_ANALYZE;
    return true;
}

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double ScrollStep(QAbstractItemView* view, int steps) {
    std::vector<double> times;
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer t;
        t.start();
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // Grabbing paints the viewport before it returns, so the step's time holds the repaint and
        // not just the move of the scroll bar. With the bar at its end, further steps time a
        // repaint of the same page.
        view->viewport()->grab();
        times.push_back(Ms(t));
    }
    return MedianAfterWarmUp(times);
}

template <class Widget>
double FirstPaint(Widget& w) {
    QElapsedTimer t;
    t.start();
    w.resize(1920, 1080);
    w.show();
    // Delivers the events that resize and show have queued, so their cost falls inside the
    // measured time. The widget's constructor ran before the timer and is not counted.
    QCoreApplication::processEvents();
    w.grab();
    return Ms(t);
}

void BM_ExclusionList100k(benchmark::State& state) {
    App();
    if (!OpenBuild()) {
        state.SkipWithError("no generated program");
        return;
    }
    std::vector<DeleteNodeItem> items;
    for (const ZpSymNode& f : *ZPManager::Instance().Analysed().GetNFunctions()) items.push_back({f.nameId, f.m_Id});
    TheDeleteNodeList().Clear();
    AddDeleteNodeItems(items, nullptr, nullptr);
    for (auto _ : state) {
        CDeleteNodeListDlg dialog(ZEP_MODE_ANALYZE);
        const double paint = FirstPaint(dialog);
        const double scroll = ScrollStep(dialog.List(), 100);

        // The peer: the same texts, held by a standard model.
        QStandardItemModel model(int(items.size()), 2);
        // Filled before the peer's FirstPaint starts its timer, so building the items is in no
        // counter.
        for (int r = 0; r < int(items.size()); ++r) {
            const DeleteNodeRowTexts t = dialog.Model()->RowTexts(r);
            model.setItem(r, 0, new QStandardItem(t.name));
            model.setItem(r, 1, new QStandardItem(t.class1));
        }
        QTableView peer;
        peer.setModel(&model);
        const double peerPaint = FirstPaint(peer);
        const double peerScroll = ScrollStep(&peer, 100);

        state.counters["rows"] = double(items.size());
        state.counters["first_paint_ms"] = paint;
        state.counters["scroll_step_ms"] = scroll;
        state.counters["peer_first_paint_ms"] = peerPaint;
        state.counters["peer_scroll_step_ms"] = peerScroll;
    }
    TheDeleteNodeList().Clear();
}

void BM_ManualLinks100k(benchmark::State& state) {
    App();
    if (!OpenBuild()) {
        state.SkipWithError("no generated program");
        return;
    }
    for (auto _ : state) {
        CUFuncVal_dlg dialog;
        const double paint = FirstPaint(dialog);
        QStringList rows;
        for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i) rows << dialog.List()->topLevelItem(i)->text(0);
        // Every function name too, for a search as long as the largest list.
        QStringList names;
        // The search runs over these names and not over the dialog's rows, so "candidates" below
        // does not give the number of texts searched.
        for (const ZpSymNode& f : *ZPManager::Instance().Analysed().GetNFunctions()) names << NameIdText(f.nameId);
        QElapsedTimer t;
        t.start();
        FindUndetectedRow(names, -1, true, QStringLiteral("no such name"), false, false);
        const double search = Ms(t);
        t.restart();
        FindUndetectedRow(names, -1, true, QStringLiteral("*no such*"), false, true);
        const double wildcard = Ms(t);
        state.counters["candidates"] = double(rows.size());
        state.counters["first_paint_ms"] = paint;
        state.counters["scroll_step_ms"] = ScrollStep(dialog.List(), 50);
        state.counters["search_100k_ms"] = search;
        state.counters["wildcard_search_100k_ms"] = wildcard;
    }
}

}  // namespace

// One iteration, as the body does its own repeats. The time the library reports also covers
// building the dialog and the peer; the counters hold the figures to compare.
BENCHMARK(BM_ExclusionList100k)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManualLinks100k)->Iterations(1)->Unit(benchmark::kMillisecond);
