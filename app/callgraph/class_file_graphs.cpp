// The class graph and the file graph derived from the main call graph, their
// per-class and per-file member graphs, the pair impact graphs and the
// relation records between related classes (files).
#include <QString>
#include <map>

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/compare_mode.h"
#include "logging/log.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "framework/message_box.h"
#include "zp_program.h"

namespace {

// Gives an empty string for id 0 and for an id whose lookup returns null, so log calls can pass
// the result on without a check.
std::string Text(std::uint64_t nameId) {
    const char16_t* t = nameId ? CZpProgram::IdToStrW(nameId, false) : nullptr;
    return t ? QString::fromUtf16(t).toStdString() : std::string();
}

unsigned long long U(std::uint64_t v) { return static_cast<unsigned long long>(v); }

// Outside compare mode the kind is 16 whatever the ids are. In compare mode a node with just
// symbolId1 gets 18, one with just symbolId2 gets 17, and one with both or neither gets 16.
std::int32_t GroupNodeKind(const CGraphNode& n) {
    if (!IsCompareMode()) return 16;
    if (n.symbolId1 && !n.symbolId2) return 18;
    if (!n.symbolId1 && n.symbolId2) return 17;
    return 16;
}

// Kinds 2 to 7 inclusive count as a change, and one such member is enough. A null graph has none.
// The graph builders use the answer to turn a group node of kind 16 into 19.
bool HasChangedMember(const CGraphAttribute* members) {
    if (!members) return false;
    for (const auto& [key, m] : members->nodes)
        if (m->kind >= 2 && m->kind <= 7) return true;
    return false;
}

// The records of one class (file) edge build and the lookups into them.
class RelationIndex {
public:
    // Keeps a reference, so the vector must outlive the index. The lookup maps start empty and
    // don't scan the vector: records already in it would not be found, which is why the edge
    // builders clear it first.
    explicit RelationIndex(std::vector<PairRelationRecord>& records) : m_records(records) {}

    // The side of the record of {d, v} that counts relations toward v.
    PairRelationSide* TargetSide(const CGraphNode& dNode, const CGraphNode& vNode, std::uint8_t kindD,
                                 std::uint8_t kindV) {
        // A pair has one record whichever way its edges run, so both orders are looked up. If the
        // record was stored as {d, v}, v is its second side; if as {v, d}, v is its first side.
        const std::uint64_t d = dNode.key, v = vNode.key;
        if (auto it = m_pairs.find({d, v}); it != m_pairs.end()) return &m_records[it->second].second;
        if (auto it = m_pairs.find({v, d}); it != m_pairs.end()) return &m_records[it->second].first;
        PairRelationRecord r;
        PairRelationSide* target = nullptr;
        // A key that already heads a record heads the new one too, which keeps the records of one
        // class or file under the same first key. With {1, 2} stored, an edge 3 -> 1 creates {1,
        // 3} and returns its first side; an edge 3 -> 2 would create {3, 2}, as 2 heads nothing.
        const bool vHeads = m_firsts.count(v) != 0;
        PairRelationSide& first = r.first;
        PairRelationSide& second = r.second;
        auto fill = [](PairRelationSide& side, const CGraphNode& n, std::uint8_t kind) {
            side.key = n.key;
            side.nameId = n.nameId;
            side.symbolKind = kind;
        };
        if (vHeads) {
            fill(first, vNode, kindV);
            fill(second, dNode, kindD);
        } else {
            fill(first, dNode, kindD);
            fill(second, vNode, kindV);
        }
        // Growing the vector can move the records, so the maps hold indexes and the returned
        // pointer is taken after the push. That pointer is good until the next record is added;
        // callers use it at once.
        m_records.push_back(r);
        const std::size_t index = m_records.size() - 1;
        m_pairs[{r.first.key, r.second.key}] = index;
        m_firsts.emplace(r.first.key, index);
        target = vHeads ? &m_records[index].first : &m_records[index].second;
        return target;
    }

private:
    std::vector<PairRelationRecord>& m_records;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> m_pairs;
    std::multimap<std::uint64_t, std::size_t> m_firsts;
};

// Adds one edge to the counters of the side it points to. Outside compare mode the first counter
// takes everything. In compare mode an edge flagged for a single build raises that build's
// counter, and one flagged for both or for neither raises both.
void Count(PairRelationSide& side, bool functionTarget, std::uint8_t flags) {
    // The kind of the target picks the counters: a call from A to a function of B raises
    // functions1 on B's side, while a use of a variable of B raises variables1.
    std::int32_t& c1 = functionTarget ? side.functions1 : side.variables1;
    std::int32_t& c2 = functionTarget ? side.functions2 : side.variables2;
    if (!IsCompareMode()) {
        ++c1;
        return;
    }
    const bool in1 = flags & CEdge::kBuild1, in2 = flags & CEdge::kBuild2;
    if (in1 && !in2)
        ++c1;
    else if (in2 && !in1)
        ++c2;
    else
        ++c1, ++c2;
}

// Written only where set: the class and file graphs may be built at once
// from the same main graph.
void RemoveMemberFrame(CGraphNode* member) {
    if (member->flags & CGraphNode::kFramed) member->flags &= ~CGraphNode::kFramed;
}

}  // namespace

