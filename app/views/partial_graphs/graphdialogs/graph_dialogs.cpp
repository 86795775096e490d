/*
 * Connects the graph dialogs and the exclusion list to the hooks that list views consult.
 */
#include "views/partial_graphs/graphdialogs/graph_dialogs.h"

#include "project/file_degrep.h"
#include "views/kits/lists/list_rows.h"
#include "views/kits/graph/delete_node_list.h"
#include "views/partial_graphs/graphdialogs/delete_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"
#include "zp_program.h"

void InstallGraphDialogs() {
    InstallDeleteNodeListDialog();
    InstallUFuncValDialog();
    ListExclusionServices& lists = ListExclusions();
    lists.isIdExcluded = [](std::uint64_t id) { return IsIdInDeleteNodeList(id); };
    lists.isNodeExcluded = [](const ZpSymNode& node, bool build1) { return IsNodeInDeleteNodeList(node, build1); };
    // Both conditions are read at each call, so switching grep off ends the filter even while a
    // selection is still marked applied.
    lists.fileFilterApplied = [] { return TheFileDeGrepSelection().applied && CZpProgram::IsGrepEnabled(); };
}
