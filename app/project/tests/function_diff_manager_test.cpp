/*
 * Checks that compare options written to ProjectManager reach FunctionDiffManager and a
 * CCommonView, and that the difference table answers flag lookups by id pair. ReadDiffOptions has
 * to run after the options are set; it returns true when a switch changed since the last read.
 * Both managers are singletons, so the tests put them back when done.
 */
#include "project/function_diff_manager.h"

#include "project/project_manager.h"
#include "views/kits/lists/common_view.h"
#include "zp_program.h"

#include <gtest/gtest.h>

namespace {

// The manager is reset on the way out because the first check of the test below expects a read
// from an empty store to report no change.
struct DiffSwitchesTest : ::testing::Test {
    void SetUp() override { ProjectManager::Instance().Clear(); }
    void TearDown() override {
        ProjectManager::Instance().Clear();
        FunctionDiffManager::Instance().Reset();
    }
};

}  // namespace

TEST_F(DiffSwitchesTest, DiffSwitchesAndTableFeedTheCommonView) {
    auto& pm = ProjectManager::Instance();
    auto& fd = FunctionDiffManager::Instance();
    EXPECT_FALSE(fd.ReadDiffOptions());
    pm.SetOption(opt::kCompareComments, QStringLiteral("True"));
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_FALSE(fd.SourceComparison());
    EXPECT_FALSE(fd.ReadDiffOptions());
    pm.SetOption(opt::kCompareSources, QStringLiteral("True"));
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_TRUE(fd.SourceComparison());
    // The case of "True" does not matter; anything else is off.
    for (const char* on : {"true", "TRUE"}) {
        // The option was already on, so writing it in another case changes no switch and the read
        // returns false.
        pm.SetOption(opt::kCompareSources, QString::fromLatin1(on));
        EXPECT_FALSE(fd.ReadDiffOptions()) << on;
        EXPECT_TRUE(fd.SourceComparison()) << on;
    }
    for (const char* off : {"Truee", ""}) {
        // Switched on and read again for each value; without this the second pass would start from
        // off and report no change.
        pm.SetOption(opt::kCompareSources, QStringLiteral("True"));
        fd.ReadDiffOptions();
        pm.SetOption(opt::kCompareSources, QString::fromLatin1(off));
        EXPECT_TRUE(fd.ReadDiffOptions()) << off;
        EXPECT_FALSE(fd.SourceComparison()) << off;
    }
    pm.SetOption(opt::kCompareMacros, QStringLiteral("True"));
    pm.SetOption(opt::kCompareHeaders, QStringLiteral("True"));
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_TRUE(fd.CompareMacros());
    EXPECT_TRUE(fd.CompareHeader());
    EXPECT_TRUE(fd.CompareInnerComments());
    EXPECT_FALSE(fd.WordUnit());

    fd.SetDiffFlag(1, 2, 0);
    fd.SetDiffFlag(3, 4, 1);
    // A view without its own readers uses the option store and the table;
    // the disassembly comparison, on by default, is switched off here.
    pm.SetOption(opt::kCompareSources, QStringLiteral("True"));
    pm.SetOption(opt::kCompareDisassembly, QStringLiteral("False"));
    CCommonView view;
    view.LoadDiffOptions();
    EXPECT_TRUE(view.CompareSources());
    EXPECT_FALSE(view.CompareDisassembly());
    CZpProgram program;
    EXPECT_EQ(view.GetSourceDiffStateById(1, 2, program), 32);
    EXPECT_EQ(view.GetSourceDiffStateById(3, 4, program), 64);
    // Flag 0 gives 32 and flag 1 gives 64. The pair is ordered, so 2,1 has no row and gives 16.
    EXPECT_EQ(view.GetSourceDiffStateById(2, 1, program), 16);
}

TEST(FunctionDifferenceTable, UniqueByBuild1AndFoundByBuild2) {
    auto& fd = FunctionDiffManager::Instance();
    FunctionDifferenceTable table;
    EXPECT_TRUE(table.Insert({1, 2, 1}));
    EXPECT_FALSE(table.Insert({1, 5, 0}));  // a second row for build-1 id 1 is not added
    EXPECT_TRUE(table.Insert({3, 2, 0}));
    EXPECT_EQ(table.size(), 2u);
    // Build-2 ids may repeat: the rows for 1 and 3 both have partner 2.
    EXPECT_EQ(table.FindByBuild2(2).size(), 2u);
    fd.ReplaceTable(table);
    EXPECT_EQ(fd.GetDiffFlag(1, 2), 1);
    EXPECT_EQ(fd.GetDiffFlag(3, 2), 0);
    EXPECT_EQ(fd.GetDiffFlag(1, 5), -1);  // build-1 id there with another partner
    EXPECT_EQ(fd.GetDiffFlag(9, 2), -1);
    fd.Reset();
    EXPECT_EQ(fd.GetDiffFlag(1, 2), -1);
}

