// Functions the linker placed at one address (compiler kind 7): member nodes
// for every group node, and the TBR marks drawn under function nodes.
#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "core/zep_state_machine.h"
#include "zp_kind.h"
#include "callgraph/symbol_pair.h"
#include "zp_program.h"

namespace {

constexpr std::uint16_t kGroupingCompiler = 7;

bool IsGroupKind(unsigned kind) { return kind == 57 || kind == 58; }
bool IsInlineKind(unsigned kind) { return FoldSymbolKind(kind) == 15; }

}  // namespace

// The tables hold bare pointers to nodes that the graph owns, so they are emptied together and no
// node is deleted here.
void CCallGraphTable::ClearSameAddressTables() {
    m_memberKeys.clear();
    m_groupMembers.clear();
    m_sourceMembers.clear();
    m_groupPairs.clear();
    m_inlinePairs.clear();
    m_leaders.clear();
    m_sourceMembersByName.clear();
}

bool CCallGraphTable::BuildSameAddressGroups() {
    // Cleared before the compiler check, so a program of another kind ends with empty tables and
    // not with those of an earlier run.
    ClearSameAddressTables();
    if (Symbols(0).ProgramKind() != kGroupingCompiler) return false;
    // Adding members inserts into m_main->nodes, so the walk runs over a copy of the pointers and
    // does not visit the nodes it adds.
    std::vector<CGraphNode*> snapshot;
    for (auto& [key, node] : m_main->nodes) snapshot.push_back(node.get());
    for (CGraphNode* n : snapshot) AddSameAddressMembers(n);
    // Only function members count here; groups with nothing but source members give false.
    return !m_groupMembers.empty();
}

std::vector<ZpSymNode> CCallGraphTable::GetSameAddressFunctions(int build, const ZpSymNode* group) {
    if (!group) return {};
    try {
        return Symbols(build).SameAddressFunctions(*group);
    } catch (const std::exception&) {
        return {};
    }
}

CGraphNode* CCallGraphTable::AddSameAddressMemberNode(const ZpSymNode* r1, const ZpSymNode* r2) {
    // At least one of the two must be given; the first build's symbol wins for key and size.
    const std::uint64_t key = r1 ? r1->nameId : r2->nameId;
    CGraphNode* n = m_main->newNode(key);
    if (!n) return nullptr;
    n->nameId = key;
    SizeNodeBox(*n);
    n->width += 20;
    n->kind = 0;
    if (r1) n->symbolId1 = r1->m_Id;
    if (r2) n->symbolId2 = r2->m_Id;
    n->size = static_cast<std::int32_t>(r1 ? r1->size : r2->size);
    return n;
}

// AddSameAddressMembers calls this once for each build: the first call makes the node, and the
// second, on the same member key, finds it and fills in only its own side's symbol and group. A
// node that was in the graph before is treated like that too and is not listed as a member.
void CCallGraphTable::AddSourceSameAddressMembers(int build, const ZpSymNode* group, CGraphNode* x,
                                                  int side) {
    if (!group) return;
    CallGraphSymbols& symbols = Symbols(build);
    std::map<std::uint64_t, CallGraphGroupEntry> entries;
    std::vector<std::uint64_t> sources;
    // Both lookups finish before the first node is made, so an exception leaves the graph and
    // tables as they were.
    try {
        entries = symbols.SameAddressEntriesBySource(*group);
        sources = symbols.SourceIds();
    } catch (const std::exception&) {
        return;
    }
    for (std::uint64_t source : sources) {
        auto it = entries.find(source);
        if (it == entries.end()) continue;
        const std::uint64_t k = it->second.memberKey;
        CGraphNode* m = m_main->FindNode(k);
        if (!m) {
            CGraphNode model(*x);
            model.key = model.nameId = k;
            // The copy carries the group's symbols. They are zeroed so that a member found in one
            // build keeps 0 for the other.
            model.symbolId1 = model.symbolId2 = 0;
            m = m_main->newNode(model);
            if (!m) continue;
            // Source members start with their group's links.
            m->callees = x->callees;
            m->callers = x->callers;
            m_memberKeys.insert(k);
            m_sourceMembers[x->key].push_back(m);
            m_leaders[k] = x;
            m_sourceMembersByName[x->nameId].push_back(m);
        }
        if (side == 1) {
            m->symbolId1 = it->second.symbolId;
            m_groupPairs[m->nameId].first = x;
        } else {
            m->symbolId2 = it->second.symbolId;
            m_groupPairs[m->nameId].second = x;
        }
    }
}

