/*
 * Shows the impact graph of one class pair, using the class menu code of ClassGraphView on top of
 * the file pair graph. pairKey ties the parts together: it selects the pair's graph, and added to
 * a class id it finds that class's member graph. BuildPairImpactGraph fills those graphs, after
 * which the names, the metrics and the hide command can read them. Notifications enter through
 * SavePairGraphFile, which handles the pair's own cases and passes the rest to OnZEPNotify.
 */
#include "views/class_relation/class_relation_view2.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "project/project_manager.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "views/class_relation/class_pair_graph.h"
#include "views/class_relation/class_pair_texts.h"
#include "views/class_relation/class_relation_menu.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <QDir>

#include <mutex>
#include <set>

namespace {

// Shared by the layout paths and the pair file name, so that both agree on the extension.
const QString kListExtension = QStringLiteral(".clgl2");

}  // namespace

class_relation_view2::class_relation_view2(CCallGraphTable* table, QObject* parent)
    : ClassGraphView<file_relation_view2>(table, parent) {
    observerId = kObserverId;
    pairListId = class_relation_view::kClassListId;
    SetLayoutFilePaths();
}

class_relation_view2::~class_relation_view2() {
    // The base tells the list given by pairListId: the class list, before the graph goes.
}

void class_relation_view2::SetLayoutFilePaths() {
    const QString work = GetProcessTempFolder();
    m_initPath = work + QStringLiteral(".init.classgraph2-layout");
    m_currentPath = work + QStringLiteral(".classgraph2-layout");
    m_filteredPath = work + QStringLiteral("_filter.classgraph2-layout");
    m_extension = kListExtension;
}

void class_relation_view2::SetLayoutFilePathsFrom(const QString& path) { SetListLayoutPaths(path, kListExtension); }

CGraphAttribute* class_relation_view2::GetGraphAttribute() {
    // The condition covers table and key together, so a zero pairKey gives null and no lookup is
    // made.
    return m_table && pairKey ? m_table->getGraphAttributeClassImpact(pairKey) : nullptr;
}

CGraphAttribute* class_relation_view2::GetFileGraph(std::uint64_t classId) {
    if (!m_table) return nullptr;
    // Looked up only: a paint on a worker must not add to the registry.
    auto it = m_table->perClassImpactGraphs.find(pairKey + classId);
    return it == m_table->perClassImpactGraphs.end() ? nullptr : it->second.get();
}

void class_relation_view2::BuildPairImpactGraph() {
    // In this view fileNumber holds the node keys of the two classes, as ClassText shows by
    // looking them up in the pair graph.
    if (m_table) m_table->BuildClassPairImpactGraph(pairKey, {pathId[0], pathId[1]}, {fileNumber[0], fileNumber[1]});
}

// Side 0 is the first class and any other value the second. The const_cast is there because
// GetGraphAttribute is not const. Without a graph or node the text is empty, so PairGraphFilePath
// gets real names only while the pair graph holds both classes.
QString class_relation_view2::ClassText(int side) const {
    CGraphAttribute* g = const_cast<class_relation_view2*>(this)->GetGraphAttribute();
    const CGraphNode* c = g ? g->FindNode(fileNumber[side == 0 ? 0 : 1]) : nullptr;
    return c ? c->GetName() : QString();
}

QString class_relation_view2::PairGraphFilePath() const {
    return QDir(ProjectManager::Instance().GetOption(opt::kProjectFolder))
        .filePath(ClassPairFileName(ClassText(0), ClassText(1), kListExtension));
}

QString class_relation_view2::PictureBaseName() const {
    return QDir(reportFolder).filePath(QStringLiteral("ClassGraph2_Report.png"));
}

void class_relation_view2::ShowNodeMetricsPopup() {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return;
    const bool compare = IsComparison();
    const auto first = ClassPairMetricsRows(*m_table, *g, pairKey, 0, compare);
    if (!compare) {
        ShowMetricsRows(first, nullptr);
        return;
    }
    const auto second = ClassPairMetricsRows(*m_table, *g, pairKey, 1, compare);
    ShowMetricsRows(first, &second);
}

