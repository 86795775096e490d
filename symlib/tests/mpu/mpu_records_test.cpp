/*
 * Pins down the record types beneath the queries and the steps that fill and filter the store. The
 * first tests cover the layout of Zp_CallInf, the copying and sorting of Zp_Dasm lines and the
 * bounds checks of ZpArray. The store tests go through StoreMpu, which exposes the protected
 * store, row index and filtered copy, so that adding, marking and filtering can each be run alone
 * on rows written by hand. A store has to be created first, since the adders do nothing without
 * one.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>
#include <vector>

#include "support/fake_reader.h"
#include "mpu.h"
#include "mpu_memory.h"

namespace {

// Records are copied and compared as raw bytes, which is valid only for a trivially copyable type.
static_assert(std::is_trivially_copyable_v<Zp_CallInf>);
static_assert(sizeof(Zp_CallInf) == 48);
static_assert(offsetof(Zp_CallInf, from) == 0);
static_assert(offsetof(Zp_CallInf, to) == 16);
// An 8-byte address and a 4-byte space fill bytes 16 to 27, so stackDepth follows without a gap.
// The same sum for from ends at 12, which leaves bytes 12 to 15 for kind and filterMark together.
static_assert(offsetof(Zp_CallInf, stackDepth) == 28);
static_assert(offsetof(Zp_CallInf, fromNode) == 32);
static_assert(offsetof(Zp_CallInf, toNode) == 40);

constexpr uint64_t F = 0x0400000000000001, G = 0x0400000000000002, H = 0x0400000000000003;

// The target address comes before the target node here, and both are plain integers, so swapped
// arguments would compile without a complaint.
Zp_CallInf CallRec(uint32_t kind, uint64_t from, uint64_t fromNode, uint64_t to, uint64_t toNode) {
    Zp_CallInf r{};
    r.kind = kind;
    r.from.address = from;
    r.fromNode = fromNode;
    r.to.address = to;
    r.toNode = toNode;
    return r;
}

// Opens the store and the filtering steps to the tests.
class StoreMpu : public Mpu {
public:
    using Mpu::Mpu;
    void NewStore() { m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>(); }
    void Put(const std::vector<Zp_CallInf>& records) {
        NewStore();
        for (const Zp_CallInf& r : records) {
            int64_t i = m_pCallInf->Add(r);
            if (r.kind == ZCK_FUNC) m_funcRowIndex[r.fromNode] = i;
        }
    }
    // Null until NewStore or Put has run; the object keeps ownership.
    ZpArray<Zp_CallInf>* Store() { return m_pCallInf.get(); }
    ZpArray<Zp_CallInf>* Filtered() { return m_pFilteredCallInf.get(); }
    const ZpMap<uint64_t, int64_t>& RowIndex() const { return m_funcRowIndex; }
};

TEST(MpuRecords, DasmFromAddressZeroExtendsAndCopiesTexts) {
    Zp_Dasm other;
    other.addr = {0x1234, 7};
    other.codeText = "e5 9f 00 04";
    other.asmText = "ldr r0, [pc, #4]";
    // The 32-bit address has its top bit set, so sign extension would give 0xFFFFFFFF80000000. The
    // space of the source line, 7, is not taken over: this constructor sets 0.
    Zp_Dasm moved(0x80000000u, other);
    EXPECT_EQ(moved.addr.address, 0x0000000080000000ull);
    EXPECT_EQ(moved.addr.space, 0);
    EXPECT_EQ(moved.codeText, other.codeText);
    EXPECT_EQ(moved.asmText, other.asmText);

    Zp_Dasm& alias = moved;
    // Assigns the object to itself through a second name; the texts must survive it.
    moved = alias;
    EXPECT_EQ(moved.addr.address, 0x80000000ull);
    EXPECT_EQ(moved.codeText, "e5 9f 00 04");
    EXPECT_EQ(moved.asmText, "ldr r0, [pc, #4]");

    Zp_Dasm copy;
    copy = other;
    EXPECT_EQ(copy.addr.space, 7);  // assignment keeps the space as it is
}

// Two lines share address 0x10, so their spaces 1 and 0 decide the order. The texts show that
// whole lines move and not just the addresses.
TEST(MpuRecords, SortAddrNotesOrdersByAddressThenSpace) {
    auto line = [](uint64_t a, int32_t s, const char* text) {
        Zp_Dasm d;
        d.addr = {a, s};
        d.asmText = text;
        return d;
    };
    ZpArray<Zp_Dasm> lines;
    lines.Add(line(0x20, 0, "c"));
    lines.Add(line(0x10, 1, "b"));
    lines.Add(line(0x10, 0, "a"));
    SortAddrNotes(&lines);
    ASSERT_EQ(lines.GetSize(), 3);
    EXPECT_EQ(lines[0].asmText, "a");
    EXPECT_EQ(lines[1].asmText, "b");
    EXPECT_EQ(lines[2].asmText, "c");

    // A null array is accepted and ignored.
    SortAddrNotes(nullptr);
    ZpArray<Zp_Dasm> one;
    one.Add(line(0x30, 5, "x"));
    SortAddrNotes(&one);
    EXPECT_EQ(one[0].addr.space, 5);
}

TEST(MpuRecords, ArrayAccessOutsideThrowsInvalidArgument) {
    ZpArray<Zp_CallInf> a;
    a.Add(CallRec(ZCK_FUNC, 0, F, 4, 0));
    EXPECT_THROW(a.GetAt(1), std::invalid_argument);
    // The index is signed, so a negative one must be rejected by its own test and not wrap to a
    // large value.
    EXPECT_THROW(a.GetAt(-1), std::invalid_argument);
    EXPECT_NO_THROW(a.GetAt(0));
}

// Sets the neighbouring fields to extreme values and tries each kind with each mark, 32 pairs in
// all, so a value spilling from one field into another shows up.
TEST(MpuRecords, KindMarkAndAddressesKeepTheirValuesSideBySide) {
    const uint32_t kinds[] = {ZCK_NONE, ZCK_FUNC, ZCK_CALL, ZCK_CALM, ZCK_STK, ZCK_REFM, ZCK_WRTM,
                              Zp_CallInf::kKindLimit - 1};
    const uint32_t marks[] = {0, 1, 2, 0xFF};
    for (uint32_t kind : kinds)
        for (uint32_t mark : marks) {
            ZpArray<Zp_CallInf> store;
            Zp_CallInf r{};
            r.kind = kind;
            r.filterMark = mark;
            r.from = Zp_Addr{0xFFFFFFFFFFFFFFF0ull, -1};
            r.to = {0x8000000000000000ull, 0x7FFFFFFF};
            r.fromNode = ~0ull;
            r.toNode = F;
            r.stackDepth = 0xFFFFFFFFu;
            store.Add(r);
            const Zp_CallInf& c = store.GetAt(0);
            EXPECT_EQ(c.kind, kind) << mark;
            EXPECT_EQ(c.filterMark, mark) << kind;
            const Zp_Addr from = c.from;
            EXPECT_EQ(from.address, 0xFFFFFFFFFFFFFFF0ull);
            EXPECT_EQ(from.space, -1);
            EXPECT_EQ(c.to.address, 0x8000000000000000ull);
            EXPECT_EQ(c.to.space, 0x7FFFFFFF);
            EXPECT_EQ(c.fromNode, ~0ull);
            EXPECT_EQ(c.toNode, F);
            EXPECT_EQ(c.stackDepth, 0xFFFFFFFFu);
        }
}

TEST(MpuStore, AddersBuildRowsAndSkipWithoutStoreOrTarget) {
    FakeReader reader;
    StoreMpu mpu(&reader);
    ZpSymNode fn;
    fn.m_Id = F;
    fn.address = 0x1000;
    fn.size = 0x40;

    // No store exists yet, so both calls must return without effect, even though their arguments
    // are valid.
    mpu.AddCallInf(ZCK_CALL, {0x1000, 0}, F, 0x2000, G, 0);
    mpu.AddFuncCallInf(&fn);
    EXPECT_EQ(mpu.Store(), nullptr) << "adders never create the store";

    mpu.NewStore();
    mpu.AddFuncCallInf(&fn);
    mpu.AddFuncCallInf(nullptr);
    // A zero target node drops the record, but a function row is stored with toNode 0, so that
    // rule belongs to AddCallInf alone.
    mpu.AddCallInf(ZCK_CALL, {0x1004, 9}, F, 0x2000, 0, 0);  // no target node: dropped
    mpu.AddCallInf(ZCK_RED, {0x1008, 9}, F, 0x3000, G, 12);
    ASSERT_EQ(mpu.Store()->GetSize(), 2);

    const Zp_CallInf& row = mpu.Store()->GetAt(0);
    EXPECT_EQ(row.kind, ZCK_FUNC);
    EXPECT_EQ(row.from.address, 0x1000u);
    EXPECT_EQ(row.fromNode, F);
    // The end address is start plus size, 0x1000 + 0x40.
    EXPECT_EQ(row.to.address, 0x1040u);
    EXPECT_EQ(row.toNode, 0u);
    EXPECT_EQ(row.stackDepth, 0u);
    EXPECT_EQ(row.filterMark, 0u);
    EXPECT_EQ(row.from.space, 0);
    EXPECT_EQ(row.to.space, 0);

    const Zp_CallInf& red = mpu.Store()->GetAt(1);
    EXPECT_EQ(red.from.address, 0x1008u);
    EXPECT_EQ(red.from.space, 0) << "the adder writes space 0 whatever it is given";
    EXPECT_EQ(red.to.address, 0x3000u);
    EXPECT_EQ(red.toNode, G);
    EXPECT_EQ(red.stackDepth, 12u);

    mpu.AddFuncCallInf(&fn);
    // Rows 0 and 1 are already there, so the repeated function row lands at index 2.
    EXPECT_EQ(mpu.RowIndex().at(F), 2) << "a later row for the same id replaces the entry";
}

// The ranges are 0x1010 to 0x1040 for G and, nested in it, 0x1018 to 0x1030 for H. Row 1 at 0x1020
// lies in both and goes to H, while row 2 at 0x1050 lies in neither and keeps F.
TEST(MpuStore, MarkCallInfTakesInnermostRangeAndLeavesNoneAlone) {
    FakeReader reader;
    StoreMpu mpu(&reader);
    mpu.Put({CallRec(ZCK_FUNC, 0x1000, F, 0x1100, 0), CallRec(ZCK_CALL, 0x1020, F, 0x5000, 0x77),
             CallRec(ZCK_CALL, 0x1050, F, 0x5000, 0x77), CallRec(ZCK_NONE, 0x1020, F, 0, 0x77),
             CallRec(ZCK_CALI, 0x1010, F, 0x1040, G), CallRec(ZCK_CAII, 0x1018, G, 0x1030, H)});

    // A count of zero changes nothing.
    mpu.MarkCallInf(1, 0);
    EXPECT_EQ(mpu.Store()->GetAt(1).fromNode, F);

    mpu.MarkCallInf(1, 3);
    EXPECT_EQ(mpu.Store()->GetAt(1).fromNode, H);
    EXPECT_EQ(mpu.Store()->GetAt(2).fromNode, F);
    // This row has the same address as row 1, but its kind is ZCK_NONE, so it keeps its function.
    EXPECT_EQ(mpu.Store()->GetAt(3).fromNode, F);
    EXPECT_EQ(mpu.Store()->GetAt(4).fromNode, F);

    // The store has six rows, so three starting at row 5 do not fit, and the call throws.
    EXPECT_THROW(mpu.MarkCallInf(5, 3), std::invalid_argument);
}

TEST(MpuStore, MarkCallInfNeverRenamesTheFunctionRow) {
    // gcc -O2 emits inlined ranges that begin at the function's first byte.
    FakeReader reader;
    StoreMpu mpu(&reader);
    mpu.Put({CallRec(ZCK_FUNC, 0x1000, F, 0x1100, 0), CallRec(ZCK_CALL, 0x1004, F, 0x5000, 0x77),
             CallRec(ZCK_CALI, 0x1000, F, 0x1010, G)});
    // The range 0x1000 to 0x1010 covers the function row and the call at 0x1004. Only the call may
    // pass to G: the row is what ties F to its records.
    mpu.MarkCallInf(0, 2);
    EXPECT_EQ(mpu.Store()->GetAt(0).fromNode, F);
    EXPECT_EQ(mpu.Store()->GetAt(0).kind, ZCK_FUNC);
    EXPECT_EQ(mpu.Store()->GetAt(1).fromNode, G);
}

TEST(MpuStore, FilteredCopyMarksEnteringAndLeavingRecords) {
    constexpr uint64_t S = 0x0400000000000010;  // selected function
    constexpr uint64_t U = 0x0400000000000011;  // unselected function
    constexpr uint64_t V2 = 0x20;               // variable of the second set
    constexpr uint64_t VA = 0x21;               // variable selected as a member of the first set
    constexpr uint64_t VX = 0x22;               // variable outside both sets
    FakeReader reader;
    // A record is selected through its nodes: VA counts as selected although it is a variable,
    // because it is in the first set.
    reader.firstSet = {S, VA};
    reader.secondSet = {V2};

    struct Row {
        Zp_CallInf rec;
        bool kept;
        // 0 means the record stays inside the selection, 1 that it enters from an unselected
        // function, and 2 that it leaves towards an unselected node. A record with neither end
        // selected is not copied.
        uint32_t mark;
    };
    const std::vector<Row> rows = {
        {CallRec(ZCK_FUNC, 0x100, S, 0x200, 0), true, 0},
        {CallRec(ZCK_CALL, 0x104, S, 0x300, U), true, 2},
        {CallRec(ZCK_CALL, 0x108, S, 0x100, S), true, 0},
        {CallRec(ZCK_CALI, 0x110, S, 0x120, U), true, 2},
        {CallRec(ZCK_RED, 0x10C, S, 0x800, V2), true, 0},
        {CallRec(ZCK_WRT, 0x110, S, 0x804, VX), true, 2},
        {CallRec(ZCK_REF, 0x114, S, 0x0, 0), true, 0},  // zero node: neither, kept inside a selected function
        {CallRec(ZCK_FUNC, 0x300, U, 0x400, 0), false, 0},
        {CallRec(ZCK_CALL, 0x304, U, 0x100, S), true, 1},
        {CallRec(ZCK_CALB, 0x308, U, 0x300, U), false, 0},
        {CallRec(ZCK_RED, 0x30C, U, 0x808, VA), true, 1},
        {CallRec(ZCK_RED, 0x310, U, 0x800, V2), true, 1},
        {CallRec(ZCK_RED, 0x314, U, 0x804, VX), false, 0},
        {CallRec(ZCK_REF, 0x318, U, 0x0, 0), false, 0},  // zero node outside the selection: skipped
    };
    StoreMpu mpu(&reader);
    std::vector<Zp_CallInf> store;
    for (const Row& r : rows) store.push_back(r.rec);
    mpu.Put(store);

    for (int pass = 0; pass < 2; ++pass) {  // a rebuild empties the copy first
        // 10 of the 14 rows are kept. If the second pass appended instead of starting over, the
        // copy would hold 20 and the size check after the loop would fail.
        mpu.MakeFilteredCallInf();
        ZpArray<Zp_CallInf>* copy = mpu.Filtered();
        ASSERT_NE(copy, nullptr);
        int64_t at = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].kept) continue;
            ASSERT_LT(at, copy->GetSize()) << "row " << i;
            EXPECT_EQ(copy->GetAt(at).from.address, rows[i].rec.from.address) << "row " << i;
            EXPECT_EQ(copy->GetAt(at).filterMark, rows[i].mark) << "row " << i;
            ++at;
        }
        EXPECT_EQ(at, copy->GetSize());
    }
    for (const Zp_CallInf& r : *mpu.Store()) EXPECT_EQ(r.filterMark, 0u) << "the main store is not marked";

    ZpArray<Zp_CallInf>* out = nullptr;
    // The flag picks the array: false gives the filtered copy and true the whole store. Both are
    // the object's own arrays, so the caller must not delete them.
    mpu.GetCallInf(out, false);
    EXPECT_EQ(out, mpu.Filtered());
    mpu.GetCallInf(out, true);
    EXPECT_EQ(out, mpu.Store());
}

}  // namespace
