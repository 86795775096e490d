// The plain tree report view on the chain builds: rows, columns, count
// table and cell colours, rendered offscreen and grabbed.
#include "views/call_stack/tagcloud_view.h"

#include "callgraph/callgraph_table.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "platform/atomic_file.h"
#include "browser.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "shell/zep_state_machine.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using treelist::CTreeListCtrl;

std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

QString OutputFolder() {
    const QString out = QStringLiteral(QUARRIN_BIN_DIR "/../test-output");
    QDir().mkpath(out);
    return out;
}

constexpr QRgb kChanged = 0xFFE00000, kAdded = 0xFF00A000, kDeleted = 0xFF0000E0, kFocus = 0xFFFFD700;

class TreeReportView : public ::testing::Test {
protected:
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        ZPManager::Instance().NodeRelationRules().m_rules.clear();
        TheDeleteNodeList().Clear();
        SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
        auto& pm = ProjectManager::Instance();
        pm.SetOptionForTest(182, 183, 0, "000000");
        pm.SetOptionForTest(182, 184, 0, "E00000");
        pm.SetOptionForTest(182, 185, 0, "00A000");
        pm.SetOptionForTest(182, 186, 0, "0000E0");
        pm.SetOptionForTest(187, 188, 0, "FFD700");
    }
    void TearDown() override {
        view.reset();
        table.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
    }
    void Open(bool comparison) {
        ProjectMode = comparison ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture("chains/thumb/v1/chains.elf"));
        b1.StartAnalysis(false);
        if (comparison) {
            const std::string copy = ::testing::TempDir() + "chains-v2.elf";
            std::filesystem::copy_file(Fixture("chains/thumb/v2/chains.elf"), copy,
                                       std::filesystem::copy_options::overwrite_existing);
            CZpParam param;
            param.partner = &b1;
            CZpProgram& b2 = ZPManager::Instance().Comparison();
            b2.Open(copy, &param);
            b2.StartAnalysis(false);
        }
        table = std::make_unique<CCallGraphTable>();
        ASSERT_EQ(comparison ? table->BuildCompareCallGraph(false) : table->BuildCallGraph(false), 0);
    }
    CGraphNode* Named(const char* name) {
        for (auto& [key, n] : table->MainGraph()->nodes) {
            const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
            if (t && QString::fromUtf16(t) == QLatin1String(name)) return n.get();
        }
        return nullptr;
    }
    // A shown view with the selection of node `focus` in the main graph.
    void Show(const char* focus, bool countTable, const QString& title = QStringLiteral("C:\\proj\\影響グラフ.zep")) {
        if (!view) view = std::make_unique<tagcloud_view>();
        QFont f(QStringLiteral("Noto Sans CJK JP"));
        f.setPixelSize(12);
        view->setFont(f);
        view->resize(900, 420);
        view->countTableShown = [countTable] { return countTable; };
        view->InitialUpdate();
        view->show();
        Select(focus, title);
    }
    void Select(const char* focus, const QString& title) {
        ZEPNotify_TagCloudSelectParamFromCallGraph select;
        CGraphNode* node = Named(focus);
        ASSERT_NE(node, nullptr);
        select.value1 = node->key | (std::uint64_t(1) << 60);
        select.text1 = title;
        select.value2 = reinterpret_cast<std::uintptr_t>(table->MainGraph());
        std::any payload = select;
        view->OnZEPNotify(ZEPNotifyID(33), payload);
        QApplication::processEvents();
    }
    // The item of a named root row and its display row.
    std::pair<std::uint32_t, int> RowOf(const char* name) {
        treelist::TreeListData* d = view->firstTree.Core()->Data();
        for (std::uint32_t r = 0; r < d->rowCount; ++r) {
            const std::uint32_t item = d->rowTable[r];
            const std::u16string text = view->firstTree.Core()->DisplayText(item, 0);
            if (QString::fromStdU16String(text) == QLatin1String(name)) return {item, int(r)};
        }
        return {0, -1};
    }
    // The cell's box in the grabbed view.
    QRect Cell(int row, int column) {
        treelist::TreeListData* d = view->firstTree.Core()->Data();
        const QPoint origin = view->firstTree.Widget()->viewport()->mapTo(view.get(), QPoint(0, 0));
        const int top = int(d->headerHeight) + (row - int(d->firstRow)) * int(d->rowHeight);
        return QRect(origin.x() + d->columnEdges[column], origin.y() + top,
                     d->columnEdges[column + 1] - d->columnEdges[column], int(d->rowHeight));
    }
    static int Pixels(const QImage& img, const QRect& box, const std::function<bool(QRgb)>& match) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (match(img.pixel(x, y))) ++n;
        return n;
    }
    static bool Near(QRgb a, QRgb b, int tolerance = 60) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <=
               tolerance;
    }
    std::vector<QString> Headers() {
        treelist::TreeListData* d = view->firstTree.Core()->Data();
        std::vector<QString> out;
        for (std::uint32_t c = 0; c < d->columnCount; ++c) out.push_back(QString::fromStdU16String(d->header[c].text));
        return out;
    }

    std::unique_ptr<CCallGraphTable> table;
    std::unique_ptr<tagcloud_view> view;
};

