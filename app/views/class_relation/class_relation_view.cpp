/*
 * Supplies the class graph, its per-class member graphs, the tip, the metrics popup and the
 * context menu to the file relation graph's drawing code. The value of graphKey decides between
 * the whole graph and an impact graph, and GetGraphAttribute and GetFileGraph both switch on it,
 * so boxes and members come from the same mode. A menu request passes through ContextMenuAt and
 * ClassMenuInputAt, which gather the state the menu is made from; the chosen command comes back
 * through RunClassMenuCommand. The ClassGraphView templates reach their graphs through the virtual
 * getters, which lets the pair view reuse them.
 */
#include "views/class_relation/class_relation_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "project/editor_commands.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_id.h"
#include "core/zep_subject.h"
#include "views/class_relation/class_relation_menu.h"
#include "views/class_relation/class_relation_texts.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "views/kits/metrics/metrics_manager.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"


#include <algorithm>

namespace {

// All bits set, so a member without a class gets a box key that is distinct from zero, the value
// that marks an absent symbol id.
constexpr std::uint64_t kNoClass = ~std::uint64_t{0};

long long Count(std::uint64_t v) { return static_cast<long long>(v); }

}  // namespace

class_relation_view::class_relation_view(CCallGraphTable* table, QObject* parent)
    : ClassGraphView<file_relation_view>(table, parent) {
    // Set in the body because observerId is an inherited member. The call below runs this class's
    // SetLayoutFilePaths, since virtual calls in a constructor stop at the class being
    // constructed.
    observerId = kObserverId;
    SetLayoutFilePaths();
}

class_relation_view::~class_relation_view() = default;

CGraphAttribute* class_relation_view::GetGraphAttribute() {
    if (!m_table) return nullptr;
    return graphKey ? m_table->getGraphAttributeClassImpact(graphKey) : m_table->ClassGraph();
}

// Null means that no member graph is registered for the class, and callers have to test for it.
CGraphAttribute* class_relation_view::GetFileGraph(std::uint64_t classId) {
    if (!m_table) return nullptr;
    // Looked up only: a paint on a worker must not add to the registries.
    if (graphKey) {
        // Impact member graphs are keyed by the sum of both ids: with graphKey 1000, class 7 is
        // looked up under 1007. The whole-graph registry below uses the bare class id.
        auto it = m_table->perClassImpactGraphs.find(classId + graphKey);
        return it == m_table->perClassImpactGraphs.end() ? nullptr : it->second.get();
    }
    auto it = m_table->perClassGraphs.find(classId);
    return it == m_table->perClassGraphs.end() ? nullptr : it->second.get();
}

// On false, classId keeps the value the caller gave it, so it may be read only after a true
// result.
bool ClassOfMember(const CCallGraphTable* table, std::uint64_t nodeId, std::uint64_t& classId) {
    if (!table) return false;
    auto it = table->memberToClass.find(nodeId);
    if (it == table->memberToClass.end()) return false;
    classId = it->second;
    return true;
}

template <class Base>
std::uint64_t ClassGraphView<Base>::BoxKeyOfMember(const CGraphNode& member) const {
    std::uint64_t c = 0;
    return GetGroupOfNode(member.key, c) ? c : kNoClass;
}

void class_relation_view::SetLayoutFilePaths() {
    // The base runs first because the assignments below replace paths it may have set. The folder
    // string serves as a plain prefix, with no separator added: "/tmp/p" becomes
    // "/tmp/p.init.classgraph-layout".
    file_relation_view::SetLayoutFilePaths();
    const QString work = GetProcessTempFolder();
    m_initPath = work + QStringLiteral(".init.classgraph-layout");
    m_currentPath = work + QStringLiteral(".classgraph-layout");
    m_filteredPath = work + QStringLiteral("_filter.classgraph-layout");
    m_extension = QStringLiteral(".crg");
}

void class_relation_view::RebuildFileGraph() {
    if (!m_table) return;
    // The view holds raw CGraphNode pointers, so they are dropped before BuildClassGraph can
    // replace the nodes. The class list is notified last, when the new graph is in place.
    ForgetGraphNodes();
    m_table->StartFileGraphAhead();
    m_table->BuildClassGraph();
    ClearSelection(false);
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_RELATION_GRAPH_REBUILT>(ZepNoPayload{}, kClassListId, false,
                                                                     ZEP_DELIVER_GUI_POST);
}

// ---- tip and metrics ----

ClassTipCounts class_relation_view::ClassCountsOf(const CGraphNode& c, int build) {
    ClassTipCounts counts;
    // A box carries one id per build, and zero means that the class is absent from that build. The
    // early return then leaves all four counts at -1.
    const std::uint64_t classId = build == 0 ? c.symbolId1 : c.symbolId2;
    if (!classId) return counts;
    ClassNodeCounts k;
    MetricsManager::get_instance().CountClassMetrics(classId, k, build, graphKey, true);
    const int b = build == 0 ? 0 : 1;
    // The metrics order is methods, fields, static methods, static fields, which differs from the
    // member order of ClassTipCounts. Hence the assignment by name.
    counts.methods = k[0].value[b];
    counts.fields = k[1].value[b];
    counts.staticMethods = k[2].value[b];
    counts.staticFields = k[3].value[b];
    return counts;
}

