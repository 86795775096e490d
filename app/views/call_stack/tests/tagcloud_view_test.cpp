// The plain tree report view on the chain builds: rows, columns, count
// table and cell colours, rendered offscreen and grabbed.
#include "views/call_stack/tagcloud_view.h"
#include "core/zep_payload.h"
#include "tests/support/golden.h"

#include "callgraph/callgraph_table.h"
#include "controls/treelist/memmapped_array.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "browser.h"
#include "views/function_call_view/report_tiles.h"
#include "project/delete_node_list.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"
#include "zp_str_id_map.h"
#include "zp_standard_readers.h"
#include "views/kits/lists/list_rows.h"
#include "project/tests/test_print.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"
#include "core/option_keys.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <set>
#include <map>

namespace {

// Test programs run side by side: each copies the second build to a file of its own.
std::string SecondBuildCopy() { return ::testing::TempDir() + "chains-v2-" + std::to_string(::getpid()) + ".elf"; }

using treelist::CTreeListCtrl;

std::string TagFixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

QString TagOutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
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
        pm.SetOptionForTest(opt::kListColourNormal, "000000");
        pm.SetOptionForTest(opt::kListColourChanged, "E00000");
        pm.SetOptionForTest(opt::kListColourAdded, "00A000");
        pm.SetOptionForTest(opt::kListColourDeleted, "0000E0");
        pm.SetOptionForTest(opt::kGraphFocusColour, "FFD700");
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
    void Open(bool comparison, const char* build1 = "chains/thumb/v1/chains.elf") {
        ProjectMode = comparison ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(TagFixture(build1));
        b1.StartAnalysis(false);
        if (comparison) {
            const std::string copy = SecondBuildCopy();
            std::filesystem::copy_file(TagFixture("chains/thumb/v2/chains.elf"), copy,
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
        select.impactKey = node->key | (std::uint64_t(1) << 60);
        select.graphFile = title;
        select.impactGraph = table->MainGraph();
        std::any payload = select;
        view->OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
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
    img.save(TagOutputFolder() + "/tree_report_analysis.png");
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

// The kind images and the review check boxes of the drawn state strip.
TEST_F(TreeReportView, RowsShowTheirKindImageAndTheirCheckState) {
    Open(false);
    Show("main", false);
    for (CTreeListCtrl* tree : {&view->firstTree, &view->secondTree}) {
        const auto* kinds = tree->Widget()->ImageList(treelist::HIMAGELIST(tree->Send(treelist::TVM_GETIMAGELIST, treelist::TVSIL_NORMAL, 0)));
        const auto* states = tree->Widget()->ImageList(treelist::HIMAGELIST(tree->Send(treelist::TVM_GETIMAGELIST, treelist::TVSIL_STATE, 0)));
        ASSERT_TRUE(kinds && states);
        EXPECT_EQ(kinds->front().width(), 32);  // not a .NET program
        ASSERT_EQ(states->size(), 3u);
        EXPECT_EQ(states->front().width(), 16);
    }
    const auto [g, gRow] = RowOf("g");
    ASSERT_GE(gRow, 0);
    view->firstTree.SelectItem(g);
    view->firstTree.Widget()->setFocus();
    QTest::keyClick(view->firstTree.Widget(), Qt::Key_Space);
    ASSERT_TRUE(view->firstMarks.count(int(g) - 1) && view->firstMarks[int(g) - 1].checked);
    view->firstTree.SelectItem(RowOf("main").first);
    view->firstTree.RefreshAllItems();
    QApplication::processEvents();
    view->grab();
    const QImage img = view->grab().toImage();
    img.save(TagOutputFolder() + "/tree_report_states.png");

    constexpr QRgb kTick = 0xFF1A8F2A, kBoxEdge = 0xFF404040, kFunction = 0xFF1F5FBF, kVariable = 0xFF2E8B3E;
    struct Row {
        const char* name;
        bool tick;
        QRgb kind;
    } rows[] = {{"g", true, kFunction}, {"h", false, kFunction}, {"arr", false, kVariable}};
    for (const Row& r : rows) {
        const int row = RowOf(r.name).second;
        ASSERT_GE(row, 0) << r.name;
        const QRect cell = Cell(row, 0);
        EXPECT_EQ(Pixels(img, cell, [](QRgb p) { return Near(p, kTick, 24); }) > 4, r.tick) << r.name;
        EXPECT_GT(Pixels(img, cell, [](QRgb p) { return Near(p, kBoxEdge, 12); }), 20) << r.name;
        EXPECT_GT(Pixels(img, cell, [&](QRgb p) { return Near(p, r.kind, 12); }), 40) << r.name;
    }
}

TEST_F(TreeReportView, ComparisonShowsChangesInTheirColours) {
    Open(true);
    Show("g", true);
    EXPECT_EQ(Headers().size(), 6u);
    EXPECT_EQ(view->firstCountTable.Send(treelist::TVM_GETCOUNT), 7);
    const QImage img = view->grab().toImage();
    img.save(TagOutputFolder() + "/tree_report_comparison.png");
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

// The plain view's rows stand by kind group, functions before variables,
// then by name. A node of both builds goes by its build-2 symbol, which
// analysis does not have: there the names alone decide.
TEST_F(TreeReportView, RowsStandByKindGroupThenName) {
    struct Case {
        bool comparison;
        std::vector<QString> order;
    };
    const Case cases[] = {
        {false, {"arr", "bf", "f", "g", "h", "main", "r", "s", "t", "u"}},
        {true, {"f", "g", "h", "k", "main", "r", "arr", "bf", "s", "t", "u"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comparison);
        TearDown();
        SetUp();
        Open(c.comparison);
        Show("g", false);
        std::vector<QString> names;
        for (auto item = std::uint32_t(view->firstTree.GetChildItem(treelist::TVI_ROOT)); item;
             item = std::uint32_t(view->firstTree.GetNextSiblingItem(item))) {
            treelist::TVITEMW tv;
            tv.mask = treelist::TVIF_PARAM;
            tv.hItem = item;
            ASSERT_TRUE(view->firstTree.Send(treelist::TVM_GETITEMW, 0, &tv));
            const char16_t* name = CZpProgram::IdToStrW(reinterpret_cast<const CGraphNode*>(tv.lParam)->nameId, true);
            names.push_back(name ? QString::fromUtf16(name) : QString());
        }
        ASSERT_EQ(names.size(), table->MainGraph()->nodes.size());
        EXPECT_EQ(names, c.order);
        // The shown rows follow the sorted order.
        const treelist::TreeListData* d = view->firstTree.Core()->Data();
        ASSERT_EQ(d->rowCount, names.size());
        EXPECT_EQ(QString::fromStdU16String(view->firstTree.Core()->DisplayText(d->rowTable[0], 0)), c.order[0]);
    }
}

// A name the library could not demangle says so in front of it.
TEST_F(TreeReportView, ANameThatCouldNotBeDemangledSaysSo) {
    Open(false);
    Show("f", false);
    CGraphNode* g = Named("g");
    ASSERT_NE(g, nullptr);
    ZpNotDemangledNameSet().insert(g->nameId & kZpPlainIdMask);
    std::uint32_t item = 0;
    for (auto i = std::uint32_t(view->firstTree.GetChildItem(treelist::TVI_ROOT)); i;
         i = std::uint32_t(view->firstTree.GetNextSiblingItem(i))) {
        treelist::TVITEMW tv;
        tv.mask = treelist::TVIF_PARAM;
        tv.hItem = i;
        if (view->firstTree.Send(treelist::TVM_GETITEMW, 0, &tv) && reinterpret_cast<CGraphNode*>(tv.lParam) == g) item = i;
    }
    ASSERT_NE(item, 0u);
    EXPECT_EQ(QString::fromStdU16String(view->firstTree.Core()->DisplayText(item, 0)), "(Not demangle) g");
    EXPECT_GE(RowOf("h").second, 0);  // the others keep their names
    ZpNotDemangledNameSet().clear();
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
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, folder);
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
    QApplication::processEvents();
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
    view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    EXPECT_EQ(platform::ReadFileWhole(ReviewFilePath(folder, "A")), std::to_string(g - 1) + ",1,\r\n");
    EXPECT_EQ(platform::ReadFileWhole(ReviewFilePath(folder, "B")), "0,0,memo, with comma\r\n4-2,1,member, kept\r\n");
    std::filesystem::remove_all(dir);
}

// An ELF reader associates no sources with a symbol: once the build's
// sources are analysed (its source root is set) the source cell names the
// file that declares the symbol, as the report does; before that it says
// the sources were not analysed. The file is the one readelf's line table
// gives at the function's address.
TEST_F(TreeReportView, SourceCellNamesTheDeclaringFileOnceTheSourcesAreAnalysed) {
    const std::string elf = TagFixture("chains/thumb/v1/chains.elf");
    std::string address;
    std::istringstream symbols(outside::Output({"readelf", "-sW", elf}));
    for (std::string line; std::getline(symbols, line);) {
        std::istringstream f(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        if (f >> num >> value >> size >> type >> bind >> vis >> ndx >> name && type == "FUNC" && name == "main") {
            char buf[24];
            std::snprintf(buf, sizeof buf, "0x%lx", std::stoul(value, nullptr, 16) & ~1ul);
            address = buf;
        }
    }
    ASSERT_FALSE(address.empty());
    std::string file;
    std::istringstream lines(outside::Output({"readelf", "--debug-dump=decodedline", elf}));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string name, number, at;
        if (f >> name >> number >> at && at == address) file = name;
    }
    ASSERT_FALSE(file.empty());

    Open(false);
    Show("f", false);
    const auto [item, row] = RowOf("main");
    ASSERT_GE(row, 0);
    const auto cell = [&, item = item] { return view->RowCopyText(view->firstTree, item).split(u'\t').value(1); };
    struct Case {
        const char* root;
        std::function<bool(const QString&)> expected;
    } cases[] = {
        {"", [](const QString& c) { return c == QStringLiteral("\"分析対象外\""); }},
        {"/fixture/src", [&](const QString& c) {
             return c.endsWith(QString::fromStdString("/" + file + "\"")) || c == QString::fromStdString("\"" + file + "\"");
         }},
    };
    for (const Case& c : cases) {
        ProjectManager::Instance().SetOptionForTest(opt::kSourceRoot1, c.root);
        EXPECT_TRUE(c.expected(cell())) << "root \"" << c.root << "\": " << cell().toStdString();
    }
    ProjectManager::Instance().SetOptionForTest(opt::kSourceRoot1, "");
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
    img.save(TagOutputFolder() + "/tree_report_memo.png");
    EXPECT_GT(Pixels(img, Cell(row, view->memoColumn), [](QRgb p) { return qGray(p) < 100; }), 3);
    EXPECT_EQ(Pixels(img, Cell(RowOf("g").second, view->memoColumn), [](QRgb p) { return qGray(p) < 100; }), 0);
}

// The page with the machine's paths put back to the fixture names.
std::string Normalised(std::string bytes) {
    const std::pair<std::string, std::string> paths[] = {
        {SecondBuildCopy(), "/fixtures/chains/thumb/v2/chains.elf"},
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
    ExpectGolden(bytes, std::filesystem::path(QUARRIN_TEST_DATA) / "data" / name);
}

// The functions and variables readelf reads in a chain build, and the
// functions gcc's call graph (its .ci files) shows calling themselves.
struct ChainSymbols {
    std::set<std::string> functions, objects, selfCalls;
};
ChainSymbols ReadChainBuild(const std::string& version) {
    ChainSymbols c;
    const std::string dir = std::string(QUARRIN_FIXTURES) + "/chains/thumb/" + version + "/";
    const std::regex sym(R"(^\s*\d+:\s+[0-9a-f]+\s+\d+\s+(FUNC|OBJECT)\s+\S+\s+\S+\s+\d+\s+(\S+)\s*$)");
    std::istringstream symbols(outside::Output({"readelf", "-sW", dir + "chains.elf"}));
    for (std::string line; std::getline(symbols, line);) {
        std::smatch m;
        if (std::regex_match(line, m, sym)) (m[1] == "FUNC" ? c.functions : c.objects).insert(m[2]);
    }
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".ci") continue;
        const std::string text = platform::ReadFileWhole(e.path());
        for (std::sregex_iterator it(text.begin(), text.end(), edge), end; it != end; ++it)
            if ((*it)[1] == (*it)[2]) c.selfCalls.insert((*it)[1]);
    }
    return c;
}

// The member list of a full report as chromium reads it: per name its
// kind cell, its recursion cell and (comparison) its change cell, without
// the row colour's markup.
struct ListedMember {
    std::string kind, recursion, change;
};
std::map<std::string, ListedMember> FullReportMembers(const std::string& dom) {
    std::map<std::string, ListedMember> out;
    const size_t at = dom.find("<h4>" + std::string("メソッド/フィールドリスト") + "</h4>");
    if (at == std::string::npos) return out;
    const std::string part = dom.substr(at);
    const std::regex tr(R"(<tr>([\s\S]*?)</tr>)"), td(R"(<td[^>]*>([\s\S]*?)</td>)"), tag("<[^>]*>");
    for (std::sregex_iterator it(part.begin(), part.end(), tr), e; it != e; ++it) {
        const std::string row = (*it)[1];
        std::vector<std::string> cells;
        for (std::sregex_iterator c(row.begin(), row.end(), td); c != e; ++c)
            cells.push_back(std::regex_replace(std::string((*c)[1]), tag, ""));
        if (cells.size() >= 6) out[cells[3]] = {cells[1], cells[2], cells.size() >= 9 ? cells[4] : ""};
    }
    return out;
}

// The value cells of the summary table by their labels.
std::map<std::string, std::string> SummaryCells(const std::string& dom) {
    std::map<std::string, std::string> out;
    const std::regex row(R"(<tr><td>([^<]*)</td><td>([^<]*)</td></tr>)");
    for (std::sregex_iterator it(dom.begin(), dom.end(), row), e; it != e; ++it) out[(*it)[1]] = (*it)[2];
    return out;
}

TEST_F(TreeReportView, ReportsOfTheChainBuilds) {
    char dir[] = "/tmp/tagcloud_report_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string relations1;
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
        std::filesystem::create_directories(std::filesystem::path(folder.toStdString()).parent_path());
        ASSERT_TRUE(view->WritePartReport(request, [] { return false; }, false, false));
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
        ASSERT_TRUE(view->WriteFullReport(request, [] { return false; }));
        CompareWithGolden(Normalised(platform::ReadFileWhole(std::filesystem::path(folder.toStdString()) / "ReportFull.html")),
                          comparison ? "ReportFull-v1v2.html" : "ReportFull-v1.html");

        // Beside the golden, the page in the browser against readelf and gcc:
        // every function and variable of the builds, recursion where gcc's
        // call graph has a self-call, and what only one build has marked.
        {
            const ChainSymbols v1 = ReadChainBuild("v1"), v2 = ReadChainBuild("v2");
            ASSERT_FALSE(v1.functions.empty());
            ASSERT_FALSE(v1.selfCalls.empty());
            const std::string dom = ChromiumDom(std::filesystem::path(folder.toStdString()) / "ReportFull.html");
            const auto members = FullReportMembers(dom);
            std::set<std::string> methods, fields, recursive, wantMethods = v1.functions, wantFields = v1.objects;
            if (comparison) {
                wantMethods.insert(v2.functions.begin(), v2.functions.end());
                wantFields.insert(v2.objects.begin(), v2.objects.end());
            }
            for (const auto& [name, m] : members) {
                if (m.kind.find("Method") != std::string::npos) methods.insert(name);
                if (m.kind.find("Field") != std::string::npos) fields.insert(name);
                if (m.recursion == "Rc") recursive.insert(name);
            }
            EXPECT_EQ(methods, wantMethods) << "the report's methods: the FUNC symbols readelf lists in the chain builds";
            EXPECT_EQ(fields, wantFields) << "the report's fields: the OBJECT symbols readelf lists in the chain builds";
            EXPECT_EQ(recursive, v1.selfCalls) << "the report's Rc marks: the self-calls of gcc's .ci records of v1";
            // Relations per build: build 1's in brackets are those of its own
            // analysis; the deleted count is readelf's functions gone in build 2.
            auto summary = SummaryCells(dom);
            ASSERT_FALSE(summary["関連数"].empty());
            // The method and field totals are readelf's FUNC and OBJECT
            // symbols of each build, build 1's in brackets.
            auto totals = [&](std::size_t n1, std::size_t n2) {
                return comparison ? std::to_string(n2) + "　[" + std::to_string(n1) + "]" : std::to_string(n1);
            };
            EXPECT_EQ(summary["メソッド数"], totals(v1.functions.size(), v2.functions.size()))
                << "the report's method total against the FUNC symbols readelf lists in the chain builds";
            EXPECT_EQ(summary["フィールド数"], totals(v1.objects.size(), v2.objects.size()))
                << "the report's field total against the OBJECT symbols readelf lists in the chain builds";
            if (!comparison) {
                relations1 = summary["関連数"];
            } else {
                EXPECT_NE(summary["関連数"].find("　[" + relations1 + "]"), std::string::npos)
                    << summary["関連数"] << ": build 1's relations in brackets, " << relations1
                    << " as the analysis report of v1 alone says";
                std::size_t gone = 0;
                for (const std::string& f : v1.functions) gone += !v2.functions.count(f);
                EXPECT_EQ(summary["削除メソッド数"], std::to_string(gone))
                    << "the removed-method total: readelf's FUNC symbols of v1 that v2 has not";
            }
            if (comparison) {
                auto change = [&](const std::string& f) {
                    const auto it = members.find(f);
                    return it == members.end() ? std::string("(no row)") : it->second.change;
                };
                for (const std::string& f : v1.functions)
                    if (!v2.functions.count(f)) EXPECT_EQ(change(f), "削除") << f << ": readelf lists it in v1 only";
                for (const std::string& f : v2.functions)
                    if (!v1.functions.count(f)) EXPECT_EQ(change(f), "追加") << f << ": readelf lists it in v2 only";
            }
        }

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
    EXPECT_FALSE(view->WritePartReport(request, [] { return false; }, false, false));
    EXPECT_TRUE(view->lastReportFailed());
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
    view->selection.impactKey = 0;
    view->selection.nodeIds = {g->key};
    EXPECT_TRUE(view->IsShownNode(*g));
    EXPECT_FALSE(view->IsShownNode(*f));

    ZEPNotify_TagCloudSelectParamFromCallGraph empty;
    empty.graphFile = "/proj/none.zep";
    std::any payload = empty;
    view->OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
    EXPECT_EQ(view->firstTree.Send(treelist::TVM_GETCOUNT), 0);
    EXPECT_EQ(view->countRecords[3].build1, 0);
    EXPECT_EQ(view->countRecords[7].build1, 0);
    EXPECT_EQ(view->viewTitle, "none");
}

// The method totals of the impact list on a .NET build against monodis: its
// IL listing says which methods are static and which neither call nor are
// called (the undetected ones).
TEST_F(TreeReportView, MethodTotalsAgainstMonodis) {
    struct Method {
        bool isStatic = false, calls = false;
        unsigned row = 0;
    };
    std::map<std::string, Method> methods;
    std::set<unsigned> called;
    {
        std::ifstream il(TagFixture("csmono/Statics.exe.show-tokens.il"));
        ASSERT_TRUE(il) << "monodis --show-tokens listing of cs/Statics.exe";
        const std::regex line(R"(// method line (\d+))"), end(R"(\} // end of method (\S+))"),
            call(R"(\b(call|callvirt|newobj)\b.*/\*06([0-9a-f]{6})\(Method\)\*/)");
        Method current;
        bool header = false;
        for (std::string l; std::getline(il, l);) {
            std::smatch m;
            if (std::regex_search(l, m, line)) current = {}, current.row = unsigned(std::stoul(m[1])), header = true;
            else if (header && l.find(".method") != std::string::npos) current.isStatic = l.find(" static ") != std::string::npos, header = false;
            else if (std::regex_search(l, m, end)) methods[m[1]] = current;
            else if (l.find("IL_") != std::string::npos && (l.find(" call ") != std::string::npos || l.find(" callvirt ") != std::string::npos ||
                                                          l.find(" newobj ") != std::string::npos)) {
                current.calls = true;
                if (std::regex_search(l, m, call)) called.insert(unsigned(std::stoul(m[2], nullptr, 16)));
            }
        }
    }
    ASSERT_FALSE(methods.empty());
    std::int64_t all = 0, statics = 0, undetected = 0, undetectedStatics = 0;
    for (const auto& [name, m] : methods) {
        ++all;
        statics += m.isStatic;
        const bool alone = !m.calls && !called.count(m.row);
        undetected += alone;
        undetectedStatics += alone && m.isStatic;
    }
    ASSERT_GT(undetectedStatics, 0) << "cs/Statics.exe has static methods that neither call nor are called";

    Open(false, "cs/Statics.exe");
    ASSERT_NE(Named("Main()"), nullptr) << "Statics.Program::Main() is in the call graph";
    Show("Main()", true);
    // Records 3, 4 and 8: methods, static methods, undetected methods; from 10 on the whole program's.
    for (int base : {0, 10}) {
        EXPECT_EQ(view->countRecords[base + 3].build1, all) << "monodis lists " << all << " methods in cs/Statics.exe";
        EXPECT_EQ(view->countRecords[base + 4].build1, statics) << "monodis lists " << statics << " static methods";
        EXPECT_EQ(view->countRecords[base + 8].build1, undetected)
            << "monodis's IL shows " << undetected << " methods that neither call nor are called, " << undetectedStatics
            << " of them static";
    }
}

// An item store that cannot grow: the fill's memory error reaches the
// caller and the panes stay empty.
TEST_F(TreeReportView, AStoreThatCannotGrowThrowsAndLeavesThePanesEmpty) {
    Open(false);
    Show("f", false);
    ASSERT_GT(view->firstTree.Send(treelist::TVM_GETCOUNT), 0);
    treelist::SetMapFailureForTest([](const std::string&, size_t) { return true; });
    ZEPNotify_TagCloudSelectParamFromCallGraph select;
    select.impactKey = Named("g")->key | (std::uint64_t(1) << 60);
    select.graphFile = "/proj/full.zep";
    select.impactGraph = table->MainGraph();
    std::any payload = select;
    EXPECT_THROW(view->OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, payload), std::bad_alloc);
    treelist::SetMapFailureForTest({});
    EXPECT_EQ(view->firstTree.Send(treelist::TVM_GETCOUNT), 0);
    EXPECT_EQ(view->secondTree.Send(treelist::TVM_GETCOUNT), 0);
}

TEST_F(TreeReportView, AnotherPayloadIsABadCast) {
    Open(false);
    view = std::make_unique<tagcloud_view>();
    view->InitialUpdate();
    std::any wrong = 5;
    EXPECT_THROW(view->OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, wrong), std::bad_any_cast);
}


// A call chain built by hand in a call-stack view: a function row with the
// variables it uses below it, as the chain views insert them.
class CallStackRows : public TreeReportView {
protected:
    void SetUp() override {
        TreeReportView::SetUp();
        savedLimit = MemberLevelLimitReader();
    }
    void TearDown() override {
        MemberLevelLimitReader() = savedLimit;
        TreeReportView::TearDown();
    }
    // The member and element tables as the analysis leaves them.
    void Make(int limit, bool callersDirection = true) {
        ASSERT_EQ(table->BuildVarAccessData(ProjectMode == ZEP_MODE_COMPARE), 0);
        MemberLevelLimitReader() = [limit] { return limit; };
        view = std::make_unique<tagcloud_view>();
        view->callStackMode = true;
        view->callersDirection = callersDirection;
        view->resize(900, 420);
        view->InitialUpdate();
        view->graph = table->MainGraph();
        ASSERT_EQ(view->memberDepthLimit, limit);
    }
    std::uint32_t Row(std::uint32_t parent, const char* name) {
        CGraphNode* n = Named(name);
        EXPECT_NE(n, nullptr) << name;
        return n ? view->InsertNodeRow(view->firstTree, parent, n) : 0;
    }
    QString Text(std::uint32_t item, int column = 0) {
        return QString::fromStdU16String(view->firstTree.Core()->DisplayText(item, column));
    }
    // The texts of the rows below an item, drawn once so that they expand.
    std::vector<QString> Below(std::uint32_t item) {
        Text(item);
        std::vector<QString> out;
        for (auto c = std::uint32_t(view->firstTree.GetChildItem(item)); c;
             c = std::uint32_t(view->firstTree.GetNextSiblingItem(c))) {
            out.push_back(Text(c));
            for (const QString& deeper : Below(c)) out.push_back(QStringLiteral("  ") + deeper);
        }
        return out;
    }
    std::function<int()> savedLimit;
};

using Texts = std::vector<QString>;

}  // namespace

namespace {

TEST_F(CallStackRows, OnlyTheMembersAndElementsTheFunctionsAboveUse) {
    Open(false);
    Make(2);
    const std::uint32_t f = Row(0, "f"), g = Row(0, "g"), h = Row(0, "h");
    const std::uint32_t sf = Row(f, "s"), af = Row(f, "arr");
    const std::uint32_t sh = Row(h, "s"), uh = Row(h, "u");
    const std::uint32_t ag = Row(g, "arr"), tg = Row(g, "t");
    // Thumb code loads a variable's address from a literal: a reference at
    // its first byte, which shows on the member or element there.
    EXPECT_EQ(Below(sf), (Texts{"<Rf> a", "<W> c"}));
    EXPECT_EQ(Below(sh), (Texts{"<R> a", "<R> b"}));
    EXPECT_EQ(Below(af), (Texts{"<W> [2]"}));
    EXPECT_EQ(Below(ag), (Texts{"<Rf> [0]", "<R> [1]"}));
    EXPECT_EQ(Below(tg), (Texts{"<Rf> n", "<W> v", "  <W> [1]"}));
    // A union's members share offset 0: all shown, and none has an access of its own.
    EXPECT_EQ(Below(uh), (Texts{"i", "f"}));
    // Drawn again, nothing is inserted twice.
    EXPECT_EQ(Below(sf), (Texts{"<Rf> a", "<W> c"}));

    for (std::uint32_t root : {f, g, h}) view->firstTree.ExpandAll(treelist::HTREEITEM(root));
    view->show();
    QApplication::processEvents();
    const QImage img = view->grab().toImage();
    img.save(TagOutputFolder() + "/tree_report_members.png");
    // The element row of t.v[1] is drawn with its access.
    const auto v = std::uint32_t(view->firstTree.GetChildItem(tg));
    const auto element = std::uint32_t(view->firstTree.GetChildItem(view->firstTree.GetNextSiblingItem(v)));
    const int row = int(treelist::Item(view->firstTree.Core()->Data(), element)->row) - 1;
    ASSERT_GE(row, 0);
    const QRect cell = Cell(row, 0);
    EXPECT_GT(Pixels(img, cell, [](QRgb p) { return qGray(p) < 100; }), 10);
}

// In a call stack, the impact cell of a function row follows the call to the
// row above it: a call of build 1 only is lost, of build 2 only new; down the
// callees a lost impact above reaches every row below.
TEST_F(CallStackRows, TheImpactOfACallStackRowComesFromItsParentAndAncestors) {
    Open(true);
    struct Case {
        const char* what;
        bool callers;
        std::vector<const char*> path;  // root first
        const char* impact;              // of the last row
    };
    const Case cases[] = {
        {"callees: h only called in build 1", false, {"main", "h"}, "影響消滅"},
        {"callees: k only called in build 2", false, {"main", "k"}, "影響出現"},
        {"callees: f called in both", false, {"main", "f"}, ""},
        {"callers: main called h in build 1", true, {"h", "main"}, "影響消滅"},
        {"callers: main calls k in build 2", true, {"k", "main"}, "影響出現"},
        {"callers: f calls g in both", true, {"g", "f"}, ""},
    };
    for (const Case& c : cases) {
        Make(2, c.callers);
        std::uint32_t item = 0;
        for (const char* name : c.path) item = Row(item, name);
        ASSERT_NE(item, 0u) << c.what;
        EXPECT_EQ(Text(item, 2), QString::fromUtf8(c.impact)) << c.what;
    }

    // An impact edge from the row's node to its parent's (callers) or above (callees).
    CGraphNode *f = Named("f"), *g = Named("g");
    CEdge* fg = table->MainGraph()->FindEdge(f->key, g->key);
    ASSERT_NE(fg, nullptr);
    fg->flags |= CEdge::kImpact;
    Make(2, true);
    EXPECT_EQ(Text(Row(Row(0, "g"), "f"), 2), "影響消滅");
    Make(2, false);
    const std::uint32_t below = Row(Row(Row(0, "f"), "g"), "r");
    EXPECT_EQ(Text(below, 2), "影響消滅");
    // Down the callees, an ancestor that lost its impact.
    fg->flags &= std::uint8_t(~CEdge::kImpact);
    CGraphNode* mainNode = Named("main");
    const std::uint32_t mainFlags = mainNode->flags;
    mainNode->flags |= 0x2000;
    Make(2, false);
    EXPECT_EQ(Text(Row(Row(Row(0, "main"), "f"), "g"), 2), "影響消滅");
    mainNode->flags = mainFlags;

    // A call-stack view with its count table above the tree, as drawn.
    Make(2, false);
    view->countTableShown = [] { return true; };
    const std::uint32_t main = Row(0, "main");
    const std::uint32_t h = Row(main, "h"), k = Row(main, "k");
    view->BuildCountTable();
    view->ShowCountTable();
    view->firstTree.ExpandAll(treelist::HTREEITEM(main));
    view->show();
    QApplication::processEvents();
    view->grab();
    const QImage img = view->grab().toImage();
    img.save(TagOutputFolder() + "/tree_report_call_stack.png");
    EXPECT_TRUE(view->firstCountTable.Widget()->isVisible());
    EXPECT_LT(view->firstCountTable.Widget()->geometry().bottom(), view->firstTree.Widget()->geometry().top());
    for (auto [item, colour] : {std::pair{h, kDeleted}, {k, kAdded}}) {
        const int row = int(treelist::Item(view->firstTree.Core()->Data(), item)->row) - 1;
        ASSERT_GE(row, 0);
        EXPECT_GT(Pixels(img, Cell(row, 2), [c = colour](QRgb p) { return Near(p, c); }), 5);
    }
}

// Projects of 3.10 and earlier counted the rows of a call by reference (callers)
// or of a row whose children follow (callees) differently: the marks from such
// a row on move down past it and its rows; later projects keep them.
TEST_F(CallStackRows, MarksOfOldProjectsMovePastTheRowsTheyDidNotCount) {
    Open(false);
    struct Case {
        const char* version;
        bool callers;
        std::vector<int> rows;  // the marks' row indexes afterwards
    };
    const Case cases[] = {{"3.10", false, {0, 3, 5}}, {"3.00", true, {0, 3, 5}},
                          {"4.00", false, {0, 1, 3}}, {"4.00", true, {0, 1, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.callers ? " callers" : " callees"));
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFileVersion, c.version);
        Make(2, c.callers);
        // callees: main, f (g below it), h; callers: g, f (main below it), r.
        const std::uint32_t root = Row(0, c.callers ? "g" : "main");
        const std::uint32_t hit = Row(root, "f");
        Row(hit, c.callers ? "main" : "g");
        const std::uint32_t last = Row(root, c.callers ? "r" : "h");
        treelist::BaseItem* f = treelist::Item(view->firstTree.Core()->Data(), hit);
        // The tree-list marks rows inserted without a children count; h is
        // told it has none.
        ASSERT_TRUE(f->mark & treelist::kMarkChildrenFollow);
        treelist::Item(view->firstTree.Core()->Data(), last)->mark &= std::uint8_t(~treelist::kMarkChildrenFollow);
        if (c.callers) {
            NodeLink* link = Named("g")->FindCallerLink(Named("f"));
            ASSERT_NE(link, nullptr);
            link->flags |= NodeLink::kReferenceOnly;
        }
        for (int row : {0, 1, 3}) view->firstMarks[row] = {row, true, QString::number(row)};
        view->ShiftMarksForOldProject();
        std::vector<int> rows;
        for (const auto& [row, m] : view->firstMarks) {
            EXPECT_EQ(m.row, row);
            rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rows);
        // The memo moved with its mark.
        EXPECT_EQ(view->firstMarks.rbegin()->second.memo, "3");
        if (c.callers) Named("g")->FindCallerLink(Named("f"))->flags &= std::uint8_t(~NodeLink::kReferenceOnly);
    }
}

TEST_F(CallStackRows, LimitZeroLeavesMembersOutButNotElements) {
    Open(false);
    Make(0);
    const std::uint32_t f = Row(0, "f");
    const std::uint32_t sf = Row(f, "s"), af = Row(f, "arr");
    EXPECT_EQ(Below(sf), Texts{});
    EXPECT_EQ(Below(af), (Texts{"<W> [2]"}));
    // Outside the call stack mode there are no element rows either.
    view->callStackMode = false;
    const std::uint32_t g = Row(0, "g");
    const std::uint32_t ag = Row(g, "arr");
    EXPECT_EQ(Below(ag), Texts{});
}

TEST_F(CallStackRows, AMemberWrittenOnlyInTheSecondBuildAppears) {
    Open(true);
    Make(2, false);
    const std::uint32_t k = Row(0, "k");
    const std::uint32_t tk = Row(k, "t");
    const Texts below = Below(tk);
    ASSERT_FALSE(below.empty());
    EXPECT_EQ(below.front(), "<W> n");
    const auto n = std::uint32_t(view->firstTree.GetChildItem(tk));
    EXPECT_EQ(Text(n, 2), "影響出現");
}

TEST_F(CallStackRows, EdgeAccessAndStaticMembers) {
    Open(false);
    Make(2);
    CGraphNode* f = Named("f");
    CGraphNode* s = Named("s");
    CGraphNode* g = Named("g");
    ASSERT_TRUE(f && s && g);
    EXPECT_EQ(view->GetEdgeAccessKind(f->key, s->key), 2);
    EXPECT_EQ(view->GetEdgeAccessKind(g->key, s->key), 1);
    EXPECT_EQ(view->GetEdgeAccessKind(s->key, f->key), 0);   // no edge list of a variable
    EXPECT_EQ(view->GetEdgeAccessKind(f->key, 0x12345), 0);  // no such target
    // The last matching edge decides.
    CEdges* edges = table->MainGraph()->edges.at(f->key).get();
    const std::size_t before = edges->edges.size();
    auto extra = std::make_unique<CEdge>();
    extra->source = f->key;
    extra->target = s->key;
    extra->kinds = 0x80;
    edges->edges.push_back(std::move(extra));
    EXPECT_EQ(view->GetEdgeAccessKind(f->key, s->key), 1);
    while (edges->edges.size() > before) edges->edges.pop_back();

    // Members without a static one: nothing removed, the marks stay.
    const std::uint32_t fr = Row(0, "f");
    const std::uint32_t sf = Row(fr, "s");
    Below(sf);
    const auto c = std::uint32_t(view->firstTree.GetChildItem(sf));
    view->firstMarks[int(c) - 1] = {int(c) - 1, true, "m"};
    view->DeleteStaticMemberInVariable(fr, 0, view->firstTree);
    EXPECT_EQ(view->firstMarks.count(int(c) - 1), 1u);
    EXPECT_EQ(view->firstTree.GetChildItem(sf), c);
}

// Projects of 3.10 to 3.99 counted a structure's static members among its
// member rows: their marks are applied with the static members shown, and
// these rows then go with their marks; the instance members keep theirs and
// the next save counts without the static ones.
TEST_F(CallStackRows, OldProjectsMarksOfStaticMembersGoWithTheirRows) {
    Open(false, "statics/x86_64/statics.elf");
    ASSERT_EQ(table->BuildVarAccessData(false), 0);
    MemberLevelLimitReader() = [] { return 1; };
    char dir[] = "/tmp/tagcloud_static_marks_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const QString folder = QString::fromUtf8(dir);
    auto& pm = ProjectManager::Instance();
    pm.SetOptionForTest(opt::kProjectFolder, folder);
    pm.SetOptionForTest(opt::kProjectFileVersion, QStringLiteral("4.00"));
    // Outside the old projects the static members have no rows.
    Show("main", false, QStringLiteral("/proj/probe.zep"));
    const std::uint32_t counter = RowOf("counter").first;
    ASSERT_NE(counter, 0u);
    EXPECT_EQ(Below(counter), (Texts{"hits", "misses"}));

    // A 3.50 file marks every member, in the order of the member table that
    // holds the static ones: hits, misses, then limit and total.
    pm.SetOptionForTest(opt::kProjectFileVersion, QStringLiteral("3.50"));
    const std::string row = std::to_string(counter - 1);
    std::string lines;
    int offset = 0;
    for (const char* memo : {"hits", "misses", "limit", "total"})
        lines += row + "-" + std::to_string(offset++) + ",1," + memo + "\r\n";
    const auto file = std::filesystem::path(ReviewFilePath(folder, QStringLiteral("S350")));
    std::filesystem::create_directories(file.parent_path());
    platform::WriteFileAtomic(file, lines);
    std::string log;
    qlog::SetTestSink([&](int, std::string_view m) { log += std::string(m) + "\n"; });
    view = std::make_unique<tagcloud_view>();
    view->reviewEnabled = true;
    Show("main", false, QStringLiteral("/proj/S350.zep"));
    qlog::ResetForTest();
    ASSERT_EQ(RowOf("counter").first, counter);
    EXPECT_EQ(Below(counter), (Texts{"hits", "misses"}));
    const auto hits = std::uint32_t(view->firstTree.GetChildItem(counter));
    const auto misses = std::uint32_t(view->firstTree.GetNextSiblingItem(hits));
    std::vector<QString> memos;
    for (const auto& [index, mark] : view->firstMarks) memos.push_back(mark.memo);
    EXPECT_EQ(memos, (std::vector<QString>{"hits", "misses"}));
    EXPECT_EQ(Text(hits, view->memoColumn), "hits");
    EXPECT_EQ(Text(misses, view->memoColumn), "misses");
    // The instance rows were seen as such, both static rows as static.
    const std::regex line(R"(DeleteStaticMember\(\) hItem [0-9a-f]+ src_id\(\) [0-9a-f]+ dst_id\(\) 0 bStatic (\d))");
    std::vector<std::string> flags;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        flags.push_back((*it)[1]);
    EXPECT_EQ(flags, (std::vector<std::string>{"0", "0", "1", "1"})) << log;

    // A new memo, and the save counts the members without the static ones.
    std::u16string memo = u"m2";
    treelist::NMTVDISPINFOW end{};
    end.hdr.code = treelist::TVN_ENDLABELEDITW;
    end.item.mask = treelist::TVIF_TEXT;
    end.item.hItem = misses;
    end.item.pszText = memo.data();
    view->Notify(*view->firstTree.Core(), &end.hdr);
    std::any none;
    view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    EXPECT_EQ(platform::ReadFileWhole(ReviewFilePath(folder, QStringLiteral("S350"))),
              row + "-0,1,hits\r\n" + row + "-1,1,m2\r\n");
    std::filesystem::remove_all(dir);
}

TEST_F(CallStackRows, FindSkipsMembersAndFallsBackToTheCaretRow) {
    Open(false);
    Make(2);
    const std::uint32_t f = Row(0, "f");
    const std::uint32_t sf = Row(f, "s"), af = Row(f, "arr");
    Below(sf);  // a and c
    Below(af);  // [2], whose build-1 symbol is arr
    const auto element = std::uint32_t(view->firstTree.GetChildItem(af));
    ASSERT_NE(element, 0u);
    std::vector<std::uint64_t> selected;
    view->partialFrame.applyNodeLists = [](const auto&, const auto&) {};
    view->partialFrame.selectNode = [&](std::uint64_t id) { selected.push_back(id); };
    struct Case {
        std::uint32_t caret;
        const char* text;
        bool down;
        std::uint32_t found;
    };
    const Case cases[] = {
        {f, "arr", true, af},       // past s and its members
        {af, "arr", true, element},  // an element row goes by its array's name
        {f, "c", true, f},           // members never match; f does not either: the caret stays
        {f, "f", true, f},           // nothing below: the caret row itself
        {element, "s", false, sf},   // upwards past the members a and c
    };
    for (const Case& c : cases) {
        view->firstTree.SelectItem(treelist::HTREEITEM(c.caret));
        findParam find;
        find.text = QString::fromUtf8(c.text);
        find.searchDown = c.down;
        std::any payload = find;
        selected.clear();
        view->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
        EXPECT_EQ(view->firstTree.Send(treelist::TVM_GETNEXTITEM, treelist::TVGN_CARET, 0), c.found) << c.text;
        const bool moved = c.found != c.caret || QString::fromUtf8(c.text) == "f";
        EXPECT_EQ(selected.size(), moved ? 1u : 0u) << c.text;
    }
}

TEST_F(CallStackRows, ChecksGoToTheGraphAsAllOrPartlyChecked) {
    Open(false);
    Make(2);
    const std::uint32_t f = Row(0, "f"), h = Row(0, "h");
    const std::uint32_t sf = Row(f, "s"), af = Row(f, "arr"), sh = Row(h, "s");
    Below(sf);
    const auto member = std::uint32_t(view->firstTree.GetChildItem(sf));
    std::vector<std::uint64_t> all{1}, some{1};
    view->partialFrame.applyNodeLists = [&](const auto& a, const auto& s) { all = a, some = s; };
    view->firstMarks[int(sf) - 1] = {int(sf) - 1, true, ""};
    view->firstMarks[int(sh) - 1] = {int(sh) - 1, false, "seen"};
    view->firstMarks[int(af) - 1] = {int(af) - 1, true, ""};
    view->firstMarks[int(f) - 1] = {int(f) - 1, true, ""};
    view->firstMarks[int(member) - 1] = {int(member) - 1, true, ""};  // members do not count
    view->RunMenuCommand(ZEP_ID_CHECKS_TO_GRAPH);
    std::vector<std::uint64_t> expectAll{Named("f")->key, Named("arr")->key};
    std::sort(expectAll.begin(), expectAll.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, expectAll);
    EXPECT_EQ(some, std::vector<std::uint64_t>{Named("s")->key});
    view->RunMenuCommand(ZEP_ID_CLEAR_GRAPH_CHECKS);
    EXPECT_TRUE(all.empty() && some.empty());

    // Checking the selection marks every selected row and its box.
    view->firstTree.SelectItem(treelist::HTREEITEM(h));
    view->RunMenuCommand(ZEP_ID_CHECK_SELECTED_ROWS);
    EXPECT_TRUE(view->firstMarks[int(h) - 1].checked);
    EXPECT_EQ(view->firstTree.GetItemState(treelist::HTREEITEM(h), treelist::TVIS_STATEIMAGEMASK, 0) & 0xF000, 0x2000u);
    view->RunMenuCommand(ZEP_ID_UNCHECK_SELECTED_ROWS);
    EXPECT_FALSE(view->firstMarks[int(h) - 1].checked);
}

// Takes what the hub hands to one observer id.
class Catcher : public ZEPObserver {
public:
    explicit Catcher(int id) : ZEPObserver(id) {}
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        ids.push_back(int(id));
        params.push_back(ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(payload));
    }
    std::vector<int> ids;
    std::vector<ZEPNotify_FindListParam> params;
};

