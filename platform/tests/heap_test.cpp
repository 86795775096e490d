#include "platform/heap.h"
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The VmFlags line of the mapping that holds the address; empty when none does.
std::string FlagsOfMappingAt(const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= lo && at < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line + " ";
    }
    return {};
}

// Fills 8 MB in blocks a map's nodes would take and tells whether the last
// one lies in memory advised for huge pages.
bool FillLandsInAdvisedMemory() {
    std::vector<void*> blocks;
    for (int i = 0; i < 2048; ++i) blocks.push_back(std::malloc(4000));
    const bool advised = FlagsOfMappingAt(blocks.back()).find(" hg ") != std::string::npos;
    for (void* b : blocks) std::free(b);
    return advised;
}

bool HugePagesKnown() { return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"); }

}  // namespace

TEST(BulkHeap, WhatTheMainThreadAndAWorkerFillIsAdvisedForHugePages) {
    if (!HugePagesKnown()) GTEST_SKIP() << "no transparent huge pages on this system";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    platform::PrepareHeapForBulkWork();
    EXPECT_TRUE(FillLandsInAdvisedMemory());

    bool worker = false;
    std::thread t([&] {
        platform::PrepareHeapForBulkWork();
        worker = FillLandsInAdvisedMemory();
    });
    t.join();
    EXPECT_TRUE(worker);
}

// Huge pages only pay for large inputs: a small one's heap grows in the
// same steps but keeps small pages, which hold only what is filled. (The
// large case is the test above: there the input's size is left out.)
TEST(BulkHeap, OnlyWorkOnALargeInputIsAdvisedForHugePages) {
    if (!HugePagesKnown()) GTEST_SKIP() << "no transparent huge pages on this system";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    if (FillLandsInAdvisedMemory()) GTEST_SKIP() << "an earlier test of this process advised the heap";
    for (const std::uint64_t small : {std::uint64_t{0}, std::uint64_t{5} << 20, platform::kHugePagesFrom - 1}) {
        platform::PrepareHeapForBulkWork(small);
        EXPECT_FALSE(FillLandsInAdvisedMemory()) << small << " bytes of input";
        bool worker = true;
        std::thread t([&] {
            platform::PrepareHeapForBulkWork(small);
            worker = FillLandsInAdvisedMemory();
        });
        t.join();
        EXPECT_FALSE(worker) << small << " bytes of input, on a worker";
    }
}

TEST(BulkHeap, RepeatedCallsDoNotGrowTheHeapAgain) {
    platform::PrepareHeapForBulkWork();
    const void* end = sbrk(0);
    for (int i = 0; i < 20; ++i) platform::PrepareHeapForBulkWork();
    EXPECT_EQ(sbrk(0), end);
}

// A static the end may leave is destroyed as any static, unless the end
// came; under the sanitizers it always is (their leak check runs after).
TEST(LeftToExit, DestroyedUnlessTheEndLeavesItToTheSystem) {
    const std::string child = std::string(::quarrin_test_paths::BuildDir()) + "/test-helpers/left_to_exit";
    const platform::ProcessResult kept = platform::RunProcess({child});
    EXPECT_EQ(kept.out, "freed");
    bool checked = false;
#if defined(__SANITIZE_ADDRESS__)
    checked = true;
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
    checked = true;
#endif
#endif
    EXPECT_EQ(platform::RunProcess({child, "leave"}).out, checked ? "freed" : "");
}
