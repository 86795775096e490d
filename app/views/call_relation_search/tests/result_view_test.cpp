// The result windows on the x86-64 C build: a callee search through the
// panes against gcc's call graph, which pane takes an answer, the filter and
// find, a rebuild between search and export, the CSV, and the picture.
#include "views/call_relation_search/result_view.h"
#include "core/zep_payload.h"
#include "views/call_relation_search/result_commands.h"
#include "views/kits/lists/list_rows.h"
#include "views/kits/lists/symbol_list_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>

#include "callgraph/call_relation_search.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/progress_dialog.h"
#include "controls/prompt_edit.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace {

// Checks the two result panes against a call graph built from a fixture ELF file. A test hands a
// request to a pane; an observer registered in place of the call graph view runs the search at
// once, and the answer returns to the panes as a notification, so rows can be read as soon as the
// request call is back. Expected names come from gcc's call graph files. Probe observers
// registered under other views' ids record what the row commands send. The application, the
// observer hub, the project manager and the program globals are process-wide, so the fixture
// resets what it touches before and after a test.
QApplication* ResultApp() {
    // QApplication keeps references to argc and argv for as long as it lives, so both are static
    // and outlast this call.
    static int argc = 1;
    static char name[] = "app_views_call_relation_search_tests";
    static char* argv[] = {name, nullptr};
    // The test that comes first creates the application; later calls find qApp set and return the
    // same object.
    if (!qApp) {
        // The platform is picked while QApplication is constructed, so the variable has to be set
        // before that. With the offscreen platform the panes lay out and paint without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitQuarrinResources();
        ZEPSubject::Instance().AttachGuiThread();
    }
    return static_cast<QApplication*>(qApp);
}

std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// mkpath creates missing parent folders and also succeeds when the folder is there already, so
// repeated runs reuse it.
QString ResultOutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

// gcc's callees (or callers) of a function in the build's call graph files;
// a static function's title carries its file ("src/calls.c:clamp").
std::set<std::string> GccRelated(const std::string& name, bool callees) {
    std::set<std::string> out;
    // Drops everything up to the last colon: in "src/calls.c:clamp" the colon is at 11, so
    // substr(12) gives "clamp". A title without a colon is returned whole.
    auto bare = [](std::string t) { return t.substr(t.rfind(':') == std::string::npos ? 0 : t.rfind(':') + 1); };
    // A file that cannot be opened adds no lines and raises nothing here, which is why the tests
    // assert a non-empty set before they compare with it. The set also merges edges that occur
    // more than once.
    for (const char* file : {"calls.ci", "data.ci", "main.ci"}) {
        std::ifstream in(Fixture(std::string("x86_64/c-O0.truth/") + file));
        for (std::string line; std::getline(in, line);) {
            const auto s = line.find("sourcename: \""), t = line.find("targetname: \"");
            // rfind with position 0 can match at the line's start only, so this is a starts-with
            // test. Lines that are not edges, or that lack one of the two titles, are skipped.
            if (line.rfind("edge:", 0) != 0 || s == std::string::npos || t == std::string::npos) continue;
            // Both markers are 13 characters long including the opening quote. For edge: {
            // sourcename: "top" the marker is at 8, the title starts at 21 and the closing quote
            // is at 24, so the length is 24 - 8 - 13 = 3.
            const std::string from = bare(line.substr(s + 13, line.find('"', s + 13) - s - 13));
            const std::string to = bare(line.substr(t + 13, line.find('"', t + 13) - t - 13));
            // For callees the source must match and the target is collected; for callers it is the
            // other way round.
            if ((callees ? from : to) == name) out.insert(callees ? to : from);
        }
    }
    return out;
}

// The call graph view's part of the exchange: runs the search on the main
// graph and answers every observer before returning; keeps the impact graph
// requests it gets.
class GraphAnswerer : public ZEPObserver {
public:
    GraphAnswerer() : ZEPObserver(ZEP_OBSERVER_CALLGRAPH) {}
    // Unregistered here, while this class's OnZEPNotify is still in place; once the destructor
    // body has ended, a virtual call no longer reaches it.
    ~GraphAnswerer() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The payload is copied into the list, so a test can unpack it after the sender has
        // returned.
        if (id == ZEP_NOTIFY_POPUP_CALLGRAPH || id == ZEP_NOTIFY_POPUP_CALLGRAPH_39)
            impact.push_back({id, payload});
        if (id != ZEP_NOTIFY_SEARCH_CALL_RELATION) return;
        // Counted before the search runs, so a request that ends without a usable answer is
        // counted as well.
        ++requests;
        RunCallRelationSearch(CCallGraphTable::Instance(), ZepPayload<ZEP_NOTIFY_SEARCH_CALL_RELATION>(payload));
    }
    int requests = 0;
    std::vector<std::pair<ZEPNotifyID, std::any>> impact;
};

// Builds a request as the tests use it: mode 2 asks for callees, mode 3 for callers, and window 0
// addresses pane a, window 1 pane b. Each name becomes a condition of its own that matches case.
// An empty list gives a request without conditions, which the search answers with a failure.
ZEPNotify_SearchCallRelationParam Request(int mode, int window, std::vector<const char*> names) {
    ZEPNotify_SearchCallRelationParam r;
    r.mode = mode;
    r.resultWindow = window;
    for (const char* n : names) {
        CallRelationCondition c;
        c.find.text = QString::fromUtf8(n);
        c.find.matchCase = true;
        r.conditions.push_back(c);
    }
    return r;
}