TEST_F(CallStackRows, ListJumpsNameTheRowAndItsAncestorsUpToTheVariable) {
    Open(false);
    Make(2);
    const std::uint32_t g = Row(0, "g");
    const std::uint32_t tg = Row(g, "t");
    Below(tg);  // n, v and v's element [1]
    const auto v = std::uint32_t(view->firstTree.GetNextSiblingItem(view->firstTree.GetChildItem(tg)));
    const auto element = std::uint32_t(view->firstTree.GetChildItem(v));
    ASSERT_TRUE(v && element);
    Catcher variables(ZEP_ID_VIEW_VARIABLE_LIST), classes(ZEP_ID_VIEW_CLASS_LIST);
    view->firstTree.SelectItem(treelist::HTREEITEM(element));
    view->RunMenuCommand(ZEP_ID_JUMP_VARIABLE_LIST);
    view->RunMenuCommand(ZEP_ID_JUMP_CLASS_LIST);
    view->RunMenuCommand(ZEP_ID_JUMP_VARIABLE_LIST_2);  // no build 2: nothing sent
    const auto nameOf = [&](std::uint32_t item) {
        treelist::TVITEMW tv;
        tv.mask = treelist::TVIF_PARAM;
        tv.hItem = item;
        view->firstTree.Send(treelist::TVM_GETITEMW, 0, &tv);
        return reinterpret_cast<const CGraphNode*>(tv.lParam)->nameId;
    };
    const std::vector<std::uint64_t> expected{nameOf(element), nameOf(v), nameOf(tg)};
    ASSERT_EQ(variables.params.size(), 1u);
    EXPECT_EQ(variables.ids, std::vector<int>{ZEP_NOTIFY_FIND_LIST});
    EXPECT_EQ(variables.params[0].nodeIds, expected);
    EXPECT_EQ(variables.params[0].secondBuild, 0);
    ASSERT_EQ(classes.params.size(), 1u);
    EXPECT_EQ(classes.ids, std::vector<int>{ZEP_NOTIFY_FIND_CLASS_LIST});
    EXPECT_EQ(classes.params[0].nodeIds, expected);
}

