/*
 * Builds the tree of nodes below a variable: its members, the elements of arrays, and the members
 * of those elements. BuildVarAccessData starts from the main graph's nodes and, for variables that
 * functions access, descends through members and elements in turn, carrying the address reached in
 * each build. The new nodes don't join the main graph; they are held in shared tables under their
 * owner's pointer, and an owner that already has an entry is not expanded again. In compare mode
 * the children of both builds are merged and their kinds tell the difference: 8 to 11 for members,
 * 12 to 15 for elements.
 */
#include "callgraph/var_access.h"

#include <algorithm>

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/compare_mode.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"

namespace {

// Flags of a symbol record (the byte above the kind).
constexpr std::uint8_t kComposite = 0x01;
constexpr std::uint8_t kArrayFlag = 0x04;
// With this flag the record's address is used as it is; without it, it counts as an offset from
// the owner's base.
constexpr std::uint8_t kStaticMember = 0x08;
// This is a value of the record's kind field, not a flag, and has nothing to do with node kind 12,
// which marks an array element.
constexpr std::uint8_t kBitFieldMember = 12;
// Type nesting deeper than this is not followed (no real type nests so far).
constexpr int kMaxDepth = 64;

// The reader sets the array flag alone on an array of a scalar type: an array
// has elements, so it counts as composite all the same.
bool IsComposite(const ZpSymNode* r) { return r && (r->flags & (kComposite | kArrayFlag)); }
bool IsArrayRecord(const ZpSymNode* r) { return r && (r->flags & kArrayFlag); }

// Builds are numbered 1 and 2, their symbol tables 0 and 1. Id 0 means the node does not exist in
// that build and gives null, which the callers here take as "nothing on this side".
const ZpSymNode* Record(CCallGraphTable& table, const CGraphNode& node, int build) {
    const std::uint64_t id = build == 1 ? node.symbolId1 : node.symbolId2;
    return id ? table.Symbols(build == 1 ? 0 : 1).SymNode(id) : nullptr;
}

std::uint64_t MemberSize(const ZpSymNode& m) {
    // A bit field's size is counted in bits and rounded up to bytes: 8 bits give 7 / 8 + 1 = 1, 9
    // bits give 8 / 8 + 1 = 2. Zero is kept apart because the formula would not give 0 for it.
    if (m.kind == kBitFieldMember) return m.size ? (m.size - 1) / 8 + 1 : 0;
    return m.size;
}

// At least one record must be given. Name and size come from build 1 when it has the member, and
// the id of a build without it stays 0, so that nothing is looked up there further down.
std::unique_ptr<CGraphNode> MakeMemberNode(const CGraphNode& owner, const ZpSymNode* m1, const ZpSymNode* m2,
                                           std::int32_t kind) {
    auto n = std::make_unique<CGraphNode>();
    const ZpSymNode* m = m1 ? m1 : m2;
    n->key = n->nameId = m->nameId;
    n->symbolId1 = m1 ? m1->m_Id : 0;
    n->symbolId2 = m2 ? m2->m_Id : 0;
    n->size = static_cast<std::int32_t>(MemberSize(*m));
    n->kind = kind;
    n->flags = owner.flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget);
    return n;
}

// A member or element that differs raises an unchanged owner.
void RaiseOwner(CGraphNode& owner, const VarMemberList& list) {
    // An owner already marked as different keeps its kind. The test covers direct children as they
    // stand at this moment, so the list has to be complete before the call.
    if (!owner.IsUnchangedKind()) return;
    const bool changed =
        std::any_of(list.begin(), list.end(), [](const auto& m) { return !m->IsUnchangedKind(); });
    if (!changed) return;
    if (owner.IsVariableKind())
        owner.kind = 7;
    else if (owner.IsKind8To11())
        owner.kind = 11;
}

// The first offset stored for an id stays. The merged pass and the passes for a single build write
// to the same offset tables, so the same id can arrive more than once.
void AddOffset(ElementOffsetList& list, std::uint64_t offset, std::uint64_t id) {
    for (const auto& [o, i] : list)
        if (i == id) return;
    list.emplace_back(offset, id);
}

