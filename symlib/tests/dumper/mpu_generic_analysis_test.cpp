// Listing relations into the call-information store, on the fake reader.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu_dumper/mpu_generic.h"

namespace {

// The fake reader plus inlined-subroutine rows per function.
class InlineReader : public FakeReader, public MpuInlineSource {
public:
    std::map<uint64_t, std::vector<Zp_CallInf>> inlined;
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override {
        if (!out || !function) return;
        auto it = inlined.find(function->m_Id);
        if (it == inlined.end()) return;
        for (const Zp_CallInf& row : it->second) out->Add(row);
    }
    void Inline(uint64_t owner, uint64_t from, uint64_t to, uint64_t node) {
        Zp_CallInf row{};
        row.kind = ZCK_CALI;
        row.from.address = from;
        row.fromNode = owner;
        row.to.address = to;
        row.toNode = node;
        inlined[owner].push_back(row);
    }
};

class StoreMpu : public Mpu_Generic {
public:
    using Mpu_Generic::Mpu_Generic;
    void Add(uint32_t kind, uint64_t from, uint64_t to = 0) { m_relations.push_back({kind, from, to}); }
    const ZpArray<Zp_CallInf>& Store() {
        Analysis();
        return *m_pCallInf;
    }
    std::vector<uint64_t> ToCall(uint64_t id) {
        ZpArray<ZpSymNode> nodes;
        ZpArray<ZpSymNode>* out = &nodes;
        GetCFunctionsToCall(id, out);
        std::vector<uint64_t> ids;
        for (const ZpSymNode& n : nodes) ids.push_back(n.m_Id);
        return ids;
    }
};

constexpr uint64_t A = 0x0400000000000001, B = A + 1, C = A + 2, D = A + 3;
constexpr uint64_t G = A + 10, H = A + 11, X = A + 12, V = A + 13, L = A + 14, I = A + 15;

// Rows as (kind, fromNode, toNode, from address) for readable failures.
struct GenericRow {
    uint32_t kind;
    uint64_t fromNode, toNode, from;
    bool operator==(const GenericRow&) const = default;
};
std::ostream& operator<<(std::ostream& o, const GenericRow& r) {
    return o << std::hex << "{" << r.kind << ", " << r.fromNode << ", " << r.toNode << ", " << r.from << "}";
}
std::vector<GenericRow> Rows(const ZpArray<Zp_CallInf>& store) {
    std::vector<GenericRow> rows;
    for (const Zp_CallInf& c : store) rows.push_back({c.kind, c.fromNode, c.toNode, c.from.address});
    return rows;
}

TEST(MpuGenericAnalysis, WhichRelationsAreTaken) {
    InlineReader reader;
    reader.AddNode(A, 14, 0x1000, 0x100);
    reader.AddNode(G, 14, 0x2000, 0x10);
    reader.AddNode(V, 19, 0x3000, 8);
    reader.AddNode(L, 18, 0x4000, 4);
    reader.AddNode(I, 17, 0x5000, 4);
    struct Case {
        uint32_t kind;
        uint64_t to;
        uint64_t toNode;  // 0: not taken
    } cases[] = {
        {ZCK_CALL, 0x2000, G}, {ZCK_CALL, 0x2004, 0},  {ZCK_CALX, 0x2000, G}, {ZCK_CALX, 0x2004, 0},
        {ZCK_CALB, 0x2000, 0}, {ZCK_REF, 0x2000, G},   {ZCK_REF, 0x2004, 0},  {ZCK_REFT, 0x3000, V},
        {ZCK_WRT, 0x3004, V},  {ZCK_RED, 0x4000, L},   {ZCK_RED, 0x5002, I},  {ZCK_REV, 0x3000, 0},
        {ZCK_REF, 0x9000, 0},  {ZCK_CALI, 0x2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " to " << std::hex << c.to);
        StoreMpu mpu(&reader);
        mpu.Add(ZCK_FUNC, 0x1000);
        mpu.Add(c.kind, 0x1010, c.to);
        std::vector<GenericRow> expected{{ZCK_FUNC, A, 0, 0x1000}};
        if (c.toNode) expected.push_back({c.kind, A, c.toNode, 0x1010});
        EXPECT_EQ(Rows(mpu.Store()), expected);
    }
}

TEST(MpuGenericAnalysis, PendingFunctionsGetRowsInListingOrder) {
    InlineReader reader;
    reader.AddNode(A, 14, 0x1000, 0x100);
    reader.AddNode(B, 14, 0x1100, 0x100);
    reader.AddNode(C, 14, 0x1200, 0x100);
    reader.AddNode(D, 14, 0x1300, 0x100);
    reader.AddNode(V, 19, 0x3000, 8);  // a data label gets no row
    StoreMpu mpu(&reader);
    mpu.Add(ZCK_FUNC, 0x1000);
    mpu.Add(ZCK_FUNC, 0x3000);
    mpu.Add(ZCK_FUNC, 0x1100);
    mpu.Add(ZCK_FUNC, 0x1104);  // a local label inside B
    mpu.Add(ZCK_FUNC, 0x1200);
    mpu.Add(ZCK_CALL, 0x1210, 0x1000);
    mpu.Add(ZCK_FUNC, 0x1300);
    mpu.Add(ZCK_FUNC, 0x9000);  // no node
    const std::vector<GenericRow> expected{{ZCK_FUNC, A, 0, 0x1000},
                                    {ZCK_FUNC, B, 0, 0x1100},
                                    {ZCK_FUNC, C, 0, 0x1200},
                                    {ZCK_CALL, C, A, 0x1210},
                                    {ZCK_FUNC, D, 0, 0x1300}};
    EXPECT_EQ(Rows(mpu.Store()), expected);
}

TEST(MpuGenericAnalysis, InlinedRowsFollowTheirOwnersRecords) {
    InlineReader reader;
    reader.AddNode(A, 14, 0x1000, 0x100);
    reader.AddNode(B, 14, 0x1100, 0x100);
    reader.AddNode(C, 14, 0x1200, 0x100);
    reader.AddNode(D, 15, 0x1300, 0x100);
    reader.AddNode(G, 15, 0x2000, 0x10);
    reader.AddNode(H, 15, 0x2100, 0x10);
    reader.AddNode(X, 14, 0x2200, 0x10);
    reader.Inline(A, 0x1010, 0x1020, G);
    reader.Inline(D, 0x1300, 0x1310, H);
    StoreMpu mpu(&reader);
    mpu.Add(ZCK_FUNC, 0x1000);
    mpu.Add(ZCK_CALL, 0x1014, 0x2200);  // inside the inlined range
    mpu.Add(ZCK_CALL, 0x1040, 0x2200);
    mpu.Add(ZCK_FUNC, 0x1100);  // B: no relations of its own
    mpu.Add(ZCK_FUNC, 0x1200);
    mpu.Add(ZCK_CALL, 0x1210, 0x2200);
    mpu.Add(ZCK_FUNC, 0x1300);  // D: pending to the end, kind 15
    const std::vector<GenericRow> expected{
        {ZCK_FUNC, A, 0, 0x1000}, {ZCK_CALL, G, X, 0x1014}, {ZCK_CALL, A, X, 0x1040}, {ZCK_CALI, A, G, 0x1010},
        {ZCK_FUNC, B, 0, 0x1100}, {ZCK_FUNC, C, 0, 0x1200}, {ZCK_CALL, C, X, 0x1210}, {ZCK_FUNC, D, 0, 0x1300},
        {ZCK_CALI, D, H, 0x1300},
    };
    EXPECT_EQ(Rows(mpu.Store()), expected);
    EXPECT_TRUE(mpu.ToCall(B).empty());
    const std::vector<uint64_t> ofA = mpu.ToCall(A);
    EXPECT_NE(std::find(ofA.begin(), ofA.end(), G), ofA.end());
    EXPECT_EQ(mpu.ToCall(D), std::vector<uint64_t>{H});
}

TEST(MpuGenericAnalysis, RelationsNotTakenLeaveTheCurrentFunctionAlone) {
    InlineReader reader;
    reader.AddNode(A, 14, 0x1000, 0x100);
    reader.AddNode(B, 14, 0x1100, 0x100);
    reader.AddNode(G, 15, 0x2000, 0x10);
    reader.AddNode(V, 19, 0x3000, 8);
    reader.Inline(A, 0x1010, 0x1020, G);
    StoreMpu mpu(&reader);
    mpu.Add(ZCK_FUNC, 0x1000);
    mpu.Add(ZCK_CALL, 0x1004, 0x1100);
    mpu.Add(ZCK_FUNC, 0x1100);
    for (int i = 0; i < 3; ++i) mpu.Add(ZCK_REV, 0x1104 + i, 0x3000);  // never taken
    mpu.Add(ZCK_WRT, 0x1110, 0x3000);
    const std::vector<GenericRow> expected{{ZCK_FUNC, A, 0, 0x1000}, {ZCK_CALL, A, B, 0x1004}, {ZCK_CALI, A, G, 0x1010},
                                    {ZCK_FUNC, B, 0, 0x1100}, {ZCK_WRT, B, V, 0x1110}};
    EXPECT_EQ(Rows(mpu.Store()), expected);
}

TEST(MpuGenericAnalysis, StoreIsBuiltOnce) {
    InlineReader reader;
    reader.AddNode(A, 14, 0x1000, 0x100);
    StoreMpu mpu(&reader);
    mpu.Add(ZCK_FUNC, 0x1000);
    const ZpArray<Zp_CallInf>* first = &mpu.Store();
    EXPECT_EQ(&mpu.Store(), first);
    EXPECT_EQ(first->GetSize(), 1);
}

}  // namespace