// The function-list jumps send a function of the chosen build and nothing else.
TEST_F(CallStackRows, FunctionListJumpsSendOnlyAFunctionOfThatBuild) {
    Open(true);
    Make(2);
    struct Case {
        const char* row;
        int command;
        int observer;  // 0: nothing is sent
        int secondBuild;
    };
    const Case cases[] = {{"f", ZEP_ID_JUMP_FUNCTION_LIST, ZEP_OBSERVER_FUNCTION_LIST, 0}, {"f", ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_OBSERVER_FUNCTION_LIST, 1}, {"k", ZEP_ID_JUMP_FUNCTION_LIST, 0, 0},
                          {"k", ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_VIEW_FUNCTION_LIST, 1}, {"h", ZEP_ID_JUMP_FUNCTION_LIST_2, 0, 0},     {"s", ZEP_ID_JUMP_FUNCTION_LIST, 0, 0},
                          {"f", ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_VIEW_CLASS_LIST, 0}, {"k", ZEP_ID_JUMP_CLASS_LIST_2, ZEP_ID_VIEW_CLASS_LIST, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.command));
        Catcher functions(ZEP_ID_VIEW_FUNCTION_LIST), classes(ZEP_ID_VIEW_CLASS_LIST), groups(ZEP_ID_VIEW_SAME_ADDRESS_LIST);
        const std::uint32_t item = Row(0, c.row);
        view->firstTree.SelectItem(treelist::HTREEITEM(item));
        view->RunMenuCommand(c.command);
        EXPECT_TRUE(groups.ids.empty());
        Catcher& target = c.observer == ZEP_OBSERVER_CLASS_LIST ? classes : functions;
        Catcher& other = c.observer == ZEP_OBSERVER_CLASS_LIST ? functions : classes;
        EXPECT_TRUE(other.ids.empty());
        if (!c.observer) {
            EXPECT_TRUE(target.ids.empty());
            continue;
        }
        ASSERT_EQ(target.params.size(), 1u);
        EXPECT_EQ(target.ids, std::vector<int>{c.observer == ZEP_OBSERVER_CLASS_LIST ? ZEP_NOTIFY_FIND_CLASS_LIST : ZEP_NOTIFY_FIND_LIST});
        EXPECT_EQ(target.params[0].secondBuild, c.secondBuild);
        EXPECT_EQ(target.params[0].nodeIds, std::vector<std::uint64_t>{Named(c.row)->nameId});
    }
    // The base view has no member tree to jump from.
    view->RunMenuCommand(ZEP_ID_JUMP_MEMBER_CALLERS);
}