bool CCallGraphTable::AddSameAddressMembers(CGraphNode* x) {
    if (Symbols(0).ProgramKind() != kGroupingCompiler) return false;
    const ZpSymNode* r1 = x->symbolId1 ? Symbols(0).SymNode(x->symbolId1) : nullptr;
    const ZpSymNode* r2 = x->symbolId2 ? Symbols(1).SymNode(x->symbolId2) : nullptr;
    // A side without a symbol does not rule the node out, but a symbol of a non-group kind on
    // either side does.
    if ((r1 && !IsGroupKind(r1->kind)) || (r2 && !IsGroupKind(r2->kind))) return false;
    // Source members go in first, so the lookups by name below also find them as nodes already
    // present.
    AddSourceSameAddressMembers(0, r1, x, 1);
    AddSourceSameAddressMembers(1, r2, x, 2);
    const std::vector<ZpSymNode> l1 = GetSameAddressFunctions(0, r1);

    if (ProjectMode.load() == ZEP_MODE_COMPARE) {
        const std::vector<ZpSymNode> l2 = GetSameAddressFunctions(1, r2);
        ZpNodeList a, b;
        for (const ZpSymNode& n : l1) a.Add(n);
        for (const ZpSymNode& n : l2) b.Add(n);
        ZpDiffList pairs;
        ZpDiffList::MergeNodes(a, b, pairs);
        for (const ZpDiffList::Pair& p : pairs.pairs) {
            const auto* m1 = static_cast<const ZpSymNode*>(p.left);
            const auto* m2 = static_cast<const ZpSymNode*>(p.right);
            if (!m1 && !m2) continue;
            const std::uint64_t name = m1 ? m1->nameId : m2->nameId;
            // Must be looked up before the member is added under the same key, or every name would
            // seem to have been there already.
            CGraphNode* before = m_main->FindNode(name);
            CGraphNode* n = nullptr;
            if (m1 && m2) {
                n = AddSameAddressMemberNode(m1, m2);
                if (!n) continue;
                const bool differs = SymbolPair::IsDifferent(*m1, *m2);
                // Kind 0 means both builds agree, 6 that they differ; below, 2 marks a member of
                // the first build only and 4 one of the second only.
                n->kind = differs ? 6 : 0;
                m_groupPairs[n->nameId] = {x, x};
            } else {
                // A function alone in this group may still have a counterpart elsewhere, which the
                // table finds by name.
                const SameAddressPairTable& table = GetSameAddressPairTable();
                if (auto it = table.find(name); it != table.end()) {
                    const SameAddressPairRecord& r = it->second;
                    n = AddSameAddressMemberNode(r.symbol1 ? &*r.symbol1 : nullptr,
                                                 r.symbol2 ? &*r.symbol2 : nullptr);
                    if (!n) continue;
                    n->kind = r.differs ? 6 : 0;
                    GroupPair& entry = m_groupPairs[n->nameId];
                    auto nodeOf = [&](const std::optional<ZpSymNode>& s) {
                        return s ? m_main->FindNode(s->nameId) : nullptr;
                    };
                    CGraphNode* side1 = nullptr;
                    CGraphNode* side2 = nullptr;
                    // With a group in both builds, each side points to its own group's node. With
                    // only one, that side is x and the other is the node of the function itself:
                    // group1 alone gives x and the node of symbol2.
                    if (r.group1 && r.group2) {
                        side1 = nodeOf(r.group1);
                        side2 = nodeOf(r.group2);
                    } else if (r.group1) {
                        side1 = x;
                        side2 = nodeOf(r.symbol2);
                    } else if (r.group2) {
                        side1 = nodeOf(r.symbol1);
                        side2 = x;
                    }
                    // Only found nodes are written, since an earlier visit from the other group
                    // may have filled the remaining side.
                    if (side1) entry.first = side1;
                    if (side2) entry.second = side2;
                } else {
                    n = AddSameAddressMemberNode(m1, m2);
                    if (!n) continue;
                    if (m1) {
                        n->kind = 2;
                        m_groupPairs[n->nameId].first = x;
                    } else {
                        n->kind = 4;
                        m_groupPairs[n->nameId].second = x;
                    }
                }
            }
            m_groupMembers[x->key].push_back(n);
            // The member is listed in either case, but m_memberKeys takes only names that were not
            // in the graph before.
            if (before) {
                if (m1 && IsInlineKind(m1->kind)) m_inlinePairs[name].first = before;
                if (m2 && IsInlineKind(m2->kind)) m_inlinePairs[name].second = before;
            } else {
                m_memberKeys.insert(n->key);
            }
        }
        return true;
    }

    for (const ZpSymNode& m : l1) {
        // Unlike in the compare branch, a function already in the graph is not listed as a member;
        // an inline one only has that node noted.
        CGraphNode* before = m_main->FindNode(m.nameId);
        if (!before) {
            CGraphNode* n = AddSameAddressMemberNode(&m, nullptr);
            if (!n) continue;
            m_groupPairs[n->nameId].first = x;
            m_groupMembers[x->key].push_back(n);
            m_memberKeys.insert(n->key);
        } else if (IsInlineKind(m.kind)) {
            m_inlinePairs[m.nameId].first = before;
        }
    }
    return true;
}