class ResultPanes : public ::testing::Test {
protected:
    // Clears the process-wide state first, since an earlier test in the same process may have left
    // something behind. After that the order follows the data: the build is opened and analysed,
    // the graph is built from it, and the panes come last.
    void SetUp() override {
        ResultApp();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        ZPManager::Instance().NodeRelationRules().m_rules.clear();
        TheDeleteNodeList().Clear();
        // Message boxes are answered with OK by the hook, so one that opens during a test does not
        // wait for a user.
        SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
        auto& pm = ProjectManager::Instance();
        // Black for normal rows; the picture test counts pixels darker than grey 100 as ink.
        pm.SetOptionForTest(opt::kListColourNormal, "000000");
        pm.SetOptionForTest(opt::kListColourChanged, "E00000");
        pm.SetOptionForTest(opt::kListColourAdded, "00A000");
        pm.SetOptionForTest(opt::kListColourDeleted, "0000E0");
        // One build is loaded, so the mode is set to match before the panes are made. The
        // two-column check and the build-2 commands that send nothing belong to this mode.
        ProjectMode = ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture("x86_64/c-O0.elf"));
        b1.StartAnalysis(false);
        table = std::make_unique<CCallGraphTable>();
        // A fatal failure in SetUp skips the test body, but gtest still calls TearDown. The panes
        // are null then, and reset() on an empty unique_ptr does nothing.
        ASSERT_EQ(table->BuildCallGraph(false), 0);
        a = std::make_unique<CSearchCallRelView>();
        // The second pane is a class of its own, held through the first one's type; it is the one
        // that takes answers for window 1.
        b = std::make_unique<CSearchCallRelView2>();
        for (auto* p : {&a, &b}) {
            // A named font with a pixel size keeps the text size independent of the desktop's
            // default font and of the screen resolution.
            QFont f(QStringLiteral("Noto Sans CJK JP"));
            f.setPixelSize(12);
            (*p)->setFont(f);
            (*p)->resize(760, 260);
            (*p)->OnInitialUpdate();
        }
    }
    // Goes back in the reverse order of SetUp: the panes before the table whose nodes their rows
    // refer to, and the table before the build it was made from. The message box hook is emptied
    // as well, so it does not stay active for the tests outside this fixture.
    void TearDown() override {
        a.reset();
        b.reset();
        table.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
    }
    // Hands the request to the pane, not to the graph. The pane passes it on, GraphAnswerer runs
    // it within the same call, and the rows are in place when this returns.
    void Search(CSearchCallRelView& pane, const ZEPNotify_SearchCallRelationParam& r) {
        ZepDeliver<ZEP_NOTIFY_SEARCH_CALL_RELATION>(pane, r);
    }
    // Reads column 0 of the top-level items in display order. Rows hidden by the filter are
    // therefore missing: with "ToP" as the filter the result is just "top", while GetRowCount
    // still gives the full number.
    static std::vector<std::string> Names(CSearchCallRelView& pane) {
        std::vector<std::string> out;
        treelist::CTreeListCtrl& t = pane.Tree();
        for (auto item = t.GetChildItem(treelist::TVI_ROOT); item; item = t.GetNextSiblingItem(item))
            out.push_back(QString::fromStdU16String(t.Core()->DisplayText(std::uint32_t(item), 0)).toStdString());
        return out;
    }
    // Works on a copy, so the caller's list keeps its display order. It is for comparisons in
    // which the order of the rows does not matter.
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    std::unique_ptr<CCallGraphTable> table;
    // Constructed with the fixture object, so it is registered before SetUp runs, and it is
    // destroyed after TearDown has deleted the panes.
    GraphAnswerer graph;
    std::unique_ptr<CSearchCallRelView> a, b;
};

// Names are compared as sets because the display order need not be gcc's. A set would hide a row
// listed twice, so the caption's count is checked against the number of distinct names as well.
TEST_F(ResultPanes, CalleeSearchShowsGccsCalleesInTheAddressedPaneOnly) {
    const std::set<std::string> gcc = GccRelated("top", true);
    ASSERT_FALSE(gcc.empty());
    Search(*a, Request(2, 0, {"top"}));
    EXPECT_EQ(graph.requests, 1);
    const std::vector<std::string> names = Names(*a);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), gcc);
    EXPECT_EQ(a->Caption()->text(), QStringLiteral("呼び先検索 → %1件").arg(gcc.size()));
    // Pane B got the answer too and left it alone.
    EXPECT_TRUE(Names(*b).empty());
    // The caption of a pane that has not taken an answer yet.
    EXPECT_EQ(b->Caption()->text(), QStringLiteral("検索条件"));
    // With one build: name and build-1 source only.
    EXPECT_EQ(a->Tree().Core()->Data()->columnCount, 2u);

    // A failed answer (no condition) changes nothing.
    Search(*a, Request(2, 0, {}));
    EXPECT_EQ(Sorted(Names(*a)), Sorted(names));

    // The caller search of B: the callers of middle, whose address nobody takes.
    const std::set<std::string> callers = GccRelated("middle", false);
    ASSERT_FALSE(callers.empty());
    // Window 1 addresses pane B, so now A is the pane that has to stay as it was.
    Search(*b, Request(3, 1, {"middle"}));
    const std::vector<std::string> bNames = Names(*b);
    EXPECT_EQ(std::set<std::string>(bNames.begin(), bNames.end()), callers);
    EXPECT_EQ(b->Caption()->text(), QStringLiteral("呼び元検索 → %1件").arg(callers.size()));
    EXPECT_EQ(Sorted(Names(*a)), Sorted(names));
}