// Projects before 4.00 kept the marks of a callers view's member-callers
// pane with the first pane's lines: a negative offset counts from the first
// member row, a positive one from the variable's last child (the callers of
// the members were inserted after them). From 4.00 on the pane has lines of
// its own, and the first pane's relative lines stay where they are.
TEST_F(CallStackRows, OldProjectsMarksOfTheMemberCallersPane) {
    Open(false);
    char dir[] = "/tmp/tagcloud_second_pane_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const QString folder = QString::fromUtf8(dir);
    auto& pm = ProjectManager::Instance();
    pm.SetOptionForTest(opt::kProjectFolder, folder);
    ReviewLines lines;
    lines.plain[0] = {0, true, "root"};
    lines.relative = {{0, true, "second member", -1}, {0, false, "first caller", 1}, {0, true, "second caller", 2},
                      {9, true, "no such row", 1}};
    std::string error;
    ASSERT_TRUE(WriteReviewFile(ReviewFilePath(folder, "old"), lines, error)) << error;
    struct Case {
        const char* version;
        bool reindexed;
    };
    for (const Case& c : {Case{"3.50", true}, Case{"4.00", false}}) {
        SCOPED_TRACE(c.version);
        pm.SetOptionForTest(opt::kProjectFileVersion, QString::fromUtf8(c.version));
        Make(2, true);
        view->secondPaneInUse = 1;
        view->reviewEnabled = true;
        view->viewTitle = "old";
        CTreeListCtrl& pane = view->secondTree;
        const auto s = std::uint32_t(view->InsertNodeRow(pane, 0, Named("s")));
        ASSERT_EQ(s, 1u);
        view->ExpandMemberItems(pane, s, *Named("s"), 0, false);
        std::vector<std::uint32_t> members;
        for (auto m = std::uint32_t(pane.GetChildItem(s)); m; m = std::uint32_t(pane.GetNextSiblingItem(m)))
            members.push_back(m);
        ASSERT_GE(members.size(), 2u);
        const auto f = std::uint32_t(view->InsertNodeRow(pane, members.back(), Named("f")));
        const auto g = std::uint32_t(view->InsertNodeRow(pane, members.front(), Named("g")));
        ASSERT_EQ(f, members.back() + 1);
        ASSERT_EQ(g, f + 1);
        view->ProjectLoad();
        std::map<int, QString> memos;
        for (const auto& [row, m] : view->secondMarks) {
            EXPECT_EQ(m.row, row);
            memos[row] = m.memo;
        }
        std::map<int, QString> expected{{0, "root"}};
        if (c.reindexed) {
            expected[int(members[1]) - 1] = "second member";
            expected[int(f) - 1] = "first caller";
            expected[int(g) - 1] = "second caller";
            EXPECT_FALSE(view->secondMarks[int(f) - 1].checked);
            EXPECT_TRUE(view->secondMarks[int(g) - 1].checked);
        }
        EXPECT_EQ(memos, expected);
    }
    std::filesystem::remove_all(dir);
}

