#include "zp_dwarf_func.h"

#include <algorithm>

void ZpAddrSearchArray::FillSymbolSizes(const std::function<uint64_t(int32_t)>& sectionEnd) {
    std::stable_sort(m_nodes.begin(), m_nodes.end(), [](const ZpSymNode& a, const ZpSymNode& b) {
        if (a.address != b.address) return a.address < b.address;
        return a.size < b.size;
    });
    const size_t n = m_nodes.size();
    for (size_t i = 0; i < n; ++i) {
        ZpSymNode& node = m_nodes[i];
        if (node.size != 0) continue;
        if (i + 1 < n) {
            // The next greater start, skipping nodes that share this one's.
            size_t j = i + 1;
            while (j < n && m_nodes[j].address <= node.address) ++j;
            if (j < n) node.size = m_nodes[j].address - node.address;
            else if (sectionEnd && node.kind >= 16 && node.kind <= 18) {
                uint64_t end = sectionEnd(node.space);
                if (end > node.address) node.size = end - node.address;
            }
        } else if (sectionEnd && node.kind >= 16 && node.kind <= 18) {
            uint64_t end = sectionEnd(node.space);
            if (end > node.address) node.size = end - node.address;
        }
    }
}

bool ZpAddrSearchArray::FindNodeAtAddress(uint64_t address, ZpSymNode& out, bool withLabels) const {
    // Last node whose start is at or below the address.
    auto it = std::upper_bound(m_nodes.begin(), m_nodes.end(), address,
                               [](uint64_t a, const ZpSymNode& n) { return a < n.address; });
    if (it == m_nodes.begin()) return false;
    const uint64_t start = std::prev(it)->address;
    // Nodes sharing that start are ordered by size: the largest comes last.
    for (auto p = it; p != m_nodes.begin();) {
        --p;
        if (p->address != start) break;
        if (address - p->address >= p->size) continue;
        if (!withLabels && ZpIsLabelKind(p->kind)) continue;
        out = *p;
        return true;
    }
    return false;
}
