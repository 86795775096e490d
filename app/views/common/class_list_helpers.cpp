/*
 * Supplies small helpers on the call graph, on text and on menu entries that several views share.
 */
#include "views/common/class_list_helpers.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "views/common/menu.h"

CGraphNode* WholeCallGraphNode(std::uint64_t nameId) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    // The table or its main graph may be absent, and both cases give null.
    CGraphAttribute* graph = table ? table->MainGraph() : nullptr;
    return graph ? graph->FindNode(nameId) : nullptr;
}

QString QuoteIfNotEmpty(const QString& text) { return text.isEmpty() ? text : u'"' + text + u'"'; }

void DisableShowInOneViewMenu(std::vector<MenuEntry>& entries) {
    for (MenuEntry& e : entries)
        if (e.popup && FindMenuEntry(e.children, 32945)) e.enabled = false;
}
