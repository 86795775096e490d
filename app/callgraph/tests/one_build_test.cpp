/*
 * Builds call graphs from a fake symbol source and checks what reaches the main graph, the
 * process-wide variable access table and the layout start. Records go in through the fake,
 * BuildCallGraph merges the rules and applies the result, and nodes, links and edges come out. The
 * later tests read the records ahead on another thread or hand them over packed, and compare text
 * dumps with those of a second run over an identical new build. Nameless symbols get their node
 * keys from a running count, so such runs have to start from reset state.
 */
#include <QObject>
#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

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
    // Kind 14 symbols become function nodes, kind 0 in the graph, and kind 19 becomes a variable
    // node, kind 1.
    void SetUp() override {
        TableTest::SetUp();
        b1.Add(1, 14, "main", 40);
        b1.Add(2, 14, "tick", 12);
        b1.Add(3, 19, "g_counter", 4);
        b1.Add(4, 14, "helper", 8);
    }
};

TEST_F(OneBuild, LoneFunctionWithoutRecordsHasASelfEdge) {
    // With no records and a single listed function, the build makes one record itself, a self
    // call. With two listed functions below it makes none, and the graph of the first build is
    // cleared.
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
    // 0x300 covers both mark bits. tick is called by main and is itself the source of accesses,
    // yet it carries the target mark alone.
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
    // The read (1) and the write (2) from the same function fall into one entry as 3.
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
    // For a variable the same relation is stored as an ordinary link; that it was a reference is
    // kept in the access table, as kind 4.
    EXPECT_EQ(Node("main")->FindCalleeLink(Node("g_counter"))->flags, NodeLink::kCall | NodeLink::kBuild1);
    EXPECT_EQ(TheVarAccessTable().at(Node("g_counter"))[0].kind1, 4);
}

TEST(AccessKinds, RelationAndMerge) {
    EXPECT_EQ(AccessKindOfRelation(0), 0);
    EXPECT_EQ(AccessKindOfRelation(kRed), 1);
    EXPECT_EQ(AccessKindOfRelation(kWrt), 2);
    EXPECT_EQ(AccessKindOfRelation(kRed | kWrt), 3);
    EXPECT_EQ(AccessKindOfRelation(kRef), 4);
    // 0 is neutral, 1 and 2 join to 3, and 4 gives way to whatever read or write it meets. A plain
    // bitwise or would not do: 1 and 4 must give 1, not 5.
    const int merged[5][5] = {
        {0, 1, 2, 3, 4}, {1, 1, 3, 3, 1}, {2, 3, 2, 3, 2}, {3, 3, 3, 3, 3}, {4, 1, 2, 3, 4}};
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b) EXPECT_EQ(MergeAccessKind(a, b), merged[a][b]) << a << "," << b;
}

TEST_F(OneBuild, ExcludedNodesLeaveTheBuiltGraph) {
    b1.Record(kCall, 1, 2);
    b1.Record(kCall, 2, 4);
    // An entry with its flag set has no effect until the list is marked applied. After that tick
    // goes with its links on both sides, and main and helper are not joined in its place.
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
        // A payload of another type gives a null pointer and is kept as -1. Kind 1 with value 10
        // becomes 110, the number the layout test expects.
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
        // The first three starts succeed with 0; the fourth reports failure with 1, which
        // BuildAndLayout has to pass back.
        return started++ == 3 ? 1 : 0;
    };
    // Gives main calls to count different functions, so records and edges are equal in number.
    // Symbols added for an earlier case are kept and reused; their ids from 100 on do not meet
    // those of the fixture.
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
        // The probe's message list grows over the whole loop, so the expected number is a running
        // total: 0, 1, 1, 1. The limit lies between 100 and 101 edges, and neither a first layout
        // nor a failed start opens the dialog.
        dialogs += c.dialogs;
        EXPECT_EQ(std::count(frame.messages.begin(), frame.messages.end(), 1302u), static_cast<long>(dialogs))
            << c.edges << " " << c.firstLayout;
        // Comparing addresses works because c is a reference into the array; a copy would match no
        // element.
        EXPECT_EQ(result, &c == &cases[3] ? 1 : 0);
    }
    EXPECT_EQ(frame.progress, (std::vector<int>{110, 110, 110, 110}));
    EXPECT_EQ(replies, (std::vector<unsigned>{1225, 1225, 1225, 1225}));
}


