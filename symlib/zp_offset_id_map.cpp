/*
 * Keeps ids by offset in two parallel arrays, probed linearly from a hashed slot. Set grows the
 * table before it probes, so SlotOf meets either the offset or a free slot; Find returns early on
 * empty arrays. The offset equal to kFree lives in its own fields.
 */
#include "zp_offset_id_map.h"

size_t ZpOffsetIdMap::SlotOf(uint32_t offset) const {
    // Fibonacci hashing spreads the entries' nearby offsets over the table.
    const size_t mask = m_keys.size() - 1;
    // The mask acts as a modulus because the size is a power of two, 1024 doubled.
    size_t slot = static_cast<size_t>((uint64_t{offset} * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (m_keys[slot] != kFree && m_keys[slot] != offset) slot = (slot + 1) & mask;
    return slot;
}

std::optional<uint64_t> ZpOffsetIdMap::Find(uint32_t offset) const {
    if (offset == kFree) return m_hasEmptyKey ? std::optional<uint64_t>(m_emptyKeyId) : std::nullopt;
    if (m_keys.empty()) return std::nullopt;
    const size_t slot = SlotOf(offset);
    if (m_keys[slot] == kFree) return std::nullopt;
    return m_ids[slot];
}

void ZpOffsetIdMap::Set(uint32_t offset, uint64_t id) {
    if (offset == kFree) {
        m_hasEmptyKey = true;
        m_emptyKeyId = id;
        return;
    }
    // At most three quarters full, so that a probe ends soon.
    if (4 * (m_count + 1) > 3 * m_keys.size()) Grow();
    // With 1024 slots, 768 offsets fit; the next doubles the table first, as 4 * 769 > 3 * 1024.
    const size_t slot = SlotOf(offset);
    if (m_keys[slot] == kFree) {
        m_keys[slot] = offset;
        ++m_count;
    }
    m_ids[slot] = id;
}

void ZpOffsetIdMap::Grow() {
    std::vector<uint32_t> keys(m_keys.empty() ? 1024 : 2 * m_keys.size(), kFree);
    std::vector<uint64_t> ids(keys.size());
    keys.swap(m_keys);
    ids.swap(m_ids);
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != kFree) {
            // SlotOf probes the member arrays, so the swap must come first.
            const size_t slot = SlotOf(keys[i]);
            m_keys[slot] = keys[i];
            m_ids[slot] = ids[i];
        }
}

void ZpOffsetIdMap::Clear() {
    m_keys = {};
    m_ids = {};
    m_count = 0;
    m_hasEmptyKey = false;
    m_emptyKeyId = 0;
}
