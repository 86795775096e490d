/*
 * Keeps one set of makers per kind of pair window; both sets have the same type, so the empty tags
 * FilePanes and ClassPanes keep their hook slots apart.
 */
#include "views/kits/panes/relation_panes.h"

#include "core/load_hook.h"

namespace {

struct FilePanes {};
struct ClassPanes {};

RelationPaneMakers& Makers(RelationPairKind kind) {
    return kind == RelationPairKind::kFile ? LoadHook<RelationPaneMakers, FilePanes>()
                                           : LoadHook<RelationPaneMakers, ClassPanes>();
}

}  // namespace

void SetRelationPaneMakers(RelationPairKind kind, RelationPaneMakers makers) { Makers(kind) = std::move(makers); }

const RelationPaneMakers& RelationPaneMakersOf(RelationPairKind kind) { return Makers(kind); }
