// An ordered map of a graph's nodes or edge lists with a hashed index beside
// it: walks, cursors and the saved images keep the map's key order, while a
// look-up by key costs one probe in place of a walk down the tree (a cache
// miss at each level on the graphs of large programs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "callgraph/graph_pool.h"

template <class T>
class IndexedKeyMap {
public:
    using Map = std::map<std::uint64_t, std::unique_ptr<T>, std::less<std::uint64_t>,
                         graph_pool::Allocator<std::pair<const std::uint64_t, std::unique_ptr<T>>>>;
    using key_type = std::uint64_t;
    using mapped_type = std::unique_ptr<T>;
    using value_type = typename Map::value_type;
    using size_type = typename Map::size_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;
    using reverse_iterator = typename Map::reverse_iterator;
    using const_reverse_iterator = typename Map::const_reverse_iterator;

    IndexedKeyMap() = default;
    IndexedKeyMap(const IndexedKeyMap&) = delete;
    IndexedKeyMap& operator=(const IndexedKeyMap&) = delete;

    iterator begin() { return m_map.begin(); }
    iterator end() { return m_map.end(); }
    const_iterator begin() const { return m_map.begin(); }
    const_iterator end() const { return m_map.end(); }
    reverse_iterator rbegin() { return m_map.rbegin(); }
    reverse_iterator rend() { return m_map.rend(); }
    const_reverse_iterator rbegin() const { return m_map.rbegin(); }
    const_reverse_iterator rend() const { return m_map.rend(); }
    size_type size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }

    iterator find(key_type key) {
        const std::size_t at = Slot(key);
        return at == kNone ? m_map.end() : m_slots[at];
    }
    const_iterator find(key_type key) const {
        const std::size_t at = Slot(key);
        return at == kNone ? m_map.end() : const_iterator(m_slots[at]);
    }
    // The value at key, null when there is none.
    T* Get(key_type key) const {
        const std::size_t at = Slot(key);
        return at == kNone ? nullptr : m_slots[at]->second.get();
    }
    size_type count(key_type key) const { return Slot(key) == kNone ? 0 : 1; }
    const mapped_type& at(key_type key) const {
        const std::size_t i = Slot(key);
        if (i == kNone) return m_map.at(key);  // throws out_of_range
        return m_slots[i]->second;
    }
    iterator lower_bound(key_type key) { return m_map.lower_bound(key); }
    iterator upper_bound(key_type key) { return m_map.upper_bound(key); }
    const_iterator lower_bound(key_type key) const { return m_map.lower_bound(key); }
    const_iterator upper_bound(key_type key) const { return m_map.upper_bound(key); }

    // Throws std::bad_alloc with both the map and the index as before.
    std::pair<iterator, bool> emplace(key_type key, mapped_type value) {
        if (const std::size_t at = Slot(key); at != kNone) return {m_slots[at], false};
        if ((m_map.size() + 1) * 2 > m_slots.size()) Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        // Keys often come in rising order: then the tree's last place is the hint.
        iterator it = !m_map.empty() && m_map.rbegin()->first < key ? m_map.emplace_hint(m_map.end(), key, std::move(value))
                                                                    : m_map.emplace(key, std::move(value)).first;
        Place(it);
        return {it, true};
    }
    // As std::map's: an empty value is made where there is none.
    mapped_type& operator[](key_type key) { return emplace(key, nullptr).first->second; }
    iterator erase(const_iterator pos) {
        Unindex(pos->first);
        return m_map.erase(pos);
    }
    iterator erase(iterator pos) { return erase(const_iterator(pos)); }
    size_type erase(key_type key) {
        const_iterator it = find(key);
        if (it == m_map.end()) return 0;
        erase(it);
        return 1;
    }
    void clear() {
        m_map.clear();
        std::vector<iterator>().swap(m_slots);
    }
    // The index marks its empty slots with its own map's end, which stays
    // with the map object: each side's index is made again.
    void swap(IndexedKeyMap& other) {
        m_map.swap(other.m_map);
        m_slots.swap(other.m_slots);
        Rehash(m_slots.size());
        other.Rehash(other.m_slots.size());
    }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};

    std::size_t Home(key_type key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
    }
    bool Empty(std::size_t i) const { return m_slots[i] == m_map.end(); }
    std::size_t Slot(key_type key) const {
        if (m_slots.empty()) return kNone;
        for (std::size_t i = Home(key);; i = (i + 1) & (m_slots.size() - 1)) {
            if (Empty(i)) return kNone;
            if (m_slots[i]->first == key) return i;
        }
    }
    void Place(iterator it) {
        std::size_t i = Home(it->first);
        while (!Empty(i)) i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = it;
    }
    void Rehash(std::size_t room) {
        std::vector<iterator> fresh(room, m_map.end());
        m_slots.swap(fresh);
        for (iterator it = m_map.begin(); it != m_map.end(); ++it) Place(it);
    }
    // Linear probing's deletion: the entries after the hole that could sit
    // in it move back, so that no probe stops early.
    void Unindex(key_type key) {
        std::size_t hole = Slot(key);
        if (hole == kNone) return;
        const std::size_t mask = m_slots.size() - 1;
        m_slots[hole] = m_map.end();
        for (std::size_t i = (hole + 1) & mask; !Empty(i); i = (i + 1) & mask) {
            const std::size_t home = Home(m_slots[i]->first);
            // Whether home lies cyclically in (hole, i]: then the entry stays.
            const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (stays) continue;
            m_slots[hole] = m_slots[i];
            m_slots[i] = m_map.end();
            hole = i;
        }
    }

    Map m_map;
    std::vector<iterator> m_slots;  // end() where empty
};
