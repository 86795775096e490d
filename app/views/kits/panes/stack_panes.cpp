/*
 * Holds the list maker in a slot keyed by its function type and forwards requests to it, giving
 * null while none is set.
 */
#include "views/kits/panes/stack_panes.h"

#include <utility>

#include "core/load_hook.h"

void SetStackListPaneMaker(StackListPaneMaker make) { LoadHook<StackListPaneMaker>() = std::move(make); }

StackListPane* MakeStackListPane(StackListKind kind, QWidget* parent, CallChainFrame* chains,
                                 StackUseHostFrame* host) {
    const StackListPaneMaker& make = LoadHook<StackListPaneMaker>();
    return make ? make(kind, parent, chains, host) : nullptr;
}