// An id without a stored offset gives the fallback value. The callers in this code pass 0, which
// leaves the address at the start of the array.
std::uint64_t OffsetOf(const ElementOffsetTable& table, const CGraphNode* array, std::uint64_t id,
                       std::uint64_t previous) {
    auto it = table.find(array);
    if (it == table.end()) return previous;
    for (const auto& [offset, i] : it->second)
        if (i == id) return offset;
    return previous;
}

std::vector<std::uint64_t> FunctionIds(const std::vector<CGraphNode*>& functions, int build) {
    std::vector<std::uint64_t> ids;
    for (const CGraphNode* f : functions) {
        const std::uint64_t id = f ? (build == 1 ? f->symbolId1 : f->symbolId2) : 0;
        if (id) ids.push_back(id);
    }
    return ids;
}

// What one build's program object gives for the elements of an array node.
struct BuildElements {
    // Tells an array that was asked for and has no elements from a build that was not asked
    // because the node has no symbol there.
    bool queried = false;
    std::vector<std::uint32_t> dims;
    CallGraphSymbols::ElementList elements;
    std::uint64_t elementSize = 0;
    std::uint64_t arraySize = 0;
};

BuildElements QueryElements(CCallGraphTable& table, const CGraphNode& node,
                            const std::vector<CGraphNode*>& functions, std::uint64_t address, int build) {
    BuildElements out;
    const std::uint64_t id = build == 1 ? node.symbolId1 : node.symbolId2;
    if (!id) return out;
    CallGraphSymbols& s = table.Symbols(build == 1 ? 0 : 1);
    const std::vector<std::uint64_t> ids = FunctionIds(functions, build);
    out.queried = true;
    // The address matters for a member array alone; the elements of other nodes are looked up by
    // symbol id and functions.
    if (node.IsKind8To11()) {
        s.MemberArrayElements(id, address, ids, out.dims, out.elements, out.elementSize);
    } else {
        s.ArrayElements(id, ids, out.dims, out.elements);
        out.elementSize = s.ArrayElementSize(id);
    }
    out.arraySize = table.GetSymbolSize(build == 1 ? 0 : 1, id);
    return out;
}

// An element has no symbol of its own and carries the ids of its array; the index text in key and
// nameId tells elements apart. Looking up an element's record therefore yields the array's record,
// which is why the walkers test IsKind12To15 before they treat a node as an array.
std::unique_ptr<CGraphNode> MakeElementNode(const CGraphNode& owner, std::uint64_t indexId, bool in1, bool in2,
                                            std::uint64_t elementSize, std::int32_t kind) {
    auto n = std::make_unique<CGraphNode>();
    n->key = n->nameId = indexId;
    n->symbolId1 = in1 ? owner.symbolId1 : 0;
    n->symbolId2 = in2 ? owner.symbolId2 : 0;
    n->size = static_cast<std::int32_t>(elementSize);
    n->kind = kind;
    n->flags = owner.flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget);
    return n;
}

// The offset is worked out anew from the index text, with the dimensions and element size of the
// given build, because the same index can lie elsewhere when the array was reshaped.
std::uint64_t OffsetUnder(const BuildElements& b, std::uint64_t indexId) {
    const char* text = CZpProgram::IdToStr(indexId);
    const std::vector<unsigned> dims(b.dims.begin(), b.dims.end());
    return CZpProgram::ArrayElementOffsetFromText(b.elementSize, dims, text);
}

// An element lies beyond an array when it does not end inside it.
bool Beyond(const BuildElements& other, std::uint64_t indexId) {
    // With 4-byte elements in a 40-byte array, offset 36 ends at 40 and is still inside; offset 40
    // ends at 44 and lies beyond.
    return OffsetUnder(other, indexId) + other.elementSize > other.arraySize;
}

