// The member and element rows of the tree report view and the access kinds
// its rows show.
#include "views/call_stack/tagcloud_view.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "callgraph/var_access.h"
#include "controls/treelist/treelist_data.h"
#include "logging/log.h"
#include "core/zep_state_machine.h"
#include "views/call_stack/member_rows.h"
#include "views/call_stack/tagcloud_rows.h"
#include "zp_program.h"

using namespace treelist;
using namespace tagcloud_rows;

namespace {

// Flags of a symbol record (the byte above the kind).
constexpr std::uint8_t kComposite = 0x01;
constexpr std::uint8_t kArray = 0x04;
// A static record's address stands on its own, while an instance member's address is an offset
// that has to be added to its owner's.
constexpr std::uint8_t kStatic = 0x08;

// Build 0 or 1 of a node.
std::uint64_t IdIn(const CGraphNode& n, int build) { return build == 0 ? n.symbolId1 : n.symbolId2; }

// Null covers a missing table, a zero id and an id the build doesn't know, so the loops over
// builds can test the pointer and skip the build in which a node doesn't exist.
const ZpSymNode* RecordOf(const CGraphNode& n, int build) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    const std::uint64_t id = IdIn(n, build);
    return table && id ? table->Symbols(build).SymNode(id) : nullptr;
}

// The offset of an element inside its array, from the store's element table.
bool ElementOffset(const CGraphNode* array, const CGraphNode& element, int build, std::uint64_t& offset) {
    // The search is linear and matches the element's nameId, not its per-build symbol ids. On
    // failure the caller's offset is left untouched, so the callers either start it at zero or
    // test the result.
    const ElementOffsetTable& offsets = build == 0 ? TheVarMemberTables().offsets1 : TheVarMemberTables().offsets2;
    auto it = offsets.find(array);
    if (it == offsets.end()) return false;
    for (const auto& [o, id] : it->second)
        if (id == element.nameId) {
            offset = o;
            return true;
        }
    return false;
}

bool IsMemberOrElement(const CGraphNode* n) { return n && (n->IsKind8To11() || n->IsKind12To15()); }

int Builds() { return ProjectMode == ZEP_MODE_COMPARE ? 2 : 1; }

}  // namespace

// Climbs from a row to the function row above it, adding up the storage address per build on the
// way. For a member with offset 8 in a variable at 0x1000 the sum is 0x1008. The starting row's
// own address or offset is part of the sum, so callers must not add it again.
tagcloud_view::RowReach tagcloud_view::ReachOf(const CTreeListCtrl& tree, std::uint32_t item) const {
    RowReach reach;
    const int builds = Builds();
    for (std::uint32_t cur = item; cur;) {
        const CGraphNode* node = NodeAt(tree, cur);
        if (!node) break;
        // A function row ends the climb: it is the one accessor whose reach is tested, in both
        // forms, as a node for building element lists and as ids for TestRange.
        if (node->IsFunctionKind()) {
            reach.nodes.push_back(const_cast<CGraphNode*>(node));
            for (int b = 0; b < builds; ++b)
                if (IdIn(*node, b)) reach.functions[b].push_back(IdIn(*node, b));
            break;
        }
        const std::uint32_t parent = ParentOf(tree, cur);
        // An element contributes its offset from the element table instead of a record address,
        // and the climb then goes on with the array, which adds its own.
        if (node->IsKind12To15()) {
            const CGraphNode* array = NodeAt(tree, parent);
            for (int b = 0; b < builds; ++b) {
                std::uint64_t offset = 0;
                if (ElementOffset(array, *node, b, offset)) reach.address[b] += offset;
            }
            cur = parent;
            continue;
        }
        for (int b = 0; b < builds; ++b)
            if (const ZpSymNode* r = RecordOf(*node, b)) reach.address[b] += r->address;
        // Item 1 has no function row above it, so the functions linked as the node's callers stand
        // in as accessors.
        if (cur == 1) {
            for (const NodeLink& link : node->callers) {
                if (link.node) reach.nodes.push_back(link.node);
                for (int b = 0; b < builds; ++b)
                    if (link.node && IdIn(*link.node, b)) reach.functions[b].push_back(IdIn(*link.node, b));
            }
            break;
        }
        // A root row with another handle gets parent 0 here. The loop then ends with an address
        // but no functions, and every range test with that reach gives 0.
        cur = parent;
    }
    return reach;
}