// 32991 and 32992 on a same-address group find the group in its own list;
// a plain function goes to the function list.
TEST_F(CallStackRows, ASameAddressGroupJumpsToItsOwnList) {
    ProjectMode = ZEP_MODE_ANALYZE;
    CZpProgram& program = ZPManager::Instance().Analysed();
    program.Open(TagFixture("elf/same-address.elf"));
    program.StartAnalysis(false);
    ASSERT_EQ(program.GetProgramKind(), 7);
    table = std::make_unique<CCallGraphTable>();
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    Make(2);
    const CGraphNode* group = nullptr;
    for (auto& [key, n] : table->MainGraph()->nodes) {
        const unsigned kind = tagcloud_view::SymbolKind(0, n->symbolId1);
        if (kind == 57 || kind == 58) group = n.get();
    }
    ASSERT_NE(group, nullptr);
    const CGraphNode* other = Named("other");
    ASSERT_NE(other, nullptr);
    struct Case {
        const CGraphNode* row;
        int observer;
    };
    for (const Case& c : {Case{group, ZEP_ID_VIEW_SAME_ADDRESS_LIST}, Case{other, ZEP_ID_VIEW_FUNCTION_LIST}}) {
        Catcher functions(ZEP_ID_VIEW_FUNCTION_LIST), groups(ZEP_ID_VIEW_SAME_ADDRESS_LIST);
        view->firstTree.SelectItem(view->InsertNodeRow(view->firstTree, 0, c.row));
        view->RunMenuCommand(ZEP_ID_JUMP_FUNCTION_LIST);
        Catcher& target = c.observer == ZEP_OBSERVER_SAME_ADDRESS_LIST ? groups : functions;
        Catcher& rest = c.observer == ZEP_OBSERVER_SAME_ADDRESS_LIST ? functions : groups;
        EXPECT_TRUE(rest.ids.empty()) << c.observer;
        ASSERT_EQ(target.params.size(), 1u) << c.observer;
        EXPECT_EQ(target.ids, std::vector<int>{ZEP_NOTIFY_FIND_LIST});
        EXPECT_EQ(target.params[0].secondBuild, 0);
        EXPECT_EQ(target.params[0].nodeIds, std::vector<std::uint64_t>{c.row->nameId});
    }
}

