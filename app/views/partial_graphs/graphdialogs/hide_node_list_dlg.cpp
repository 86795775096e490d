/*
 * Lists the hidden nodes of one call, file or class graph with tick boxes and changes their
 * kHidden flags directly in the graph table. ListHiddenNodes collects borrowed node pointers,
 * Relist makes one tree row for each entry of rows in the same order, and ApplyHiddenNodeTicks
 * writes the ticks back by index. The dialog follows each such write with Notify. Graph kind,
 * impact keys and owner view id must be set before DoModal, because OnInitDialog reads them.
 */
#include "views/partial_graphs/graphdialogs/hide_node_list_dlg.h"

#include "callgraph/callgraph_table.h"
#include "framework/icon_registry.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "core/zep_notify_id.h"
#include "views/kits/graph/delete_node_list.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/partial_graphs/graphdialogs/graph_dialog_frame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

bool FileKinds(int kind) { return kind == 2 || kind == 3; }
bool ClassKinds(int kind) { return kind == 4 || kind == 5; }

// Finds the graph of the symbols inside one file or class node. With a root, the lookup key is the
// sum of root and node key: root 1000 and node 7 ask for 1007. With root 0 the plain node key goes
// to the whole-graph lookup. Kinds 0 and 1 give null.
CGraphAttribute* MemberGraph(CCallGraphTable& table, const HiddenNodeSource& source, const CGraphNode& node) {
    const std::uint64_t root = source.impactRootKey;
    if (FileKinds(source.kind))
        return root ? table.getGraphAttributeNodeInFileImpact(root + node.key) : table.getGraphAttributeNodeInFile(node.key);
    if (ClassKinds(source.kind))
        return root ? table.getGraphAttributeNodeInClassImpact(root + node.key, true)
                    : table.getGraphAttributeNodeInClass(node.key);
    return nullptr;
}

void SetHidden(CGraphNode* node, bool hidden) {
    if (hidden)
        node->flags |= CGraphNode::kHidden;
    else
        node->flags &= ~CGraphNode::kHidden;
}

// Compares the visible text, which OnInitDialog filled from the same term strings; an entry added
// there needs its case here or it lists nothing.
HiddenNodeFilter FilterOfText(const QString& text) {
    if (text == QStringLiteral("*")) return HiddenNodeFilter::kAll;
    if (text == LoadTermString(528)) return HiddenNodeFilter::kFunctions;
    if (text == LoadTermString(529)) return HiddenNodeFilter::kVariables;
    if (text == LoadTermString(530)) return HiddenNodeFilter::kFiles;
    if (text == LoadTermString(9079)) return HiddenNodeFilter::kClasses;
    return HiddenNodeFilter::kNone;
}

}  // namespace

CGraphAttribute* HiddenNodeGraph(CCallGraphTable& table, const HiddenNodeSource& source) {
    switch (source.kind) {
    case 0: return table.MainGraph();
    case 1: return table.getGraphAttributeImpact(source.impactGraphKey);
    case 2: return table.FileGraph();
    case 3: return table.getGraphAttributeFileImpact(source.impactRootKey);
    case 4: return table.ClassGraph();
    case 5: return table.getGraphAttributeClassImpact(source.impactRootKey);
    default: return nullptr;
    }
}

