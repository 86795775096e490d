// The main of the windowed program's benchmarks: the program put together as
// main() puts it, then the benchmarks.
#include "shell/quarrin_parts.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    RegisterQuarrinParts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