// ---- class graph ----

namespace {

// The parent ids of a member in the first and second build, and the name id that serves as the key
// of the class node.
struct ClassOf {
    std::uint64_t id1 = 0, id2 = 0, nameId = 0;
};

// A failed lookup counts as no name, so one symbol that can't be read doesn't end the whole graph
// build. Exceptions not derived from std::exception still pass through.
std::uint64_t SafeNameId(CallGraphSymbols& s, std::uint64_t id) {
    if (!id) return 0;
    try {
        return s.NameId(id);
    } catch (const std::exception&) {
        return 0;
    }
}

std::uint8_t SafeKind(CallGraphSymbols& s, std::uint64_t id) {
    if (!id) return 0;
    try {
        return s.Kind(id);
    } catch (const std::exception&) {
        return 0;
    }
}

// The first build's class name wins; the second build's is used when the first gives none. A
// member present just in the second build has id1 0 and takes its name from id2. Without a name in
// either build nameId stays 0, and such members gather under key 0.
ClassOf ClassOfMember(CCallGraphTable& t, const CGraphNode& m) {
    ClassOf c;
    c.id1 = m.symbolId1 ? t.Symbols(0).ParentNodeId(m.symbolId1) : 0;
    c.id2 = m.symbolId2 ? t.Symbols(1).ParentNodeId(m.symbolId2) : 0;
    c.nameId = SafeNameId(t.Symbols(0), c.id1);
    if (!c.nameId && c.id2) c.nameId = SafeNameId(t.Symbols(1), c.id2);
    return c;
}

// The first build's symbol decides whenever there is one, even if its kind comes back as 0; the
// second is asked when symbolId1 is 0.
std::uint8_t SymbolKindOf(CCallGraphTable& t, const CGraphNode& n) {
    if (n.symbolId1) return SafeKind(t.Symbols(0), n.symbolId1);
    if (n.symbolId2) return SafeKind(t.Symbols(1), n.symbolId2);
    return 0;
}

}  // namespace

// Puts one member into its class node and copies it into that class's member graph. Class nodes
// are keyed by name id, not symbol id, so a class whose ids differ between the two builds still
// gets a single node. Key 0 means the full class graph, any other key an impact graph.
void CCallGraphTable::AddClassMember(CGraphNode* member, CGraphAttribute* classGraph, std::uint64_t key) {
    if (!member || !classGraph) return;
    const bool compare = IsCompareMode();
    const ClassOf c = ClassOfMember(*this, *member);
    RemoveMemberFrame(member);
    CGraphNode* node = classGraph->newNode(c.nameId);
    if (!node) return;
    // The names are made only for a log that keeps them.
    const bool logged = IsLogged(kLogDebug);
    if (logged)
        WriteLogFormat("classIdSrc[%16llx] classIdDst[%16llx] nameId[%16llx] %s", U(c.id1), U(c.id2), U(c.nameId),
                       member->GetName().toStdString().c_str());
    // The node is filled again while a symbol id is missing, so a later member can complete it. In
    // compare mode, a first member found just in build 1 leaves symbolId2 at 0 and kind 18; a next
    // member with parents in both builds sets both ids and the kind becomes 16.
    if (node->refCount == 1 || node->symbolId1 == 0 || (compare && node->symbolId2 == 0)) {
        // Without a class name the symbol ids are left untouched; the node for key 0 stands for a
        // mixed group and not for one class.
        if (c.nameId) {
            if (logged) WriteLogFormat("src classId[%16llx] %s", U(c.id1), Text(c.nameId).c_str());
            node->symbolId1 = c.id1;
            if (compare) {
                node->symbolId2 = c.id2;
                if (!c.id1 && logged) WriteLogFormat("dst classId[%16llx] %s", U(c.id2), Text(c.nameId).c_str());
            }
        }
        node->nameId = c.nameId;
        node->size = static_cast<std::int32_t>(GetSymbolSize(0, c.id1));
        node->kind = GroupNodeKind(*node);
    }
    // addClassEdge finds the class of an edge's ends through this map, so the members have to be
    // added before the edges.
    memberToClass[member->key] = c.nameId;
    // Impact member graphs are stored under key + class name id, which keeps them apart from the
    // full per-class graphs read while an impact graph is built.
    CGraphAttribute* members =
        key == 0 ? getGraphAttributeNodeInClass(c.nameId) : getGraphAttributeNodeInClassImpact(key + c.nameId, false);
    if (!members) return;
    CGraphNode* copy = members->newNode(*member);
    if (!copy) return;
    copy->shortName = 1;
    SizeNodeBox(*copy);
}

