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

// A list of small plain records with a 16-byte head (a vector's is 24), its
// room cut from the slabs while it is short. The calls are the vector's
// that the graphs use; iterators are pointers.
template <class T>
class CompactList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = std::size_t;

    CompactList() = default;
    CompactList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    CompactList(const CompactList& other) { assign(other.begin(), other.end()); }
    CompactList(CompactList&& other) noexcept { swap(other); }
    CompactList& operator=(const CompactList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    CompactList& operator=(CompactList&& other) noexcept {
        CompactList gone(std::move(other));
        swap(gone);
        return *this;
    }
    CompactList& operator=(std::initializer_list<T> items) {
        assign(items.begin(), items.end());
        return *this;
    }
    ~CompactList() { Release(data_, capacity_); }

    template <class It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }
    void reserve(std::size_t room) {
        if (room <= capacity_) return;
        if (room > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
        T* grown = static_cast<T*>(Acquire(room));
        if (size_) std::memcpy(static_cast<void*>(grown), data_, size_ * sizeof(T));
        Release(data_, capacity_);
        data_ = grown;
        capacity_ = static_cast<std::uint32_t>(room);
    }
    void push_back(const T& v) {
        if (size_ == capacity_) {
            const T copy = v;  // v may lie in the room that is given back
            reserve(capacity_ ? std::size_t{capacity_} * 2 : 1);
            data_[size_++] = copy;
            return;
        }
        data_[size_++] = v;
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
            size_ -= static_cast<std::uint32_t>(last - first);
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
    void clear() { size_ = 0; }
    void swap(CompactList& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    bool operator==(const CompactList& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
    bool operator==(const std::vector<T>& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

private:
    static void* Acquire(std::size_t room) {
        const std::size_t bytes = room * sizeof(T);
        return bytes <= graph_pool::kLargestPooled ? graph_pool::Take(bytes) : ::operator new(bytes);
    }
    static void Release(T* data, std::size_t room) noexcept {
        if (!data) return;
        const std::size_t bytes = room * sizeof(T);
        if (bytes <= graph_pool::kLargestPooled)
            graph_pool::Give(data, bytes);
        else
            ::operator delete(data);
    }

    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
};

// The same calls with an 8-byte head: the count and the room sit in front of
// the items in their block, and a list without items holds no block. For the
// lists most of whose owners have none or a few, where the head counts more
// than the items.
template <class T>
class HeadedList {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(alignof(T) <= 8);

    struct Head {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static constexpr std::size_t kItems = sizeof(Head);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = std::size_t;

    HeadedList() = default;
    HeadedList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    HeadedList(const HeadedList& other) { assign(other.begin(), other.end()); }
    HeadedList(HeadedList&& other) noexcept { swap(other); }
    HeadedList& operator=(const HeadedList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    HeadedList& operator=(HeadedList&& other) noexcept {
        HeadedList gone(std::move(other));
        swap(gone);
        return *this;
    }
    HeadedList& operator=(std::initializer_list<T> items) {
        assign(items.begin(), items.end());
        return *this;
    }
    ~HeadedList() { Release(block_); }

    template <class It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }
    void reserve(std::size_t room) {
        if (room <= capacity()) return;
        if (room > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
        const std::size_t n = size();
        Head* grown = static_cast<Head*>(Acquire(room));
        grown->size = static_cast<std::uint32_t>(n);
        grown->capacity = static_cast<std::uint32_t>(room);
        if (n) std::memcpy(static_cast<void*>(Items(grown)), Items(block_), n * sizeof(T));
        Release(block_);
        block_ = grown;
    }
    void push_back(const T& v) {
        if (size() == capacity()) {
            const T copy = v;  // v may lie in the room that is given back
            reserve(capacity() ? capacity() * 2 : 1);
            Items(block_)[block_->size++] = copy;
            return;
        }
        Items(block_)[block_->size++] = v;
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
            block_->size -= static_cast<std::uint32_t>(last - first);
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
    void clear() {
        if (block_) block_->size = 0;
    }
    void swap(HeadedList& other) noexcept { std::swap(block_, other.block_); }

    std::size_t size() const { return block_ ? block_->size : 0; }
    std::size_t capacity() const { return block_ ? block_->capacity : 0; }
    bool empty() const { return size() == 0; }
    T* data() { return block_ ? Items(block_) : nullptr; }
    const T* data() const { return block_ ? Items(block_) : nullptr; }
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

    bool operator==(const HeadedList& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
    bool operator==(const std::vector<T>& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

private:
    static T* Items(Head* h) { return reinterpret_cast<T*>(reinterpret_cast<char*>(h) + kItems); }
    static const T* Items(const Head* h) { return reinterpret_cast<const T*>(reinterpret_cast<const char*>(h) + kItems); }
    static std::size_t Bytes(std::size_t room) { return kItems + room * sizeof(T); }
    static void* Acquire(std::size_t room) {
        const std::size_t bytes = Bytes(room);
        return bytes <= graph_pool::kLargestPooled ? graph_pool::Take(bytes) : ::operator new(bytes);
    }
    static void Release(Head* h) noexcept {
        if (!h) return;
        const std::size_t bytes = Bytes(h->capacity);
        if (bytes <= graph_pool::kLargestPooled)
            graph_pool::Give(h, bytes);
        else
            ::operator delete(h);
    }

    Head* block_ = nullptr;
};
