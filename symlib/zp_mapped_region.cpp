/*
 * Maps stretches of a file and records each address range in a fixed slot table that the SIGBUS
 * handler searches. The first mapping attempt installs the handler, and without it nothing is
 * mapped. The slots are atomics because the handler may interrupt a thread at any read and must
 * not wait for a lock. A region is registered before the caller sees it and unregistered before
 * its addresses are given back.
 */
#include "zp_mapped_region.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace zp_map {
namespace {

// Few mappings live at once (a handful of sections per open file); a
// mapping that finds no slot is not made.
constexpr int kSlots = 64;
std::atomic<bool> g_used[kSlots];
std::atomic<uintptr_t> g_begin[kSlots], g_end[kSlots];
std::atomic<uint64_t> g_cutReads{0};
uintptr_t g_pageSize = 4096;
struct sigaction g_previous {};
bool g_installed = false;

// Handles both forms of earlier handler, since SA_SIGINFO decides which member of the sigaction is
// valid.
void PassOn(int sig, siginfo_t* info, void* context) {
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // The faulting read runs again on return and takes the default action.
    signal(sig, SIG_DFL);
}

void OnBus(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        for (int i = 0; i < kSlots; ++i) {
            const uintptr_t begin = g_begin[i].load(std::memory_order_acquire);
            if (begin == 0 || at < begin || at >= g_end[i].load(std::memory_order_acquire)) continue;
            void* page = reinterpret_cast<void*>(at & ~(g_pageSize - 1));
            // MAP_FIXED replaces just the faulting page. Returning then repeats the read, which
            // now finds zeros.
            if (mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                g_cutReads.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            break;
        }
    }
    PassOn(sig, info, context);
}

bool Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = sysconf(_SC_PAGESIZE);
        if (page > 0) g_pageSize = static_cast<uintptr_t>(page);
        struct sigaction action {};
        action.sa_sigaction = OnBus;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        g_installed = sigaction(SIGBUS, &action, &g_previous) == 0;
    });
    return g_installed;
}

}  // namespace

Region MapReadOnly(int fd, uint64_t offset, uint64_t size) {
    Region r;
    // Install comes last but before any use of g_pageSize, which it sets. The size limit keeps the
    // length sum below from overflowing.
    if (fd < 0 || size == 0 || size > SIZE_MAX / 2 || !Install()) return r;
    // mmap needs a page-aligned offset. With 4096-byte pages, offset 5000 and size 100 map 1004
    // bytes from 4096, and data points 904 bytes into them.
    const uint64_t aligned = offset & ~static_cast<uint64_t>(g_pageSize - 1);
    const size_t length = static_cast<size_t>(offset - aligned + size);
    void* p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(aligned));
    if (p == MAP_FAILED) return r;
    const auto begin = reinterpret_cast<uintptr_t>(p);
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].exchange(true)) continue;
        // The end is stored before the begin, because the handler takes a non-zero begin as the
        // sign of a complete slot.
        g_end[i].store(begin + length, std::memory_order_release);
        g_begin[i].store(begin, std::memory_order_release);
        r.base = static_cast<uint8_t*>(p);
        r.length = length;
        r.data = r.base + (offset - aligned);
        return r;
    }
    munmap(p, length);
    return r;
}

void Unmap(Region& region) {
    if (!region.base) return;
    const auto begin = reinterpret_cast<uintptr_t>(region.base);
    for (int i = 0; i < kSlots; ++i) {
        if (g_begin[i].load(std::memory_order_acquire) != begin) continue;
        // Cleared in the reverse order, with the slot released last, and all before munmap: a
        // stale range could make the handler put zeros into a later mapping at the same address.
        g_begin[i].store(0, std::memory_order_release);
        g_end[i].store(0, std::memory_order_release);
        g_used[i].store(false);
        break;
    }
    munmap(region.base, region.length);
    region = Region{};
}

void DropPages(const Region& region) {
    if (region.base) madvise(region.base, region.length, MADV_DONTNEED);
}

// Counts faults answered with a zero page; later reads of that page do not fault and add nothing.
uint64_t CutReads() { return g_cutReads.load(std::memory_order_relaxed); }

}  // namespace zp_map