// The part report's list walks the pane in pre-order, expanding variable
// rows, and draws each row's place in the tree in front of its name; with
// scope 0 only the rows the pane shows are listed.
TEST_F(CallStackRows, ThePartListDrawsTheTreeAndFollowsTheScope) {
    Open(false);
    Make(2);
    const std::uint32_t f = Row(0, "f");
    Row(f, "s");
    Row(f, "arr");
    char dir[] = "/tmp/tagcloud_part_list_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    view->reportPath = QString::fromUtf8(dir);
    struct Case {
        int scope;
        std::vector<const char*> names;  // in page order
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {1, {"f", "┣s", "┃┣a", "┃┗c", "┗arr", "　┗[2]"}, {}},
        {0, {"f"}, {"┣s", "┗arr"}},  // f is collapsed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        view->SetReportScope(c.scope);
        ZEPNotify_TagCloudSelectParam request;
        request.imageRows = 0;
        ASSERT_TRUE(view->WritePartReport(request, [] { return false; }, false, true));
        const std::string page = platform::ToUtf8(
            platform::ReadFileWhole(std::filesystem::path(dir) / "ReportPart.html"), platform::Encoding::Cp932);
        std::size_t at = 0;
        for (const char* name : c.names) {
            const std::size_t found = page.find(std::string("<td>") + name + "</td>", at);
            ASSERT_NE(found, std::string::npos) << name;
            at = found;
        }
        for (const char* name : c.absent) EXPECT_EQ(page.find(std::string(">") + name + "</td>"), std::string::npos) << name;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(TreeReportView, OptionUpdatesOnlyOfItsKeysReachTheView) {
    Open(false);
    Show("f", false);
    struct Case {
        ZepOptionKey key;
        bool reloads;
    };
    const Case cases[] = {{opt::kCompareDisassembly, true}, {opt::kCompareIgnoreNumbers, true}, {opt::kListColourChanged, true},
                          {opt::kGraphFocusColour, true}, {opt::kFunctionNodeFrame, false},     {opt::kProjectFolder, false}};
    std::uint32_t colour = 0x010101;
    for (const Case& c : cases) {
        colour += 0x020202;
        ProjectManager::Instance().SetOptionForTest(opt::kListColourChanged, QString::asprintf("%06X", colour));
        const std::uint32_t before = view->colours.changed;
        std::any payload = ZepOptionKeyList{c.key};
        ZEPSubject::Instance().NotifyOptionUpdate(payload);
        EXPECT_EQ(view->colours.changed != before, c.reloads) << c.key.size() << " " << c.key[0];
    }
}


TEST_F(CallStackRows, AMemberMemoNamesItsVariableAndComesBackAfterARefill) {
    Open(false);
    char dir[] = "/tmp/tagcloud_member_marks_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const QString folder = QString::fromUtf8(dir);
    auto& pm = ProjectManager::Instance();
    pm.SetOptionForTest(opt::kProjectFolder, folder);
    MemberLevelLimitReader() = [] { return 1; };
    for (const char* version : {"4.00", "3.00"}) {
        SCOPED_TRACE(version);
        pm.SetOptionForTest(opt::kProjectFileVersion, QString::fromUtf8(version));
        view = std::make_unique<tagcloud_view>();
        view->reviewEnabled = true;
        const QString title = QStringLiteral("/proj/M%1.zep").arg(version);
        Show("f", false, title);
        const auto [s, sRow] = RowOf("s");
        ASSERT_GE(sRow, 0);
        Below(s);  // a, b, c
        const auto c = std::uint32_t(view->firstTree.GetNextSiblingItem(
            view->firstTree.GetNextSiblingItem(view->firstTree.GetChildItem(s))));
        ASSERT_EQ(Text(c), "c");
        // The memo editor's end, as the control reports it.
        std::u16string memo = u"memo";
        treelist::NMTVDISPINFOW end{};
        end.hdr.code = treelist::TVN_ENDLABELEDITW;
        end.item.mask = treelist::TVIF_TEXT;
        end.item.hItem = c;
        end.item.pszText = memo.data();
        view->Notify(*view->firstTree.Core(), &end.hdr);
        std::any none;
        view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
        const std::string file = platform::ReadFileWhole(ReviewFilePath(folder, QStringLiteral("M%1").arg(version)));
        EXPECT_EQ(file, std::to_string(s - 1) + "-2,0,memo\r\n");

        // Another title and back: the rows are made again, the memo finds its member.
        Select("f", "/proj/other.zep");
        Select("f", title);
        const std::uint32_t s2 = RowOf("s").first;
        const bool applied = std::string(version) == "4.00";
        if (applied) {
            // Applying expanded the variable; the memo sits on its third member.
            const auto c2 = std::uint32_t(view->firstTree.GetChildItem(s2)) + 2;
            ASSERT_EQ(view->firstMarks.count(int(c2) - 1), 1u);
            EXPECT_EQ(view->firstMarks[int(c2) - 1].memo, "memo");
            EXPECT_EQ(Text(c2, view->memoColumn), "memo");
        } else {
            // An old project applies no relative mark, and the next save keeps its line.
            EXPECT_TRUE(view->firstMarks.empty());
        }
        view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
        EXPECT_EQ(platform::ReadFileWhole(ReviewFilePath(folder, QStringLiteral("M%1").arg(version))), file);
    }
    std::filesystem::remove_all(dir);
}


TEST_F(TreeReportView, ThePartReportsPicturesAreTheGraphsTiles) {
    Open(true);
    Show("g", false);
    const auto folder = ReportOutputFolder("tree_report_tiles");
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
    // The graph as a layout leaves it: every node at a place of its own.
    int i = 0;
    for (auto& [key, n] : table->MainGraph()->nodes) {
        n->x = 100 + (i % 4) * 220;
        n->y = 100 + (i / 4) * 120;
        ++i;
    }
    ReportTiles tiles;
    ASSERT_TRUE(WriteGraphReportTiles(*table, *table->MainGraph(), QString::fromStdString(folder.string()),
                                      [] { return false; }, tiles));
    ASSERT_GE(tiles.rows, 1);
    ASSERT_GE(tiles.columns, 1);
    view->reportPath = QString::fromStdString(folder.string());
    ZEPNotify_TagCloudSelectParam request;
    request.imageRows = tiles.rows;
    request.imageColumns = tiles.columns;
    ASSERT_TRUE(view->WritePartReport(request, [] { return false; }, false, false));
    const auto page = folder / "ReportPart.html";

    // Every picture the page names is a tile beside it with a drawing on it.
    const std::string dom = ChromiumDom(page);
    ASSERT_FALSE(dom.empty());
    const std::regex image(R"re(<img border="0" src="([^"]+)")re");
    std::vector<std::string> sources;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), image); it != std::sregex_iterator(); ++it)
        sources.push_back((*it)[1]);
    ASSERT_EQ(sources.size(), std::size_t(tiles.rows * tiles.columns));
    for (const std::string& src : sources) {
        const QImage tile(QString::fromStdString((folder / src).string()));
        ASSERT_FALSE(tile.isNull()) << src;
        EXPECT_GT(Pixels(tile, tile.rect(), [](QRgb p) { return qGray(p) < 200; }), 50) << src;
    }
    // And the browser decodes each of them: a probe page beside the report
    // writes the pictures' natural sizes into its DOM once they are loaded.
    std::string probe = "<html><body>";
    for (const std::string& src : sources) probe += "<img src=\"" + src + "\">";
    probe += "<script>window.addEventListener('load',()=>{document.body.setAttribute('data-sizes',"
             "Array.from(document.images).map(i=>i.naturalWidth+'x'+i.naturalHeight).join(' '));});</script>"
             "</body></html>";
    platform::WriteFileAtomic(folder / "probe.html", probe);
    const std::string probed = ChromiumDom(folder / "probe.html");
    std::string expected;
    for (const std::string& src : sources) {
        const QImage tile(QString::fromStdString((folder / src).string()));
        expected += (expected.empty() ? "" : " ") + std::to_string(tile.width()) + "x" + std::to_string(tile.height());
    }
    EXPECT_NE(probed.find("data-sizes=\"" + expected + "\""), std::string::npos) << probed;
    std::filesystem::remove(folder / "probe.html");
    ChromiumScreenshot(page, folder / "ReportPart-tiles.png");
}


TEST_F(TreeReportView, TheSourceOfARowsColumn) {
    Open(true);
    Show("f", false);
    struct Case {
        const char* name;
        bool build1, found;
        const char* file;
    };
    // h is gone in build 2, k new in it.
    const Case cases[] = {{"f", true, true, "a.c"}, {"f", false, true, "a.c"}, {"h", true, true, "d.c"},
                          {"h", false, false, ""},  {"k", true, false, ""},    {"k", false, true, "c.c"}};
    for (const Case& c : cases) {
        view->firstTree.SelectItem(treelist::HTREEITEM(RowOf(c.name).first));
        ZEPNotify_SourcePosition position;
        ASSERT_EQ(view->FindSourceOfColumn(c.build1 ? view->sourceColumn1 : view->sourceColumn2, position), c.found)
            << c.name << c.build1;
        if (!c.found) continue;
        EXPECT_TRUE(position.path.endsWith(QLatin1String("/") + c.file)) << position.path.toStdString();
        EXPECT_GT(position.line, 0) << c.name;
        EXPECT_EQ(position.nameId, Named(c.name)->nameId);
    }
}

}  // namespace

