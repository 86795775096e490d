// The inlined-call rows made on a second thread beside the code walk: the
// same rows as the reader makes for each function in turn, taken in the
// walk's order, waited for when not made yet, failures raised where the
// walk's own call would have raised them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "mpu.h"
#include "mpu_dumper/mpu_generic.h"
#include "mpu_inline_ahead.h"
#include "zp_elf_dwarf.h"
#include "zp_kind.h"
#include "zp_standard_readers.h"
#include "zp_str_id_map.h"

namespace {

std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

bool SameRow(const Zp_CallInf& a, const Zp_CallInf& b) {
    return a.kind == b.kind && a.from.address == b.from.address && a.fromNode == b.fromNode &&
           a.to.address == b.to.address && a.toNode == b.toNode && a.stackDepth == b.stackDepth;
}

// Real programs with inlined functions, analysed as the application does it
// (the analyser itself takes its rows from beside its walk).
TEST(InlineRowsBesideTheWalk, SameRowsAsTheReaderMakesForEachFunctionInTurn) {
    for (const char* rel : {"inlinecall/thumb/inlinecall.elf", "inlinecopy/inlinecopy.elf",
                            "a64/calls/plain/program.elf", "a64/cpp-O2.elf"}) {
        SCOPED_TRACE(rel);
        ZpRegisterStandardReaders();
        CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
        CZpElfDwarf r(Fixture(rel));
        r.SetStrIdMaps(&types, &names, &attrs, &paths);
        r.PreAnalysis();
        r.StartAnalysis(false);

        std::vector<ZpSymNode> functions;
        for (const auto& [id, n] : r.SymNodes())
            if ((n.kind == ZK_FNC || n.kind == ZK_IFN || n.kind == ZK_UFN) && n.size != 0) functions.push_back(n);
        std::sort(functions.begin(), functions.end(),
                  [](const ZpSymNode& a, const ZpSymNode& b) { return a.address < b.address; });
        ASSERT_GT(functions.size(), 2u);

        std::vector<ZpArray<Zp_CallInf>> inTurn(functions.size());
        int64_t rows = 0;
        for (size_t i = 0; i < functions.size(); ++i) {
            r.MakeInlinedCallInf(&inTurn[i], &functions[i]);
            rows += inTurn[i].GetSize();
        }
        EXPECT_GT(rows, 0) << "the fixture has inlined calls";

        // The walk's side reads the nodes while the rows are made.
        MpuInlineAhead ahead(&r, functions);
        ZpArray<Zp_CallInf> taken;
        for (size_t i = 0; i < functions.size(); ++i) {
            const int64_t before = taken.GetSize();
            ZpSymNode node;
            EXPECT_TRUE(r.GetSymNodeById(functions[i].m_Id, node));
            EXPECT_EQ(r.GetSymNodeIdByAddr(functions[i].address, 0) != 0, true);
            // The stack-size look-up finds its unit as the entry reading does.
            EXPECT_GE(r.GetStackSizeFromLocList(functions[i].m_Id), 0);
            ahead.Append(i, &taken);
            ASSERT_EQ(taken.GetSize() - before, inTurn[i].GetSize()) << "function " << i;
            for (int64_t k = 0; k < inTurn[i].GetSize(); ++k)
                EXPECT_TRUE(SameRow(taken.GetAt(before + k), inTurn[i].GetAt(k))) << "function " << i << " row " << k;
        }
    }
}

// Rows of a function are its address, once per unit of work; a function
// can be held until the test lets it go, and one can fail.
class ScriptedSource : public MpuInlineSource {
public:
    std::shared_future<void> gate;
    uint64_t failAt = ~0ull;
    std::atomic<int> prepared{0}, made{0};
    void PrepareInlinedCallInf() override { ++prepared; }
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override {
        if (gate.valid()) gate.wait();
        if (function->address == failAt) throw std::bad_alloc();
        for (uint64_t k = 0; k < function->size; ++k) {
            Zp_CallInf row{};
            row.kind = ZCK_CALI;
            row.from.address = function->address;
            row.to.address = k;
            out->Add(row);
        }
        ++made;
    }
};

std::vector<ZpSymNode> Functions(int count, uint64_t rows) {
    std::vector<ZpSymNode> out(count);
    for (int i = 0; i < count; ++i) {
        out[i].m_Id = 0x0400000000000001ull + i;
        out[i].address = 0x1000 + 0x100 * i;
        out[i].size = rows;
    }
    return out;
}

TEST(InlineRowsBesideTheWalk, WaitsForRowsNotMadeYetAndRaisesTheirFailureInTurn) {
    {
        // Held rows: the walk asks before any is made and gets them all.
        ScriptedSource source;
        std::promise<void> open;
        source.gate = open.get_future().share();
        MpuInlineAhead ahead(&source, Functions(4, 3000));
        EXPECT_EQ(source.prepared.load(), 1);
        std::atomic<bool> asking{false};
        std::thread opener([&] {
            while (!asking.load()) std::this_thread::yield();
            open.set_value();
        });
        ZpArray<Zp_CallInf> taken;
        asking = true;
        ahead.Append(0, &taken);
        opener.join();
        ASSERT_EQ(taken.GetSize(), 3000);
        EXPECT_EQ(taken.GetAt(0).from.address, 0x1000u);
        EXPECT_EQ(taken.GetAt(2999).to.address, 2999u);
        for (size_t i = 1; i < 4; ++i) ahead.Append(i, &taken);
        EXPECT_EQ(taken.GetSize(), 4 * 3000);
        EXPECT_EQ(taken.GetAt(3 * 3000).from.address, 0x1300u);
    }
    {
        // A failure at the third function: the first two are taken, the
        // third raises, a later one (were the walk to go on) is made by the
        // walk itself.
        ScriptedSource source;
        source.failAt = 0x1200;
        MpuInlineAhead ahead(&source, Functions(4, 5));
        ZpArray<Zp_CallInf> taken;
        ahead.Append(0, &taken);
        ahead.Append(1, &taken);
        EXPECT_EQ(taken.GetSize(), 10);
        EXPECT_THROW(ahead.Append(2, &taken), std::bad_alloc);
        ahead.Append(3, &taken);
        EXPECT_EQ(taken.GetSize(), 15);
        EXPECT_EQ(taken.GetAt(14).from.address, 0x1300u);
    }
    {
        // The walk ends early (its own failure): the rows' thread is
        // stopped and waited for, none of it outlives the object.
        ScriptedSource source;
        { MpuInlineAhead ahead(&source, Functions(200, 2000)); }
        EXPECT_LT(source.made.load(), 200);
    }
    {
        // Nothing to make: no thread, no preparation.
        ScriptedSource source;
        MpuInlineAhead ahead(&source, {});
        EXPECT_EQ(source.prepared.load(), 0);
    }
}

}  // namespace
