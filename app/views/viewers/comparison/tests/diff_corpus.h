// Source pairs of tests/fixtures/diff and seeded mutations of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace difftest {
namespace fs_ = std::filesystem;

inline std::string Fixture(const std::string& name);
inline std::vector<std::string> ReadLines(const std::string& path);

// A fresh folder, removed with its contents at the end of the test.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    std::string Write(const std::string& name, const std::string& bytes) const;
    // An executable shell script of that name.
    std::string Script(const std::string& name, const std::string& body) const;
    std::string path;
};

// count copies of cmd.c, each with a few seeded edits (deleted, inserted,
// changed and re-indented lines), written into folder.
inline std::vector<std::string> MutatedCopies(const std::string& folder, int count, unsigned seed = 75);



inline std::string Fixture(const std::string& name) { return std::string(QUARRIN_FIXTURES) + "/diff/" + name; }

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline TempFolder::TempFolder() {
    std::string pattern = (fs_::temp_directory_path() / "difftest-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
    EXPECT_FALSE(path.empty());
}

inline TempFolder::~TempFolder() {
    std::error_code ec;
    if (!path.empty()) fs_::remove_all(path, ec);
}

inline std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
    const std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

inline std::string TempFolder::Script(const std::string& name, const std::string& body) const {
    const std::string p = Write(name, "#!/bin/sh\n" + body);
    fs_::permissions(p, fs_::perms::owner_all);
    return p;
}

inline std::vector<std::string> MutatedCopies(const std::string& folder, int count, unsigned seed) {
    const std::vector<std::string> base = ReadLines(Fixture("cmd.c"));
    std::mt19937 rng(seed);
    std::vector<std::string> paths;
    for (int n = 0; n < count; ++n) {
        std::vector<std::string> lines = base;
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits && !lines.empty(); ++e) {
            const std::size_t at = rng() % lines.size();
            switch (rng() % 5) {
                case 0: lines.erase(lines.begin() + long(at), lines.begin() + long(std::min(lines.size(), at + 1 + rng() % 3))); break;
                case 1: lines.insert(lines.begin() + long(at), "    mutated_" + std::to_string(n) + "_" + std::to_string(e) + "();"); break;
                case 2: lines[at] += " /* edit */"; break;
                case 3: lines[at] = "\t" + lines[at] + "  "; break;  // white space only
                default: std::swap(lines[at], lines[rng() % lines.size()]); break;
            }
        }
        // Every tenth copy ends without a line feed.
        std::ostringstream out;
        for (std::size_t i = 0; i < lines.size(); ++i) out << lines[i] << (i + 1 < lines.size() || n % 10 ? "\n" : "");
        // Some copies only re-indent, so that -w finds them equal.
        if (n % 25 == 0) {
            std::ostringstream ws;
            for (const std::string& l : base) ws << "  " << l << "\n";
            std::ofstream(folder + "/m" + std::to_string(n) + ".c") << ws.str();
        } else {
            std::ofstream(folder + "/m" + std::to_string(n) + ".c") << out.str();
        }
        paths.push_back(folder + "/m" + std::to_string(n) + ".c");
    }
    return paths;
}

}  // namespace difftest