// Looks up function members by the group's key. Null stands for no group or no members, so callers
// must test before walking the list.
const std::vector<CGraphNode*>* CCallGraphTable::FindSameAddressVector(const CGraphNode* group) const {
    if (!group) return nullptr;
    auto it = m_groupMembers.find(group->key);
    return it == m_groupMembers.end() ? nullptr : &it->second;
}

const std::vector<CGraphNode*>* CCallGraphTable::FindSourceMembers(const CGraphNode* group) const {
    if (!group) return nullptr;
    auto it = m_sourceMembers.find(group->key);
    return it == m_sourceMembers.end() ? nullptr : &it->second;
}

const CCallGraphTable::GroupPair* CCallGraphTable::FindSameAddressPair(std::uint64_t memberNameId) const {
    auto it = m_groupPairs.find(memberNameId);
    return it == m_groupPairs.end() ? nullptr : &it->second;
}

// Null can mean that there is no pair or that the pair has no node for that build.
CGraphNode* CCallGraphTable::GetSameAddressPairSide(std::uint64_t memberNameId, bool build1) const {
    const GroupPair* p = FindSameAddressPair(memberNameId);
    return p ? (build1 ? p->first : p->second) : nullptr;
}

CGraphNode* CCallGraphTable::FindSameAddressLeader(std::uint64_t sourceMemberKey) const {
    auto it = m_leaders.find(sourceMemberKey);
    return it == m_leaders.end() ? nullptr : it->second;
}

// Gives source members, not function members, and by the group's name id, because edge targets are
// matched that way when edges are expanded.
const std::vector<CGraphNode*>* CCallGraphTable::FindSameAddressMembers(std::uint64_t groupNameId) const {
    auto it = m_sourceMembersByName.find(groupNameId);
    return it == m_sourceMembersByName.end() ? nullptr : &it->second;
}

// Reads the inline table: the nodes that already stood in the graph, not the groups that
// FindSameAddressPair gives.
const CCallGraphTable::GroupPair* CCallGraphTable::FindSymbolPair(std::uint64_t memberNameId) const {
    auto it = m_inlinePairs.find(memberNameId);
    return it == m_inlinePairs.end() ? nullptr : &it->second;
}

// ---- TBR marks ----

