// The call graph of real objects, with gcc's own call graph (.ci) and the
// sources as the reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "real_build_fixture.h"

namespace {

// One of these bits in an edge's kinds is enough to make it a call edge: kinds 0x200 passes, kinds
// 0x1 does not.
constexpr std::uint32_t kCallBits = 0x60E;

TEST_F(RealBuild, GraphOfOneBuildFollowsGccsCallGraph) {
    // A program without module has no stack sizes and no analysis data.
    EXPECT_EQ(ZPManager::Instance().Analysed().GetStackSize(1), 0);
    // Both are asked before Open, while the program has nothing loaded.
    EXPECT_FALSE(ZPManager::Instance().Analysed().HasAnalysisData());
    Open("x86_64/c-O0.elf");
    ASSERT_EQ(table->BuildCallGraph(false), 0);

    // Every function is one node keyed by its name id, kind 0.
    int functions = 0;
    for (const ZpSymNode& f : *ZPManager::Instance().Analysed().GetNFunctions()) {
        CGraphNode* n = G().FindNode(f.nameId);
        // A function without a node is passed over, so the count after the loop is what keeps the
        // check from passing with nothing compared.
        if (!n) continue;
        ++functions;
        EXPECT_EQ(n->kind, 0);
        EXPECT_EQ(n->key, n->nameId);
    }
    EXPECT_GT(functions, 10);

    // Every edge gcc reports (but the indirect placeholder) is a call edge here.
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Fixture("x86_64/c-O0.truth"))) {
        if (entry.path().extension() != ".ci") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, edge)) continue;
            // Cuts everything up to the last colon, so "calls.c:helper" becomes "helper"; a name
            // without a colon stays whole.
            auto bare = [](std::string s) {
                return s.substr(s.rfind(':') == std::string::npos ? 0 : s.rfind(':') + 1);
            };
            const std::string from = bare(m[1]), to = bare(m[2]);
            // Stands for a call through a pointer, which names no function to look for.
            if (to == "__indirect_call") continue;
            bool found = false;
            // Several nodes can share a bare name, so one pair with a call edge is enough for the
            // record to be found.
            for (CGraphNode* s : AllNamed(from))
                for (CGraphNode* t : AllNamed(to))
                    if (const CEdge* e = G().FindEdge(s->key, t->key); e && (e->kinds & kCallBits))
                        found = true;
            EXPECT_TRUE(found) << from << " -> " << to << ": gcc's " << entry.path().filename().string()
                               << " records this call, the graph has no call edge for it";
            ++compared;
        }
    }
    // Guards against a pass on an empty directory or on lines the pattern no longer matches.
    EXPECT_GT(compared, 15);

    // Stack sizes are the analyser's, for every function gcc reports a frame of.
    int stacks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Fixture("x86_64/c-O0.truth"))) {
        if (entry.path().extension() != ".su") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            // The name lies between the last colon before the tab and the tab, and the size
            // follows it: in "calls.c:12:5:factorial", tab, "48", tab, "static", the name is
            // factorial and stoi stops after 48.
            const auto tab = line.find('\t');
            const std::string name = line.substr(line.rfind(':', tab) + 1, tab - line.rfind(':', tab) - 1);
            const int size = std::stoi(line.substr(tab + 1));
            for (CGraphNode* n : AllNamed(name)) {
                EXPECT_EQ(n->stackSize, ZPManager::Instance().Analysed().GetStackSize(n->symbolId1))
                    << name << ": the graph's frame is the analyser's";
                EXPECT_GT(n->stackSize, 0) << name << ": gcc's " << entry.path().filename().string() << " says "
                                           << size << ", so the function has a frame";
                // An upper bound and not an equality, because gcc's number also covers what is
                // pushed on entry; for a reported 48 the graph may hold 1 to 48.
                EXPECT_LE(n->stackSize, size) << name << ": gcc's " << entry.path().filename().string() << " says "
                                              << size << " (the frame with what is pushed on entry)";
                ++stacks;
            }
        }
    }
    EXPECT_GT(stacks, 15);

    CGraphNode* factorial = Named("factorial");
    ASSERT_NE(factorial, nullptr);
    EXPECT_TRUE(factorial->flags & CGraphNode::kSelfCall1) << "factorial: gcc's calls.ci records factorial -> factorial";
    ASSERT_NE(G().FindEdge(factorial->key, factorial->key), nullptr) << "factorial: gcc's calls.ci records a self-call";
    int selfCalls = 0;
    // Counts the records the link count is made of. Records of kind 1 are left out, so counting
    // them here would make the two numbers differ.
    for (const Zp_CallInf& r : *ZPManager::Instance().Analysed().GetNCallInf())
        if (r.fromNode == factorial->symbolId1 && r.toNode == factorial->symbolId1 && r.kind != 1)
            ++selfCalls;
    EXPECT_GT(selfCalls, 0);
    EXPECT_EQ(factorial->FindCalleeLink(factorial)->count, selfCalls)
        << "factorial: as many self-calls as the reader's call records (" << selfCalls << ")";
    // A function that calls itself stands in its own callees and its own callers, and both links
    // must carry the same count.
    EXPECT_EQ(factorial->FindCallerLink(factorial)->count, selfCalls)
        << "factorial: as many self-calls as the reader's call records (" << selfCalls << ")";

    CGraphNode* counter = Named("g_counter");
    CGraphNode* bump = Named("bump_counter");
    ASSERT_TRUE(counter && bump);
    EXPECT_EQ(counter->kind, 1);
    EXPECT_EQ(counter->height, 30);
    // A missing variable makes at throw, which ends the test as failed.
    const auto& access = TheVarAccessTable().at(counter);
    int entries = 0;
    for (const VarAccessEntry& e : access)
        if (e.function == bump) {
            ++entries;
            EXPECT_EQ(e.kind1, 3);
        }
    // The function must be listed once for the variable, with its accesses held together in kind1,
    // not in an entry for each.
    EXPECT_EQ(entries, 1);

    CGraphNode* main = Named("main");
    CGraphNode* leaf = Named("leaf_add");
    ASSERT_TRUE(main && leaf);
    EXPECT_EQ(leaf->kind, 0);
    const NodeLink* link = main->FindCalleeLink(leaf);
    ASSERT_NE(link, nullptr);
    // Both bits are masked, so this asks for kReferenceOnly set and kCall clear: main refers to
    // leaf_add without a call record between them.
    EXPECT_EQ(link->flags & (NodeLink::kCall | NodeLink::kReferenceOnly), NodeLink::kReferenceOnly);
}

}  // namespace

