// The store of every graph model of the GUI and the building of the call
// graph from the call records of one build or of two compared builds. The
// main frame owns the one table; views keep pointers to it and its graphs.
#pragma once

#include "callgraph/layout_session.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "callgraph/graph_model.h"
#include "callgraph/name_text_gate.h"
#include "mpu.h"

class CallGraphSymbols;
class QObject;
struct LayoutSession;
struct HeldLayoutReplies;

// Rule index -> the texts that report it.
using NodeRelationMessages = std::map<int, std::vector<QString>>;

// Member key -> class name id, one sorted array: an entry for every node of
// the call graph, added in key order by the class build, where a tree entry
// and malloc's chunk cost four times the pair.
class MemberClassMap {
public:
    using value_type = std::pair<std::uint64_t, std::uint64_t>;
    using const_iterator = const value_type*;

    const_iterator begin() const { return m_items.data(); }
    const_iterator end() const { return m_items.data() + m_items.size(); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    // Room for n entries in all, so that a build of known size never doubles.
    void reserve(std::size_t n) { m_items.reserve(n); }

    const_iterator find(std::uint64_t member) const {
        const_iterator at = LowerBound(member);
        return at != end() && at->first == member ? at : end();
    }
    std::uint64_t at(std::uint64_t member) const {
        const_iterator it = find(member);
        if (it == end()) throw std::out_of_range("MemberClassMap::at");
        return it->second;
    }
    // The entry of member, added with class 0 when missing.
    std::uint64_t& operator[](std::uint64_t member) {
        if (m_items.empty() || m_items.back().first < member) return m_items.emplace_back(member, 0).second;
        const auto at = m_items.begin() + (LowerBound(member) - begin());
        if (at != m_items.end() && at->first == member) return at->second;
        return m_items.insert(at, value_type(member, 0))->second;
    }

private:
    const_iterator LowerBound(std::uint64_t member) const {
        return std::lower_bound(begin(), end(), member,
                                [](const value_type& e, std::uint64_t k) { return e.first < k; });
    }
    std::vector<value_type> m_items;
};

// One function's access to one variable node.
struct VarAccessEntry {
    CGraphNode* function = nullptr;
    std::uint8_t builds = 0;  // 1 build 1, 2 build 2
    std::int32_t kind1 = 0;   // 0 none, 1 read, 2 write, 3 both, 4 other
    std::int32_t kind2 = 0;
};
// Variable node -> the functions that access it, at most one entry each.
using VarAccessTable = std::unordered_map<const CGraphNode*, std::vector<VarAccessEntry>>;
VarAccessTable& TheVarAccessTable();

// Access code of a relation kind, and the merge of two codes.
std::int32_t AccessKindOfRelation(std::uint32_t kinds);
std::int32_t MergeAccessKind(std::int32_t a, std::int32_t b);

// Splits one rule line into its fields; the count of fields.
int SplitCsvFields(const std::string& line, std::vector<std::string>& fields);

// True for the undetected function kinds (low byte of the code).
bool IsUndetectedFunctionKind(unsigned kind);

// A build-1 function with its build-2 namesake and the same-address groups
// that hold each.
struct SameAddressPairRecord {
    std::optional<ZpSymNode> symbol1, symbol2;
    bool differs = false;
    std::optional<ZpSymNode> group1, group2;
};
using SameAddressPairTable = std::map<std::uint64_t, SameAddressPairRecord>;  // by build-1 name id
const SameAddressPairTable& GetSameAddressPairTable();
bool IsInChangedSameAddressGroup(std::uint64_t nameId);
bool IsSameAddressGroupSplit(std::uint64_t nameId);
void RebuildSameAddressPairTables();

// One side of a pair of related classes (files): the relations from the
// other side to this side's members, by target kind and build.
struct PairRelationSide {
    std::uint64_t key = 0;
    std::uint64_t nameId = 0;
    std::uint8_t symbolKind = 0;
    std::int32_t functions1 = 0;
    std::int32_t functions2 = 0;
    std::int32_t variables1 = 0;
    std::int32_t variables2 = 0;
};
struct PairRelationRecord {
    PairRelationSide first, second;
};

// A clone's call of the function gcc split it from (f.part.0 calling f): in
// the source the function calls itself. The head's call of its own clone
// (f calling f.part.0) is no such call.
bool IsCloneCallingItsFunction(const CGraphNode& caller, const CGraphNode& callee);

class CCallGraphTable {
public:
    CCallGraphTable();
    CCallGraphTable(const CCallGraphTable&) = delete;
    CCallGraphTable& operator=(const CCallGraphTable&) = delete;
    ~CCallGraphTable();

