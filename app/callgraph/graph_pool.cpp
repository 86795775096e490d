#include "callgraph/graph_pool.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace graph_pool {
namespace {

constexpr std::size_t kGrain = 8;
constexpr std::size_t kClasses = kLargestPooled / kGrain;
// A slab a little under 64 KiB, so that malloc's header keeps it in 64 KiB.
constexpr std::size_t kSlabBytes = 65536 - 64;

struct FreeBlock {
    FreeBlock* next;
};

// A thread's own free blocks of each size, taken from the shared lists and
// given back to them in batches: two threads building graphs at once would
// otherwise meet at the shared lock for every block.
struct FreeList {
    FreeBlock* head = nullptr;
    std::size_t count = 0;
};

struct ThreadCache {
    std::array<FreeList, kClasses> lists{};
    // Bytes this thread took less those it gave back, whoever made them.
    std::atomic<std::ptrdiff_t> taken{0};
    bool live = false;
};

constexpr std::size_t kBatch = 32;
constexpr std::size_t kMostCached = 2 * kBatch;

// One free list per 8-byte size; new blocks of every size are cut from the
// current slab in turn, so a size asked for rarely holds no slab of its own.
class Pools {
public:
    void* Take(std::size_t size) {
        const std::size_t c = ClassOf(size);
        const std::size_t bytes = (c + 1) * kGrain;
        ThreadCache* cache = Cache();
        if (!cache) {
            std::lock_guard lock(mutex_);
            taken_ += bytes;
            return TakeShared(c);
        }
        FreeList& l = cache->lists[c];
        if (!l.head) {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < kBatch; ++i) Push(l, static_cast<FreeBlock*>(TakeShared(c)));
        }
        FreeBlock* b = l.head;
        l.head = b->next;
        --l.count;
        cache->taken.fetch_add(std::ptrdiff_t(bytes), std::memory_order_relaxed);
        return b;
    }
    void Give(void* block, std::size_t size) noexcept {
        const std::size_t c = ClassOf(size);
        const std::size_t bytes = (c + 1) * kGrain;
        auto* b = static_cast<FreeBlock*>(block);
        ThreadCache* cache = Cache();
        if (!cache) {
            std::lock_guard lock(mutex_);
            taken_ -= bytes;
            Push(classes_[c], b);
            return;
        }
        FreeList& l = cache->lists[c];
        Push(l, b);
        cache->taken.fetch_sub(std::ptrdiff_t(bytes), std::memory_order_relaxed);
        if (l.count > kMostCached) {
            std::lock_guard lock(mutex_);
            while (l.count > kBatch) Push(classes_[c], Pop(l));
        }
    }
    Figures Measure() {
        std::lock_guard lock(mutex_);
        std::ptrdiff_t taken = std::ptrdiff_t(taken_);
        for (ThreadCache* c : caches_) taken += c->taken.load(std::memory_order_relaxed);
        return {slabs_.size() * kSlabBytes, std::size_t(taken)};
    }

    // The calling thread's cache, made (or one a finished thread left taken
    // over) at its first block; null once the thread's own exit has begun.
    ThreadCache* Cache();
    void Release(ThreadCache* cache) noexcept {
        std::lock_guard lock(mutex_);
        for (std::size_t c = 0; c < kClasses; ++c)
            while (cache->lists[c].head) Push(classes_[c], Pop(cache->lists[c]));
        cache->live = false;
    }

private:
    static std::size_t ClassOf(std::size_t size) { return size ? (size - 1) / kGrain : 0; }

    static void Push(FreeList& l, FreeBlock* b) {
        b->next = l.head;
        l.head = b;
        ++l.count;
    }
    static FreeBlock* Pop(FreeList& l) {
        FreeBlock* b = l.head;
        l.head = b->next;
        --l.count;
        return b;
    }
    // Under the lock.
    void* TakeShared(std::size_t c) {
        FreeList& k = classes_[c];
        if (k.head) return Pop(k);
        const std::size_t bytes = (c + 1) * kGrain;
        if (left_ < bytes) {
            slabs_.reserve(slabs_.size() + 1);
            void* slab = std::malloc(kSlabBytes);
            if (!slab) throw std::bad_alloc();
            slabs_.push_back(slab);
            cursor_ = static_cast<char*>(slab);
            left_ = kSlabBytes;
        }
        void* out = cursor_;
        cursor_ += bytes;
        left_ -= bytes;
        return out;
    }

    std::mutex mutex_;
    std::array<FreeList, kClasses> classes_{};
    std::vector<void*> slabs_;
    std::vector<ThreadCache*> caches_;
    char* cursor_ = nullptr;
    std::size_t left_ = 0;
    // Bytes taken and given without a cache.
    std::size_t taken_ = 0;
};

// Never destroyed: graphs held by other static objects give their blocks
// back during exit.
Pools& ThePools() {
    static Pools* pools = new Pools;
    return *pools;
}

// The thread's cache, plain so that it may still be asked after the
// thread's exit destructors ran; the holder below gives the cache's blocks
// back to the shared lists when the thread ends.
struct CacheSlot {
    ThreadCache* cache;
    bool ended;
};
thread_local CacheSlot t_slot{nullptr, false};

struct CacheRelease {
    ~CacheRelease() {
        if (t_slot.cache) ThePools().Release(t_slot.cache);
        t_slot = {nullptr, true};
    }
};
thread_local CacheRelease t_release;

ThreadCache* Pools::Cache() {
    if (t_slot.cache || t_slot.ended) return t_slot.cache;
    try {
        // Made at the thread's first use, so that its exit releases the cache.
        (void)&t_release;
        std::lock_guard lock(mutex_);
        ThreadCache* cache = nullptr;
        for (ThreadCache* c : caches_)
            if (!c->live) {
                cache = c;
                break;
            }
        if (!cache) {
            caches_.reserve(caches_.size() + 1);
            cache = new ThreadCache;
            caches_.push_back(cache);
        }
        cache->live = true;
        t_slot.cache = cache;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return t_slot.cache;
}

}  // namespace

void* Take(std::size_t size) {
    if (size > kLargestPooled) return ::operator new(size);
    return ThePools().Take(size);
}

void Give(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > kLargestPooled) {
        ::operator delete(block);
        return;
    }
    ThePools().Give(block, size);
}

Figures Measure() { return ThePools().Measure(); }

}  // namespace graph_pool