namespace {

TEST_F(RealBuild, ComparisonOfTwoBuildsWhereOneFunctionChanged) {
    ProjectMode = ZEP_MODE_COMPARE;
    Open("cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf");
    // The two options are tried in all four combinations, and the kinds expected below are the
    // same in each.
    struct Options {
        bool disassembly, sources;
    } options[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Options& o : options) {
        ProjectManager::Instance().SetOptionForTest(opt::kCompareDisassembly, o.disassembly ? "True" : "False");
        ProjectManager::Instance().SetOptionForTest(opt::kCompareSources, o.sources ? "True" : "False");
        // The same table is built again in each round, so the nodes are looked up afresh after it;
        // pointers from the round before must not be used.
        ASSERT_EQ(table->BuildCompareCallGraph(false), 0);
        CGraphNode* changed = Named("changed");
        CGraphNode* moved = Named("moved");
        CGraphNode* main = Named("main");
        CGraphNode* counter = Named("counter");
        ASSERT_TRUE(changed && moved && main && counter);
        // The message shows the two options as digits: 10 means disassembly on and sources off.
        EXPECT_EQ(changed->kind, 6) << o.disassembly << o.sources;
        EXPECT_EQ(moved->kind, 0) << o.disassembly << o.sources;
        EXPECT_EQ(main->kind, 0) << o.disassembly << o.sources;
        // Unused in build 1, the library lists counter as undetected there
        // (kind 28, 19 in build 2): the records differ in kind, so changed.
        EXPECT_EQ(counter->kind, 7);
        EXPECT_TRUE(counter->flags & CGraphNode::kDetectedOnlyIn2);
        // Both ids are set, so the variable is paired across the builds although its record kinds
        // differ; without the pairing it would be two nodes or a one-sided one.
        EXPECT_NE(counter->symbolId1, 0u);
        EXPECT_NE(counter->symbolId2, 0u);
        const CEdge* access = G().FindEdge(changed->key, counter->key);
        ASSERT_NE(access, nullptr);
        // Only the build 2 bit may be set: changed reaches counter in the new build alone.
        EXPECT_EQ(access->flags & (CEdge::kBuild1 | CEdge::kBuild2), CEdge::kBuild2);
        const CEdge* call = G().FindEdge(main->key, changed->key);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->flags & (CEdge::kBuild1 | CEdge::kBuild2), CEdge::kBuild1 | CEdge::kBuild2);
        // The graph of each build alone is kept beside.
        EXPECT_EQ(table->Build1Graph()->FindEdge(changed->key, counter->key), nullptr);
        EXPECT_NE(table->Build2Graph()->FindEdge(changed->key, counter->key), nullptr);
    }
}

