// The merged graph of two builds: nodes matched by name id, marked as
// unchanged, changed, deleted or added; edges marked with their builds.
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/compare_mode.h"
#include "callgraph/var_access.h"
#include "logging/log.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "zp_kind.h"
#include "zp_kind.h"
#include "callgraph/symbol_pair.h"
#include "zp_program.h"
#include "callgraph/relation_kinds.h"

namespace {

// Fills the main graph from build 1's call records, then lays build 2's over it, joining nodes by
// name id. Kinds 0 and 1 are an unchanged function and variable, 2 and 3 those of build 1 alone, 4
// and 5 those of build 2 alone, 6 and 7 changed ones. BuildCompareCallGraph drives this: it merges
// relations into both record sets, runs CompareBuilds, then settles one-sided nodes from the
// symbol lists. BuildGraph fills a single build's graph later from records CompareBuilds kept. The
// same-address tables at the end are file-wide state, made on first request.
std::string NameText(std::uint64_t nameId) {
    const char16_t* text = nameId ? CZpProgram::IdToStrW(nameId, false) : nullptr;
    return text ? QString::fromUtf16(text).toStdString() : std::string();
}

// Functions the exact names leave apart that the function list pairs by
// their name with gcc's clone suffixes folded (f.part.0 of one build, f of
// the other): build 2's name id -> build 1's. Such a pair is one node,
// under build 1's name.
std::unordered_map<std::uint64_t, std::uint64_t> CloneNamesOfBuild1(CallGraphSymbols& b1, CallGraphSymbols& b2) {
    std::unordered_map<std::uint64_t, std::uint64_t> out;
    std::vector<ZpSymNode> f1, f2;
    try {
        f1 = b1.FunctionsNameIdUnique();
        f2 = b2.FunctionsNameIdUnique();
    } catch (const std::exception&) {
        // With either list unreadable the map stays empty, and the builds are then matched by
        // exact names alone.
        return out;
    }
    std::unordered_set<std::uint64_t> names1, names2;
    for (const ZpSymNode& f : f1) names1.insert(f.nameId);
    for (const ZpSymNode& f : f2) names2.insert(f.nameId);
    // Both hold pointers into f1 and f2, so those vectors must not change from here on.
    std::vector<const ZpSymNode*> left, right;
    // Only names the other build lacks are offered for folding. If both builds hold f and
    // f.part.0, each matches itself and neither may be claimed by a clone.
    for (const ZpSymNode& f : f1)
        if (!names2.count(f.nameId)) left.push_back(&f);
    for (const ZpSymNode& f : f2)
        if (!names1.count(f.nameId)) right.push_back(&f);
    // The pairs are indexes into left and right. With f.part.0 in build 1 and f in build 2, the
    // entry leads from the id of f to the id of f.part.0, so a build 2 record finds the node build
    // 1 made.
    for (const auto& [a, b] : PairClonesByFoldedName(left, right)) out[right[b]->nameId] = left[a]->nameId;
    return out;
}

// Counts one more reference. The callers ask for a new box for the function kinds 0, 4 and 6, and
// not for the variable kinds 1, 5 and 7.
void Grow(CGraphNode* n, bool box) {
    ++n->refCount;
    if (box) SizeNodeBox(*n);
}

}  // namespace

