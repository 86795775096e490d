// The common list view over the 100k functions of one build, and over two
// such builds with every 100th function changed, offscreen at 1920 x 1080:
// collect, fill and first paint, 200 one-page scroll steps and a CSV export,
// each the median of a few runs, printed with the machine's load.
// The function list is timed alike and printed beside the base view's times.
// Peer: a QTreeView over a QStandardItemModel of the same rows and texts,
// filled and scrolled alike. Targets: first paint <= 1 s, a scroll step
// <= 16 ms, fill <= 1.0 x the peer's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/tool_run.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "core/zep_state_machine.h"
#include "views/lists/function_view.h"
#include "views/kits/lists/list_export.h"
#include "views/kits/lists/list_rows.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

using namespace treelist;

// Times a minimal list view, the product's function list and a standard Qt tree over the same
// generated builds. OpenBuilds loads one build or a pair and sets the project mode; each run then
// makes a fresh view, shows it, collects the rows, rebuilds the list, paints and scrolls. Run also
// exports a CSV and fills the peer from the view's collected rows. It leaves its medians in
// BaseTimes, which RunFunctionList prints beside its own, so the base benchmarks go first.
QApplication* App() {
    static int argc = 1;
    static char name[] = "bench_list_view";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return static_cast<QApplication*>(qApp);
}

const ListColumnTable& Columns() {
    // Static because each view keeps a pointer to it. The three columns stand in the order in
    // which GetRowText writes them: name, size, address.
    static const ListColumnTable table{1, {{0, 9019, 0, 240}, {0, 240, 0, 90}, {0, 238, 0, 120}}};
    return table;
}

QString Name(const ZpSymNode* s) {
    // A missing symbol and an id without text both end as an empty string, so callers need no
    // check of their own.
    const char* t = s ? CZpProgram::IdToStr(s->nameId) : nullptr;
    return t ? QString::fromUtf8(t) : QString();
}

// Hexadecimal without padding: address 4096 gives 0x1000, and a null symbol gives an empty text.
QString Address(const ZpSymNode* s) { return s ? QStringLiteral("0x%1").arg(s->address, 0, 16) : QString(); }

// The functions of a build, one level.
class FunctionsView : public ZEPCListView {
public:
    FunctionsView() : ZEPCListView(33291, 0, QStringLiteral("Bench"), 0) { m_columnTable = &Columns(); }
    // Called here and not left to a base destructor, because by then virtual calls would no longer
    // reach this class's overrides.
    ~FunctionsView() override { Unregister(); }
    int OnOptionUpdate(const ZepOptionKey&) override { return 0; }
    bool OnListNotify(ZEPNotifyID, std::any&) override { return false; }
    const ZpArray<ZpSymNode>* GetSymbolList(CZpProgram& program, int level, const ZpSymNode*) override {
        // Null below level 0 gives the rows no children, which keeps the list flat.
        return level == 0 ? program.GetNFunctionsNameIdUnique(0) : nullptr;
    }
    bool IsPairChanged(const SymbolPair& pair, tag_TreeDataCommon&) override { return pair.IsDifferent(); }
    void CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) override {
        for (const auto& [kind, c] : KindCounters()) {
            // Adds up all kinds under one key, the same number the first column carries. Counters
            // of (3, 4) and (5, 6) give (8, 10), the first figure and the second summed apart.
            counts[9019].first += std::int64_t(c.first);
            counts[9019].second += std::int64_t(c.second);
        }
    }
    void GetRowText(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program,
                    QString& text, bool, bool textMode, bool) override {
        // The side is chosen by comparing addresses with the analysed program; any other program
        // reads the row's other symbol. That symbol can be null, and the row then shows an empty
        // name, size 0 and an empty address.
        const ZpSymNode* s = row.GetSymbol(&program == &ZPManager::Instance().Analysed());
        // Text mode only fills the string and returns; the pane is left untouched.
        if (textMode) {
            text = JoinListFields({{Name(s), true}, {QString::number(s ? s->size : 0)}, {Address(s)}});
            return;
        }
        // Named variables, since the calls below take raw pointers into these strings and a
        // temporary would be gone by then.
        const std::u16string name = Name(s).toStdU16String(), size = QString::number(s ? s->size : 0).toStdU16String(),
                             address = Address(s).toStdU16String();
        pane.SetItem(item, 0, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, name.c_str(), ZK_FNC, ZK_FNC, 0, 0, 0);
        pane.SetItemText(item, size.c_str(), 1);
        pane.SetItemText(item, address.c_str(), 2);
    }
    void GetNameText(HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program, QString& text, bool textMode,
                     bool) override {
        const ZpSymNode* s = row.GetSymbol(&program == &ZPManager::Instance().Analysed());
        if (textMode) {
            text = JoinListFields({{Name(s), true}});
            return;
        }
        const std::u16string name = Name(s).toStdU16String();
        // Writes the first column only, and into the left pane whatever the program passed in;
        // GetRowText writes to the pane it is given.
        LeftPane().SetItem(item, 0, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, name.c_str(), ZK_FNC, ZK_FNC, 0, 0,
                           0);
    }
    // Only the null pointer is tested, not the item it points to.
    bool AcceptRow(const HTREEITEM* parent, const tag_TreeDataCommon&) override { return parent != nullptr; }
};

