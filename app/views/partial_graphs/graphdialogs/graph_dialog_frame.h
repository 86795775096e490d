// What the graph dialogs ask of the main frame. The defaults go to the
// frame (and answer nothing without one); tests that run without a frame put
// their own answers in place.
#pragma once

#include "views/kits/graph/delete_node_list.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct GraphDialogFrame {
    // The title of the view's own window (true), or of its docking pane (false).
    std::function<bool(int viewId, QString& caption)> viewCaption;
    std::function<std::vector<int>()> dockedViewIds;
    std::function<void(int viewId)> showViewWindow;
    // The root class of a partial class relation view; 0 when none.
    std::function<std::uint64_t(int viewId)> partialClassRelationRoot;
    std::function<HiddenNodeScope()> scope;
};
GraphDialogFrame& TheGraphDialogFrame();
void ResetGraphDialogFrame();

// The caption's text alone, empty when the view has none.
QString GraphViewCaption(int viewId);
