// A stand-in SourceScan run by /bin/sh: prints canned stdout and stderr,
// waits for another run to start, sleeps, exits with a status, and records
// its argv and run times.
#pragma once

#include "platform/atomic_file.h"
#include "platform/temp.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

class FakeSourceScan {
public:
    FakeSourceScan() : m_folder("fake-sourcescan-") {
        Write("sourcescan", R"SH(#!/bin/sh
d=$(dirname "$0")
f="$d/calls/$$"
date +%s%N > "$f.start"
for a in "$@"; do printf '%s\n' "$a"; done > "$f.argv"
if [ "$1" = "-macro" ] && [ -f "$2" ]; then echo yes > "$f.macro"; fi
last=""; for a in "$@"; do last=$a; done
b=$(basename "$last")
: > "$d/calls/started.$b"
if [ -f "$d/wait.$b" ]; then
  for w in $(cat "$d/wait.$b"); do
    n=0
    while [ ! -f "$d/calls/started.$w" ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done
  done
fi
if [ -f "$d/sleep.$b" ]; then sleep "$(cat "$d/sleep.$b")"; elif [ -f "$d/sleep" ]; then sleep "$(cat "$d/sleep")"; fi
if [ -f "$d/out.$b" ]; then cat "$d/out.$b"; elif [ -f "$d/out" ]; then cat "$d/out"; fi
if [ -f "$d/err" ]; then cat "$d/err" >&2; fi
st=0
if [ -f "$d/status" ]; then st=$(cat "$d/status"); fi
date +%s%N > "$f.end"
exit $st
)SH");
        std::filesystem::permissions(Path(), std::filesystem::perms::owner_all);
        std::filesystem::create_directory(m_folder.path() / "calls");
    }
    std::string Path() const { return (m_folder.path() / "sourcescan").string(); }
    std::filesystem::path Folder() const { return m_folder.path(); }

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(m_folder.path() / name, std::ios::binary) << text;
    }
    void Remove(const std::string& name) const { std::filesystem::remove(m_folder.path() / name); }
    void SetOutput(const std::string& out, const std::string& err = "", int status = 0) const {
        Write("out", out);
        Write("err", err);
        Write("status", std::to_string(status));
    }
    // Output for the source of that file name only.
    void SetOutputFor(const std::string& fileName, const std::string& out) const { Write("out." + fileName, out); }
    void SetSleep(const std::string& seconds) const { Write("sleep", seconds); }
    // The run for fileName goes on only once runs for each of others (file
    // names apart by blanks) have started, 30 s at most for each, so that an
    // order of runs holds however slow process starts are.
    void WaitFor(const std::string& fileName, const std::string& others) const { Write("wait." + fileName, others); }

    struct Call {
        std::vector<std::string> argv;
        long long start = 0, end = 0;
        bool macroFileSeen = false;
    };
    // In the order they started.
    std::vector<Call> Calls() const {
        std::vector<Call> calls;
        for (const auto& e : std::filesystem::directory_iterator(m_folder.path() / "calls")) {
            if (e.path().extension() != ".argv") continue;
            const std::filesystem::path stem = e.path().parent_path() / e.path().stem();
            Call c;
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) c.argv.push_back(line);
            std::ifstream(stem.string() + ".start") >> c.start;
            std::ifstream(stem.string() + ".end") >> c.end;
            c.macroFileSeen = std::filesystem::exists(stem.string() + ".macro");
            calls.push_back(std::move(c));
        }
        std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.start < b.start; });
        return calls;
    }
    void ClearCalls() const {
        std::filesystem::remove_all(m_folder.path() / "calls");
        std::filesystem::create_directory(m_folder.path() / "calls");
    }

private:
    platform::TempFolder m_folder;
};
