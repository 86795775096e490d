#include "views/common/relation_panes.h"

#include <array>
#include <utility>

namespace {

std::array<RelationPaneMakers, 2>& Makers() {
    static std::array<RelationPaneMakers, 2> makers;
    return makers;
}

}  // namespace

void SetRelationPaneMakers(RelationPairKind kind, RelationPaneMakers makers) {
    Makers()[static_cast<std::size_t>(kind)] = std::move(makers);
}

const RelationPaneMakers& RelationPaneMakersOf(RelationPairKind kind) {
    return Makers()[static_cast<std::size_t>(kind)];
}
