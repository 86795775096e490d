/*
 * Keeps one set of pane makers per pair kind behind a load hook. The kind's numeric value is the
 * array index, so it must be 0 or 1.
 */
#include "views/common/relation_panes.h"

#include <array>
#include <utility>

#include "core/load_hook.h"

namespace {

// One set of makers per pair kind (files, classes).
using PaneMakersByKind = std::array<RelationPaneMakers, 2>;
PaneMakersByKind& Makers() { return LoadHook<PaneMakersByKind>(); }

}  // namespace

void SetRelationPaneMakers(RelationPairKind kind, RelationPaneMakers makers) {
    Makers()[static_cast<std::size_t>(kind)] = std::move(makers);
}

const RelationPaneMakers& RelationPaneMakersOf(RelationPairKind kind) {
    return Makers()[static_cast<std::size_t>(kind)];
}