int CCallGraphTable::GetTBRMarks(std::uint64_t symbolId, int build, std::vector<ZpSymNode>& linked) {
    linked.clear();
    if (symbolId == 0) return 0;
    try {
        linked = Symbols(build).LinkedIds(symbolId);
        // Bit 1 says that linked ids were found, bit 2 that HasLinkedIds holds, so 3 means both;
        // the label writes them as setTBR and calTBR.
        return (linked.empty() ? 0 : 1) | (Symbols(build).HasLinkedIds(symbolId) ? 2 : 0);
    } catch (const std::exception&) {
        return 0;
    }
}

// Returns 0 for no label, 1 for marks without a difference and 2 for marks that differ between
// builds, even when withChangeMarks is false and the text does not show it. With marks 3 in the
// first build, 1 in the second and equal linked sets, diff is 2 and the marked text becomes
// "setTBR,calTBR(削除)".
int CCallGraphTable::GetTBRLabel(const CGraphNode& node, QString& text, bool withChangeMarks) {
    text.clear();
    if (IsTBROff() || !node.IsFunctionKind()) return 0;
    std::vector<ZpSymNode> l1, l2;
    int c = 0, b = 0, m = 0, diff = 0;
    if (ProjectMode.load() != ZEP_MODE_COMPARE) {
        c = GetTBRMarks(node.symbolId1, 0, l1);
        if (!c) return 0;
        m = c;
    } else {
        c = GetTBRMarks(node.symbolId1, 0, l1);
        b = GetTBRMarks(node.symbolId2, 1, l2);
        m = c | b;
        if (!m) return 0;
        bool setDiffers = (c & 1) != (b & 1);
        if (!setDiffers && (c & 1) && (b & 1)) {
            std::vector<const ZpSymNode*> p1, p2;
            for (const ZpSymNode& n : l1) p1.push_back(&n);
            for (const ZpSymNode& n : l2) p2.push_back(&n);
            ZpDiffList aligned;
            ZpDiffList::MergeIds(p1, p2, aligned);
            setDiffers = aligned.pairs.size() > l1.size();
        }
        diff = (setDiffers ? 1 : 0) | (((c & 2) != (b & 2)) ? 2 : 0);
    }
    if (m & 1) {
        text = QStringLiteral("setTBR");
        if (withChangeMarks && (diff & 1))
            text += (c & 1) && (b & 1) ? QStringLiteral("(変更)")
                    : (c & 1)          ? QStringLiteral("(削除)")
                                       : QStringLiteral("(追加)");
    }
    if (m & 2) {
        if (!text.isEmpty()) text += u',';
        text += QStringLiteral("calTBR");
        // The bit differs, so exactly one build has it: the first means removed, the second added.
        if (withChangeMarks && (diff & 2))
            text += (c & 2) ? QStringLiteral("(削除)") : QStringLiteral("(追加)");
    }
    return diff ? 2 : 1;
}

// Only node must be a function; the kind of other is not checked. An id of 0 on either side rules
// that build out.
bool CCallGraphTable::IsRelatedInBuilds(const CGraphNode& node, const CGraphNode& other) {
    if (IsTBROff() || !node.IsFunctionKind()) return false;
    try {
        const bool pair1 =
            node.symbolId1 && other.symbolId1 && Symbols(0).HasIdPair(node.symbolId1, other.symbolId1);
        if (ProjectMode.load() != ZEP_MODE_COMPARE) return pair1;
        if (pair1) return true;
        return node.symbolId2 && other.symbolId2 && Symbols(1).HasIdPair(node.symbolId2, other.symbolId2);
    } catch (const std::exception&) {
        return false;
    }
}

int CGraphNode::GetTBRLabel(QString& text, bool withChangeMarks) const {
    CCallGraphTable* table = CCallGraphTable::Instance();
    if (!table) {
        // Cleared here too, so that a caller reusing the string does not keep an old label.
        text.clear();
        return 0;
    }
    return table->GetTBRLabel(*this, text, withChangeMarks);
}

bool CGraphNode::IsRelatedInBuilds(const CGraphNode& other) const {
    CCallGraphTable* table = CCallGraphTable::Instance();
    return table && table->IsRelatedInBuilds(*this, other);
}
