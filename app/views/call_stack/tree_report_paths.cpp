// The part report's caller and callee tables: the rows of the partial
// frame's call chain lists, read on the GUI thread for the report worker.
#include "views/call_stack/tagcloud_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_data.h"
#include "framework/term_strings.h"
#include "core/zep_state_machine.h"
#include "views/call_stack/call_stack_list_view.h"
#include "views/call_stack/tagcloud_rows.h"
#include "zp_program.h"

using namespace treelist;
using namespace tagcloud_rows;

namespace {

// The level column: a member or element row counts from its variable row,
// a member caller (a function below a member in the callers' member pane)
// from its member or element row.
int PathLevel(const std::vector<const CGraphNode*>& ancestors, const CGraphNode& node, bool memberCallers) {
    const int depth = int(ancestors.size());
    // Steps up to the nearest matching ancestor, 1 for the parent, or -1 when there is none. Null
    // ancestors are passed over but still count as a step.
    auto stepsTo = [&](auto&& stop) {
        for (int i = depth - 1; i >= 0; --i)
            if (ancestors[std::size_t(i)] && stop(*ancestors[std::size_t(i)])) return depth - i;
        return -1;
    };
    if (node.IsKind8To11() || node.IsKind12To15()) {
        const int steps = stepsTo([](const CGraphNode& n) { return n.IsVariableKind(); });
        // Gives the variable row's own depth: under function, variable, member, an element has
        // depth 3 and is 2 steps from the variable, so its level is 1. Without a variable above,
        // the level is 0.
        return depth - (steps < 0 ? depth : steps);
    }
    if (node.IsFunctionKind() && memberCallers) {
        const int steps = stepsTo([](const CGraphNode& n) { return n.IsKind8To11() || n.IsKind12To15(); });
        // The direct caller of a member gets 1, that caller's caller 2, however deep the member
        // itself sits.
        return steps < 0 ? depth : steps;
    }
    return depth;
}

}  // namespace

bool tagcloud_view::IsListTree(const CTreeListCtrl& tree) const {
    // Compared by address, and only with the first tree of each list view; a second pane's tree
    // does not count.
    return (firstListView && &tree == &firstListView->firstTree) ||
           (secondListView && &tree == &secondListView->firstTree);
}

