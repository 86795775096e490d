// Review marks of member and element rows, which name their row relative to
// the variable row above it, and the re-indexing of older projects' marks.
#include "views/call_stack/tagcloud_view.h"

#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_data.h"
#include "project/project_manager.h"
#include "views/call_stack/tagcloud_rows.h"

using namespace treelist;
using namespace tagcloud_rows;

namespace {

std::uint32_t LastHandle(const CTreeListCtrl& tree) { return tree.Core() ? tree.Core()->Data()->lastItem : 0; }

int ProjectVersion() {
    try {
        return ProjectManager::Instance().GetProjectVersion();
    } catch (const std::exception&) {
        return 0;
    }
}

// Rows below all other descendants of an item.
std::uint32_t Descendants(const CTreeListCtrl& tree, std::uint32_t item) {
    std::uint32_t n = 0;
    for (std::uint32_t c = ChildOf(tree, item); c; c = NextOf(tree, c)) n += 1 + Descendants(tree, c);
    return n;
}

}  // namespace

bool tagcloud_view::IsOldReviewProject() const {
    const int v = ProjectVersion();
    return reviewEnabled && v >= 310 && v <= 399;
}

ReviewLines tagcloud_view::LinesOfPane(const CTreeListCtrl& tree, const std::map<int, ReviewMark>& marks,
                                       const std::vector<PendingMark>& pending) const {
    ReviewLines lines;
    const CGraphNode* firstRow = NodeAt(tree, 1);
    const bool functionsRelative = &tree == &secondTree && callStackMode && callersDirection && firstRow &&
                                   firstRow->IsVariableKind();
    for (const auto& [row, mark] : marks) {
        const auto item = std::uint32_t(row + 1);
        const CGraphNode* node = NodeAt(tree, item);
        const bool relative = node && (node->IsKind8To11() || node->IsKind12To15() ||
                                       (functionsRelative && node->IsFunctionKind()));
        if (!relative) {
            lines.plain[row] = mark;
            continue;
        }
        std::uint32_t ancestor = ParentOf(tree, item);
        while (ancestor && !(NodeAt(tree, ancestor) && NodeAt(tree, ancestor)->IsVariableKind()))
            ancestor = ParentOf(tree, ancestor);
        if (!ancestor) continue;  // no variable row above: the mark is not kept
        const int offset = int(item) - int(ChildOf(tree, ancestor));
        lines.relative.push_back({int(ancestor) - 1, mark.checked, mark.memo, offset});
    }
    lines.relative.insert(lines.relative.end(), pending.begin(), pending.end());
    return lines;
}

