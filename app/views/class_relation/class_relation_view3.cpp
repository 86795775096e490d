/*
 * Adapts the file pair's detail pane to classes by overriding the steps where the two differ. A
 * class list selection is passed to the base under the file list's id, and BuildModel then fills
 * the rows from the pair's impact graph. The menu and the report start from what the base provides
 * and swap in the class pair's parts. The report dialog can be opened from here or from the report
 * menu, and the origin value tells the two apart.
 */
#include "views/class_relation/class_relation_view3.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "core/report_table.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"
#include "views/class_relation/class_pair_graph.h"
#include "views/class_relation/class_pair_texts.h"
#include "views/kits/lists/list_rows.h"
#include "views/kits/reports/report_dialogs.h"

namespace {

// The report menu's two-class relation graph (notification 75), which this
// pane writes; it needs an open class pair.
const ZepReportRegistration kClassRelationReport{{ZEP_ID_REPORT_CLASS_RELATION2,
                                                  [] {
                                                      CReportClassRelation2Dlg dlg;
                                                      dlg.SetOrigin(0);
                                                      return dlg.DoModal();
                                                  },
                                                  [](bool project) {
                                                      // The command is available with a project open and
                                                      // at least one class pair counted by the application
                                                      // object.
                                                      return project && theApp().m_nPartialClassRelationCount > 0;
                                                  }}};

}  // namespace

class_relation_view3::class_relation_view3(CCallGraphTable* table, QWidget* parent) : file_relation_view3(table, parent) {
    m_icons = LoadMaskedImageList(kIconStrip, 0x00FFFF, kIconWidth, 15);
}

class_relation_view3::~class_relation_view3() = default;

bool class_relation_view3::BuildModel() {
    // Needs a table, as m_table is used without a test. A missing pair graph is replaced by the
    // empty one below, so BuildFrom still gets a valid reference.
    CGraphAttribute* pair = m_table->getGraphAttributeClassImpact(m_model.selection.pairKey);
    const CGraphAttribute none;
    const bool built = m_model.BuildFrom(*m_table, pair ? *pair : none, [&](std::uint64_t key) -> const CGraphAttribute* {
        // The key is used as it comes, with no pair key added, so BuildFrom has to ask with the
        // full registry key. Null tells it that no such member graph exists.
        auto it = m_table->perClassImpactGraphs.find(key);
        return it == m_table->perClassImpactGraphs.end() ? nullptr : it->second.get();
    });
    m_model.AssignRowIcons(*m_table);
    return built;
}

void class_relation_view3::OnZEPNotify2(ZEPNotifyID id, std::any& payload) {
    switch (static_cast<int>(id)) {
    // The class list's selection is handled as the file pane handles the file list's.
    case ZEP_NOTIFY_CLASS_RELATION_SELECT: file_relation_view3::OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, payload); break;
    // Dropped, or a selection in the file list would replace the class pair on show.
    case ZEP_NOTIFY_FILE_RELATION_SELECT: break;
    default: file_relation_view3::OnZEPNotify2(id, payload); break;
    }
}

std::vector<MenuEntry> class_relation_view3::PrepareContextMenu(const FilePairMenuInput& file) {
    ClassPairMenuInput in;
    in.comparison = file.applicationMode == 2;
    in.row = file.row;
    in.rowColumn = file.rowColumn;
    in.selectedInColumn = file.markedInColumn;
    in.rowSelected = file.rowMarked;
    in.movedRows = file.movedRows;
    if (const CGraphNode* row = file.row; row && m_table) {
        // The second build wins when the row has an id there: ids 12 and 30 look up 30 in the
        // symbols of build 2.
        const bool second = row->symbolId2 != 0;
        try {
            in.symbolKind = m_table->Symbols(second ? 1 : 0).Kind(second ? row->symbolId2 : row->symbolId1);
        } catch (const std::exception&) {
            // A failed symbol lookup leaves kind 0, and the menu is still built.
            in.symbolKind = 0;
        }
    }
    return PrepareClassPairMenu(in);
}

FilePairReportModel class_relation_view3::ReportModel() {
    // The base's builds, counts and columns; the class pair's rows and texts.
    FilePairReportModel m = file_relation_view3::ReportModel();
    const FilePairReportModel classes = ClassPairReportModelOf(*m_table, m_model.selection.pairKey,
                                                               m_model.columnFileKey[0], m_model.columnFileKey[1]);
    m.columns[0] = classes.columns[0];
    m.columns[1] = classes.columns[1];
    m.texts = classes.texts;
    const FilePairSelection& sel = m_model.selection;
    // The selection's own path has priority; the class pair's text fills in just where that side
    // has none.
    if (sel.filePath[0].isEmpty()) m.file1 = classes.file1;
    if (sel.filePath[1].isEmpty()) m.file2 = classes.file2;
    return m;
}

void class_relation_view3::OpenReportDialog() {
    CReportClassRelation2Dlg dialog;
    dialog.SetOrigin(2);
    dialog.DoModal();
}
