// What the dumper-run tests share: where the fake dumper is, what it
// recorded of its run, copies of it at chosen places, and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"
#include "temp_dir.h"
#include "support/log_capture.h"

inline std::string FakeDumper() {
#ifdef QUARRIN_FAKE_DUMPER
    return QUARRIN_FAKE_DUMPER;
#else
    const char* p = std::getenv("QUARRIN_FAKE_DUMPER");
    return p ? p : "";
#endif
}

#define NEED_FAKE_DUMPER()                                                                  \
    if (FakeDumper().empty() || !std::filesystem::exists(FakeDumper())) GTEST_SKIP() << "fake dumper not built"

// The arguments the fake dumper recorded in `record` (each ended by a NUL).
inline std::vector<std::string> RecordedArgv(const std::filesystem::path& record) {
    std::vector<std::string> args;
    const std::string bytes = ReadAll(record);
    size_t start = 0;
    for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
        args.push_back(bytes.substr(start, nul - start));
    return args;
}

// The run folder's stdout.txt, beside the stderr.txt that the record's
// ".fds" file names (stdout itself goes to a pipe).
inline std::filesystem::path RecordedStdout(const std::filesystem::path& record) {
    const std::string fds = ReadAll(record.string() + ".fds");
    const size_t nl = fds.find('\n');
    const std::string err = nl == std::string::npos ? std::string() : fds.substr(nl + 1, fds.find('\n', nl + 1) - nl - 1);
    return std::filesystem::path(err).parent_path() / "stdout.txt";
}

// Copies the fake dumper to a place (made executable unless told not to).
inline void InstallFakeDumper(const std::filesystem::path& place, bool executable = true) {
    namespace fs = std::filesystem;
    fs::create_directories(place.parent_path());
    fs::copy_file(FakeDumper(), place, fs::copy_options::overwrite_existing);
    fs::permissions(place, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

using LogCapture = TestLog;
