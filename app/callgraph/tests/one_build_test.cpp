#include <QObject>
#include <algorithm>

#include "framework/zep_messages.h"
#include "core/zep_payload.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "table_fixture.h"
#include "callgraph/relation_kinds.h"

namespace {

class OneBuild : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        b1.Add(1, 14, "main", 40);
        b1.Add(2, 14, "tick", 12);
        b1.Add(3, 19, "g_counter", 4);
        b1.Add(4, 14, "helper", 8);
    }
};

TEST_F(OneBuild, LoneFunctionWithoutRecordsHasASelfEdge) {
    b1.functions = {b1.nodes[2]};
    table->BuildCallGraph(false);
    ASSERT_EQ(G().nodes.size(), 1u);
    CGraphNode* tick = Node("tick");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->kind, 0);
    EXPECT_EQ(tick->flags & CGraphNode::kSelfCall1, CGraphNode::kSelfCall1);
    EXPECT_NE(G().FindEdge(tick->key, tick->key), nullptr);
    ASSERT_EQ(b1.applied.size(), 1u);
    EXPECT_EQ(b1.applied[0].GetSize(), 1);

    b1.functions = {b1.nodes[1], b1.nodes[2]};
    table->BuildCallGraph(false);
    EXPECT_TRUE(G().nodes.empty());
    EXPECT_TRUE(G().edges.empty());
}

TEST_F(OneBuild, RecordsBecomeNodesEdgesAndAccesses) {
    b1.stack = {{1, 24}, {2, 8}};
    b1.Record(kFunc, 4, 0);
    b1.Record(kCall, 1, 2, 3);
    b1.Record(kRed, 2, 3, 2);
    b1.Record(kWrt, 2, 3);
    b1.Record(kCall, 2, 2);
    b1.Record(kCall, 2, 2);
    b1.Record(kCall, 2, 2);
    b1.Record(kCall, 1, 99);  // unknown to the build: skipped
    b1.Record(kCall, 98, 2);
    table->BuildCallGraph(false);

    CGraphNode* main = Node("main");
    CGraphNode* tick = Node("tick");
    CGraphNode* var = Node("g_counter");
    CGraphNode* helper = Node("helper");
    ASSERT_TRUE(main && tick && var && helper);
    EXPECT_EQ(G().nodes.size(), 4u);
    EXPECT_EQ(main->kind, 0);
    EXPECT_EQ(helper->kind, 0);
    EXPECT_TRUE(helper->callees.empty());
    EXPECT_EQ(var->kind, 1);
    EXPECT_EQ(var->height, 30);
    EXPECT_EQ(main->symbolId1, 1u);
    EXPECT_EQ(main->nameId, main->key);
    EXPECT_EQ(main->size, 40);
    EXPECT_EQ(main->stackSize, 24);
    EXPECT_EQ(tick->stackSize, 8);
    EXPECT_EQ(main->flags & 0x300, CGraphNode::kMarkSource);
    EXPECT_EQ(tick->flags & 0x300, CGraphNode::kMarkTarget);
    EXPECT_EQ(var->flags & 0x300, CGraphNode::kMarkTarget);
    EXPECT_TRUE(tick->flags & CGraphNode::kSelfCall1);
    EXPECT_FALSE(main->flags & CGraphNode::kSelfCall1);
    EXPECT_EQ(tick->FindCalleeLink(tick)->count, 3);
    EXPECT_EQ(tick->FindCallerLink(tick)->count, 3);
    EXPECT_EQ(G().FindEdge(tick->key, var->key)->kinds, kRed | kWrt);
    EXPECT_EQ(G().FindEdge(main->key, tick->key)->flags, CEdge::kBuild1);
    EXPECT_EQ(CountGraphEdges(G()), 3);
    EXPECT_EQ(boxes, 0);  // the skipped records are not reported

    const auto& access = TheVarAccessTable();
    ASSERT_EQ(access.count(var), 1u);
    ASSERT_EQ(access.at(var).size(), 1u);
    EXPECT_EQ(access.at(var)[0].function, tick);
    EXPECT_EQ(access.at(var)[0].builds, 1);
    EXPECT_EQ(access.at(var)[0].kind1, 3);
    EXPECT_EQ(access.at(var)[0].kind2, 0);
    // Each request raised the count and the box.
    EXPECT_EQ(tick->refCount, 9);
    EXPECT_EQ(tick->width, NodeBoxWidth(9, 4));
    EXPECT_EQ(tick->height, NodeBoxHeight(9));
}