// Cases that return are finished here, while those that break also reach the base handler. The
// call without arguments is the inherited overload, kept visible by the using declaration in the
// header.
void class_relation_view2::SavePairGraphFile(ZEPNotifyID id, std::any& payload) {
    switch (static_cast<int>(id)) {
    case ZEP_NOTIFY_PROJECT_SAVED: SavePairGraphFile(); return;
    case ZEP_NOTIFY_CLASS_RELATION_SELECT:
        OnPairSelection(ZepPayload<ZEP_NOTIFY_CLASS_RELATION_SELECT>(payload));
        return;
    // The file list's selections are not this pane's.
    case ZEP_NOTIFY_FILE_RELATION_SELECT: return;
    case ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE:
        // Only a popup already on screen is filled again, and the base still has to see the
        // notification, hence break and not return.
        if (IsNodeMetricsPopupVisible()) ShowNodeMetricsPopup();
        break;
    default: break;
    }
    OnZEPNotify(id, payload);
}

ClassRelationMenuInput class_relation_view2::ClassMenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                                              NodeSourcePosition& pos2) {
    // The shared part runs first because it resolves the clicked node; the two fields set
    // afterwards belong to the pair graph alone.
    ClassRelationMenuInput in = ClassGraphView<file_relation_view2>::ClassMenuInputAt(p, node, pos1, pos2);
    in.pairGraph = true;
    in.excludeListHasNodes = ProjectManager::Instance().UpdateExcludeMenuItem(nullptr) >= 1;
    return in;
}

void class_relation_view2::RunClassMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                               const NodeSourcePosition& pos2) {
    if (id == ZEP_ID_HIDDEN_NODE_LIST) {
        // Graph kind 5: the class pair graph, under its member key, for the hosting view.
        OpenHiddenNodeList(5, pairKey, hostFrame ? hostFrame->HostObserverId() : 0);
        return;
    }
    ClassGraphView<file_relation_view2>::RunClassMenuCommand(id, node, pos1, pos2);
}

// Widens the base's choice to whole same-address groups, so that their members are hidden or shown
// together. Without such groups in the table the base's list is returned as it is.
std::vector<CGraphNode*> class_relation_view2::NodesToToggleHidden(CGraphNode* node) {
    std::vector<CGraphNode*> nodes = ClassGraphView<file_relation_view2>::NodesToToggleHidden(node);
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g || !m_table->HasSameAddressMembers()) return nodes;
    // The table's group lists may name members outside this pair. This map turns a key into the
    // node held by the pair's own member graphs, and a key it lacks is left out.
    std::map<std::uint64_t, CGraphNode*> members;
    for (auto& [classId, c] : g->nodes)
        if (CGraphAttribute* mg = GetFileGraph(classId))
            for (auto& [key, m] : mg->nodes) members[key] = m.get();
    std::vector<CGraphNode*> out;
    std::set<CGraphNode*> seen;
    // Ignores null and repeated nodes while keeping the order of first arrival.
    const auto add = [&](CGraphNode* n) {
        if (n && seen.insert(n).second) out.push_back(n);
    };
    const auto held = [&](std::uint64_t key) {
        auto it = members.find(key);
        return it == members.end() ? nullptr : it->second;
    };
    for (CGraphNode* n : nodes) {
        add(n);
        if (IsFileNode(n)) continue;
        std::uint64_t leaderKey = 0, leaderName = 0;
        // A member either has a leader or, failing that, is taken as the leader itself if it
        // passes HasKind5SymbolId. Any other member has no group and stays alone in the list.
        if (const CGraphNode* leader = m_table->FindSameAddressLeader(n->key)) {
            leaderKey = leader->key;
            leaderName = leader->nameId;
        } else if (HasKind5SymbolId(*n)) {
            leaderKey = n->key;
            leaderName = n->nameId;
        } else {
            continue;
        }
        add(held(leaderKey));
        // Groups are found by the leader's nameId, not its key. For a clicked A with leader L and
        // group A, B, C, where C is not in this pair, the result is A, L, B.
        if (const std::vector<CGraphNode*>* group = m_table->FindSameAddressMembers(leaderName))
            for (const CGraphNode* m : *group) add(held(m->key));
    }
    return out;
}

void class_relation_view2::SetNodeFolded(CGraphNode& node, bool folded) {
    if (folded) node.flags |= CGraphNode::kFolded;
    else node.flags &= ~CGraphNode::kFolded;
}
