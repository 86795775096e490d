// The part report's caller and callee tables, from real call chain lists on
// the chain build: the plain view takes the lists from its frame at a
// selection, as the partial call graph frame hands them over.
#include "views/call_stack/call_stack_list_view.h"
#include "tests/support/golden.h"
#include "views/call_stack/tagcloud_rows.h"

#include "browser.h"

#include "callgraph/callgraph_table.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "project/tests/test_print.h"
#include "core/zep_notify_id.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace {

using treelist::CTreeListCtrl;

std::string PathsFixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// The frame as the lists see it: it sizes their stores.
class SizingFrame final : public CallChainFrame {
public:
    call_stack_list_view* callers = nullptr;
    call_stack_list_view* callees = nullptr;
    QWidget top;
    bool SetFirstListItemCount(std::uint64_t n) override { return Size(callers, n); }
    bool SetSecondListItemCount(std::uint64_t n) override { return Size(callees, n); }
    void ClearCalleeList() override { callees->firstTree.DeleteAllItems(); }
    bool CountTableChecked() const override { return false; }
    QWidget* TopWindow() override { return &top; }
    void HighlightPath(const std::vector<std::uint64_t>&, bool) override {}
    void ClearHighlight(bool) override {}
    void ApplyCurrentNodeLists() override {}
    void SelectNode(std::uint64_t) override {}
    void SetFromClick() override {}

private:
    static bool Size(call_stack_list_view* v, std::uint64_t n) {
        v->firstTree.DeleteAllItems();
        return v->firstTree.ResetItemStorage(static_cast<std::uint32_t>(n));
    }
};

// One table of the page: its heading and its rows' cells, tags taken out.
struct PageTable {
    QString heading;
    std::vector<QStringList> rows;
    std::vector<bool> highlighted;
};

// The tables of a page after the summary: the list table, then the path tables.
std::vector<PageTable> TablesOf(const QString& page) {
    std::vector<PageTable> out;
    static const QRegularExpression table(QStringLiteral("<h4>([^<]*)</h4>\r\n<table[^>]*>\r\n(.*?)</table>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (auto t = table.globalMatch(page); t.hasNext();) {
        const auto m = t.next();
        PageTable pt;
        pt.heading = m.captured(1);
        for (const QString& line : m.captured(2).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QStringLiteral("<tr")) || line.contains(QStringLiteral("<th"))) continue;
            QStringList cells;
            for (auto c = cell.globalMatch(line); c.hasNext();) cells << c.next().captured(1).remove(tag);
            pt.rows.push_back(cells);
            pt.highlighted.push_back(line.startsWith(QStringLiteral("<tr bgcolor=")));
        }
        out.push_back(pt);
    }
    return out;
}

// A heading's text without its tags.
QString Heading(unsigned id) { return LoadTermString(id).remove(QRegularExpression(QStringLiteral("<[^>]*>"))); }

// "level access indent+name" of each row; analysis cells: check, kind, level, access, name, source, memo.
std::vector<QString> Lines(const PageTable& t) {
    std::vector<QString> out;
    for (const QStringList& r : t.rows)
        out.push_back(r.size() < 5 ? QStringLiteral("?") : r[2] + u'|' + r[3] + u'|' + r[4]);
    return out;
}

class PartReportPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        TheDeleteNodeList().Clear();
        SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
        char dir[] = "/tmp/tree_report_paths_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(folder + "/ws"));
        ProjectMode = ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(PathsFixture("chains/thumb/v1/chains.elf"));
        b1.StartAnalysis(false);
        table = std::make_unique<CCallGraphTable>();
        ASSERT_EQ(table->BuildCallGraph(false), 0);
        ASSERT_EQ(table->BuildVarAccessData(false), 0);
        for (auto* slot : {&callers, &callees}) {
            *slot = std::make_unique<call_stack_list_view>();
            (*slot)->resize(700, 400);
            (*slot)->partialFrame = &frame;
            (*slot)->InitialUpdate();
            (*slot)->memberDepthLimit = 1;
        }
        callees->callersDirection = false;
        frame.callers = callers.get();
        frame.callees = callees.get();
        impact = std::make_unique<tagcloud_view>();
        impact->resize(700, 400);
        impact->partialFrame.listView = [this](int which) -> tagcloud_view* {
            return which == 0 ? callers.get() : callees.get();
        };
        impact->partialFrame.selectedTab = [this] { return tab; };
        impact->InitialUpdate();
    }
    void TearDown() override {
        impact.reset();
        callers.reset();
        callees.reset();
        table.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
        std::filesystem::remove_all(folder);
    }
    CGraphNode* Named(const char* name) {
        for (auto& [key, n] : table->MainGraph()->nodes) {
            const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
            if (t && QString::fromUtf16(t) == QLatin1String(name)) return n.get();
        }
        return nullptr;
    }
    // The frame's order: the impact list, then the caller and the callee list.
    void Select(const char* root) {
        ZEPNotify_TagCloudSelectParamFromCallGraph p;
        CGraphNode* node = Named(root);
        ASSERT_NE(node, nullptr) << root;
        p.impactKey = node->key | (std::uint64_t(1) << 60);
        p.graphFile = QStringLiteral("/proj/部分グラフ.cgl");
        p.impactGraph = table->MainGraph();
        p.callerLevel = p.calleeLevel = static_cast<std::uint64_t>(-1);
        std::any payload = p;
        impact->OnZEPNotify(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
        for (call_stack_list_view* v : {callers.get(), callees.get()}) {
            std::any copy = p;
            v->OnZEPNotify2(ZEP_NOTIFY_TAGCLOUD_SELECT, copy);
        }
        QApplication::processEvents();
    }
    // The path tables of the part report.
    std::vector<PageTable> Report() {
        std::vector<PageTable> all = Page();
        if (!all.empty()) all.erase(all.begin());  // the list table
        return all;
    }
    std::vector<PageTable> Page() {
        impact->reportPath = QString::fromStdString(folder + "/report");
        ZEPNotify_TagCloudSelectParam request;
        request.imageRows = 0;
        EXPECT_TRUE(impact->WritePartReport(request, [] { return false; }, false, true));
        const std::string bytes = platform::ReadFileWhole(std::filesystem::path(folder) / "report" / "ReportPart.html");
        std::vector<PageTable> tables = TablesOf(QString::fromStdString(platform::ToUtf8(bytes, platform::Encoding::Cp932)));
        // The summary has no heading of its own in front of a table of rows with cells.
        tables.erase(std::remove_if(tables.begin(), tables.end(),
                                    [](const PageTable& t) { return t.heading == Heading(354); }),
                     tables.end());
        return tables;
    }

    std::string folder;
    std::unique_ptr<CCallGraphTable> table;
    std::unique_ptr<call_stack_list_view> callers, callees;
    std::unique_ptr<tagcloud_view> impact;
    SizingFrame frame;
    int tab = 0;
};

TEST_F(PartReportPaths, AFunctionsCallerAndCalleeChains) {
    Select("g");
    ASSERT_EQ(impact->firstListView, callers.get());
    ASSERT_EQ(impact->secondListView, callees.get());
    impact->SetReportScope(1);
    std::vector<PageTable> tables = Report();
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].heading, Heading(352));
    EXPECT_EQ(tables[1].heading, Heading(351));
    // Level, access and the tree in front of the name; the callers list
    // keeps no access of a function row. A variable below a function has
    // that function's access: g reads s and arr and writes t, f writes s and arr.
    EXPECT_EQ(Lines(tables[0]), (std::vector<QString>{"0||g", "1||┗f", "2||　┃g", "2||　┗main"}));
    EXPECT_EQ(Lines(tables[1]), (std::vector<QString>{"0||g", "1|R|┃s", "1|R|┃arr", "1|W|┃t", "1||┗f", "2|W|　┃s",
                                                      "2|W|　┃arr", "2||　┗g"}));
    // The root row is the shown one; each row's kind, as the lists hold functions and variables.
    ASSERT_FALSE(tables[0].rows.empty());
    EXPECT_EQ(tables[0].rows[0][1], "*Method");
    EXPECT_EQ(tables[0].rows[1][1], "Method");

    // The selected row of the callers' tab is highlighted while that tab is shown.
    const auto second = std::uint32_t(callers->firstTree.GetChildItem(callers->firstTree.GetChildItem(1)));
    ASSERT_NE(second, 0u);
    callers->firstTree.SelectItem(second);
    for (int t : {0, 1, 2}) {
        tab = t;
        tables = Report();
        ASSERT_EQ(tables.size(), 2u);
        std::vector<bool> expected(tables[0].rows.size(), false);
        if (t == 1) expected[2] = true;
        EXPECT_EQ(tables[0].highlighted, expected) << t;
        EXPECT_EQ(tables[1].highlighted, std::vector<bool>(tables[1].rows.size(), false)) << t;
    }
}

