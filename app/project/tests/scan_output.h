// The real SourceScan's output for a fixture, and the records read from it.
#pragma once

#include "project/sourcescan_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <string>
#include <vector>

inline std::string ProjectFixture(const std::string& name) { return std::string(QUARRIN_TEST_DATA) + "/fixtures/" + name; }

// Options first, the source last, as the run passes them.
inline std::string SourceScanOutput(const std::vector<std::string>& args) {
    // The single quotes keep a path with blanks together as one shell word.
    std::string command = "'" + std::string(QUARRIN_BIN_DIR) + "/sourcescan'";
    for (const std::string& a : args) command += " '" + a + "'";
    // Messages on stderr are dropped, so the text returned holds just what the parsers are to
    // read.
    command += " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[1024];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    // Empty when the pipe could not be opened; the exit status is not passed on either.
    return out;
}

struct ScannedSource {
    std::vector<AnalyzedFunctionRecord> records;
    std::list<CommentBlock> blocks;
    std::string output;
};

// Parses the same output twice, for functions and for comments. The checks are non-fatal, so a
// failed scan still returns and the caller goes on with what was read.
inline ScannedSource ScanSource(const std::vector<std::string>& args) {
    ScannedSource s;
    s.output = SourceScanOutput(args);
    EXPECT_TRUE(ParseFunctionLines(s.output, s.records)) << s.output;
    EXPECT_TRUE(ParseCommentLines(s.output, s.blocks)) << s.output;
    EXPECT_FALSE(s.records.empty()) << "SourceScan reported no function for " << args.back();
    return s;
}
