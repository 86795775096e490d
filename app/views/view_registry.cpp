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

struct ViewRow {
    unsigned templateId;
    QWidget* (*make)(ZepDocument&);
};

// The views made here; the families below register their own, with the
// services they give the frame.
constexpr ViewRow kViews[] = {
    {130, MakePlaceholder},
    {386, MakeGraphWindow<FunctionCallViewWindow>},
    {9015, MakeInitialised<CFunctionView>},
    {9016, MakeInitialised<CGlobalVariableView>},
    {9026, MakeInitialised<CRecursiveFunctionView>},
    {644, MakeInitialised<CClassDisplayView>},
    {9096, MakeInitialised<CEventHandlerView>},
    {9023, MakeGraphWindow<ClassRelationViewWindow>},
    {447, MakeMetrics},
    {451, MakeInitialised<CSarchCallConditionView>},
    {444, MakeInitialised<CSearchCallRelView>},
    {446, MakeInitialised<CSearchCallRelView2>},
};

}  // namespace

void RegisterViewFactories() {
    auto& manager = ZepDocManager::Instance();
    for (const ViewRow& row : kViews) manager.RegisterViewFactory(row.templateId, row.make);
    RegisterOutputViewFactory();
    RegisterProgramViewFactory();
    RegisterDiffViewFactory();
    RegisterRelationListViewFactories();
    class_relation_view_partial::RegisterViewFactory();
    file_relation_view_partial::RegisterViewFactory();
    RegisterUmlClassViewFactory();
    RegisterClassHierarchyViewFactory();
    function_call_view_partial::RegisterViewFactory();
    RegisterStackPathViewFactory();
}
