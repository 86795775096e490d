#include "shell/quarrin_parts.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/symbol_pair.h"
#include "core/view_table.h"
#include "project/project_open_threads.h"
#include "views/call_stack/call_stack_list_view.h"
#include "views/call_stack/tagcloud_view.h"
#include "views/class_relation/view.h"
#include "views/kits/panes/graph_links.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/kits/lists/list_rows.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/kits/panes/relation_panes.h"
#include "views/kits/panes/stack_panes.h"
#include "views/file_relation/pair_graph_pane.h"
#include "views/partial_graphs/graphdialogs/hide_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"
#include "views/view_registry.h"

void RegisterQuarrinParts() {
    // The frame's commands and messages reach the other subsystems through these.
    SetFrameServiceDefaults(&ShellFrameServices);
    // The document templates are the views' rows.
    SetViewRows(&AllViewRows);

    // The project's open loads the metrics; the build comparison asks the
    // lists whether a pair's code differs.
    SetProjectMetricsLoader(&LoadProjectMetrics);
    SetSymbolCodeDiff(&ListCodeDiffers);
    // A reopened build's call graph is filled beside the views still being made.
    SetOneBuildLoadedHook([] {
        if (CCallGraphTable* table = CCallGraphTable::Instance()) table->FillCallGraphAhead(false);
    });

    // What the graph views open and make of the families beside them.
    SetHiddenNodeListOpener(&OpenHiddenNodeListDialog);
    SetUndetectedFunctionLinkOpener(&OpenUndetectedFunctionLinkDialog);
    SetGraphReportPaneMaker(&MakeTagCloudReportPane);
    SetStackListPaneMaker(&MakeCallStackPane);
    SetRelationPaneMakers(RelationPairKind::kFile, FilePairPaneMakers());
    SetRelationPaneMakers(RelationPairKind::kClass, ClassPairPaneMakers());
}
