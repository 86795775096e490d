// The address-search node array: copies of the nodes entered into the
// address-to-symbol map, sorted by start, that answers "which node holds
// this address" with a binary search.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "mpu_reader.h"

class ZpAddrSearchArray {
public:
    void Clear() { m_nodes.clear(); }
    void AppendNodeCopy(const ZpSymNode& node) { m_nodes.push_back(node); }
    // Sorts by start, then size, and gives size-0 nodes the distance to the
    // next greater start; a last label reaches its section's end (sectionEnd
    // maps a section index to its end address, 0 when unknown).
    void FillSymbolSizes(const std::function<uint64_t(int32_t)>& sectionEnd);
    // The node with start <= address < start + size. Label kinds (16-18,
    // 25-27) are returned only when withLabels is set.
    bool FindNodeAtAddress(uint64_t address, ZpSymNode& out, bool withLabels) const;

    const std::vector<ZpSymNode>& Nodes() const { return m_nodes; }
    std::vector<ZpSymNode>& Nodes() { return m_nodes; }
    bool Empty() const { return m_nodes.empty(); }

private:
    std::vector<ZpSymNode> m_nodes;
};

inline bool ZpIsLabelKind(unsigned kind) {
    kind &= 0xFF;
    return (kind >= 16 && kind <= 18) || (kind >= 25 && kind <= 27);
}