bool OpenBuilds(bool pair) {
    static std::string one = CachedBenchInput(QUARRIN_BENCH_CACHE, "gen-100k.elf",
                                              QUARRIN_SOURCE_DIR "/bench/inputs/gen-100k-functions.sh");
    if (one.empty()) return false;
    ZpRegisterStandardReaders();
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    // The comparison build was opened with the analysed one as its partner, so it is closed first,
    // while that partner is still open.
    b2.Close();
    b1.Close();
    b1.Open(one);
    b1.StartAnalysis(false);
    // Set before the early return, so a single build is shown in analysis mode even after a pair
    // was open. If the second input is missing, the mode also stays here.
    ProjectMode = ZEP_MODE_ANALYZE;
    if (!pair) return true;
    // Initialised when a pair is first asked for, so the single-build benchmarks never need the
    // changed program.
    static std::string two = CachedBenchInput(QUARRIN_BENCH_CACHE, "gen-100k-changed.elf",
                                              QUARRIN_SOURCE_DIR "/bench/inputs/gen-100k-functions-changed.sh");
    if (two.empty()) return false;
    CZpParam param;
    // The second build is tied to the first, which therefore has to be opened and analysed
    // already.
    param.partner = &b1;
    b2.Open(two, &param);
    b2.StartAnalysis(false);
    ProjectMode = ZEP_MODE_COMPARE;
    return true;
}

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// A list ready at the bench's size, before its rows are collected.
void Show(ZEPCListView& view) {
    view.resize(1920, 1080);
    // The size is set before this call and the window shown after it; callers start their timers
    // once Show has returned, so set-up is not measured.
    view.OnInitialUpdate();
    view.show();
}

// Every figure is the median of this many runs.
constexpr int kRuns = 3;

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper
// middle value, {1, 2, 3, 4} gives 3, and an empty list gives 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The machine's load averages, printed beside the figures.
std::string Load() {
    // If the file can't be read the three strings stay empty, and the printout just lacks the
    // figures.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Each run compares the two builds' code afresh, as the first list of a
// session does: the library keeps every pair's answer.
void ForgetComparedCode() { ZpFuncDiffStore::Instance().Clear(); }

// One page down and the repaint it causes.
double ScrollSteps(QTreeView* tree, int steps) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < steps; ++i) {
        tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        tree->viewport()->grab();
    }
    // A mean over all steps, unlike the medians taken across runs: 200 steps in 1000 ms give 5 ms.
    return Ms(t) / steps;
}

