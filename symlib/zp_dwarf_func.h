// The address-search node array: copies of the nodes entered into the
// address-to-symbol map, sorted by start, that answers "which node holds
// this address" with a binary search.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mpu_reader.h"
#include "zp_obj_module_format.h"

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

// Function record: one per function entry of the debugging information.
struct ZpFncInf {
    uint64_t id = 0;
    uint8_t kind = 14;
    uint64_t attrId = 0;
    uint64_t address = 0;
    uint32_t space = 0;
    uint64_t size = 0;
    uint64_t nameId = 0;
    uint64_t typeId = 0;
    uint64_t m_uFlIdInDECL = 0;
    uint64_t parentSourceId = 0;
    uint64_t declPosition = 0;
    uint32_t definingEntry = 0;
    uint32_t inlineKind = 0;
    uint8_t state = 0;
    std::multimap<uint64_t, uint64_t> params;  // name id -> parameter entry offset
    std::multimap<uint64_t, uint64_t> locals;  // name id -> local variable entry offset
    std::vector<ZpSymNode> localNodes;
    std::vector<ZpRangeInf> ranges;
    // The variable list of the last GetDVariablesInFunction and its flags.
    ZpNodeList variables;
    int32_t variableFlags = -1;
};

// Source record: one per source file.
struct ZpSrcInf {
    uint32_t sourceNo = 0;
    uint64_t id = 0;
    uint64_t pathId = 0;
    std::string compDir;
    std::string name;
    std::vector<ZpRangeInf> ranges;
    std::vector<ZpSymNode> includes;
    std::map<uint64_t, ZpFncInf*> functions;
    std::vector<uint64_t> variables;
    uint8_t headerOnly = 0;
    std::unique_ptr<std::vector<ZpSymNode>> symbolsInSource;
};
