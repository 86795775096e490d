// A map from 32-bit section offsets to 64-bit ids, in two flat arrays with
// open addressing: a large program's entry reader keeps one id for each of
// hundreds of thousands of entries, where a node-based map takes about 40
// bytes an entry and this one 16 to 24.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class ZpOffsetIdMap {
public:
    std::optional<uint64_t> Find(uint32_t offset) const;
    // Adds the pair or replaces the id the offset had.
    void Set(uint32_t offset, uint64_t id);
    size_t size() const { return m_count + (m_hasEmptyKey ? 1 : 0); }
    void Clear();

private:
    // A free slot; an entry with this key sits beside the arrays.
    static constexpr uint32_t kFree = ~uint32_t{0};
    size_t SlotOf(uint32_t offset) const;
    void Grow();

    std::vector<uint32_t> m_keys;
    std::vector<uint64_t> m_ids;
    size_t m_count = 0;
    bool m_hasEmptyKey = false;
    uint64_t m_emptyKeyId = 0;
};