// The filter changes what is displayed but not the rows behind it: a row keeps its index, and the
// row count stays the same. Find goes through the rows but does not move to one that the filter
// hides.
TEST_F(ResultPanes, FilterKeepsRowIndicesAndFindStopsAtAHiddenMatch) {
    Search(*a, Request(2, 0, {"main"}));
    const std::vector<std::string> all = Names(*a);
    // With more than three rows the filter has something to hide, and "top" has at least one
    // neighbour for the second find.
    ASSERT_GT(all.size(), 3u);
    // Takes the name from the graph node behind the row instead of the displayed text, so it does
    // not depend on what the filter shows. Gives -1 when no row has the name.
    auto rowNamed = [&](const std::string& n) {
        for (int r = 0; r < a->GetRowCount(); ++r)
            if (QString::fromUtf16(CZpProgram::IdToStrW(table->MainGraph()->FindNode(a->GetRow(r).nodeKey)->nameId, true))
                    .toStdString() == n)
                return r;
        return -1;
    };
    const int topRow = rowNamed("top");
    ASSERT_GE(topRow, 0);
    a->FilterBox()->setFocus();
    // The mixed case is deliberate: "ToP" has to leave "top", so the filter must ignore case.
    a->FilterBox()->setText(QStringLiteral("ToP"));
    QTest::keyClick(a->FilterBox(), Qt::Key_Return);
    EXPECT_EQ(Names(*a), std::vector<std::string>{"top"});
    // From row to item and back. The filter has moved the item to another place in the tree, but
    // it must still lead to the same row index.
    EXPECT_EQ(a->RowOfItem(a->ItemOfRow(topRow)), topRow);
    EXPECT_EQ(a->GetRowCount(), int(all.size()));

    // Find from the shown row: the next match is hidden, so nothing moves.
    a->FilterBox()->setText(QString());
    QTest::keyClick(a->FilterBox(), Qt::Key_Return);
    a->Tree().SelectItem(a->ItemOfRow(0));
    findParam f;
    // With wildcards on, "*" matches whatever comes next, so a find that starts at row 0 has to
    // stop at row 1.
    f.text = QStringLiteral("*");
    f.useWildcards = true;
    std::any payload = f;
    a->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
    EXPECT_EQ(a->RowOfItem(treelist::HTREEITEM(a->Tree().Send(treelist::TVM_GETNEXTITEM, treelist::TVGN_CARET, 0))), 1);
    a->FilterBox()->setText(QStringLiteral("top"));
    QTest::keyClick(a->FilterBox(), Qt::Key_Return);
    // Looks for a neighbour of "top", which the filter now hides: the row below, or the row above
    // if "top" is the last one. With 5 rows and topRow 4, 4 + 1 < 5 is false, so row 3 is taken
    // and searchDown becomes false below.
    f.text = QString::fromUtf16(CZpProgram::IdToStrW(table->MainGraph()->FindNode(a->GetRow(topRow + 1 < a->GetRowCount() ? topRow + 1 : topRow - 1).nodeKey)->nameId, true));
    f.useWildcards = false;
    a->Tree().SelectItem(a->ItemOfRow(topRow));
    f.searchDown = topRow + 1 < a->GetRowCount();
    // The any holds a copy of f, so the changed fields reach the pane only after it is assigned
    // again.
    payload = f;
    a->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
    // The caret is still on "top": the hidden match did not take the selection.
    EXPECT_EQ(a->RowOfItem(treelist::HTREEITEM(a->Tree().Send(treelist::TVM_GETNEXTITEM, treelist::TVGN_CARET, 0))), topRow);
}