TEST_F(TreeReportView, AnalysisListsEveryNodeWithTheFocusOnTheShownOne) {
    Open(false);
    Show("f", true);
    EXPECT_EQ(view->firstTree.Send(treelist::TVM_GETCOUNT), table->MainGraph()->nodes.size());
    EXPECT_EQ(Headers(), (std::vector<QString>{"フィールド名／メソッド名", "分析ファイル1 ソース", "メモ"}));
    EXPECT_EQ(view->sourceColumn1, 0);
    EXPECT_EQ(view->sourceColumn2, 1);
    EXPECT_EQ(view->memoColumn, 2);
    EXPECT_EQ(view->viewTitle, "影響グラフ");
    EXPECT_EQ(view->firstCountTable.Send(treelist::TVM_GETCOUNT), 5);
    EXPECT_TRUE(view->firstCountTable.Widget()->isVisible());
    EXPECT_EQ(view->firstCountTable.Widget()->geometry().top(), 0);
    EXPECT_EQ(view->firstTree.Widget()->geometry().top(), view->firstCountTable.Widget()->geometry().bottom() + 3);

    const QImage img = view->grab().toImage();
    img.save(OutputFolder() + "/tree_report_analysis.png");
    for (const char* name : {"f", "g", "h", "main", "s", "arr", "t", "u", "bf", "<Rc> r"})
        ASSERT_GE(RowOf(name).second, 0) << name;
    const QRect fName = Cell(RowOf("f").second, 0);
    EXPECT_GT(Pixels(img, fName, [](QRgb p) { return Near(p, kFocus, 20); }), fName.width() * fName.height() / 3);
    const QRect gName = Cell(RowOf("g").second, 0);
    EXPECT_EQ(Pixels(img, gName, [](QRgb p) { return Near(p, kFocus, 20); }), 0);
    // A name's ink lies in its cell.
    EXPECT_GT(Pixels(img, gName, [](QRgb p) { return qGray(p) < 100; }), 5);

    view->countTableShown = [] { return false; };
    view->ShowCountTable();
    EXPECT_FALSE(view->firstCountTable.Widget()->isVisible());
    EXPECT_EQ(view->firstTree.Widget()->geometry(), view->rect());
}

TEST_F(TreeReportView, ComparisonShowsChangesInTheirColours) {
    Open(true);
    Show("g", true);
    EXPECT_EQ(Headers().size(), 6u);
    EXPECT_EQ(view->firstCountTable.Send(treelist::TVM_GETCOUNT), 7);
    const QImage img = view->grab().toImage();
    img.save(OutputFolder() + "/tree_report_comparison.png");
    struct Case {
        const char* name;
        const char* change;
        QRgb colour;
    };
    const Case cases[] = {{"g", "変更", kChanged}, {"k", "追加", kAdded}, {"h", "削除", kDeleted}, {"f", "", 0}};
    for (const Case& c : cases) {
        const auto [item, row] = RowOf(c.name);
        ASSERT_GE(row, 0) << c.name;
        EXPECT_EQ(QString::fromStdU16String(view->firstTree.Core()->DisplayText(item, 1)), QString::fromUtf8(c.change))
            << c.name;
        const QRect change = Cell(row, 1);
        if (c.colour)
            EXPECT_GT(Pixels(img, change, [&](QRgb p) { return Near(p, c.colour); }), 5) << c.name;
        else
            EXPECT_EQ(Pixels(img, change, [](QRgb p) { return qGray(p) < 200; }), 0) << c.name;
    }
}

