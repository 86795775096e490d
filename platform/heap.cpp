#include "platform/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// glibc keeps the arena of another thread in heaps of this size and
// alignment (twice the largest mmap threshold on 64 bits).
constexpr uintptr_t kThreadHeap = uintptr_t{64} << 20;
constexpr size_t kBlock = 64 * 1024;  // below the mmap threshold: taken from the heap

std::mutex g_mutex;
bool g_stepSet = false;
std::vector<uintptr_t> g_threadHeaps;  // advised already

uintptr_t Up(uintptr_t v) { return (v + kHugePage - 1) & ~(kHugePage - 1); }
uintptr_t Down(uintptr_t v) { return v & ~(kHugePage - 1); }

// The program break heap: made to grow by a step now, the new stretch advised.
void PrepareBreakHeap() {
    // The blocks below are written where they lie, so at most a huge page's
    // worth is taken: only a nearly used-up top makes the break move. A
    // larger one waits for the next call.
    constexpr size_t kSmallTop = kHugePage;
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    std::vector<void*> taken;
    while (reinterpret_cast<uintptr_t>(sbrk(0)) == before && taken.size() <= kSmallTop / kBlock) {
        void* p = std::malloc(kBlock);
        if (!p) break;
        taken.push_back(p);
        if (reinterpret_cast<uintptr_t>(p) >= before) break;  // not the break heap
    }
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    for (void* p : taken) std::free(p);
    if (after > before && Down(after) > Up(before))
        madvise(reinterpret_cast<void*>(Up(before)), Down(after) - Up(before), MADV_HUGEPAGE);
}

}  // namespace

void PrepareHeapForBulkWork(std::uint64_t inputBytes) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_stepSet) {
        mallopt(M_TOP_PAD, static_cast<int>(kBulkHeapStep));
        g_stepSet = true;
    }
    if (inputBytes < kHugePagesFrom) return;
    // Larger than the per-thread cache holds: the block comes from the
    // thread's own arena, not from one another thread freed into the cache.
    void* probe = std::malloc(4096);
    if (!probe) return;
    const auto at = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    // Another thread's arena lies in a mapping of its own, above the break.
    if (at < reinterpret_cast<uintptr_t>(sbrk(0))) {
        PrepareBreakHeap();
        return;
    }
    const uintptr_t heap = at & ~(kThreadHeap - 1);
    for (uintptr_t h : g_threadHeaps)
        if (h == heap) return;
    // The whole reservation: the part the arena grows into keeps the advice.
    if (madvise(reinterpret_cast<void*>(heap), kThreadHeap, MADV_HUGEPAGE) == 0) g_threadHeaps.push_back(heap);
}

#else

void PrepareHeapForBulkWork(std::uint64_t) {}

#endif

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define QUARRIN_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUARRIN_LEAK_CHECKED 1
#endif

std::atomic<bool> g_leftToExit{false};

}  // namespace

void LeaveHeapToExit() {
#if !defined(QUARRIN_LEAK_CHECKED)
    g_leftToExit = true;
#endif
}

bool HeapLeftToExit() { return g_leftToExit; }

}  // namespace platform
