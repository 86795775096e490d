// The window side of the call chain list view: pane layout, the radio
// buttons between the caller tree and the member tree, the count tables, and
// the chain of the selected row highlighted in the partial graph.
#include "views/call_stack/call_stack_list_view.h"

#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"

#include <QFont>
#include <QMouseEvent>
#include <QRadioButton>

#include <map>

using namespace treelist;

namespace {

// Arranges the trees, radio buttons and count tables of the view and turns the selected row into a
// path in the partial graph. activePane picks the tree and table in use, 0 for the first and 1 for
// the second, and has an effect on the layout only while secondPaneInUse is set. A mouse press
// passes the event filter first, which notes the button; the selection change that follows reads
// those flags to decide whether to highlight. pathMarker holds the item behind the current
// highlight, or -1 for none.
constexpr WPARAM kNext = 1, kParent = 3, kChild = 4;

// Reads the node pointer kept in the item's lParam. The result is null for a null item, a failed
// query or an item without a node, so callers test it before use.
const CGraphNode* NodeOf(const CTreeListCtrl& tree, HTREEITEM item) {
    if (!item) return nullptr;
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    return tree.Send(TVM_GETITEMW, 0, &tv) ? reinterpret_cast<const CGraphNode*>(tv.lParam) : nullptr;
}

// Gives 0 above a top-level item, which ends the loops that climb the tree.
HTREEITEM ParentOf(const CTreeListCtrl& tree, HTREEITEM item) {
    return HTREEITEM(tree.Send(TVM_GETNEXTITEM, kParent, LPARAM(item)));
}

// The height that shows the table without scrolling: a header of 20 and 4 rows of 18 need 20 + 72
// + 4 = 96. It depends on the current row count, so the layout has to run again after the rows
// change.
int TableHeight(CTreeListCtrl& table) {
    const int rows = static_cast<int>(table.Send(TLM_GETROWCOUNT));
    const int itemHeight = static_cast<int>(table.Send(TVM_GETITEMHEIGHT));
    return static_cast<int>(table.Core()->Data()->headerHeight) + rows * itemHeight + 4;
}

}  // namespace

// Built on first use and kept on the heap until the process ends, so no font is destroyed after
// the application object has gone.
const QFont& call_stack_list_view::RadioFont() {
    static const QFont* font = [] {
        auto* f = new QFont(QStringLiteral("Noto Sans CJK JP"));
        f->setPixelSize(12);
        f->setWeight(QFont::Normal);
        return f;
    }();
    return *font;
}

// Lays out the whole view, not just the table: it places what the current state needs and hides
// the rest. Before initialisation it does nothing.
void call_stack_list_view::ShowCountTable() {
    if (!initialised_) return;
    const bool counts = partialFrame && partialFrame->CountTableChecked();
    const int w = width(), h = height();
    std::vector<QWidget*> moved;
    // Sizes are cut off at 0: in a window 50 high with the tree starting at 60, the height would
    // be -10.
    auto place = [&](QWidget* widget, int x, int y, int width, int height) {
        widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
        widget->show();
        moved.push_back(widget);
    };
    if (secondPaneInUse) {
        CTreeListCtrl& tree = activePane ? secondTree : firstTree;
        CTreeListCtrl& table = activePane ? secondCountTable : firstCountTable;
        (activePane ? firstTree : secondTree).Widget()->hide();
        (activePane ? firstCountTable : secondCountTable).Widget()->hide();
        // With a table 96 high the radio buttons sit at 101 and the tree starts at 126; without a
        // table it is 5 and 30.
        int top = 5;
        if (counts) {
            const int th = TableHeight(table);
            place(table.Widget(), 0, 0, w, th);
            top = th + 5;
        } else {
            firstCountTable.Widget()->hide();
            secondCountTable.Widget()->hide();
        }
        place(memberRadio, 15, top, 240, 20);
        place(callerRadio, 15 + 240 + 30, top, 240, 20);
        const int treeTop = top + 20 + 5;
        place(tree.Widget(), 0, treeTop, w, h - treeTop);
    } else {
        secondTree.Widget()->hide();
        secondCountTable.Widget()->hide();
        memberRadio->hide();
        callerRadio->hide();
        if (counts) {
            const int th = TableHeight(firstCountTable);
            place(firstCountTable.Widget(), 0, 0, w, th);
            place(firstTree.Widget(), 0, th + 2, w, h - th - 2);
        } else {
            firstCountTable.Widget()->hide();
            place(firstTree.Widget(), 0, 0, w, h);
        }
    }
    for (QWidget* widget : moved) widget->update();
}

