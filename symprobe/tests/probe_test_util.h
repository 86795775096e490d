// Helpers of the probe's tests: captured output, a fresh option set, the
// built program run as a child.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "probe_format.h"
#include "probe_options.h"
#include "query_runner.h"
#include "mpu.h"
#include "zp_elf_dwarf.h"

// Output of the body, with options parsed from args (no program name).
struct Captured {
    std::string text;
    Captured() {
        ResetProbeOptions();
        RunState() = ProbeRunState();
        G_trace = 0;
        ZpAllowRelocatable() = false;
        ProbeCaptureOutput(&text);
    }
    ~Captured() { ProbeCaptureOutput(nullptr); }
    int Parse(std::vector<std::string> args) {
        args.insert(args.begin(), "symprobe");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return ParseProbeOptions(static_cast<int>(argv.size()), argv.data());
    }
};

struct ProbeRun {
    int code = -1;
    std::string out;
};

inline ProbeRun RunProbe(std::vector<std::string> args, const std::string& program = SYMPROBE_EXE,
                         const std::string& cwd = "") {
    args.insert(args.begin(), program);
    platform::ProcessOptions options;
    if (!cwd.empty()) options.workingFolder = cwd;
    const platform::ProcessResult r = platform::RunProcess(args, options);
    return {r.exitCode, r.out};
}

inline std::string Fixture(const std::string& name) { return std::string(QUARRIN_FIXTURES) + "/" + name; }

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