// s1 is a symbol id of build 1, s2 one of build 2, and node->size the size to hold against build
// 2's. Unequal sizes pass only with equal code and matching name, kind, type and attributes; two
// sizes of zero rest on source and symbol; equal sizes above zero rest on the symbol and, for
// functions, the code.
bool CCallGraphTable::DecideSame(const CGraphNode* node, std::uint64_t s1, std::uint64_t s2) {
    const std::uint64_t size2 = GetSymbolSize(1, s2);
    // The node keeps its size as a signed 32-bit value, so build 2's is narrowed the same way
    // before the two are compared.
    if (static_cast<std::int32_t>(size2) != node->size) {
        // The end of a function moves with the padding after it: a function of
        // both builds whose compared code is equal is the same, as in the list.
        if (!compareDisassembly || size2 == 0 || node->size == 0) return false;
        const ZpSymNode* a = Symbols(0).SymNode(s1);
        const ZpSymNode* b = Symbols(1).SymNode(s2);
        // The null checks stand first because the later tests read both nodes. Sizes of 96 and 112
        // can still give true here when the compared code is equal, but a different type id gives
        // false whatever the code says.
        return a && b && IsSameNameButClone(*a, *b) &&
               KindWithRelationsFound(a->kind) == KindWithRelationsFound(b->kind) && a->typeId == b->typeId &&
               IsFunctionSymbolKind(b->kind) && CZpProgram::SameAttributesButInlining(a->attrId, b->attrId) &&
               IsSameCode(s1, s2);
    }
    // The sizes are equal from here on, so a zero means zero on both sides: there is no code to
    // compare and the source takes its place.
    if (size2 == 0) return IsSameSource(s1, s2) && IsSameSymbol(s1, s2);
    if (IsMethodSymbol(1, s2)) return IsSameCode(s1, s2);
    // A function of equal size whose code or source changed is changed, as the
    // function list and a later recheck of the kinds have it.
    bool function = false;
    // A kind that cannot be read leaves function false, and the verdict then rests on IsSameSymbol
    // alone.
    try {
        function = IsFunctionSymbolKind(Symbols(1).Kind(s2));
    } catch (const std::exception&) {
    }
    return IsSameSymbol(s1, s2) && (!function || IsSameCode(s1, s2));
}

// otherSize is the size in the build the node was not made from, so the test serves both
// directions: a node of build 1 meeting build 2's variable, and the reverse. Sizes 4 and 8 give
// false before the symbols are looked at.
bool CCallGraphTable::DecideVariableSame(const CGraphNode* node, std::uint64_t s1, std::uint64_t s2,
                                         std::uint64_t otherSize) {
    if (static_cast<std::int32_t>(otherSize) != node->size) return false;
    // Two sizes of zero say nothing about a change, so the source difference flag is asked as
    // well, but only while sources are compared.
    if (otherSize == 0 && compareSources && GetDiffFlag(s1, s2) == 1) return false;
    return IsSameSymbol(s1, s2);
}