// Switches to the other pane. The target follows from activePane and not from the button that was
// pressed, so JumpToMemberCallers can call it too.
void call_stack_list_view::OnRadioClicked() {
    if (!secondPaneInUse) return;
    const bool toMembers = activePane == 0;
    memberRadio->setChecked(toMembers);
    callerRadio->setChecked(!toMembers);
    for (QRadioButton* r : {memberRadio, callerRadio}) {
        r->setEnabled(true);
        r->setFont(RadioFont());
    }
    activePane = toMembers ? 1 : 0;
    ShowCountTable();
}

// Climbs from the caret item to the root and collects the node keys, then has the graph highlight
// them as a path. A path needs at least two nodes; with fewer the highlight is cleared.
void call_stack_list_view::ShowGraphPath(bool redrawAndCentre) {
    if (!partialFrame) return;
    CTreeListCtrl& tree = activePane ? secondTree : firstTree;
    HTREEITEM item = HTREEITEM(tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    const CGraphNode* node = NodeOf(tree, item);
    // A member the graph does not draw: its chain starts at the first drawn ancestor.
    if (node && node->IsKind8To11() && node->height == 0) {
        do {
            item = ParentOf(tree, item);
            node = NodeOf(tree, item);
        } while (item && (!node || node->height == 0));
    }
    const HTREEITEM selected = item;
    std::vector<std::uint64_t> chain;
    for (; item; item = ParentOf(tree, item)) {
        const CGraphNode* n = NodeOf(tree, item);
        // Nodes of kinds 20 to 22 are left out of the chain, but the climb goes on above them.
        if (!n || n->IsKind20To22()) continue;
        // Both branches give the caller first. Climbing from middle in main > top > middle,
        // insertion at the front gives main, top, middle. In a caller tree middle > top > main the
        // climb from main already has that order.
        if (callersDirection) chain.push_back(n->key);
        else chain.insert(chain.begin(), n->key);
    }
    if (chain.size() < 2) {
        partialFrame->ClearHighlight(true);
        if (chain.size() == 1) partialFrame->ApplyCurrentNodeLists();
        pathMarker = -1;
        return;
    }
    // The click flag is used up here, so a later selection by keyboard does not count as a click.
    if (leftButtonDown) {
        partialFrame->SetFromClick();
        leftButtonDown = false;
    }
    partialFrame->HighlightPath(chain, redrawAndCentre);
    // The highlighted item, so that a click on it again does nothing.
    pathMarker = static_cast<std::int64_t>(selected);
    // The selected row's node is the first key in a caller tree and the last one otherwise.
    if (redrawAndCentre && ProjectManager::Instance().GetOption(opt::kImpactCentreSelected).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        partialFrame->SelectNode(callersDirection ? chain.front() : chain.back());
}

// Serves a press on a row that is selected already, which causes no selection change. A row that
// is not selected yet is left to OnSelectionChanged.
void call_stack_list_view::OnCellClick(int x, int y) {
    CTreeListCtrl& tree = activePane ? secondTree : firstTree;
    TVHITTESTINFO hit;
    hit.pt = {x, y};
    const HTREEITEM item = HTREEITEM(tree.Send(TVM_HITTEST, 0, &hit));
    if (item && partialFrame) {
        if (NodeOf(tree, item) == rootNode) {
            // The root's chain is the root alone: once cleared, nothing more to do.
            if (pathMarker != -1) {
                partialFrame->ClearHighlight(true);
                partialFrame->ApplyCurrentNodeLists();
                pathMarker = -1;
            }
        } else if (static_cast<std::int64_t>(item) != pathMarker &&
                   (tree.GetItemState(item, TVIS_SELECTED, 0) & TVIS_SELECTED)) {
            ShowGraphPath(true);
        }
    }
    rightButtonDown = false;
}

// A selection made with the right button leaves the graph alone. The flag holds for one selection
// change.
void call_stack_list_view::OnSelectionChanged() {
    if (!rightButtonDown) ShowGraphPath(true);
    rightButtonDown = false;
}

LRESULT call_stack_list_view::Notify(TreeListCore& control, NMHDR* header) {
    if (static_cast<int>(header->code) == static_cast<int>(TVN_SELCHANGEDW) &&
        (&control == firstTree.Core() || &control == secondTree.Core())) {
        OnSelectionChanged();
        return 0;
    }
    return tagcloud_view::Notify(control, header);
}

// Runs before the tree handles the press, so the flags are set when the selection change arrives,
// and OnCellClick still sees the old selection. The event then goes on to the base class.
bool call_stack_list_view::eventFilter(QObject* watched, QEvent* event) {
    CTreeListCtrl& tree = activePane ? secondTree : firstTree;
    if (tree.Widget() && watched == tree.Widget()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) rightButtonDown = true;
        if (mouse->button() == Qt::LeftButton) {
            // A left press in the memo column does not count as a click on the chain.
            if (!InMemoColumn(tree, mouse->position().toPoint().x())) {
                leftButtonDown = true;
                const QPoint p = mouse->position().toPoint();
                OnCellClick(p.x(), p.y());
            }
        }
    }
    return tagcloud_view::eventFilter(watched, event);
}

namespace {

// Replaces the table's rows. In a comparison build 2 comes first and build 1 in brackets, so 3 in
// build 1 and 5 in build 2 read 5 [3]. The row for label 118 is left out when a single build is
// analysed.
void FillCounts(CTreeListCtrl& table, const std::vector<std::pair<unsigned, CountPair>>& rows, bool comparison) {
    table.DeleteAllItems();
    for (const auto& [label, count] : rows) {
        if (label == 118 && ProjectMode == ZEP_MODE_ANALYZE) continue;
        const std::u16string text = LoadTermString(label).toStdU16String();
        const HTREEITEM item = table.InsertItem(text.c_str());
        if (!item) break;
        const QString value = comparison ? QStringLiteral("%1　[%2]").arg(count.build2).arg(count.build1)
                                         : QString::number(count.build1);
        table.SetItemText(item, value.toStdU16String().c_str(), 1);
    }
    if (table.Widget()) table.Widget()->viewport()->update();
}

}  // namespace

void call_stack_list_view::FillCalleeSummary() {
    FillCounts(firstCountTable, {{9027, summary[0]}, {9115, summary[1]}, {9029, summary[2]}, {9116, summary[3]}},
               ProjectMode == ZEP_MODE_COMPARE);
}

void call_stack_list_view::FillCallerSummary() {
    const bool two = ProjectMode == ZEP_MODE_COMPARE;
    FillCounts(firstCountTable, {{9027, summary[0]}, {9115, summary[1]}}, two);
    // Entries 4 to 6 belong to the member pane's table, which is filled only while that pane is in
    // use.
    if (secondPaneInUse) FillCounts(secondCountTable, {{242, summary[4]}, {117, summary[5]}, {118, summary[6]}}, two);
}

// Takes the functions selected in the member tree to their rows in the caller tree, then switches
// panes. The old selection there is cleared first, so just the matching rows end up selected.
void call_stack_list_view::JumpToMemberCallers(int) {
    if (activePane != 1) return;
    // Keyed by node, so a function selected in several rows is looked up once.
    std::map<std::uint64_t, const CGraphNode*> functions;
    const TreeListData* d = secondTree.Core()->Data();
    // Item handles run from 1 to itemCount, so this reaches items in collapsed branches too.
    for (std::uint32_t item = 1; item <= d->itemCount; ++item) {
        if (!(secondTree.GetItemState(item, TVIS_SELECTED, 0) & TVIS_SELECTED)) continue;
        if (const CGraphNode* n = NodeOf(secondTree, item); n && n->IsFunctionKind()) functions[n->key] = n;
    }
    if (functions.empty()) return;
    firstTree.Send(TVM_SELECTITEM, TVGN_CARET, 0);
    for (std::uint32_t item = 1; item <= firstTree.Core()->Data()->itemCount; ++item)
        if (firstTree.GetItemState(item, TVIS_SELECTED, 0) & TVIS_SELECTED)
            firstTree.SetItemState(item, 0, 0, TVIS_SELECTED);
    const HTREEITEM top = HTREEITEM(firstTree.Send(TVM_GETNEXTITEM, 0, 0));
    for (HTREEITEM c = firstTree.GetChildItem(top); c; c = firstTree.GetNextSiblingItem(c))
        firstTree.Send(TVM_EXPAND, 0x10000001u, LPARAM(c));
    for (HTREEITEM c = firstTree.GetChildItem(top); c; c = firstTree.GetNextSiblingItem(c)) {
        const CGraphNode* n = NodeOf(firstTree, c);
        auto it = n ? functions.find(n->key) : functions.end();
        // The key alone is not enough: the row must hold the same node object as the selected
        // member.
        if (it == functions.end() || it->second != n) continue;
        if (const HTREEITEM first = firstTree.GetChildItem(c)) ExpandBranch(firstTree, first);
        firstTree.Send(TLM_SELECTCELL, 0, LPARAM(c));
    }
    // activePane is 1 at this point, so the switch leads to the caller tree.
    OnRadioClicked();
}