// Works in a fixed order: members first, as they create the class nodes, the member graphs and the
// member-to-class map; then the kinds, which need complete member graphs; then the edges, which
// need all of these.
void CCallGraphTable::BuildClassGraph() {
    m_class->Clear();
    perClassGraphs.clear();
    memberToClass.clear();
    // Only the windows read the class and file graphs: a run that shows none
    // and saves only the project leaves them empty, the main graph's members
    // unframed as their copying leaves them.
    if (IsUnseenAndSavedOnly()) {
        for (auto& [key, node] : m_main->nodes) RemoveMemberFrame(node.get());
        classRelations.clear();
        return;
    }
    memberToClass.reserve(m_main->nodes.size());
    for (auto& [key, node] : m_main->nodes) AddClassMember(node.get(), m_class.get(), 0);
    // A class found in both builds is raised from 16 to 19 once a member has changed: a member of
    // kind 3 is enough. Kinds 17 and 18 stay, since a class found in one build already says more
    // than that.
    for (auto& [key, node] : m_class->nodes) {
        auto it = perClassGraphs.find(key);
        if (node->kind == 16 && it != perClassGraphs.end() && HasChangedMember(it->second.get())) node->kind = 19;
    }
    addClassEdge(m_class.get(), false, 0, {});
}

// Turns the main graph's member edges into class edges, member graph edges and relation records.
// With key 0 the pair is ignored; otherwise both ends must belong to the pair. The records are
// replaced on every call, so after an impact build classRelations describes that pair and no
// longer the full graph.
int CCallGraphTable::addClassEdge(CGraphAttribute* g, bool noCreate, std::uint64_t key, KeyPair pair) {
    classRelations.clear();
    RelationIndex index(classRelations);
    // A member that isn't in the map gets class 0, the same key as members whose class has no
    // name.
    auto classOf = [this](std::uint64_t member) {
        auto it = memberToClass.find(member);
        return it == memberToClass.end() ? std::uint64_t{0} : it->second;
    };
    auto inPair = [&](std::uint64_t c) { return key == 0 || c == pair.first || c == pair.second; };
    auto membersOf = [&](std::uint64_t c) {
        return key == 0 ? getGraphAttributeNodeInClass(c) : getGraphAttributeNodeInClassImpact(key + c, noCreate);
    };
    for (const auto& [s, list] : m_main->edges) {
        // An edge list whose source has no node in the main graph is reported and passed over; the
        // rest of the graph is still built.
        if (!m_main->FindNode(s)) {
            SendOutputMessageList(QStringLiteral("CCallGraphTable::addClassEdge(fromId=0x%1)").arg(s, 0, 16), 1);
            continue;
        }
        const std::uint64_t d = classOf(s);
        if (!inPair(d)) continue;
        CGraphAttribute* source = membersOf(d);
        if (!source) continue;
        for (const auto& e : list->edges) {
            const std::uint64_t t = e->target;
            const CGraphNode* targetNode = m_main->FindNode(t);
            if (!targetNode) {
                SendOutputMessageList(QStringLiteral("CCallGraphTable::addClassEdge(toId=0x%1)").arg(t, 0, 16), 1);
                continue;
            }
            const std::uint64_t v = classOf(t);
            if (!inPair(v)) continue;
            // The member edge goes into the source's member graph even when the target belongs to
            // another class.
            source->addEdge(s, t, e->kinds, false, 0);
            WriteLogFormat("-----Method/Field Edge   from[%16llx] to[%16llx]", U(s), U(t));
            // The two ends sit in different member graphs here, so the copies are linked to each
            // other directly, in both directions. If the target's member graph can't be had, the
            // class edge and the count for this edge are skipped as well.
            if (v != d) {
                CGraphAttribute* target = membersOf(v);
                if (!target) continue;
                CGraphNode* sc = source->FindNode(s);
                CGraphNode* tc = target->FindNode(t);
                if (sc && tc) {
                    sc->AddCalleeLink(tc, 0, false, 0);
                    tc->AddCallerLink(sc, 0, false, 0);
                }
            }
            // Calls inside one class give a self edge here, but no relation record: the check
            // below drops v == d before anything is counted.
            g->addEdge(d, v, e->kinds, false, 0);
            WriteLogFormat("Edge   from[%16llx] to[%16llx]", U(d), U(v));
            const CGraphNode* dn = g->FindNode(d);
            const CGraphNode* vn = g->FindNode(v);
            if (v == d || !dn || !vn) continue;
            // With A -> B seen first the record is {A, B} and a function call raises its second
            // side. A later use of a variable of A by B finds the same record in reverse order and
            // raises the first side.
            PairRelationSide* side = index.TargetSide(*dn, *vn, SymbolKindOf(*this, *dn), SymbolKindOf(*this, *vn));
            Count(*side, targetNode->IsFunctionKind(), e->flags);
        }
    }
    return 0;
}