    // The table the frame made; null when there is none.
    static CCallGraphTable* Instance();

    // The symbol library of each build: the program objects unless a caller
    // puts its own in their place (not owned; null restores the programs).
    void SetSymbols(CallGraphSymbols* build1, CallGraphSymbols* build2);
    CallGraphSymbols& Symbols(int build) const;

    // Source-difference flag of a function pair: 1 different, -1 unknown.
    int GetDiffFlag(std::uint64_t id1, std::uint64_t id2) const;

    // What other units of the graph do inside a build; each may be empty.
    struct Hooks {
        // Starts the layout of a graph; 0 when it started.
        std::function<int(std::uint64_t key, CGraphAttribute* graph, QObject* view, unsigned reply)>
            startLayout;
        // The frame window that opens the layout progress dialog.
        QObject* frame = nullptr;
    };
    Hooks hooks;
    // Report pictures drawn beside the open read the nodes' names; the
    // variable access build adds array elements' names.
    NameTextGate nameTexts;

    // ---- graphs ----
    CGraphAttribute* MainGraph() const { return m_main.get(); }
    // Each build's graph alone is filled when first asked for: only the
    // impact walks read them.
    CGraphAttribute* Build1Graph() { return BuildGraph(0); }
    CGraphAttribute* Build2Graph() { return BuildGraph(1); }
    CGraphAttribute* FileGraph() const { return m_file.get(); }
    CGraphAttribute* ClassGraph() const { return m_class.get(); }
    using GraphMap = std::map<std::uint64_t, std::unique_ptr<CGraphAttribute>>;
    // The per-class and per-file graphs are shared: a view may still show
    // one after a rebuild has dropped it from the registry.
    using SharedGraphMap = std::map<std::uint64_t, std::shared_ptr<CGraphAttribute>>;
    GraphMap impactGraphs;  // view key -> graph; key 0 made with the table
    SharedGraphMap perFileGraphs;
    GraphMap fileImpactGraphs;
    GraphMap perFileImpactGraphs;
    SharedGraphMap perClassGraphs;
    GraphMap classImpactGraphs;
    GraphMap perClassImpactGraphs;
    std::map<std::uint64_t, QObject*> keyToView;
    // Relations between the classes (files) of the last class (file) build.
    std::vector<PairRelationRecord> classRelations;
    std::vector<PairRelationRecord> fileRelations;
    MemberClassMap memberToClass;
    // The main graph's edges with same-address groups expanded (not owned).
    std::map<std::uint64_t, CEdges*> expandedEdges;

    // ---- option flags, re-read at every fill ----
    bool compareDisassembly = false;
    bool compareSources = false;
    bool methodsOnly = false;
    bool staticsOnly = false;
    bool publicOnly = false;
    void ReadOptionFlags();

