// One load of a saved symbol database for bench_symbol_database: Open +
// StartAnalysis from the database of PROJECT, timed. Prints the seconds, or
// "refused" when the database was not loaded. Built twice, once with the
// loader as it ships and once with the loader's check built out, so that
// both loads run alike in processes of their own.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "logging/log.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_utf.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OBJECT PROJECT\n", argv[0]);
        return 2;
    }
    bool loaded = false;
    qlog::SetTestSink(
        [&](int, std::string_view m) {
            if (m.find("[SymEntry] LoadEntryData End") != std::string_view::npos) loaded = true;
        },
        kLogInfo);
    ZpRegisterStandardReaders();
    CZpProgram program;
    program.m_entryFolder = ZpUtf8ToUtf16(argv[2]);
    const auto t0 = std::chrono::steady_clock::now();
    try {
        program.Open(argv[1]);
        program.StartAnalysis(true);
    } catch (...) {
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (loaded)
        std::printf("%.9f\n", seconds);
    else
        std::printf("refused\n");
    return 0;
}