// ---- the fill ahead ----

// The main graph, its call sites and the access table as text, and the key
// the next nameless node gets.
std::string Dumped(CCallGraphTable& table, CGraphAttribute& g) {
    std::ostringstream o;
    for (const auto& [key, n] : g.nodes) {
        o << key << ' ' << n->nameId << ' ' << n->kind << ' ' << n->flags << ' ' << n->size << ' ' << n->stackSize
          << ' ' << n->width << 'x' << n->height << ' ' << n->refCount << ' ' << n->symbolId1;
        for (const NodeLink& l : n->callees) o << " >" << l.node->key << ':' << int(l.count) << ':' << int(l.flags);
        for (const NodeLink& l : n->callers) o << " <" << l.node->key << ':' << int(l.count) << ':' << int(l.flags);
        o << '\n';
    }
    for (const auto& [source, list] : g.edges)
        for (const auto& e : list->edges) o << source << "->" << e->target << ' ' << e->kinds << ' ' << int(e->flags) << '\n';
    for (const CGraphAttribute::CallSite& c : g.callSites) o << c.host << ',' << c.caller << ',' << c.callee << '\n';
    std::vector<std::string> accesses;
    for (const auto& [variable, list] : TheVarAccessTable())
        for (const VarAccessEntry& e : list) {
            std::ostringstream a;
            a << variable->key << " by " << e.function->key << ' ' << int(e.builds) << ' ' << e.kind1 << ' ' << e.kind2;
            accesses.push_back(a.str());
        }
    // The access table is keyed by node pointers, whose order can change from run to run; sorting
    // the lines by their text removes that.
    std::sort(accesses.begin(), accesses.end());
    for (const std::string& a : accesses) o << a << '\n';
    CGraphAttribute scratch;
    CGraphNode* next = nullptr;
    // Asking for the nameless symbol 5 in a scratch graph leaves the main graph alone but uses up
    // a key. A second dump of the same state would therefore differ in its last line.
    table.GetNodeForSymbol(0, 5, next, &scratch);
    o << "next nameless " << (next ? next->key : 0) << '\n';
    return o.str();
}

class FillAhead : public TableTest {
public:
    FakeSymbols& Build1() { return b1; }
    CCallGraphTable& Table() { return *table; }

protected:
    struct Case {
        const char* what;
        // 1 where the build took the records read ahead, 2 where it read them again.
        int recordReads;
        bool filteredBuild = false;
        std::function<void(FillAhead&)> before;   // before the fill starts
        std::function<void(FillAhead&)> between;  // after it started, before the build
    };
    void MakeBuild() {
        // A new object also drops the callback, the packed setting and the lists of reads and
        // applied records from the run before.
        b1 = FakeSymbols();
        b1.Add(1, 14, "main", 40);
        b1.Add(2, 14, "tick", 12);
        b1.Add(3, 19, "g_counter", 4);
        b1.Add(4, 14, "helper", 8);
        b1.Add(5, 19, nullptr, 2);  // nameless: its keys are counted
        b1.Add(6, 14, nullptr, 6);
        b1.stack = {{1, 24}, {6, 16}};
        b1.Record(kFunc, 1, 0);
        b1.Record(kCall, 1, 2, 1);
        b1.Record(kRed, 2, 3, 2);
        b1.Record(kWrt, 1, 3);
        b1.Record(kCall, 2, 2);
        b1.Record(kRef, 4, 5);
        b1.Record(kCall, 6, 4);
        b1.Record(kRed, 6, 5);
        b1.Record(kWrt, 6, 5);
        b1.Record(kCall, 6, 6);
    }
    // A table as at start-up over a new build 1.
    void Fresh(const Case& c) {
        // The old table goes first, because its destructor waits for a running fill that may still
        // read b1, and MakeBuild overwrites b1. The case's own setup comes after the clearing,
        // which would undo it, and before the new table.
        table.reset();
        CCallGraphTable::ResetProcessStateForTest();
        Rules().clear();
        ProjectManager::Instance().Clear();
        MakeBuild();
        if (c.before) c.before(*this);
        table = std::make_unique<CCallGraphTable>();
        table->SetSymbols(&b1, &b2);
    }
    std::string Built(const Case& c, bool ahead) {
        Fresh(c);
        // The fill is started without the filter, so a filtered build cannot use it.
        if (ahead) table->FillCallGraphAhead(false);
        if (c.between) c.between(*this);
        EXPECT_EQ(table->BuildCallGraph(c.filteredBuild), 0);
        return Dumped(*table, G());
    }
};

