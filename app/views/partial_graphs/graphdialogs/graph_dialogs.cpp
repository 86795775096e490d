#include "views/partial_graphs/graphdialogs/graph_dialogs.h"

#include "project/file_degrep.h"
#include "views/common/list_rows.h"
#include "views/partial_graphs/graphdialogs/delete_node_list.h"
#include "views/partial_graphs/graphdialogs/delete_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/level_select.h"
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"
#include "zp_program.h"

// The lists ask the depths of a call graph of their selection with the
// level dialog, in every program that loads the views.
const bool g_listCallGraphLevels = (ListCallGraphLevelQuestion() = AskCallGraphLevels, true);

void InstallGraphDialogs() {
    InstallDeleteNodeListDialog();
    InstallUFuncValDialog();
    ListExclusionServices& lists = ListExclusions();
    lists.isIdExcluded = [](std::uint64_t id) { return IsIdInDeleteNodeList(id); };
    lists.isNodeExcluded = [](const ZpSymNode& node, bool build1) { return IsNodeInDeleteNodeList(node, build1); };
    lists.fileFilterApplied = [] { return TheFileDeGrepSelection().applied && CZpProgram::IsGrepEnabled(); };
}
