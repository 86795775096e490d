// A function that moved in build 2: the host asks 815 after the first
// comparison; Cancel keeps it, OK compares once more aligned at the
// function. The function records come from the real SourceScan over
// cmd.c (build 1) and a copy of it with cmd_execute, the one function
// sample.elf keeps out of line, moved to the top (build 2).
#include "views/viewers/comparison/diff_host_view.h"
#include "core/zep_payload.h"

#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/function_diff_manager.h"
#include "core/frame_services.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "symlib/zp_program.h"
#include "symlib/zp_standard_readers.h"
#include "views/viewers/comparison/diff_frame.h"
#include "views/viewers/comparison/tests/diff_corpus.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {


class DiffAlign : public ::testing::Test {
protected:
    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        ZpRegisterStandardReaders();
        FunctionDiffManager::Instance().Reset();
        FunctionDiffManager::Instance().SetSourceScanProgram({});  // the real one beside the program
        // Build 2 is a copy: the same file cannot be compared with itself.
        const std::string elf[2] = {std::string(QUARRIN_FIXTURES) + "/sample/sample.elf", tmp.path + "/sample2.elf"};
        std::filesystem::copy_file(elf[0], elf[1]);
        for (int b = 0; b < 2; ++b) {
            CZpParam param;
            param.partner = &ZPManager::Instance().Program(0);
            CZpProgram& p = ZPManager::Instance().Program(b);
            p.Open(elf[b], b == 1 ? &param : nullptr);
            p.StartAnalysis(false);
            for (const ZpSymNode& n : *p.GetDSources(true, 0))
                if (FunctionDiffManager::RecordedPath(b, n.nameId).find("src/cmd.c") != std::string::npos)
                    node[b] = n.m_Id;
        }
        // cmd_execute (the file's last 13 lines) moved above the first function.
        const auto lines = difftest::ReadLines(difftest::Fixture("cmd.c"));
        ASSERT_EQ(lines[lines.size() - 13], "int cmd_execute(char *line)");
        std::string text;
        for (std::size_t i = 0; i < 10; ++i) text += lines[i] + "\n";
        for (std::size_t i = lines.size() - 13; i < lines.size(); ++i) text += lines[i] + "\n";
        text += "\n";
        for (std::size_t i = 10; i < lines.size() - 13; ++i) text += lines[i] + "\n";
        moved = tmp.Write("cmd.c", text);
        second = moved;
        GetFrameServices().resolveSourcePath = [this](int, const QString&, bool& cancel, int build) {
            cancel = false;
            return QString::fromStdString(build == 1 ? difftest::Fixture("cmd.c") : second);
        };
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return answer;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        GetFrameServices().resolveSourcePath = {};
        FunctionDiffManager::Instance().Reset();
        for (int b = 1; b >= 0; --b) ZPManager::Instance().Program(b).Close();
        ResetZpProgramGlobalsForTest();
    }
    // Build 1's 1-based line holding text.
    static int Line(const std::string& file, const std::string& text) {
        const auto lines = difftest::ReadLines(difftest::Fixture(file));
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return int(i) + 1;
        ADD_FAILURE() << text;
        return 0;
    }
    void Request(diff_view& view) {
        ZEPNotify_DifferViewPopUpSourceParam p;
        p.path1 = QString::fromStdString(difftest::Fixture("cmd.c"));
        p.path2 = QString::fromStdString(second);
        p.node1 = node[0];
        p.node2 = node[1];
        p.line1 = Line("cmd.c", "int argc = tokenize(line, argv, MAX_ARGS);");
        ZepDeliver<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(view, std::vector{p});
    }
    // The record of the function of that name, null when none.
    static const AnalyzedFunctionRecord* Named(const FunctionRecordMap& records, const std::string& name) {
        for (const auto& [key, r] : records)
            if (const char* t = CZpProgram::IdToStr(key); t && name == t) return &r;
        return nullptr;
    }
    // Question 815 as shown: term-swapped ("関数" reads "メソッド").
    int Asked() const { return int(std::count(boxes.begin(), boxes.end(), LoadTermString(815))); }
    difftest::TempFolder tmp;
    std::string moved, second;
    std::uint64_t node[2] = {0, 0};
    std::vector<QString> boxes;
    int answer = ZEP_IDCANCEL;
};

TEST_F(DiffAlign, MovedFunctionAsksThenAlignsOnOk) {
    ASSERT_TRUE(node[0] && node[1]) << "sample.elf records src/cmd.c";
    const int first1 = Line("cmd.c", "int cmd_execute(char *line)"), first2 = 11;

    // Cancel: one comparison, the whole-file hunks stay.
    diff_view kept;
    kept.resize(1000, 500);
    kept.show();
    QApplication::processEvents();
    Request(kept);
    const DiffComparison& a = kept.Frame()->Comparison();
    // Every function of cmd.c is matched in both builds, cmd_execute where each file has it.
    ASSERT_GE(a.side[0].functions.size(), 2u);
    EXPECT_EQ(a.side[1].functions.size(), a.side[0].functions.size());
    ASSERT_TRUE(Named(a.side[0].functions, "cmd_execute")) << "SourceScan's record of cmd_execute, matched in build 1";
    ASSERT_TRUE(Named(a.side[1].functions, "cmd_execute")) << "and in build 2";
    EXPECT_EQ(Named(a.side[0].functions, "cmd_execute")->firstLine, first1);
    EXPECT_EQ(Named(a.side[1].functions, "cmd_execute")->firstLine, first2);
    EXPECT_EQ(Asked(), 1);
    EXPECT_EQ(kept.Runs(), 1);
    DiffLinesArray whole;
    std::string error;
    ASSERT_EQ(whole.RunDiff(a.side[0].copyPath, a.side[1].copyPath, error, false), 1);
    EXPECT_EQ(a.hunks, whole);
    EXPECT_NE(a.side[0].rows.TextLineToDisplayLine(first1 - 1), a.side[1].rows.TextLineToDisplayLine(first2 - 1));

    // OK: one more comparison, unasked, with cmd_execute on one row in both panes.
    answer = ZEP_IDOK;
    boxes.clear();
    diff_view aligned;
    aligned.resize(1000, 500);
    aligned.show();
    QApplication::processEvents();
    Request(aligned);
    const DiffComparison& b = aligned.Frame()->Comparison();
    EXPECT_EQ(Asked(), 1);
    EXPECT_EQ(aligned.Runs(), 2);
    EXPECT_FALSE(aligned.Frame()->Failed());
    EXPECT_NE(b.hunks, whole);
    EXPECT_EQ(b.side[0].rows.TextLineToDisplayLine(first1 - 1), b.side[1].rows.TextLineToDisplayLine(first2 - 1));

    // Where the function only shifts (the edited copy), nothing is asked.
    second = difftest::Fixture("cmd_edited.c");
    boxes.clear();
    diff_view still;
    Request(still);
    EXPECT_EQ(Asked(), 0);
    EXPECT_EQ(still.Runs(), 1);
    EXPECT_TRUE(Named(still.Frame()->Comparison().side[1].functions, "cmd_execute"));
}

}  // namespace
