// The graph exclusion list of the open project: plain data, shared by the
// option store (which loads and saves it) and the graph code (which reads
// and edits it).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

struct DeleteNodeEntry {
    std::uint64_t nodeId = 0;
    std::uint8_t flag = 0;  // non-zero: the exclusion is in effect
    bool operator==(const DeleteNodeEntry&) const = default;
};

struct DeleteNodeList {
    // Keyed by the name identifier of the excluded symbol.
    std::unordered_map<std::uint64_t, DeleteNodeEntry> entries;
    std::vector<std::uint64_t> insertionOrder;  // the keys of entries as they were added
    std::vector<std::uint64_t> displayOrder;
    bool applied = false;

    // The entry of the key, added at the end of the insertion order when new.
    DeleteNodeEntry& FindOrAdd(std::uint64_t key) {
        auto [it, added] = entries.try_emplace(key);
        if (added) insertionOrder.push_back(key);
        return it->second;
    }
    void Clear() {
        entries.clear();
        insertionOrder.clear();
        displayOrder.clear();
        applied = false;
    }
    bool operator==(const DeleteNodeList&) const = default;
};

// The process-wide list.
inline DeleteNodeList& TheDeleteNodeList() {
    static DeleteNodeList list;
    return list;
}
