/*
 * Searches the main call graph for nodes linked to the nodes that given conditions name, either
 * one node of every condition or a node of any. RunCallRelationSearch picks the search by mode;
 * both searches turn each condition into a node list, walk those nodes' links in one direction and
 * collect hits through a helper that drops repeats. The outcome goes out as a notification.
 * MarkCallRelationScope is a separate entry: it lends a walk state a temporary scope and depths,
 * runs it from one node and puts the state back.
 */
#include "callgraph/call_relation_search.h"

#include <any>
#include <chrono>
#include <map>
#include <vector>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "callgraph/impact_walks.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "core/zep_payload.h"

namespace {

using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point t) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Odd modes follow callers and even ones callees, so of the accepted modes 2 and 4 look at
// callees, 3 and 5 at callers.
bool IsCallerDirection(std::int32_t mode) { return (mode & 1) != 0; }

const NodeLinks& LinksOf(const CGraphNode* n, bool callers) { return callers ? n->callers : n->callees; }

// Every node whose display name is the condition's text as a whole.
std::vector<CGraphNode*> ConditionNodes(CGraphAttribute& graph, const CallRelationCondition& c) {
    GraphFindRequest find;
    find.text = c.find.text;
    find.caseSensitive = c.find.matchCase;
    find.forward = c.find.searchDown;
    find.wildcard = c.find.useWildcards;
    std::vector<CGraphNode*> out;
    // The all-ones key begins the search and 0 asks for the next match; this loop keeps no
    // position of its own.
    for (CGraphNode* n = graph.FindNextNodeExact(find, ~std::uint64_t{0}); n; n = graph.FindNextNodeExact(find, 0)) {
        // Without this test a search that wraps around would never end: the matches a, b, a stop
        // here with a and b in the list.
        if (!out.empty() && n == out.front()) break;  // a match under key 0 starts the search over
        out.push_back(n);
    }
    return out;
}

// The found set of one search: a node is entered once, with the condition
// nodes of its first match.
class Matches {
public:
    explicit Matches(SZEPNotify_SearchCallRelationResultParm& answer) : m_answer(answer) {}
    // A later match of a node already entered changes nothing, not even the condition nodes, so
    // foundKeys has no repeats and stands in order of discovery. The searches clear foundKeys
    // before they start.
    void Add(const CGraphNode* x, const CGraphNode* const* conditionNodes, std::size_t count) {
        if (m_numbers.count(x)) return;
        m_answer.foundKeys.push_back(x->key);
        for (std::size_t i = 0; i < count; ++i) m_answer.conditionNodes[conditionNodes[i]->key] = conditionNodes[i]->key;
        m_numbers.emplace(x, static_cast<int>(m_numbers.size()) + 1);
    }
    int Count() const { return static_cast<int>(m_numbers.size()); }

private:
    SZEPNotify_SearchCallRelationResultParm& m_answer;
    std::map<const CGraphNode*, int> m_numbers;
};

}  // namespace

std::uint64_t CallRelationCombinationCount(const std::array<std::size_t, kMaxCallRelationConditions>& lengths,
                                           std::size_t conditions) {
    if (conditions == 0) return 0;
    std::uint64_t product = 1;
    for (std::size_t i = 0; i < conditions && i < lengths.size(); ++i) {
        const std::uint64_t n = lengths[i];
        if (n == 0) return 0;
        // Dividing first tells whether the product would overflow without computing it; n is not 0
        // here, thanks to the test above. Lengths 3, 4 and 5 give 60.
        if (product > ~std::uint64_t{0} / n) return ~std::uint64_t{0};
        product *= n;
    }
    return product;
}

bool RefuseCallRelationSearch(std::uint64_t combinations) {
    if (combinations <= kMaxCallRelationCombinations) return false;
    SendOutputMessageList(QString::asprintf("Stop search! The loop is too large. Loop=%llu",
                                            static_cast<unsigned long long>(combinations)),
                          4);
    ZepMessageBox(LoadTermString(347), ZEP_MB_OK);
    return true;
}

