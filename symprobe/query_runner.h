// The query runner: one library operation per query code, printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "probe_program.h"

// What a run keeps beside the options.
struct ProbeRunState {
    ProbeProgram* comparison = nullptr;  // build 1 of the two-build run
    bool is64Addr = false;               // set by query p
    std::chrono::steady_clock::time_point start{};
};
ProbeRunState& RunState();
void NoteClock();
// Seconds since the clock was noted; 0 under -maskTime.
double SecondsSinceNoted();

void RunQueryList(ProbeProgram* program);
bool QuerySymbolNodeByPath(ProbeProgram* program, int code, ZpSymNode& out);
bool QueryAddressesOfLine(ProbeProgram* program, const std::string& text, std::vector<uint64_t>& out, bool print);
// Ascending by address, ties by size.
void SortNodesByAddress(ZpNodeList& nodes);
