// The metrics window's class tree on Debian's mscorlib.dll (the .NET
// reader's benchmark input): notification 47 with the class list's rows,
// then the tree painted and scrolled a page at a time at 1920 x 1080,
// offscreen. Targets: first paint <= 1 s, median scroll step <= 16 ms. The
// peer in the same run: a QTreeView over a QStandardItemModel of the same
// rows, painted and scrolled the same way.
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <filesystem>
#include <functional>

#include "bench/view_bench.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "views/class_lists/class_display_view.h"
#include "views/metrics/metrics_class_tree_view.h"
#include "views/metrics/metrics_detail_list_view.h"
#include "views/kits/metrics/metrics_manager.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

using namespace treelist;
using view_bench::Clock;
using view_bench::Ms;

const char* const kMscorlib = "/usr/lib/mono/4.5/mscorlib.dll";
constexpr int kSteps = 40;

bool OpenMscorlib(benchmark::State& state) {
    if (!std::filesystem::exists(kMscorlib)) {
        state.SkipWithError("no mscorlib.dll (Debian package libmono-corlib4.5-cil)");
        return false;
    }
    ZpRegisterStandardReaders();
    CZpProgram& build = ZPManager::Instance().Analysed();
    build.Close();
    build.Open(kMscorlib);
    build.StartAnalysis(false);
    ProjectMode = ZEP_MODE_ANALYZE;
    return true;
}

void BM_MetricsClassTree(benchmark::State& state) {
    view_bench::App("bench_metrics_tree");
    if (!OpenMscorlib(state)) return;
    CClassDisplayView list;
    list.resize(800, 600);
    list.OnInitialUpdate();
    list.CollectItems();
    list.RebuildList();
    // The project metrics are counted when a project opens, not on 47.
    MetricsManager::get_instance().Recalculate(1);
    std::vector<double> first, steps, peerFirst, peerSteps;
    for (auto _ : state) {
        metrics_detail_list_view detail;
        detail.OnInitialUpdate();
        metrics_class_tree_view tree;
        tree.resize(1920, 1080);
        tree.show();
        tree.OnInitialUpdate();
        tree.SetDetailList(&detail);
        ZEPNotify_MakeMetricsListParam p;
        p.rows = &list.Rows();
        p.links = &list.Links();
        std::any payload = p;
        auto t = Clock::now();
        tree.OnZEPNotify2(ZEP_NOTIFY_MAKE_METRICS_LIST, payload);
        // Painted into one surface, as the window's backing store is; a
        // fresh 8 MB pixmap per step (grab) costs more than the painting.
        QWidget* viewport = tree.Control().Widget()->viewport();
        QImage surface(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        viewport->render(&surface);
        first.push_back(Ms(t));
        for (int i = 0; i < kSteps; ++i) {
            t = Clock::now();
            tree.Control().Send(WM_VSCROLL, 3 /* page down */, 0);
            viewport->render(&surface);
            steps.push_back(Ms(t));
        }
        state.counters["items"] = double(tree.SearchOrder().size());

        // The peer: the same rows in a standard model and view.
        t = Clock::now();
        QStandardItemModel model;
        std::vector<QStandardItem*> items(list.Rows().size(), nullptr);
        for (std::size_t i = 0; i < list.Rows().size(); ++i) {
            const ZpSymNode* s = list.Rows()[i].GetSymbol();
            if (!s || !IsMetricsTreeKind(s->kind)) continue;
            const char16_t* name = CZpProgram::IdToStrW(s->nameId, true);
            items[i] = new QStandardItem(QString::fromStdU16String(name ? name : u""));
            QStandardItem* parent = nullptr;
            if (list.Links().HasParent(std::int64_t(i)))
                parent = items[std::size_t(list.Links().ParentOf(std::int64_t(i)))];
            (parent ? parent : model.invisibleRootItem())->appendRow(items[i]);
        }
        QTreeView view;
        view.setModel(&model);
        view.resize(1920, 1080);
        view.show();
        view.expandAll();
        QImage peerSurface(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view.viewport()->render(&peerSurface);
        peerFirst.push_back(Ms(t));
        for (int i = 0; i < kSteps; ++i) {
            t = Clock::now();
            view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            view.viewport()->render(&peerSurface);
            peerSteps.push_back(Ms(t));
        }
    }
    state.counters["rows"] = double(list.Rows().size());
    view_bench::Report(state, "first_paint", first);
    view_bench::Report(state, "scroll_step", steps);
    view_bench::Report(state, "peer_first_paint", peerFirst);
    view_bench::Report(state, "peer_scroll_step", peerSteps);
    ZPManager::Instance().Analysed().Close();
    ProjectMode = ZEP_MODE_NONE;
}
BENCHMARK(BM_MetricsClassTree)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