    // ---- one build ----
    int BuildCallGraph(bool filtered);
    // ownGraphOnly fills the graph and leaves the tables the main graph
    // shares (variable accesses, removed nodes, option flags) as they are.
    // The variable accesses an ownGraphOnly fill found, in the order a whole
    // fill records them.
    struct FoundAccess {
        CGraphNode* variable;
        CGraphNode* function;
        std::uint32_t kinds;
    };
    void FillGraphFromCallInfo(ZpArray<Zp_CallInf>& records, bool comparison, int build,
                               CGraphAttribute* graph, bool ownGraphOnly = false,
                               std::vector<FoundAccess>* accesses = nullptr);
    // The same for records met a piece at a time: `pieces` hands each piece
    // in order to the function it is given.
    using CallRecordPiece = std::function<void(const Zp_CallInf* rows, std::size_t count)>;
    void FillGraphFromCallPieces(const std::function<void(const CallRecordPiece&)>& pieces, bool comparison,
                                 int build, CGraphAttribute* graph, bool ownGraphOnly = false,
                                 std::vector<FoundAccess>* accesses = nullptr);
    // Starts the main graph's fill from build 1's records on a worker, into
    // a graph of its own: the next BuildCallGraph with the same filter takes
    // it where the rules, the option flags and the symbols' kinds are as the
    // worker saw them, and fills the graph itself otherwise. Nothing the
    // other views read is written until then. A fill started before from
    // the same rules, flags and filter is kept.
    void FillCallGraphAhead(bool filtered);
    // Waits for a fill ahead that no build took and forgets it.
    void DropCallGraphAhead();
    // The rules' lines given, else the program manager's rules.
    void MergeNodeRelations(ZpArray<Zp_CallInf>& records, int build, bool filtered, bool comparison,
                            NodeRelationMessages& messages, const std::vector<std::string>* lines = nullptr);
    int BuildAndLayout(std::uint64_t key, QObject* view, CGraphAttribute* graph, bool filtered,
                       bool firstLayout);
    int BuildCompareAndLayout(std::uint64_t key, QObject* view, CGraphAttribute* graph, bool filtered,
                              bool firstLayout);

    // ---- two builds ----
    int BuildCompareCallGraph(bool filtered);
    int CompareBuilds(ZpArray<Zp_CallInf>& records1, ZpArray<Zp_CallInf>& records2);
    void MarkDetectionChange(CGraphNode* node);
    // Selector 385 main graph, 403 impact graph of the view key, 440 every
    // per-file graph, 522 every per-file impact graph.
    void RefreshNodeKinds(int selector, std::uint64_t viewKey);
    void RecheckFunctionKinds(CGraphAttribute* graph);

    // ---- symbols into nodes (build 0 or 1) ----
    // False when a node was made or found; true when the symbol is skipped
    // (unknown to the build, or left out by the methods, statics or public filter).
    bool GetNodeForSymbol(int build, std::uint64_t symbolId, CGraphNode*& out, CGraphAttribute* graph);
    // The two halves of it. What a symbol gives its node; false where the
    // symbol makes none.
    struct NodeSymbol {
        std::uint64_t nameId = 0;
        std::int32_t size = 0;
    };
    bool ReadNodeSymbol(int build, std::uint64_t symbolId, NodeSymbol& out);
    // What placing a named symbol found, for its next placing in the same
    // fill of the same graph.
    struct PlacedNode {
        CGraphNode* node = nullptr;
        int nameLength = -1;
    };
    // The symbol's node, made or counted once more (a nameless symbol gets
    // one of its own); null when it cannot be made.
    CGraphNode* PlaceNode(CGraphAttribute& graph, const NodeSymbol& symbol, PlacedNode* placed);
    // In text-graph mode the attribute of the id's definition, else the symbol's size.
    std::uint64_t GetSymbolSize(int build, std::uint64_t symbolId);
    static std::int32_t NodeBoxWidth(const QString& name, std::int32_t refCount) {
        return ::NodeBoxWidth(refCount, static_cast<int>(name.size()));
    }
    bool IsMethodSymbol(int build, std::uint64_t symbolId);
    // Whether the node stands for an array variable; outFlag is set in comparison
    // mode when build 2 made an array of what build 1 kept as a plain composite.
    bool IsArrayNode(const CGraphNode& node, bool& outFlag);
    bool IsSameCode(std::uint64_t id1, std::uint64_t id2);
    bool IsSameSymbol(std::uint64_t id1, std::uint64_t id2);
    bool IsSameSource(std::uint64_t id1, std::uint64_t id2);

