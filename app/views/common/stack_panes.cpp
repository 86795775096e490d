/*
 * Holds one maker of stack list panes, built on first use so that it can be set during static
 * initialization; without one, MakeStackListPane returns null.
 */
#include "views/common/stack_panes.h"

#include <utility>

namespace {

StackListPaneMaker& ListPaneMaker() {
    static StackListPaneMaker make;
    return make;
}

}  // namespace

void SetStackListPaneMaker(StackListPaneMaker make) { ListPaneMaker() = std::move(make); }

StackListPane* MakeStackListPane(StackListKind kind, QWidget* parent, CallChainFrame* chains, StackUseHostFrame* host) {
    return ListPaneMaker() ? ListPaneMaker()(kind, parent, chains, host) : nullptr;
}