// Merges the access flags of several functions for one address range. An empty function list gives
// 0, which callers read as no access; the addresses the program reports are not used.
std::uint32_t tagcloud_view::TestRange(const std::vector<std::uint64_t>& functions, int build, std::uint64_t start,
                                       std::uint64_t size) const {
    CZpProgram& program = build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
    std::uint32_t flags = 0;
    for (std::uint64_t f : functions) {
        std::vector<std::uint64_t> addresses;
        flags |= static_cast<std::uint32_t>(program.GetVarElementsInRange(f, start, size, addresses));
    }
    return flags;
}

// Adds element or member rows below a row and then descends into them. Rows that are already there
// are not inserted twice, because both insert methods stop at an existing member or element child,
// but the descent still visits them.
void tagcloud_view::ExpandMemberItems(CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node, int depth,
                                      bool withStatic) {
    if (node.IsFunctionKind()) return;
    if (callStackMode && callersDirection && item == 1 && &tree != &secondTree) return;
    const std::uint32_t first = ChildOf(tree, item);
    // Function rows below a variable mean that this tree lists its accessors there, so member rows
    // must not be mixed in.
    if (const CGraphNode* child = NodeAt(tree, first); child && child->IsFunctionKind()) return;
    // Elements are tried first; only when none were added does the row get member rows.
    const bool elements = callStackMode && InsertElementNodes(tree, item, node, withStatic);
    if (!elements) {
        if (depth >= memberDepthLimit) return;
        InsertMemberNodes(tree, item, node, withStatic);
    } else if (depth >= memberDepthLimit) {
        return;
    }
    // Element rows don't use up a level. With a limit of 1, an array of structures at depth 0 gets
    // its elements, these are still depth 0 and get their members, and the members at depth 1 get
    // no member rows of their own.
    const int next = elements ? depth : depth + 1;
    for (std::uint32_t c = ChildOf(tree, item); c; c = NextOf(tree, c))
        if (const CGraphNode* child = NodeAt(tree, c)) ExpandMemberItems(tree, c, *child, next, withStatic);
}

// Inserts the member rows of a structure or array. When narrowing, the choice rests on which
// members the functions above the row really reach; otherwise the access list stays at its
// defaults.
void tagcloud_view::InsertMemberNodes(CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                                      bool withStatic) {
    if (IsMemberOrElement(NodeAt(tree, ChildOf(tree, item)))) return;
    // With statics included, only the first member level is opened: a member row gets no members
    // of its own.
    if (withStatic && node.IsKind8To11()) return;
    CCallGraphTable* table = CCallGraphTable::Instance();
    if (!table) return;
    const int builds = Builds();
    bool composite = false;
    for (int b = 0; b < builds; ++b)
        if (const ZpSymNode* r = RecordOf(node, b)) composite |= (r->flags & (kComposite | kArray)) != 0;
    if (!composite) return;
    auto* owner = const_cast<CGraphNode*>(&node);  // the store's node; its tables are built on demand
    // This has to come before the lookup below, since it fills the table that is searched there.
    table->AddVariableMemberNodes(owner, withStatic);
    VarMemberTable& members = withStatic ? TheVarMemberTables().allMembers : TheVarMemberTables().instanceMembers;
    auto found = members.find(owner);
    if (found == members.end() || found->second.empty()) return;
    const VarMemberList& list = found->second;

    const bool narrow = callStackMode || IsListTree(tree) || (callersDirection && &tree == &secondTree);
    std::vector<MemberAccess> access(list.size());
    if (narrow) {
        const RowReach reach = ReachOf(tree, item);
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (int b = 0; b < builds; ++b) {
                const ZpSymNode* m = RecordOf(*list[i], b);
                if (!m) continue;
                const bool isStatic = m->flags & kStatic;
                // When both builds know the member, the second pass overwrites offset and isStatic
                // with the second build's values, while the flags of both builds are merged.
                access[i].offset = m->address;
                access[i].isStatic = isStatic;
                // The reach was taken from the owner's row, so the member's offset is still to be
                // added: an owner at 0x2000 and a member at 8 give 0x2008. A static member lies
                // outside its owner and uses its own address.
                const std::uint64_t start = isStatic ? m->address : reach.address[b] + m->address;
                access[i].flags |= TestRange(reach.functions[b], b, start, MemberRangeBytes(m->kind, m->size));
            }
        }
    }
    for (std::size_t i : MembersToInsert(access, narrow)) {
        // The row stores the raw pointer of the list's node, so the member table has to keep the
        // node alive for as long as the row exists.
        const auto row = static_cast<std::uint32_t>(InsertNodeRow(tree, item, list[i].get()));
        if (!row) break;
        if (expandInserted) tree.ExpandAll(HTREEITEM(row));
    }
}