namespace {

// The C# builds, whose members the project's source pass places in their
// sources: the real sourcescan over the fixture's sources, with the source
// roots set as the new-project dialog sets them.
class TreeReportOfSources : public TreeReportView {
protected:
    void OpenCs(bool comparison) {
        ProjectMode = comparison ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(TagFixture("classes/cs/v1/Classes.exe"));
        b1.StartAnalysis(false);
        if (comparison) {
            // Straight from the fixture: its portable PDB lies beside it.
            CZpParam param;
            param.partner = &b1;
            CZpProgram& b2 = ZPManager::Instance().Comparison();
            b2.Open(TagFixture("classes/cs/v2/Classes.exe"), &param);
            b2.StartAnalysis(false);
        }
        const QString src = QString::fromStdString(TagFixture("classes/cs/src/"));
        auto& pm = ProjectManager::Instance();
        pm.SetOptionForTest(opt::kSourceRoot1, src + "v1");
        if (comparison) pm.SetOptionForTest(opt::kSourceRoot2, src + "v2");
        FunctionDiffManager& m = FunctionDiffManager::Instance();
        m.Reset();
        m.SetSourceScanProgram(std::string(QUARRIN_BIN_DIR) + "/sourcescan");
        ASSERT_TRUE(m.AnalyzeAll(nullptr, src + "v1", comparison ? src + "v2" : QString(), true, false));
        m.SetSourceScanProgram({});
        table = std::make_unique<CCallGraphTable>();
        ASSERT_EQ(comparison ? table->BuildCompareCallGraph(false) : table->BuildCallGraph(false), 0);
    }
    void TearDown() override {
        FunctionDiffManager::Instance().Reset();
        TreeReportView::TearDown();
    }
};

}  // namespace

