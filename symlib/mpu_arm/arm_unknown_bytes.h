// The data bytes a store of a register without a value left without one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>

// Most accesses (the stack's) lie outside the span the bytes cover, which is
// asked before the bytes themselves.
class ArmUnknownBytes {
public:
    bool Holds(uint32_t a, uint32_t bytes) const {
        if (m_bytes.empty() || Outside(a, bytes)) return false;
        for (uint32_t i = 0; i < bytes; ++i)
            if (m_bytes.count(a + i)) return true;
        return false;
    }
    void Add(uint32_t a, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) {
            const uint32_t b = a + i;
            m_bytes.insert(b);
            m_lo = std::min(m_lo, b);
            m_hi = std::max(m_hi, b);
        }
    }
    // Written with a value.
    void Drop(uint32_t a, uint32_t bytes) {
        if (m_bytes.empty() || Outside(a, bytes)) return;
        for (uint32_t i = 0; i < bytes; ++i) m_bytes.erase(a + i);
    }
    void Clear() {
        m_bytes.clear();
        m_lo = 0xFFFFFFFFu;
        m_hi = 0;
    }

private:
    // An access that wraps past the top is never outside.
    bool Outside(uint32_t a, uint32_t bytes) const {
        const uint64_t end = uint64_t{a} + bytes - 1;
        return end <= 0xFFFFFFFFu && (end < m_lo || a > m_hi);
    }
    std::unordered_set<uint32_t> m_bytes;
    uint32_t m_lo = 0xFFFFFFFFu, m_hi = 0;  // of every byte added since the last Clear
};
