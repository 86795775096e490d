/*
 * Turns one build's call records and the relation rules into the main graph of functions and
 * variables, and hands a graph to the layout. A build merges the rules into records, applies these
 * to the symbols and only then fills the graph, because applying may change symbol kinds the fill
 * reads; FinishCallGraph completes it. The fill can also run early on a worker thread, and its
 * graph is used only if what it was made from still holds. The access table and the nameless
 * counter are shared by the process, so the worker writes to copies of its own instead.
 */
#include "callgraph/callgraph_table.h"

#include <algorithm>
#include <any>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>

#include "callgraph/callgraph_symbols.h"
#include "callgraph/var_access.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "callgraph/relation_kinds.h"
#include "core/zep_payload.h"

std::array<bool, 2> CCallGraphTable::s_tbrData{};
bool IsCloneCallingItsFunction(const CGraphNode& caller, const CGraphNode& callee) {
    if (caller.nameId == callee.nameId || !caller.nameId || !callee.nameId) return false;
    const char* from = CZpProgram::IdToStr(caller.nameId);
    const char* to = CZpProgram::IdToStr(callee.nameId);
    if (!from || !to) return false;
    const std::string_view name(from);
    const std::string_view folded = FoldCloneSuffixes(name);
    // Only the caller's name is folded, and it must get shorter: a clone calling its base function
    // counts, the base function calling its clone does not.
    return folded.size() < name.size() && folded == std::string_view(to);
}

// True until the first single build is finished; FinishCallGraph prepares variable members only
// from the second build on.
bool CCallGraphTable::s_firstOneBuild = true;
bool CCallGraphTable::s_firstCompare = true;
std::uint64_t CCallGraphTable::s_namelessCounter = 0;