// Where a row's cell is in the viewport of the first pane.
QPoint CellPoint(tagcloud_view& view, int row, int column) {
    const treelist::TreeListData* d = view.firstTree.Core()->Data();
    return QPoint(d->columnEdges[column] + 6, int(d->headerHeight) + (row - int(d->firstRow)) * int(d->rowHeight) + 4);
}

TEST_F(TreeReportView, MarksOfEachTitleSurviveSelectionsAndSaves) {
    Open(false);
    char dir[] = "/tmp/tagcloud_marks_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const QString folder = QString::fromUtf8(dir);
    ProjectManager::Instance().SetOptionForTest(132, 137, 0, folder);
    ReviewLines b0;
    b0.plain[0] = {0, false, "from disk"};
    b0.relative.push_back({4, true, "member, kept", 2});
    std::string error;
    ASSERT_TRUE(WriteReviewFile(ReviewFilePath(folder, "B"), b0, error)) << error;

    view = std::make_unique<tagcloud_view>();
    view->reviewEnabled = true;
    Show("f", false, "/proj/A.zep");
    QWidget* pane = view->firstTree.Widget()->viewport();
    // Check the row of g with the keyboard.
    const auto [g, gRow] = RowOf("g");
    ASSERT_GE(gRow, 0);
    view->firstTree.SelectItem(g);
    view->firstTree.Widget()->setFocus();
    QTest::keyClick(view->firstTree.Widget(), Qt::Key_Space);
    ASSERT_EQ(view->firstMarks.count(int(g) - 1), 1u);
    EXPECT_TRUE(view->firstMarks[int(g) - 1].checked);

    // B comes with its file's marks; a memo typed into its first row.
    Select("f", "/proj/B.zep");
    ASSERT_EQ(view->firstMarks.count(0), 1u);
    EXPECT_EQ(view->firstMarks[0].memo, "from disk");
    int first = -1;  // the display row of item 1
    for (std::uint32_t r = 0; r < view->firstTree.Core()->Data()->rowCount; ++r)
        if (view->firstTree.Core()->Data()->rowTable[r] == 1) first = int(r);
    ASSERT_GE(first, 0);
    QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, CellPoint(*view, first, view->memoColumn));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, CellPoint(*view, first, view->memoColumn));
    QApplication::processEvents();
    QWidget* editor = view->firstTree.Widget()->Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "memo, with comma");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(view->firstMarks[0].memo, "memo, with comma");

    // Back to A: its check is there, read from memory, not lost.
    Select("f", "/proj/A.zep");
    ASSERT_EQ(view->firstMarks.count(int(g) - 1), 1u);
    std::any none;
    view->OnZEPNotify(ZEPNotifyID(26), none);
    EXPECT_EQ(platform::ReadFileWhole(ReviewFilePath(folder, "A")), std::to_string(g - 1) + ",1,\r\n");
    EXPECT_EQ(platform::ReadFileWhole(ReviewFilePath(folder, "B")), "0,0,memo, with comma\r\n4-2,1,member, kept\r\n");
    std::filesystem::remove_all(dir);
}

