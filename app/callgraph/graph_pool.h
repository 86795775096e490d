// Small blocks of the view graphs (nodes, edges, edge lists, map entries,
// short link arrays) cut from shared slabs: a graph of a large program has
// tens of thousands of each, and malloc's own header and rounding cost a
// sixth to a third of such a block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace graph_pool {

// Blocks up to this size come from the slabs; larger ones from operator new.
inline constexpr std::size_t kLargestPooled = 256;

// A block of at least size bytes, aligned to 8 bytes. Throws std::bad_alloc.
void* Take(std::size_t size);
// Gives back a block that Take made with the same size.
void Give(void* block, std::size_t size) noexcept;

// Bytes of the slabs made so far and bytes handed out now (for tests).
struct Figures {
    std::size_t slabBytes = 0;
    std::size_t takenBytes = 0;
};
Figures Measure();

// The allocator of the graphs' maps: their tree nodes come from the slabs.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { Give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

// A class whose objects come from the slabs.
template <class T>
struct Pooled {
    static void* operator new(std::size_t size) { return Take(size); }
    static void operator delete(void* p, std::size_t size) noexcept { Give(p, size); }
};

}  // namespace graph_pool

namespace graph_pool {

// Bytes from the slabs up to kLargestPooled, from operator new above it.
inline void* AcquireBytes(std::size_t bytes) { return bytes <= kLargestPooled ? Take(bytes) : ::operator new(bytes); }
inline void ReleaseBytes(void* block, std::size_t bytes) noexcept {
    if (bytes <= kLargestPooled)
        Give(block, bytes);
    else
        ::operator delete(block);
}

// The count and room beside the pointer: a 16-byte head.
template <class T>
class HeadBeside {
public:
    T* Data() const { return data_; }
    std::uint32_t Size() const { return size_; }
    std::uint32_t Room() const { return room_; }
    void SetSize(std::uint32_t n) { size_ = n; }
    // Room for room items with the first size() moved over.
    void Grow(std::uint32_t room) {
        T* grown = static_cast<T*>(AcquireBytes(std::size_t{room} * sizeof(T)));
        if (size_) std::memcpy(static_cast<void*>(grown), data_, std::size_t{size_} * sizeof(T));
        Release();
        data_ = grown;
        room_ = room;
    }
    void Release() noexcept {
        if (data_) ReleaseBytes(data_, std::size_t{room_} * sizeof(T));
    }
    void Swap(HeadBeside& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(room_, other.room_);
    }

private:
    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t room_ = 0;
};

// The count and room in front of the items in their block: an 8-byte head,
// and a list without items holds no block.
template <class T>
class HeadInBlock {
    static_assert(alignof(T) <= 8);
    struct Head {
        std::uint32_t size;
        std::uint32_t room;
    };
    static constexpr std::size_t kItems = sizeof(Head);
    static std::size_t Bytes(std::uint32_t room) { return kItems + std::size_t{room} * sizeof(T); }

public:
    T* Data() const { return block_ ? reinterpret_cast<T*>(reinterpret_cast<char*>(block_) + kItems) : nullptr; }
    std::uint32_t Size() const { return block_ ? block_->size : 0; }
    std::uint32_t Room() const { return block_ ? block_->room : 0; }
    void SetSize(std::uint32_t n) {
        if (block_) block_->size = n;
    }
    void Grow(std::uint32_t room) {
        const std::uint32_t n = Size();
        Head* grown = static_cast<Head*>(AcquireBytes(Bytes(room)));
        grown->size = n;
        grown->room = room;
        if (n) std::memcpy(reinterpret_cast<char*>(grown) + kItems, static_cast<const void*>(Data()), n * sizeof(T));
        Release();
        block_ = grown;
    }
    void Release() noexcept {
        if (block_) ReleaseBytes(block_, Bytes(block_->room));
    }
    void Swap(HeadInBlock& other) noexcept { std::swap(block_, other.block_); }

private:
    Head* block_ = nullptr;
};

// A list of small plain records, its room cut from the slabs while it is
// short. The calls are the vector's that the graphs use; iterators are
// pointers. Head says where the count and the room are kept.
template <class T, class Head>
class ShortList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = std::size_t;

    ShortList() = default;
    ShortList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    ShortList(const ShortList& other) { assign(other.begin(), other.end()); }
    ShortList(ShortList&& other) noexcept { swap(other); }
    ShortList& operator=(const ShortList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    ShortList& operator=(ShortList&& other) noexcept {
        ShortList gone(std::move(other));
        swap(gone);
        return *this;
    }
    ShortList& operator=(std::initializer_list<T> items) {
        assign(items.begin(), items.end());
        return *this;
    }
    ~ShortList() { head_.Release(); }

    template <class It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }
    void reserve(std::size_t room) {
        if (room <= capacity()) return;
        if (room > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
        head_.Grow(static_cast<std::uint32_t>(room));
    }
    void push_back(const T& v) {
        const std::uint32_t n = head_.Size();
        if (n == head_.Room()) {
            const T copy = v;  // v may lie in the room that is given back
            reserve(n ? std::size_t{n} * 2 : 1);
            head_.Data()[n] = copy;
        } else {
            head_.Data()[n] = v;
        }
        head_.SetSize(n + 1);
    }
    template <class... A>
    T& emplace_back(A&&... a) {
        push_back(T{std::forward<A>(a)...});
        return back();
    }
    T* erase(T* at) { return erase(at, at + 1); }
    T* erase(T* first, T* last) {
        if (first != last) {
            std::memmove(static_cast<void*>(first), last, (end() - last) * sizeof(T));
            head_.SetSize(head_.Size() - static_cast<std::uint32_t>(last - first));
        }
        return first;
    }
    template <class Pred>
    std::size_t EraseIf(Pred pred) {
        T* kept = std::remove_if(begin(), end(), pred);
        const std::size_t gone = end() - kept;
        erase(kept, end());
        return gone;
    }
    void clear() { head_.SetSize(0); }
    void swap(ShortList& other) noexcept { head_.Swap(other.head_); }

    std::size_t size() const { return head_.Size(); }
    std::size_t capacity() const { return head_.Room(); }
    bool empty() const { return size() == 0; }
    T* data() { return head_.Data(); }
    const T* data() const { return head_.Data(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }

    bool operator==(const ShortList& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
    bool operator==(const std::vector<T>& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

private:
    Head head_;
};

}  // namespace graph_pool

// A 16-byte head (a vector's is 24).
template <class T>
using CompactList = graph_pool::ShortList<T, graph_pool::HeadBeside<T>>;
// An 8-byte head, for the lists most of whose owners have none or a few
// items, where the head counts more than the items.
template <class T>
using HeadedList = graph_pool::ShortList<T, graph_pool::HeadInBlock<T>>;
static_assert(sizeof(CompactList<int>) == 16 && sizeof(HeadedList<int>) == 8);