namespace {

// The member graphs of the two nodes that carry the pair's names, each found
// once; membersOf also clears what an earlier impact build left for the node.
template <class MembersOf>
std::pair<CGraphAttribute*, CGraphAttribute*> PairMemberGraphs(const CGraphAttribute& graph,
                                                               std::pair<std::uint64_t, std::uint64_t> nameIds,
                                                               MembersOf membersOf) {
    CGraphAttribute* a = nullptr;
    CGraphAttribute* b = nullptr;
    for (const auto& [k, node] : graph.nodes) {
        // Stops once both graphs are found, which spares a walk over the rest of the nodes. A name
        // without a node leaves its slot null, and the callers check for that.
        if (a && b) break;
        // Both tests are made before the lookup, so one node can fill both slots when the two
        // names are equal, with membersOf called once for it.
        const bool first = !a && node->nameId == nameIds.first;
        const bool second = !b && node->nameId == nameIds.second;
        if (!first && !second) continue;
        CGraphAttribute* members = membersOf(k);
        if (first) a = members;
        if (second) b = members;
    }
    return {a, b};
}

}  // namespace

// Rebuilds the class graph of two classes from the full graph's stored members, so BuildClassGraph
// has to run first. nameIds finds the two nodes, classKeys limits the edges. The key must not be
// 0, as AddClassMember and addClassEdge take 0 for the full graph.
void CCallGraphTable::BuildClassPairImpactGraph(std::uint64_t key, KeyPair nameIds, KeyPair classKeys) {
    CGraphAttribute* impact = getGraphAttributeClassImpact(key);
    if (!impact) return;
    impact->Clear();
    const auto [a, b] = PairMemberGraphs(*m_class, nameIds, [&](std::uint64_t k) {
        // The old impact member graph is emptied, but the one handed back is the full per-class
        // graph, which is the source of the copies made below.
        if (CGraphAttribute* old = getGraphAttributeNodeInClassImpact(key + k, false)) old->Clear();
        return getGraphAttributeNodeInClass(k);
    });
    // With either class missing the impact graph stays empty and classRelations keeps what it
    // held.
    if (!a || !b) return;
    for (CGraphAttribute* members : {a, b})
        for (const auto& [k, node] : members->nodes) AddClassMember(node.get(), impact, key);
    addClassEdge(impact, true, key, classKeys);
}

// ---- file graph ----