double ScrollSteps(CTreeListCtrl& pane, int steps) {
    // Remembered so that a pane whose first visible row never moves is reported; its step time
    // would only be that of repainting one page.
    const LRESULT firstBefore = pane.Send(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < steps; ++i) {
        pane.Send(WM_VSCROLL, 3 /* page down */, 0);
        pane.Widget()->viewport()->grab();
    }
    // Read before the check and its printout, so neither is part of the step.
    const double step = Ms(t) / steps;
    if (pane.Send(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0) == firstBefore) std::printf("the pane did not scroll\n");
    return step;
}

struct PeerTimes {
    double fill = 0, scroll = 0;
};

// Needs a view whose rows are already collected, because it copies them from Rows().
PeerTimes Peer(FunctionsView& view) {
    PeerTimes out;
    QTreeView tree;
    tree.resize(1920, 1080);
    QStandardItemModel model;
    QElapsedTimer t;
    t.start();
    model.setColumnCount(3);
    QStandardItem* root = model.invisibleRootItem();
    for (const tag_TreeDataCommon& row : view.Rows()) {
        const ZpSymNode* s = row.GetSymbol();
        QList<QStandardItem*> cells{new QStandardItem(Name(s)), new QStandardItem(QString::number(s ? s->size : 0)),
                                    new QStandardItem(Address(s))};
        // The model takes ownership of the cells. No view is attached yet, so appending does no
        // work in the tree; it meets the full model once, in setModel, which is still inside the
        // fill time.
        root->appendRow(cells);
    }
    tree.setModel(&model);
    out.fill = Ms(t);
    tree.show();
    // Paints once before the scroll timer starts, so the first paint does not weigh on the scroll
    // steps.
    tree.viewport()->repaint();
    out.scroll = ScrollSteps(&tree, 200);
    return out;
}

// The base view's first paint and scroll step of the last run, by mode.
std::map<bool, std::pair<double, double>>& BaseTimes() {
    // Keyed by the pair flag: false for one build, true for two.
    static std::map<bool, std::pair<double, double>> times;
    return times;
}

void Run(benchmark::State& state, bool pair) {
    App();
    if (!OpenBuilds(pair)) {
        state.SkipWithError("the benchmark's input program could not be built");
        return;
    }
    const QString csv = QString::fromStdString((std::filesystem::temp_directory_path() / "bench_list_view.csv").string());
    std::vector<double> collect, fill, paint, scroll, exportMs, peerFill, peerScroll;
    std::size_t rows = 0;
    for (auto _ : state) {
        // The library is asked for one iteration, so the repeats behind the medians are made here.
        for (int run = 0; run < kRuns; ++run) {
            ForgetComparedCode();
            // A new view for each run, destroyed at its end, so no rows carry over from the run
            // before.
            FunctionsView view;
            Show(view);
            QElapsedTimer t;
            t.start();
            view.CollectItems();
            collect.push_back(Ms(t));
            t.restart();
            view.RebuildList();
            // The timer runs on after this reading, so the first paint figure holds the fill as
            // well. With collect 100 ms, fill 50 ms and painting 30 ms it is 100 + 80 = 180 ms.
            fill.push_back(Ms(t));
            // With two builds the right pane is the one scrolled, but both are painted, as the
            // user sees both.
            CTreeListCtrl& main = pair ? view.RightPane() : view.LeftPane();
            main.Widget()->viewport()->repaint();
            if (pair) view.LeftPane().Widget()->viewport()->repaint();
            // Collect, fill and the first paint together: what the user waits for.
            paint.push_back(collect.back() + Ms(t));
            scroll.push_back(ScrollSteps(main, 200));
            t.restart();
            // Counted in the export time, along with writing the file.
            view.SetCsvTreeMode(1);
            if (pair) view.WriteCompareCsv(csv);
            else view.WriteSingleCsv(csv);
            exportMs.push_back(Ms(t));
            rows = view.Rows().size();
            const PeerTimes peer = Peer(view);
            peerFill.push_back(peer.fill);
            peerScroll.push_back(peer.scroll);
        }
    }
    // After the last run only; each run writes to the same path. A missing file is no error here.
    std::filesystem::remove(csv.toStdString());
    const double fillMs = Median(fill), peerFillMs = Median(peerFill);
    // Has to happen before the function list benchmark of the same mode, which reads it.
    BaseTimes()[pair] = {Median(paint), Median(scroll)};
    state.counters["rows"] = double(rows);
    state.counters["collect_ms"] = Median(collect);
    state.counters["fill_ms"] = fillMs;
    state.counters["first_paint_ms"] = Median(paint);
    state.counters["scroll_step_ms"] = Median(scroll);
    state.counters["csv_ms"] = Median(exportMs);
    state.counters["peer_fill_ms"] = peerFillMs;
    state.counters["peer_scroll_step_ms"] = Median(peerScroll);
    // Above 1 the view fills more slowly than the peer; 0 stands for a peer without a measured
    // time.
    state.counters["fill_vs_peer"] = peerFillMs > 0 ? fillMs / peerFillMs : 0;
    std::printf("%s: %zu rows, medians of %d runs: collect %.1f ms, fill %.1f ms, first paint %.1f ms (target 1000), "
                "scroll step %.2f ms (target 16), CSV %.1f ms; peer fill %.1f ms, scroll step %.2f ms; fill/peer %.2f "
                "(target 1.0); load %s\n",
                pair ? "two builds" : "one build", rows, kRuns, Median(collect), fillMs, Median(paint), Median(scroll),
                Median(exportMs), peerFillMs, Median(peerScroll), peerFillMs > 0 ? fillMs / peerFillMs : 0.0,
                Load().c_str());
}