void AddArrayElementNodes(CCallGraphTable& table, CGraphNode* node, const std::vector<CGraphNode*>& functions,
                           std::uint64_t address1, std::uint64_t address2) {
    VarMemberTables& t = TheVarMemberTables();
    if (t.elements.count(node)) return;
    const bool compare = IsCompareMode();
    const BuildElements b1 = QueryElements(table, *node, functions, address1, 1);
    const BuildElements b2 = compare ? QueryElements(table, *node, functions, address2, 2) : BuildElements{};
    // The entry is made even if no element follows, so an array without elements is not queried a
    // second time.
    VarMemberList& list = t.elements[node];
    if (!compare) {
        for (const auto& [offset, id] : b1.elements) {
            list.push_back(MakeElementNode(*node, id, true, false, b1.elementSize, 12));
            AddOffset(t.offsets1[node], offset, id);
        }
        return;
    }
    std::vector<ZpIdTextPair> left, right;
    for (const auto& [offset, id] : b1.elements) left.push_back({offset, id});
    for (const auto& [offset, id] : b2.elements) right.push_back({offset, id});
    ZpDiffList diff;
    ZpDiffList::MergePairs(left, right, diff);
    // The kind for an element that one build alone reports although the other array has room for
    // it. That is no difference in itself, so it is 12, unless the number of dimensions differs,
    // as between [12] and [3][4]; then it is 15.
    const std::int32_t fallback = b1.queried && b2.queried && b1.dims.size() != b2.dims.size() ? 15 : 12;
    for (const ZpDiffList::Pair& p : diff.pairs) {
        const auto* l = static_cast<const ZpIdTextPair*>(p.left);
        const auto* r = static_cast<const ZpIdTextPair*>(p.right);
        if (l && r) {
            list.push_back(MakeElementNode(*node, l->strId, true, true, b2.elementSize,
                                           b1.elementSize == b2.elementSize ? 12 : 15));
            AddOffset(t.offsets1[node], l->value, l->strId);
            AddOffset(t.offsets2[node], r->value, r->strId);
        } else if (r) {
            AddOffset(t.offsets2[node], r->value, r->strId);
            const bool added = node->kind == 4 || node->kind == 5 || node->kind == 17;
            // The other build's sizes mean something only if the array exists there, hence the
            // test of the id first. An element of an added array, or one past the end of build 1's
            // array, becomes 14.
            const bool beyond = node->symbolId1 && Beyond(b1, r->strId);
            list.push_back(
                MakeElementNode(*node, r->strId, false, true, b2.elementSize, added || beyond ? 14 : fallback));
        } else if (l) {
            AddOffset(t.offsets1[node], l->value, l->strId);
            // The mirror case: an element of a deleted array, or one past the end of build 2's
            // array, becomes 13.
            const bool deleted = node->kind == 2 || node->kind == 3 || node->kind == 18;
            const bool beyond = node->symbolId2 && Beyond(b2, l->strId);
            list.push_back(
                MakeElementNode(*node, l->strId, true, false, b1.elementSize, deleted || beyond ? 13 : fallback));
        }
    }
    if (node->IsVariableKind() || node->kind == 1) RaiseOwner(*node, list);
}

// The address reached so far in build 1 and build 2. They are kept apart because a member or
// element may lie at different offsets in the two builds.
struct Bases {
    std::uint64_t a1 = 0, a2 = 0;
};

// With base 0x1000 a member at offset 8 gives 0x1008, while a static member at 0x5000 gives
// 0x5000. A member absent from the build leaves the base as it is.
std::uint64_t MemberAddress(CCallGraphTable& table, const CGraphNode& member, int build, std::uint64_t base) {
    const ZpSymNode* r = Record(table, member, build);
    if (!r) return base;
    return (r->flags & kStaticMember) ? r->address : base + r->address;
}

// Declared ahead because PrepareMembers and PrepareBelow call each other.
void PrepareBelow(CCallGraphTable& table, CGraphNode* node, const std::vector<CGraphNode*>& functions, Bases b,
                  int depth);

