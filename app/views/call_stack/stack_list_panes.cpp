// The lists of the partial call graph frame's tabs, made for the frame.
#include "views/call_stack/call_stack_list_view.h"
#include "views/call_stack/call_stack_use_view.h"

StackListPane* MakeCallStackPane(StackListKind kind, QWidget* parent, CallChainFrame* chains, StackUseHostFrame* host) {
    switch (kind) {
        case StackListKind::kImpactList: return new tagcloud_view(parent);
        case StackListKind::kCallerPaths:
        case StackListKind::kCalleePaths: {
            auto* view = new call_stack_list_view(parent);
            // The direction is chosen before the window is made up.
            view->callersDirection = kind == StackListKind::kCallerPaths;
            view->partialFrame = chains;
            return view;
        }
        case StackListKind::kStackUse: {
            auto* view = new call_stack_use_view(parent);
            view->hostFrame = host;
            return view;
        }
    }
    return nullptr;
}