// A hidden top-level node is itself a candidate for a row. A shown file or class node is opened
// instead, and its hidden members are listed.
void ListHiddenNodes(CCallGraphTable& table, const HiddenNodeSource& source, HiddenNodeFilter filter,
                     HiddenNodeListing& out) {
    CGraphAttribute* graph = HiddenNodeGraph(table, source);
    if (!graph || filter == HiddenNodeFilter::kNone) return;
    const int kind = source.kind;
    // In kinds 2, 3 and 4 the top-level nodes never match the function or variable filter; symbols
    // are found there only as members.
    const bool topLevelSymbols = kind == 0 || kind == 1 || kind == 5;
    for (auto& [key, holder] : graph->nodes) {
        CGraphNode* n = holder.get();
        if (n->flags & CGraphNode::kHidden) {
            bool row = false;
            switch (filter) {
            // Same-address members get no row here or under the function filter; the variable
            // filter does not test for them.
            case HiddenNodeFilter::kAll: row = !table.IsSameAddressMember(n->key); break;
            case HiddenNodeFilter::kFunctions:
                row = topLevelSymbols && n->IsFunctionKind() && !table.IsSameAddressMember(n->key);
                break;
            case HiddenNodeFilter::kVariables: row = topLevelSymbols && n->IsVariableKind(); break;
            case HiddenNodeFilter::kFiles: row = FileKinds(kind); break;
            case HiddenNodeFilter::kClasses: row = ClassKinds(kind); break;
            case HiddenNodeFilter::kNone: break;
            }
            if (row) out.rows.push_back(n);
            // Members of a hidden file or class stay unlisted even when hidden themselves; only a
            // listing made while this node is shown finds them.
            continue;
        }
        // The file and class filters want the containers alone, and kinds 0 and 1 have no members
        // to open.
        if (kind < 2 || kind > 5 || filter == HiddenNodeFilter::kFiles || filter == HiddenNodeFilter::kClasses) continue;
        CGraphAttribute* members = MemberGraph(table, source, *n);
        if (!members) continue;
        for (auto& [mk, mholder] : members->nodes) {
            CGraphNode* m = mholder.get();
            if (!(m->flags & CGraphNode::kHidden)) continue;
            // Variables go straight to the rows, without the leader lookup used by the other two
            // filters.
            if (filter == HiddenNodeFilter::kVariables) {
                if (m->IsVariableKind()) out.rows.push_back(m);
                continue;
            }
            if (filter == HiddenNodeFilter::kFunctions && !m->IsFunctionKind()) continue;
            // A member that follows a leader gets no row and is switched together with the
            // leader's row. Members 21 and 22 with leader 20 both land in groups[20].
            if (const CGraphNode* leader = table.FindSameAddressLeader(m->key))
                out.groups[leader->key].push_back(m);
            else
                out.rows.push_back(m);
        }
    }
}

// Sets the flag of every row, ticked or not, so a second call with other ticks undoes the first.
// Missing ticks count as unticked: three rows with the ticks {true} show row 0 and hide rows 1 and
// 2, and an empty vector hides them all.
void ApplyHiddenNodeTicks(HiddenNodeListing& listing, const std::vector<bool>& ticked) {
    for (std::size_t i = listing.rows.size(); i-- > 0;) {
        const bool show = i < ticked.size() && ticked[i];
        CGraphNode* n = listing.rows[i];
        SetHidden(n, !show);
        // The index operator adds an empty group for a row without followers, so the listing
        // cannot be const here.
        for (CGraphNode* m : listing.groups[n->key]) SetHidden(m, !show);
    }
}

CHideNodeListDlg::CHideNodeListDlg() : ZEPDialogBase(468, nullptr) {
    setObjectName(QStringLiteral("468"));
    setWindowTitle(QStringLiteral("非表示ノードの再表示"));
    auto* test = new QPushButton(QStringLiteral("反映テスト"), this);
    test->setObjectName(QStringLiteral("1093"));
    auto* confirm = new QPushButton(QStringLiteral("確定"), this);
    confirm->setObjectName(QStringLiteral("1023"));
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("2"));
    auto* text1 = new QLabel(QStringLiteral("選択された非表示ノードをグラフに再表示します。"), this);
    auto* text2 = new QLabel(QStringLiteral("コンボボックスを変更すると反映テストがクリアされます。"
                                            "反映テスト後に確定したい場合は確定ボタンを押してください。"),
                             this);
    text2->setWordWrap(true);
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("1094"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1095"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);

    auto* head = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(text1);
    texts->addWidget(text2);
    head->addLayout(texts, 1);
    head->addWidget(test);
    head->addWidget(confirm);
    head->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    resize(820, 420);

    connect(test, &QPushButton::clicked, this, [this] { OnBnClickedTest(); });
    connect(confirm, &QPushButton::clicked, this, [this] { OnBnClickedConfirm(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnBnClickedCancel(); });
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { OnCbnSelchangeFilter(); });
}