    // ---- text graphs (slot 0 beside build 1, slot 1 beside build 2) ----
    struct TextGraphDefinition {
        QString name;
        std::int64_t attribute = 0;
    };
    struct TextGraphSlot {
        std::map<std::uint64_t, TextGraphDefinition> definitions;
        std::map<QString, std::uint64_t> names;
        ZpArray<Zp_CallInf> records;
    };
    // Node sizes come from the definitions' attributes while it is on.
    bool textGraphMode = false;
    std::array<TextGraphSlot, 2> textGraphSlots;
    // Adds the file's definitions and relations to the slot; a file that
    // cannot be opened adds nothing. The slot's records either way.
    ZpArray<Zp_CallInf>& ImportTextGraph(int slot, const QString& path);
    // 0, or -1 for a line without a comma.
    int ParseTextGraphDefine(int slot, const QString& line);
    int ParseTextGraphCall(int slot, const QString& line);
    int AddTextGraphDefinition(int slot, std::uint64_t id, const QString& name, std::int64_t attribute);
    // 0 appended, 255 the from id undefined, 254 the to id undefined.
    int AddTextGraphCall(int slot, std::uint32_t kinds, std::uint64_t from, std::uint64_t to);
    // The result of exeVQProcess (reply 1225 for one file, 1227 for two).
    int ImportAndLayoutTextGraph(std::uint64_t key, const QString& path, QObject* view, CGraphAttribute* graph);
    int ImportAndCompareTextGraphs(std::uint64_t key, const QString& first, const QString& second, QObject* view,
                                   CGraphAttribute* graph);

    // ---- same-address groups and TBR marks ----
    bool BuildSameAddressGroups();
    bool AddSameAddressMembers(CGraphNode* group);
    void AddSourceSameAddressMembers(int build, const ZpSymNode* group, CGraphNode* groupNode, int side);
    std::vector<ZpSymNode> GetSameAddressFunctions(int build, const ZpSymNode* group);
    CGraphNode* AddSameAddressMemberNode(const ZpSymNode* r1, const ZpSymNode* r2);
    using GroupPair = std::pair<CGraphNode*, CGraphNode*>;
    const std::vector<CGraphNode*>* FindSameAddressVector(const CGraphNode* group) const;
    const GroupPair* FindSameAddressPair(std::uint64_t memberNameId) const;
    CGraphNode* GetSameAddressPairSide(std::uint64_t memberNameId, bool build1) const;
    CGraphNode* FindSameAddressLeader(std::uint64_t sourceMemberKey) const;
    const std::vector<CGraphNode*>* FindSameAddressMembers(std::uint64_t groupNameId) const;
    const GroupPair* FindSymbolPair(std::uint64_t memberNameId) const;
    const std::vector<CGraphNode*>* FindSourceMembers(const CGraphNode* group) const;
    bool HasSameAddressMembers() const { return !m_memberKeys.empty(); }
    bool IsSameAddressMember(std::uint64_t key) const { return m_memberKeys.count(key) != 0; }
    // Bit 0: the function sets the TBR (has targets), bit 1: called through it.
    int GetTBRMarks(std::uint64_t symbolId, int build, std::vector<ZpSymNode>& linked);
    // 0 no marks, 1 marks, 2 marks that differ between the builds.
    int GetTBRLabel(const CGraphNode& node, QString& text, bool withChangeMarks);
    bool IsRelatedInBuilds(const CGraphNode& node, const CGraphNode& other);
    bool IsTBROff() const { return !s_tbrData[0] && !s_tbrData[1]; }

    // ---- whole-graph operations ----
    // The target becomes a copy of the source's nodes and relations: edges
    // without bends, flag bytes 0, links as the additions make them.
    void CopyGraphInto(const CGraphAttribute& source, CGraphAttribute& target);
    // Recounts the graph's counters by symbol kind and build; nothing for none.
    void UpdateGraphCounts(CGraphAttribute* graph);

