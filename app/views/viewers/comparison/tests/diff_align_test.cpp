// A function that moved in build 2: the host asks 815 after the first
// comparison; Cancel keeps it, OK compares once more aligned at the
// function. The function records come from the real SourceScan over
// cmd.c (build 1) and its edited copy (build 2), where put_uint moved down.
#include "views/viewers/comparison/diff_host_view.h"

#include "framework/message_box.h"
#include "project/function_diff_manager.h"
#include "shell/frame_services.h"
#include "shell/zep_notify_id.h"
#include "shell/zep_notify_param.h"
#include "symlib/zp_program.h"
#include "views/viewers/comparison/diff_frame.h"
#include "views/viewers/comparison/tests/diff_corpus.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

const QString k815 = QStringLiteral("分析ファイル2では関数の定義位置が移動されているようです。");

class DiffAlign : public ::testing::Test {
protected:
    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        ZpRegisterStandardReaders();
        FunctionDiffManager::Instance().Reset();
        FunctionDiffManager::Instance().SetSourceScanProgram({});  // the real one beside the program
        const std::string elf = std::string(QUARRIN_FIXTURES) + "/sample/sample.elf";
        for (int b = 0; b < 2; ++b) {
            CZpParam param;
            param.partner = &ZPManager::Instance().Program(0);
            CZpProgram& p = ZPManager::Instance().Program(b);
            p.Open(elf, b == 1 ? &param : nullptr);
            p.StartAnalysis(false);
            for (const ZpSymNode& n : *p.GetDSources(true, 0))
                if (FunctionDiffManager::RecordedPath(b, n.nameId).find("src/cmd.c") != std::string::npos)
                    node[b] = n.m_Id;
        }
        GetFrameServices().resolveSourcePath = [](int, const QString&, bool& cancel, int build) {
            cancel = false;
            return QString::fromStdString(difftest::Fixture(build == 1 ? "cmd.c" : "cmd_edited.c"));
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
        p.path2 = QString::fromStdString(difftest::Fixture("cmd_edited.c"));
        p.node1 = node[0];
        p.node2 = node[1];
        p.line1 = Line("cmd.c", "char buf[11];");
        std::any payload = p;
        view.OnZEPNotify(ZEP_NOTIFY_POPUP_DIFF_SOURCE, payload);
    }
    int Asked() const { return int(std::count_if(boxes.begin(), boxes.end(), [](const QString& t) { return t.startsWith(k815); })); }
    std::uint64_t node[2] = {0, 0};
    std::vector<QString> boxes;
    int answer = ZEP_IDCANCEL;
};

TEST_F(DiffAlign, MovedFunctionAsksThenAlignsOnOk) {
    ASSERT_TRUE(node[0] && node[1]) << "sample.elf records src/cmd.c";
    const int first1 = Line("cmd.c", "static void put_uint(uint32_t v)");
    int first2 = 0;
    {
        const auto lines = difftest::ReadLines(difftest::Fixture("cmd_edited.c"));
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == "static void put_uint(uint32_t v)") first2 = int(i) + 1;
        ASSERT_GT(first2, first1 + 10) << "put_uint lies further down in build 2";
    }

    // Cancel: one comparison, the whole-file hunks stay.
    diff_view kept;
    kept.resize(1000, 500);
    kept.show();
    QApplication::processEvents();
    Request(kept);
    const DiffComparison& a = kept.Frame()->Comparison();
    ASSERT_FALSE(a.side[0].functions.empty()) << "SourceScan's records of build 1";
    ASSERT_FALSE(a.side[1].functions.empty()) << "SourceScan's records of build 2";
    EXPECT_EQ(Asked(), 1);
    EXPECT_EQ(kept.Runs(), 1);
    DiffLinesArray whole;
    std::string error;
    ASSERT_EQ(whole.RunDiff(a.side[0].copyPath, a.side[1].copyPath, error, false), 1);
    EXPECT_EQ(a.hunks, whole);
    EXPECT_NE(a.side[0].rows.TextLineToDisplayLine(first1 - 1), a.side[1].rows.TextLineToDisplayLine(first2 - 1));

    // OK: one more comparison, unasked, with put_uint on one row in both panes.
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
    // A function that stays in place asks nothing.
    boxes.clear();
    diff_view still;
    ZEPNotify_DifferViewPopUpSourceParam p;
    p.path1 = QString::fromStdString(difftest::Fixture("cmd.c"));
    p.path2 = QString::fromStdString(difftest::Fixture("cmd_edited.c"));
    p.node1 = node[0];
    p.node2 = node[1];
    p.line1 = Line("cmd.c", "static int cmd_status(int argc, char **argv)") + 2;
    std::any payload = p;
    still.OnZEPNotify(ZEP_NOTIFY_POPUP_DIFF_SOURCE, payload);
    EXPECT_EQ(Asked(), 0);
    EXPECT_EQ(still.Runs(), 1);
}

}  // namespace
