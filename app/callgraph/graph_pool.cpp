#include "callgraph/graph_pool.h"

#include <array>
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

// One free list per 8-byte size; new blocks of every size are cut from the
// current slab in turn, so a size asked for rarely holds no slab of its own.
class Pools {
public:
    void* Take(std::size_t size) {
        const std::size_t c = ClassOf(size);
        std::lock_guard lock(mutex_);
        Class& k = classes_[c];
        if (FreeBlock* b = k.free) {
            k.free = b->next;
            taken_ += (c + 1) * kGrain;
            return b;
        }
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
        taken_ += bytes;
        return out;
    }
    void Give(void* block, std::size_t size) noexcept {
        const std::size_t c = ClassOf(size);
        std::lock_guard lock(mutex_);
        Class& k = classes_[c];
        auto* b = static_cast<FreeBlock*>(block);
        b->next = k.free;
        k.free = b;
        taken_ -= (c + 1) * kGrain;
    }
    Figures Measure() {
        std::lock_guard lock(mutex_);
        return {slabs_.size() * kSlabBytes, taken_};
    }

private:
    static std::size_t ClassOf(std::size_t size) { return size ? (size - 1) / kGrain : 0; }

    struct Class {
        FreeBlock* free = nullptr;
    };
    std::mutex mutex_;
    std::array<Class, kClasses> classes_{};
    std::vector<void*> slabs_;
    char* cursor_ = nullptr;
    std::size_t left_ = 0;
    std::size_t taken_ = 0;
};

// Never destroyed: graphs held by other static objects give their blocks
// back during exit.
Pools& ThePools() {
    static Pools* pools = new Pools;
    return *pools;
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