    // ---- preparation ----
    void RemoveExcludedNodes(CGraphAttribute* graph);
    // 0 resolved, 3 not.
    int ResolveRelationEnd(const std::string& name, const std::string& file1, const std::string& file2,
                           ZpSymNode& out, bool build2, int endFlag);
    bool ExpandSameAddressEdges();

    // ---- layout exchanges with vq ----
    // 0 laid out or under way, -1 no node, -2 no memory or worker, -3 the
    // view already lays out this key. The reply carries the exchange's id in
    // lParam: 0 the graph has no node, the reply message when laid out, 1228
    // (wParam 0 no node, 1 no worker, 2 the exchange failed) otherwise.
    int exeVQProcess(std::uint64_t key, CGraphAttribute* graph, QObject* view, unsigned replyMessage);
    // -1 no node, 1 has edges (nothing done), 0 placed in rows.
    int LayoutEdgelessGraph(CGraphAttribute* graph);
    // Ends every exchange of the view; returns once no worker touches their graphs.
    void ForceExitLayout(QObject* view);
    // The same for every exchange that lays out the graph, whichever view asked.
    void ForceExitLayoutOfGraph(const CGraphAttribute* graph);
    // The view handled its reply (or gives up): the exchange of the key goes.
    void RemoveLayoutRequest(QObject* view, std::uint64_t key);
    // Exchanges the view starts from here on keep their output and replies
    // back until ReleaseLayoutReplies sends them in their order: a layout
    // started before its view has been told of the project. Ending the
    // view's exchanges (ForceExitLayout) sends the output and drops the replies.
    void HoldLayoutReplies(QObject* view);
    // The frame's progress told that a layout starts, as RunLayout tells it.
    static void TellLayoutStarts();
    void ReleaseLayoutReplies(QObject* view);
    // The key of the view's exchange with this id, for a reply's lParam;
    // false for an exchange that is gone (a late reply is ignored).
    bool FindLayoutRequest(QObject* view, std::intptr_t exchangeId, std::uint64_t* key = nullptr) const;
    // A reply came: its exchange goes. False for the late reply of an
    // exchange that is gone, which must leave a later one of the key alone;
    // true for a reply without an exchange id.
    bool EndRepliedLayoutRequest(QObject* view, std::intptr_t exchangeId);
    std::size_t LayoutRequestCount() const { return m_exchanges.size(); }
    // -4 without graph or view; else the result of exeVQProcess.
    int Layout_Impact(std::uint64_t key, bool firstLayout, bool fileImpact);
    int RetryImpactLayout(std::uint64_t key);
    void ShowLayoutProgress();
    void CloseLayoutProgress();
    // How workers run vq (tests shorten the waits).
    callgraph::LayoutExchangeSettings layoutSettings;

    // ---- layout files (one layout image each); 0 done, -1 failed ----
    // The main graph when none is given. A failed write keeps the old file.
    // -1 when not written; `failure` then holds the reason, where there is one.
    int Save(const QString& path, CGraphAttribute* graph = nullptr, std::exception_ptr* failure = nullptr);
    // Reads a whole, well-formed image into the graph and tells the view
    // (1227); a short or inconsistent file changes nothing and tells no one.
    int Load(const QString& path, QObject* view, CGraphAttribute* graph = nullptr);
    // Into the given graph, else the (file) impact graph of the key, made for
    // a new key; the view registered for the key is told.
    int Load_Impact_Common(std::uint64_t key, const QString& path, CGraphAttribute* graph, bool fileImpact);
    // Starts reading, checking and decoding the file on a worker; the next
    // load of the same path takes what it read if the file has not changed
    // since, and reads it itself otherwise. Nothing is logged or applied
    // until that load.
    void ReadLayoutAhead(const QString& path);
    // Waits for a read ahead that no load took and forgets it.
    void DropLayoutAhead();