int CCallGraphTable::CompareBuilds(ZpArray<Zp_CallInf>& records1, ZpArray<Zp_CallInf>& records2) {
    // Each build's own graph waits until an impact walk asks for it; the
    // nameless nodes of the main graph keep the keys they get after both.
    ReadOptionFlags();
    s_tbrData[1] = Symbols(1).HasAnalysisData();
    // Each graph gets its own range of keys for nameless nodes, fixed before any fill. With the
    // counter at 10, three nameless nodes in build 1 and two in build 2, build 1's graph starts at
    // 10, build 2's at 13 and the main graph at 15.
    m_pendingBuild[0] = {true, records1, s_namelessCounter};
    m_pendingBuild[1] = {true, records2, s_namelessCounter + CountNamelessNodes(records1, 0)};
    m_build1->Clear();
    m_build2->Clear();
    s_namelessCounter = m_pendingBuild[1].namelessStart + CountNamelessNodes(records2, 1);
    FillGraphFromCallInfo(records1, true, 0, m_main.get());

    CallGraphSymbols& b2 = Symbols(1);
    CGraphAttribute* g = m_main.get();
    // Listed ids of build 2 already taken for functions. A later record that makes a node for such
    // a target gives it kind 4 and not 5, even if the record itself is no call.
    std::unordered_set<std::uint64_t> knownFunctions;

    // Of functions of one name (a gcc clone beside the function it was split
    // from), the node stands for the one the function list shows.
    std::unordered_map<std::uint64_t, std::uint64_t> listed[2];
    // emplace keeps the first entry, so of several functions under one name id the earliest in the
    // list is the one shown.
    for (int b = 0; b < 2; ++b)
        for (const ZpSymNode& f : Symbols(b).FunctionsNameIdUnique()) listed[b].emplace(f.nameId, f.m_Id);
    // Leads from a symbol to the function listed under its name. A symbol that is no function, or
    // whose name has no entry, comes back as it went in.
    auto listedId = [&](int build, std::uint64_t id) {
        const ZpSymNode* s = Symbols(build).SymNode(id);
        if (!s || !IsFunctionSymbolKind(s->kind)) return id;
        auto it = listed[build].find(s->nameId);
        return it == listed[build].end() ? id : it->second;
    };
    // The graph holds build 1 alone at this point, so its functions have kind 2. This has to run
    // before build 2's records are read: DecideSame works on symbolId1 and node->size, and both
    // must belong to the listed function by then.
    for (auto& [key, node] : g->nodes) {
        CGraphNode* n = node.get();
        if (n->kind != 2 || !n->symbolId1) continue;
        const std::uint64_t id = listedId(0, n->symbolId1);
        if (id == n->symbolId1) continue;
        n->symbolId1 = id;
        n->size = static_cast<std::int32_t>(GetSymbolSize(0, id));
        n->stackSize = Symbols(0).StackSize(id);
        SizeNodeBox(*n);
    }
    const std::unordered_map<std::uint64_t, std::uint64_t> clones = CloneNamesOfBuild1(Symbols(0), b2);
    // The names of a trace line cost a conversion each: made only when the
    // line is written.
    const bool tracing = IsLogged(kLogDebug);
    // Steps 1 and 2 come from kFunc records, 3 and 4 from the caller end of the others; odd steps
    // made a new node, even ones met a node build 2 had not reached yet. Only the target is mapped
    // to its listed symbol here, since the callers pass s already mapped.
    auto trace = [&](int step, std::uint64_t s, std::uint64_t to) {
        if (!tracing) return;
        const std::uint64_t t = listedId(1, to);
        auto name = [&](std::uint64_t id) {
            try {
                return NameText(b2.NameId(id));
            } catch (const std::exception&) {
                // A name that cannot be read is logged as empty, so that tracing cannot stop the
                // comparison.
                return std::string();
            }
        };
        WriteLogSeverity(kLogDebug, "%d:%s[%d] |%s[%d]", step, name(s).c_str(), static_cast<int>(s),
                         name(t).c_str(), static_cast<int>(t));
    };

    // A node is judged again for each call into it, with the same symbols:
    // the verdict is worked out once per pair (and the node's size in build 1).
    struct PairKey {
        std::uint64_t s1, s2;
        std::int32_t size;
        bool operator==(const PairKey&) const = default;
    };
    struct PairHash {
        std::size_t operator()(const PairKey& k) const {
            // The multiplication keeps the order of the ids in the hash: with a plain exclusive
            // or, the pairs (5, 9) and (9, 5) would fall on the same value.
            return std::hash<std::uint64_t>()(k.s1 * 0x9E3779B97F4A7C15ull ^ k.s2) ^ std::size_t(std::uint32_t(k.size));
        }
    };
    std::unordered_map<PairKey, bool, PairHash> verdicts;
    auto same = [&](const CGraphNode* node, std::uint64_t s1, std::uint64_t s2) {
        auto [it, added] = verdicts.try_emplace(PairKey{s1, s2, node->size}, false);
        // DecideSame does not touch verdicts, so the iterator is still valid when its result is
        // stored.
        if (added) it->second = DecideSame(node, s1, s2);
        return it->second;
    };

    // A build 2 symbol is at an end of many records: its listed symbol, the
    // name its node goes by and its stack size are looked up once.
    // Stack sizes may be worked out when first asked (and are then kept and
    // saved), so each is asked where it always was, once.
    struct Resolved {
        std::uint64_t listed = 0, nameId = 0;
        std::int32_t stackSize = 0;
        bool stackAsked = false;
    };
    std::unordered_map<std::uint64_t, Resolved> resolved;
    // The reference stays good while more symbols are added, because an unordered_map does not
    // move its elements when it grows. The record loop depends on that: it holds the caller's
    // entry while it resolves the target.
    auto resolve = [&](std::uint64_t id) -> Resolved& {
        auto [it, added] = resolved.try_emplace(id);
        if (added) {
            Resolved& r = it->second;
            r.listed = listedId(1, id);
            try {
                r.nameId = b2.NameId(r.listed);
                // From here on a paired clone goes by build 1's name, which is the key FindNode
                // needs to land on the existing node.
                if (auto c = clones.find(r.nameId); c != clones.end()) r.nameId = c->second;
            } catch (const std::exception&) {
                // A name id of 0 makes the loop pass over FindNode and ask GetNodeForSymbol for a
                // node.
                r.nameId = 0;
            }
        }
        return it->second;
    };
    auto stackOf = [&](Resolved& r) {
        if (!r.stackAsked) {
            r.stackSize = b2.StackSize(r.listed);
            r.stackAsked = true;
        }
        return r.stackSize;
    };

    // A symbolId2 of 0 marks a node that build 2 has not reached yet. The caller end is judged at
    // that first meeting only, the target end with each record that leads to it.
    for (const Zp_CallInf& r : records2) {
        Resolved& from = resolve(r.fromNode);
        const std::uint64_t S = from.listed;
        CGraphNode* n = from.nameId ? g->FindNode(from.nameId) : nullptr;
        // A kFunc record only brings its own function into the graph: toNode serves the trace, and
        // no edge is made.
        if (r.kind == kFunc) {
            if (!n) {
                // A true result drops the record. Otherwise n has been filled in, as the lines
                // after it rely on.
                if (GetNodeForSymbol(1, S, n, g)) continue;
                trace(1, S, r.toNode);
                n->symbolId2 = S;
                n->kind = 4;
                n->stackSize = stackOf(from);
                knownFunctions.insert(S);
            } else if (n->symbolId2 == 0) {
                trace(2, S, r.toNode);
                n->symbolId2 = S;
                n->stackSize = stackOf(from);
                // A function known from build 1 alone is now in both, so kind 2 becomes 0 on a
                // true verdict and 6 on a false one.
                if (same(n, n->symbolId1, S)) {
                    if (n->kind == 2)
                        n->kind = 0;
                    else if (n->kind == 4)
                        Grow(n, true);
                } else {
                    if (n->kind == 2)
                        n->kind = 6;
                    else if (n->kind == 0 || n->kind == 4)
                        Grow(n, true);
                }
            }
            continue;
        }

        if (!n) {
            if (GetNodeForSymbol(1, S, n, g)) continue;
            trace(3, S, r.toNode);
            n->symbolId2 = S;
            n->kind = 4;
            n->stackSize = stackOf(from);
            // Bit 1 of filterMark belongs to the caller end and bit 2 to the target end, so a
            // value of 3 marks both nodes when this record makes them.
            if (r.filterMark & 1) n->flags |= CGraphNode::kMarkSource;
            knownFunctions.insert(S);
        } else if (n->symbolId2 == 0) {
            trace(4, S, r.toNode);
            n->symbolId2 = S;
            n->stackSize = stackOf(from);
            if (same(n, n->symbolId1, S)) {
                if (n->kind == 2)
                    n->kind = 0;
                else if (n->kind == 0 || n->kind == 4)
                    Grow(n, true);
            } else {
                if (n->kind == 2)
                    n->kind = 6;
                else if (n->kind == 6)
                    Grow(n, true);
            }
        }

        // The caller's node is settled by now; what follows needs n for the edge, so a record
        // whose caller gave no node never gets here.
        Resolved& to = resolve(r.toNode);
        const std::uint64_t T = to.listed;
        CGraphNode* m = to.nameId ? g->FindNode(to.nameId) : nullptr;
        if (!m) {
            if (GetNodeForSymbol(1, T, m, g)) continue;
            m->symbolId2 = T;
            // A record that is no call does not say whether its target is a function, so the
            // symbol itself and the functions met so far are asked too. If none of them says
            // function, the target becomes a variable of kind 5.
            const bool function = IsMethodSymbol(1, T) || r.kind == kCall || r.kind == kCalb ||
                                  r.kind == kCalx || knownFunctions.count(T) != 0;
            m->kind = function ? 4 : 5;
            if (function) knownFunctions.insert(T);
            if (r.filterMark & 2) m->flags |= CGraphNode::kMarkTarget;
            m->stackSize = stackOf(to);
        } else {
            // Each further record into the same target raises its reference count. With three
            // calls into one unchanged function of kind 2, the first turns it into 0 and the other
            // two go through Grow, adding 2.
            m->symbolId2 = T;
            m->stackSize = stackOf(to);
            if (same(m, m->symbolId1, T)) {
                switch (m->kind) {
                    case 2:
                        m->kind = 0;
                        break;
                    case 3:
                        m->kind = 1;
                        break;
                    case 0:
                    case 4:
                        Grow(m, true);
                        break;
                    case 1:
                    case 5:
                        Grow(m, false);
                        break;
                    default:
                        break;
                }
            } else {
                switch (m->kind) {
                    case 2:
                        m->kind = 6;
                        break;
                    case 3:
                        m->kind = 7;
                        break;
                    case 0:
                    case 4:
                    case 6:
                        Grow(m, true);
                        break;
                    case 1:
                    case 5:
                    case 7:
                        Grow(m, false);
                        break;
                    default:
                        break;
                }
            }
        }
        // The edge is made last because it needs the keys of both nodes, and either may have been
        // created by this very record.
        g->addEdge(n->key, m->key, r.kind, true, CEdge::kBuild2);
        if (m->IsVariableKind()) RecordAccess(m, n, r.kind, 1);
        if (n == m) n->flags |= CGraphNode::kSelfCall2;
        // A clone that calls the function it was split from, as f.part.0 calling f, marks that
        // function as calling itself although the two are separate nodes.
        if ((r.kind == kCall || r.kind == kCalb || r.kind == kCalx) && IsCloneCallingItsFunction(*n, *m))
            m->flags |= CGraphNode::kSelfCall2;
    }
    AddAliasAccesses(*this, 2);
    // Runs after the records have settled the kinds, since only nodes judged unchanged are looked
    // at. A node under the name of a same-address group turns to changed when a member of the
    // group differs or has no partner in the other build.
    if (Symbols(0).ProgramKind() == 7)
        for (auto& [key, node] : g->nodes)
            if (node->kind == 0 && IsInChangedSameAddressGroup(node->nameId)) node->kind = 6;
    // Needs both symbol ids, so it waits until the last record has been read. Nodes still lacking
    // one are passed over here and marked by BuildCompareCallGraph if it finds their other symbol.
    for (auto& [key, node] : g->nodes) MarkDetectionChange(node.get());
    return 0;
}

