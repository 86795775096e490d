// The data bytes a store of a register without a value left without one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>

// Most accesses (the stack's) lie outside the span the bytes cover, which is
// asked before the bytes themselves. Addr is the analyser's address type.
template <class Addr>
class MpuUnknownBytes {
public:
    bool Holds(Addr a, uint32_t bytes) const {
        if (m_bytes.empty() || Outside(a, bytes)) return false;
        for (uint32_t i = 0; i < bytes; ++i)
            if (m_bytes.count(static_cast<Addr>(a + i))) return true;
        return false;
    }
    void Add(Addr a, uint64_t bytes) {
        for (uint64_t i = 0; i < bytes; ++i) {
            const Addr b = static_cast<Addr>(a + i);
            m_bytes.insert(b);
            m_lo = std::min(m_lo, b);
            m_hi = std::max(m_hi, b);
        }
    }
    // Written with a value.
    void Drop(Addr a, uint32_t bytes) {
        if (m_bytes.empty() || Outside(a, bytes)) return;
        for (uint32_t i = 0; i < bytes; ++i) m_bytes.erase(static_cast<Addr>(a + i));
    }
    void Clear() {
        m_bytes.clear();
        m_lo = static_cast<Addr>(~Addr{0});
        m_hi = 0;
    }

private:
    // An access that wraps past the top is never outside.
    bool Outside(Addr a, uint32_t bytes) const {
        const Addr last = static_cast<Addr>(a + (bytes - 1));
        return last >= a && (last < m_lo || a > m_hi);
    }
    std::unordered_set<Addr> m_bytes;
    Addr m_lo = static_cast<Addr>(~Addr{0}), m_hi = 0;  // of every byte added since the last Clear
};
