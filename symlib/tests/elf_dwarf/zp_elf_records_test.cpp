// Queries on hand-filled function records and the disassembly hand-over.
#include <gtest/gtest.h>

#include "support/zp_elf_test_util.h"
#include "zp_error.h"

namespace {

// Lets the tests compare expected failures as numbers. A type not derived from boost::exception
// passes through and ends the test.
template <class F>
int RecordsCodeOf(F&& f) {
    try {
        f();
    } catch (const boost::exception& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

// Starts from a real, fully analysed program and adds invented records straight to the reader's
// maps, so a test decides each field while labels and analyser stay genuine.
class ElfRecordsTest : public ::testing::Test {
protected:
    ElfRecordsTest() : e(Fixture("arm/thumb-c-O0.elf")) {
        e.Analyse();
        // With debugging information not preferred, the program's labels take part in the queries.
        e->SetPreferDebugInfo(false);
    }
    // Adds the node or replaces the one with the same id. The result refers to the stored node, so
    // a caller can still set further fields, as Function does with size.
    ZpSymNode& Node(uint64_t id, uint8_t kind, uint64_t address, const char* name, uint64_t type = 0) {
        ZpSymNode n;
        n.m_Id = id;
        n.kind = kind;
        n.address = address;
        n.nameId = e.names.GetOrAddId(name);
        n.typeId = type;
        return e->SymNodes()[id] = n;
    }
    // A function needs two entries under one id: the record in m_fncInfMap and a symbol node of
    // kind 14. The name uses the decimal id, so 0x100 is called f256.
    ZpFncInf& Function(uint64_t id, uint64_t address, uint64_t size) {
        auto f = std::make_unique<ZpFncInf>();
        f->id = id;
        f->address = address;
        f->size = size;
        f->space = 7;
        // Moving the unique_ptr hands over the pointer but leaves the object where it is, so this
        // reference stays valid after the move.
        ZpFncInf& ref = *f;
        e->m_fncInfMap[id] = std::move(f);
        Node(id, 14, address, ("f" + std::to_string(id)).c_str()).size = size;
        return ref;
    }
    ElfUnderTest e;
};

TEST_F(ElfRecordsTest, VariablesOfAFunctionByFlagsAndCache) {
    ZpFncInf& f = Function(0x100, 0x8000, 0x20);
    Node(0x300, 22, 0, "b", 0x1000000000000002ull);
    Node(0x200, 22, 0, "a", 0x1000000000000001ull);
    Node(0x400, 20, 0x9000, "s");   // function-static
    Node(0x500, 23, 0x10, "l1");    // local with an address
    Node(0x600, 23, 0, "l0");       // local at address 0
    f.params = {{1, 0x300}, {2, 0x200}};
    f.locals = {{3, 0x400}, {4, 0x500}, {5, 0x600}};
    ZpNodeList* list = nullptr;
    e->GetDVariablesInFunction(0x100, list, 7);
    std::vector<uint64_t> ids;
    for (const auto& n : *list) ids.push_back(n.m_Id);
    // The ids come in ascending order, although 0x300 was listed before 0x200. The local 0x500 is
    // missing because it has an address, while the function-static 0x400 stays in.
    EXPECT_EQ(ids, (std::vector<uint64_t>{0x200, 0x300, 0x400, 0x600}));
    // The same flags give the kept list even after the records change.
    f.params.clear();
    ZpNodeList* again = nullptr;
    e->GetDVariablesInFunction(0x100, again, 7);
    EXPECT_EQ(again->GetSize(), 4u);
    // Other flags must not be served from the list kept for 7, or four entries would come back.
    e->GetDVariablesInFunction(0x100, again, 2);
    EXPECT_TRUE(again->IsEmpty());
    // A label id has no variables.
    e->GetDVariablesInFunction(kZpLabelIdBase + 16, again, 7);
    EXPECT_TRUE(again->IsEmpty());
    // An unknown id is an error, unlike a label id, which gives an empty list.
    EXPECT_EQ(RecordsCodeOf([&] { e->GetDVariablesInFunction(0x999, again, 7); }), -2982);
}

TEST_F(ElfRecordsTest, RangesAndParameterTypes) {
    ZpFncInf& f = Function(0x100, 0x8000, 0x20);
    ZpArray<ZpRangeInf>* r = nullptr;
    // The record has no ranges yet, so one is built from address and size: 0x8000 + 0x20 gives the
    // exclusive end 0x8020, and value3 takes the space 7.
    e->GetIRangesOfFunction(0x100, r);
    ASSERT_EQ(r->GetSize(), 1u);
    EXPECT_EQ((*r)[0].low, 0x8000u);
    EXPECT_EQ((*r)[0].high, 0x8020u);
    EXPECT_EQ((*r)[0].value3, 7u);
    f.ranges = {{1, 2, 0}};
    ZpArray<ZpRangeInf>* again = nullptr;
    e->GetIRangesOfFunction(0x100, again);
    EXPECT_EQ(again, r);  // cached
    ZpFncInf& g = Function(0x110, 0x8100, 4);
    // Recorded ranges win over address and size, which would give the single range 0x8100 to
    // 0x8104.
    g.ranges = {{0x8100, 0x8102, 1}, {0x8200, 0x8204, 1}};
    e->GetIRangesOfFunction(0x110 | (1ull << 58), r);  // a function without code: same record
    EXPECT_EQ(r->GetSize(), 2u);
    // A label: one range with its section index.
    const ZpSymNode& label = e->LabelNodes().begin()->second;
    e->GetIRangesOfFunction(label.m_Id, r);
    ASSERT_EQ(r->GetSize(), 1u);
    EXPECT_EQ((*r)[0].low, label.address);
    EXPECT_EQ((*r)[0].high, label.address + label.size);
    EXPECT_EQ((*r)[0].value3, static_cast<uint64_t>(label.space));

    Node(0x300, 22, 0, "b", 0x1000000000000002ull);
    Node(0x200, 22, 0, "a", 0x1000000000000001ull);
    // No node has the id 0x777, so that parameter is skipped. The type of 0x200 comes first even
    // though 0x300 is listed before it.
    f.params = {{1, 0x300}, {2, 0x200}, {3, 0x777}};
    std::vector<uint64_t> types;
    e->GetDParamtersTypesOfFunction(0x100, types);
    EXPECT_EQ(types, (std::vector<uint64_t>{0x1000000000000001ull, 0x1000000000000002ull}));
}

TEST_F(ElfRecordsTest, SymbolNodeByNameSearchesFunctionsThenVariablesThenLabels) {
    Function(0x100, 0x8000, 0x20);
    ZpSymNode v;
    v.m_Id = 0x700;
    v.kind = 19;
    v.nameId = e.names.GetOrAddId("gvar");
    e->m_lists[ZL_VAR].Add(v);
    // Function never fills this list, and it is emptied here, so a hit on f256 has to come from
    // the records.
    e->m_lists[ZL_FNC].RemoveAll();
    ZpSymNode out;
    EXPECT_TRUE(e->GetDSymbolNode("f256", nullptr, nullptr, out, false, true));
    EXPECT_EQ(out.m_Id, 0x100u);
    EXPECT_TRUE(e->GetDSymbolNode("gvar", nullptr, nullptr, out, false, true));
    EXPECT_EQ(out.m_Id, 0x700u);
    EXPECT_TRUE(e->GetDSymbolNode("total", nullptr, nullptr, out, false, true));
    // A top byte of 1 shows that the hit is a label and not one of the two records added above.
    EXPECT_EQ(out.m_Id >> 56, 1u);
    EXPECT_FALSE(e->GetDSymbolNode("no_such_name", nullptr, nullptr, out, false, true));
    e->SetPreferDebugInfo(true);
    // The same name that was found as a label a moment ago must now be missed, since labels drop
    // out of the search.
    e->m_lists[ZL_FNC].RemoveAll();
    EXPECT_FALSE(e->GetDSymbolNode("total", nullptr, nullptr, out, false, true));
}

TEST_F(ElfRecordsTest, DisassemblyHandOver) {
    Node(0x100, 15, 0, "inline_only");
    Node(0x200, 6, 0x100, "a_class");
    Function(0x300, 0x8000, 0x10);
    // A function that exists only inlined has a code of its own; a class and an unknown id share
    // the other one.
    EXPECT_EQ(RecordsCodeOf([&] { e->DisAssembleForFunc(0x100); }), -2980);
    EXPECT_EQ(RecordsCodeOf([&] { e->DisAssembleForFunc(0x200); }), -2981);
    EXPECT_EQ(RecordsCodeOf([&] { e->DisAssembleForFunc(0x999); }), -2981);
    const uint64_t label = e->LabelNodes().begin()->first;
    ZpArray<Zp_Dasm>& lines = e->DisAssembleForFunc(label);
    // Comparing addresses shows that the analyser's own array is handed on, not a copy of it.
    EXPECT_EQ(&lines, &dynamic_cast<TestMpu*>(e->m_mpu.get())->canned);
    EXPECT_EQ(lines.GetSize(), 1);

    ZpArray<Zp_Dasm>& cmp = e->DisAssembleForFuncForComparison(0x300);
    ASSERT_EQ(cmp.GetSize(), 1);
    EXPECT_EQ(cmp[0].asmText, "nop");
    ZpArray<Zp_Dasm>& cached = e->DisAssembleForFuncForComparison(0x300);
    EXPECT_EQ(&cached, &cmp);

    // Here the symbols are read but MakeMpuClass is never called, so the label is known and only
    // the analyser is missing.
    ElfUnderTest bare(Fixture("arm/thumb-c-O0.elf"));
    bare->PreAnalysis();
    bare->MakeSecSymNode();
    bare->ReadSymtabSection();
    EXPECT_EQ(RecordsCodeOf([&] { bare->DisAssembleForFunc(bare->LabelNodes().begin()->first); }), -2981);
}

TEST(ZpFlatMultiMap, KeepsTheOrderAndCountsOfAMultimap) {
    // Each case adds its pairs in turn, or with the load's hint at the end.
    const std::vector<std::vector<std::pair<uint64_t, uint64_t>>> cases = {
        {},
        {{5, 1}},
        {{3, 1}, {1, 2}, {2, 3}},
        {{7, 1}, {7, 2}, {7, 3}},                      // one name three times: as added
        {{4, 1}, {2, 2}, {4, 3}, {2, 4}, {9, 5}, {0, 6}, {4, 7}},
        {{~0ull, 1}, {0, 2}, {~0ull, 3}, {1ull << 63, 4}},
    };
    // The end hint is wrong for keys that arrive unsorted, such as 3, 1, 2. The entry must still
    // land in its sorted place, as std::multimap does it.
    for (bool hinted : {false, true})
        for (const auto& pairs : cases) {
            std::multimap<uint64_t, uint64_t> want;
            ZpFlatMultiMap got;
            for (const auto& [k, v] : pairs) {
                if (hinted) {
                    want.emplace_hint(want.end(), k, v);
                    got.emplace_hint(got.end(), k, v);
                } else {
                    want.emplace(k, v);
                    got.emplace(k, v);
                }
            }
            using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;
            // Whole pairs are compared, so the order among equal keys counts too: 7 must give the
            // values 1, 2, 3.
            const Pairs order(want.begin(), want.end()), kept(got.begin(), got.end());
            EXPECT_EQ(kept, order) << pairs.size() << (hinted ? " hinted" : "");
            EXPECT_EQ(got.size(), want.size());
            EXPECT_EQ(got.empty(), want.empty());
            // The key 8 occurs in none of the cases and so checks a count of 0.
            for (uint64_t k : {0ull, 1ull, 2ull, 3ull, 4ull, 7ull, 8ull, 1ull << 63, ~0ull})
                EXPECT_EQ(got.count(k), want.count(k)) << k;
        }
}

}  // namespace