void RunFunctionList(benchmark::State& state, bool pair) {
    App();
    if (!OpenBuilds(pair)) {
        state.SkipWithError("the benchmark's input program could not be built");
        return;
    }
    std::vector<double> collect, paint, scroll;
    std::size_t rows = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            ForgetComparedCode();
            CFunctionView view;
            Show(view);
            QElapsedTimer t;
            t.start();
            view.CollectItems();
            collect.push_back(Ms(t));
            // The timer is never restarted in this function, so the paint figure below covers
            // collect, fill and paint, the same span as in Run.
            view.RebuildList();
            CTreeListCtrl& main = pair ? view.RightPane() : view.LeftPane();
            main.Widget()->viewport()->repaint();
            if (pair) view.LeftPane().Widget()->viewport()->repaint();
            paint.push_back(Ms(t));
            scroll.push_back(ScrollSteps(main, 200));
            rows = view.Rows().size();
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["collect_ms"] = Median(collect);
    state.counters["first_paint_ms"] = Median(paint);
    state.counters["scroll_step_ms"] = Median(scroll);
    // Zeros mean that the base view's benchmark has not run in this mode, for instance when a
    // filter left it out.
    const auto base = BaseTimes().count(pair) ? BaseTimes()[pair] : std::pair<double, double>{0, 0};
    std::printf("function list, %s: %zu rows, medians of %d runs: collect %.1f ms, first paint %.1f ms (target 1000), "
                "scroll step %.2f ms (target 16); base view: first paint %.1f ms, scroll step %.2f ms; load %s\n",
                pair ? "two builds" : "one build", rows, kRuns, Median(collect), Median(paint), Median(scroll),
                base.first, base.second, Load().c_str());
}

void BM_ListViewOneBuild(benchmark::State& state) { Run(state, false); }
void BM_ListViewTwoBuilds(benchmark::State& state) { Run(state, true); }
void BM_FunctionListOneBuild(benchmark::State& state) { RunFunctionList(state, false); }
void BM_FunctionListTwoBuilds(benchmark::State& state) { RunFunctionList(state, true); }

// The order counts: both base view benchmarks come before the function list ones, which print
// their stored times.
BENCHMARK(BM_ListViewOneBuild)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListViewTwoBuilds)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionListOneBuild)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionListTwoBuilds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