// True tells ExpandMemberItems that the children are elements, which keeps the depth unchanged. An
// element row, a row with member or element children, a node that is no array and an empty list
// all give false.
bool tagcloud_view::InsertElementNodes(CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node, bool) {
    if (node.IsKind12To15()) return false;
    if (IsMemberOrElement(NodeAt(tree, ChildOf(tree, item)))) return false;
    CCallGraphTable* table = CCallGraphTable::Instance();
    if (!table) return false;
    const int builds = Builds();
    bool array = false;
    for (int b = 0; b < builds; ++b)
        if (const ZpSymNode* r = RecordOf(node, b)) array |= (r->flags & kArray) != 0;
    if (!array) return false;
    auto* owner = const_cast<CGraphNode*>(&node);
    VarMemberTable& elements = TheVarMemberTables().elements;
    const RowReach reach = ReachOf(tree, item);
    auto found = elements.find(owner);
    if (found == elements.end() || found->second.empty()) {
        WriteLog("InsertElementNodes src_id() %llx  pNode %llx  count 0\n", (unsigned long long)node.symbolId1,
                 (unsigned long long)(std::uintptr_t)owner);
        if (node.IsVariableKind() || node.IsKind8To11()) {
            // A list built for other functions would not be this row's: start afresh.
            if (found != elements.end()) elements.erase(found);
            table->MakeArrayElementNodes(owner, reach.nodes, reach.address[0], reach.address[1]);
        }
        // The erase and the build above may have changed the table, so the old iterator can't be
        // used and the entry is looked up again.
        found = elements.find(owner);
        if (found == elements.end() || found->second.empty()) return false;
    }
    const VarMemberList& list = found->second;
    WriteLog("InsertElementNodes src_id() %llx  pNode %llx  count %ld\n", (unsigned long long)node.symbolId1,
             (unsigned long long)(std::uintptr_t)owner, long(list.size()));
    if (!callStackMode && !IsListTree(tree)) return true;
    std::vector<std::uint32_t> flags(list.size());
    for (int b = 0; b < builds; ++b) {
        if (!IdIn(node, b)) continue;
        const std::uint64_t size = table->Symbols(b).ArrayElementSize(IdIn(node, b));
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::uint64_t offset = 0;
            if (!IdIn(*list[i], b) || !ElementOffset(owner, *list[i], b, offset)) continue;
            // Tests exactly one element: with the array at 0x3000, offset 12 and element size 4,
            // the range begins at 0x300C and covers four bytes. An element that only one build has
            // is tested in that build alone.
            flags[i] |= TestRange(reach.functions[b], b, reach.address[b] + offset, size);
        }
    }
    for (std::size_t i : ElementsToInsert(flags)) {
        const auto row = static_cast<std::uint32_t>(InsertNodeRow(tree, item, list[i].get()));
        if (!row) break;
        if (expandInserted) tree.ExpandAll(HTREEITEM(row));
    }
    return true;
}

