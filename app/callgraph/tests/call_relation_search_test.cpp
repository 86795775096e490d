// The call-relation search on a hand-made main graph, its size guard, the
// answer that every observer gets, and the scope of a found node.
#include <QObject>
#include <string>

#include "callgraph/call_relation_search.h"
#include "core/zep_payload.h"
#include "callgraph/impact_walks.h"
#include "core/zep_app.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "table_fixture.h"
#include "callgraph/relation_kinds.h"
#include "core/zep_notify_id.h"

namespace {

// Stands in for a result window: it listens under one observer id and keeps a copy of each search
// answer sent to it, so a test can count the answers and read them after the search returned. It
// unregisters in its own destructor, while the object is still whole.
class AnswerProbe : public ZEPObserver {
public:
    AnswerProbe() : ZEPObserver(ZEP_OBSERVER_SEARCH_RESULT_A) {}
    ~AnswerProbe() override { Unregister(); }
    // The payload is a std::any whose content type depends on the notification id, so the id is
    // checked before the typed read.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT)
            answers.push_back(ZepPayload<ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT>(payload));
    }
    std::vector<SZEPNotify_SearchCallRelationResultParm> answers;
};

// Keys: A 1, B 2, D 3 and 4 (one name), C 5, Alpha 6, callees X 10, Y 11,
// Z 12, W 13, V 14 (linked from A without an edge).
class Search : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // The empty name at index 0 is a filler that lets key k take names[k]. Keys 3 and 4 both
        // get "D", which gives one condition two matching nodes.
        const char* names[] = {"", "A", "B", "D", "D", "C", "Alpha"};
        for (std::uint64_t k = 1; k <= 6; ++k) Node(k, names[k]);
        const char* callees[] = {"X", "Y", "Z", "W", "V"};
        for (std::uint64_t k = 10; k <= 14; ++k) Node(k, callees[k - 10]);
        Edge(1, 10);
        Edge(1, 11);
        // The one reference among the edges. It separates the filters: A's callees are 10 and 11
        // under 0x01, and 12 under 0x10.
        Edge(1, 12, kRef);
        Edge(2, 10);
        Edge(2, 12);
        Edge(3, 10);
        Edge(3, 11);
        Edge(4, 11);
        Edge(4, 13);
        Edge(5, 10);
        Edge(5, 11);
        Edge(5, 12);
        Edge(6, 10);
        CGraphNode *a = G().FindNode(1), *v = G().FindNode(14);
        // Both ends of the link are written by hand because no addeded edge stands behind V. The
        // search can then meet a neighbour for which FindEdge has nothing to say about kinds.
        a->callees.push_back({v, 1, NodeLink::kCall});
        v->callers.push_back({a, 1, NodeLink::kCall});
    }
    void Node(std::uint64_t key, const char* name) {
        CGraphNode* n = G().newNode(key);
        n->nameId = NameIdOf(name);
        n->kind = 0;
    }
    void Edge(std::uint64_t a, std::uint64_t b, std::uint32_t kinds = kCall) { G().addEdge(a, b, kinds, true, 0); }
    // Builds a request whose conditions match case; the folding test switches that off afterwards.
    // The result window 1 is a marker that the answer has to carry back.
    static ZEPNotify_SearchCallRelationParam Request(int mode, std::vector<std::pair<const char*, std::uint32_t>> c) {
        ZEPNotify_SearchCallRelationParam r;
        r.mode = mode;
        r.resultWindow = 1;
        for (auto& [text, filter] : c) {
            CallRelationCondition cond;
            cond.find.text = QString::fromUtf8(text);
            cond.find.matchCase = true;
            cond.filter = filter;
            r.conditions.push_back(cond);
        }
        return r;
    }
};

