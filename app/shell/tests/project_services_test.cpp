#include "shell/project_services.h"

#include "shell/common_view.h"
#include "shell/main_frm_helpers.h"
#include "zp_program.h"


#include <gtest/gtest.h>

namespace {

struct OptionStoreTest : ::testing::Test {
    void SetUp() override { ProjectManager::Instance().Clear(); }
    void TearDown() override {
        ProjectManager::Instance().Clear();
        FunctionDiffManager::Instance().Reset();
    }
};

}  // namespace

TEST_F(OptionStoreTest, DiffSwitchesAndTableFeedTheCommonView) {
    auto& pm = ProjectManager::Instance();
    auto& fd = FunctionDiffManager::Instance();
    EXPECT_FALSE(fd.ReadDiffOptions());
    pm.SetOption(176, 804, 807, QStringLiteral("True"));
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_FALSE(fd.SourceComparison());
    EXPECT_FALSE(fd.ReadDiffOptions());
    pm.SetOption(176, 804, QStringLiteral("True"));
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_TRUE(fd.SourceComparison());
    pm.SetOption(176, 804, QStringLiteral("true"));  // only "True" is on
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_FALSE(fd.SourceComparison());

    fd.SetDiffFlag(1, 2, 0);
    fd.SetDiffFlag(3, 4, 1);
    // A view without its own readers uses the option store and the table;
    // the disassembly comparison, on by default, is switched off here.
    pm.SetOption(176, 804, QStringLiteral("True"));
    pm.SetOption(176, 180, QStringLiteral("False"));
    CCommonView view;
    view.LoadDiffOptions();
    EXPECT_TRUE(view.CompareSources());
    EXPECT_FALSE(view.CompareDisassembly());
    CZpProgram program;
    EXPECT_EQ(view.GetSourceDiffStateById(1, 2, program), 32);
    EXPECT_EQ(view.GetSourceDiffStateById(3, 4, program), 64);
    EXPECT_EQ(view.GetSourceDiffStateById(2, 1, program), 16);
}