// Finds the access of one element by locating the array row above it and testing the element's
// bytes in each build. Without such an array the result is 0.
int tagcloud_view::GetMemberAccessKind(CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& element) {
    if (!element.IsKind12To15()) return 0;
    CCallGraphTable* table = CCallGraphTable::Instance();
    if (!table) return 0;
    // The array row: the first variable or member row above with an element size.
    std::uint32_t arrayItem = 0;
    const CGraphNode* array = nullptr;
    // The loop step moves cur once more before the condition sees the array, which is why the
    // array's handle is kept separately in arrayItem.
    for (std::uint32_t cur = ParentOf(tree, item); cur && !array; cur = ParentOf(tree, cur)) {
        const CGraphNode* n = NodeAt(tree, cur);
        if (!n || n->IsFunctionKind()) break;
        if (n->IsKind12To15()) continue;
        for (int b = 0; b < Builds() && !array; ++b)
            if (IdIn(*n, b) && table->Symbols(b).ArrayElementSize(IdIn(*n, b))) array = n, arrayItem = cur;
    }
    if (!array) return 0;
    // The element offsets count from the array's own storage, down from the root variable.
    const RowReach reach = ReachOf(tree, arrayItem);
    std::uint32_t flags = 0;
    for (int b = 0; b < Builds(); ++b) {
        std::uint64_t offset = 0;
        if (!IdIn(element, b) || !IdIn(*array, b) || !ElementOffset(array, element, b, offset)) continue;
        // The offset is added once here because the reach began at the array row. A reach taken
        // from the element's own row would already contain it.
        flags |= TestRange(reach.functions[b], b, reach.address[b] + offset,
                           table->Symbols(b).ArrayElementSize(IdIn(*array, b)));
    }
    return AccessKindOfRelation(flags);
}

// Finds a member's access separately for each build and, in a comparison, reports through change
// when only one build reaches it. The caller's value stays as it is when both builds or neither
// reach the member.
int tagcloud_view::GetMemberAccessKindPerBuild(CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node,
                                               unsigned* change) {
    const int own = node.symbolId1 ? 0 : 1;
    const ZpSymNode* record = RecordOf(node, own);
    if (record && record->kind == 12) return 0;
    // A union anywhere between the member and its variable gives 0, since members of a union share
    // their storage and an access can't be assigned to one of them.
    for (std::uint32_t cur = ParentOf(tree, item); cur; cur = ParentOf(tree, cur)) {
        const CGraphNode* n = NodeAt(tree, cur);
        if (!n || n->IsFunctionKind()) break;
        if (const ZpSymNode* r = RecordOf(*n, own); r && IsUnionSymbolKind(r->kind)) return 0;
        if (n->IsVariableKind()) break;
    }
    const RowReach reach = ReachOf(tree, item);
    std::uint32_t flags[2] = {0, 0};
    for (int b = 0; b < Builds(); ++b) {
        const ZpSymNode* m = RecordOf(node, b);
        if (!m) continue;
        // The climb began at the member itself, so its offset is already in the reach, unlike in
        // InsertMemberNodes, where it began at the owner.
        const std::uint64_t start = (m->flags & kStatic) ? m->address : reach.address[b];
        flags[b] = TestRange(reach.functions[b], b, start, MemberRangeBytes(m->kind, m->size));
    }
    if (change && ProjectMode == ZEP_MODE_COMPARE) {
        if (flags[0] && !flags[1]) *change = 114;
        else if (flags[1] && !flags[0]) *change = 115;
    }
    // The second build's flags decide when it has any; otherwise the first build's do, so a member
    // reached only there still shows its access.
    return AccessKindOfRelation(flags[1] ? flags[1] : flags[0]);
}

int tagcloud_view::GetEdgeAccessKind(std::uint64_t source, std::uint64_t target, const tagcloud_view* other) const {
    const CGraphAttribute* g = other ? other->graph : graph;
    if (!g) return 0;
    auto it = g->edges.find(source);
    if (it == g->edges.end() || !it->second) return 0;
    int kind = 0;
    // If several edges lead to the target, the last one in the list decides. Both end nodes must
    // also be in the graph, or the kind stays 0.
    for (const auto& e : it->second->edges)
        if (e && e->target == target && g->FindNode(source) && g->FindNode(target)) kind = EdgeAccessKind(e->kinds);
    return kind;
}

