/*
 * Turns the file relation list into one on pairs of classes by answering the base list's virtual
 * calls with class data. The base keeps the control flow: it builds the menu, exports and restores
 * pairs, and asks here for names, extensions, records and captions. Graphs and records come from
 * the call graph table, which may not exist, so those lookups answer null or false then. Class
 * names are looked up in the analysed or the comparison program, depending on the build asked for.
 */
#include "views/relation_lists/class_rel_list_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/memmapped_array.h"
#include "framework/doc_templates.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "views/kits/menus/menu.h"
#include "zp_program.h"
#include "core/view_ids/relation_lists_ids.h"
#include "framework/zep_commands.h"

CClassRelListView::CClassRelListView(QWidget* parent)
    : CFileRelListView(relation_lists_ids::kClassListObserver, relation_lists_ids::kClassListIcon,
                       ZEP_NOTIFY_CLASS_RELATION_SELECT, parent) {}

void CClassRelListView::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    ZepNotifyTrace trace(id, "CClassRelListView::OnZEPNotify");
    CFileRelListView::OnZEPNotify(id, payload);
}

CGraphAttribute* CClassRelListView::GetPairImpactGraph(std::uint64_t pairKey) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    return table ? table->getGraphAttributeClassImpact(pairKey) : nullptr;
}

QString CClassRelListView::GetExportBaseName() const { return QStringLiteral("ClassRelationList"); }
QString CClassRelListView::GetPairLayoutExtension() const { return QStringLiteral(".clgl2"); }
QString CClassRelListView::GetInfoFileExtension() const { return QStringLiteral(".classgraph2-info"); }
QString CClassRelListView::PairFilePrefix() const { return QStringLiteral("クラス関連_"); }
unsigned CClassRelListView::SummaryCaption() const { return 9091; }
int CClassRelListView::NodeListObserver() const { return ZEP_OBSERVER_CLASS_LIST; }

// The captions are shared with the file list, so the word for source is replaced after loading:
// "ソース1" is shown as "クラス1".
QString CClassRelListView::ShownCaption(unsigned stringId) const {
    return LoadTermString(stringId).replace(QStringLiteral("ソース"), QStringLiteral("クラス"));
}

// Cuts the full name down first and then replaces the characters a file name can't hold, since the
// result becomes part of one.
QString CClassRelListView::PairFileShortName(const QString& fullName) const {
    std::u16string name(RelationFileNamePart(fullName.toStdU16String()));
    treelist::ReplaceInvalidFileNameChars(name);
    return QString::fromStdU16String(name);
}

bool CClassRelListView::IsNodeInGraph(std::uint64_t nodeId) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* graph = table ? table->ClassGraph() : nullptr;
    return graph && graph->FindNode(nodeId);
}

// Points into the table's own vector, so the caller must not keep it beyond the table.
const std::vector<PairRelationRecord>* CClassRelListView::ModelRecords() const {
    CCallGraphTable* table = CCallGraphTable::Instance();
    return table ? &table->classRelations : nullptr;
}

bool CClassRelListView::IsKnownNode(int build, std::uint64_t nameId) const {
    return ListHoldsName(
        [build] {
            CZpProgram& program = build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
            return program.GetDClasses(0);
        },
        nameId);
}

void CClassRelListView::AdaptMenu(std::vector<MenuEntry>& menu) {
    // The base calls this after its own term swap, so these texts are shown just as loaded. Ids
    // absent from the menu are skipped.
    const std::pair<unsigned, unsigned> texts[] = {{ZEP_ID_PAIR_GRAPH, 9120}, {ZEP_ID_JUMP_SOURCE_LIST_1, 9092}, {ZEP_ID_JUMP_SOURCE_LIST_2, 9093}};
    for (const auto& [id, text] : texts)
        if (MenuEntry* e = FindMenuEntry(menu, id)) e->text = LoadTermString(text);
}