// The nameless nodes a fill of the records makes: each end of a record that
// makes a node and has no name gets a key of its own.
std::uint64_t CCallGraphTable::CountNamelessNodes(const ZpArray<Zp_CallInf>& records, int build) {
    // Per symbol: does it make a node, and is that node nameless.
    std::unordered_map<std::uint64_t, std::pair<bool, bool>> seen;
    // The second value is true only together with the first, which is why the target below is
    // tested by the second alone.
    auto read = [&](std::uint64_t id) {
        auto [it, added] = seen.try_emplace(id);
        if (added) {
            NodeSymbol symbol;
            const bool makes = ReadNodeSymbol(build, id, symbol);
            it->second = {makes, makes && symbol.nameId == 0};
        }
        return it->second;
    };
    std::uint64_t count = 0;
    for (const Zp_CallInf& r : records) {
        const auto [fromMakes, fromNameless] = read(r.fromNode);
        // Follows the steps of the record loop in CompareBuilds: a caller without a node drops the
        // whole record, and kFunc ends after the caller. The cache spares lookups, not counts, so
        // a nameless caller of three records adds 3.
        if (!fromMakes) continue;
        if (fromNameless) ++count;
        if (r.kind == kFunc) continue;
        if (read(r.toNode).second) ++count;
    }
    return count;
}