// An added element shows its change in a path table; the part list table
// knows no element changes.
TEST_F(PartReportPaths, AnAddedElementIsAddedOnlyInAPathTable) {
    Select("g");
    impact->SetReportScope(1);
    CGraphNode added;
    added.kind = 14;
    added.key = 0x7777;
    ASSERT_NE(callers->InsertNodeRow(callers->firstTree, treelist::HTREEITEM(1), &added), 0u);
    ASSERT_NE(impact->InsertNodeRow(impact->firstTree, treelist::TVI_ROOT, &added), 0u);
    ProjectMode = ZEP_MODE_COMPARE;
    const std::vector<PageTable> tables = Page();
    ProjectMode = ZEP_MODE_ANALYZE;
    ASSERT_EQ(tables.size(), 3u);
    // Comparison cells: check, kind, level, access, name, change, impact, source 1, source 2, memo.
    const auto changesOfKind = [](const PageTable& t, const QString& kind, int column) {
        std::vector<QString> out;
        for (const QStringList& r : t.rows)
            if (r.size() > column && r[1] == kind) out.push_back(r[column]);
        return out;
    };
    EXPECT_EQ(changesOfKind(tables[1], QStringLiteral("Elm"), 5), std::vector<QString>{"追加"});
    // List cells: check, kind, recursion, name, change, ...: the element's kind label is empty.
    std::vector<QString> listChanges;
    for (const QStringList& r : tables[0].rows)
        if (r.size() > 4 && r[3].isEmpty()) listChanges.push_back(r[4]);
    EXPECT_EQ(listChanges, std::vector<QString>{""});
}

TEST_F(PartReportPaths, AStructuresMemberCallersComeFirst) {
    Select("s");
    ASSERT_TRUE(callers->secondPaneInUse);
    impact->SetReportScope(1);
    std::vector<PageTable> tables = Report();
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].heading, Heading(375));
    EXPECT_EQ(tables[1].heading, Heading(61463));
    EXPECT_EQ(tables[2].heading, Heading(351));
    // The members' level counts from s, their functions' from the member;
    // h reads a and b, f writes c and g reads it (f and g take s's address at a).
    EXPECT_EQ(Lines(tables[0]), (std::vector<QString>{"0||s", "0|R|┗a", "1|Rf|　┃f", "1|Rf|　┃g", "1|R|　┗h", "0|R|┗b",
                                                      "1|R|　┗h", "0|RW|┗c", "1|W|　┃f", "1|R|　┗g"}));
    // The accessing functions' callers: the root takes its first child's access.
    EXPECT_EQ(Lines(tables[1]), (std::vector<QString>{"0|W|s", "1|W|┗f", "2||　┗g", "3||　　┗f", "2||　┗main", "1|R|┗g",
                                                      "2||　┗f", "3||　　┃g", "3||　　┗main", "1|R|┗h", "2||　┗main"}));
    // A variable has no callees: its access is all its callers'.
    EXPECT_EQ(Lines(tables[2]), (std::vector<QString>{"0|RW|s"}));

    // Scope 0: the rows below a collapsed member are left out.
    const auto c = std::uint32_t(callers->secondTree.GetNextSiblingItem(
        callers->secondTree.GetNextSiblingItem(callers->secondTree.GetChildItem(1))));
    callers->secondTree.ExpandAll(treelist::HTREEITEM(1));
    callers->secondTree.Expand(treelist::HTREEITEM(c), treelist::TVE_COLLAPSE);
    impact->SetReportScope(0);
    tables = Report();
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(Lines(tables[0]), (std::vector<QString>{"0||s", "0|R|┗a", "1|Rf|　┃f", "1|Rf|　┃g", "1|R|　┗h", "0|R|┗b",
                                                      "1|R|　┗h", "0|RW|┗c"}));
}

