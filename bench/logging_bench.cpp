// Cost of a trace line: switched off, and written to the log file (one
// flushed line per record) against fprintf and fflush of the same line.
#include "logging/log.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

// The log goes under the working folder: write it in a scratch folder.
class ScratchFolder {
public:
    ScratchFolder() : old_(std::filesystem::current_path()) {
        char tmpl[] = "/tmp/qlog_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path old_, dir_;
};

void BM_WriteLog_Off(benchmark::State& state) {
    qlog::ResetForTest();
    int i = 0;
    for (auto _ : state) WriteLog("record %d of a short trace line", ++i);
}
BENCHMARK(BM_WriteLog_Off);

void BM_WriteLog_File(benchmark::State& state) {
    ScratchFolder scratch;
    qlog::ResetForTest();
    setenv("QAR_LOG_DEBUG", "1", 1);
    SetUpLogging();
    if (!IsLoggingOn()) state.SkipWithError("logging did not switch on");
    int i = 0;
    for (auto _ : state) WriteLog("record %d of a short trace line", ++i);
    qlog::ResetForTest();
}
BENCHMARK(BM_WriteLog_File);

// The same line with its time stamp and level, by hand.
void BM_WriteLog_File_peer(benchmark::State& state) {
    ScratchFolder scratch;
    std::FILE* f = std::fopen("peer.log", "a");
    if (!f) {
        state.SkipWithError("cannot open peer.log");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        std::fprintf(f, "%s\tinfo\trecord %d of a short trace line\n", stamp, ++i);
        std::fflush(f);
    }
    std::fclose(f);
}
BENCHMARK(BM_WriteLog_File_peer);

}  // namespace