// Handles the given row and its following siblings, going down through other rows until it meets
// variables. The variable rows themselves stay; only static members below them are removed.
void tagcloud_view::DeleteStaticMemberInVariable(std::uint32_t item, int depth, CTreeListCtrl& tree) {
    for (std::uint32_t cur = item; cur; cur = NextOf(tree, cur)) {
        const CGraphNode* n = NodeAt(tree, cur);
        if (!n) continue;
        if (n->IsVariableKind()) {
            WriteLog("DeleteStaticMemberInVariable() hItem %llx pChild->src_id() %llx pChild->dst_id() %llx \n",
                     (unsigned long long)cur, (unsigned long long)n->symbolId1, (unsigned long long)n->symbolId2);
            DeleteStaticMember(cur, depth, tree);
        } else if (std::uint32_t child = ChildOf(tree, cur)) {
            DeleteStaticMemberInVariable(child, depth + 1, tree);
        }
    }
}

void tagcloud_view::DeleteStaticMember(std::uint32_t item, int depth, CTreeListCtrl& tree) {
    auto& marks = MarksOf(tree);
    for (std::uint32_t cur = ChildOf(tree, item); cur;) {
        // The sibling has to be read before the row can be deleted, because a deleted handle no
        // longer leads to its neighbour.
        const std::uint32_t next = NextOf(tree, cur);
        const CGraphNode* n = NodeAt(tree, cur);
        if (n && n->IsKind8To11()) {
            bool isStatic = false;
            for (int b = 0; b < 2; ++b)
                if (const ZpSymNode* r = RecordOf(*n, b)) isStatic |= (r->flags & kStatic) != 0;
            WriteLog("DeleteStaticMember() hItem %llx src_id() %llx dst_id() %llx bStatic %d \n",
                     (unsigned long long)cur, (unsigned long long)n->symbolId1, (unsigned long long)n->symbolId2,
                     int(isStatic));
            if (isStatic) {
                // Marks are keyed by handle minus one, so the mark of item 13 is entry 12. It goes
                // together with its row.
                marks.erase(int(cur) - 1);
                tree.Send(TVM_DELETEITEM, 0, LPARAM(cur));
                cur = next;
                continue;
            }
        }
        DeleteStaticMember(cur, depth + 1, tree);
        cur = next;
    }
}

// Works out the access shown in a row, by the kind of its node. With expand set it may insert rows
// below the item, so asking for a variable's name is also what brings its members into the tree.
void tagcloud_view::AccessFactsOf(CTreeListCtrl& tree, std::uint32_t item, const CGraphNode& node, bool expand,
                                  RowFacts& facts) {
    if (node.IsVariableKind() && expand) ExpandMemberItems(tree, item, node, 0, false);
    if (!callStackMode) return;
    const std::uint32_t parentItem = ParentOf(tree, item);
    const CGraphNode* parent = NodeAt(tree, parentItem);
    if (node.IsVariableKind()) {
        if (parent && parent->IsFunctionKind()) {
            int kind = GetEdgeAccessKind(parent->key, node.key);
            const CGraphNode* grand = NodeAt(tree, ParentOf(tree, parentItem));
            // A function reached by pointer may touch the variable on behalf of the row above it,
            // so that access is merged with the one on the direct edge.
            if (IsReachedByPointer(*parent) && grand)
                kind = MergeAccessKind(kind, GetVarAccessKind(node, *parent, grand));
            facts.accessKind = kind;
        } else if (!parent) {
            // A root variable has no single accessor, so the accesses of all its callers are
            // merged. In the callers direction the child rows are merged in as well.
            int kind = 0;
            for (const NodeLink& link : node.callers)
                if (link.node) kind = MergeAccessKind(kind, GetEdgeAccessKind(link.node->key, node.key));
            if (callersDirection)
                for (std::uint32_t c = ChildOf(tree, item); c; c = NextOf(tree, c))
                    if (const CGraphNode* child = NodeAt(tree, c))
                        kind = MergeAccessKind(kind, GetVarAccessKind(node, *child, nullptr));
            facts.accessKind = kind;
        }
    } else if (node.IsKind12To15()) {
        facts.accessKind = GetMemberAccessKind(tree, item, node);
    } else if (node.IsKind8To11()) {
        facts.accessKind = GetMemberAccessKindPerBuild(tree, item, node, &facts.memberImpact);
    }
}
