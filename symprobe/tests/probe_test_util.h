// Helpers of the probe's tests: captured output, a fresh option set, the
// built program run as a child.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/process.h"
#include "probe_format.h"
#include "probe_options.h"
#include "query_runner.h"
#include "mpu.h"
#include "zp_elf_dwarf.h"

// Output of the body, with options parsed from args (no program name).
struct Captured {
    // Its address is handed to the capture hook, so the object must stay where it is while
    // capturing.
    std::string text;
    // Resets the process-wide state before capturing, so a test does not inherit options from an
    // earlier one. The destructor only ends the capture: options and run state stay readable after
    // the object is gone.
    Captured() {
        ResetProbeOptions();
        RunState() = ProbeRunState();
        G_trace = 0;
        ZpAllowRelocatable() = false;
        ProbeCaptureOutput(&text);
    }
    ~Captured() { ProbeCaptureOutput(nullptr); }
    // Taken by value because the parser gets writable char pointers. They are collected after the
    // program name is inserted, since inserting moves the strings, and they are valid only until
    // this call returns.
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

// Splits at line ends without keeping them. A final line end adds no empty element, but blank
// lines inside count: "a\n\nb\n" gives "a", "" and "b".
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

// The built program run in `work` with its log on (QAR_LOG_DEBUG=1): its
// result and the text of the log files it wrote there.
struct LoggedRun {
    platform::ProcessResult result;
    std::string log;
};
inline LoggedRun RunProbeLogged(std::vector<std::string> args, const std::filesystem::path& work) {
    std::filesystem::create_directories(work);
    platform::ProcessOptions o;
    o.workingFolder = work.string();
    std::vector<std::string> env;
    // Copies this process's environment without variables that start with QAR_LOG, so log settings
    // of the calling shell cannot change the result.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QAR_LOG", 7) != 0) env.emplace_back(*e);
    env.emplace_back("QAR_LOG_DEBUG=1");
    o.environment = env;
    args.insert(args.begin(), SYMPROBE_EXE);
    LoggedRun run{platform::RunProcess(args, o), {}};
    std::error_code ec;
    // With the error code overload a missing log folder gives an empty loop, and the log text
    // stays empty. Several files are joined in directory order, which is unspecified.
    for (const auto& f : std::filesystem::directory_iterator(work / "log", ec)) {
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        run.log += text.str();
    }
    return run;
}