// A found node is linked to a different node of each condition. The return value is the number of
// found nodes, so 0 means the search ran and found nothing, while -1 means it did not run.
int SearchCallRelation_AndList(const ZEPNotify_SearchCallRelationParam& request, CGraphAttribute& graph,
                               SZEPNotify_SearchCallRelationResultParm& answer) {
    answer.foundKeys.clear();
    const auto start = Clock::now();
    const std::size_t count = request.conditions.size();
    // The condition view never sends more than five; refuse rather than run
    // a search no loop nesting was made for.
    if (count == 0 || count > kMaxCallRelationConditions) return -1;
    const bool callers = IsCallerDirection(request.mode);

    std::array<std::vector<CGraphNode*>, kMaxCallRelationConditions> lists;
    std::array<std::size_t, kMaxCallRelationConditions> lengths{};
    for (std::size_t i = 0; i < count; ++i) {
        lists[i] = ConditionNodes(graph, request.conditions[i]);
        lengths[i] = lists[i].size();
    }
    const std::uint64_t combinations = CallRelationCombinationCount(lengths, count);
    const int collectMs = MsSince(start);
    SendOutputMessageList(
        QString::asprintf("SearchCallRelation_AndList (findNodePerfectMatching=%dms) (cnt=%d v0=%d v1=%d v2=%d v3=%d "
                          "v4=%d Loop=%llu)",
                          collectMs, static_cast<int>(count), static_cast<int>(lengths[0]),
                          static_cast<int>(lengths[1]), static_cast<int>(lengths[2]), static_cast<int>(lengths[3]),
                          static_cast<int>(lengths[4]), static_cast<unsigned long long>(combinations)),
        4);
    // Must come before the loops, whose cost grows with this product: five lists of 100 nodes make
    // exactly 10000000000 and still run, but 101 nodes in one of them is refused.
    if (RefuseCallRelationSearch(combinations)) return -1;

    const auto searchStart = Clock::now();
    Matches matches(answer);
    // A plain link is not enough: the edge between c and x must also be of a kind that condition i
    // accepts, as each condition has its own filter.
    auto passes = [&](std::size_t i, const CGraphNode* c, const CGraphNode* x) {
        return graph.HasEdgeOfKinds(request.conditions[i].filter, c, x, callers);
    };
    std::array<const CGraphNode*, kMaxCallRelationConditions> chosen{};
    // Conditions from index k on, each with a node other than the earlier
    // ones and a link to x.
    auto rest = [&](auto& self, std::size_t k, const CGraphNode* x) -> void {
        if (k == count) {
            matches.Add(x, chosen.data(), count);
            return;
        }
        for (CGraphNode* c : lists[k]) {
            bool used = false;
            // One node cannot stand for two conditions: if two conditions both match only node f,
            // the search finds nothing.
            for (std::size_t j = 0; j < k; ++j) used = used || chosen[j] == c;
            if (used) continue;
            for (const NodeLink& l : LinksOf(c, callers)) {
                // x is not null here, so the comparison also drops links without a node.
                if (l.node != x || !passes(k, c, x)) continue;
                chosen[k] = c;
                self(self, k + 1, x);
            }
        }
    };
    // Candidates for x come only from nodes linked to both of the first two conditions; rest then
    // tests the remaining ones. If a calls x and y, and b calls y and z, only y is linked to both
    // and goes on with a and b.
    for (CGraphNode* a : lists[0]) {
        chosen[0] = a;
        // With a single condition lists[1] is empty, so the pair loop below would find nothing.
        if (count == 1) {
            for (const NodeLink& l : LinksOf(a, callers))
                if (l.node && passes(0, a, l.node)) matches.Add(l.node, chosen.data(), 1);
            continue;
        }
        for (CGraphNode* b : lists[1]) {
            if (b == a) continue;
            chosen[1] = b;
            for (const NodeLink& la : LinksOf(a, callers)) {
                if (!la.node || !passes(0, a, la.node)) continue;
                for (const NodeLink& lb : LinksOf(b, callers)) {
                    if (lb.node != la.node || !passes(1, b, lb.node)) continue;
                    rest(rest, 2, la.node);
                }
            }
        }
    }
    SendOutputMessageList(QString::asprintf("SearchCallRelation_AndList (findNodePerfectMatching=%dms, SearchLoop=%dms, "
                                            "v0cnt=%d, ResultItems=%d)",
                                            collectMs, MsSince(searchStart), static_cast<int>(lengths[0]),
                                            matches.Count()),
                          4);
    return matches.Count();
}