namespace {

// universal-ctags' members of the C# sources below a root: "Class::member"
// -> "line:path" as the report writes a declaration (a constructor under
// ".ctor", as the metadata names it).
std::map<std::string, std::string> CtagsMembers(const std::string& root) {
    std::map<std::string, std::string> out;
    std::vector<std::string> argv{"ctags", "-f", "-", "--fields=+nK", "--excmd=number", "--sort=no"};
    for (const auto& e : std::filesystem::directory_iterator(root))
        if (e.path().extension() == ".cs") argv.push_back(e.path().string());
    std::istringstream in(outside::Output(argv));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
        if (f.size() < 6) continue;
        const std::string kind = f[3];
        if (kind != "method" && kind != "field" && kind != "event" && kind != "property") continue;
        const auto colon = f[5].find(':');
        if (colon == std::string::npos || (f[5].substr(0, colon) != "class" && f[5].substr(0, colon) != "struct"))
            continue;
        const std::string cls = f[5].substr(colon + 1);
        const std::string shortName = cls.substr(cls.rfind('.') + 1);
        const std::string name = kind == "method" && f[0] == shortName ? ".ctor" : f[0];
        out[cls + "::" + name] = f[4].substr(5) + ":" + root + "/" + std::filesystem::path(f[1]).filename().string();
    }
    return out;
}

// The list rows of a tree report page as chromium reads them: name ->
// kind and the source cells of each build.
struct SourceRow {
    std::string kind, source1, source2;
};
std::map<std::string, SourceRow> ReportSourceRows(const std::string& dom, const std::string& heading, bool comparison) {
    std::map<std::string, SourceRow> out;
    const size_t at = dom.find("<h4>" + heading + "</h4>");
    if (at == std::string::npos) return out;
    const size_t next = dom.find("<h4>", at + 4);
    const std::string part = dom.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const std::regex tr(R"(<tr>([\s\S]*?)</tr>)"), td(R"(<td[^>]*>([\s\S]*?)</td>)"), tag("<[^>]*>");
    for (std::sregex_iterator it(part.begin(), part.end(), tr), e; it != e; ++it) {
        const std::string row = (*it)[1];
        std::vector<std::string> cells;
        for (std::sregex_iterator c(row.begin(), row.end(), td); c != e; ++c)
            cells.push_back(std::regex_replace(std::string((*c)[1]), tag, ""));
        if (cells.size() < (comparison ? 9u : 6u)) continue;
        out[cells[3]] = {cells[1], cells[comparison ? 6 : 4], comparison ? cells[7] : ""};
    }
    return out;
}

}  // namespace

// The full report of the C# builds (and the part report of Model.Set in the
// comparison) as the whole call graph's report run makes it, against golden
// pages; beside them chromium reads every member's source cell and holds it
// against universal-ctags over the same sources, and the totals against the
// listed rows.
TEST_F(TreeReportOfSources, ReportsNameEachMembersSource) {
    char dir[] = "/tmp/tagcloud_cs_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string src = TagFixture("classes/cs/src/");
    const auto tags1 = CtagsMembers(src + "v1"), tags2 = CtagsMembers(src + "v2");
    ASSERT_GT(tags1.size(), 20u);
    std::string relations1;
    for (bool comparison : {false, true}) {
        SCOPED_TRACE(comparison);
        TearDown();
        SetUp();
        OpenCs(comparison);
        view = std::make_unique<tagcloud_view>();
        view->hide();
        view->InitialUpdate();
        ZEPNotify_TagCloudSelectParam request;
        request.imageRows = 1;
        request.imageColumns = 1;
        for (auto& [key, n] : table->MainGraph()->nodes) {
            FullReportRow row;
            row.symbolId1 = n->symbolId1;
            row.symbolId2 = n->symbolId2;
            row.graphKey = key;
            if (n->kind == 2 || n->kind == 3) row.flags1 |= 0x02;
            if (n->kind == 4 || n->kind == 5) row.flags2 |= 0x01;
            if (n->kind == 6 || n->kind == 7) row.flags1 |= 0x04, row.flags2 |= 0x04;
            request.rows.push_back(row);
        }
        const QString folder = QString::fromUtf8(dir) + (comparison ? "/v1v2" : "/v1");
        view->SetReportTitle(folder);
        view->SetTotalsFromMainFrame();
        ASSERT_TRUE(view->WriteFullReport(request, [] { return false; }));
        const auto page = std::filesystem::path(folder.toStdString()) / "ReportFull.html";
        CompareWithGolden(Normalised(platform::ReadFileWhole(page)),
                          comparison ? "ReportFull-cs-v1v2.html" : "ReportFull-cs-v1.html");

        const std::string dom = ChromiumDom(page);
        const auto rows = ReportSourceRows(dom, "メソッド/フィールドリスト", comparison);
        ASSERT_EQ(rows.size(), request.rows.size());
        // Per build: the rows with a symbol there (a row without one has an
        // empty source cell in that build).
        int checked = 0, methods[2] = {}, fields[2] = {}, deleted = 0;
        for (const auto& [name, row] : rows) {
            SCOPED_TRACE(name);
            const bool in[2] = {!row.source1.empty(), comparison ? !row.source2.empty() : false};
            for (int b = 0; b < 2; ++b) {
                methods[b] += in[b] && row.kind == "Method";
                fields[b] += in[b] && (row.kind == "Field" || row.kind == "Property" || row.kind == "Event");
            }
            deleted += row.kind == "Method" && !in[1];
            const std::string member = name.substr(0, name.find('('));
            // SourceScan reads identifiers as ASCII: Café's members are found
            // in no source (and the page's code page has no é).
            if (member.rfind("Classes.Caf?::", 0) == 0) {
                EXPECT_EQ(row.source1, "定義ソース不明");
                continue;
            }
            const auto t1 = tags1.find(member), t2 = tags2.find(member);
            if (t1 != tags1.end()) {
                EXPECT_EQ(row.source1, t1->second);
                ++checked;
            }
            if (comparison && t2 != tags2.end()) {
                EXPECT_EQ(row.source2, t2->second);
                ++checked;
            }
        }
        EXPECT_GT(checked, comparison ? 40 : 20) << "members ctags and the page share";
        // The totals: build 2's first, build 1's in brackets; the relations of
        // build 1 are those of its own analysis.
        auto summary = SummaryCells(dom);
        auto total = [&](const int (&n)[2]) {
            return comparison ? std::to_string(n[1]) + "　[" + std::to_string(n[0]) + "]" : std::to_string(n[0]);
        };
        EXPECT_EQ(summary["メソッド数"], total(methods));
        EXPECT_EQ(summary["フィールド数"], total(fields));
        const std::string relations = summary["関連数"];
        ASSERT_FALSE(relations.empty());
        EXPECT_NE(relations.substr(0, 1), "0");
        if (!comparison) relations1 = relations;
        else EXPECT_NE(relations.find("[" + relations1 + "]"), std::string::npos) << relations;
        if (comparison) EXPECT_EQ(summary["削除メソッド数"], std::to_string(deleted));
    }
    std::filesystem::remove_all(dir);
}