TEST_F(TreeReportView, OnlyTheMemoColumnEditsAndARowCopiesItsCells) {
    Open(false);
    Show("f", false);
    QWidget* pane = view->firstTree.Widget()->viewport();
    const auto [item, row] = RowOf("main");
    ASSERT_GE(row, 0);
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, CellPoint(*view, row, 0));
    QApplication::processEvents();
    EXPECT_FALSE(view->firstTree.Widget()->Editor() && view->firstTree.Widget()->Editor()->isVisible());
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, CellPoint(*view, row, view->memoColumn));
    QApplication::processEvents();
    ASSERT_TRUE(view->firstTree.Widget()->Editor() && view->firstTree.Widget()->Editor()->isVisible());
    QTest::keyClicks(view->firstTree.Widget()->Editor(), "m");
    QTest::keyClick(view->firstTree.Widget()->Editor(), Qt::Key_Return);
    EXPECT_EQ(view->RowCopyText(view->firstTree, item), QStringLiteral("\"main\"\t\"分析対象外\"\t\"m\"\t\"\""));
    // The memo is drawn in its cell.
    view->firstTree.Widget()->viewport()->update();
    QApplication::processEvents();
    const QImage img = view->grab().toImage();
    img.save(OutputFolder() + "/tree_report_memo.png");
    EXPECT_GT(Pixels(img, Cell(row, view->memoColumn), [](QRgb p) { return qGray(p) < 100; }), 3);
    EXPECT_EQ(Pixels(img, Cell(RowOf("g").second, view->memoColumn), [](QRgb p) { return qGray(p) < 100; }), 0);
}

// The page with the machine's paths put back to the fixture names.
std::string Normalised(std::string bytes) {
    const std::pair<std::string, std::string> paths[] = {
        {::testing::TempDir() + "chains-v2.elf", "/fixtures/chains/thumb/v2/chains.elf"},
        {std::string(QUARRIN_FIXTURES), "/fixtures"},
    };
    for (const auto& [from, to] : paths)
        for (size_t p = bytes.find(from); p != std::string::npos; p = bytes.find(from, p + to.size()))
            bytes.replace(p, from.size(), to);
    return bytes;
}

void CompareWithGolden(const std::string& bytes, const std::string& name) {
    for (size_t p = bytes.find('\n'); p != std::string::npos; p = bytes.find('\n', p + 1))
        ASSERT_TRUE(p > 0 && bytes[p - 1] == '\r') << "a line end without CR at " << p;
    const auto golden = std::filesystem::path(QUARRIN_TEST_DATA) / "data" / name;
    if (qEnvironmentVariableIsSet("QUARRIN_UPDATE_GOLDEN")) platform::WriteFileAtomic(golden, bytes);
    EXPECT_EQ(bytes, platform::ReadFileWhole(golden)) << name;
}