// Gives an empty string when the option is anything but "True" or when no node lies under the
// mouse; tipRect is then left untouched.
QString class_relation_view::GetNodeTipText(QRect* tipRect) {
    if (!m_table || ProjectManager::Instance().GetOption(opt::kMetricsTips) != QLatin1String("True")) return {};
    NodeSourcePosition p1, p2;
    CGraphNode* n = nullptr;
    HitTestAtPoint(m_ptMouse, p1, p2, n);
    if (!n) return {};
    const bool compare = IsComparison();
    QString title, text;
    if (IsFileNode(n)) {
        title = ClassTipTitle(n->GetName());
        const ClassTipCounts b1 = ClassCountsOf(*n, 0);
        const ClassTipCounts b2 = compare ? ClassCountsOf(*n, 1) : ClassTipCounts{};
        // A null second build selects the single-column text, so b2 must not be passed outside
        // comparison mode, where it holds just the -1 defaults.
        text = ClassNodeTipText(b1, compare ? &b2 : nullptr);
    } else {
        title = n->GetName();
        NodeEdgeCounts e;
        MetricsManager::get_instance().CountNodeEdges(n, e, 0);
        if (compare) MetricsManager::get_instance().CountNodeEdges(n, e, 1);
        // Index 0 of the edge counts holds callers and index 1 callees, each with one value per
        // build.
        const MemberEdgeCounts b1{e[0].value[0], e[1].value[0]};
        const MemberEdgeCounts b2{e[0].value[1], e[1].value[1]};
        text = MemberNodeTipText(n->kind, compare, b1, b2);
    }
    if (tipRect) {
        // x and y are the node's centre, so half the size is taken off and added, then the 100
        // unit offset, zoom and scroll are applied. With x 50, width 40, zoom 2 and scrollX 10,
        // the left edge is (50 - 20 + 100) * 2 + 10 = 270 and the right edge 350.
        const int hw = n->width / 2, hh = n->height / 2;
        *tipRect = QRect(QPoint(static_cast<int>((n->x - hw + 100) * zoom + scrollX),
                                static_cast<int>((n->y - hh + 100) * zoom + scrollY)),
                         QPoint(static_cast<int>((n->x + hw + 100) * zoom + scrollX),
                                static_cast<int>((n->y + hh + 100) * zoom + scrollY)));
    }
    return title + u'\n' + text;
}

QFont class_relation_view::TipTextFont() const {
    QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

// The number of classes comes from the graph on show, while the other counters are those of the
// main graph, so both graphs must exist.
void class_relation_view::ShowNodeMetricsPopup() {
    CGraphAttribute* g = GetGraphAttribute();
    CGraphAttribute* main = m_table ? m_table->MainGraph() : nullptr;
    if (!g || !main) return;
    const bool compare = IsComparison();
    const auto classes = [&](int b) {
        std::uint64_t n = 0;
        // Adds one for each box whose id in build b is nonzero. Boxes with the id pairs (5,0),
        // (0,8) and (3,4) give 2 for either build.
        for (const auto& [key, c] : g->nodes) n += (b == 0 ? c->symbolId1 : c->symbolId2) ? 1 : 0;
        return n;
    };
    const auto first = ClassMetricsRows(classes(0), main->counters, 0, compare, true);
    if (!compare) {
        ShowMetricsRows(first, nullptr);
        return;
    }
    const auto second = ClassMetricsRows(classes(1), main->counters, 1, compare, true);
    ShowMetricsRows(first, &second);
}

// ---- context menu ----

template <class Base>
bool ClassGraphView<Base>::AnyGraphOfClasses(bool (*test)(const CGraphAttribute&)) {
    // The shown graph is tested first, then the member graphs until one passes; classes without a
    // member graph are skipped.
    CGraphAttribute* g = this->GetGraphAttribute();
    if (!g) return false;
    if (test(*g)) return true;
    for (auto& [key, n] : g->nodes)
        if (CGraphAttribute* members = this->GetFileGraph(key); members && test(*members)) return true;
    return false;
}

// Fills node, pos1 and pos2 for the caller as well as the returned input, and the same three
// values are later handed to the command.
template <class Base>
ClassRelationMenuInput ClassGraphView<Base>::ClassMenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                                             NodeSourcePosition& pos2) {
    ClassRelationMenuInput in;
    CGraphNode* box = nullptr;
    this->GetSourceLocationsAt(p, pos1, pos2, box, node);
    // A node that is folded away counts as a click on empty ground. The comma operators keep all
    // three resets under the if, so no source position of an unseen node reaches the menu.
    if (node && (node->flags & CGraphNode::kFoldedAway)) node = nullptr, pos1 = pos2 = {};
    in.node = node;
    in.clicked = !node ? ClassRelationMenuInput::Clicked::None
                       : this->IsFileNode(node) ? ClassRelationMenuInput::Clicked::Class
                                          : ClassRelationMenuInput::Clicked::Member;
    in.position1 = !pos1.path.isEmpty();
    in.position2 = !pos2.path.isEmpty();
    QString program, arguments;
    in.editor = GetExternalEditorOption(program, arguments);
    // The three sources can overlap, so sorting by pointer and removing equal neighbours counts a
    // node once. Clicked A, marked A and B, and selected C give 3, not 4.
    std::vector<CGraphNode*> set;
    if (node) set.push_back(node);
    set.insert(set.end(), this->markedNodes.begin(), this->markedNodes.end());
    set.insert(set.end(), this->selectedNodes.begin(), this->selectedNodes.end());
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    in.targetCount = static_cast<int>(set.size());
    in.selectedMembers = static_cast<int>(this->markedNodes.size());
    in.anySelected = !this->markedNodes.empty() || !this->selectedNodes.empty();
    in.crossLinesShown = this->showSymbolRelations;
    if (CGraphAttribute* g = this->GetGraphAttribute()) in.edges = CountGraphEdges(*g);
    in.anyHidden = AnyGraphOfClasses(&HasHiddenNode);
    in.anyFolded = AnyGraphOfClasses(&HasFoldedNode);
    // The filtered and the initial layout have separate change flags, and the filter state tells
    // which one applies.
    in.moved = this->filterOn ? this->changedSinceFiltered : this->changedSinceInitial;
    return in;
}