TEST_F(FillAhead, ABuildTakesTheFillOnlyWhereItGivesWhatAPlainBuildGives) {
    const Case cases[] = {
        {"nothing changed", 1},
        {"the build asks with the filter", 2, true},
        // The records are the same; the graph is filled again.
        {"applying the calls changes a kind", 1, false,
         [](FillAhead& t) {
             // Symbol 3 turns from variable to function after the fill has used its old kind. The
             // callback returns true for such a change and false in the next case, where the kinds
             // stay as they were.
             t.Build1().onApply = [&t] {
                 t.Build1().nodes[3].kind = 14;
                 return true;
             };
         }},
        {"applying the calls changes nothing", 1, false,
         [](FillAhead& t) { t.Build1().onApply = [] { return false; }; }},
        {"a rule names no symbol", 2, false, [](FillAhead&) { Rules() = {"nosuch,,,tick,,"}; }},
        {"a rule came after the start", 2, false, {}, [](FillAhead&) { Rules() = {"helper,,,g_counter,,"}; }},
        {"a rule holds from the start", 1, false, [](FillAhead&) { Rules() = {"helper,,,g_counter,,"}; }},
        {"an option changed after the start", 2, false, {}, [](FillAhead&) { Option(opt::kMethodsOnly, true); }},
        {"started again with nothing changed", 1, false, {}, [](FillAhead& t) { t.Table().FillCallGraphAhead(false); }},
        {"started again after a rule came", 2, false, {},
         [](FillAhead& t) {
             // The first fill knows nothing of the rule, so the records are read a second time.
             // Starting again with nothing changed, as in the case before, costs no second read.
             Rules() = {"helper,,,g_counter,,"};
             t.Table().FillCallGraphAhead(false);
         }},
        {"another fill counted a nameless key meanwhile", 2, false, {},
         [](FillAhead& t) {
             // Node keys in the fill count on from the value at its start. Once another graph has
             // taken a key, a build started now would hand out later ones, so the fill no longer
             // matches and the records are read again.
             CGraphAttribute other;
             CGraphNode* n = nullptr;
             t.Table().GetNodeForSymbol(0, 6, n, &other);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ahead = Built(c, true);
        // Copied before the second run, whose new build 1 starts with empty lists.
        const std::vector<std::thread::id> reads = b1.recordReads;
        const std::vector<std::string> rules = Rules();
        const std::string plain = Built(c, false);
        EXPECT_EQ(ahead, plain);
        EXPECT_EQ(rules, Rules());
        ASSERT_EQ(reads.size(), std::size_t(c.recordReads));
        EXPECT_NE(reads[0], std::this_thread::get_id()) << "not read ahead";
        // The calls are applied once either way, after the other views read the kinds.
        EXPECT_EQ(b1.applied.size(), 1u);
    }
}

TEST_F(FillAhead, OneNoBuildTookIsDroppedAndTheNextBuildFillsAsBefore) {
    const Case c{"dropped", 2};
    const std::string plain = Built(c, false);
    Fresh(c);
    table->FillCallGraphAhead(false);
    table->DropCallGraphAhead();
    EXPECT_TRUE(G().nodes.empty());
    EXPECT_EQ(table->BuildCallGraph(false), 0);
    EXPECT_EQ(Dumped(*table, G()), plain);
    // One read by the dropped fill and one by the build after it.
    EXPECT_EQ(b1.recordReads.size(), 2u);
    // A table that goes with its fill still running waits for it.
    Fresh(c);
    // Nothing is asserted after the reset: without the wait, the fill could go on using the table
    // and b1 while they are destroyed.
    table->FillCallGraphAhead(false);
    table.reset();
}

// ---- the records held packed ----

// Three pieces of packed records: a function's row last in the first, the
// code inlined into it calling it first in the second, and a variable's
// accesses on both sides of the second boundary.
void ManyRecords(FakeSymbols& b) {
    auto row = [&b](std::uint32_t kind, std::uint64_t from, std::uint64_t to, std::uint64_t at,
                    std::uint64_t end = 0) {
        Zp_CallInf r{};
        r.kind = kind;
        r.fromNode = from;
        r.toNode = to;
        r.from = {at, 0};
        r.to = {end ? end : at, 0};
        b.records.Add(r);
    };
    for (std::uint64_t id = 10; id < 40; ++id)
        b.Add(id, 14, ("f" + std::to_string(id)).c_str(), 16, id * 0x100);
    b.stack[12] = 48;
    // MakeBuild's ten records come first. 1361 rounds of three bring the total to 4093, and the
    // next adds two, as the check before the third row stops it at 4095. The asserts catch a
    // change in MakeBuild that breaks this count.
    for (std::uint64_t k = 0; b.records.GetSize() < 4095; ++k) {
        const std::uint64_t f = 10 + k % 30, at = f * 0x100;
        row(kFunc, f, 0, at, at + 0x10);
        row(kCall, f, 10 + (k * 7 + 3) % 30, at + 4);
        if (b.records.GetSize() < 4095) row(k % 2 ? kRed : kWrt, f, 3, at + 8);
    }
    ASSERT_EQ(b.records.GetSize(), 4095);
    row(kFunc, 1, 0, 0x8000, 0x8100);
    ASSERT_EQ(b.records.GetSize(), 4096);
    // 0x8040 and 0x8044 lie within main's range from 0x8000 to 0x8100, whose row ended the first
    // 4096. Filling from the second piece thus needs what the first one gave.
    row(kCall, 6, 1, 0x8040);
    row(kCall, 6, 2, 0x8044);
    // Every round adds an access to variable 5, so these run across row 8192, the second boundary.
    // Five rounds give six rows and the total ends at 9000, which leaves 808 for the third piece.
    for (std::uint64_t k = 0; b.records.GetSize() < 9000; ++k) {
        const std::uint64_t f = 10 + k % 30;
        row(k % 3 ? kRed : kWrt, f, 5, f * 0x100 + 12);
        if (k % 5 == 0) row(kCall, f, 2, f * 0x100 + 2);
    }
}

TEST_F(FillAhead, PackedRecordsFillPieceByPieceWhatTheWholeCopyFills) {
    const struct {
        const char* what;
        std::function<void(FillAhead&)> before;
    } cases[] = {
        {"one piece", {}},
        {"a rule's records after the packed ones", [](FillAhead&) { Rules() = {"helper,,,g_counter,,"}; }},
        {"a faulty rule taken out", [](FillAhead&) { Rules() = {"nosuch,,,tick,,", "main,,,helper,,"}; }},
        {"applying the calls changes a kind",
         [](FillAhead& t) {
             t.Build1().onApply = [&t] {
                 t.Build1().nodes[3].kind = 14;
                 return true;
             };
         }},
        {"three pieces", [](FillAhead& t) { ManyRecords(t.Build1()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = Built({c.what, 0, false, c.before}, false);
        const std::vector<std::string> rules = Rules();
        ASSERT_EQ(b1.applied.size(), 1u);
        // The next run replaces b1, so the applied records are copied out here.
        const ZpArray<Zp_CallInf> applied = b1.applied[0];
        const std::string packed = Built({c.what, 0, false,
                                          [&c](FillAhead& t) {
                                              if (c.before) c.before(t);
                                              // Set from the callback because MakeBuild has just
                                              // replaced b1 and the setting with it.
                                              t.Build1().packed = true;
                                          }},
                                         false);
        EXPECT_EQ(packed, whole);
        EXPECT_EQ(Rules(), rules);
        EXPECT_EQ(b1.packedReads, 1);
        EXPECT_TRUE(b1.recordReads.empty()) << "a whole copy was read";
        ASSERT_EQ(b1.applied.size(), 1u);
        // Equal sizes must hold before memcmp, which could otherwise read past the shorter array.
        // The byte comparison also covers the order of the records and those added by rules.
        ASSERT_EQ(b1.applied[0].GetSize(), applied.GetSize());
        EXPECT_EQ(std::memcmp(b1.applied[0].GetData(), applied.GetData(),
                              static_cast<std::size_t>(applied.GetSize()) * sizeof(Zp_CallInf)),
                  0);
    }
}

}  // namespace
