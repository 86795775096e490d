// The enumeration of call chains to or from one node of a graph: every chain
// of callers that leads to it, or every chain of callees that starts at it,
// as rows in pre-order. No widgets here: rows go to a sink (the view's
// tree-lists, or a recording one in the tests), the questions and the
// output line go through callbacks.
#pragma once

#include "views/call_stack/call_stack_path_set.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CGraphNode;
struct ZpSymNode;

// Mark word bits of a row.
enum : std::uint16_t {
    kChainMarkReference = 0x0001,  // reference-only link; other access of a function
    kChainMarkRead = 0x0008,
    kChainMarkWrite = 0x0010,
    kChainMarkReadWrite = 0x0020,
    kChainMarkRelated = 0x0040,
};

// Run results of the worker.
enum : int {
    kChainGoOn = 1,
    kChainCancelled = 2,
    kChainStopped = 3,  // the ten-million question was answered Cancel
    kChainCut = 4,      // the visit bound was reached: the rows so far stand
    kChainNoStorage = -1,
};

// Where the rows go. Tree 0 is the first tree, 1 the second (member) tree;
// item 0 is the tree root.
class ChainSink {
public:
    virtual ~ChainSink() = default;
    // The new item, 0 when the store is full.
    virtual std::uint32_t Insert(int tree, std::uint32_t parent, const CGraphNode* node) = 0;
    virtual void OrMark(int tree, std::uint32_t item, std::uint16_t mark) = 0;
    // A row of a function or variable, with 0 build 1, 1 build 2 only, 2 both.
    virtual void CountRow(int /*tree*/, const CGraphNode& /*node*/, int /*buildSelector*/) {}
    virtual bool HasChild(int tree, std::uint32_t item) const = 0;
    // The member tree drops the rows below a union and opens accessed members.
    virtual void Delete(int /*tree*/, std::uint32_t /*item*/) {}
    virtual void ExpandFirstChild(int /*tree*/, std::uint32_t /*item*/) {}
};

// The TBR links of a symbol in one build (0 or 1).
class LinkedSymbolSource {
public:
    virtual ~LinkedSymbolSource() = default;
    virtual std::vector<const ZpSymNode*> Linked(int build, std::uint64_t symbol) = 0;
    virtual bool HasEntry(int build, std::uint64_t symbol) = 0;
    virtual bool TbrOff() = 0;
    // The program objects of the two builds.
    static LinkedSymbolSource& Programs();
};

// The synthetic nodes of TBR rows (kinds 20 to 22) that tree items point
// at: they live as long as the program. Keyed by the project generation too
// (ProjectOpenGeneration), since the keys are name ids of one project.
const CGraphNode* TbrRowNode(int kind, std::uint64_t key, std::uint64_t symbol1, std::uint64_t symbol2);
const CGraphNode* TbrMarkerNode(int kind);

struct ChainWalkSettings {
    int callerLimit = -1;  // negative: no limit
    int calleeLimit = -1;
    std::set<std::uint64_t> filter;  // graph keys that end a chain
    std::uint8_t filterDirection = 0;  // 0 callees, 1 callers
    bool comparison = false;
    // The visit at which the ten-million question comes.
    std::uint64_t tenMillion = 10'000'001;
    // Visits of one direction after which the walk stops with what it has
    // (0: none). Counting and listing stop at the same row unless
    // `countBound` gives the count its own.
    std::uint64_t visitBound = 0;
    std::uint64_t countBound = 0;
};

// The member tree of a variable root (second tree): built by the member
// access check, placed by BuildMemberTree.
class ChainWalk;
class MemberTreeSource {
public:
    virtual ~MemberTreeSource() = default;
    // Counting run at the root of the second tree: fills the container.
    virtual void Check(CGraphNode* root) = 0;
    virtual bool Empty() const = 0;
    // Listing run: the member rows under `rootItem` and the accessing functions
    // under them; 1 or a traversal result.
    virtual int Build(ChainWalk& walk, std::uint32_t rootItem, CGraphNode* root, int depth) = 0;
};

class ChainWalk {
public:
    ChainWalk(ChainSink& sink, ChainWalkSettings settings);

    // Polled once per visited node.
    std::function<bool()> cancelled;
    // The ten-million question; true for OK.
    std::function<bool(const QString& text)> ask;
    // The output pane line at level 2.
    std::function<void(const QString& text)> output;
    // IsRelatedInBuilds of (caller, callee).
    std::function<bool(const CGraphNode& caller, const CGraphNode& callee)> related;
    // The access kind of a caller that uses the variable root directly.
    std::function<int(const CGraphNode& caller, const CGraphNode& variable)> accessKind;
    // Between the caller and the callee count.
    std::function<void()> calleesNext;
    LinkedSymbolSource* linked = nullptr;
    MemberTreeSource* members = nullptr;

    // The worker's passes from the root. Counting: callers into both trees,
    // then callees. Listing: callers (first tree, then the member tree) or callees.
    int Count(CGraphNode* root);
    int ListCallerRows(CGraphNode* root);
    int ListCalleeRows(CGraphNode* root);

    int ListCallees(std::uint32_t parent, const CGraphNode* parentNode, CGraphNode* node, int depth, bool stop,
                    std::uint16_t mark);
    int ListCallers(int tree, std::uint32_t parent, const CGraphNode* parentNode, CGraphNode* node, int depth,
                    bool stop, std::uint16_t mark, int access, int memberLimit);

    // Starts a run: counters and deepest levels back to their start values.
    void Reset();
    static std::uint16_t RootMark(const CGraphNode& root);

    bool counting = false;
    bool tenMillionAnswered = false;
    // The last run stopped at the visit bound in that direction.
    bool callersCut = false;
    bool calleesCut = false;
    bool rootIsVariable = false;
    std::uint64_t callerVisits = 0;
    std::uint64_t calleeVisits = 0;
    int deepestCaller = 0;
    int deepestCallee = 0;
    const ChainWalkSettings& settings() const { return settings_; }
    ChainSink& sink() { return sink_; }

private:
    bool Cancelled() const { return cancelled && cancelled(); }
    std::uint64_t Bound() const {
        return counting && settings_.countBound ? settings_.countBound : settings_.visitBound;
    }
    bool Ask(unsigned directionText);
    void AddLinkedSymbolRows(std::uint32_t item, const CGraphNode& node);
    static int BuildSelector(const CGraphNode& node, const std::uint8_t* linkFlags);

    ChainSink& sink_;
    ChainWalkSettings settings_;
    ChainPathSet<CGraphNode> path_;
};