// Walks one tree in pre-order without recursion and makes a ReportRow of each item that has a
// node. An item without a node gives no row, but its children are still visited and count it in
// their depth.
std::vector<ReportRow> tagcloud_view::PathTableRows(tagcloud_view& path, bool second, std::uint32_t highlight) {
    std::vector<ReportRow> rows;
    CTreeListCtrl& tree = second ? path.secondTree : path.firstTree;
    if (!tree.Core()) return rows;
    const bool comparison = ProjectMode == ZEP_MODE_COMPARE;
    const auto* list = dynamic_cast<const call_stack_list_view*>(&path);
    const bool memberCallers = path.callersDirection && list && !list->members.empty();
    // Pre-order; `stack` holds the ancestors of the current item.
    std::vector<std::uint32_t> stack;
    // Runs in step with `stack`: both are pushed and popped together, and an entry is null where
    // the item has no node.
    std::vector<const CGraphNode*> ancestors;
    for (std::uint32_t item = tree.Core()->Data()->firstRoot; item;) {
        const CGraphNode* node = NodeAt(tree, item);
        if (node) {
            // Must come before the walk asks for the first child below, so that member rows added
            // here are visited in the same pass.
            if (node->IsVariableKind() && !path.secondPaneInUse) ExpandMemberItems(path.firstTree, item, *node, 0, false);
            const int depth = int(stack.size());
            ReportRow row;
            row.highlighted = item == highlight;
            row.shown = depth == 0 && !node->IsKind8To11();
            // In a comparison the build 2 symbol decides the label; a row without one falls back
            // to build 1.
            const bool useBuild2 = comparison && node->symbolId2;
            const unsigned symbolKind = SymbolKind(useBuild2 ? 1 : 0, useBuild2 ? node->symbolId2 : node->symbolId1);
            row.kindLabel = ReportKindLabel(symbolKind, node->IsKind12To15());
            row.name = QString::fromStdU16String(CZpProgram::ZpDemangledNameText(node->nameId));
            if (node->IsKind20To22())
                row.name = node->nameId ? QStringLiteral("set ") + row.name : QStringLiteral("calTBR");
            row.level = QString::number(PathLevel(ancestors, *node, memberCallers));
            // Roots get no indent. A row at depth 3 gets two wide spaces, then "┗" if it has a
            // child or is the last sibling, else "┃".
            if (depth > 0)
                row.indent = QString(depth - 1, QChar(0x3000)) +
                             (ChildOf(tree, item) || !NextOf(tree, item) ? QStringLiteral("┗") : QStringLiteral("┃"));

            RowFacts facts;
            facts.callersDirection = path.callersDirection;
            if (node->IsVariableKind()) {
                int kind = 0;
                // Below a function (the callees), the access is that
                // function's, as the row shows it in the list.
                const CGraphNode* parent = ancestors.empty() ? nullptr : ancestors.back();
                // GetEdgeAccessKind takes the accessing side first. Under a function that is the
                // parent; otherwise it is the first child, and a variable with neither merges the
                // access of all its callers.
                if (parent && parent->IsFunctionKind())
                    kind = GetEdgeAccessKind(parent->key, node->key, &path);
                else if (const CGraphNode* child = NodeAt(tree, ChildOf(tree, item)))
                    kind = GetEdgeAccessKind(child->key, node->key, &path);
                else
                    for (const NodeLink& link : node->callers)
                        if (link.node) kind = MergeAccessKind(kind, GetEdgeAccessKind(link.node->key, node->key, &path));
                row.access = AccessKindText(kind);
            } else if (node->IsKind12To15()) {
                row.access = AccessKindText(GetMemberAccessKind(tree, item, *node));
            } else if (node->IsKind8To11()) {
                // Also fills facts.memberImpact, which the impact step further down reads, so the
                // access has to be worked out first.
                row.access = AccessKindText(GetMemberAccessKindPerBuild(tree, item, *node, &facts.memberImpact));
            } else if (node->IsFunctionKind()) {
                // The item's user data is read as a 16-bit flag word; an item without one counts
                // as having no flags.
                const auto* word = static_cast<const std::uint16_t*>(tree.GetItemUserData(item));
                const std::uint32_t flags = word ? *word : 0;
                row.access = FunctionAccessText(flags);
                // Item 1 of the callees tree does not get the "TBR" mark even with the bit set.
                if ((flags & 0x40) && (item != 1 || path.callersDirection))
                    row.access += (row.access.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("TBR");
            }
            // A comparison looks at bit 0x1000 alone, a single build at 0x800 as well. "Rc" goes
            // in front of the access text already built, so this follows the branches above.
            if (node->flags & (comparison ? 0x1000u : 0x1800u))
                row.access = row.access.isEmpty() ? QStringLiteral("Rc") : QStringLiteral("Rc ") + row.access;

            const RowChange change = TreeRowChange(node->kind, node->flags);
            if (change != RowChange::None) {
                row.changeText = ReportChangeText(change);
                row.colour = ChangeColour(change, colours);
            }
            if (comparison && !node->IsKind20To22()) {
                // The pane's order: the link to the parent, a member's own
                // builds, then a lost impact above (callees).
                path.CallStackImpact(tree, item, *node, facts);
                unsigned impact = facts.linkImpact;
                // The member's own impact only fills in when the link to the parent has none,
                // while a lost ancestor replaces either: link 0, member 5 and a lost ancestor end
                // as 114.
                if (!impact && node->IsKind8To11() && !path.callersDirection) impact = facts.memberImpact;
                if (!path.callersDirection && facts.ancestorLost) impact = 114;
                SetReportImpact(row, *node, impact);
            }
            SetReportSources(row, *node, comparison);
            // The member callers' marks are those of the list's second pane.
            const auto& marks = second ? path.secondMarks : *path.GetReviewMarkMap();
            // Marks are keyed from 0 and items from 1, so item 1 has mark 0.
            if (auto m = marks.find(int(item) - 1); m != marks.end()) row.mark = m->second;
            // With scope 0 a row is kept only if each of its ancestors is expanded; roots have
            // none and pass. Any other scope keeps collapsed rows too.
            const bool visible = reportScope != 0 || std::all_of(stack.begin(), stack.end(), [&](std::uint32_t a) {
                return (tree.GetItemState(a, TVIS_EXPANDED, 0) & TVIS_EXPANDED) != 0;
            });
            if (visible) rows.push_back(std::move(row));
        }
        // The walk goes down even below a row that was left out, as the visibility test is made
        // for each row by itself.
        if (const std::uint32_t child = ChildOf(tree, item)) {
            stack.push_back(item);
            ancestors.push_back(node);
            item = child;
            continue;
        }
        std::uint32_t next = NextOf(tree, item);
        // Climbs until an ancestor has a next sibling. When the stack runs out `next` is still 0,
        // which ends the outer loop.
        while (!next && !stack.empty()) {
            next = NextOf(tree, stack.back());
            stack.pop_back();
            ancestors.pop_back();
        }
        item = next;
    }
    return rows;
}

// Gives the tables in page order: the member pane's if it is in use, then callers, then callees.
std::vector<ReportPathTable> tagcloud_view::PathTables() {
    const int tab = partialFrame.selectedTab ? partialFrame.selectedTab() : 0;
    auto selected = [](tagcloud_view* v, bool second, bool highlight) -> std::uint32_t {
        // 0 stands for no highlight, since no walked item has that number. Only the view on the
        // selected tab, 1 for callers and 2 for callees, passes its caret item.
        if (!v || !highlight) return 0;
        CTreeListCtrl& tree = second ? v->secondTree : v->firstTree;
        return std::uint32_t(tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    };
    std::vector<ReportPathTable> tables;
    tagcloud_view* callers = firstListView.data();
    tagcloud_view* callees = secondListView.data();
    unsigned callerHeading = 352;
    if (callers && callers->secondPaneInUse) {
        tables.push_back({375, PathTableRows(*callers, true, selected(callers, true, tab == 1))});
        // With the member pane's table in front, the callers table below it takes a different
        // heading.
        callerHeading = 61463;
    }
    // A missing view still gives its heading with no rows, so the callers and callees tables are
    // both present in every result.
    tables.push_back({callerHeading, callers ? PathTableRows(*callers, false, selected(callers, false, tab == 1))
                                             : std::vector<ReportRow>{}});
    tables.push_back({351, callees ? PathTableRows(*callees, false, selected(callees, false, tab == 2))
                                   : std::vector<ReportRow>{}});
    return tables;
}