TEST_F(OneBuild, ReferenceToAFunctionIsAReferenceOnlyLink) {
    b1.Record(kRef, 1, 2);
    b1.Record(kRef, 1, 3);
    table->BuildCallGraph(false);
    // A reference to code still makes a function node.
    EXPECT_EQ(Node("tick")->kind, 0);
    EXPECT_EQ(Node("main")->FindCalleeLink(Node("tick"))->flags,
              NodeLink::kReferenceOnly | NodeLink::kBuild1);
    EXPECT_EQ(Node("main")->FindCalleeLink(Node("g_counter"))->flags, NodeLink::kCall | NodeLink::kBuild1);
    EXPECT_EQ(TheVarAccessTable().at(Node("g_counter"))[0].kind1, 4);
}

TEST(AccessKinds, RelationAndMerge) {
    EXPECT_EQ(AccessKindOfRelation(0), 0);
    EXPECT_EQ(AccessKindOfRelation(kRed), 1);
    EXPECT_EQ(AccessKindOfRelation(kWrt), 2);
    EXPECT_EQ(AccessKindOfRelation(kRed | kWrt), 3);
    EXPECT_EQ(AccessKindOfRelation(kRef), 4);
    const int merged[5][5] = {
        {0, 1, 2, 3, 4}, {1, 1, 3, 3, 1}, {2, 3, 2, 3, 2}, {3, 3, 3, 3, 3}, {4, 1, 2, 3, 4}};
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b) EXPECT_EQ(MergeAccessKind(a, b), merged[a][b]) << a << "," << b;
}

TEST_F(OneBuild, ExcludedNodesLeaveTheBuiltGraph) {
    b1.Record(kCall, 1, 2);
    b1.Record(kCall, 2, 4);
    TheDeleteNodeList().FindOrAdd(NameIdOf("tick")).flag = 1;
    table->BuildCallGraph(false);
    EXPECT_EQ(G().nodes.size(), 3u);  // not applied: everything stays
    TheDeleteNodeList().applied = true;
    table->BuildCallGraph(false);
    EXPECT_EQ(Node("tick"), nullptr);
    EXPECT_TRUE(Node("main")->callees.empty());
    EXPECT_TRUE(Node("helper")->callers.empty());
    EXPECT_EQ(CountGraphEdges(G()), 0);
}

// The frame side of a layout start: notifications to 128 and messages.
class FrameProbe : public QObject, public ZepWndMsgReceiver, public ZEPObserver {
public:
    FrameProbe() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    ~FrameProbe() override { Unregister(); }
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
        messages.push_back(message);
        return true;
    }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id != ZEP_NOTIFY_PROGRESS) return;
        const auto* p = ZepPayloadIf<ZEP_NOTIFY_PROGRESS>(payload);
        progress.push_back(p ? p->kind * 100 + p->value : -1);
        messagesAtProgress = messages.size();
    }
    std::vector<unsigned> messages;
    std::vector<int> progress;
    std::size_t messagesAtProgress = 0;
};

TEST_F(OneBuild, BuildAndLayoutOpensTheProgressOnlyForLargeGraphs) {
    FrameProbe frame;
    table->hooks.frame = &frame;
    std::vector<unsigned> replies;
    int started = 0;
    table->hooks.startLayout = [&](std::uint64_t key, CGraphAttribute* graph, QObject*, unsigned reply) {
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(graph, table->MainGraph());
        EXPECT_EQ(frame.progress.size(), static_cast<std::size_t>(started + 1));  // sent before the start
        replies.push_back(reply);
        return started++ == 3 ? 1 : 0;
    };
    auto calls = [&](int count) {
        b1.records.RemoveAll();
        for (int i = 0; i < count; ++i) {
            const std::uint64_t id = 100 + i;
            if (!b1.nodes.count(id)) b1.Add(id, 14, ("f" + std::to_string(i)).c_str());
            b1.Record(kCall, 1, id);
        }
    };
    struct Case {
        int edges;
        bool firstLayout;
        std::size_t dialogs;
    } cases[] = {{100, false, 0}, {101, false, 1}, {101, true, 0}, {150, false, 0} /* start failed */};
    std::size_t dialogs = 0;
    for (const Case& c : cases) {
        calls(c.edges);
        const int result = table->BuildAndLayout(0, nullptr, table->MainGraph(), false, c.firstLayout);
        EXPECT_EQ(CountGraphEdges(G()), c.edges);
        dialogs += c.dialogs;
        EXPECT_EQ(std::count(frame.messages.begin(), frame.messages.end(), 1302u), static_cast<long>(dialogs))
            << c.edges << " " << c.firstLayout;
        EXPECT_EQ(result, &c == &cases[3] ? 1 : 0);
    }
    EXPECT_EQ(frame.progress, (std::vector<int>{110, 110, 110, 110}));
    EXPECT_EQ(replies, (std::vector<unsigned>{1225, 1225, 1225, 1225}));
}

}  // namespace