// Fills the graph of one build on the first request and hands out the same graph afterwards. Index
// 0 means build 1, any other value build 2.
CGraphAttribute* CCallGraphTable::BuildGraph(int build) {
    CGraphAttribute* graph = build ? m_build2.get() : m_build1.get();
    PendingBuildGraph& p = m_pendingBuild[build ? 1 : 0];
    if (!p.pending || !graph) return graph;
    // Cleared before the fill, so a request arriving during it gets the graph as it stands and
    // does not start a second fill.
    p.pending = false;
    // The counter steps back to the start reserved for this build and is restored afterwards.
    // Without the restore, later nameless nodes could be given keys the main graph already uses.
    const std::uint64_t counter = s_namelessCounter;
    s_namelessCounter = p.namelessStart;
    FillGraphFromCallInfo(p.records, true, build ? 1 : 0, graph, true);
    s_namelessCounter = counter;
    p.records.RemoveAll();
    return graph;
}

void CCallGraphTable::MarkDetectionChange(CGraphNode* node) {
    // Gives 0 for a symbol the build does not have and for a kind that cannot be read; one such
    // side is enough to leave the node unmarked.
    auto kindOf = [&](int build, std::uint64_t id) -> unsigned {
        if (!id) return 0;
        try {
            return Symbols(build).Kind(id);
        } catch (const std::exception&) {
            return 0;
        }
    };
    const unsigned k1 = kindOf(0, node->symbolId1), k2 = kindOf(1, node->symbolId2);
    if (!k1 || !k2) return;
    auto undetected = [](unsigned k) { return IsUndetectedFunctionKind(k) || IsUndetectedDataSymbolKind(k); };
    if (!undetected(k1) && undetected(k2))
        node->flags |= CGraphNode::kDetectedOnlyIn1;
    else if (undetected(k1) && !undetected(k2))
        node->flags |= CGraphNode::kDetectedOnlyIn2;
}

