// The comparison of a 40,000-line source with a 2,000-edit mutation of it:
// copies, hunks, row kinds, fillers and marks against diff alone on the same
// copies in the same run (target <= 1.5 x), then the diff view at 1920 x 1080
// offscreen: the first paint (<= 1 s) and scroll steps over changed rows with
// word ranges (median <= 16 ms).
#include "bench/view_bench.h"
#include "views/viewers/comparison/diff_frame.h"
#include "views/viewers/comparison/diff_pane.h"
#include "views/viewers/comparison/diff_runner.h"

#include <QScrollBar>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// Holds the paths of the two files, not their text: the frame is given file names.
struct Inputs {
    std::string first, second;
};

// The static local makes the files once per process, on the first call, so both benchmarks compare
// the same pair.
const Inputs& MakeInputs() {
    static const Inputs inputs = [] {
        const fs::path dir = fs::temp_directory_path() / "quarrin-bench-diff";
        fs::create_directories(dir);
        std::vector<std::string> lines;
        // A function takes 12 lines and the size is tested only between functions, so 3333 of them
        // (39,996 lines) are not enough and the loop ends at 3334, or 40,008 lines.
        for (int f = 0; lines.size() < 40000; ++f) {
            lines.push_back("static int function_" + std::to_string(f) + "(int a, int b)");
            lines.push_back("{");
            for (int i = 0; i < 8; ++i)
                lines.push_back("    a = a * " + std::to_string(i + 3) + " + b; /* step " + std::to_string(i) + " */");
            lines.push_back("    return a;");
            lines.push_back("}");
        }
        Inputs in{(dir / "big.c").string(), (dir / "big_mutated.c").string()};
        // Must be written before the edits below, which change the same vector in place. The
        // temporary stream closes at the end of the statement, so the file is complete by then.
        std::ofstream(in.first) << [&] {
            std::string s;
            for (const auto& l : lines) s += l + "\n";
            return s;
        }();
        // The fixed seed repeats the same edits in every run, which keeps results comparable.
        std::mt19937 rng(2000);
        for (int e = 0; e < 2000; ++e) {
            // The size is read again for each edit because insertions and erasures change it; this
            // keeps the index in range.
            const std::size_t at = rng() % lines.size();
            switch (rng() % 3) {
                case 0: lines[at] += " + 1"; break;
                case 1: lines.insert(lines.begin() + long(at), "    b = b - " + std::to_string(e) + ";"); break;
                default: lines.erase(lines.begin() + long(at)); break;
            }
        }
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        std::ofstream(in.second) << s;
        return in;
    }();
    return inputs;
}

void BM_ComparisonAgainstDiffAlone(benchmark::State& state) {
    view_bench::App("bench_diff_view");
    const Inputs& in = MakeInputs();
    std::vector<double> ours, alone;
    // The library's own time spans the whole body, the frame's construction and the lone diff
    // included; the vectors hold the separate figures.
    for (auto _ : state) {
        CDiffFrm frame;
        frame.resize(1920, 1080);
        auto t0 = view_bench::Clock::now();
        // The clock is not restarted between the next steps, so each printed figure includes the
        // ones before it.
        frame.SetSourceFiles(in.first, in.second);
        const double copies = view_bench::Ms(t0);
        frame.DiffWholeFiles();
        const double hunks = view_bench::Ms(t0);
        frame.ResetDiffMarks();
        ours.push_back(view_bench::Ms(t0));
        std::printf("copies %.1f ms, + hunks %.1f ms, + kinds, fillers, marks %.1f ms\n", copies, hunks, ours.back());
        DiffLinesArray list;
        std::string error;
        t0 = view_bench::Clock::now();
        // Runs after SetSourceFiles because it reads the copy paths from the frame's comparison.
        list.RunDiff(frame.Comparison().side[0].copyPath, frame.Comparison().side[1].copyPath, error, false);
        alone.push_back(view_bench::Ms(t0));
        state.counters["hunks"] = double(list.size());
    }
    view_bench::Report(state, "comparison", ours);
    view_bench::Report(state, "diff_alone", alone);
    std::sort(ours.begin(), ours.end());
    std::sort(alone.begin(), alone.end());
    // A ratio of medians, not a median of ratios: with 7 runs, index 3 is the middle of each
    // sorted list.
    state.counters["ratio"] = ours[ours.size() / 2] / alone[alone.size() / 2];
}
BENCHMARK(BM_ComparisonAgainstDiffAlone)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_ViewPaintAndScroll(benchmark::State& state) {
    view_bench::App("bench_diff_view");
    const Inputs& in = MakeInputs();
    std::vector<double> first, steps;
    for (auto _ : state) {
        CDiffFrm frame;
        frame.resize(1920, 1080);
        frame.show();
        frame.SetSourceFiles(in.first, in.second);
        frame.DiffWholeFiles();
        frame.ResetDiffMarks();
        frame.RefreshPanes();
        // Starts after the comparison and the refresh, so only the grab counts as first paint.
        auto t0 = view_bench::Clock::now();
        (void)frame.grab();
        first.push_back(view_bench::Ms(t0));
        // Step from difference to difference: each lands on changed rows.
        for (int i = 0; i < 200 && frame.OnCommand(32871); ++i) {
            // The step command has already run in the loop condition, so a sample covers just the
            // painting of the two panes.
            t0 = view_bench::Clock::now();
            (void)frame.LeftPane()->grab();
            (void)frame.RightPane()->grab();
            steps.push_back(view_bench::Ms(t0));
        }
    }
    view_bench::Report(state, "first_paint", first);
    view_bench::Report(state, "scroll_step", steps);
}
BENCHMARK(BM_ViewPaintAndScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