// "name|check|memo" of the rows that show a mark; `nameCell` is 3 in the list table, 4 in a path table.
std::vector<QString> MarkedRows(const PageTable& t, int nameCell) {
    std::vector<QString> out;
    for (const QStringList& r : t.rows) {
        if (r.size() <= nameCell + 1) return {QStringLiteral("?")};
        if (r.front() == QLatin1String("v") || !r.back().isEmpty())
            out.push_back(r[nameCell] + u'|' + r.front() + u'|' + r.back());
    }
    return out;
}

// A row ticked through its check box, as a reviewer does it.
void TickRow(CTreeListCtrl& tree, std::uint32_t item) {
    tree.SelectItem(treelist::HTREEITEM(item));
    tree.Widget()->setFocus();
    QTest::keyClick(tree.Widget(), Qt::Key_Space);
}

// The list table shows the marks of the map the report run hands over, the
// view's own until then; each path table shows its own list's marks, the
// member callers table those of the callers' second pane.
TEST_F(PartReportPaths, EachTableShowsTheMarksOfItsOwnRows) {
    Select("g");
    impact->SetReportScope(1);
    for (tagcloud_view* v : {static_cast<tagcloud_view*>(impact.get()), static_cast<tagcloud_view*>(callers.get()),
                             static_cast<tagcloud_view*>(callees.get())}) {
        EXPECT_EQ(v->GetReviewMarkMap(), &v->firstMarks);
        EXPECT_EQ(v->reportMarks, &v->firstMarks);
    }
    // Item 1 of every tree is its first root; each view marks it its own way.
    const auto* impactRoot = tagcloud_rows::NodeAt(impact->firstTree, 1);
    ASSERT_NE(impactRoot, nullptr);
    const QString impactName = QString::fromStdU16String(CZpProgram::ZpDemangledNameText(impactRoot->nameId));
    TickRow(impact->firstTree, 1);
    ASSERT_TRUE(impact->firstMarks.count(0) && impact->firstMarks[0].checked);
    impact->firstMarks[0].memo = QStringLiteral("impact <1>");
    const auto callerRow = std::uint32_t(callers->firstTree.GetChildItem(callers->firstTree.GetChildItem(1)));
    ASSERT_NE(callerRow, 0u);
    TickRow(callers->firstTree, callerRow);
    callers->firstMarks[0] = {0, false, QStringLiteral("callers root")};
    const auto calleeRow = std::uint32_t(callees->firstTree.GetChildItem(1));
    ASSERT_NE(calleeRow, 0u);
    TickRow(callees->firstTree, calleeRow);

    const std::vector<QString> list{impactName + "|v|impact &lt;1&gt;"};
    const std::vector<QString> callerTable{"g| |callers root", "　┃g|v|"};
    // Ticking s opened its members, so it draws as a row with children.
    const std::vector<QString> calleeTable{"┗s|v|"};
    auto expectMarks = [&](const std::vector<QString>& listMarks, const char* when) {
        const std::vector<PageTable> page = Page();
        ASSERT_EQ(page.size(), 3u) << when;
        EXPECT_EQ(MarkedRows(page[0], 3), listMarks) << when;
        EXPECT_EQ(MarkedRows(page[1], 4), callerTable) << when;
        EXPECT_EQ(MarkedRows(page[2], 4), calleeTable) << when;
    };
    expectMarks(list, "before the run hands over a map");
    // The run's call: the view's map and the lists', which are not kept.
    impact->SetReportMarkMap(impact->GetReviewMarkMap(), callers->GetReviewMarkMap(), callees->GetReviewMarkMap());
    expectMarks(list, "the view's own map");
    EXPECT_EQ(impact->reportMarks, &impact->firstMarks);

    // Another map replaces the list's marks until the next call; a null one shows none.
    std::map<int, ReviewMark> other{{0, {0, false, QStringLiteral("other")}}};
    impact->SetReportMarkMap(&other);
    expectMarks({impactName + "| |other"}, "another map");
    impact->SetReportMarkMap(nullptr);
    expectMarks({}, "no map");
    impact->SetReportMarkMap(impact->GetReviewMarkMap());

    // The member callers pane: its marks go to its table, not to the callers' first tree's.
    Select("s");
    ASSERT_TRUE(callers->secondPaneInUse);
    callers->secondMarks.clear();
    callers->firstMarks.clear();
    const auto member = std::uint32_t(callers->secondTree.GetChildItem(1));
    ASSERT_NE(member, 0u);
    TickRow(callers->secondTree, member);
    callers->firstMarks[0] = {0, true, QStringLiteral("first pane")};
    const std::vector<PageTable> page = Page();
    ASSERT_EQ(page.size(), 4u);
    EXPECT_EQ(page[1].heading, Heading(375));
    EXPECT_EQ(MarkedRows(page[1], 4), std::vector<QString>{"┗a|v|"});
    EXPECT_EQ(MarkedRows(page[2], 4), std::vector<QString>{"s|v|first pane"});
}

