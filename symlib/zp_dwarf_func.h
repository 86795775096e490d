// The address-search node array: copies of the nodes entered into the
// address-to-symbol map, sorted by start, that answers "which node holds
// this address" with a binary search.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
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
    void Reserve(size_t count) { m_nodes.reserve(count); }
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

// A function's parameters or locals by name id: a multimap's order (by key,
// equal keys as added) in one sorted array, as a function has few of them and
// a program tens of thousands (a tree node each took 64 bytes).
class ZpFlatMultiMap {
public:
    using value_type = std::pair<uint64_t, uint64_t>;
    using const_iterator = std::vector<value_type>::const_iterator;

    ZpFlatMultiMap() = default;
    ZpFlatMultiMap(std::initializer_list<value_type> entries) {
        for (const value_type& e : entries) emplace(e.first, e.second);
    }

    // After the entries of an equal key, as std::multimap::emplace puts it.
    void emplace(uint64_t key, uint64_t value) { m_entries.emplace(UpperBound(key), key, value); }
    // The hint is not needed: the place is the same as emplace's.
    void emplace_hint(const_iterator, uint64_t key, uint64_t value) { emplace(key, value); }
    size_t count(uint64_t key) const;
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    void clear() { m_entries.clear(); }
    bool operator==(const ZpFlatMultiMap&) const = default;

private:
    const_iterator UpperBound(uint64_t key) const;
    std::vector<value_type> m_entries;
};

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
    ZpFlatMultiMap params;  // name id -> parameter entry offset
    ZpFlatMultiMap locals;  // name id -> local variable entry offset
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
    ZpNodeList includes;                     // include-file nodes, in order of first use
    std::map<uint64_t, uint64_t> includeMap;  // path id -> include node id
    std::map<uint64_t, ZpFncInf*> functions;
    std::vector<uint64_t> variables;
    uint8_t headerOnly = 0;
    std::unique_ptr<ZpNodeList> symbolsInSource;  // lent by GetDSymbolsInSource
    // Line rows of the file itself and of the other files of its units;
    // null until built.
    std::unique_ptr<ZpArray<ZpLineInf>> ownLines;
    std::unique_ptr<ZpArray<ZpLineInf>> otherLines;
    uint8_t sortState = 0;  // 0 collection order, 1 own sorted, 2 both sorted
};

inline uint64_t SourceNodeId(const ZpSrcInf& s) { return s.id; }

// Source records by id and by normalised path text, with an index by the
// upper-cased file-name part (equal names keep the order of insertion).
class ZpSrcpMap {
public:
    ZpSrcInf* FindById(uint64_t id) const {
        auto it = m_byId.find(id);
        return it == m_byId.end() ? nullptr : it->second.get();
    }
    ZpSrcInf* FindByPath(const std::string& path) const {
        auto it = m_byPath.find(path);
        return it == m_byPath.end() ? nullptr : it->second;
    }
    // False when the id or the path is taken; the record is then dropped.
    bool Insert(std::unique_ptr<ZpSrcInf> src, const std::string& path);
    const std::string* PathOf(const ZpSrcInf* src) const {
        auto it = m_pathOf.find(src);
        return it == m_pathOf.end() ? nullptr : &it->second;
    }
    // The sources under an upper-cased file name, in index order.
    std::vector<ZpSrcInf*> WithFileName(const std::string& upperName) const;
    static std::string FileNameKey(const std::string& path);
    const std::map<uint64_t, std::unique_ptr<ZpSrcInf>>& ById() const { return m_byId; }
    size_t size() const { return m_byId.size(); }

private:
    std::map<uint64_t, std::unique_ptr<ZpSrcInf>> m_byId;
    std::map<std::string, ZpSrcInf*, std::less<>> m_byPath;
    std::map<const ZpSrcInf*, std::string> m_pathOf;
    std::multimap<std::string, ZpSrcInf*> m_byFileName;
};