int CCallGraphTable::BuildCompareCallGraph(bool filtered) {
    ZpArray<Zp_CallInf> records1 = Symbols(0).CallRecords();
    ZpArray<Zp_CallInf> records2 = Symbols(1).CallRecords();
    NodeRelationMessages messages1, messages2;
    MergeNodeRelations(records1, 0, filtered, true, messages1);
    MergeNodeRelations(records2, 1, filtered, true, messages2);
    // A rule is removed only if it raised messages in both builds, so one that fits just one of
    // them stays. Messages for rules 1 and 4 in build 1 and for 4 and 6 in build 2 remove rule 4.
    std::vector<int> faulty;
    for (const auto& [index, texts] : messages1)
        if (messages2.count(index)) faulty.push_back(index);
    RemoveRules(faulty);
    Symbols(0).ApplyCallInf(records1);
    Symbols(1).ApplyCallInf(records2);
    const int result = CompareBuilds(records1, records2);
    if (TheDeleteNodeList().applied) RemoveExcludedNodes(m_main.get());
    BuildSameAddressGroups();

    // These tables come from the symbol lists, so they also know symbols that no call record
    // mentions, which the merged graph cannot show as present in both builds.
    std::unordered_map<std::uint64_t, std::uint64_t> variables1, variables2, functions2;
    for (const ZpSymNode& v : Symbols(0).VariablesNameIdUnique()) variables1.emplace(v.nameId, v.m_Id);
    for (const ZpSymNode& v : Symbols(1).VariablesNameIdUnique()) variables2.emplace(v.nameId, v.m_Id);
    for (const ZpSymNode& f : Symbols(1).FunctionsNameIdUnique()) functions2.emplace(f.nameId, f.m_Id);
    // Nodes of paired clones carry build 1's name, so build 2's function is entered under that
    // name as well; otherwise the lookup below would take it for removed.
    for (const auto& [name2, name1] : CloneNamesOfBuild1(Symbols(0), Symbols(1)))
        if (auto it = functions2.find(name2); it != functions2.end()) functions2.emplace(name1, it->second);
    // The element tables are cleared here and prepared again node by node below from the second
    // comparison on. The first run only lowers the flag at its end.
    if (!s_firstCompare) ClearElementTables();

    for (auto& [key, node] : m_main->nodes) {
        CGraphNode* n = node.get();
        if (n->kind == 2) {
            // A function build 2 holds too, where nothing calls it any more
            // and it calls nothing (inlined only, into code that went), is no
            // removed function: the list pairs it, and so does the graph.
            if (auto it = functions2.find(n->nameId); it != functions2.end()) {
                n->symbolId2 = it->second;
                n->stackSize = Symbols(1).StackSize(it->second);
                n->kind = DecideSame(n, n->symbolId1, n->symbolId2) ? 0 : 6;
                MarkDetectionChange(n);
            }
        } else if (n->kind == 3) {
            // Build 1 alone uses this variable, but build 2 still holds it: a lost access is no
            // removal, so the kind becomes 1 or 7.
            if (auto it = variables2.find(n->nameId); it != variables2.end()) {
                n->symbolId2 = it->second;
                n->kind =
                    DecideVariableSame(n, n->symbolId1, n->symbolId2, GetSymbolSize(1, n->symbolId2)) ? 1 : 7;
                MarkDetectionChange(n);
            }
        } else if (n->kind == 5) {
            // The reverse case: the node was made from build 2, so the size to compare it with is
            // taken from build 1.
            if (auto it = variables1.find(n->nameId); it != variables1.end()) {
                n->symbolId1 = it->second;
                n->kind =
                    DecideVariableSame(n, n->symbolId1, n->symbolId2, GetSymbolSize(0, n->symbolId1)) ? 1 : 7;
                MarkDetectionChange(n);
            }
        }
        if (!s_firstCompare) {
            PrepareVariableMembersOfBuild(*this, n, 1);
            PrepareVariableMembersOfBuild(*this, n, 2);
            PrepareVariableMembers(*this, n);
        }
    }
    s_firstCompare = false;
    return result;
}