bool CHideNodeListDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    if (HasZepIcon(128)) setWindowIcon(ZepIcon(128));
    SetHelpContextId(1094);
    m_source.impactGraphKey = m_ImpactGraphKey;
    m_source.impactRootKey = m_ImpactRootKey;
    const int kind = m_source.kind;
    const unsigned title = kind <= 1 ? 526 : FileKinds(kind) ? 527 : 9078;
    m_list->setHeaderLabels({LoadTermString(title)});
    m_list->header()->resizeSection(0, 600);
    // Indexed by kind. A 0 marks the partial graphs 1, 3 and 5, whose caption comes from the view
    // in m_OwnerViewId.
    static const int captionViews[] = {ZEP_OBSERVER_CALLGRAPH, 0, ZEP_OBSERVER_SOURCE_RELATION_GRAPH, 0,
                                       ZEP_OBSERVER_CLASS_RELATION_GRAPH, 0};
    if (kind >= 0 && kind <= 5) {
        const int view = captionViews[kind] ? captionViews[kind] : m_OwnerViewId;
        const QString caption = GraphViewCaption(view);
        if (!caption.isEmpty()) setWindowTitle(QStringLiteral("%1(%2)").arg(windowTitle(), caption));
    }
    Relist(HiddenNodeFilter::kAll);
    // Adding the first item changes the current index, which would run OnCbnSelchangeFilter and
    // hide, notify and relist in the middle of the setup. The list made above already matches
    // entry 0.
    const QSignalBlocker block(m_filter);
    m_filter->clear();
    m_filter->addItem(QStringLiteral("*"));
    std::vector<unsigned> items{528, 529};
    if (FileKinds(kind)) items.push_back(530);
    if (ClassKinds(kind)) items.push_back(9079);
    for (unsigned id : items) m_filter->addItem(LoadTermString(id));
    m_filter->setCurrentIndex(0);
    return true;
}

// Tree and m_listing are replaced together, so row i of one stays entry i of the other. Without a
// graph table both end up empty.
void CHideNodeListDlg::Relist(HiddenNodeFilter filter) {
    m_list->clear();
    m_listing = HiddenNodeListing();
    CCallGraphTable* table = TheGraphDialogFrame().scope ? TheGraphDialogFrame().scope().table : nullptr;
    if (!table) return;
    ListHiddenNodes(*table, m_source, filter, m_listing);
    for (CGraphNode* n : m_listing.rows) {
        auto* row = new QTreeWidgetItem(m_list, {n->GetName()});
        row->setCheckState(0, Qt::Unchecked);
    }
}

// Follows the tree's row order, which must stay that of m_listing.rows; sorting the tree would
// apply ticks to the wrong nodes.
std::vector<bool> CHideNodeListDlg::Ticks() const {
    std::vector<bool> ticks;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) ticks.push_back(m_list->topLevelItem(i)->checkState(0) == Qt::Checked);
    return ticks;
}

// Kind 0 has its own notification id, the others share the relation one. If the hub's hook is
// unset the flags have changed but nobody is told.
void CHideNodeListDlg::Notify() {
    const int id = m_source.kind == 0 ? ZEP_NOTIFY_HIDDEN_NODES_CALLGRAPH : ZEP_NOTIFY_HIDDEN_NODES_RELATION;
    if (const auto& notify = TheGraphDialogHub().notify) notify(id, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
}

// The listing is not rebuilt, so nodes just shown keep their rows and a second test can hide them
// again.
void CHideNodeListDlg::OnBnClickedTest() {
    ApplyHiddenNodeTicks(m_listing, Ticks());
    Notify();
}

// Applies the ticks once more before closing, so a tick changed since the last test counts too.
void CHideNodeListDlg::OnBnClickedConfirm() {
    OnBnClickedTest();
    done(ZEP_IDOK);
}

// The empty tick vector hides every listed row and its group again. It closes with ZEP_IDOK just
// as confirming does, so the result does not tell the two apart.
void CHideNodeListDlg::OnBnClickedCancel() {
    ApplyHiddenNodeTicks(m_listing, {});
    Notify();
    done(ZEP_IDOK);
}

// Hiding must come before Relist: only hidden nodes are collected, so one shown by a test would
// otherwise drop out of the new list.
void CHideNodeListDlg::OnCbnSelchangeFilter() {
    // The listed nodes hide again; members a test showed stay as they are.
    for (CGraphNode* n : m_listing.rows) n->flags |= CGraphNode::kHidden;
    Notify();
    Relist(FilterOfText(m_filter->currentText()));
}

void OpenHiddenNodeListDialog(int graphKind, std::uint64_t impactKey, int ownerViewId) {
    CHideNodeListDlg dialog;
    dialog.SetGraphKind(graphKind);
    dialog.m_ImpactGraphKey = impactKey;
    dialog.m_OwnerViewId = ownerViewId;
    dialog.DoModal();
}