// The page with the lists' tables, as bytes and as chromium reads it.
TEST_F(PartReportPaths, ThePageWithTheListsTablesInTheBrowser) {
    Select("g");
    impact->SetReportScope(1);
    tab = 1;
    const auto highlighted = std::uint32_t(callers->firstTree.GetChildItem(callers->firstTree.GetChildItem(1)));
    ASSERT_NE(highlighted, 0u);
    callers->firstTree.SelectItem(treelist::HTREEITEM(highlighted));
    TickRow(callers->firstTree, highlighted);
    callers->firstMarks[int(highlighted) - 1].memo = QStringLiteral("g <again> & \"f\"");
    impact->SetReportMarkMap(impact->GetReviewMarkMap(), callers->GetReviewMarkMap(), callees->GetReviewMarkMap());
    ASSERT_EQ(Page().size(), 3u);
    const auto file = std::filesystem::path(folder) / "report" / "ReportPart.html";
    std::string bytes = platform::ReadFileWhole(file);
    for (size_t p = bytes.find('\n'); p != std::string::npos; p = bytes.find('\n', p + 1))
        ASSERT_TRUE(p > 0 && bytes[p - 1] == '\r') << "a line end without CR at " << p;
    const std::string fixtures = QUARRIN_FIXTURES;
    for (size_t p = bytes.find(fixtures); p != std::string::npos; p = bytes.find(fixtures, p))
        bytes.replace(p, fixtures.size(), "/fixtures");
    const auto golden = std::filesystem::path(QUARRIN_TEST_DATA) / "data" / "ReportPart-lists-v1.html";
    ExpectGolden(bytes, golden);

    const std::string dom = ChromiumDom(file);
    ASSERT_FALSE(dom.empty());
    const auto utf8 = [](unsigned id) { return Heading(id).toStdString(); };
    const size_t callerAt = dom.find("<h4>" + utf8(352) + "</h4>"), calleeAt = dom.find("<h4>" + utf8(351) + "</h4>");
    ASSERT_NE(callerAt, std::string::npos) << dom;
    ASSERT_NE(calleeAt, std::string::npos);
    ASSERT_LT(callerAt, calleeAt);
    const std::string callerPart = dom.substr(callerAt, calleeAt - callerAt), calleePart = dom.substr(calleeAt);
    const auto count = [](const std::string& text, const char* pattern) {
        const std::regex re(pattern);
        return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
    };
    // A header and a row per line of each list: the callers' four, the callees' eight.
    EXPECT_EQ(count(callerPart, "<tr>|<tr "), 1 + 4);
    EXPECT_EQ(count(calleePart, "<tr>|<tr "), 1 + 8);
    EXPECT_EQ(count(callerPart, "<tr bgcolor=\"#[0-9A-F]{6}\">"), 1);
    EXPECT_EQ(count(calleePart, "<tr bgcolor="), 0);
    // The highlighted row is the ticked one, its memo text and not markup.
    const size_t row = callerPart.find("<tr bgcolor=");
    ASSERT_NE(row, std::string::npos);
    const std::string line = callerPart.substr(row, callerPart.find("</tr>", row) - row);
    EXPECT_NE(line.find("<td>v</td>"), std::string::npos) << line;
    EXPECT_NE(line.find("　┃g"), std::string::npos) << line;
    EXPECT_NE(line.find("<td>g &lt;again&gt; &amp; \"f\"</td>"), std::string::npos) << line;
    EXPECT_EQ(dom.find("<again>"), std::string::npos);
    EXPECT_NE(calleePart.find(">W<"), std::string::npos);

    const auto shot = ReportOutputFolder("tree_report") / "ReportPart-lists.png";
    ChromiumScreenshot(file, shot);
    QImage picture(QString::fromStdString(shot.string()));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 1200);
}

}  // namespace