// Rows must survive a rebuild of the graph between the search and the export. The pane keeps its
// request and can repeat it, so the same names have to come back from the new nodes.
TEST_F(ResultPanes, RebuildThenExportFollowsTheNewGraph) {
    std::any none;
    a->OnZEPNotify(ZEP_NOTIFY_SEARCH_STALE, none);  // before any search: nothing answers
    EXPECT_TRUE(Names(*a).empty());
    Search(*a, Request(2, 0, {"top"}));
    const auto before = Sorted(Names(*a));
    ASSERT_FALSE(before.empty());
    // A rebuild frees every node the rows were made from.
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    // Exported while the rows still stem from the old graph; the call has to succeed without
    // touching the freed nodes.
    EXPECT_EQ(a->WriteResultCsv(path), 0);
    a->OnZEPNotify(ZEP_NOTIFY_SEARCH_STALE, none);
    // The first search, and two more since the rebuild, while the pane exported and was told that
    // its result is stale.
    EXPECT_EQ(graph.requests, 3);
    EXPECT_EQ(Sorted(Names(*a)), before);
    // Writes to the same path again, so the checks below read this second export.
    EXPECT_EQ(a->WriteResultCsv(path), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Splitting at the line feed leaves the carriage return at the end of each line, which is why
    // the expected texts end in \r.
    const QList<QByteArray> lines = bytes.split('\n');
    // Title, condition and count make three lines, the rows follow, and the last line feed leaves
    // an empty rest. With 2 rows that is 4 + 2 = 6 parts. The assertion is fatal because the lines
    // are indexed below.
    ASSERT_GE(lines.size(), 4 + qsizetype(before.size()));
    EXPECT_TRUE(bytes.contains("\r\n"));
    EXPECT_FALSE(bytes.contains("\n\n"));
    // CP932: the title in two-byte codes.
    EXPECT_EQ(lines[0], QByteArray("\x8c\xc4\x82\xd1\x90\xe6\x8c\x9f\x8d\xf5\r"));
    EXPECT_TRUE(lines[1].endsWith(",[top]\r"));
    EXPECT_TRUE(lines[2].endsWith(QByteArray(",") + QByteArray::number(qsizetype(before.size())) + "\x8c\x8f\r"));
    // A row of a one-build result has four quoted fields: the name must not be empty, the third
    // field is empty, and the other two may be. The rows are decoded as Latin-1 because that turns
    // each byte into one character, so two-byte codes cannot upset the match.
    const QRegularExpression fourQuoted(QStringLiteral("^\"[^\"]+\",\"[^\"]*\",\"\",\"[^\"]*\"\r$"));
    for (qsizetype i = 3; i < 3 + qsizetype(before.size()); ++i)
        EXPECT_TRUE(fourQuoted.match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].toStdString();
}

// Doubling lets a CSV reader tell a quote inside a field from the one that ends it: op"x is
// written as "op""x". The flag appends the second source as a fifth field, which is written as an
// empty pair of quotes when there is no text. The third field is empty in both forms.
TEST(ResultLines, FieldsAreQuotedWithInnerQuotesDoubled) {
    ResultApp();
    SearchResultTexts t;
    t.name = QStringLiteral("op\"x");
    t.kind = QStringLiteral("関数");
    t.source1 = QStringLiteral("calls.c / b.c");
    t.source2 = QStringLiteral("");
    EXPECT_EQ(SearchResultLine(t, false), QStringLiteral("\"op\"\"x\",\"関数\",\"\",\"calls.c / b.c\""));
    EXPECT_EQ(SearchResultLine(t, true), QStringLiteral("\"op\"\"x\",\"関数\",\"\",\"calls.c / b.c\",\"\""));
}

// Tests the writer alone, without a pane or a graph: it gets an answer and finished lines. The
// return values tell the outcomes apart: 0 for a complete file, 2 for a stop, -1 for a file that
// cannot be opened.
TEST(ResultCsv, ConditionsCountStopAndUnopenableFile) {
    ResultApp();
    SZEPNotify_SearchCallRelationResultParm answer;
    answer.mode = 4;
    for (const char* n : {"a", "b"}) {
        CallRelationCondition c;
        c.find.text = QString::fromUtf8(n);
        answer.conditions.push_back(c);
    }
    // Three keys but two lines, which shows that the count in the file comes from the answer and
    // not from the lines passed in.
    answer.foundKeys = {1, 2, 3};
    const std::vector<QString> lines{QStringLiteral("\"x\",\"1\",\"2\",\"3\",\"4\""),
                                     QStringLiteral("\"ü\",\"\",\"\",\"\",\"\"")};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    ASSERT_EQ(WriteSearchResultCsv(path, answer, lines, nullptr), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Title, two numbered conditions, count and two rows are the six lines, so the rows start at
    // index 4.
    const QList<QByteArray> got = f.readAll().split('\n');
    ASSERT_EQ(got.size(), 7);  // six lines and the empty rest
    EXPECT_EQ(got[1], QByteArray("\x8f\xf0\x8c\x8f 1,[a]\r"));
    EXPECT_EQ(got[2], QByteArray("\x8f\xf0\x8c\x8f 2,[b]\r"));
    EXPECT_EQ(got[3], QByteArray("\x8c\x8b\x89\xca,3\x8c\x8f\r"));
    EXPECT_EQ(got[5], QByteArray("\"?\",\"\",\"\",\"\",\"\"\r"));  // CP932 has no ü
    // The same QFile is opened again below, and open() fails on a file that is still open.
    f.close();

    ZepEvent stop;
    // Set before the call, so the writer finds the stop request at its first check: the title has
    // been written, the conditions and rows have not.
    stop.SetEvent();
    EXPECT_EQ(WriteSearchResultCsv(path, answer, lines, &stop), 2);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count('\n'), 1);  // the title stays
    f.close();

    // The folders in the path do not exist, and the writer does not create them.
    EXPECT_EQ(WriteSearchResultCsv(dir.filePath(QStringLiteral("no/such/r.csv")), answer, lines, nullptr), -1);
}

// Saves a picture of the pane for a person to look at and checks by pixel that the rows and the
// caption have been painted.
TEST_F(ResultPanes, PictureOfACalleeSearch) {
    Search(*a, Request(2, 0, {"top"}));
    a->show();
    // Runs the pending layout and paint events, so the positions read below are the ones in the
    // picture.
    QApplication::processEvents();
    const QImage img = a->grab().toImage();
    ASSERT_TRUE(img.save(ResultOutputFolder() + QStringLiteral("/search_result_callee.png")));
    const std::vector<std::string> names = Names(*a);
    ASSERT_FALSE(names.empty());
    // Each name drawn at its row: render the text alone in the tree's font
    // and find ink in the cell where the row lies.
    treelist::TreeListData* d = a->Tree().Core()->Data();
    // Cell positions are relative to the tree's viewport, while the image shows the whole pane, so
    // the viewport's corner is mapped into the pane first.
    const QPoint origin = a->Tree().Widget()->viewport()->mapTo(a.get(), QPoint(0, 0));
    for (std::uint32_t r = 0; r < d->rowCount; ++r) {
        // The rectangle of column 0 in row r. With a header of 20 and rows of 18 pixels, row 2
        // starts 20 + 2 * 18 = 56 below the viewport's top. No scroll offset is added, so the rows
        // have to fit into the pane unscrolled.
        const QRect cell(origin.x() + d->columnEdges[0], origin.y() + int(d->headerHeight) + int(r) * int(d->rowHeight),
                         d->columnEdges[1] - d->columnEdges[0], int(d->rowHeight));
        int dark = 0;
        // QRect's bottom and right are the last pixels inside the rectangle, hence <= in both
        // loops.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (qGray(img.pixel(x, y)) < 100) ++dark;
        // More than 10 dark pixels count as text. This shows that something is painted in the
        // cell; the glyphs themselves are not compared.
        EXPECT_GT(dark, 10) << "row " << r;
    }
    EXPECT_EQ(d->rowCount, names.size());
    EXPECT_EQ(a->Caption()->text(), QStringLiteral("呼び先検索 → %1件").arg(names.size()));
    // The caption's glyphs are drawn (not empty boxes): its area has ink.
    const QImage cap = a->Caption()->grab().toImage();
    int ink = 0;
    for (int y = 0; y < cap.height(); ++y)
        for (int x = 0; x < cap.width(); ++x)
            if (qGray(cap.pixel(x, y)) < 100) ++ink;
    EXPECT_GT(ink, 50);
}

// Ids of a menu's items, at every level, and the greyed ones.
void Walk(const std::vector<MenuEntry>& e, std::set<unsigned>& shown, std::set<unsigned>& grey, bool parentGrey = false) {
    for (const MenuEntry& m : e) {
        // An entry with id 0 is not recorded, but its children are still visited.
        if (m.id) shown.insert(m.id);
        if (m.id && (!m.enabled || parentGrey)) grey.insert(m.id);
        // Grey is passed down: an item below a greyed entry counts as greyed at whatever depth,
        // even if it is enabled itself, because the user cannot reach it.
        Walk(m.children, shown, grey, parentGrey || !m.enabled);
    }
}

// Each case pairs the facts about a row with ids that must be missing from the menu, ids that must
// be there but greyed, and ids that must be usable. An id in none of the three lists is not
// checked.
TEST(ResultMenu, ItemsFollowTheRow) {
    ResultApp();
    using Ids = std::set<unsigned>;
    struct Case {
        const char* what;
        SearchResultMenuFacts facts;
        Ids absent, greyed, available;
    };
    // A row that exists in both builds and has a function node in the graph. The other cases,
    // except the one without a row, start as copies of it and change just the facts they test.
    SearchResultMenuFacts both;
    both.hasRow = true, both.id1 = 1, both.id2 = 2, both.kind1 = both.kind2 = 10, both.decl1 = both.decl2 = true;
    both.hasNode = true, both.nodeFunction = true;
    SearchResultMenuFacts one = both;
    one.oneBuild = true, one.id2 = 0, one.kind2 = 0;
    SearchResultMenuFacts build2Only = both;
    build2Only.id1 = 0, build2Only.kind1 = 0, build2Only.decl1 = false;
    SearchResultMenuFacts property = both;
    property.kind1 = property.kind2 = 70;
    SearchResultMenuFacts noRow;
    SearchResultMenuFacts hidden = both;
    hidden.nodeHidden = true;
    SearchResultMenuFacts editor = both;
    editor.editor = true;
    // Missing and greyed are different results: with one build loaded the build-2 items are taken
    // out, while a row that lacks one of two loaded builds keeps that build's items greyed.
    // Without a row the row commands are grey, but the CSV export stays usable because it concerns
    // the whole result.
    const Case cases[] = {
        {"one build", one, {ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_EXTERNAL_EDITOR_2, ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST_2, ZEP_ID_JUMP_CLASS_LIST_2}, {}, {ZEP_ID_PROGRAM_VIEW, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_CLASS_LIST}},
        {"build 2 only", build2Only, {}, {ZEP_ID_PROGRAM_VIEW, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_CLASS_LIST}, {ZEP_ID_PROGRAM_VIEW_2, ZEP_ID_JUMP_FUNCTION_LIST_2, ZEP_ID_JUMP_CLASS_LIST_2}},
        {"property", property, {ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_VARIABLE_LIST_2}, {}, {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_CLASS_LIST}},
        {"no row", noRow, {}, {ZEP_ID_IMPACT_OF_SEARCH_RESULT, ZEP_ID_IMPACT_ONE_VIEW_LEVEL, ZEP_ID_IMPACT_ONE_VIEW_GRAPH, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_PROGRAM_VIEW}, {ZEP_ID_CSV_EXPORT}},
        {"hidden node", hidden, {}, {ZEP_ID_HIDE_ON_GRAPH}, {ZEP_ID_IMPACT_OF_SEARCH_RESULT, ZEP_ID_EXCLUDE_FROM_GRAPH}},
        {"editor", editor, {}, {}, {ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_EXTERNAL_EDITOR_2}},
    };
    for (const Case& c : cases) {
        // Loaded anew for each case, since PrepareSearchResultMenu changes the entries in place.
        std::vector<MenuEntry> e = LoadMenuEntries(443);
        ASSERT_FALSE(e.empty());
        PrepareSearchResultMenu(e, c.facts);
        Ids shown, grey;
        Walk(e, shown, grey);
        for (unsigned id : c.absent) EXPECT_FALSE(shown.count(id)) << c.what << " " << id;
        for (unsigned id : c.greyed) EXPECT_TRUE(shown.count(id) && grey.count(id)) << c.what << " " << id;
        for (unsigned id : c.available) EXPECT_TRUE(shown.count(id) && !grey.count(id)) << c.what << " " << id;
    }
    // The editor items come right after the two source items.
    std::vector<MenuEntry> e = LoadMenuEntries(443);
    PrepareSearchResultMenu(e, editor);
    // Fatal, because the next two lines index the entries directly.
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[2].id, ZEP_ID_EXTERNAL_EDITOR);
    EXPECT_EQ(e[3].id, ZEP_ID_EXTERNAL_EDITOR_2);
}