    // ---- class and file graphs ----
    void BuildClassGraph();
    // Takes the file graph built ahead where one was started, else builds it.
    void BuildFileGraph();
    // A file graph build that a queued request will ask for: once wanted, the
    // next start runs it on a worker (beside the class graph's build, which
    // reads the same main graph), and the next BuildFileGraph waits for it.
    // The main graph must not change in between.
    void WantFileGraphAhead() { m_fileGraphWanted = true; }
    void StartFileGraphAhead();
    using KeyPair = std::pair<std::uint64_t, std::uint64_t>;
    void BuildClassPairImpactGraph(std::uint64_t key, KeyPair nameIds, KeyPair classKeys);
    void BuildFilePairImpactGraph(std::uint64_t key, KeyPair nameIds, KeyPair fileNumbers);
    void AddClassMember(CGraphNode* member, CGraphAttribute* classGraph, std::uint64_t key);
    CGraphNode* AddFileMember(CGraphNode* member, CGraphAttribute* fileGraph, std::uint64_t key);
    int addClassEdge(CGraphAttribute* classGraph, bool noCreate, std::uint64_t key, KeyPair pair);
    int addFileEdge(CGraphAttribute* fileGraph, bool noCreate, std::uint64_t key, KeyPair pair);
    // Bits 44-59 of a name id.
    static std::uint16_t FileNumberOf(std::uint64_t nameId) {
        return static_cast<std::uint16_t>((nameId >> 44) & 0xFFFF);
    }

    // ---- registries of impact, per-class and per-file graphs; none only
    // when memory runs out (or for key 0 where the getter says so) ----
    CGraphAttribute* getGraphAttributeImpact(std::uint64_t key);
    CGraphAttribute* getGraphAttributeNodeInClass(std::uint64_t classNameId);
    CGraphAttribute* getGraphAttributeNodeInClassImpact(std::uint64_t keyPlusClass, bool noCreate);
    CGraphAttribute* getGraphAttributeClassImpact(std::uint64_t key);
    CGraphAttribute* getGraphAttributeNodeInFile(std::uint64_t fileNumber);
    CGraphAttribute* getGraphAttributeNodeInFileImpact(std::uint64_t keyPlusFile);
    CGraphAttribute* getGraphAttributeFileImpact(std::uint64_t key);
    // A share of a per-class (per-file) graph that outlives its rebuild.
    std::shared_ptr<CGraphAttribute> ShareGraphOfClass(std::uint64_t classNameId);
    std::shared_ptr<CGraphAttribute> ShareGraphOfFile(std::uint64_t fileNumber);
    QObject* FindImpactView(std::uint64_t key) const;
    // Both wait until no layout exchange of the key's view uses a graph.
    void ResetImpactGraph(std::uint64_t key);
    void ReleaseImpactGraph(std::uint64_t key);
    void AddImpactNode(std::uint64_t key, const CGraphNode* node, std::int32_t level);
    // The main graph's call sites among the nodes the impact graph of key
    // holds, so that its chains cost their steps as the main graph's do.
    void AddImpactCallSites(std::uint64_t key);
    void AddImpactPair(std::uint64_t key, const CGraphNode* source, const CGraphNode* target, std::int32_t level,
                       std::uint8_t bits);

    // ---- variable access data ----
    int BuildVarAccessData(bool comparison);
    void AddVariableMemberNodes(CGraphNode* node, bool withStatic);
    void MakeArrayElementNodes(CGraphNode* node, const std::vector<CGraphNode*>& functions, std::uint64_t address1,
                               std::uint64_t address2);
    void CollectVariableMemberAccess(CGraphNode* node, const std::vector<CGraphNode*>& functions,
                                     std::uint64_t address1, std::uint64_t address2, int level, bool withStatic);
    // One access of a function to a variable (build 0 or 1) into the access table.
    void RecordAccess(CGraphNode* variable, CGraphNode* function, std::uint32_t kinds, int build);