// Both options are renewed before the selector is looked at, so DecideSame and DecideVariableSame
// see the current values even when no graph is rechecked.
void CCallGraphTable::RefreshNodeKinds(int selector, std::uint64_t viewKey) {
    compareDisassembly = ProjectManager::Instance().GetOption(opt::kCompareDisassembly) == "True";
    compareSources = ProjectManager::Instance().GetOption(opt::kCompareSources) == "True";
    // A key without an entry, or with an empty one, is passed over: not each view has its graph.
    auto recheck = [&](const auto& map, std::uint64_t key) {
        if (auto it = map.find(key); it != map.end() && it->second) RecheckFunctionKinds(it->second.get());
    };
    switch (selector) {
        case 385:
            RecheckFunctionKinds(m_main.get());
            break;
        case 403:
            recheck(impactGraphs, viewKey);
            break;
        case 440:
            for (const auto& [key, node] : m_file->nodes) recheck(perFileGraphs, key);
            break;
        case 522:
            // These graphs are stored under the sum of the view's key and the node's key: a view
            // key of 1000 and a node key of 7 look up 1007.
            if (auto it = fileImpactGraphs.find(viewKey); it != fileImpactGraphs.end() && it->second)
                for (const auto& [key, node] : it->second->nodes) recheck(perFileImpactGraphs, viewKey + key);
            break;
        default:
            break;
    }
}

// Moves functions between 0 and 6 only; variables and nodes of a single build keep their kind. The
// way back to 0 asks for equal code and an equal symbol, so a node whose symbol differs stays at 6
// even when its code matches.
void CCallGraphTable::RecheckFunctionKinds(CGraphAttribute* graph) {
    if (!graph) return;
    for (auto& [key, node] : graph->nodes) {
        CGraphNode* n = node.get();
        if (n->kind == 6) {
            if (IsSameCode(n->symbolId1, n->symbolId2) && IsSameSymbol(n->symbolId1, n->symbolId2))
                n->kind = 0;
        } else if (n->kind == 0) {
            if (!IsSameCode(n->symbolId1, n->symbolId2)) n->kind = 6;
        }
    }
}

// ---- same-address pair tables ----

namespace {

// Keyed by build 1's name id, and holding only paired functions whose same-address groups are not
// the same in both builds.
SameAddressPairTable g_pairTable;
// Name ids of groups, from either build, with a member that differs or has no partner.
std::set<std::uint64_t> g_changedGroups;
bool g_pairTablesBuilt = false;

void EnsurePairTables() {
    // The flag is asked first so that the call is made on each request; on the right of the || it
    // would be skipped while the tables are not built yet.
    if (TakeNodeMapsChangedFlag() || !g_pairTablesBuilt) RebuildSameAddressPairTables();
}

ZpNodeList ToList(const std::vector<ZpSymNode>& v) {
    ZpNodeList out;
    for (const ZpSymNode& n : v) out.Add(n);
    return out;
}

}  // namespace