CGraphNode* CCallGraphTable::AddFileMember(CGraphNode* member, CGraphAttribute* fileGraph, std::uint64_t key) {
    // The file counterpart of AddClassMember. It returns the copy placed in the per-file graph, or
    // null if an argument, the file node or that graph is missing.
    if (!member || !fileGraph) return nullptr;
    const bool compare = IsCompareMode();
    // The file number comes from the member's name id alone and is the node key, so members of
    // both builds with the same number share a node. Number 0 gathers members without a file;
    // their node gets neither symbol ids nor a name here.
    const std::uint64_t f = FileNumberOf(member->nameId);
    RemoveMemberFrame(member);
    CGraphNode* node = fileGraph->newNode(f);
    if (!node) return nullptr;
    // The names are made only for a log that keeps them.
    const bool logged = IsLogged(kLogDebug);
    if (logged)
        WriteLogFormat("fileNo[%16llx] nameId[%16llx] %s", U(f), U(member->nameId),
                       member->GetName().toStdString().c_str());
    // As with classes, a later member may supply the source id that earlier ones lacked.
    if (node->refCount == 1 || node->symbolId1 == 0 || (compare && node->symbolId2 == 0)) {
        std::uint64_t nameId = 0;
        if (f != 0) {
            const std::uint64_t file1 = member->symbolId1 ? Symbols(0).SourceId(member->symbolId1) : 0;
            nameId = SafeNameId(Symbols(0), file1);
            if (logged) WriteLogFormat("src fileNo[%16llx] FileId[%16llx] %s", U(f), U(file1), Text(nameId).c_str());
            node->symbolId1 = file1;
            if (compare) {
                const std::uint64_t file2 = member->symbolId2 ? Symbols(1).SourceId(member->symbolId2) : 0;
                node->symbolId2 = file2;
                // The second build's file name is used when the first build has no source id for
                // this member; otherwise the name found above stays.
                if (node->symbolId1 == 0) {
                    nameId = SafeNameId(Symbols(1), file2);
                    if (logged)
                        WriteLogFormat("dst fileNo[%16llx] FileId[%16llx] %s", U(f), U(file2), Text(nameId).c_str());
                }
            }
        }
        node->nameId = f ? nameId : 0;
        // Each file id is sized in its own build.
        node->size = static_cast<std::int32_t>(node->symbolId1 ? GetSymbolSize(0, node->symbolId1)
                                                                : GetSymbolSize(1, node->symbolId2));
        node->kind = GroupNodeKind(*node);
    }
    CGraphAttribute* members = key == 0 ? getGraphAttributeNodeInFile(f) : getGraphAttributeNodeInFileImpact(key + f);
    return members ? members->newNode(*member) : nullptr;
}

// Starts the file graph on a worker thread so that it can be ready when asked for. The worker
// walks the main graph without a lock, so nodes and edges must not be changed until BuildFileGraph
// has joined it.
void CCallGraphTable::StartFileGraphAhead() {
    if (!m_fileGraphWanted || m_fileGraphAhead.joinable()) return;
    m_fileGraphWanted = false;
    // Both builds take the frames off the members they copy: done once here.
    for (auto& [key, node] : m_main->nodes) RemoveMemberFrame(node.get());
    try {
        // The worker uses this object, and destroying a std::thread that is still joinable ends
        // the program, so it has to be joined before the table goes away.
        m_fileGraphAhead = std::thread([this] { FillFileGraph(); });
    } catch (const std::exception&) {
        // No worker: the request builds it.
    }
}

// Waits for the worker if one was started and takes its result, otherwise builds here. After the
// join the thread is no longer joinable, so a further call builds the graph anew.
void CCallGraphTable::BuildFileGraph() {
    m_fileGraphWanted = false;
    if (m_fileGraphAhead.joinable()) {
        m_fileGraphAhead.join();
        return;
    }
    FillFileGraph();
}

void CCallGraphTable::FillFileGraph() {
    m_file->Clear();
    perFileGraphs.clear();
    const bool unread = IsUnseenAndSavedOnly();  // as the class graph
    for (auto& [key, node] : m_main->nodes) {
        // The second build's symbol is preferred. A same-address member is kept when the top byte
        // of that id is 5: 0x0500000000000012 >> 56 gives 5, so it stays, while an id starting
        // with 0x04 is left out.
        const std::uint64_t symbol = node->symbolId2 ? node->symbolId2 : node->symbolId1;
        if (IsSameAddressMember(node->nameId) && (symbol >> 56) != 5) continue;
        if (unread) RemoveMemberFrame(node.get());
        else AddFileMember(node.get(), m_file.get(), 0);
    }
    if (unread) {
        fileRelations.clear();
        return;
    }
    // Done after all members are in, since a changed member may be the last one added to its file.
    for (auto& [key, node] : m_file->nodes) {
        auto it = perFileGraphs.find(key);
        if (node->kind == 16 && it != perFileGraphs.end() && HasChangedMember(it->second.get())) node->kind = 19;
    }
    addFileEdge(m_file.get(), false, 0, {});
}

