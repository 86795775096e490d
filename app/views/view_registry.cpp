/*
 * Ties each view's command, document template, class name and slot to the function that makes the
 * view, and hands these rows out. The rows are constants, written out in full or through One,
 * Multi and Pane, which fill in the fields that their kind of row shares. RegisterViewFactories
 * walks the table and gives ZepDocManager the make function of each row that has one, under the
 * row's template id, and RegisterViewFactory does the same for a single id. Registration passes
 * plain function pointers, so a view comes into being only when its make function is called with a
 * document.
 */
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
#include "core/view_ids/output_ids.h"
#include "core/zep_app.h"

namespace {

// Makes a view that needs OnInitialUpdate to have run before the caller gets the widget; MakeView
// leaves that call out. The document goes unused and is a parameter only because the make field
// has one signature for all rows.
template <class View>
QWidget* MakeInitialised(ZepDocument&) {
    auto* view = new View;
    view->OnInitialUpdate();
    // The widget has no parent and no pointer to it is kept here, so the caller of the factory has
    // to place it or delete it.
    return view;
}

// A view that makes its content at its first show.
template <class View>
QWidget* MakeView(ZepDocument&) {
    return new View;
}

// The graph windows draw the frame's call graph table.
template <class Window>
QWidget* MakeGraphWindow(ZepDocument&) {
    // The instance is fetched each time a window is made, not when the table is built, so the row
    // itself can stay a compile-time constant.
    return new Window(CCallGraphTable::Instance());
}

QWidget* MakePlaceholder(ZepDocument&) { return new CZEPView; }
QWidget* MakeMetrics(ZepDocument&) { return new metrics_base_view; }
// This factory reads its document, unlike the others here, so the document must have its path name
// before the view is made.
QWidget* MakeDiff(ZepDocument& document) { return new diff_view(document.PathName()); }

// Row with no slot (-1). A null make is allowed, as in the output row: the command and template
// stay listed, but the registration loops pass the row over.
constexpr ZepViewRow One(unsigned command, unsigned docTemplate, const char* viewClass,
                         QWidget* (*make)(ZepDocument&)) {
    // The fields are filled by position. The command and the template are both unsigned, so
    // swapping them still compiles and would register the view under its command id.
    return {command, docTemplate, ZepDocKind::ZEPOneDoc, ZepFrameKind::ZEPOneFrame, viewClass, true, -1, make};
}
// Row whose view goes into a numbered slot, taken from a CZEPApp constant. The command is 0 where
// the row has no show command of its own, as for the diff; the UML row passes both a command and a
// slot.
constexpr ZepViewRow Multi(unsigned command, unsigned docTemplate, const char* viewClass, int slot,
                           QWidget* (*make)(ZepDocument&)) {
    return {command, docTemplate, ZepDocKind::ZEPMultiDoc, ZepFrameKind::ZEPMultiFrame, viewClass, true, slot, make};
}
// A pane the frame makes with no document template.
constexpr ZepViewRow Pane(unsigned command, const char* viewClass) {
    // Template 0 goes with the null make: both registration loops test make, so the 0 of a pane
    // row never reaches the manager.
    return {command, 0, ZepDocKind::ZEPOneDoc, ZepFrameKind::ZEPOneFrame, viewClass, true, -1, nullptr};
}

// Every view, one row each, in the order of the document templates (the
// welcome page's last: the program opens it first).
constexpr ZepViewRow kViews[] = {
    {0, frame_ids::kPlainViewTemplate, ZepDocKind::ZEPDoc, ZepFrameKind::ZEPFrame, "CZEPView", true, -1,
     MakePlaceholder},
    One(function_call_view_ids::kShowCallGraph, function_call_view_ids::kCallGraphTemplate, "function_call_view",
        MakeGraphWindow<FunctionCallViewWindow>),
    One(output_ids::kShowOutput, output_ids::kOutputTemplate, "output_view", nullptr),
    {0, viewers_ids::kProgramTemplate, ZepDocKind::MWinDoc, ZepFrameKind::ZEPMultiFrame, "CMWinView", true,
     CZEPApp::kSource1, nullptr},
    {0, viewers_ids::kProgramTemplate, ZepDocKind::MWinDoc, ZepFrameKind::ZEPMultiFrame, "CMWinView", false,
     CZEPApp::kSource2, nullptr},
    Multi(0, viewers_ids::kDiffTemplate, "diff_view", CZEPApp::kDiff, MakeDiff),
    One(lists_ids::kShowFunctionList, lists_ids::kFunctionListTemplate, "CFunctionView",
        MakeInitialised<CFunctionView>),
    One(lists_ids::kShowVariableList, lists_ids::kVariableListTemplate, "CGlobalVariableView",
        MakeInitialised<CGlobalVariableView>),
    One(lists_ids::kShowRecursiveList, lists_ids::kRecursiveListTemplate, "CRecursiveFunctionView",
        MakeInitialised<CRecursiveFunctionView>),
    One(class_lists_ids::kShowClassList, class_lists_ids::kClassListTemplate, "CClassDisplayView",
        MakeInitialised<CClassDisplayView>),
    One(class_lists_ids::kShowEventHandlerList, class_lists_ids::kEventHandlerListTemplate, "CEventHandlerView",
        MakeInitialised<CEventHandlerView>),
    One(class_relation_ids::kShowGraph, class_relation_ids::kGraphTemplate, "class_relation_view",
        MakeGraphWindow<ClassRelationViewWindow>),
    // The two-source relation list has a document string of its own, like the class list.
    One(relation_lists_ids::kShowFileList, relation_lists_ids::kFileListTemplate, "CFileRelListView",
        MakeInitialised<CFileRelListView>),
    One(relation_lists_ids::kShowClassList, relation_lists_ids::kClassListTemplate, "CClassRelListView",
        MakeInitialised<CClassRelListView>),
    Multi(0, class_relation_ids::kPartialTemplate, "class_relation_view_partial", CZEPApp::kPartialClassRelation,
          MakeInitialised<class_relation_view_partial>),
    Pane(file_relation_ids::kShowGraph, "file_relation_view"),
    Pane(file_relation_ids::kShowPairGraph, "file_relation_view2"),
    // The pair of the two-source relation list opens in a window of its own, as a class pair does.
    Multi(0, file_relation_ids::kPartialTemplate, "file_relation_view_partial", CZEPApp::kPartialFileRelation,
          MakeInitialised<file_relation_view_partial>),
    One(metrics_ids::kShowMetrics, metrics_ids::kMetricsTemplate, "metrics_base_view", MakeMetrics),
    Multi(class_hierarchy_ids::kShowUml, class_hierarchy_ids::kUmlTemplate, "uml_class_view", CZEPApp::kUml,
          MakeInitialised<uml_class_view>),
    One(class_hierarchy_ids::kShowHierarchy, class_hierarchy_ids::kHierarchyTemplate, "class_hierarchy_view",
        MakeInitialised<class_hierarchy_view>),
    Pane(partial_graphs_ids::kShowImpactGraph, "function_call_view2"),
    Multi(0, partial_graphs_ids::kPartialCallGraphTemplate, "function_call_view_partial", CZEPApp::kPartialCallGraph,
          MakeInitialised<function_call_view_partial>),
    One(call_relation_search_ids::kShowCondition, call_relation_search_ids::kConditionTemplate,
        "CSarchCallConditionView", MakeView<CSarchCallConditionView>),
    One(call_relation_search_ids::kShowResultA, call_relation_search_ids::kResultATemplate, "CSearchCallRelView",
        MakeInitialised<CSearchCallRelView>),
    One(call_relation_search_ids::kShowResultB, call_relation_search_ids::kResultBTemplate, "CSearchCallRelView2",
        MakeInitialised<CSearchCallRelView2>),
    One(call_stack_ids::kShowStackPath, call_stack_ids::kStackPathTemplate, "CStackPathView",
        MakeInitialised<CStackPathView>),
    Pane(call_stack_ids::kShowTagCloud, "tagcloud_view"),
    Pane(call_stack_ids::kShowCallChain, "call_stack_list_view"),
    // The frame registers its own view of the welcome page.
    {0, frame_ids::kWelcomeTemplate, ZepDocKind::ZEPDoc, ZepFrameKind::ChildFrame, "welcome_view", true, -1, nullptr},
};

}  // namespace

// The span looks straight at the constant table, so it stays valid for the whole run and keeps the
// order of the rows.
std::span<const ZepViewRow> AllViewRows() { return kViews; }

void RegisterViewFactories() {
    auto& manager = ZepDocManager::Instance();
    // Rows with a null make are passed over: the panes, the output view, the two CMWinView rows
    // and the welcome page.
    for (const ZepViewRow& row : kViews)
        if (row.make) manager.RegisterViewFactory(row.docTemplate, row.make);
    // The loop registers nothing for the output and program templates, whose rows have no make
    // function, so these two calls come in addition to it.
    RegisterOutputViewFactory();
    RegisterProgramViewFactory();
}

// Goes through the whole table without stopping at a match, since a template id may stand in
// several rows, as kProgramTemplate does. An id without a row, or with only null make functions
// such as kOutputTemplate, registers nothing and reports nothing.
void RegisterViewFactory(unsigned templateId) {
    for (const ZepViewRow& row : kViews)
        if (row.make && row.docTemplate == templateId)
            ZepDocManager::Instance().RegisterViewFactory(row.docTemplate, row.make);
}
