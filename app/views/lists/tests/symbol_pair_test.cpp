// Whether a symbol of build 1 and its counterpart of build 2 differ, on the
// two builds of one program in which only changed() differs.
#include "list_fixture.h"

#include "project/function_diff_manager.h"

using namespace listtest;

namespace {

// Checks when a symbol and its counterpart count as different: by their fields, their parameters
// and, if the options ask for it, their code or sources. Function copies records out of the opened
// builds, the tests alter the copies, and Options sets what is to be compared. The options and the
// source difference table are process-wide, so each case sets both before it compares.
class PairDifference : public ListTest {
protected:
    // Returns a copy, so a test can change fields without touching the library's record. Builds
    // count from 1 here and from 0 in the manager. An unknown name marks the test as failed and
    // yields an empty record, but the test runs on.
    ZpSymNode Function(int build, const char* name) {
        CZpProgram& p = ZPManager::Instance().Program(build - 1);
        for (const ZpSymNode& n : *p.GetNFunctionsNameIdUnique(0))
            if (std::string(CZpProgram::IdToStr(n.nameId, true)) == name) return n;
        ADD_FAILURE() << "no function " << name << " in build " << build;
        return {};
    }
    void Options(bool disassembly, bool sources) {
        auto& pm = ProjectManager::Instance();
        pm.SetOption(opt::kCompareDisassembly, disassembly ? QStringLiteral("True") : QStringLiteral("False"));
        pm.SetOption(opt::kCompareSources, sources ? QStringLiteral("True") : QStringLiteral("False"));
        // Must follow both SetOption calls, as it loads the stored texts into the shared common
        // view.
        common->LoadDiffOptions();
    }
    std::shared_ptr<CCommonView> common = SharedListCommonView();
};

TEST_F(PairDifference, FieldsThenParametersThenCodeThenSources) {
    OpenPair();
    const ZpSymNode moved1 = Function(1, "moved"), moved2 = Function(2, "moved");
    const ZpSymNode changed1 = Function(1, "changed"), changed2 = Function(2, "changed");
    // Makes sure the pair really differs; taking over build 1's size below then leaves only the
    // code to tell the two apart.
    ASSERT_NE(changed1.size, changed2.size);
    // changed() of build 2 with the size of build 1: only its code differs.
    ZpSymNode codeOnly = changed2;
    codeOnly.size = changed1.size;
    // changed() of build 2 in moved()'s clothes: one parameter instead of two.
    ZpSymNode paramsOnly = changed2;
    // Every field compared directly is taken from moved(), while m_Id stays that of changed() and
    // so keeps its parameter list.
    paramsOnly.nameId = moved1.nameId;
    paramsOnly.attrId = moved1.attrId;
    paramsOnly.size = moved1.size;
    paramsOnly.typeId = moved1.typeId;
    // Works on a by-value copy, so moved2 is the same for each case that alters it.
    auto with = [](ZpSymNode n, auto change) {
        change(n);
        return n;
    };
    struct Case {
        const char* what;
        ZpSymNode a, b;
        bool disassembly, sources;
        int sourceFlag;  // -1 no entry in the source comparison table
        bool different;
    };
    // The code and source cases reuse one pair and vary only the options and the flag. They show
    // that a code difference counts only when disassembly is compared, and that a pair without a
    // source entry counts as equal.
    const Case cases[] = {
        {"equal", moved1, moved2, true, true, -1, false},
        {"name", moved1, with(moved2, [](ZpSymNode& n) { n.nameId += 1; }), false, false, -1, true},
        {"attribute", moved1, with(moved2, [](ZpSymNode& n) { n.attrId += 1; }), false, false, -1, true},
        {"size", moved1, with(moved2, [](ZpSymNode& n) { n.size += 2; }), false, false, -1, true},
        {"type", moved1, with(moved2, [](ZpSymNode& n) { n.typeId += 1; }), false, false, -1, true},
        {"parameters", moved1, paramsOnly, false, false, -1, true},
        {"code compared", changed1, codeOnly, true, false, -1, true},
        {"code not compared", changed1, codeOnly, false, false, -1, false},
        {"sources differ", changed1, codeOnly, false, true, 1, true},
        {"sources same", changed1, codeOnly, false, true, 0, false},
        {"sources unknown", changed1, codeOnly, false, true, -1, false},
    };
    for (const Case& c : cases) {
        FunctionDifferenceTable table;
        // The flag is tested before the cast, because -1 would become 255; without an entry the
        // table stays empty.
        if (c.sourceFlag >= 0) table.Insert({c.a.m_Id, c.b.m_Id, std::uint8_t(c.sourceFlag)});
        FunctionDiffManager::Instance().ReplaceTable(table);
        Options(c.disassembly, c.sources);
        // The static form and the member form have to agree on each case.
        EXPECT_EQ(SymbolPair::IsDifferent(c.a, c.b), c.different) << c.what;
        EXPECT_EQ((SymbolPair{&c.a, &c.b}.IsDifferent()), c.different) << c.what;
    }
    FunctionDiffManager::Instance().ReplaceTable({});
    // A symbol without a counterpart is not reported as different.
    EXPECT_FALSE((SymbolPair{&moved1, nullptr}.IsDifferent()));
}

TEST_F(PairDifference, MemberLevelLimitReadsTheCaptionAsANumber) {
    EXPECT_EQ(LoadMemberLevelLimit(), 0);
    // The reader is a shared, replaceable function, so it is kept and put back for the tests that
    // follow.
    const std::function<int()> saved = MemberLevelLimitReader();
    MemberLevelLimitReader() = [] { return 2; };
    EXPECT_EQ(LoadMemberLevelLimit(), 2);
    MemberLevelLimitReader() = saved;
}

}  // namespace
