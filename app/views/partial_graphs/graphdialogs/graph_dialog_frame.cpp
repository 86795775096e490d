/*
 * Supplies the graph dialogs with replaceable callbacks into the main frame, kept in one shared
 * object. Defaults builds them, TheGraphDialogFrame holds them, and GraphViewCaption reads through
 * them.
 */
#include "views/partial_graphs/graphdialogs/graph_dialog_frame.h"

#include "core/frame_hub.h"

namespace {

GraphDialogFrame Defaults() {
    GraphDialogFrame f;
    // The hub is looked up on each call, not captured, so the callbacks follow a frame that
    // appears or goes away later.
    f.viewCaption = [](int viewId, QString& caption) {
        ZepFrameHub* frame = GetFrameHub();
        return frame && frame->GetViewCaption(viewId, caption);
    };
    f.dockedViewIds = [] {
        std::vector<int> ids;
        if (ZepFrameHub* frame = GetFrameHub()) frame->GetDockedViewIds(ids);
        return ids;
    };
    f.showViewWindow = [](int viewId) {
        if (ZepFrameHub* frame = GetFrameHub()) frame->ShowViewWindow(viewId);
    };
    f.partialClassRelationRoot = [](int viewId) -> std::uint64_t {
        ZepFrameHub* frame = GetFrameHub();
        return frame ? frame->GetPartialClassRelationRoot(viewId) : 0;
    };
    f.scope = [] { return MainFrameHiddenNodeScope(); };
    return f;
}

}  // namespace

GraphDialogFrame& TheGraphDialogFrame() {
    static GraphDialogFrame frame = Defaults();
    return frame;
}

void ResetGraphDialogFrame() { TheGraphDialogFrame() = Defaults(); }

// Drops the bool, so a docking pane's title is returned as well.
QString GraphViewCaption(int viewId) {
    QString caption;
    if (TheGraphDialogFrame().viewCaption) TheGraphDialogFrame().viewCaption(viewId, caption);
    return caption;
}