// The work adds up over the condition lists instead of multiplying, so no combination count is
// taken here.
int SearchCallRelation_OrList(const ZEPNotify_SearchCallRelationParam& request, CGraphAttribute& graph,
                              SZEPNotify_SearchCallRelationResultParm& answer) {
    answer.foundKeys.clear();
    const auto start = Clock::now();
    if (request.conditions.empty() || request.conditions.size() > kMaxCallRelationConditions) return -1;
    const bool callers = IsCallerDirection(request.mode);
    Matches matches(answer);
    for (std::size_t i = 0; i < request.conditions.size(); ++i) {
        const CallRelationCondition& c = request.conditions[i];
        for (CGraphNode* n : ConditionNodes(graph, c)) {
            const CGraphNode* chosen[] = {n};
            // A node reached from two conditions is kept once: if n1 and n2 both link to x, x is
            // entered with n1 alone as its condition node.
            for (const NodeLink& l : LinksOf(n, callers))
                if (l.node && graph.HasEdgeOfKinds(c.filter, n, l.node, callers)) matches.Add(l.node, chosen, 1);
        }
    }
    SendOutputMessageList(
        QString::asprintf("SearchCallRelation_OrList (SearchLoop=%dms, ResutItems=%d)", MsSince(start), matches.Count()),
        4);
    return matches.Count();
}

std::vector<CGraphNode*> ResolveCallRelationKeys(const std::vector<std::uint64_t>& keys, const CGraphAttribute* graph) {
    std::vector<CGraphNode*> out;
    if (!graph) return out;
    for (std::uint64_t k : keys)
        if (CGraphNode* n = graph->FindNode(k)) out.push_back(n);
    return out;
}

bool RunCallRelationSearch(CCallGraphTable* table, const ZEPNotify_SearchCallRelationParam& request) {
    if (!table || !table->MainGraph()) return false;
    if (request.mode < 2 || request.mode > 5) return false;
    SZEPNotify_SearchCallRelationResultParm answer;
    answer.mode = request.mode;
    answer.owner = request.owner;
    answer.resultWindow = request.resultWindow;
    answer.conditions = request.conditions;
    const int result = request.mode <= 3 ? SearchCallRelation_AndList(request, *table->MainGraph(), answer)
                                         : SearchCallRelation_OrList(request, *table->MainGraph(), answer);
    // A search that did not run still answers, marked as failed and with both key sets emptied, so
    // the requester is not left without a reply.
    if (result < 0) {
        answer.failed = true;
        answer.foundKeys.clear();
        answer.conditionNodes.clear();
    }
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT>(answer, ZEP_OBSERVER_ALL, false, 0);
    return true;
}

ScopeMarkResult MarkCallRelationScope(const ZEPNotify_ScopeCallRelationParam& request, CCallGraphTable& table,
                                      PathWalkState& walks) {
    CGraphNode* node = nullptr;
    if (!request.nodeKeys.empty() && table.MainGraph()) node = table.MainGraph()->FindNode(request.nodeKeys.front());
    if (!node) return ScopeMarkResult::NoNode;
    const int limit = ProjectManager::Instance().GetOption(opt::kImpactWindowLimit).toInt();
    const std::uint64_t key = node->key | kScopeImpactKeyBit;
    // A view already there for this key is used again, so the limit matters only for a new one:
    // with a limit of 10 and 10 graphs counted, 11 > 10 refuses.
    if (!table.FindImpactView(key) && theApp().m_nPartialCallGraphCount + 1 > limit) {
        ZepMessageBox(LoadTermString(61304).replace(QLatin1String("%d"), QString::number(limit)), ZEP_MB_OK);
        return ScopeMarkResult::Refused;
    }
    table.ResetImpactGraph(key);

    // The requested level goes to the chosen direction; the other gets -2, the value both are put
    // back to at the end.
    if (request.calleeDirection) {
        walks.depthOverrideCallee = request.level;
        walks.depthOverrideCaller = -2;
    } else {
        walks.depthOverrideCaller = request.level;
        walks.depthOverrideCallee = -2;
    }
    CallRelationScopeSet scope;
    for (const auto& [id, k] : request.scope) scope.ids.insert(k);
    scope.direction = request.calleeDirection ? 1 : 0;
    walks.searchScope = &scope;
    // Cleared before the walk so that nothing from an earlier one enters it, and again afterwards
    // so that results of this narrowed walk do not serve a later one.
    walks.pathNodes1.clear();
    walks.pathNodes2.clear();
    walks.impactMemo.clear();
    walks.MarkNodePaths(node, key);
    walks.pathNodes1.clear();
    walks.pathNodes2.clear();
    walks.impactMemo.clear();
    walks.depthOverrideCallee = -2;
    walks.depthOverrideCaller = -2;
    // scope is a local object, so the walk state must let go of its address before this function
    // returns.
    walks.searchScope = nullptr;
    return ScopeMarkResult::Marked;
}