    // Process-wide state of the builders, as at start-up (tests).
    static void ResetProcessStateForTest();

private:
    // The rules' records added to a single build's, the faulty rules taken out.
    void MergeOneBuildRules(ZpArray<Zp_CallInf>& records, bool filtered);
    // What a build does after its fill: the excluded nodes out, the groups and members made.
    void FinishCallGraph();
    void ClearSameAddressTables();
    bool DecideSame(const CGraphNode* node, std::uint64_t s1, std::uint64_t s2);
    bool DecideVariableSame(const CGraphNode* node, std::uint64_t s1, std::uint64_t s2,
                            std::uint64_t otherSize);
    void RemoveRules(const std::vector<int>& indexes);
    int RunLayout(std::uint64_t key, QObject* view, CGraphAttribute* graph, bool firstLayout);
    int LoadInto(const QString& path, CGraphAttribute* graph, const char* func);
    struct LayoutAhead;
    std::shared_ptr<LayoutAhead> m_layoutAhead;
    void FillFileGraph();
    bool m_fileGraphWanted = false;
    std::thread m_fileGraphAhead;
    struct FillAhead;
    std::unique_ptr<FillAhead> m_fillAhead;
    // The fill ahead for this filter, waited for; null where there is none
    // or it cannot be used.
    std::unique_ptr<FillAhead> TakeFillAhead(bool filtered);
    // Whether the fill was started for this filter from what is still so.
    bool FillAheadHolds(const FillAhead& ahead, bool filtered) const;
    // The tables the main graph shares, emptied before a fill of build's
    // records into it.
    void ResetSharedFillTables(int build);

    std::unique_ptr<CGraphAttribute> m_main, m_file, m_class, m_build1, m_build2;
    // What a build's own graph is filled from when first asked for: its call
    // records and the first key of its nameless nodes.
    struct PendingBuildGraph {
        bool pending = false;
        ZpArray<Zp_CallInf> records;
        std::uint64_t namelessStart = 0;
    };
    PendingBuildGraph m_pendingBuild[2];
    CGraphAttribute* BuildGraph(int build);
    std::uint64_t CountNamelessNodes(const ZpArray<Zp_CallInf>& records, int build);
    std::multimap<QObject*, std::shared_ptr<LayoutSession>> m_exchanges;
    std::intptr_t m_nextExchangeId = 1;
    QObject* m_heldView = nullptr;
    std::shared_ptr<HeldLayoutReplies> m_held;
    // Ends the running exchanges first when the table goes: their workers
    // write into the table's graphs.
    struct ExchangeEnder {
        CCallGraphTable* table;
        ~ExchangeEnder();
    } m_exchangeEnder{this};
    std::array<std::unique_ptr<CallGraphSymbols>, 2> m_programSymbols;
    std::array<CallGraphSymbols*, 2> m_symbols{};

    // Nodes that exclusion took out of a graph: the access table filled
    // before may still name them, so they live until the next fill.
    std::vector<std::unique_ptr<CGraphNode>> m_removedNodes;
    std::vector<std::unique_ptr<CEdges>> m_removedEdges;
    std::vector<std::unique_ptr<CEdge>> m_removedEdgeRecords;

    // Same-address tables, refilled after every build of the main graph.
    std::multiset<std::uint64_t> m_memberKeys;
    std::map<std::uint64_t, std::vector<CGraphNode*>> m_groupMembers;   // by group node key
    std::map<std::uint64_t, std::vector<CGraphNode*>> m_sourceMembers;  // by group node key
    std::map<std::uint64_t, GroupPair> m_groupPairs;
    std::map<std::uint64_t, GroupPair> m_inlinePairs;
    std::map<std::uint64_t, CGraphNode*> m_leaders;
    std::map<std::uint64_t, std::vector<CGraphNode*>> m_sourceMembersByName;
    std::map<std::uint64_t, std::unique_ptr<CEdges>> m_expansionStore;

    static std::array<bool, 2> s_tbrData;
    static bool s_firstOneBuild;
    static bool s_firstCompare;
    static std::uint64_t s_namelessCounter;
    // The count the nameless nodes of this thread's fill take their keys from.
    static std::uint64_t& NamelessCounter();
};