TEST_F(Search, ConditionsAndFilters) {
    using Keys = std::vector<std::uint64_t>;
    // Expected results follow the order in which nodes are found. For "found again", D and C give
    // the combinations (3, 5), which finds 10 and 11, and (4, 5), which finds 11 once more; the
    // second adds nothing, so 4 is no condition node. For the first "or" case B brings 10 and 12,
    // then A adds 11 and 14. One node cannot fill two conditions, so A with A finds nothing.
    struct Case {
        const char* what;
        int mode;
        std::vector<std::pair<const char*, std::uint32_t>> conditions;
        Keys found, conditionNodes;
    } cases[] = {
        {"one condition: callees of every node of the name, each once", 2, {{"D", 0x1F}}, {10, 11, 13}, {3, 4}},
        {"two conditions, one node of the name", 2, {{"A", 0x1F}, {"A", 0x1F}}, {}, {}},
        {"two conditions, two nodes of the name", 2, {{"D", 0x1F}, {"D", 0x1F}}, {11}, {3, 4}},
        {"common callees", 2, {{"A", 0x1F}, {"B", 0x1F}}, {10, 12}, {1, 2}},
        {"three conditions", 2, {{"A", 0x1F}, {"B", 0x1F}, {"C", 0x1F}}, {10, 12}, {1, 2, 5}},
        {"found again: the first combination's nodes only", 2, {{"D", 0x1F}, {"C", 0x1F}}, {10, 11}, {3, 5}},
        {"0x1F admits a link without edge", 2, {{"A", 0x1F}}, {10, 11, 12, 14}, {1}},
        {"calls only: no edge, no reference", 2, {{"A", 0x01}}, {10, 11}, {1}},
        {"references only", 2, {{"A", 0x10}}, {12}, {1}},
        {"callers", 3, {{"Y", 0x1F}}, {1, 3, 4, 5}, {11}},
        {"callers of two", 3, {{"X", 0x01}, {"Z", 0x01}}, {2, 5}, {10, 12}},
        {"a name's beginning matches nothing", 2, {{"Al", 0x1F}}, {}, {}},
        {"case matters when asked", 2, {{"a", 0x1F}}, {}, {}},
        {"or: each node once, with its first condition node", 4, {{"B", 0x1F}, {"A", 0x1F}}, {10, 12, 11, 14}, {1, 2}},
        {"or over callers", 5, {{"Z", 0x1F}, {"W", 0x1F}}, {1, 2, 5, 4}, {12, 13}},
    };
    for (const Case& c : cases) {
        const ZEPNotify_SearchCallRelationParam request = Request(c.mode, c.conditions);
        SZEPNotify_SearchCallRelationResultParm answer;
        // Modes 2 and 3 intersect the conditions, 4 and 5 unite them; the even mode of each pair
        // looks for callees, the odd one for callers.
        const int n = c.mode <= 3 ? SearchCallRelation_AndList(request, G(), answer)
                                  : SearchCallRelation_OrList(request, G(), answer);
        EXPECT_EQ(n, static_cast<int>(c.found.size())) << c.what;
        EXPECT_EQ(answer.foundKeys, c.found) << c.what;
        Keys nodes;
        for (auto& [id, key] : answer.conditionNodes) {
            // Both halves of a condition node's pair are the same key here, so the list can be
            // compared through either half.
            EXPECT_EQ(id, key) << c.what;
            nodes.push_back(id);
        }
        EXPECT_EQ(nodes, c.conditionNodes) << c.what;
    }
}

TEST_F(Search, CaseFoldingWhenNotAsked) {
    ZEPNotify_SearchCallRelationParam r = Request(2, {{"b", 0x1F}});
    r.conditions[0].find.matchCase = false;
    SZEPNotify_SearchCallRelationResultParm answer;
    // With folding "b" matches B, whose callees are X and Z, hence 2.
    EXPECT_EQ(SearchCallRelation_AndList(r, G(), answer), 2);
}