template <class Base>
std::vector<MenuEntry> ClassGraphView<Base>::ContextMenuAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                                         NodeSourcePosition& pos2) {
    return PrepareClassRelationMenu(ClassMenuInputAt(p, node, pos1, pos2));
}

template <class Base>
std::vector<CGraphNode*> ClassGraphView<Base>::TargetNodes(CGraphNode* node) const {
    std::vector<CGraphNode*> nodes;
    // The linear search drops duplicates yet keeps the order of arrival, so a clicked node stays
    // first.
    const auto add = [&](CGraphNode* n) {
        if (std::find(nodes.begin(), nodes.end(), n) == nodes.end()) nodes.push_back(n);
    };
    if (node) add(node);
    for (CGraphNode* n : this->markedNodes) add(n);
    if (!node || this->IsFileNode(node))
        for (CGraphNode* n : this->selectedNodes) add(n);
    return nodes;
}

template <class Base>
void ClassGraphView<Base>::RunClassMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                              const NodeSourcePosition& pos2) {
    switch (id) {
    case ZEP_ID_SHOW_SOURCE_LINKS:
        this->showSymbolRelations = !this->showSymbolRelations;
        // The choice is stored as a project option as well as in the view, and the graph is
        // rendered before the redraw so that the new lines are there to paint.
        ProjectManager::Instance().SetOption(opt::kClassGraphSymbolLinks, this->showSymbolRelations ? QStringLiteral("True")
                                                                             : QStringLiteral("False"));
        this->RenderAndUpdateScroll();
        this->Redraw();
        break;
    case ZEP_ID_EXCLUDE_FROM_GRAPH: {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
        // Pairs the node key with the symbol id of build 1, or of build 2 if the first is zero:
        // key 40 with ids 0 and 9 gives (40, 9).
        const auto add = [&](const CGraphNode& n) { pairs.emplace_back(n.key, n.symbolId1 ? n.symbolId1 : n.symbolId2); };
        for (CGraphNode* n : TargetNodes(node)) {
            if (!this->IsFileNode(n)) {
                add(*n);
            } else if (CGraphAttribute* members = this->GetFileGraph(n->key)) {
                // A class box is not excluded itself; its members are listed in its place. A class
                // without a member graph adds nothing.
                for (auto& [k, m] : members->nodes) add(*m);
            }
        }
        if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
        break;
    }
    case ZEP_ID_NODE_JUMP_CLASS_LIST:
        // The last argument tells which build the id belongs to: 1 for the first build, 0 when the
        // node exists just in the second.
        if (node) this->PostFindListNotification(node->symbolId1 ? node->symbolId1 : node->symbolId2, node->symbolId1 ? 1 : 0);
        break;
    default: this->RunFileMenuCommand(id, node, pos1, pos2); break;
    }
}

void class_relation_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) { file_relation_view::OnZEPNotify(id, payload); }

// The template bodies live in this file and the header declares these instantiations extern, so a
// further base class needs a line in both places.
template class ClassGraphView<file_relation_view>;
template class ClassGraphView<file_relation_view2>;