// Records the scope requests that the impact command sends. The payload is unpacked on arrival and
// stored as a copy, so its fields can be read after the command has returned.
class ScopeProbe : public ZEPObserver {
public:
    ScopeProbe() : ZEPObserver(ZEP_ID_33300) {}
    ~ScopeProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_SCOPE_CALL_RELATION) got.push_back(ZepPayload<ZEP_NOTIFY_SCOPE_CALL_RELATION>(payload));
    }
    std::vector<ZEPNotify_ScopeCallRelationParam> got;
};

// Takes the place of a list or graph view by registering under that view's id. The notification is
// stored with the request, because both recorded notifications carry the same parameter type and
// could not be told apart afterwards.
class FindListProbe : public ZEPObserver {
public:
    explicit FindListProbe(int id) : ZEPObserver(id) {}
    ~FindListProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_FIND_LIST || id == ZEP_NOTIFY_FIND_RELATION_NODES)
            got.push_back({int(id), ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(payload)});
    }
    std::vector<std::pair<int, ZEPNotify_FindListParam>> got;
};

// A jump identifies its target by the name id that belongs to the row's build-1 symbol, not by the
// node key or the symbol id.
TEST_F(ResultPanes, JumpsCarryTheRowsBuild1NameId) {
    // The third probe belongs to a view that neither command addresses; it has to stay empty,
    // which shows that the requests are not sent to every list.
    FindListProbe functions(ZEP_OBSERVER_FUNCTION_LIST), classes(ZEP_OBSERVER_CLASS_RELATION_GRAPH), sameAddress(ZEP_OBSERVER_SAME_ADDRESS_LIST);
    Search(*a, Request(2, 0, {"top"}));
    ASSERT_GT(a->GetRowCount(), 0);
    a->Tree().SelectItem(a->ItemOfRow(0));
    // Starts at 0 so that a lookup without a result is caught by the assertion below.
    std::uint64_t nameId = 0;
    ZPManager::Instance().Analysed().GetNNameId(a->GetRow(0).symbolId1, nameId);
    ASSERT_NE(nameId, 0u);
    a->OnResultCommand(ZEP_ID_JUMP_FUNCTION_LIST);
    a->OnResultCommand(ZEP_ID_CLASS_RELATION_GRAPH);
    ASSERT_EQ(functions.got.size(), 1u);
    EXPECT_EQ(functions.got[0].second.nodeIds, std::vector<std::uint64_t>{nameId});
    EXPECT_EQ(functions.got[0].second.secondBuild, 0);
    ASSERT_EQ(classes.got.size(), 1u);  // one build: the build-1 name id
    EXPECT_EQ(classes.got[0].first, 74);
    EXPECT_EQ(classes.got[0].second.nodeIds, std::vector<std::uint64_t>{nameId});
    EXPECT_TRUE(sameAddress.got.empty());
    // No build-2 symbol: its jump sends nothing.
    a->OnResultCommand(ZEP_ID_JUMP_FUNCTION_LIST_2);
    EXPECT_EQ(functions.got.size(), 1u);
}