TEST_F(Search, CombinationGuard) {
    using L = std::array<std::size_t, kMaxCallRelationConditions>;
    // The product of the list sizes, 100^5, is exactly the largest count that the guard below
    // still accepts.
    EXPECT_EQ(CallRelationCombinationCount(L{100, 100, 100, 100, 100}, 5), 10000000000ull);
    // 101 * 3541 * 27961 is one more than that limit. The count 3 keeps the two trailing zeros out
    // of the product; with them it would be 0.
    EXPECT_EQ(CallRelationCombinationCount(L{101, 3541, 27961, 0, 0}, 3), 10000000001ull);
    EXPECT_EQ(CallRelationCombinationCount(L{7, 0, 9, 0, 0}, 3), 0u);
    // No conditions means no combinations, so the result is 0 and not the 1 of an empty product.
    EXPECT_EQ(CallRelationCombinationCount(L{7, 9, 0, 0, 0}, 0), 0u);
    // 65536^4 wraps a plain 64-bit product to 0.
    const std::size_t big = 65536;
    // 65536 is 2^16, so four factors reach 2^64, one more than 64 bits hold. The count stays at
    // the largest value, and the factor 1 that follows must not change it.
    EXPECT_EQ(CallRelationCombinationCount(L{big, big, big, big, 1}, 5), ~std::uint64_t{0});
    EXPECT_EQ(CallRelationCombinationCount(L{big, big, big, big, big}, 5), ~std::uint64_t{0});

    QString shown;
    // The hook replaces the message box: it stores the text and answers OK. An empty string
    // afterwards means that no box was asked for.
    SetMessageBoxHook([&](const QString& text, unsigned) { return shown = text, ZEP_IDOK; });
    // The limit is inclusive: 10000000000 passes silently, the next number is refused with a
    // message. The saturated count is refused too, so an overflow cannot pass as a small search.
    EXPECT_FALSE(RefuseCallRelationSearch(10000000000ull));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(RefuseCallRelationSearch(10000000001ull));
    EXPECT_EQ(shown, QStringLiteral("検索時間が長くなる恐れがあります。項目数を減らすか、もっと具体的な名前を入力してください。"));
    EXPECT_TRUE(RefuseCallRelationSearch(~std::uint64_t{0}));
}

TEST_F(Search, AnswersGoToEveryObserver) {
    AnswerProbe probe;
    // The return value says whether an answer was sent, not whether the search worked. Zero or six
    // conditions are answered with `failed` set, so a waiting window hears of it; modes outside 2
    // to 5 are dropped without an answer.
    struct Case {
        const char* what;
        int mode;
        std::size_t conditions;
        bool sent, failed;
        std::size_t found;
    } cases[] = {
        {"and", 2, 2, true, false, 2},
        {"no condition", 2, 0, true, true, 0},
        {"six conditions", 2, 6, true, true, 0},
        {"or with six", 4, 6, true, true, 0},
        {"mode 1", 1, 1, false, false, 0},
        {"mode 6", 6, 1, false, false, 0},
    };
    for (const Case& c : cases) {
        probe.answers.clear();
        ZEPNotify_SearchCallRelationParam r = Request(c.mode, {});
        const char* names[] = {"A", "B", "A", "B", "A", "B"};
        // The filter keeps its default. The "and" case needs it to admit references, since Z is
        // reached from A by one: A and B share X and Z, which makes 2.
        for (std::size_t i = 0; i < c.conditions; ++i) {
            CallRelationCondition cond;
            cond.find.text = names[i];
            cond.find.matchCase = true;
            r.conditions.push_back(cond);
        }
        EXPECT_EQ(RunCallRelationSearch(table.get(), r), c.sent) << c.what;
        // Asserted because front() below needs an element.
        ASSERT_EQ(probe.answers.size(), c.sent ? 1u : 0u) << c.what;
        if (!c.sent) continue;
        const auto& a = probe.answers.front();
        EXPECT_EQ(a.failed, c.failed) << c.what;
        EXPECT_EQ(a.foundKeys.size(), c.found) << c.what;
        EXPECT_EQ(a.mode, c.mode) << c.what;
        EXPECT_EQ(a.resultWindow, 1) << c.what;
        EXPECT_EQ(a.conditions.size(), c.conditions) << c.what;
    }
    EXPECT_FALSE(RunCallRelationSearch(nullptr, Request(2, {{"A", 0x1F}})));
}