void PrepareMembers(CCallGraphTable& table, CGraphNode* owner, const std::vector<CGraphNode*>& functions, Bases b,
                    int depth) {
    // Without static members the nodes land in instanceMembers, the table read next; the flag and
    // the table have to be changed together.
    table.AddVariableMemberNodes(owner, false);
    auto it = TheVarMemberTables().instanceMembers.find(owner);
    if (it == TheVarMemberTables().instanceMembers.end()) return;
    // The calls below add entries to the same table while this list is being walked, so the table
    // type must keep references to its entries valid when it grows.
    for (const auto& m : it->second) {
        const ZpSymNode* r1 = Record(table, *m, 1);
        const ZpSymNode* r2 = Record(table, *m, 2);
        if (!IsComposite(r1) && !IsComposite(r2)) continue;
        PrepareBelow(table, m.get(), functions,
                     {MemberAddress(table, *m, 1, b.a1), MemberAddress(table, *m, 2, b.a2)}, depth + 1);
    }
}

void PrepareBelow(CCallGraphTable& table, CGraphNode* node, const std::vector<CGraphNode*>& functions, Bases b,
                  int depth) {
    if (depth > kMaxDepth) return;
    VarMemberTables& t = TheVarMemberTables();
    // Without the second test an element would count as an array again through its array's record,
    // and the descent would repeat itself until the depth limit.
    if (IsArrayVariableNode(table, *node) && !node->IsKind12To15()) {
        AddArrayElementNodes(table, node, functions, b.a1, b.a2);
        auto it = t.elements.find(node);
        if (it == t.elements.end()) return;
        for (const auto& e : it->second) {
            // An element without an offset in one build adds 0 there, so its members are placed
            // from the start of the array in that build.
            const Bases eb{b.a1 + OffsetOf(t.offsets1, node, e->nameId, 0),
                           b.a2 + OffsetOf(t.offsets2, node, e->nameId, 0)};
            PrepareMembers(table, e.get(), functions, eb, depth + 1);
        }
        return;
    }
    PrepareMembers(table, node, functions, b, depth);
}

void PrepareBelowOfBuild(CCallGraphTable& table, CGraphNode* node, const std::vector<CGraphNode*>& functions,
                         std::uint64_t base, int build, int depth);

// The counterpart of PrepareMembers for one build. Its nodes go to members1 or members2, so they
// are separate objects from the merged nodes and don't alter their kinds.
void PrepareMembersOfBuild(CCallGraphTable& table, CGraphNode* owner, const std::vector<CGraphNode*>& functions,
                           std::uint64_t base, int build, int depth) {
    AddVariableMemberNodesOfBuild(table, owner, build);
    VarMemberTable& members = build == 1 ? TheVarMemberTables().members1 : TheVarMemberTables().members2;
    auto it = members.find(owner);
    if (it == members.end()) return;
    for (const auto& m : it->second)
        if (IsComposite(Record(table, *m, build)))
            PrepareBelowOfBuild(table, m.get(), functions, MemberAddress(table, *m, build, base), build, depth + 1);
}

void PrepareBelowOfBuild(CCallGraphTable& table, CGraphNode* node, const std::vector<CGraphNode*>& functions,
                         std::uint64_t base, int build, int depth) {
    if (depth > kMaxDepth) return;
    VarMemberTables& t = TheVarMemberTables();
    // The call both builds the elements and answers whether the node was handled as an array. True
    // with an empty list ends the descent here; false leads on to the members.
    if (!node->IsKind12To15() && AddArrayElementNodesOfBuild(table, node, functions, base, build)) {
        VarMemberTable& elements = build == 1 ? t.elements1 : t.elements2;
        const ElementOffsetTable& offsets = build == 1 ? t.offsets1 : t.offsets2;
        auto it = elements.find(node);
        if (it == elements.end()) return;
        for (const auto& e : it->second)
            PrepareMembersOfBuild(table, e.get(), functions, base + OffsetOf(offsets, node, e->nameId, 0), build,
                                  depth + 1);
        return;
    }
    PrepareMembersOfBuild(table, node, functions, base, build, depth);
}

