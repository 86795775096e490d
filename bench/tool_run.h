// Runs a peer tool with its output thrown away: wall time and the child's
// peak RSS, for the benchmarks that compare with outside programs.
//
// Linux carries the parent's memory high-water mark into a spawned child's
// ru_maxrss at exec, so the tool is run under /usr/bin/time, whose own child
// starts from a small process; without it the figure is an upper bound.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/process.h"

struct ToolRun {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

inline ToolRun RunToolQuietly(const std::vector<std::string>& argv) {
    ToolRun run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> full;
    char peakFile[] = "/tmp/tool_run_peak_XXXXXX";
    int peakFd = access("/usr/bin/time", X_OK) == 0 ? mkstemp(peakFile) : -1;
    if (peakFd >= 0) {
        close(peakFd);
        full = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    }
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const std::string& a : full) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        run.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (peakFd >= 0) {
        if (FILE* f = std::fopen(peakFile, "r")) {
            long kb = 0;
            if (std::fscanf(f, "%ld", &kb) == 1) run.peakMb = static_cast<double>(kb) / 1024.0;
            std::fclose(f);
        }
        unlink(peakFile);
    }
    posix_spawn_file_actions_destroy(&fa);
    return run;
}

// Runs `body` in a forked child, which fills `out` (plain data) and hands it
// back, so that the child's memory and faults are its own. False when the
// child did not hand all of it back; its resource use through `usage`.
template <typename T, typename Body>
bool RunInChild(T& out, Body body, rusage* usage = nullptr) {
    const platform::ChildEnd end = platform::RunForked(out, body);
    if (usage) *usage = end.usage;
    return end.handedBack;
}

// Median of timed runs, the first (warm-up) run left out.
inline double MedianAfterWarmUp(std::vector<double> v) {
    if (v.size() > 1) v.erase(v.begin());
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The input file `name` in the benchmarks' cache folder, made once by the
// script (a bench/inputs/ builder taking the folder) when missing; "" when
// it cannot be made.
inline std::string CachedBenchInput(const std::string& cache, const std::string& name, const std::string& script) {
    const std::string file = cache + "/" + name;
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "building %s (once)\n", file.c_str());
        platform::ProcessResult r = platform::RunProcess({"/bin/bash", script, cache});
        if (!r.Succeeded()) std::fprintf(stderr, "%s", r.err.c_str());
    }
    return std::filesystem::exists(file) ? file : std::string();
}

// The growth of the resident set over a span, at its peak: the kernel's
// high-water mark is reset to the present resident set when the span starts
// (/proc/self/clear_refs, 5), so the input built before it does not count.
class PeakGrowth {
public:
    PeakGrowth() {
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        startKb_ = StatusKb("VmRSS:");
    }
    double Mb() const { return double(std::max(0L, StatusKb("VmHWM:") - startKb_)) / 1024.0; }

private:
    static long StatusKb(const char* field) {
        long kb = 0;
        if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            const std::size_t n = std::strlen(field);
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, field, n) == 0) kb = std::atol(line + n);
            std::fclose(f);
        }
        return kb;
    }
    long startKb_ = 0;
};