TEST_F(Search, AnswerKeysAfterARebuild) {
    SZEPNotify_SearchCallRelationResultParm answer;
    SearchCallRelation_AndList(Request(2, {{"A", 0x1F}, {"B", 0x1F}}), G(), answer);
    ASSERT_EQ(answer.foundKeys, (std::vector<std::uint64_t>{10, 12}));
    // The answer holds keys and no node pointers, so it outlives the nodes. After the rebuild 10
    // is gone and 12 is a new node: resolving skips the first and returns the new node for the
    // second.
    G().Clear();
    Node(12, "Z");
    const auto nodes = ResolveCallRelationKeys(answer.foundKeys, &G());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0], G().FindNode(12));
    EXPECT_TRUE(ResolveCallRelationKeys(answer.foundKeys, nullptr).empty());
}

TEST_F(Search, ScopeOfAFoundNode) {
    ProjectMode = ZEP_MODE_ANALYZE;
    // Y (11) was found over callees of A and D; Y itself calls W.
    Edge(11, 13);
    PathWalkState walks(table.get());
    ZEPNotify_ScopeCallRelationParam scope;
    scope.nodeKeys = {11};
    // The condition nodes of the found node: A and the first D. They bound the graph that is
    // marked below.
    scope.scope = {{1, 1}, {3, 3}};
    scope.calleeDirection = true;
    scope.level = 0;
    ProjectManager::Instance().SetOptionForTest(opt::kImpactWindowLimit, "2");
    theApp().m_nPartialCallGraphCount = 0;
    ASSERT_EQ(MarkCallRelationScope(scope, *table, walks), ScopeMarkResult::Marked);
    // The scope graph shares the impact registry with other impact graphs; the extra bit gives it
    // a key apart from plain node key 11.
    const std::uint64_t key = 11 | kScopeImpactKeyBit;
    CGraphAttribute& g = *table->getGraphAttributeImpact(key);
    std::vector<std::uint64_t> keys;
    for (auto& [k, n] : g.nodes) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{1, 3, 11}));  // no callee, not D's other or C
    EXPECT_TRUE(g.FindNode(1)->flags & CGraphNode::kPathWalk);
    EXPECT_EQ(walks.depthOverrideCallee, -2);
    EXPECT_EQ(walks.depthOverrideCaller, -2);
    // `scope` is a local, so the walk state must not hold a pointer into it after the call.
    EXPECT_EQ(walks.searchScope, nullptr);

    // At the window limit a new scope window is refused, an open one is not.
    theApp().m_nPartialCallGraphCount = 2;
    int boxesBefore = boxes;
    scope.nodeKeys = {10};
    EXPECT_EQ(MarkCallRelationScope(scope, *table, walks), ScopeMarkResult::Refused);
    EXPECT_EQ(boxes, boxesBefore + 1);
    EXPECT_TRUE(table->getGraphAttributeImpact(10 | kScopeImpactKeyBit)->nodes.empty());
    QObject openWindow;
    // An entry in keyToView marks the window of this key as open. Marking it again opens nothing
    // new, so the limit does not apply and no second box appears.
    table->keyToView[10 | kScopeImpactKeyBit] = &openWindow;
    EXPECT_EQ(MarkCallRelationScope(scope, *table, walks), ScopeMarkResult::Marked);
    EXPECT_EQ(boxes, boxesBefore + 1);
    // The map points at the local openWindow, so it is emptied before that object dies.
    table->keyToView.clear();
    theApp().m_nPartialCallGraphCount = 0;

    scope.nodeKeys = {99};
    EXPECT_EQ(MarkCallRelationScope(scope, *table, walks), ScopeMarkResult::NoNode);
}

}  // namespace