// The accessing functions of a variable node of the main graph; empty when
// no function accesses it.
std::vector<CGraphNode*> AccessingFunctions(const CGraphNode* node, int build) {
    std::vector<CGraphNode*> out;
    auto it = TheVarAccessTable().find(node);
    if (it == TheVarAccessTable().end()) return out;
    for (const VarAccessEntry& e : it->second) {
        if (!e.function) continue;
        // Build 0 passes neither filter, so functions of both builds are returned. The merged pass
        // needs that; FunctionIds later picks the ids that exist in the build being queried.
        if (build == 1 && !e.function->symbolId1) continue;
        if (build == 2 && !e.function->symbolId2) continue;
        out.push_back(e.function);
    }
    return out;
}

}  // namespace

VarMemberTables& TheVarMemberTables() {
    // Created at the first call and then shared by all callers.
    static VarMemberTables tables;
    return tables;
}

void ClearElementTables() {
    VarMemberTables& t = TheVarMemberTables();
    t.elements.clear();
    t.elements1.clear();
    t.elements2.clear();
}

void ClearVariableMemberTables() {
    VarMemberTables& t = TheVarMemberTables();
    // Drops members, elements and offsets together. The nodes in the lists go with them, so
    // pointers to such nodes must not be used afterwards.
    t = VarMemberTables();
}

// When both builds have the symbol, build 2 decides: a scalar that became an array counts as an
// array, an array that became a scalar does not. In compare mode a node with no record in either
// build counts as an array.
bool IsArrayVariableNode(CCallGraphTable& table, const CGraphNode& node) {
    const ZpSymNode* r1 = Record(table, node, 1);
    if (!IsCompareMode()) return IsArrayRecord(r1);
    const ZpSymNode* r2 = Record(table, node, 2);
    if (r1 && r2) return IsArrayRecord(r2);
    if (r1 || r2) return IsArrayRecord(r1 ? r1 : r2);
    return true;
}

// Turns accesses known by address into accesses between graph nodes: the address is resolved to a
// symbol, and the symbol's name id finds the variable. A function or variable missing from the
// main graph is skipped, as is an address without a symbol.
void AddAliasAccesses(CCallGraphTable& table, int build) {
    CallGraphSymbols& s = table.Symbols(build == 1 ? 0 : 1);
    if (s.ProgramKind() != 7) return;
    CGraphAttribute* main = table.MainGraph();
    if (!main) return;
    for (const ZpSymNode& f : s.FunctionsNameIdUnique()) {
        std::map<std::uint64_t, std::uint32_t> map;
        if (!s.AliasAccessMap(f.m_Id, map)) continue;
        CGraphNode* function = main->FindNode(f.nameId);
        if (!function) continue;
        for (const auto& [address, flags] : map) {
            ZpSymNode symbol;
            if (!s.SymbolAt(address, true, symbol)) continue;
            CGraphNode* variable = main->FindNode(symbol.nameId);
            if (variable && variable->IsVariableKind())
                table.RecordAccess(variable, function, flags, build == 1 ? 0 : 1);
        }
    }
}