namespace {

CCallGraphTable* g_table = nullptr;


bool IsOptionOn(const ZepOption& key) {
    return ProjectManager::Instance().GetOption(key) == "True";
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

// One table for the process, created at first use. It is keyed by node pointers, so it has to be
// emptied before those nodes go.
VarAccessTable& TheVarAccessTable() {
    static VarAccessTable table;
    return table;
}

// Gives 0 for no relation, 1 for kRed alone, 2 for kWrt alone, 3 for both and 4 for any other
// relation. These are labels, not bits, so two of them are joined through MergeAccessKind.
std::int32_t AccessKindOfRelation(std::uint32_t kinds) {
    if (kinds == 0) return 0;
    if ((kinds & kRed) && (kinds & kWrt)) return 3;
    if (kinds & kRed) return 1;
    if (kinds & kWrt) return 2;
    return 4;
}

// Turns each code into bits, joins them with OR and turns the result back: bit 1 is any access, 2
// is kRed, 4 is kWrt. Merging 1 and 2 gives 3 | 5 = 7, so code 3; merging 4 and 1 gives 1 | 3 = 3,
// so code 1. Code 0 leaves the other one unchanged.
std::int32_t MergeAccessKind(std::int32_t a, std::int32_t b) {
    auto bits = [](std::int32_t k) -> int {
        switch (k) {
            case 1:
                return 3;
            case 2:
                return 5;
            case 3:
                return 7;
            case 4:
                return 1;
            default:
                return 0;
        }
    };
    switch (bits(a) | bits(b)) {
        case 1:
            return 4;
        case 3:
            return 1;
        case 5:
            return 2;
        case 7:
            return 3;
        default:
            return 0;
    }
}

// Returns the number of fields and leaves exactly those in the vector; strings already there are
// overwritten, so one vector can serve many lines. The line a,"b,c",d gives a, then b,c, then d.
// An empty line gives no field, and a trailing comma adds no empty one.
int SplitCsvFields(const std::string& line, std::vector<std::string>& fields) {
    std::size_t count = 0;
    auto store = [&](std::string&& field) {
        if (count < fields.size())
            fields[count] = std::move(field);
        else
            fields.push_back(std::move(field));
        ++count;
    };
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        std::string field;
        if (line[i] == '"') {
            // A quote left open runs to the end of the line.
            ++i;
            while (i < n) {
                if (line[i] == '"') {
                    // A doubled quote inside a quoted field is one literal quote, so both
                    // characters are consumed and the field goes on.
                    if (i + 1 < n && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (i < n) ++i;  // the comma after the closing quote
        } else {
            const std::size_t comma = line.find(',', i);
            const std::size_t end = comma == std::string::npos ? n : comma;
            field.assign(line, i, end - i);
            i = comma == std::string::npos ? n : comma + 1;
        }
        store(std::move(field));
    }
    fields.resize(count);
    return static_cast<int>(count);
}

bool IsUndetectedFunctionKind(unsigned kind) {
    // Only the low byte counts: 0x118 is tested as 24 and gives true.
    switch (kind & 0xFF) {
        case 24:
        case 25:
        case 27:
        case 56:
        case 58:
        case 73:
        case 74:
        case 82:
        case 83:
            return true;
        default:
            return false;
    }
}

// ---- table ----

CCallGraphTable::CCallGraphTable() {
    try {
        m_main = std::make_unique<CGraphAttribute>();
        impactGraphs[0] = std::make_unique<CGraphAttribute>();
        m_file = std::make_unique<CGraphAttribute>();
        m_file->keepKeys = 1;
        m_class = std::make_unique<CGraphAttribute>();
        m_build1 = std::make_unique<CGraphAttribute>();
        m_build2 = std::make_unique<CGraphAttribute>();
        m_programSymbols[0] = MakeProgramSymbols(ZPManager::Instance().Analysed());
        m_programSymbols[1] = MakeProgramSymbols(ZPManager::Instance().Comparison());
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CCallGraphTable::CCallGraphTable", __LINE__);
    }
    m_symbols = {m_programSymbols[0].get(), m_programSymbols[1].get()};
    g_table = this;
}

CCallGraphTable::~CCallGraphTable() {
    // Their workers fill into the table's own state.
    DropCallGraphAhead();
    // A std::thread destroyed while still joinable ends the process, so the worker is joined
    // before the members go.
    if (m_fileGraphAhead.joinable()) m_fileGraphAhead.join();
    ClearSameAddressTables();
    expandedEdges.clear();
    m_expansionStore.clear();
    // A table created later may have registered itself since; the shared tables are then left to
    // it.
    if (g_table == this) {
        // The access table names nodes of this table's graphs.
        TheVarAccessTable().clear();
        ClearVariableMemberTables();
        g_table = nullptr;
    }
}

CCallGraphTable* CCallGraphTable::Instance() { return g_table; }

// Null puts the program's own symbols back. The table does not take ownership, so an object passed
// in must live as long as it is in use here.
void CCallGraphTable::SetSymbols(CallGraphSymbols* build1, CallGraphSymbols* build2) {
    m_symbols[0] = build1 ? build1 : m_programSymbols[0].get();
    m_symbols[1] = build2 ? build2 : m_programSymbols[1].get();
}

CallGraphSymbols& CCallGraphTable::Symbols(int build) const { return *m_symbols[build ? 1 : 0]; }

void ResetSameAddressPairTablesForTest();

void CCallGraphTable::ResetProcessStateForTest() {
    ResetSameAddressPairTablesForTest();
    s_tbrData = {};
    s_firstOneBuild = true;
    s_firstCompare = true;
    s_namelessCounter = 0;
    TheVarAccessTable().clear();
    ClearVariableMemberTables();
}

void CCallGraphTable::ReadOptionFlags() {
    compareDisassembly = IsOptionOn(opt::kCompareDisassembly);
    compareSources = IsOptionOn(opt::kCompareSources);
    methodsOnly = IsOptionOn(opt::kMethodsOnly);
    staticsOnly = IsOptionOn(opt::kStaticsOnly);
    publicOnly = IsOptionOn(opt::kPublicsOnly);
}

namespace {

// The flags that choose a fill's nodes, as the options say now.
std::array<bool, 3> NodeOptionFlags() {
    return {IsOptionOn(opt::kMethodsOnly), IsOptionOn(opt::kStaticsOnly), IsOptionOn(opt::kPublicsOnly)};
}

}  // namespace

// ---- one build ----

void CCallGraphTable::RemoveRules(const std::vector<int>& indexes) {
    ZpNodeRelationRule& rules = ZPManager::Instance().NodeRelationRules();
    int removed = 0;
    // Each removal moves the later rules down by one, hence the subtraction; the indexes must be
    // in ascending order. For 2 and 5, rule 2 goes first and the old rule 5 is then removed at 4.
    for (int index : indexes) rules.RemoveRule(static_cast<std::size_t>(index - removed++));
}

namespace {

ZpArray<Zp_CallInf> RecordsOfBuild(CallGraphSymbols& symbols) {
    ZpArray<Zp_CallInf> records = symbols.CallRecords();
    if (records.IsEmpty()) {
        const std::vector<ZpSymNode> functions = symbols.Functions();
        if (functions.size() == 1) {
            // A lone function still shows: its own record gives a self edge.
            const ZpSymNode& f = functions.front();
            Zp_CallInf r{};
            r.kind = f.kind;
            r.from = {f.address, f.space};
            r.to = r.from;
            r.fromNode = r.toNode = f.m_Id;
            records.Add(r);
        }
    }
    return records;
}

// A copy of the rule texts lets a worker merge them without reading the live list, and lets a
// later comparison tell whether the list has changed.
std::vector<std::string> RuleLines() {
    const ZpNodeRelationRule& rules = ZPManager::Instance().NodeRelationRules();
    std::vector<std::string> lines(rules.GetRuleCount());
    for (std::size_t i = 0; i < lines.size(); ++i) rules.GetRule(i, lines[i]);
    return lines;
}

// The nameless nodes' keys of a fill ahead count on from where the
// process's count stood, apart from it until the fill is taken.
thread_local std::uint64_t* t_namelessCounter = nullptr;

}  // namespace

// On the worker of a fill ahead this is that fill's own counter, elsewhere the process-wide one.
// Numbering nameless nodes past this method would let the worker and the main thread write the
// same counter.
std::uint64_t& CCallGraphTable::NamelessCounter() {
    return t_namelessCounter ? *t_namelessCounter : s_namelessCounter;
}

// One early fill: the inputs it was started from and its results. The worker does not write the
// inputs, so FillAheadHolds may compare them while it still runs; this is why namelessStart is
// kept apart from nameless, which the worker advances. The results and filled may be read only
// after the join.
struct CCallGraphTable::FillAhead {
    bool filtered = false;
    CallGraphSymbols* symbols = nullptr;
    std::array<bool, 3> flags{};
    std::vector<std::string> rules;
    std::uint64_t namelessStart = 0;
    std::uint64_t nameless = 0;
    ZpArray<Zp_CallInf> records;
    CGraphAttribute graph;
    std::vector<FoundAccess> accesses;
    bool filled = false;
    std::thread worker;
};

// A rule edited, an option switched or a nameless node numbered since the start makes the fill
// stale, as does text graph mode.
bool CCallGraphTable::FillAheadHolds(const FillAhead& a, bool filtered) const {
    return a.filtered == filtered && a.symbols == &Symbols(0) && a.namelessStart == s_namelessCounter &&
           !textGraphMode && a.flags == NodeOptionFlags() && a.rules == RuleLines();
}

void CCallGraphTable::FillCallGraphAhead(bool filtered) {
    // One started earlier from what is still so is kept.
    if (m_fillAhead && FillAheadHolds(*m_fillAhead, filtered)) return;
    // Waits for the stale worker to run to its end, as there is no way to cancel it.
    DropCallGraphAhead();
    if (textGraphMode) return;
    try {
        auto ahead = std::make_unique<FillAhead>();
        ahead->filtered = filtered;
        ahead->symbols = &Symbols(0);
        ahead->flags = NodeOptionFlags();
        ahead->rules = RuleLines();
        ahead->namelessStart = ahead->nameless = s_namelessCounter;
        FillAhead* a = ahead.get();
        ahead->worker = std::thread([this, a] {
            t_namelessCounter = &a->nameless;
            try {
                a->records = RecordsOfBuild(*a->symbols);
                NodeRelationMessages messages;
                MergeNodeRelations(a->records, 0, a->filtered, false, messages, &a->rules);
                // Faulty rules are reported and taken out by the build itself.
                if (messages.empty()) {
                    FillGraphFromCallInfo(a->records, false, 0, &a->graph, true, &a->accesses);
                    a->filled = true;
                }
            } catch (...) {
                // The build fills the graph itself and meets the failure there.
            }
            t_namelessCounter = nullptr;
        });
        m_fillAhead = std::move(ahead);
    } catch (const std::exception&) {
        // No worker: the build fills the graph itself.
        m_fillAhead.reset();
    }
}

void CCallGraphTable::DropCallGraphAhead() {
    std::unique_ptr<FillAhead> ahead = std::move(m_fillAhead);
    if (ahead && ahead->worker.joinable()) ahead->worker.join();
}

std::unique_ptr<CCallGraphTable::FillAhead> CCallGraphTable::TakeFillAhead(bool filtered) {
    std::unique_ptr<FillAhead> ahead = std::move(m_fillAhead);
    if (!ahead) return nullptr;
    // The join also makes the worker's writes visible here, so filled and the graph can be read
    // below without a lock.
    if (ahead->worker.joinable()) ahead->worker.join();
    // Checked again because the inputs may have changed since the start. The stored fill is gone
    // either way, so each one is used at most once.
    if (!ahead->filled || !FillAheadHolds(*ahead, filtered)) return nullptr;
    return ahead;
}

int CCallGraphTable::BuildCallGraph(bool filtered) {
    CallGraphSymbols& b1 = Symbols(0);
    std::unique_ptr<FillAhead> ahead = TakeFillAhead(filtered);
    PackedCallInf packed;
    if (!ahead && b1.PackedCallRecords(packed) && !packed.empty()) {
        // The records unpacked a piece at a time as the graph grows: the
        // rules' records follow them.
        ZpArray<Zp_CallInf> ruled;
        MergeOneBuildRules(ruled, filtered);
        // Applied before the fill, which reads the symbol kinds this may change.
        b1.ApplyPackedCallInf(packed, ruled);
        for (PendingBuildGraph& p : m_pendingBuild) p = {};
        FillGraphFromCallPieces(
            [&](const CallRecordPiece& piece) {
                packed.ForEachPiece(piece);
                if (ruled.GetSize() > 0) piece(ruled.GetData(), static_cast<std::size_t>(ruled.GetSize()));
            },
            false, 0, m_main.get());
        FinishCallGraph();
        return 0;
    }
    ZpArray<Zp_CallInf> records;
    if (ahead) {
        // Its rules merged without a fault: none to take out.
        records = std::move(ahead->records);
    } else {
        records = RecordsOfBuild(b1);
        MergeOneBuildRules(records, filtered);
    }
    // The fill ahead read the kinds as they were before the calls were applied.
    const bool kindsChanged = b1.ApplyCallInf(records);
    for (PendingBuildGraph& p : m_pendingBuild) p = {};
    // If applying changed a kind, the early graph is dropped, but its records, with the rules'
    // records in them, still serve the full fill below.
    if (ahead && !kindsChanged) {
        // What the whole fill does around its walk of the records.
        ResetSharedFillTables(0);
        m_main->TakeFilledGraph(ahead->graph);
        // Moves the process count past the keys the worker gave out, so that the next nameless
        // node does not get one of them again.
        s_namelessCounter = ahead->nameless;
        // Needs the access table cleared above. The entries name nodes by pointer, so this relies
        // on the graph taken over keeping the same node objects.
        for (const FoundAccess& a : ahead->accesses) RecordAccess(a.variable, a.function, a.kinds, 0);
        AddAliasAccesses(*this, 1);
    } else {
        FillGraphFromCallInfo(records, false, 0, m_main.get());
    }
    FinishCallGraph();
    return 0;
}

// Appends the rules' records, then deletes the rules that drew a message; the message texts go no
// further in a single build.
void CCallGraphTable::MergeOneBuildRules(ZpArray<Zp_CallInf>& records, bool filtered) {
    NodeRelationMessages messages;
    MergeNodeRelations(records, 0, filtered, false, messages);
    std::vector<int> faulty;
    for (const auto& [index, texts] : messages) faulty.push_back(index);
    RemoveRules(faulty);
}

// Excluded nodes leave first, so that the same-address groups are built without them.
void CCallGraphTable::FinishCallGraph() {
    if (TheDeleteNodeList().applied) RemoveExcludedNodes(m_main.get());
    BuildSameAddressGroups();
    if (!s_firstOneBuild) {
        ClearElementTables();
        for (auto& [key, node] : m_main->nodes) PrepareVariableMembers(*this, node.get());
    }
    s_firstOneBuild = false;
}

// Keeps one entry per variable and function, with bit 1 or 2 in builds telling which build has the
// access. A kRed and later a kWrt record of the same pair in build 0 end up as kind1 = 3.
void CCallGraphTable::RecordAccess(CGraphNode* variable, CGraphNode* function, std::uint32_t kinds,
                                   int build) {
    const std::int32_t code = AccessKindOfRelation(kinds);
    const std::uint8_t bit = build == 0 ? 1 : 2;
    auto& list = TheVarAccessTable()[variable];
    for (VarAccessEntry& e : list) {
        if (e.function != function) continue;
        e.builds |= bit;
        std::int32_t& slot = build == 0 ? e.kind1 : e.kind2;
        slot = MergeAccessKind(slot, code);
        return;
    }
    VarAccessEntry e;
    e.function = function;
    e.builds = bit;
    (build == 0 ? e.kind1 : e.kind2) = code;
    list.push_back(e);
}

// Runs before accesses are recorded; otherwise those of the previous fill's nodes would stay
// beside the new ones. The worker's fill skips it, and BuildCallGraph calls it when it takes that
// graph.
void CCallGraphTable::ResetSharedFillTables(int build) {
    s_tbrData[build ? 1 : 0] = Symbols(build).HasAnalysisData();
    ReadOptionFlags();
    TheVarAccessTable().clear();
    ClearVariableMemberTables();
    m_removedNodes.clear();
    m_removedEdges.clear();
    m_removedEdgeRecords.clear();
}

void CCallGraphTable::FillGraphFromCallInfo(ZpArray<Zp_CallInf>& records, bool comparison, int build,
                                            CGraphAttribute* graph, bool ownGraphOnly,
                                            std::vector<FoundAccess>* accesses) {
    FillGraphFromCallPieces(
        [&records](const CallRecordPiece& piece) {
            if (records.GetSize() > 0) piece(records.GetData(), static_cast<std::size_t>(records.GetSize()));
        },
        comparison, build, graph, ownGraphOnly, accesses);
}

// Grows the graph from records handed over in pieces. They must come in record order, since a
// kFunc row opens the function that the rows after it belong to; that state lives outside the
// callback and so carries over from one piece to the next. With ownGraphOnly the shared tables
// stay untouched, and accesses, if given, receives the variable accesses instead.
void CCallGraphTable::FillGraphFromCallPieces(const std::function<void(const CallRecordPiece&)>& pieces,
                                              bool comparison, int build, CGraphAttribute* graph,
                                              bool ownGraphOnly, std::vector<FoundAccess>* accesses) {
    CallGraphSymbols& symbols = Symbols(build);
    graph->Clear();
    if (!ownGraphOnly) ResetSharedFillTables(build);

    // Node kinds are 0 for a function and 1 for a variable in a single build, 2 and 3 in a
    // comparison.
    const std::int32_t functionKind = comparison ? 2 : 0;
    const std::int32_t variableKind = comparison ? 3 : 1;
    auto setSymbol = [build](CGraphNode* n, std::uint64_t id) {
        (build == 0 ? n->symbolId1 : n->symbolId2) = id;
    };
    // A symbol comes back in many records and every question about it is a
    // lookup in the symbol maps: each is asked once per fill.
    struct Answers {
        bool read = false;
        bool makesNode = false;
        NodeSymbol node;
        PlacedNode placed;
        std::optional<std::int32_t> stackSize;
        std::optional<bool> namesFunction;
    };
    std::unordered_map<std::uint64_t, Answers> asked;
    // The reference stays good when more symbols are added, as unordered_map does not move its
    // elements; the loop below holds the source's answers while it looks up the target's.
    auto answers = [&](std::uint64_t id) -> Answers& {
        Answers& a = asked[id];
        if (!a.read) {
            a.read = true;
            a.makesNode = ReadNodeSymbol(build, id, a.node);
        }
        return a;
    };
    auto place = [&](Answers& a) -> CGraphNode* {
        return a.makesNode ? PlaceNode(*graph, a.node, a.node.nameId ? &a.placed : nullptr) : nullptr;
    };
    auto stackSize = [&](Answers& a, std::uint64_t id) {
        if (!a.stackSize) a.stackSize = symbols.StackSize(id);
        return *a.stackSize;
    };
    // The function whose records follow its row: a call its inlined code
    // makes to it is its own recursion, whatever inlined name holds it.
    CGraphNode* function = nullptr;
    std::uint64_t functionStart = 0, functionEnd = 0;
    pieces([&](const Zp_CallInf* rows, std::size_t count) {
        for (const Zp_CallInf& r : std::span(rows, count)) {
            Answers& from = answers(r.fromNode);
            CGraphNode* source = place(from);
            // The from and to of a kFunc row are the function's start and end address. If it makes
            // no node, function becomes null, which switches off the tests for it below.
            if (r.kind == kFunc) {
                function = source;
                functionStart = r.from.address;
                functionEnd = r.to.address;
            }
            if (!source) continue;
            setSymbol(source, r.fromNode);
            source->kind = functionKind;
            source->stackSize = stackSize(from, r.fromNode);
            if (r.kind == kFunc) continue;
            if (r.filterMark & 1) source->flags |= CGraphNode::kMarkSource;

            Answers& to = answers(r.toNode);
            // A function's inlined copy of itself (or its out-of-line copy
            // holding one) is no call of the code: no edge and no recursion.
            if ((r.kind == kCali || r.kind == kCaii) && to.makesNode && to.node.nameId &&
                to.node.nameId == from.node.nameId)
                continue;
            CGraphNode* target = place(to);
            if (!target) continue;
            setSymbol(target, r.toNode);
            if (!to.namesFunction) {
                const ZpSymNode* t = nullptr;
                to.namesFunction = IsMethodSymbol(build, r.toNode) ||
                                   ((t = symbols.SymNode(r.toNode)) && IsFunctionSymbolKind(t->kind));
            }
            if (*to.namesFunction || r.kind == kCall || r.kind == kCalb || r.kind == kCalx) {
                target->kind = functionKind;
            } else {
                target->kind = variableKind;
                target->height = 30;
            }
            if (r.filterMark & 2) target->flags |= CGraphNode::kMarkTarget;
            target->stackSize = stackSize(to, r.toNode);
            graph->addEdge(*source, *target, r.kind, true, build == 0 ? CEdge::kBuild1 : CEdge::kBuild2);
            if (target->IsVariableKind()) {
                if (!ownGraphOnly)
                    RecordAccess(target, source, r.kind, build);
                else if (accesses)
                    accesses->push_back({target, source, r.kind});
            }
            const bool call = r.kind == kCall || r.kind == kCalb || r.kind == kCalx;
            // A call inside the function's code is made from its frame, by its
            // own code or by code inlined into it; one from elsewhere (a rule's)
            // by its caller.
            if (call || r.kind == 0x800) {
                // The range is half open: for 0x100 to 0x140 a call at 0x13C is inside, one at
                // 0x140 is not.
                const bool inside =
                    function && r.from.address >= functionStart && r.from.address < functionEnd;
                // Holds the node whose frame makes the call, the node named as caller, and the
                // callee. If g is inlined into f and calls h there, the entry is f, g, h.
                graph->callSites.insert({inside ? function->key : source->key, source->key, target->key});
            }
            // When g, inlined into f, calls f, the edge from g to f is already there and one from
            // f to itself is added. Making f the source then lets the next test set its self-call
            // flag.
            if (call && function && target == function && source != function) {
                graph->addEdge(*function, *function, r.kind, true,
                               build == 0 ? CEdge::kBuild1 : CEdge::kBuild2);
                source = function;
            }
            if (source == target)
                source->flags |= build == 0 ? CGraphNode::kSelfCall1 : CGraphNode::kSelfCall2;
            // The flag goes on the function itself, not on the clone that calls it.
            if (call && IsCloneCallingItsFunction(*source, *target))
                target->flags |= build == 0 ? CGraphNode::kSelfCall1 : CGraphNode::kSelfCall2;
        }
    });
    // Sorted here, on this thread, before anything looks.
    graph->callSites.Seal();
    if (!ownGraphOnly) AddAliasAccesses(*this, 1);
}

// Appends one record per usable rule. A line holds the source name with two more fields, then the
// target name with two more. An index entered in messages marks a rule that MergeOneBuildRules
// will delete.
void CCallGraphTable::MergeNodeRelations(ZpArray<Zp_CallInf>& records, int build, bool filtered,
                                         bool /*comparison*/, NodeRelationMessages& messages,
                                         const std::vector<std::string>* lines) {
    const ZpNodeRelationRule& rules = ZPManager::Instance().NodeRelationRules();
    int faulty = 0;
    std::vector<std::string> fields;
    const std::size_t count = lines ? lines->size() : rules.GetRuleCount();
    for (std::size_t i = 0; i < count; ++i) {
        std::string line;
        if (lines)
            line = (*lines)[i];
        else if (!rules.GetRule(i, line))
            continue;
        line = Trimmed(line);
        const int index = static_cast<int>(i);
        // Only the first 300 faulty rules are reported (and so removed).
        auto report = [&](const QString& text) {
            // The first 297 faults get the line and a text, the next three only dots, yet those
            // three enter messages too and so are removed as well.
            if (faulty < 297) {
                messages[index].push_back(QStringLiteral("[%1]").arg(QString::fromStdString(line)));
                messages[index].push_back(text);
            } else if (faulty < 300) {
                messages[index].push_back(QStringLiteral("・・・"));
            } else {
                return;
            }
            ++faulty;
        };
        const int n = SplitCsvFields(line, fields);
        // Four fields are the least that reach the target name at index 3; the two after it may be
        // missing and then read as empty.
        if (n < 4) {
            report(LoadTermString(5));
            continue;
        }
        auto field = [&](int k) { return k < n ? fields[k] : std::string(); };
        const std::string sourceName = field(0), targetName = field(3);
        if (sourceName.empty() || targetName.empty()) {
            // Even an empty text creates the entry for this index, so the rule is removed like a
            // faulty one, without counting toward the 300.
            messages[index].push_back(QString());
            continue;
        }
        ZpSymNode source, target;
        // An end that cannot be resolved skips the rule. With filtered set this happens without a
        // report, so the rule stays in the list for later builds.
        if (ResolveRelationEnd(sourceName, field(1), field(2), source, build == 1, 0) != 0) {
            if (!filtered) report(LoadTermString(8).replace(QStringLiteral("%s"), QStringLiteral("from")));
            continue;
        }
        if (ResolveRelationEnd(targetName, field(4), field(5), target, build == 1, 1) != 0) {
            if (!filtered) report(LoadTermString(8).replace(QStringLiteral("%s"), QStringLiteral("to")));
            continue;
        }
        if (!IsFunctionSymbolKind(source.kind) && source.kind != 57 && source.kind != 58) {
            if (!filtered) report(LoadTermString(9));
            continue;
        }
        Zp_CallInf r{};
        // The target alone decides the kind: kCall for a function kind or one of the two extra
        // kinds, kRef for the rest.
        r.kind = (IsFunctionSymbolKind(target.kind) || target.kind == 57 || target.kind == 58) ? kCall : kRef;
        r.from = {source.address, source.space};
        r.fromNode = source.m_Id;
        r.to = {target.address, target.space};
        r.toNode = target.m_Id;
        records.Add(r);
    }
}

void CCallGraphTable::TellLayoutStarts() {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{1, 10},
                                                       ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
}

int CCallGraphTable::RunLayout(std::uint64_t key, QObject* view, CGraphAttribute* graph, bool firstLayout) {
    TellLayoutStarts();
    const int result = hooks.startLayout ? hooks.startLayout(key, graph, view, 1225u) : -1;
    // The frame is told only when the hook returned 0, this is not the first layout and the graph
    // has more than 100 edges; exactly 100 is not enough.
    if (result == 0 && !firstLayout && CountGraphEdges(*graph) > 100)
        SendZepMessage(hooks.frame, ZEP_WM_FRAME_LAYOUT_BEGIN);
    return result;
}

int CCallGraphTable::BuildAndLayout(std::uint64_t key, QObject* view, CGraphAttribute* graph, bool filtered,
                                    bool firstLayout) {
    // The build fills the table's main graph, whichever graph is then passed to the layout. It has
    // to finish first, because it clears and replaces the nodes.
    BuildCallGraph(filtered);
    return RunLayout(key, view, graph, firstLayout);
}

int CCallGraphTable::BuildCompareAndLayout(std::uint64_t key, QObject* view, CGraphAttribute* graph,
                                           bool filtered, bool firstLayout) {
    BuildCompareCallGraph(filtered);
    return RunLayout(key, view, graph, firstLayout);
}
