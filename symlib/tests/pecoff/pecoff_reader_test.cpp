// The PE reader's analysis run and its queries on the mcs fixtures.
#include "cil/ppdb.h"
#include "pecoff.h"
#include "zp_error.h"
#include "zp_utf.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const std::string kReaderCs = std::string(QUARRIN_FIXTURES) + "/cs/";

// Analyses a fixture chosen by the test with all display flags off. As the reader is given
// pointers to the stores, they are declared first and outlive it.
struct FixtureReader {
    CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
    std::unique_ptr<CZpPecoff> r;
    explicit FixtureReader(const std::string& fixture) {
        // Set explicitly, since the global may still hold another test's value.
        DispFlags = 0;
        r = std::make_unique<CZpPecoff>(ZpUtf8ToUtf16(kReaderCs + fixture));
        r->SetStrIdMaps(&types, &names, &attrs, &paths);
        r->StartAnalysis(true);  // no database folder: analyses
    }
};

// Turns a thrown library error into its code, and a normal return into 0. Exceptions of other
// types pass through and fail the test.
int ReaderCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

TEST(PecoffReader, ProgramInformationTellsWhetherAPdbWasRead) {
    struct Case {
        const char* fixture;
        const char* format;
        bool debug;
    } cases[] = {{"mcs/App.exe", "PE/COFF", false}, {"pdb/App.exe", "PE/COFF, protable PDB", true}};
    for (const Case& c : cases) {
        FixtureReader a(c.fixture);
        ZpProgamInf info;
        a.r->GetNProgramInf(info);
        EXPECT_EQ(info.FORMAT, c.format) << c.fixture;
        EXPECT_EQ(info.DebugInf, c.debug) << c.fixture;
        EXPECT_EQ(info.MpuName, "C#");
        EXPECT_EQ(info.eFileType, 1);
        EXPECT_TRUE(a.r->IsEntryDataChanged()) << "a fresh analysis has results to save";
    }
}

TEST(PecoffReader, QueryErrors) {
    FixtureReader a("pdb/App.exe");
    CZpPecoff& r = *a.r;
    ZpNodeList* first = nullptr;
    ZpNodeList* second = nullptr;
    r.GetNFunctions(first, true);
    r.GetNFunctions(second, true);
    // Equal pointers show that a repeated query returns the same list.
    EXPECT_EQ(first, second);
    ASSERT_FALSE(first->IsEmpty());
    ZpNodeList* variables = nullptr;
    r.GetNVariables(variables, true);
    ASSERT_FALSE(variables->IsEmpty());
    // A valid id of the wrong sort: it names a variable, and the first case passes it where a
    // function is expected.
    const uint64_t field = (*variables)[0].m_Id;
    Zp_Decl decl;
    ZpNodeList* out = nullptr;
    ZpArray<ZpLineInf>* lines = nullptr;
    // The cases share one reader, so each error must also leave it usable for the next call.
    struct Case {
        const char* what;
        std::function<void()> call;
        int code;
    } cases[] = {
        {"callers of a field", [&] { r.GetCFunctionsBeCalled(field, out); }, -2981},
        {"users of an unknown id", [&] { r.GetCFunctionsUsesTheVariable(0x04FFFFFF, out); }, -2982},
        {"declaration of 0", [&] { r.GetDDECL(0, decl); }, -2987},
        {"declaration of 2^60", [&] { r.GetDDECL(uint64_t{1} << 60, decl); }, -2987},
        {"lines of no path", [&] { r.GetDLinesOfSource(static_cast<const char*>(nullptr), lines); }, -2974},
        {"listing of an unknown id", [&] { r.DisAssembleForFunc(ZpSymNode{0x06FFFFFF}); }, -2981},
    };
    for (const Case& c : cases) EXPECT_EQ(ReaderCodeOf(c.call), c.code) << c.what;

    // A reader built without a model cannot be analysed; the attempt has its own code.
    CZpPecoff none(u"none", CZpPecoff::NoModelForTest{});
    EXPECT_EQ(ReaderCodeOf([&] { none.StartAnalysis(false); }), -3000);
}

TEST(PecoffReader, EmptyNarrowingEmptiesTheNarrowedArrays) {
    FixtureReader a("pdb/App.exe");
    // An empty selection is still a narrowing: it selects nothing, and does not fall back to the
    // full arrays.
    a.r->SetGrepFileIdArrayNet({});
    // The three queries have the same signature, so one loop runs them through member pointers.
    for (auto get : {&CZpPecoff::GetNFunctions, &CZpPecoff::GetNVariables, &CZpPecoff::GetDClasses}) {
        ZpNodeList* out = nullptr;
        (a.r.get()->*get)(out, false);
        EXPECT_TRUE(out->IsEmpty());
    }
    // Rebuilding the arrays must keep the empty narrowing and not refill them.
    a.r->RemakeNodeArrays();
    ZpNodeList* out = nullptr;
    a.r->GetNFunctions(out, false);
    EXPECT_TRUE(out->IsEmpty());
}

}  // namespace