void CCallGraphTable::AddVariableMemberNodes(CGraphNode* node, bool withStatic) {
    if (!node) return;
    const bool compare = IsCompareMode();
    const ZpSymNode* r1 = Record(*this, *node, 1);
    const ZpSymNode* r2 = compare ? Record(*this, *node, 2) : nullptr;
    if (!IsComposite(r1) && !IsComposite(r2)) return;
    VarMemberTables& t = TheVarMemberTables();
    // The lists with and without static members are kept apart, so one owner can have both, each
    // with node objects of its own.
    VarMemberTable& table = withStatic ? t.allMembers : t.instanceMembers;
    if (table.count(node)) return;
    VarMemberList& list = table[node];
    ZpArray<ZpSymNode> left, right;
    if (r1)
        for (const ZpSymNode& m : Symbols(0).VariableMembers(r1->m_Id, withStatic)) left.Add(m);
    if (!compare) {
        for (const ZpSymNode& m : left) list.push_back(MakeMemberNode(*node, &m, nullptr, 8));
        return;
    }
    if (r2)
        for (const ZpSymNode& m : Symbols(1).VariableMembers(r2->m_Id, withStatic)) right.Add(m);
    ZpDiffList diff;
    ZpDiffList::MergeNodes(left, right, diff);
    // An element found in one build alone has no symbol in the other, so its members would all
    // look added or deleted. Below elements such members keep kind 8; a member present in both
    // builds with another size or type still becomes 11.
    const bool element = node->IsKind12To15();
    for (const ZpDiffList::Pair& p : diff.pairs) {
        const auto* m1 = static_cast<const ZpSymNode*>(p.left);
        const auto* m2 = static_cast<const ZpSymNode*>(p.right);
        std::int32_t kind = 8;
        if (m1 && m2)
            kind = m1->size == m2->size && m1->typeId == m2->typeId ? 8 : 11;
        else if (m2)
            kind = element ? 8 : 10;
        else if (m1)
            kind = element ? 8 : 9;
        else
            continue;
        list.push_back(MakeMemberNode(*node, m1, m2, kind));
    }
    // For example, a variable of an unchanged kind with one added member (kind 10) becomes kind 7.
    // This has to follow the loop, since it reads the finished list.
    RaiseOwner(*node, list);
}

// Nothing is compared here: the members get kind 8 and the owner's kind is left alone.
void AddVariableMemberNodesOfBuild(CCallGraphTable& table, CGraphNode* node, int build) {
    if (!node) return;
    const ZpSymNode* r = Record(table, *node, build);
    if (!IsComposite(r)) return;
    VarMemberTable& members = build == 1 ? TheVarMemberTables().members1 : TheVarMemberTables().members2;
    if (members.count(node)) return;
    VarMemberList& list = members[node];
    for (const ZpSymNode& m : table.Symbols(build == 1 ? 0 : 1).VariableMembers(r->m_Id, false))
        list.push_back(MakeMemberNode(*node, build == 1 ? &m : nullptr, build == 2 ? &m : nullptr, 8));
}

bool AddArrayElementNodesOfBuild(CCallGraphTable& table, CGraphNode* node,
                                 const std::vector<CGraphNode*>& functions, std::uint64_t address, int build) {
    if (!node || !IsArrayRecord(Record(table, *node, build))) return false;
    // False also when no accessing function exists in this build; the caller then goes on with the
    // members. An array expanded earlier gives true, as its elements are already in the table.
    if (FunctionIds(functions, build).empty()) return false;
    VarMemberTables& t = TheVarMemberTables();
    VarMemberTable& elements = build == 1 ? t.elements1 : t.elements2;
    if (elements.count(node)) return true;
    const BuildElements b = QueryElements(table, *node, functions, address, build);
    VarMemberList& list = elements[node];
    for (const auto& [offset, id] : b.elements) {
        list.push_back(MakeElementNode(*node, id, build == 1, build == 2, b.elementSize, 12));
        AddOffset((build == 1 ? t.offsets1 : t.offsets2)[node], offset, id);
    }
    return true;
}

void CCallGraphTable::MakeArrayElementNodes(CGraphNode* node, const std::vector<CGraphNode*>& functions,
                                            std::uint64_t address1, std::uint64_t address2) {
    if (node) AddArrayElementNodes(*this, node, functions, address1, address2);
}

void PrepareVariableMembers(CCallGraphTable& table, CGraphNode* node) {
    // Functions have no members to show, and a variable without accessing functions is left
    // unexpanded, which keeps the tables to what is needed.
    if (!node || node->IsFunctionKind()) return;
    const std::vector<CGraphNode*> functions = AccessingFunctions(node, 0);
    if (functions.empty()) return;
    const ZpSymNode* r1 = Record(table, *node, 1);
    const ZpSymNode* r2 = IsCompareMode() ? Record(table, *node, 2) : nullptr;
    PrepareBelow(table, node, functions, {r1 ? r1->address : 0, r2 ? r2->address : 0}, 0);
}