// The command is given after a rebuild without a new search in between. The row's key has to lead
// to a node of the new graph, since the old node is gone.
TEST_F(ResultPanes, ImpactGraphOfARowAfterARebuildUsesTheNewNode) {
    ScopeProbe probe;
    Search(*a, Request(2, 0, {"top"}));
    ASSERT_GT(a->GetRowCount(), 0);
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    a->Tree().SelectItem(a->ItemOfRow(0));
    const std::uint64_t key = a->GetRow(0).nodeKey;
    // Takes the place of the level dialog: the level goes back through the reference, and the
    // return value says whether the user confirmed. The flag is true here because the rows come
    // from a callee search.
    a->impactLevelDialog = [](bool callee, int& level) {
        EXPECT_TRUE(callee);
        level = 2;
        return true;
    };
    a->OnResultCommand(ZEP_ID_IMPACT_OF_SEARCH_RESULT);
    ASSERT_EQ(probe.got.size(), 1u);
    EXPECT_EQ(probe.got[0].nodeKeys, std::vector<std::uint64_t>{key});
    EXPECT_NE(table->MainGraph()->FindNode(key), nullptr);
    EXPECT_EQ(probe.got[0].level, 2);
    EXPECT_TRUE(probe.got[0].calleeDirection);
    // The nodes that the search conditions matched go along as the scope of the impact graph.
    EXPECT_EQ(probe.got[0].scope, a->LastAnswer().conditionNodes);
    // Cancel sends nothing.
    a->impactLevelDialog = [](bool, int&) { return false; };
    a->OnResultCommand(ZEP_ID_IMPACT_OF_SEARCH_RESULT);
    EXPECT_EQ(probe.got.size(), 1u);
}

// Everything a row's command sends, by notification and receiver.
class AnyProbe : public ZEPObserver {
public:
    explicit AnyProbe(int id) : ZEPObserver(id) {}
    ~AnyProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // Broadcasts of the other commands are not this receiver's.
        if (only < 0 || int(id) == only) got.push_back({int(id), payload});
    }
    std::vector<std::pair<int, std::any>> got;
    // The one notification to keep; a negative value keeps whatever arrives.
    int only = -1;
};