// Works like addClassEdge, but reads the file of each end from its name id and needs no member
// map. It replaces fileRelations on every call, impact builds included.
int CCallGraphTable::addFileEdge(CGraphAttribute* g, bool /*noCreate*/, std::uint64_t key, KeyPair pair) {
    fileRelations.clear();
    RelationIndex index(fileRelations);
    auto inPair = [&](std::uint64_t f) { return key == 0 || f == pair.first || f == pair.second; };
    auto membersOf = [&](std::uint64_t f) {
        return key == 0 ? getGraphAttributeNodeInFile(f) : getGraphAttributeNodeInFileImpact(key + f);
    };
    // One walk serves both edge sources below. They hold their lists differently, so it takes a
    // plain pointer and reports a null list just like a missing source node.
    auto walk = [&](std::uint64_t s, const CEdges* list) {
        const CGraphNode* sourceNode = m_main->FindNode(s);
        if (!sourceNode || !list) {
            SendOutputMessageList(QStringLiteral("CCallGraphTable::addFileEdge(fromId=0x%1)").arg(s, 0, 16), 1);
            return;
        }
        const std::uint64_t d = FileNumberOf(sourceNode->nameId);
        if (!inPair(d)) return;
        CGraphAttribute* source = membersOf(d);
        if (!source) return;
        for (const auto& e : list->edges) {
            const std::uint64_t t = e->target;
            const CGraphNode* targetNode = m_main->FindNode(t);
            if (!targetNode) {
                SendOutputMessageList(QStringLiteral("CCallGraphTable::addFileEdge(toId=0x%1)").arg(t, 0, 16), 1);
                continue;
            }
            const std::uint64_t v = FileNumberOf(targetNode->nameId);
            if (!inPair(v)) continue;
            // The build flags go along with the member edge, so the per-file graph can still tell
            // which build it came from.
            source->addEdgeWithFlags(s, t, e->kinds, e->flags, 0);
            WriteLogFormat("-----Func/Val Edge   from[%16llx] to[%16llx]", U(s), U(t));
            if (v != d) {
                CGraphAttribute* target = membersOf(v);
                if (!target) continue;
                CGraphNode* sc = source->FindNode(s);
                CGraphNode* tc = target->FindNode(t);
                if (sc && tc) {
                    // The link flags are read from the main graph's own edge. An expanded edge may
                    // have no direct counterpart there, and its links then carry no build flag.
                    std::uint8_t extra = 0;
                    if (const CEdge* me = m_main->FindEdge(s, t)) {
                        if (me->flags & CEdge::kBuild1) extra |= NodeLink::kBuild1;
                        if (me->flags & CEdge::kBuild2) extra |= NodeLink::kBuild2;
                    }
                    sc->AddCalleeLink(tc, 0, false, extra);
                    tc->AddCallerLink(sc, 0, false, extra);
                }
            }
            g->addEdge(d, v, e->kinds, false, 0);
            WriteLogFormat("Edge   from[%16llx] to[%16llx]", U(d), U(v));
            const CGraphNode* dn = g->FindNode(d);
            const CGraphNode* vn = g->FindNode(v);
            if (v == d || !dn || !vn) continue;
            PairRelationSide* side = index.TargetSide(*dn, *vn, SymbolKindOf(*this, *dn), SymbolKindOf(*this, *vn));
            Count(*side, targetNode->IsFunctionKind(), e->flags);
        }
    };
    // When same-address edges were expanded, the expanded lists take the place of the main graph's
    // edges. Walking both would count shared edges twice.
    if (ExpandSameAddressEdges()) {
        for (const auto& [s, list] : expandedEdges) walk(s, list);
    } else {
        for (const auto& [s, list] : m_main->edges) walk(s, list.get());
    }
    return 0;
}

// Follows the same steps as the class pair: empty the impact graph, find both files by name id,
// copy their members, then add the edges limited to fileNumbers. It needs a finished file graph
// and a key other than 0.
void CCallGraphTable::BuildFilePairImpactGraph(std::uint64_t key, KeyPair nameIds, KeyPair fileNumbers) {
    CGraphAttribute* impact = getGraphAttributeFileImpact(key);
    if (!impact) return;
    impact->Clear();
    const auto [a, b] = PairMemberGraphs(*m_file, nameIds, [&](std::uint64_t k) {
        if (CGraphAttribute* old = getGraphAttributeNodeInFileImpact(key + k)) old->Clear();
        return getGraphAttributeNodeInFile(k);
    });
    // If one file isn't found, the impact graph is left empty and fileRelations is not touched.
    if (!a || !b) return;
    for (CGraphAttribute* members : {a, b})
        for (const auto& [k, node] : members->nodes) AddFileMember(node.get(), impact, key);
    addFileEdge(impact, true, key, fileNumbers);
}
