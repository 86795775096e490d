// What the file pair panes ask of the relation list that sent the pair.
#pragma once

#include <cstdint>
#include <utility>

// The two relation counts of a pair and the count selector of the relation
// list that sent it (the two-source relation list answers these).
class FilePairRelationList {
public:
    virtual ~FilePairRelationList() = default;
    // Incoming count, then outgoing count, of the pair of source-file nodes.
    virtual std::pair<int, int> PairTotals(std::uint64_t firstFileNode, std::uint64_t secondFileNode) = 0;
    virtual bool IsIncomingCountMode() const = 0;
};