void PrepareVariableMembersOfBuild(CCallGraphTable& table, CGraphNode* node, int build) {
    if (!node || node->IsFunctionKind()) return;
    const std::vector<CGraphNode*> functions = AccessingFunctions(node, build);
    if (functions.empty()) return;
    const ZpSymNode* r = Record(table, *node, build);
    if (!r) return;
    PrepareBelowOfBuild(table, node, functions, r->address, build, 0);
}

void CCallGraphTable::CollectVariableMemberAccess(CGraphNode* node, const std::vector<CGraphNode*>& functions,
                                                  std::uint64_t address1, std::uint64_t address2, int level,
                                                  bool withStatic) {
    if (!node || level > kMaxDepth) return;
    VarMemberTables& t = TheVarMemberTables();
    // Three cases take the member path: a node that is no array, an element, which carries its
    // array's record, and, if static members are wanted, a member node, whose elements are then
    // not listed.
    if (!IsArrayVariableNode(*this, *node) || node->IsKind12To15() || (withStatic && node->IsKind8To11())) {
        AddVariableMemberNodes(node, withStatic);
        const VarMemberTable& members = withStatic ? t.allMembers : t.instanceMembers;
        auto it = members.find(node);
        if (it == members.end()) return;
        for (const auto& m : it->second)
            CollectVariableMemberAccess(m.get(), functions, MemberAddress(*this, *m, 1, address1),
                                        MemberAddress(*this, *m, 2, address2), level + 1, withStatic);
        return;
    }
    MakeArrayElementNodes(node, functions, address1, address2);
    auto it = t.elements.find(node);
    if (it == t.elements.end()) return;
    // An array by build 2 only: the leading elements at the build-2 base
    // stand for build 1's whole variable.
    const ZpSymNode* r1 = Record(*this, *node, 1);
    const ZpSymNode* r2 = Record(*this, *node, 2);
    // True when the symbol is a plain variable in build 1 and an array in build 2. Build 1 then
    // has no elements that could be matched.
    const bool secondOnly = IsCompareMode() && r1 && r2 && !IsArrayRecord(r1) && IsArrayRecord(r2);
    bool leading = secondOnly;
    for (const auto& e : it->second) {
        std::uint64_t a1 = 0, a2 = 0;
        if (e->symbolId1 && node->symbolId1) a1 = address1 + OffsetOf(t.offsets1, node, e->nameId, 0);
        if (e->symbolId2 && node->symbolId2) a2 = address2 + OffsetOf(t.offsets2, node, e->nameId, 0);
        // With address2 at 0x2000 and elements at offsets 0, 4 and 8, the first gets build 1's
        // symbol and address1; the second, at 0x2004, ends the leading run, and from there build
        // 1's address is 0. The id must be set before the call below, which looks up build 1's
        // members through it.
        if (leading && a2 == address2) {
            e->symbolId1 = node->symbolId1;
            a1 = address1;
        } else if (secondOnly) {
            leading = false;
            a1 = 0;
        }
        CollectVariableMemberAccess(e.get(), functions, a1, a2, level + 1, withStatic);
    }
}

int CCallGraphTable::BuildVarAccessData(bool comparison) {
    // Held until the function returns, so the whole walk runs under it.
    const NameTextGate::Writing adding(nameTexts);
    ClearElementTables();
    if (!m_main) return 0;
    for (auto& [key, node] : m_main->nodes) {
        // The passes for a single build fill their own tables beside the merged ones. This
        // parameter does not decide whether the last call merges two builds; IsCompareMode does.
        if (comparison) {
            PrepareVariableMembersOfBuild(*this, node.get(), 1);
            PrepareVariableMembersOfBuild(*this, node.get(), 2);
        }
        PrepareVariableMembers(*this, node.get());
    }
    return 0;
}