void ResetSameAddressPairTablesForTest() {
    g_pairTable.clear();
    g_changedGroups.clear();
    g_pairTablesBuilt = false;
}

void RebuildSameAddressPairTables() {
    if (!IsCompareMode()) return;
    g_pairTable.clear();
    g_changedGroups.clear();
    // Set before anything is read, so a failure is not followed by a new attempt at each request.
    // The next rebuild then waits for a change of the node maps or a direct call.
    g_pairTablesBuilt = true;
    CCallGraphTable* table = CCallGraphTable::Instance();
    std::unique_ptr<CallGraphSymbols> own1, own2;
    CallGraphSymbols* b1 = nullptr;
    CallGraphSymbols* b2 = nullptr;
    // The table's own symbols are used where there is a table. Otherwise own1 and own2 keep fresh
    // ones alive to the end of the function, since b1 and b2 only point at them.
    if (table) {
        b1 = &table->Symbols(0);
        b2 = &table->Symbols(1);
    } else {
        own1 = MakeProgramSymbols(ZPManager::Instance().Analysed());
        own2 = MakeProgramSymbols(ZPManager::Instance().Comparison());
        b1 = own1.get();
        b2 = own2.get();
    }
    try {
        const ZpNodeList list1 = ToList(b1->FunctionsNameIdUnique());
        const ZpNodeList list2 = ToList(b2->FunctionsNameIdUnique());
        ZpDiffList pairs;
        ZpDiffList::MergeNodes(list1, list2, pairs);
        for (const ZpDiffList::Pair& p : pairs.pairs) {
            // The casts hold because ToList fills the lists with ZpSymNode alone. A null side
            // means the function has no partner in that build.
            const auto* s1 = static_cast<const ZpSymNode*>(p.left);
            const auto* s2 = static_cast<const ZpSymNode*>(p.right);
            // One scratch node serves all the group lookups: its content counts only after a true
            // result and is used before the next call.
            ZpSymNode g;
            if (s1 && s2) {
                std::optional<ZpSymNode> g1, g2;
                if (b1->SameAddressGroupOf(*s1, g)) g1 = g;
                if (b2->SameAddressGroupOf(*s2, g)) g2 = g;
                const bool differs = SymbolPair::IsDifferent(*s1, *s2);
                // Stands before the skip below, so a changed function marks its group even when
                // the group itself is the same in both builds and the pair gets no entry.
                if (differs) {
                    if (g1) g_changedGroups.insert(g1->nameId);
                    if (g2) g_changedGroups.insert(g2->nameId);
                }
                if ((!g1 && !g2) || (g1 && g2 && IsSameSymNode(*g1, *g2))) continue;
                g_pairTable[s1->nameId] = {*s1, *s2, differs, g1, g2};
            } else if (s1) {
                // A function that only one build has alters the make-up of its group, which
                // therefore counts as changed.
                if (b1->SameAddressGroupOf(*s1, g)) g_changedGroups.insert(g.nameId);
            } else if (s2) {
                if (b2->SameAddressGroupOf(*s2, g)) g_changedGroups.insert(g.nameId);
            }
        }
    } catch (const std::exception&) {
        // A library failure leaves the tables as far as they were filled.
    }
}

const SameAddressPairTable& GetSameAddressPairTable() {
    EnsurePairTables();
    return g_pairTable;
}

bool IsInChangedSameAddressGroup(std::uint64_t nameId) {
    if (!IsCompareMode()) return false;
    EnsurePairTables();
    return g_changedGroups.count(nameId) != 0;
}

bool IsSameAddressGroupSplit(std::uint64_t nameId) {
    if (!IsCompareMode()) return false;
    EnsurePairTables();
    auto it = g_pairTable.find(nameId);
    if (it == g_pairTable.end()) return false;
    const SameAddressPairRecord& r = it->second;
    // True when exactly one build has the function in a group. Two different groups give an entry
    // in the table but are no split.
    return r.symbol1 && r.symbol2 && (r.group1.has_value() != r.group2.has_value());
}
