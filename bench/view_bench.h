// What the offscreen view benchmarks share: a clock in milliseconds, the
// application they run in, and the line and counters of a timed series.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/term_strings.h"

namespace view_bench {

using Clock = std::chrono::steady_clock;
inline double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

// One offscreen application per benchmark program, named after it.
inline QApplication& App(const char* programName) {
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        InitQuarrinResources();
        return a;
    }();
    return *app;
}

// Median, p95 and maximum of a series as counters and one printed line.
inline void Report(benchmark::State& state, const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2], p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    state.counters[std::string(what) + "_median_ms"] = median;
    state.counters[std::string(what) + "_p95_ms"] = p95;
    state.counters[std::string(what) + "_max_ms"] = v.back();
    std::printf("%-24s median %8.2f ms  p95 %8.2f ms  max %8.2f ms\n", what, median, p95, v.back());
}

}  // namespace view_bench
