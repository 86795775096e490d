// The class hierarchy window over a generated program of 5,000 classes in
// 200 hierarchies (fixed seed; each class derives from one or two earlier
// classes of its hierarchy), 1920 x 1080 offscreen: the time from building
// the records to the first painted frame, 200 scroll steps of 40 px, each
// frame timed, and a find that walks every box without a match. Targets:
// first paint <= 1 s, a scroll step <= 16 ms (median and p95), find <= 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "bench/view_bench.h"
#include "framework/term_strings.h"
#include "core/zep_notify_param.h"
#include "views/class_hierarchy/class_graphics.h"
#include "views/class_hierarchy/class_hierarchy_view.h"
#include "views/class_hierarchy/class_program.h"

namespace {

using view_bench::Clock;
using view_bench::Ms;
using view_bench::Report;
QApplication& App() { return view_bench::App("bench_class_hierarchy"); }

constexpr int kClasses = 5000, kHierarchies = 200;

// A program of generated classes: each has one method, its name "ns::C<id>".
class GeneratedProgram : public ClassProgram {
public:
    GeneratedProgram() {
        std::mt19937 random(69);
        const int perTree = kClasses / kHierarchies;
        for (int t = 0; t < kHierarchies; ++t) {
            const std::uint64_t root = std::uint64_t(t) * perTree + 1;
            m_rows.push_back({root, 0});
            for (int k = 1; k < perTree; ++k) {
                const std::uint64_t id = root + k;
                std::uniform_int_distribution<int> pick(0, k - 1);
                m_rows.push_back({id, root + pick(random)});
                if (k > 3 && random() % 8 == 0) {
                    const std::uint64_t second = root + pick(random);
                    if (second != m_rows.back().baseId) m_rows.push_back({id, second});
                }
            }
        }
    }
    std::vector<ClassRelationRow> ClassRelations() override { return m_rows; }
    std::vector<ClassMemberNode> Members(std::uint64_t id) override { return {{id + 100000, 66}}; }
    std::string Name(std::uint64_t id, bool) override { return "ns::C" + std::to_string(id); }
    std::string AttrText(std::uint64_t) override { return "public"; }
    std::string TypeText(std::uint64_t) override { return "void"; }
    std::uint64_t NameId(std::uint64_t id) override { return id + 200000; }
    std::uint8_t Kind(std::uint64_t) override { return 6; }
    bool DeclSource(std::uint64_t, std::string&, int&) override { return false; }
    bool RefNodeNameId(std::uint64_t, std::uint64_t&) override { return false; }
    std::uint16_t ProgramKind() override { return 2; }

private:
    std::vector<ClassRelationRow> m_rows;
};

void BM_ClassHierarchyWindow(benchmark::State& state) {
    App();
    for (auto _ : state) {
        class_hierarchy_view view;
        view.resize(1920, 1080);
        view.OnInitialUpdate();
        view.UseProgram(std::make_unique<GeneratedProgram>());
        view.show();
        QApplication::processEvents();
        const auto start = Clock::now();
        view.CreateTree();
        view.ArrangeNodes();
        view.repaint();
        view.Canvas()->viewport()->repaint();
        const double first = Ms(start);
        state.counters["first_paint_ms"] = first;
        std::printf("%-24s %8.2f ms (%zu boxes, %zu arrows)\n", "first paint", first, view.Layout().Placed().size(),
                    view.Layout().Arrows().size());

        std::vector<double> steps;
        QScrollBar* bar = view.Canvas()->horizontalScrollBar();
        for (int i = 1; i <= 200; ++i) {
            const int k = i % 50 < 25 ? i % 50 : 50 - i % 50;
            const auto t = Clock::now();
            bar->setValue(40 * k);
            view.Canvas()->viewport()->repaint();
            steps.push_back(Ms(t));
        }
        Report(state, "scroll step", steps);

        findParam none;
        none.text = QStringLiteral("no such class");
        const auto f = Clock::now();
        view.FindNext(none);
        const double find = Ms(f);
        state.counters["find_ms"] = find;
        std::printf("%-24s %8.2f ms\n", "find over every box", find);
    }
}
BENCHMARK(BM_ClassHierarchyWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
