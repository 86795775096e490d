#include "views/viewers/comparison/diff_frame.h"

#include "views/viewers/comparison/diff_pane.h"
#include "views/viewers/comparison/overview_bar.h"
#include "views/viewers/listing/tests/listing_fixture.h"
#include "views/viewers/textview/text_window.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using listing_test::Fixture;

class DiffAsm : public ::testing::Test {
protected:
    void SetUp() override {
        SetDiffProgram(outside::Path("diff"));
        ResetZpProgramGlobalsForTest();
        ZpRegisterStandardReaders();
        for (int b = 0; b < 2; ++b) {
            elf[b] = Fixture(b == 0 ? "arm/thumb-c-O0.elf" : "arm/thumb-c-O2.elf");
            CZpProgram& p = ZPManager::Instance().Program(b);
            p.Open(elf[b]);
            p.StartAnalysis(false);
            program[b] = MakeZpListingProgram(p, b == 0);
        }
    }
    void TearDown() override {
        for (int b = 0; b < 2; ++b) {
            program[b].reset();
            ZPManager::Instance().Program(b).Close();
        }
        ResetZpProgramGlobalsForTest();
        SetDiffProgram("/usr/bin/diff");
    }
    std::string elf[2];
    std::unique_ptr<ListingProgram> program[2];
};

TEST_F(DiffAsm, PanesHoldEachBuildsFunctionAsObjdumpSeesIt) {
    CDiffFrm frame;
    frame.resize(1400, 700);
    frame.show();
    QApplication::processEvents();
    std::uint64_t start[2];
    std::size_t instructions[2];
    std::string comment[2];
    for (int b = 0; b < 2; ++b) {
        const auto functions = listing_test::Functions(elf[b]);
        ASSERT_TRUE(functions.count("leaf_add"));
        start[b] = functions.at("leaf_add").value & ~1ull;  // Thumb marks bit 0
        const std::uint64_t end = start[b] + functions.at("leaf_add").size;
        instructions[b] = 0;
        for (const auto& i : listing_test::ObjdumpLines(elf[b])) instructions[b] += i.address >= start[b] && i.address < end;
        ASSERT_GT(instructions[b], 0u);
        ZPManager::Instance().Program(b).GetCommentStartInCompareDisASM(comment[b]);
    }
    frame.SetCommentStarts(comment[0], comment[1]);
    ASSERT_TRUE(frame.SetFunctionListings(program[0].get(), start[0], program[1].get(), start[1]));
    frame.DiffWholeFiles();
    frame.ResetDiffMarks();
    frame.RefreshPanes();
    QApplication::processEvents();
    CDiffView* panes[2] = {frame.LeftPane(), frame.RightPane()};
    for (int b = 0; b < 2; ++b)
        EXPECT_EQ(std::size_t(frame.Comparison().side[b].lineCount), instructions[b]) << "build " << b + 1;
    ASSERT_FALSE(frame.Comparison().hunks.empty()) << "-O0 and -O2 differ";
    EXPECT_EQ(panes[0]->DisplayLineCount(), panes[1]->DisplayLineCount());
    const QImage image = frame.grab().toImage();
    QDir().mkpath(QString::fromUtf8(QUARRIN_TEST_OUTPUT));
    ASSERT_TRUE(image.save((QString::fromUtf8(QUARRIN_TEST_OUTPUT) + QStringLiteral("/diff_asm.png"))));
    EXPECT_EQ(image.pixel(frame.OverviewBar()->mapTo(&frame, QPoint(1, 1))) & 0xFFFFFF, 0xE8E8F4u);
    EXPECT_FALSE(frame.IsCommandEnabled(32873)) << "nothing above the first difference";
    EXPECT_TRUE(frame.OnCommand(32874));
    EXPECT_EQ(frame.CurrentHunk(), 0);
}

}  // namespace