void tagcloud_view::ApplyPendingMarks() {
    const int version = ProjectVersion();
    if (version < 310) return;  // too old for relative marks: they stay as read
    const bool withStatic = IsOldReviewProject();
    // A mark whose ancestor has no rows below it yet (members not shown)
    // keeps its line, so that the next save does not lose it.
    auto apply = [&](CTreeListCtrl& tree, std::vector<PendingMark>& pending, std::map<int, ReviewMark>& marks) {
        std::vector<PendingMark> waiting;
        for (const PendingMark& p : pending) {
            const auto ancestor = std::uint32_t(p.ancestor + 1);
            const CGraphNode* node = p.ancestor >= 0 && ancestor <= LastHandle(tree) ? NodeAt(tree, ancestor) : nullptr;
            if (!node) continue;  // dropped
            ExpandMemberItems(tree, ancestor, *node, 0, withStatic);
            std::uint32_t base = ChildOf(tree, ancestor);
            const CGraphNode* child = NodeAt(tree, base);
            if (templateId != call_stack_ids::kTagCloudTemplate && !callersDirection && version < 400 && child &&
                child->IsKind12To15())
                base = ChildOf(tree, base);
            if (!base) {
                waiting.push_back(p);
                continue;
            }
            const int row = int(base) + p.offset - 1;
            marks[row] = {row, p.checked, p.memo};
        }
        pending = std::move(waiting);
    };
    // Projects before 4.00 kept the member callers' marks with the first
    // pane's: a negative offset counts from the first member row, a positive
    // one from the last row below the variable (the callers came after its
    // members). Their lines stay with the first pane, as read.
    auto applyOldToSecond = [&]() {
        for (const PendingMark& p : firstPending_) {
            const auto ancestor = std::uint32_t(p.ancestor + 1);
            const CGraphNode* node =
                p.ancestor >= 0 && ancestor <= LastHandle(secondTree) ? NodeAt(secondTree, ancestor) : nullptr;
            if (!node) continue;
            ExpandMemberItems(secondTree, ancestor, *node, 0, withStatic);
            std::uint32_t holder = ancestor, base = ChildOf(secondTree, ancestor);
            if (const CGraphNode* child = NodeAt(secondTree, base); child && child->IsKind12To15()) {
                holder = base;
                base = ChildOf(secondTree, base);
            }
            if (!base) continue;
            int offset = p.offset < 0 ? -p.offset : p.offset;
            if (p.offset > 0) offset += int(secondTree.Send(TVM_GETNEXTITEM, 18, LPARAM(holder))) - int(base);
            const int row = int(base) + offset - 1;
            secondMarks[row] = {row, p.checked, p.memo};
        }
    };
    if (!(callStackMode && callersDirection)) {
        apply(firstTree, firstPending_, firstMarks);
    } else if (secondPaneInUse) {
        if (version >= 400) apply(secondTree, secondPending_, secondMarks);
        else applyOldToSecond();
        if (auto m = firstMarks.find(0); m != firstMarks.end()) secondMarks[0] = m->second;
    }
    if (withStatic) {
        const CGraphNode* first = NodeAt(secondTree, 1);
        if (callStackMode && callersDirection) {
            if (first && first->IsVariableKind()) DeleteStaticMemberInVariable(1, 0, secondTree);
        } else if (firstTree.Core()) {
            // The plain view's rows are sorted: the first row is the first root, not handle 1.
            DeleteStaticMemberInVariable(firstTree.Core()->Data()->firstRoot, 0, firstTree);
        }
    }
}

void tagcloud_view::ShiftMarksForOldProject() {
    if (ProjectVersion() > 310 || !callStackMode) return;
    const std::uint32_t root = firstTree.Core() ? firstTree.Core()->Data()->firstRoot : 0;
    if (!root) return;
    auto shift = [&](std::uint32_t item) {
        const int from = int(item) - int(root);
        const int by = int(Descendants(firstTree, item)) + 1;
        std::map<int, ReviewMark> moved;
        for (auto [row, m] : firstMarks) {
            if (row >= from) m.row = row + by;
            moved[m.row] = m;
        }
        firstMarks = std::move(moved);
    };
    // Each row and its following siblings, depth first.
    std::function<void(std::uint32_t)> walk = [&](std::uint32_t first) {
        for (std::uint32_t item = first; item; item = NextOf(firstTree, item)) {
            bool hit = false;
            if (callersDirection) {
                const std::uint32_t parentItem = ParentOf(firstTree, item);
                auto* parent = const_cast<CGraphNode*>(NodeAt(firstTree, parentItem));
                const CGraphNode* node = NodeAt(firstTree, item);
                const NodeLink* link = parent && node ? parent->FindCallerLink(node) : nullptr;
                hit = link && (link->flags & NodeLink::kReferenceOnly);
            } else if (item != 1 && firstTree.Core()) {
                const BaseItem* record = Item(firstTree.Core()->Data(), item);
                hit = record && (record->mark & kMarkChildrenFollow);
            }
            if (hit) shift(item);
            else if (std::uint32_t child = ChildOf(firstTree, item)) walk(child);
        }
    };
    walk(ChildOf(firstTree, root));
}

ReviewLines tagcloud_view::PaneLines(int pane) const {
    return pane ? LinesOfPane(secondTree, secondMarks, secondPending_) : LinesOfPane(firstTree, firstMarks, firstPending_);
}

void tagcloud_view::TakeReviewLines(const ReviewLines& first, const ReviewLines& second, bool fromFiles) {
    firstMarks = first.plain;
    firstPending_ = first.relative;
    secondMarks = second.plain;
    secondPending_ = second.relative;
    if (fromFiles) ShiftMarksForOldProject();
    ApplyPendingMarks();
}