// v3 and v4 are v1 with one function only in each, called from main.
TEST_F(RealBuild, FunctionsOfOneBuildOnlyKeepTheirBuildsEdges) {
    // Set ahead of Open, so the programs are already analysed in compare mode.
    ProjectMode = ZEP_MODE_COMPARE;
    Open("cmp/thumb-pair-v3.elf", "cmp/thumb-pair-v4.elf");
    ASSERT_EQ(table->BuildCompareCallGraph(false), 0);
    CGraphNode* main = Named("main");
    CGraphNode* only1 = Named("only_in_v3");
    CGraphNode* only2 = Named("only_in_v4");
    CGraphNode* changed = Named("changed");
    ASSERT_TRUE(main && only1 && only2 && changed);
    // Kind 2 marks a function found in build 1 alone, kind 4 one found in build 2 alone.
    EXPECT_EQ(only1->kind, 2);
    EXPECT_EQ(only2->kind, 4);
    // Masks an edge's flags down to the two build bits, so its other flags do not disturb the
    // comparison.
    const std::uint32_t presence = CEdge::kBuild1 | CEdge::kBuild2;
    struct Case {
        CGraphNode* node;
        std::uint32_t only;
    } cases[] = {{only1, CEdge::kBuild1}, {only2, CEdge::kBuild2}};
    for (const Case& c : cases) {
        int seen = 0;
        // Goes over the edges of the node in both directions by asking for each key as source and
        // as target; FindEdge gives null where there is none.
        for (auto& [key, n] : G().nodes)
            for (const CEdge* e : {G().FindEdge(key, c.node->key), G().FindEdge(c.node->key, key)})
                if (e) {
                    ++seen;
                    EXPECT_EQ(e->flags & presence, c.only) << std::hex << e->flags;
                }
        // Without an edge the loop would have compared nothing; main's call provides at least one.
        EXPECT_GT(seen, 0);
    }
    // main calls changed in both builds: the edge carries build 2's kinds.
    const CEdge* both = G().FindEdge(main->key, changed->key);
    const CEdge* inBuild2 = table->Build2Graph()->FindEdge(main->key, changed->key);
    ASSERT_TRUE(both && inBuild2);
    EXPECT_EQ(both->flags & presence, presence);
    EXPECT_EQ(both->kinds, inBuild2->kinds);
}

// A single build's create holds its records packed after the open: the
// graph filled from them a piece at a time, and the kinds the calls set, are
// those of the whole records.
TEST_F(RealBuild, RecordsHeldPackedFillTheGraphAndKindsAsTheWholeOnes) {
    // Builds the graph once and writes nodes, links, edges, call sites, accesses and symbol kinds
    // into one text, so that two runs can be compared as strings and a difference in any of them
    // shows.
    auto built = [this](const std::string& elf, bool packed) {
        // Name ids and keys go into the text, so each run has to start from the same reset state
        // or equal graphs could print differently.
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture(elf));
        // The choice has to be made between Open and StartAnalysis, as it governs how the records
        // are kept once the open is done.
        b1.SetCallRecordsPackedAfterOpen(packed);
        b1.StartAnalysis(false);
        PackedCallInf held;
        // Proves that the run really is in the mode asked for; otherwise two unpacked runs would
        // agree and show nothing.
        EXPECT_EQ(b1.CopyNPackedCallInf(held), packed);
        table = std::make_unique<CCallGraphTable>();
        EXPECT_EQ(table->BuildCallGraph(false), 0);
        std::ostringstream o;
        for (const auto& [key, n] : G().nodes) {
            o << key << ' ' << n->nameId << ' ' << n->kind << ' ' << n->flags << ' ' << n->stackSize << ' '
              << n->symbolId1;
            for (const NodeLink& l : n->callees) o << " >" << l.node->key << ':' << int(l.count);
            o << '\n';
        }
        for (const auto& [source, list] : G().edges)
            for (const auto& e : list->edges) o << source << "->" << e->target << ' ' << e->kinds << '\n';
        for (const CGraphAttribute::CallSite& c : G().callSites) o << c.host << ',' << c.caller << ',' << c.callee << '\n';
        // The table is keyed by node pointers, whose order can change from run to run; the set
        // puts the lines into the order of their text.
        std::set<std::string> accesses;
        for (const auto& [variable, list] : TheVarAccessTable())
            for (const VarAccessEntry& e : list)
                accesses.insert(std::to_string(variable->key) + " by " + std::to_string(e.function->key) + ' ' +
                                std::to_string(e.kind1));
        for (const std::string& a : accesses) o << a << '\n';
        // The kinds are written as well, since the calls can change them. A list that is null is
        // left out of the text.
        for (ZpNodeList* list : {b1.GetNFunctions(), b1.GetNFunctionsNameIdUnique(0), b1.GetNVariablesNameIdUnique(0)})
            if (list)
                for (const ZpSymNode& n : *list) o << n.m_Id << ':' << int(n.kind) << ' ';
        // The table goes before the program is closed, in the same order as in TearDown.
        table.reset();
        b1.Close();
        return o.str();
    };
    for (const char* elf : {"x86_64/c-O2.elf", "arm/thumb-cpp-O2.elf", "a64/cpp-O2.elf", "sh/cpp-O2.elf"}) {
        SCOPED_TRACE(elf);
        const std::string whole = built(elf, false);
        // Two nearly empty texts would also be equal, so the first must have some size before the
        // comparison means anything.
        EXPECT_GT(whole.size(), 1000u);
        EXPECT_EQ(built(elf, true), whole);
    }
}

}  // namespace
