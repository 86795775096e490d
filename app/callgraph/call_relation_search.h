// The call-relation search over the main call graph: the nodes linked to one
// node of every condition (AND) or of any condition (OR), over callees or
// callers, and the scope of a found node for its impact graph. No window:
// the call graph view hands the requests over and draws afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CCallGraphTable;
class CGraphAttribute;
class CGraphNode;
class PathWalkState;
struct ZEPNotify_SearchCallRelationParam;
struct SZEPNotify_SearchCallRelationResultParm;
struct ZEPNotify_ScopeCallRelationParam;

// The largest number of combinations an AND search runs.
constexpr std::uint64_t kMaxCallRelationCombinations = 10000000000ull;
constexpr std::size_t kMaxCallRelationConditions = 5;

// The product of the candidate list lengths, held at the largest value
// instead of wrapping.
std::uint64_t CallRelationCombinationCount(const std::array<std::size_t, kMaxCallRelationConditions>& lengths,
                                           std::size_t conditions);
// True (the user told with string 347) when the count is beyond the limit.
bool RefuseCallRelationSearch(std::uint64_t combinations);

// Found nodes into the answer; -1 without condition, with more than five, or
// for too many combinations.
int SearchCallRelation_AndList(const ZEPNotify_SearchCallRelationParam& request, CGraphAttribute& graph,
                               SZEPNotify_SearchCallRelationResultParm& answer);
int SearchCallRelation_OrList(const ZEPNotify_SearchCallRelationParam& request, CGraphAttribute& graph,
                              SZEPNotify_SearchCallRelationResultParm& answer);

// Notification 40: runs the search on the table's main graph and sends the
// answer (41) to every observer. False when nothing was sent: no table or
// main graph, or a mode other than 2 to 5.
bool RunCallRelationSearch(CCallGraphTable* table, const ZEPNotify_SearchCallRelationParam& request);

// The nodes of the keys an answer carries, in the graph as it is now; a key
// whose node a rebuild took away is left out.
std::vector<CGraphNode*> ResolveCallRelationKeys(const std::vector<std::uint64_t>& keys, const CGraphAttribute* graph);

// Impact key of a found node's scope window.
constexpr std::uint64_t kScopeImpactKeyBit = 1ull << 60;

enum class ScopeMarkResult { NoNode, Refused, Marked };
// Marks the first node's paths into the impact graph of its scope key: the
// walk on the conditions' side follows only links to scope nodes and stops
// there; the other walk goes as deep as the level. With the open impact
// windows at their limit (option 168/179) a new scope window is refused with
// string 61304. The depth overrides and the scope are reset afterwards.
ScopeMarkResult MarkCallRelationScope(const ZEPNotify_ScopeCallRelationParam& request, CCallGraphTable& table,
                                      PathWalkState& walks);