// Goes through the row commands one by one and checks who receives what. Commands meant for a
// single view must not show up at an observer registered under another id.
TEST_F(ResultPanes, RowCommandsReachTheirReceivers) {
    // bump_counter calls clamp and writes g_counter (tests/fixtures/src/data.c).
    Search(*a, Request(2, 0, {"bump_counter"}));
    // Finds a row by the name of its build-1 symbol. A symbol without a name leaves the id at 0
    // and the row is passed over.
    auto rowNamed = [&](const char* name) {
        for (int r = 0; r < a->GetRowCount(); ++r) {
            std::uint64_t nameId = 0;
            ZPManager::Instance().Analysed().GetNNameId(a->GetRow(r).symbolId1, nameId);
            const char16_t* t = nameId ? CZpProgram::IdToStrW(nameId, true) : nullptr;
            if (t && QString::fromUtf16(t) == QLatin1String(name)) return r;
        }
        return -1;
    };
    const int clamp = rowNamed("clamp"), counter = rowNamed("g_counter");
    ASSERT_GE(clamp, 0);
    ASSERT_GE(counter, 0);
    auto nameOf = [&](int row) {
        std::uint64_t id = 0;
        ZPManager::Instance().Analysed().GetNNameId(a->GetRow(row).symbolId1, id);
        return id;
    };

    // The probe under 33301 belongs to no addressed view, so it shows whether a command was
    // broadcast. It has to stay empty for commands that go to one receiver.
    AnyProbe frame(ZEP_OBSERVER_MAINFRAME), all(33301), variables(ZEP_OBSERVER_VARIABLE_LIST),
        classes(ZEP_OBSERVER_CLASS_LIST);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> excluded;
    // Exclusion and association are handed to callbacks, which here just note their arguments.
    // Both callbacks are kept outside this test and capture its locals by reference, so they are
    // taken out again at the end.
    ProjectManager::Instance().SetDeleteNodeListDialog(
        {[&](const std::vector<std::pair<std::uint64_t, std::uint64_t>>& p) { excluded = p; }, {}, {}});
    std::pair<std::uint64_t, std::uint64_t> associated{};
    ListAssociationDialog() = [&](std::uint64_t node, std::uint64_t name) { associated = {node, name}; };
    // The two list probes keep just the notification under test.
    variables.only = ZEP_NOTIFY_FIND_LIST;
    classes.only = ZEP_NOTIFY_FIND_CLASS_LIST;
    int levelAsked = 0;

    // A pane without rows: no command sends anything.
    ASSERT_LT(b->SelectedRow(), 0);
    for (unsigned c : {ZEP_ID_PROGRAM_VIEW, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_IMPACT_ONE_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED}) b->OnResultCommand(c);
    EXPECT_TRUE(frame.got.empty() && all.got.empty() && variables.got.empty() && classes.got.empty());
    EXPECT_TRUE(graph.impact.empty());
    EXPECT_TRUE(excluded.empty());

    // Source of clamp, here and in the editor: a function with code is placed
    // by its line table, whose row at clamp's first address (0x401106) is
    // fixture.h line 36 in readelf --debug-dump=decodedline.
    a->Tree().SelectItem(a->ItemOfRow(clamp));
    a->OnResultCommand(ZEP_ID_PROGRAM_VIEW);
    a->OnResultCommand(ZEP_ID_EXTERNAL_EDITOR);
    ASSERT_EQ(frame.got.size(), 2u);
    // Both commands send the same position; the second request differs by its externalEditor flag.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(frame.got[i].first, ZEP_NOTIFY_POPUP_SOURCE);
        const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_SOURCE>(frame.got[i].second);
        ASSERT_EQ(p.positions.size(), 1u);
        EXPECT_TRUE(p.positions[0].path.endsWith(QLatin1String("src/fixture.h"))) << p.positions[0].path.toStdString();
        EXPECT_EQ(p.positions[0].line, 36);
        EXPECT_EQ(p.positions[0].nameId, nameOf(clamp));
        EXPECT_TRUE(p.build1);
        EXPECT_EQ(p.externalEditor, i == 1);
    }
    // One build: build 2's source sends nothing.
    a->OnResultCommand(ZEP_ID_PROGRAM_VIEW_2);
    EXPECT_EQ(frame.got.size(), 2u);

    // Partial graphs: notification, levels and the without-graph pane; the
    // request goes to the call graph view alone.
    struct Case {
        unsigned command;
        ZEPNotifyID notification;
        // 0 for the commands with a graph, 1 for those without.
        int pane;
        // Whether the command asks for the levels before it sends its request.
        bool asks;
    };
    const Case cases[] = {
        {ZEP_ID_IMPACT_ONE_VIEW_GRAPH, ZEP_NOTIFY_POPUP_CALLGRAPH, 0, false},    {ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH, ZEP_NOTIFY_POPUP_CALLGRAPH, 1, false},
        {ZEP_ID_IMPACT_OWN_VIEW_GRAPH, ZEP_NOTIFY_POPUP_CALLGRAPH_39, 0, false}, {ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, ZEP_NOTIFY_POPUP_CALLGRAPH_39, 1, false},
        {ZEP_ID_IMPACT_ONE_VIEW_LEVEL, ZEP_NOTIFY_POPUP_CALLGRAPH, 0, true},     {ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_NOTIFY_POPUP_CALLGRAPH_39, 0, true},
    };
    for (const Case& c : cases) {
        // Emptied for each command, so the counts below belong to this command alone.
        all.got.clear();
        graph.impact.clear();
        levelAsked = 0;
        // The level dialog answered with callers 1, callees 3; one that opens
        // where none should is cancelled and counted.
        apptest::ModalDriver modal;
        if (c.asks)
            apptest::AnswerLevels(modal, 1, 3, &levelAsked);
        else
            modal.When<CDlgCallGraphLevelSelect>(apptest::LevelsCancelled(&levelAsked));
        a->OnResultCommand(c.command);
        EXPECT_TRUE(all.got.empty()) << c.command;
        ASSERT_EQ(graph.impact.size(), 1u) << c.command;
        EXPECT_EQ(graph.impact[0].first, c.notification) << c.command;
        const auto& p =
            ZepPayload<ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEP_NOTIFY_POPUP_CALLGRAPH>(graph.impact[0].second);
        EXPECT_EQ(p.nodeIds, std::vector<std::uint64_t>{nameOf(clamp)}) << c.command;
        EXPECT_EQ(p.pane, c.pane) << c.command;
        EXPECT_EQ(p.listKind, -1);
        EXPECT_EQ(levelAsked, c.asks ? 1 : 0) << c.command;
        // With the dialog, its answers arrive as 1 for callers and 3 for callees. Without it both
        // depths are sent as -2.
        EXPECT_EQ(p.callerDepth, c.asks ? 1 : -2) << c.command;
        EXPECT_EQ(p.calleeDepth, c.asks ? 3 : -2) << c.command;
    }
    {
        levelAsked = 0;
        apptest::ModalDriver modal;
        // Cancelling has to end the command before anything is sent, although the dialog did open
        // once.
        modal.When<CDlgCallGraphLevelSelect>(apptest::LevelsCancelled(&levelAsked));
        all.got.clear();
        graph.impact.clear();
        a->OnResultCommand(ZEP_ID_IMPACT_ONE_VIEW_LEVEL);
        EXPECT_TRUE(all.got.empty() && graph.impact.empty());
        EXPECT_EQ(levelAsked, 1);
    }

    // The class list finds a function by its name; exclusion and association
    // take the node's build-1 symbol.
    a->OnResultCommand(ZEP_ID_JUMP_CLASS_LIST);
    ASSERT_EQ(classes.got.size(), 1u);
    EXPECT_EQ(classes.got[0].first, ZEP_NOTIFY_FIND_CLASS_LIST);
    EXPECT_EQ((ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(classes.got[0].second).nodeIds),
              std::vector<std::uint64_t>{nameOf(clamp)});
    a->OnResultCommand(ZEP_ID_EXCLUDE_FROM_GRAPH);
    ASSERT_EQ(excluded.size(), 1u);
    EXPECT_EQ(excluded[0].first, nameOf(clamp));
    EXPECT_EQ(excluded[0].second, a->GetRow(clamp).symbolId1);
    a->OnResultCommand(ZEP_ID_LINK_UNDETECTED);
    // The pair is the other way round than for exclusion: the symbol id comes first here, the name
    // id second.
    EXPECT_EQ(associated.first, a->GetRow(clamp).symbolId1);
    EXPECT_EQ(associated.second, nameOf(clamp));

    // A variable row: the variable list and the class list get its name.
    a->Tree().SelectItem(a->ItemOfRow(counter));
    a->OnResultCommand(ZEP_ID_JUMP_VARIABLE_LIST);
    ASSERT_EQ(variables.got.size(), 1u);
    EXPECT_EQ(variables.got[0].first, ZEP_NOTIFY_FIND_LIST);
    const auto& v = ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(variables.got[0].second);
    EXPECT_EQ(v.nodeIds, std::vector<std::uint64_t>{nameOf(counter)});
    EXPECT_EQ(v.secondBuild, 0);
    a->OnResultCommand(ZEP_ID_JUMP_CLASS_LIST);
    // The first entry is still the jump from clamp's row, so the variable's request is the second.
    ASSERT_EQ(classes.got.size(), 2u);
    EXPECT_EQ((ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(classes.got[1].second).nodeIds),
              std::vector<std::uint64_t>{nameOf(counter)});

    // The callbacks refer to locals of this test and have to go before those do.
    ProjectManager::Instance().SetDeleteNodeListDialog({});
    ListAssociationDialog() = {};
}

}  // namespace

namespace {

// A payload of the wrong type must fail before the pane changes anything. Called directly, the
// pane lets the cast's exception through, and the rows have to be the same afterwards.
TEST_F(ResultPanes, PayloadOfAnotherTypeLeavesTheRowsAsTheyWere) {
    Search(*a, Request(2, 0, {"top"}));
    const std::vector<std::string> before = Names(*a);
    ASSERT_FALSE(before.empty());
    std::any wrong = 5;
    for (ZEPNotifyID id : {ZEP_NOTIFY_FIND, ZEP_NOTIFY_SEARCH_CALL_RELATION, ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT}) {
        EXPECT_THROW(a->OnZEPNotify(id, wrong), std::bad_any_cast) << int(id);
        // Through the hub the cast fails in its delivery, which logs it.
        ZEPSubject::Instance().Notify(id, wrong, ZEP_OBSERVER_SEARCH_RESULT_A, false, ZEP_DELIVER_GUI_POST);
        // The notification is posted, not delivered within Notify, so the event loop has to run
        // before the rows are compared. Several rounds also cover events that are posted while
        // others are handled.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(Names(*a), before) << int(id);
    }
}

}  // namespace