TEST_F(TreeReportView, ReportsOfTheChainBuilds) {
    char dir[] = "/tmp/tagcloud_report_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (bool comparison : {false, true}) {
        SCOPED_TRACE(comparison);
        TearDown();
        SetUp();
        Open(comparison);
        Show("g", false);
        const auto [g, gRow] = RowOf("g");
        ASSERT_GE(gRow, 0);
        view->firstMarks[int(g) - 1] = {int(g) - 1, true, QStringLiteral("見直し <済> & \"確認\"")};
        const QString folder = view->MakeReportPath(QString::fromUtf8(dir) + (comparison ? "/v1v2" : "/v1"));
        EXPECT_TRUE(folder.endsWith(QStringLiteral("/影響グラフ")));
        ZEPNotify_TagCloudSelectParam request;
        request.imageRows = 1;
        request.imageColumns = 2;
        std::any part = request;
        std::filesystem::create_directories(std::filesystem::path(folder.toStdString()).parent_path());
        ASSERT_TRUE(view->WritePartReport(part, [] { return false; }, false, false));
        const auto partFile = std::filesystem::path(folder.toStdString()) / "ReportPart.html";
        CompareWithGolden(Normalised(platform::ReadFileWhole(partFile)),
                          comparison ? "ReportPart-v1v2.html" : "ReportPart-v1.html");

        // The whole call graph's rows, as its report run makes them.
        for (auto& [key, n] : table->MainGraph()->nodes) {
            FullReportRow row;
            row.symbolId1 = n->symbolId1;
            row.symbolId2 = n->symbolId2;
            row.graphKey = key;
            if (n->kind == 2 || n->kind == 3) row.flags1 |= 0x02;
            if (n->kind == 4 || n->kind == 5) row.flags2 |= 0x01;
            if (n->kind == 6 || n->kind == 7) row.flags1 |= 0x04, row.flags2 |= 0x04;
            if (n->flags & 0x300) row.flags1 |= 0x10, row.flags2 |= 0x10;
            if (n.get() == Named("g")) row.flags1 |= 0x10000;
            request.rows.push_back(row);
        }
        view->SetReportTitle(folder);
        std::any full = request;
        ASSERT_TRUE(view->WriteFullReport(full, [] { return false; }));
        CompareWithGolden(Normalised(platform::ReadFileWhole(std::filesystem::path(folder.toStdString()) / "ReportFull.html")),
                          comparison ? "ReportFull-v1v2.html" : "ReportFull-v1.html");

        if (comparison) {
            const std::string dom = ChromiumDom(partFile);
            ASSERT_FALSE(dom.empty());
            EXPECT_NE(dom.find("<h2 align=\"center\">メソッドコール分析レポート</h2>"), std::string::npos);
            EXPECT_NE(dom.find("見直し &lt;済&gt; &amp; \"確認\""), std::string::npos);
            EXPECT_NE(dom.find(">g</font></td>"), std::string::npos);
            EXPECT_NE(dom.find("<font color=\"#E00000\">変更</font>"), std::string::npos);
            EXPECT_NE(dom.find("<font color=\"#00A000\">追加</font>"), std::string::npos);
            EXPECT_NE(dom.find("<font color=\"#0000E0\">削除</font>"), std::string::npos);
            ChromiumScreenshot(partFile, ReportOutputFolder("tree_report") / "ReportPart-chains.png");
        }
    }
    // A folder that cannot be made: false, and the run knows it failed.
    view->MakeReportPath(QString::fromUtf8(dir) + "/missing/deeper");
    ZEPNotify_TagCloudSelectParam request;
    std::any part = request;
    EXPECT_FALSE(view->WritePartReport(part, [] { return false; }, false, false));
    EXPECT_TRUE(view->lastReportFailed());
    std::any wrong = 1;
    EXPECT_THROW(view->WritePartReport(wrong, [] { return false; }, false, false), std::bad_any_cast);
    std::filesystem::remove_all(dir);
}

TEST_F(TreeReportView, ShownNodesAndASelectionWithoutGraph) {
    Open(false);
    Show("f", true);
    CGraphNode* f = Named("f");
    CGraphNode* g = Named("g");
    ASSERT_TRUE(f && g);
    EXPECT_TRUE(view->IsShownNode(*f));
    EXPECT_FALSE(view->IsShownNode(*g));
    CGraphNode element(*f);
    element.kind = 12;  // an element row is never a shown node
    EXPECT_FALSE(view->IsShownNode(element));
    // Without a subject the selection's node list decides.
    view->selection.value1 = 0;
    view->selection.nodeIds = {g->key};
    EXPECT_TRUE(view->IsShownNode(*g));
    EXPECT_FALSE(view->IsShownNode(*f));

    ZEPNotify_TagCloudSelectParamFromCallGraph empty;
    empty.text1 = "/proj/none.zep";
    std::any payload = empty;
    view->OnZEPNotify(ZEPNotifyID(33), payload);
    EXPECT_EQ(view->firstTree.Send(treelist::TVM_GETCOUNT), 0);
    EXPECT_EQ(view->countRecords[3].build1, 0);
    EXPECT_EQ(view->countRecords[7].build1, 0);
    EXPECT_EQ(view->viewTitle, "none");
}

TEST_F(TreeReportView, AnotherPayloadIsABadCast) {
    Open(false);
    view = std::make_unique<tagcloud_view>();
    view->InitialUpdate();
    std::any wrong = 5;
    EXPECT_THROW(view->OnZEPNotify(ZEPNotifyID(33), wrong), std::bad_any_cast);
}

}  // namespace
