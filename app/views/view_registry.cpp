#include "views/view_registry.h"

#include "views/output/output_view.h"
#include "framework/doc_templates.h"
#include "core/zep_view.h"
#include "callgraph/callgraph_table.h"
#include "views/call_relation_search/condition_view.h"
#include "views/call_relation_search/result_view.h"
#include "views/call_stack/stack_path_view.h"
#include "views/class_hierarchy/class_hierarchy_view.h"
#include "views/class_hierarchy/uml_class_view.h"
#include "views/class_lists/class_display_view.h"
#include "views/class_lists/event_handler_view.h"
#include "views/class_relation/class_relation_view_partial.h"
#include "views/class_relation/view.h"
#include "views/file_relation/file_relation_view_partial.h"
#include "views/function_call_view/view.h"
#include "views/lists/function_view.h"
#include "views/lists/global_variable_view.h"
#include "views/lists/recursive_function_view.h"
#include "views/metrics/metrics_base_view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/relation_lists/class_rel_list_view.h"
#include "views/viewers/comparison/diff_host_view.h"
#include "views/viewers/textview/program_view.h"
#include "core/view_ids/function_call_view_ids.h"
#include "core/view_ids/viewers_ids.h"
#include "core/view_ids/lists_ids.h"
#include "core/view_ids/class_lists_ids.h"
#include "core/view_ids/class_relation_ids.h"
#include "core/view_ids/relation_lists_ids.h"
#include "core/view_ids/file_relation_ids.h"
#include "core/view_ids/metrics_ids.h"
#include "core/view_ids/class_hierarchy_ids.h"
#include "core/view_ids/partial_graphs_ids.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "core/view_ids/call_stack_ids.h"
#include "core/view_ids/frame_ids.h"

namespace {

template <class View>
QWidget* MakeInitialised(ZepDocument&) {
    auto* view = new View;
    view->OnInitialUpdate();
    return view;
}

// The graph windows draw the frame's call graph table.
template <class Window>
QWidget* MakeGraphWindow(ZepDocument&) {
    return new Window(CCallGraphTable::Instance());
}

QWidget* MakePlaceholder(ZepDocument&) { return new CZEPView; }
QWidget* MakeMetrics(ZepDocument&) { return new metrics_base_view; }
QWidget* MakeDiff(ZepDocument& document) { return new diff_view(document.PathName()); }

struct ViewRow {
    unsigned templateId;
    QWidget* (*make)(ZepDocument&);
};

// Every view, one row each; the families below register their own besides,
// for the services they give the frame.
constexpr ViewRow kViews[] = {
    {frame_ids::kPlainViewTemplate, MakePlaceholder},
    {function_call_view_ids::kCallGraphTemplate, MakeGraphWindow<FunctionCallViewWindow>},
    {lists_ids::kFunctionListTemplate, MakeInitialised<CFunctionView>},
    {lists_ids::kVariableListTemplate, MakeInitialised<CGlobalVariableView>},
    {lists_ids::kRecursiveListTemplate, MakeInitialised<CRecursiveFunctionView>},
    {class_lists_ids::kClassListTemplate, MakeInitialised<CClassDisplayView>},
    {class_lists_ids::kEventHandlerListTemplate, MakeInitialised<CEventHandlerView>},
    {class_relation_ids::kGraphTemplate, MakeGraphWindow<ClassRelationViewWindow>},
    {metrics_ids::kMetricsTemplate, MakeMetrics},
    {call_relation_search_ids::kConditionTemplate, MakeInitialised<CSarchCallConditionView>},
    {call_relation_search_ids::kResultATemplate, MakeInitialised<CSearchCallRelView>},
    {call_relation_search_ids::kResultBTemplate, MakeInitialised<CSearchCallRelView2>},
    {viewers_ids::kDiffTemplate, MakeDiff},
    {relation_lists_ids::kFileListTemplate, MakeInitialised<CFileRelListView>},
    {relation_lists_ids::kClassListTemplate, MakeInitialised<CClassRelListView>},
    {class_relation_ids::kPartialTemplate, MakeInitialised<class_relation_view_partial>},
    {file_relation_ids::kPartialTemplate, MakeInitialised<file_relation_view_partial>},
    {class_hierarchy_ids::kUmlTemplate, MakeInitialised<uml_class_view>},
    {class_hierarchy_ids::kHierarchyTemplate, MakeInitialised<class_hierarchy_view>},
    {partial_graphs_ids::kPartialCallGraphTemplate, MakeInitialised<function_call_view_partial>},
    {call_stack_ids::kStackPathTemplate, MakeInitialised<CStackPathView>},
};

}  // namespace

void RegisterViewFactories() {
    auto& manager = ZepDocManager::Instance();
    for (const ViewRow& row : kViews) manager.RegisterViewFactory(row.templateId, row.make);
    RegisterOutputViewFactory();
    RegisterProgramViewFactory();
}

void RegisterViewFactory(unsigned templateId) {
    for (const ViewRow& row : kViews)
        if (row.templateId == templateId)
            ZepDocManager::Instance().RegisterViewFactory(row.templateId, row.make);
}
