/*
 * Checks the Mpu queries that walk a store of Zp_CallInf records, then how that store is let go,
 * packed, read back or built again. Most tests are tables: RunTable loads a row's hand-written
 * records into a fresh QueryMpu, Ask turns one query into a list of node ids, and that list must
 * match in order. The records are planted through protected members, so the tables need no real
 * analysis. The later tests use ReanalysingMpu, whose run counter tells records taken back from
 * records analysed afresh. FakeReader supplies the nodes, and an id it does not know is left out
 * of an answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu.h"
#include "mpu_analysis_lock.h"
#include "zp_error.h"

namespace {

// Nodes() places each of these at 0x1000 times the low byte of its id, so A sits at 0x1000 and E
// at 0x5000. The Func rows in the tables use the same starts.
constexpr uint64_t A = 0x0400000000000001, B = 0x0400000000000002, C = 0x0400000000000003,
                   D = 0x0400000000000004, E = 0x0400000000000005;
constexpr uint64_t I = 0x0400000000000010, J = 0x0400000000000011;  // inlined-only functions
constexpr uint64_t X = 0x21, Y = 0x22, W = 0x23, V = 0x24;          // variables
constexpr uint64_t Z = 0x0400000000000666;                           // no such node

// The last argument is the target address. For ZCK_CALI and ZCK_CAII rows the tables pass the end
// of the inlined range there; elsewhere it mostly stays 0 because the queries are checked by node.
Zp_CallInf Rec(uint32_t kind, uint64_t from, uint64_t fromNode, uint64_t toNode, uint64_t to = 0) {
    Zp_CallInf r;
    // Zeroes unassigned bytes too, because whole records are compared with memcmp further down.
    // Fields not set here, such as stackDepth, filterMark and both spaces, then read as 0.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.kind = kind;
    r.from.address = from;
    r.fromNode = fromNode;
    r.to.address = to;
    r.toNode = toNode;
    return r;
}
// Spans 0x100 bytes and names no target node: Func(A, 0x1000) ends at 0x1100. A row of this kind
// also ends the records of the function before it.
Zp_CallInf Func(uint64_t id, uint64_t start) { return Rec(ZCK_FUNC, start, id, 0, start + 0x100); }

class QueryMpu : public Mpu {
public:
    using Mpu::Mpu;
    // Replaces the store but does not clear old entries of m_funcRowIndex, so a second Put on one
    // object should carry the same rows, as the repeated analysis in ReanalysingMpu does.
    void Put(const std::vector<Zp_CallInf>& records) {
        m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
        for (const Zp_CallInf& r : records) {
            int64_t i = m_pCallInf->Add(r);
            // Add gives the index of the new row. The callee query starts from this entry, so a
            // function without it has no callees.
            if (r.kind == ZCK_FUNC) m_funcRowIndex[r.fromNode] = i;
        }
    }
    // Dereferences without a check, so call it only while the records are held, not after they
    // were let go.
    ZpArray<Zp_CallInf>& Store() { return *m_pCallInf; }
    // Plants an index entry that need not match the store, for the stale index test.
    void SetRow(uint64_t id, int64_t index) { m_funcRowIndex[id] = index; }
};

// One reader serves all the table tests. The Mpu objects are given its address, so it is a
// function static that outlives them, built on first use.
FakeReader& Nodes() {
    static FakeReader reader = [] {
        FakeReader r;
        for (uint64_t id : {A, B, C, D, E}) r.AddNode(id, 14, 0x1000 * (id & 0xFF), 0x100);
        for (uint64_t id : {I, J}) r.AddNode(id, 15);
        r.AddNode(X, 19, 0x8000, 4);
        r.AddNode(Y, 21, 0x8004, 4);
        r.AddNode(W, 33, 0x8008, 4);  // folds to a global
        r.AddNode(V, 20, 0x800C, 4);
        return r;
    }();
    return reader;
}

enum Query { RELATED, VARS, VARS_INLINE, CALLERS, CALLEES, CALLEES_INLINE, USERS };

struct QueryRow {
    const char* what;
    std::vector<Zp_CallInf> store;
    Query query;
    uint64_t id;
    std::vector<uint64_t> expected;
};

// Collects into a local array, so two calls never add up in one answer. The ids come back in the
// order the query reported them, which the tables check as well.
std::vector<uint64_t> Ask(QueryMpu& mpu, Query q, uint64_t id) {
    ZpArray<ZpSymNode> nodes;
    ZpArray<ZpSymNode>* out = &nodes;
    ZpSymNode fn;
    fn.m_Id = id;
    // There is no default branch: a Query value added without a case here would give an empty
    // answer.
    switch (q) {
    case RELATED: mpu.GetCNodesRelatedToFunctions(fn, out); break;
    case VARS: mpu.GetCVariablesBeUsedInFunction(id, out); break;
    case VARS_INLINE: mpu.GetCVariablesBeUsedInInlineFunction(id, out); break;
    case CALLERS: mpu.GetCFunctionsBeCalled(id, out); break;
    case CALLEES: mpu.GetCFunctionsToCall(id, out); break;
    case CALLEES_INLINE: mpu.GetCFunctionsToCallFromInline(id, out); break;
    case USERS: mpu.GetCFunctionsUsesTheVariable(id, out); break;
    }
    std::vector<uint64_t> ids;
    for (const ZpSymNode& n : nodes) ids.push_back(n.m_Id);
    return ids;
}

// Gives each row its own QueryMpu, so no index entry or record leaks from one row to the next.
void RunTable(const std::vector<QueryRow>& rows) {
    for (const QueryRow& row : rows) {
        QueryMpu mpu(&Nodes());
        mpu.Put(row.store);
        const size_t bytes = row.store.size() * sizeof(Zp_CallInf);
        std::vector<unsigned char> before(bytes);
        // An empty store may have no buffer, and memcpy must not be given a null pointer even for
        // zero bytes.
        if (bytes) std::memcpy(before.data(), mpu.Store().GetData(), bytes);

        EXPECT_EQ(Ask(mpu, row.query, row.id), row.expected) << row.what;
        // The second call shows that the first left no state behind that alters the answer, such
        // as marks for nodes already reported.
        EXPECT_EQ(Ask(mpu, row.query, row.id), row.expected) << row.what << " (asked again)";
        // The sizes must agree before the bytes are compared, or memcmp could read past the
        // shorter buffer. A failure here leaves RunTable, so the remaining rows are not run.
        ASSERT_EQ(mpu.Store().GetSize(), static_cast<int64_t>(row.store.size())) << row.what;
        EXPECT_TRUE(bytes == 0 || std::memcmp(before.data(), mpu.Store().GetData(), bytes) == 0)
            << row.what << ": the store changed";
    }
}

// A function that calls, reads, writes and references.
const std::vector<Zp_CallInf> kUses = {
    Func(A, 0x1000),
    Rec(ZCK_CALL, 0x1010, A, B),
    Rec(ZCK_RED, 0x1014, A, X),
    Rec(ZCK_REF, 0x1018, A, C),  // address of a function
    Rec(ZCK_WRT, 0x101C, A, Y),
    Rec(ZCK_RED, 0x1020, A, Z),  // unknown target
    Rec(ZCK_RED, 0x1024, A, X),
    Rec(ZCK_CALL, 0x1028, A, V),  // a variable reached by a call kind
    Rec(ZCK_REDM, 0x102C, A, W),
    Func(D, 0x4000),
    Rec(ZCK_RED, 0x4010, D, Y),
};

// X is read twice in A, at 0x1014 and 0x1024, but is reported once, at its first place. This query
// takes functions and variables alike, whatever the record kind.
TEST(MpuQuery, NodesRelatedToFunctions) {
    RunTable({
        {"every kind, first to last, unknown skipped", kUses, RELATED, A, {B, X, C, Y, V, W}},
        {"only records of the function", kUses, RELATED, D, {Y}},
        {"empty store", {}, RELATED, A, {}},
    });
}

// Node type and record kind both count: C is left out although a ZCK_REF names it, since it is a
// function, and V is left out although it is a variable, since a ZCK_CALL reaches it.
TEST(MpuQuery, VariablesUsedInFunction) {
    RunTable({
        {"data kinds only, no call kinds, first to last", kUses, VARS, A, {X, Y, W}},
        {"other function", kUses, VARS, D, {Y}},
        {"a function's own row names nothing", {Func(A, 0x1000)}, VARS, A, {}},
    });
}

// Walking from the end gives C, V, X and W. Y is missing because the ZCK_REDM row at the same
// address 0x1030 comes after its read; at 0x1040 the marker comes first, so both V and C are
// reported.
TEST(MpuQuery, VariablesUsedInInlineFunction) {
    const std::vector<Zp_CallInf> store = {
        Func(A, 0x1000),
        Rec(ZCK_WRT, 0x102C, I, W),
        Rec(ZCK_RED, 0x1030, I, Y),
        Rec(ZCK_REDM, 0x1030, I, X),  // later marker hides the read above
        Rec(ZCK_REDM, 0x1040, I, V),
        Rec(ZCK_RED, 0x1040, I, C),  // earlier marker: not hidden; any node kind
        Rec(ZCK_CALL, 0x1044, I, B),
        Rec(ZCK_CALI, 0x1020, A, I, 0x1050),
    };
    RunTable({
        {"markers and last-to-first order", store, VARS_INLINE, I, {C, V, X, W}},
        {"no records of that function", store, VARS_INLINE, J, {}},
    });
}

TEST(MpuQuery, FunctionsBeCalled) {
    RunTable({
        {"callers once each, last first, access kinds passed over",
         {Func(A, 0x1000), Rec(ZCK_CALL, 0x1010, A, B), Func(E, 0x5000), Rec(ZCK_REF, 0x5010, E, B),
          Func(C, 0x3000), Rec(ZCK_CALX, 0x3010, C, B), Func(D, 0x4000), Rec(ZCK_CALB, 0x4010, D, B),
          Rec(ZCK_CALL, 0x4014, D, B)},
         CALLERS, B, {D, C, A}},
        {"CALM after CALL at one address hides the caller",
         {Func(A, 0x1000), Rec(ZCK_CALL, 0x1010, A, B), Rec(ZCK_CALM, 0x1010, I, B)}, CALLERS, B, {}},
        {"without CALM the caller is reported", {Func(A, 0x1000), Rec(ZCK_CALL, 0x1010, A, B)}, CALLERS, B, {A}},
        {"CALM before CALL does not hide it",
         {Func(A, 0x1000), Rec(ZCK_CALM, 0x1010, I, B), Rec(ZCK_CALL, 0x1010, A, B)}, CALLERS, B, {A}},
        {"inlined calls always count",
         {Func(A, 0x1000), Rec(ZCK_CALI, 0x1010, A, I, 0x1020), Rec(ZCK_CAII, 0x1014, J, I, 0x1018)}, CALLERS,
         I, {J, A}},
        {"a store that opens with an inlined-call row", {Rec(ZCK_CALI, 0x1010, A, I, 0x1020), Func(A, 0x1000)},
         CALLERS, I, {A}},
        {"unknown caller skipped, the next one found",
         {Func(A, 0x1000), Rec(ZCK_CALL, 0x1010, A, B), Rec(ZCK_CALL, 0x1020, Z, B)}, CALLERS, B, {A}},
        {"one-record store", {Func(B, 0x2000)}, CALLERS, B, {}},
        {"a function's inlined copy of itself is not its caller",
         {Func(A, 0x1000), Rec(ZCK_CALI, 0x1010, A, A, 0x1020), Func(C, 0x3000), Rec(ZCK_CALL, 0x3010, C, A)},
         CALLERS, A, {C}},
    });
}

// The walk covers the records between the function's own row and the next function row, or the end
// of the store, and reports them last first. With the calls C, B, C, B the answer is B, C, and the
// call to E under D is outside the walk.
TEST(MpuQuery, FunctionsToCall) {
    // A's row is followed directly by B's, so A has nothing to walk. C is called here but has no
    // row of its own, so it has no entry in the index.
    const std::vector<Zp_CallInf> twoFunctions = {
        Func(A, 0x1000), Func(B, 0x2000), Rec(ZCK_CALL, 0x2010, B, D), Rec(ZCK_CALL, 0x2014, B, C),
    };
    RunTable({
        {"one report per callee, at its last call",
         {Func(A, 0x1000), Rec(ZCK_CALL, 0x1010, A, C), Rec(ZCK_CALL, 0x1014, A, B), Rec(ZCK_CALL, 0x1018, A, C),
          Rec(ZCK_CALL, 0x101C, A, B), Func(D, 0x4000), Rec(ZCK_CALL, 0x4010, D, E)},
         CALLEES, A, {B, C}},
        {"CALM after CALL at one address hides the callee",
         {Func(A, 0x1000), Rec(ZCK_CALL, 0x1010, A, B), Rec(ZCK_CALM, 0x1010, I, B)}, CALLEES, A, {}},
        {"CALM before CALL does not hide it",
         {Func(A, 0x1000), Rec(ZCK_CALM, 0x1010, I, B), Rec(ZCK_CALL, 0x1010, A, B)}, CALLEES, A, {B}},
        {"a row without records", twoFunctions, CALLEES, A, {}},
        {"an id without a row", twoFunctions, CALLEES, C, {}},
        {"the last function walks to the end", twoFunctions, CALLEES, B, {C, D}},
        {"kinds passed over: access, CAII",
         {Func(A, 0x1000), Rec(ZCK_RED, 0x1010, A, X), Rec(ZCK_CAII, 0x1014, I, J, 0x1018),
          Rec(ZCK_REF, 0x1018, A, B), Rec(ZCK_CALI, 0x1010, A, I, 0x1020), Rec(ZCK_NONE, 0x101C, A, C)},
         CALLEES, A, {C, I}},
        {"unknown callee skipped, the next one found",
         {Func(A, 0x1000), Rec(ZCK_CALL, 0x1010, A, B), Rec(ZCK_CALL, 0x1014, A, Z)}, CALLEES, A, {B}},
        {"a function's inlined copy of itself is not its callee",
         {Func(A, 0x1000), Rec(ZCK_CALL, 0x1014, A, B), Rec(ZCK_CALI, 0x1010, A, A, 0x1020)}, CALLEES, A, {B}},
        {"a real self-call is",
         {Func(A, 0x1000), Rec(ZCK_CALL, 0x1014, A, A), Rec(ZCK_CALI, 0x1010, A, A, 0x1020)}, CALLEES, A, {A}},
    });
}

TEST(MpuQuery, FunctionsToCallFromInline) {
    RunTable({
        {"CAII and CALM of the inlined function",
         {Func(A, 0x1000), Rec(ZCK_CALI, 0x1010, A, I, 0x1040), Rec(ZCK_CAII, 0x1014, I, J, 0x1018),
          Rec(ZCK_CALL, 0x1020, I, C), Rec(ZCK_CALM, 0x1024, I, B), Rec(ZCK_CALM, 0x1028, A, D)},
         CALLEES_INLINE, I, {B, J}},
        {"an inlined copy of itself nested in it is no callee",
         {Func(A, 0x1000), Rec(ZCK_CALI, 0x1010, A, I, 0x1040), Rec(ZCK_CAII, 0x1014, I, I, 0x1018),
          Rec(ZCK_CAII, 0x1020, I, J, 0x1028)},
         CALLEES_INLINE, I, {J}},
    });
}

// At 0x3020 the later ZCK_WRTM replaces C by I, the inlined function that holds the write. E
// reaches X through a call kind and so is no user.
TEST(MpuQuery, FunctionsUsingTheVariable) {
    RunTable({
        {"access kinds, markers, last first",
         {Func(A, 0x1000), Rec(ZCK_RED, 0x1010, A, X), Func(C, 0x3000), Rec(ZCK_WRT, 0x3020, C, X),
          Rec(ZCK_WRTM, 0x3020, I, X), Func(D, 0x4000), Rec(ZCK_REF, 0x4040, D, X), Func(E, 0x5000),
          Rec(ZCK_CALL, 0x5010, E, X)},
         USERS, X, {D, I, A}},
        {"a marker before the plain record does not hide it",
         {Func(A, 0x1000), Rec(ZCK_REDM, 0x1050, I, X), Rec(ZCK_RED, 0x1050, A, X)}, USERS, X, {A, I}},
        {"unknown user skipped", {Func(A, 0x1000), Rec(ZCK_RED, 0x1010, A, X), Rec(ZCK_RED, 0x1014, Z, X)}, USERS,
         X, {A}},
    });
}

// An index beyond the store must end in an exception rather than a read outside the array.
TEST(MpuQuery, StaleRowIndexThrowsInvalidArgument) {
    QueryMpu mpu(&Nodes());
    mpu.Put({Func(A, 0x1000), Rec(ZCK_CALL, 0x1010, A, B)});
    mpu.SetRow(C, 99);
    EXPECT_THROW(Ask(mpu, CALLEES, C), std::invalid_argument);
    // Index 1 is inside the store but holds the ZCK_CALL row, so the query gives an empty answer
    // instead of walking A's records as if they were C's.
    mpu.SetRow(C, 1);  // not a function row
    EXPECT_TRUE(Ask(mpu, CALLEES, C).empty());
}

// Uses Mpu directly, with no Put, so the query itself has to start the analysis.
TEST(MpuQuery, FirstQueryRunsTheAnalysis) {
    // A reader without code: the analysis fails while placing the stack.
    FakeReader reader;
    reader.AddSection(1, 3, 0x1000, 0x10);
    QueryMpu mpu(&reader);
    ZpArray<ZpSymNode> nodes;
    ZpArray<ZpSymNode>* out = &nodes;
    EXPECT_THROW(mpu.GetCFunctionsBeCalled(A, out), ZEPSymLibException);
    // The failed run left an empty store behind, and its presence is enough to stop a second run.
    // The caller gets no nodes and no second exception.
    EXPECT_NO_THROW(mpu.GetCFunctionsBeCalled(A, out)) << "the store exists after the first run";
    EXPECT_TRUE(nodes.IsEmpty());
}

// Records let go and answered again: from the first place that holds the
// very rows that went, or by the analysis run afresh when none does.
class ReanalysingMpu : public QueryMpu {
public:
    ReanalysingMpu(MpuReader* reader, std::vector<Zp_CallInf> rows) : QueryMpu(reader), m_rows(std::move(rows)) {}
    // Stands in for the real analysis: it counts the run and plants the given rows only if no
    // store is held, so records already in place are not overwritten.
    void Analysis() override {
        ++runs;
        if (!m_pCallInf) Put(m_rows);
    }
    // Accepts both ways of holding nothing, a null store and an empty one.
    bool Resident() const { return m_pCallInf && m_pCallInf->GetSize() > 0; }
    int runs = 0;

private:
    std::vector<Zp_CallInf> m_rows;
};

TEST(MpuQuery, RecordsLetGoAreTakenBackFromThePlaceHoldingThem) {
    auto array = [](const std::vector<Zp_CallInf>& r) {
        auto out = std::make_unique<ZpArray<Zp_CallInf>>();
        for (const Zp_CallInf& c : r) out->Add(c);
        return out;
    };
    std::vector<Zp_CallInf> changed = kUses;
    // Same number of rows as kUses, so a comparison by size alone would accept this copy.
    changed[2].stackDepth = 1;  // one byte differs
    std::vector<Zp_CallInf> shorter(kUses.begin(), kUses.end() - 1);
    // EMPTY gives an array without rows, which is a place that can be read; a null result instead
    // says there are no more places.
    enum Place { SAME, CHANGED, SHORTER, THROWS, EMPTY };
    struct Case {
        const char* what;
        std::vector<Place> places;
        // Includes the call that returns null. For CHANGED, EMPTY, THROWS that is three places
        // plus the null at place 3, hence 4; with no places it is 1.
        int reads;     // places read
        bool analysed;  // the analysis ran again
    } cases[] = {
        {"the first place", {SAME, CHANGED}, 1, false},
        {"past a changed copy", {CHANGED, SAME}, 2, false},
        {"past a shorter one and an unreadable one", {SHORTER, THROWS, SAME}, 3, false},
        {"no place holds them", {CHANGED, EMPTY, THROWS}, 4, true},
        {"no place at all", {}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReanalysingMpu mpu(&Nodes(), kUses);
        EnsureMpuAnalysed(mpu);
        ASSERT_EQ(mpu.runs, 1);
        // Taken while the records are still resident, as the answers to compare with afterwards.
        const std::vector<uint64_t> callees = Ask(mpu, CALLEES, A), users = Ask(mpu, USERS, X);
        int reads = 0;
        // The function is kept and called later, by the query that needs the records. What it
        // captures by reference has to live until then.
        mpu.LetCallInfGo([&](int place) -> std::unique_ptr<ZpArray<Zp_CallInf>> {
            ++reads;
            if (place >= static_cast<int>(c.places.size())) return nullptr;
            switch (c.places[place]) {
            case SAME: return array(kUses);
            case CHANGED: return array(changed);
            case SHORTER: return array(shorter);
            // An exception from a place must not reach the caller of the query; the search moves
            // on to the next place.
            case THROWS: throw std::runtime_error("unreadable");
            case EMPTY: return array({});
            }
            return nullptr;
        });
        EXPECT_TRUE(mpu.CallInfLetGo());
        EXPECT_FALSE(mpu.Resident());
        // Records that were let go still count as analysed; otherwise the next query would start a
        // new run instead of reading them back.
        EXPECT_TRUE(MpuAnalysed(mpu));
        EXPECT_EQ(reads, 0) << "read back only when needed";

        EXPECT_EQ(Ask(mpu, CALLEES, A), callees);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(mpu.runs, c.analysed ? 2 : 1);
        EXPECT_FALSE(mpu.CallInfLetGo());
        ASSERT_EQ(mpu.Store().GetSize(), static_cast<int64_t>(kUses.size()));
        // The bytes must equal the original rows, whether they came from a place or from the
        // second run.
        EXPECT_EQ(std::memcmp(mpu.Store().GetData(), kUses.data(), kUses.size() * sizeof(Zp_CallInf)), 0);
        EXPECT_EQ(Ask(mpu, USERS, X), users);
        EXPECT_EQ(reads, c.reads) << "read back once";
    }
}

TEST(MpuQuery, PackedRecordsAreReadInPiecesAndTakenBackByteForByte) {
    // Differences of every sign and width, in every field.
    auto wide = [](Zp_CallInf c) {
        // Overwrites everything but the from address and fromNode, so the kind passed to Rec does
        // not survive. Between two plain rows, toNode goes from 0 to all ones and back to 0.
        c.from.space = -3;
        c.to = {0xffff'ffff'ffff'fff0ull, 0x7fff'ffff};
        c.stackDepth = 0xffff'ffffu;
        c.filterMark = 2;
        c.kind = Zp_CallInf::kKindLimit - 1;
        c.toNode = ~0ull;
        return c;
    };
    std::vector<Zp_CallInf> many;  // past one piece
    // The from addresses fall by 6 a row and cross below 0x80000000 at the second one. At no more
    // than 4096 rows a piece, 9000 rows need at least three pieces.
    for (uint64_t i = 0; i < 9000; ++i)
        many.push_back(Rec(i % 7 ? ZCK_CALL : ZCK_FUNC, 0x8000'0000ull - i * 6, 1 + i / 5, (i * 7919) % 4099, i));
    struct Case {
        const char* what;
        std::vector<Zp_CallInf> rows;
    } cases[] = {
        {"none", {}},
        {"one function's records", kUses},
        {"extreme fields after plain ones", {Func(A, 0x1000), wide(Rec(ZCK_REF, 0x10, A, X)), Rec(ZCK_CALL, 0, 0, 0)}},
        {"descending addresses over several pieces", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The size test comes first, and zero rows skip memcmp because both pointers may then be
        // null.
        auto same = [&](const Zp_CallInf* rows, size_t n) {
            return n == c.rows.size() && (n == 0 || std::memcmp(rows, c.rows.data(), n * sizeof(Zp_CallInf)) == 0);
        };
        ReanalysingMpu mpu(&Nodes(), c.rows);
        EnsureMpuAnalysed(mpu);
        mpu.PackCallInf();
        // Holds for the case without rows too: an empty store that was packed still counts as let
        // go.
        EXPECT_TRUE(mpu.CallInfLetGo());
        EXPECT_FALSE(mpu.Resident());

        std::vector<Zp_CallInf> read;
        size_t largest = 0;
        // The pieces arrive in store order, so appending them must rebuild the rows exactly.
        mpu.ReadCallInfInPieces([&](const Zp_CallInf* rows, size_t n) {
            read.insert(read.end(), rows, rows + n);
            largest = std::max(largest, n);
        });
        EXPECT_TRUE(same(read.data(), read.size()));
        EXPECT_LE(largest, 4096u);
        ZpArray<Zp_CallInf> copy;
        mpu.CopyCallInf(copy);
        EXPECT_TRUE(same(copy.GetData(), static_cast<size_t>(copy.GetSize())));
        EXPECT_TRUE(mpu.CallInfLetGo()) << "read and copied, still packed";

        // This call, unlike reading in pieces or copying, makes the records resident again.
        EnsureMpuAnalysed(mpu);
        EXPECT_FALSE(mpu.CallInfLetGo());
        EXPECT_TRUE(same(mpu.Store().GetData(), static_cast<size_t>(mpu.Store().GetSize())));
        EXPECT_EQ(mpu.runs, 1) << "taken back, not analysed again";
    }

    // Written out while packed, they are read back from the file's place.
    ReanalysingMpu saved(&Nodes(), kUses);
    EnsureMpuAnalysed(saved);
    saved.PackCallInf();
    int reads = 0;
    // Once a source is given, it is used in place of the packed form: the single read below shows
    // that place 0 was asked.
    saved.LetCallInfGo([&](int place) -> std::unique_ptr<ZpArray<Zp_CallInf>> {
        ++reads;
        if (place) return nullptr;
        auto out = std::make_unique<ZpArray<Zp_CallInf>>();
        for (const Zp_CallInf& r : kUses) out->Add(r);
        return out;
    });
    EXPECT_EQ(Ask(saved, RELATED, A), std::vector<uint64_t>({B, X, C, Y, V, W}));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(saved.runs, 1);

    // Nothing is packed before the analysis, and a free ends the packing.
    ReanalysingMpu before(&Nodes(), kUses);
    before.PackCallInf();
    EXPECT_FALSE(before.CallInfLetGo());
    ReanalysingMpu freed(&Nodes(), kUses);
    EnsureMpuAnalysed(freed);
    freed.PackCallInf();
    // Freeing drops the packed rows as well, so the next query has nothing to take back and runs
    // the analysis a second time.
    freed.FreeCallInf();
    EXPECT_FALSE(freed.CallInfLetGo());
    EXPECT_EQ(Ask(freed, RELATED, A), std::vector<uint64_t>({B, X, C, Y, V, W}));
    EXPECT_EQ(freed.runs, 2);
}

TEST(MpuQuery, RecordsAreLetGoOnlyOnceAnalysedAndNotPastAFree) {
    int reads = 0;
    // Would offer an empty array if asked. The count must stay 0, since neither object below may
    // use it: one was never analysed and the other was freed.
    auto source = [&](int place) -> std::unique_ptr<ZpArray<Zp_CallInf>> {
        ++reads;
        return place == 0 ? std::make_unique<ZpArray<Zp_CallInf>>() : nullptr;
    };
    ReanalysingMpu before(&Nodes(), kUses);
    before.LetCallInfGo(source);
    EXPECT_FALSE(before.CallInfLetGo()) << "nothing to let go before the analysis";

    ReanalysingMpu freed(&Nodes(), kUses);
    EnsureMpuAnalysed(freed);
    freed.LetCallInfGo(source);
    freed.FreeCallInf();
    EXPECT_FALSE(freed.CallInfLetGo());
    EXPECT_EQ(Ask(freed, RELATED, A), std::vector<uint64_t>({B, X, C, Y, V, W}));
    EXPECT_EQ(freed.runs, 2) << "a free makes the next need analyse, as before";
    EXPECT_EQ(reads, 0);

    ReanalysingMpu filtered(&Nodes(), kUses);
    EnsureMpuAnalysed(filtered);
    filtered.LetCallInfGo([&](int place) -> std::unique_ptr<ZpArray<Zp_CallInf>> {
        if (place) return nullptr;
        auto out = std::make_unique<ZpArray<Zp_CallInf>>();
        for (const Zp_CallInf& c : kUses) out->Add(c);
        return out;
    });
    ZpArray<Zp_CallInf> copy;
    // Compare with the last case of this test: here the source can supply the rows, so the object
    // itself stays without them.
    filtered.CopyCallInf(copy);
    EXPECT_EQ(copy.GetSize(), static_cast<int64_t>(kUses.size()));
    EXPECT_TRUE(filtered.CallInfLetGo()) << "a copy reads them without taking them back";
    ZpArray<Zp_CallInf>* all = nullptr;
    // Asking for the whole store hands out a pointer to it, so the records must be resident first,
    // and they are taken from the source without another run.
    filtered.GetCallInf(all, true);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetSize(), static_cast<int64_t>(kUses.size())) << "the whole records, read back";
    EXPECT_FALSE(filtered.CallInfLetGo());
    EXPECT_EQ(filtered.runs, 1);

    ReanalysingMpu lost(&Nodes(), kUses);
    EnsureMpuAnalysed(lost);
    lost.LetCallInfGo([](int) -> std::unique_ptr<ZpArray<Zp_CallInf>> { return nullptr; });
    // The array still holds the 11 rows of the earlier copy, and 11 rather than 22 afterwards
    // shows that copying replaces the content. As no place had the rows, the new run leaves them
    // resident.
    lost.CopyCallInf(copy);
    EXPECT_EQ(copy.GetSize(), static_cast<int64_t>(kUses.size())) << "from the analysis run again";
    EXPECT_EQ(lost.runs, 2);
    EXPECT_FALSE(lost.CallInfLetGo());
}

}  // namespace
