// An allocator that keeps one container's nodes in blocks of its own: a
// symbol map's node then costs its size, where malloc rounded each up and
// added its header. Nodes freed go to the container's free list and are
// reused; the blocks are given back with the container.
#pragma once

#include <algorithm>
#include <map>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace zp_node_pool {

class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Room for one node of `size` bytes (all nodes of a pool are one size).
    void* Take(size_t size) {
        if (m_free) {
            void* p = m_free;
            m_free = *static_cast<void**>(p);
            return p;
        }
        if (m_used == m_room) {
            // Blocks double from a few nodes, so that a small map stays small.
            m_room = m_blocks.empty() ? 8 : std::min<size_t>(2 * m_room, 512);
            m_blocks.push_back(std::make_unique<std::byte[]>(m_room * size));
            m_used = 0;
        }
        return m_blocks.back().get() + size * m_used++;
    }
    void Give(void* p) {
        *static_cast<void**>(p) = m_free;
        m_free = p;
    }
    size_t nodeSize = 0;

private:
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    void* m_free = nullptr;
    size_t m_used = 0, m_room = 0;
};

template <class T>
class Allocator {
public:
    using value_type = T;
    // A copy of the container gets a pool of its own; a moved or swapped
    // container takes its nodes' pool along.
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>& other) : m_pool(other.m_pool) {}
    Allocator select_on_container_copy_construction() const { return {}; }

    T* allocate(size_t n) {
        // Only single nodes of one size come from the pool.
        if (n == 1 && sizeof(T) >= sizeof(void*) && alignof(T) <= alignof(std::max_align_t)) {
            if (!m_pool) m_pool = std::make_shared<Pool>();
            if (m_pool->nodeSize == 0) m_pool->nodeSize = sizeof(T);
            if (m_pool->nodeSize == sizeof(T)) return static_cast<T*>(m_pool->Take(sizeof(T)));
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1 && m_pool && m_pool->nodeSize == sizeof(T) && sizeof(T) >= sizeof(void*) &&
            alignof(T) <= alignof(std::max_align_t))
            m_pool->Give(p);
        else
            ::operator delete(p);
    }

    template <class U>
    bool operator==(const Allocator<U>& o) const {
        return m_pool == o.m_pool;
    }
    template <class U>
    bool operator!=(const Allocator<U>& o) const {
        return m_pool != o.m_pool;
    }

private:
    template <class U>
    friend class Allocator;
    std::shared_ptr<Pool> m_pool;
};

// An ordered map whose nodes lie in its own blocks.
template <class K, class V>
using Map = std::map<K, V, std::less<K>, Allocator<std::pair<const K, V>>>;

}  // namespace zp_node_pool
