// The analyser makes and drops many small strings and vectors per token; a
// size-class free list serves them faster than the general allocator. The
// program is one thread and ends after one file, so blocks are only reused,
// never given back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kHeader = 16;  // keeps the 16-byte alignment of new
constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = 32;  // blocks up to 512 bytes
constexpr std::size_t kChunk = 256 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

FreeBlock* g_free[kClasses + 1];
char* g_chunk = nullptr;
std::size_t g_chunkLeft = 0;

void* Allocate(std::size_t n)
{
    const std::size_t cls = n == 0 ? 1 : (n + kStep - 1) / kStep;
    if (cls <= kClasses) {
        if (FreeBlock* b = g_free[cls]) {
            g_free[cls] = b->next;
            return b;
        }
        const std::size_t bytes = kHeader + cls * kStep;
        if (g_chunkLeft < bytes) {
            g_chunk = static_cast<char*>(std::malloc(kChunk));
            if (!g_chunk) {
                g_chunkLeft = 0;
                return nullptr;
            }
            g_chunkLeft = kChunk;
        }
        char* block = g_chunk;
        g_chunk += bytes;
        g_chunkLeft -= bytes;
        *reinterpret_cast<std::size_t*>(block) = cls;
        return block + kHeader;
    }
    char* block = static_cast<char*>(std::malloc(kHeader + n));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = 0;
    return block + kHeader;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    char* block = static_cast<char*>(p) - kHeader;
    const std::size_t cls = *reinterpret_cast<std::size_t*>(block);
    if (cls == 0) {
        std::free(block);
        return;
    }
    FreeBlock* b = static_cast<FreeBlock*>(p);
    b->next = g_free[cls];
    g_free[cls] = b;
}

void* AllocateOrThrow(std::size_t n)
{
    while (true) {
        if (void* p = Allocate(n))
            return p;
        std::new_handler h = std::get_new_handler();
        if (!h)
            throw std::bad_alloc();
        h();
    }
}

}  // namespace

void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
