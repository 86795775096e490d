#include "views/partial_graphs/graphdialogs/graph_dialog_frame.h"

#include "shell/main_frm.h"

namespace {

GraphDialogFrame Defaults() {
    GraphDialogFrame f;
    f.viewCaption = [](int viewId, QString& caption) {
        CMainFrame* frame = GetMainFrame();
        return frame && frame->GetViewCaption(viewId, caption);
    };
    f.dockedViewIds = [] {
        std::vector<int> ids;
        if (CMainFrame* frame = GetMainFrame()) frame->GetDockedViewIds(ids);
        return ids;
    };
    f.showViewWindow = [](int viewId) {
        if (CMainFrame* frame = GetMainFrame()) frame->ShowViewWindow(viewId);
    };
    f.partialClassRelationRoot = [](int viewId) -> std::uint64_t {
        CMainFrame* frame = GetMainFrame();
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

QString GraphViewCaption(int viewId) {
    QString caption;
    if (TheGraphDialogFrame().viewCaption) TheGraphDialogFrame().viewCaption(viewId, caption);
    return caption;
}
