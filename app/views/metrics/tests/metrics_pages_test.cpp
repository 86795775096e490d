/*
 * Tests the HTML detail pages, HTML tree pages and CSV lists that the metrics views write, by
 * comparing the files with literal text. Each fixture writes into its own temporary folder; the
 * tests pass that folder in, let a view or writer pick the file name, then read the file back as
 * UTF-8. Page tests go either through the views or straight to the page writer with hand-made
 * content, while tree and CSV tests mostly run on a small set of symbol tables built in memory.
 * Files stay in the folder within a test, so earlier writes can change the names given later.
 */
#include "views/metrics/metrics_pages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "metrics_fixture.h"
#include "controls/history.h"
#include "controls/list_out_file_dlg.h"
#include "platform/codepage.h"
#include "views/file_relation/tests/recorders.h"
#include "views/metrics/metrics_csv.h"
#include "views/metrics/metrics_tree_html.h"

namespace {

using namespace metricstest;

// Opens in binary so that the \r\n pairs reach the comparison unchanged, then converts from code
// page 932 to UTF-8, so the result can be compared with the Japanese literals in the tests.
std::string ReadCp932(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return platform::ToUtf8(s.str(), platform::Encoding::Cp932);
}
// Leaves the encoding alone, for comparing two written files byte by byte.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Adds a temporary output folder and the helper that writes one page to the metrics fixture. The
// folder is a member, so it lives as long as the fixture object and survives a TearDown and SetUp
// made inside a test.
class MetricsPages : public MetricsTest {
protected:
    void SetUp() override {
        MetricsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Ends in a slash because tests and writers append file names directly to it.
        folder = dir.path().toStdString() + "/";
    }
    std::u16string Folder() const { return platform::Utf8ToUtf16(folder); }
    // Writes the page of a tree item; the page's file name.
    std::string Write(metrics_file_tree_view& tree, HTREEITEM item) {
        // The text argument works both ways: it goes in as the folder and comes back as the bare
        // page name, so callers put the folder in front again to open the page.
        std::u16string text = Folder();
        std::string error;
        EXPECT_TRUE(tree.ShowItemDetail(item, true, &text, &error)) << error;
        return Utf8(text);
    }
    QTemporaryDir dir;
    std::string folder;
};

// Head, table start and tail shared by the expected detail pages. The head is 8 lines and the tail
// 3; with the title line and the table line in between, 10 lines stand before the first table row.
const char* const kHead =
    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
    "<meta http-equiv=\"Content-type\" content=\"text/html; charset=Shift_JIS\">\r\n"
    "<link rel=\"stylesheet\" href=\"../css/detail_table.css\" type=\"text/css\">\r\n"
    "<title>_Metrics_table_</title>\r\n</head>\r\n<body>\r\n";
const char* const kTable =
    "<table border=\"1\" width=\"100%\" style=\"table-layout: auto;\" align=\"center\">\r\n";
const char* const kTail = "</table>\r\n</body>\r\n</html>\r\n";

TEST_F(MetricsPages, ClassPageOfCafeInBothModes) {
    // Café: .ctor (7 IL bytes, 3 instructions, no sequence point) and Brew
    // (16 bytes, 8 instructions, line 51); the field cups; System.Object.
    const char* const rows[13][2] = {{"メソッド数", "2"},
                                     {"スタティックメソッド数", "0"},
                                     {"フィールド数", "1"},
                                     {"スタティックフィールド数", "0"},
                                     {"メソッドサイズ(バイト)", "23"},
                                     {"スタティックメソッドサイズ(バイト)", "0"},
                                     {"プロパティ数", "0"},
                                     {"イベント数", "0"},
                                     {"実行行数", "1"},
                                     {"アセンブラ命令数", "11"},
                                     {"基底クラス数", "1"},
                                     {"派生クラス数", "0"},
                                     {"クラスの継承深度(rootからの継承段数)", "0"}};
    for (bool both : {false, true}) {
        OpenCs(both);
        MakeViews();
        const std::string name = Write(*classTree, ItemNamed(*classTree, "Classes.Café", 6));
        EXPECT_EQ(name, "Classes.Café.html");
        // The é has no code page 932 character, so the title inside the page shows "Caf?", while
        // the file name keeps the é.
        std::string expected =
            std::string(kHead) +
            "<span class=\"title_span\"><div class=\"title_div\">クラス　Classes.Caf?</div></span>\r\n" +
            kTable +
            (both ? "<tr><th>メトリクス項目</th><th>分析ファイル1</th><th>分析ファイル2</th></tr>\r\n"
                  : "<tr><th>メトリクス項目</th><th>値</th></tr>\r\n");
        // In comparison mode the same value is expected in both columns, so a row only gains a
        // second cell.
        for (const auto& r : rows) {
            expected += std::string("<tr><td>") + r[0] + "</td><td align=\"right\">" + r[1];
            if (both) expected += std::string("</td><td align=\"right\">") + r[1];
            expected += "</td></tr>\r\n";
        }
        expected += kTail;
        EXPECT_EQ(ReadCp932(folder + name), expected) << (both ? "comparison" : "analysis");
        // The folder is kept for the second pass. A page left there would make the next one come
        // out as "Classes.Café(1).html".
        std::filesystem::remove(folder + name);
        // Rebuilds the fixture for the other mode. After the last pass SetUp has run once more,
        // which leaves a fixture for the TearDown that the test framework calls itself.
        TearDown();
        SetUp();
    }
}

TEST_F(MetricsPages, ProjectAndFunctionPagesAndTheirRows) {
    OpenCs(true);
    MakeViews();
    // The project page: "MetricsAll.html", 27 rows, overwritten each time.
    for (int pass = 0; pass < 2; ++pass) {
        // Has to be reset in each pass, because MakeHTML replaces the folder with the full path of
        // the page. Here the folder is part of the result, unlike the bare name that
        // ShowItemDetail gives.
        std::u16string text = Folder();
        ASSERT_TRUE(detail->MakeHTML(kDetailProject, nullptr, nullptr, text));
        EXPECT_EQ(Utf8(text), folder + "MetricsAll.html");
    }
    const std::string all = ReadCp932(folder + "MetricsAll.html");
    // Lines before the rows, one heading row, 27 metric rows and the tail: 41 line ends in all.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 10 + 1 + 27 + 3);
    EXPECT_NE(all.find("<div class=\"title_div\">プロジェクト全体</div>"), std::string::npos);
    EXPECT_NE(all.find("<tr><td>実行行数</td><td align=\"right\">37</td><td align=\"right\">38</td></tr>"),
              std::string::npos);
    // A method of build 1 only: "-" on the build-2 side.
    const std::string peek = Write(*classTree, ItemNamed(*classTree, "Classes.Model::Peek()"));
    // A colon cannot stand in a Windows file name, so each one becomes a dot: "::" turns into
    // "..".
    EXPECT_EQ(peek, "Classes.Model..Peek().html");
    const std::string page = ReadCp932(folder + peek);
    EXPECT_NE(page.find("<div class=\"title_div\">メソッド　Classes.Model::Peek()</div>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>実行行数</td><td align=\"right\">1</td><td align=\"right\">-</td></tr>"),
              std::string::npos);
    // A method page has 6 metric rows, which makes 20 lines.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 10 + 1 + 6 + 3);
    std::filesystem::remove(folder + "MetricsAll.html");
    std::filesystem::remove(folder + peek);
}

TEST_F(MetricsPages, PageNamesAreMadeUniqueCutAndFreeOfFileNameCharacters) {
    // Writes a page holding nothing but a title and returns the name it was given. All calls share
    // one folder, so the order of the checks matters: a repeated name meets the files of the
    // earlier calls.
    auto named = [&](int kind, const char16_t* name, std::uint64_t node = 0) {
        MetricsDetailContent c;
        c.kind = kind;
        c.name = name;
        c.nodeId = node;
        std::u16string text = Folder();
        EXPECT_TRUE(WriteMetricsDetailPage(c, text, nullptr));
        return Utf8(text);
    };
    // The first free name is taken: the plain one, then a counter from 1 in parentheses before the
    // extension.
    EXPECT_EQ(named(kDetailClass, u"A"), "A.html");
    EXPECT_EQ(named(kDetailClass, u"A"), "A(1).html");
    EXPECT_EQ(named(kDetailClass, u"A"), "A(2).html");
    EXPECT_EQ(named(kDetailClass, u"Box<T>"), "Box[T].html");
    EXPECT_EQ(named(kDetailFunctionLabel, u"L1"), "_label_L1.html");
    // The title's "関数" passes the term swap like every loaded text.
    EXPECT_NE(ReadCp932(folder + "_label_L1.html").find(">メソッド　L1</div>"), std::string::npos);
    // For sources and namespaces a backslash counts as a separator and simply becomes an
    // underscore, with no hash added.
    EXPECT_EQ(named(kDetailSource, u"src\\x.cs"), "src_x.cs.html");
    EXPECT_EQ(named(kDetailNamespace, u"n\\m"), "n_m.html");
    // Elsewhere a "\" is left to the component rule: replaced, hash added.
    EXPECT_EQ(named(kDetailClass, u"a\\b"), "a_b~299c2fb6.html");
    // The title is escaped, the file name made of the safe characters.
    EXPECT_NE(ReadCp932(folder + "Box[T].html").find(">クラス　Box&lt;T&gt;</div>"), std::string::npos);

    // The length cut: 210 characters of folder and name, then the node id.
    const std::u16string folder200(200, u'f');
    // 200 + 20 = 220 is over 210, so the name keeps 210 - 200 = 10 characters and the id follows
    // in lower-case hex. The id is added after the cut, so folder and name together come to 216.
    EXPECT_EQ(Utf8(LimitPageNameLength(folder200, u"abcdefghijklmnopqrst", 0x1f2e)), "abcdefghij(1f2e)");
    // 200 + 10 is exactly 210, which still fits, so neither cut nor id is applied.
    EXPECT_EQ(Utf8(LimitPageNameLength(folder200, u"abcdefghij", 0x1f2e)), "abcdefghij");
    // With node id 0 there is nothing to tell cut names apart, and the name stays whole although
    // it is over the limit.
    EXPECT_EQ(Utf8(LimitPageNameLength(folder200, u"abcdefghijklmnopqrst", 0)), "abcdefghijklmnopqrst");
    // A folder longer than the cut keeps the id, never a negative cut.
    EXPECT_EQ(Utf8(LimitPageNameLength(std::u16string(300, u'f'), u"abc", 0xab)), "(ab)");
}

TEST_F(MetricsPages, NamesAndValuesAreEscapedAndHrefsSurviveShiftJis) {
    struct Case {
        const char16_t* name;
        const char* href;
    };
    // Characters outside Shift_JIS become percent-escaped UTF-8 bytes, é giving C3 A9. A raw "%"
    // would read as the start of an escape and a raw "#" as a fragment, so both are escaped too,
    // while quotes and ampersands become entities. Katakana stays as it is, including ソ, whose
    // second Shift_JIS byte equals a backslash; only a real backslash turns into %5C.
    const Case cases[] = {
        {u"Classes.Model.html", "Classes.Model.html"},
        {u"Caf\u00e9.html", "Caf%C3%A9.html"},
        {u"100%.html", "100%25.html"},
        {u"C#.html", "C%23.html"},
        {u"a'b&c.html", "a&apos;b&amp;c.html"},
        {u"\u30e1\u30bd\u30c3\u30c9.html", "メソッド.html"},
        {u"x\\y.html", "x%5Cy.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8(MetricsHref(c.name)), c.href) << Utf8(c.name);

    // A member named <b> in a page's rows.
    MetricsDetailContent c;
    c.kind = kDetailFunction;
    c.name = u"f";
    tag_TreeDataMetricsDetail head;
    head.caption = 571;
    head.value1 = 1;
    c.rows.push_back(head);
    tag_TreeDataMetricsDetail member;
    member.format = kValueName;
    // With this format value1 carries a name id instead of a number, so the name must be
    // registered first; the page shows the text behind the id.
    member.value1 = std::int64_t(CZpProgram::GetOrAddNameId("<b>"));
    member.parent = 0;
    c.rows.push_back(member);
    std::u16string text = Folder();
    ASSERT_TRUE(WriteMetricsDetailPage(c, text, nullptr));
    const std::string page = ReadCp932(folder + Utf8(text));
    // The member row sets no caption, hence the empty first cell. The check after it makes sure
    // the raw tag appears nowhere else in the page.
    EXPECT_NE(page.find("<tr><td></td><td align=\"right\">&lt;b&gt;</td></tr>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST_F(MetricsPages, PageThatCannotBeCreatedIsAFailureNamingThePath) {
    MetricsDetailContent c;
    c.kind = kDetailClass;
    c.name = u"A";
    // The subfolder is not created beforehand, so opening the page file fails. The error must hold
    // the finished path, with the page name already added to the folder.
    std::u16string text = Folder() + u"missing/";
    std::string error;
    EXPECT_FALSE(WriteMetricsDetailPage(c, text, &error));
    EXPECT_NE(error.find("missing/A.html"), std::string::npos) << error;
}

// ---- the tree page ----

class MetricsTreePage : public MetricsPages {
protected:
    // One source a.cs: namespace N, class P with m1, class Q with m2, m3.
    void OpenSmallTree() {
        // One table reader means analysis mode with a single build.
        classtest::TableReader& t = *OpenTables(1)[0];
        ZpSymNode n = t.Class("N", ZK_NSP);
        ZpSymNode p = t.Make("N.P", ZK_CLS);
        ZpSymNode q = t.Make("N.Q<T>", ZK_CLS);
        // Both classes are entered as members of the namespace and also marked as nested, which
        // places them below N in the tree rather than beside it.
        for (const ZpSymNode& c : {p, q}) {
            t.members[n.m_Id].Add(c);
            t.nested.insert(c.m_Id);
        }
        t.Source(t.Member(p, "N.P::m1()", ZK_MTD), "/src/a.cs");
        t.Source(t.Member(q, "N.Q<T>::m2()", ZK_MTD), "/src/a.cs");
        t.Source(t.Member(q, "N.Q<T>::m3()", ZK_MTD), "/src/a.cs");
        t.Source(p, "/src/a.cs");
        t.Source(q, "/src/a.cs");
        // The tables are complete before the list is made and filled, and the views come last. The
        // comparison test below keeps the same order.
        MakeList();
        Fill();
        MakeViews();
    }
};

TEST_F(MetricsTreePage, FileTreePageOfASmallTree) {
    OpenSmallTree();
    MetricsReportContext context;
    // Returns 1 when the tree was written to its end and 0 when it was stopped. The call also
    // writes the detail page of the entries it links to.
    ASSERT_EQ(fileTree->MakeTreeHTML(Folder(), context), 1) << context.error;
    // Leaves out the closing item tag and the line end, since these differ between entries with
    // children and leaves, and between leaves themselves.
    auto entry = [](const char* id, const char* css, const char* page, const char* caption) {
        return std::string("<li><input type=\"checkbox\" id=\"") + id +
               "\" checked=\"checked\"/><label for=\"" + id + "\" class=\"" + css + "\"><a href=\"./" + page +
               "\" link=\"#000000\" vlink=\"#000000\" alink=\"#000000\">" + caption + "</a></label>";
    };
    // Compared as a whole, with tabs and empty lines. Entries with children are numbered in the
    // order they are reached, item-1 to item-4, while methods share the id "item-end". One name
    // appears in two forms: N.Q[T] in the link and N.Q&lt;T&gt; in the caption.
    const std::string expected =
        std::string(
            "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
            "<meta http-equiv=\"Content-type\" content=\"text/html; charset=Shift_JIS\">\r\n"
            "<link rel=\"stylesheet\" href=\"../css/tree_menu.css\" type=\"text/css\">\r\n"
            "<base target=\"main-frame\">\r\n<title>_Metrics_class_tree_</title>\r\n</head>\r\n<body>\r\n"
            "<div class=\"tree-list\">\r\n"
            "<ul><li><input type=\"checkbox\" id=\"item-root\" checked=\"checked\"/><label for=\"item-root\" "
            "class=\"proj\"><a href=\"./MetricsAll.html\">プロジェクト全体</a></label>\r\n"
            "<ul>\r\n") +
        "\t" + entry("item-1", "src_src", "a.cs.html", "/src/a.cs") + "\r\n\t<ul>\r\n" + "\t\t" +
        entry("item-2", "namespace", "N.html", "N") + "\r\n\t\t<ul>\r\n" + "\t\t\t" +
        entry("item-3", "class", "N.P.html", "N.P") + "\r\n\t\t\t<ul>\r\n" + "\t\t\t\t" +
        entry("item-end", "method", "N.P..m1().html", "N.P::m1()") + "\r\n\t\t\t\t</li>\r\n\t\t\t</ul>\r\n" +
        "\t\t\t" + entry("item-4", "class", "N.Q[T].html", "N.Q&lt;T&gt;") + "\r\n\t\t\t<ul>\r\n" +
        "\t\t\t\t" + entry("item-end", "method", "N.Q[T]..m2().html", "N.Q&lt;T&gt;::m2()") + "</li>\r\n" +
        "\t\t\t\t" + entry("item-end", "method", "N.Q[T]..m3().html", "N.Q&lt;T&gt;::m3()") + "</li>\r\n" +
        "\r\n\t\t\t</li>\r\n\t\t</ul>\r\n\t\t</li>\r\n\t</ul>\r\n\t</li>\r\n</ul>\r\n" +
        "</li></ul>\r\n</div>\r\n</body>\r\n</html>\r\n";
    EXPECT_EQ(ReadCp932(folder + "_file_tree.html"), expected);
    // Every linked page was written.
    for (const char* page :
         {"a.cs.html", "N.html", "N.P.html", "N.P..m1().html", "N.Q[T].html", "N.Q[T]..m2().html"})
        EXPECT_TRUE(std::filesystem::exists(folder + page)) << page;
}

TEST_F(MetricsTreePage, OnlyTheProjectItemOrAnEmptyControl) {
    OpenSmallTree();
    // Ends right after the project line, before the list of its children, so each check below can
    // add that list's opening or leave it out.
    const std::string head =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
        "<meta http-equiv=\"Content-type\" content=\"text/html; charset=Shift_JIS\">\r\n"
        "<link rel=\"stylesheet\" href=\"../css/tree_menu.css\" type=\"text/css\">\r\n"
        "<base target=\"main-frame\">\r\n<title>_Metrics_class_tree_</title>\r\n</head>\r\n<body>\r\n"
        "<div class=\"tree-list\">\r\n"
        "<ul><li><input type=\"checkbox\" id=\"item-root\" checked=\"checked\"/><label for=\"item-root\" "
        "class=\"proj\"><a href=\"./MetricsAll.html\">プロジェクト全体</a></label>\r\n";
    const std::string tail = "</li></ul>\r\n</div>\r\n</body>\r\n</html>\r\n";
    // A 47 without class rows: the source tree keeps its project item.
    std::any empty = ZEPNotify_MakeMetricsListParam{};
    fileTree->OnZEPNotify2(ZEP_NOTIFY_MAKE_METRICS_LIST, empty);
    classTree->OnZEPNotify2(ZEP_NOTIFY_MAKE_METRICS_LIST, empty);
    MetricsReportContext context;
    ASSERT_EQ(fileTree->MakeTreeHTML(Folder(), context), 1);
    EXPECT_EQ(ReadCp932(folder + "_file_tree.html"), head + "<ul>\r\n" + tail);
    // The class tree has no item left at all, so not even an empty child list is opened; the
    // project line is written regardless.
    ASSERT_EQ(classTree->MakeTreeHTML(Folder(), context), 1);
    EXPECT_EQ(ReadCp932(folder + "_class_tree.html"), head + tail);
    // A stop before the first entry: no entries, the tail still written.
    OpenSmallTree();
    // Asks for a stop at the very first query. The page must equal that of the empty tree,
    // although this tree has entries, and it replaces the earlier page because tree pages have a
    // fixed name.
    context.stopped = [] { return true; };
    EXPECT_EQ(fileTree->MakeTreeHTML(Folder(), context), 0);
    EXPECT_EQ(ReadCp932(folder + "_file_tree.html"), head + "<ul>\r\n" + tail);
}

// ---- CSV lists ----

TEST_F(MetricsTreePage, SelectedItemsListAndItsName) {
    OpenSmallTree();
    const std::string path = Utf8(ZPManager::Instance().Analysed().GetObjectPathText(true, false));
    EXPECT_EQ(Utf8(SelectedItemsListName(*fileTree)), "MetricsList__ProjectTotal");
    // The project item is the caret after the rebuild: its block alone.
    EXPECT_EQ(Utf8(MakeSelectedItemsList(*fileTree))
                  .substr(0, 200)
                  .rfind("\"シンボル:" + path +
                             "\"\r\n\r\n\"*** Metrics(プロジェクト全体) ***\"\r\n\"ソース数\",1\n",
                         0),
              0u);
    // Items of levels 0 to 3, the detail rows in the comma form.
    const HTREEITEM m1 = ItemNamed(*fileTree, "N.P::m1()");
    const HTREEITEM src = ItemNamed(*fileTree, "/src/a.cs");
    // With a source and a method selected together, the list is named after the source, cut down
    // to its last path part: "/src/a.cs" gives "a.cs".
    Select(fileTree->Control(), {src, m1});
    EXPECT_EQ(Utf8(SelectedItemsListName(*fileTree)), "MetricsList_a.cs");
    // Building the list runs each selected item through the shared detail view, so the call
    // changes what that view shows. Headings end in \r\n, the metric rows in a bare \n.
    const std::string list = Utf8(MakeSelectedItemsList(*fileTree));
    // Level 3: the parent's name stands in the source line.
    const std::string m1Block =
        "\r\n\"*** Metrics(メソッド単位) ***\"\r\n\"ソース:N.P\"\r\n\"メソッド　　:N.P::m1()\"\r\n"
        "\"メソッドサイズ(バイト)\",4\n";
    EXPECT_NE(list.find("\r\n\"*** Metrics(ソース単位) ***\"\r\n\"ソース:a.cs\"\r\n\"メソッド数\","),
              std::string::npos)
        << list;
    EXPECT_NE(list.find(m1Block), std::string::npos) << list;
    // The detail list shows the last item afterwards.
    EXPECT_EQ(detail->Content().kind, kDetailFunction);
}

// The file dialog of a list command: the name it offers, then answered with
// a name (or cancelled) in a folder.
void AnswerFileDialog(const QString& name, const QString& folder, QString* offered = nullptr) {
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<CListOutFileSelectDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        // Read before the field is overwritten below, as this is the only moment the suggested
        // name can be seen.
        if (offered) *offered = dialog->FileEdit()->text();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->FileEdit()->setText(name);
        dialog->FolderBox()->setEditText(folder);
        dialog->OnClickedOK();
    });
}

// The two list commands through their dialogs: the file holds what the list
// writers give, a cancelled dialog writes nothing, a file that cannot be
// made ends with 369 and an output line naming it.
TEST_F(MetricsTreePage, ListCommandsGoThroughTheirFileDialogs) {
    OpenSmallTree();
    const QString where = QString::fromStdString(folder);
    Select(fileTree->Control(), {ItemNamed(*fileTree, "/src/a.cs")});
    QString offered;
    AnswerFileDialog(QStringLiteral("sel.csv"), where, &offered);
    fileTree->FileOutSelectedItems();
    EXPECT_EQ(offered, QStringLiteral("MetricsList_a.cs.CSV"));
    // The selection is unchanged since the command ran, so making the list again gives the text
    // the file should hold.
    EXPECT_EQ(ReadCp932(folder + "sel.csv"), Utf8(MakeSelectedItemsList(*fileTree)));
    EXPECT_TRUE(questions.empty());

    AnswerFileDialog(QStringLiteral("all.csv"), where, &offered);
    fileTree->FileOutAllFunc();
    EXPECT_EQ(offered, QStringLiteral("MetricsList_AllMethod.CSV"));
    EXPECT_EQ(Utf8(fileTree->AllMethodPath()), folder + "all.csv");
    MetricsReportContext context;
    // Writes the same list without a dialog; equal bytes show that the command adds nothing of its
    // own to the file.
    ASSERT_EQ(WriteAllMethodList(*fileTree, Folder() + u"direct.csv", context), 0);
    EXPECT_EQ(ReadBytes(folder + "all.csv"), ReadBytes(folder + "direct.csv"));
    EXPECT_TRUE(questions.empty());

    // Cancelled: no file.
    AnswerFileDialog(QString(), where);
    fileTree->FileOutSelectedItems();
    AnswerFileDialog(QString(), where);
    fileTree->FileOutAllFunc();
    // The three files are sel.csv, all.csv and direct.csv, so neither cancelled command left one
    // behind.
    EXPECT_EQ(Files(folder).size(), 3u);

    // A folder where the file goes: 369, and the output view names the path.
    std::filesystem::create_directory(folder + "taken.csv");
    OutputLines output;
    for (int command = 0; command < 2; ++command) {
        // Cleared in each pass, so that the single message and the single output line are known to
        // come from this command.
        questions.clear();
        output.lines.clear();
        AnswerFileDialog(QStringLiteral("taken.csv"), where);
        if (command == 0) fileTree->FileOutSelectedItems();
        else fileTree->FileOutAllFunc();
        // Delivers events that are still queued before the output lines are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(questions, (std::vector<QString>{QStringLiteral("ファイル出力エラーが発生しました")})) << command;
        ASSERT_EQ(output.lines.size(), 1u) << command;
        EXPECT_TRUE(output.lines[0].second.contains(QStringLiteral("taken.csv"))) << command;
    }
}

TEST_F(MetricsTreePage, AllMethodListInComparisonMode) {
    std::vector<classtest::TableReader*> r = OpenTables(2);
    // Both builds hold the same class and differ in one method: Q::old() is only in the first,
    // Q::"new"() only in the second. The quotes in the name test the CSV quoting.
    for (std::size_t b = 0; b < 2; ++b) {
        classtest::TableReader& t = *r[b];
        ZpSymNode q = t.Class("Q");
        t.Source(q, "/src/a.cs");
        t.Source(t.Member(q, "Q::keep()", ZK_MTD), "/src/a.cs");
        t.Source(t.Member(q, b == 0 ? "Q::old()" : "Q::\"new\"()", ZK_MTD), "/src/a.cs");
        // One method under two sources: one line.
        ZpSymNode twice = t.Member(q, "Q::twice()", ZK_MTD);
        t.Source(twice, "/src/a.cs");
        t.Source(twice, "/src/b.cs");
    }
    MakeList();
    Fill();
    MakeViews();
    const std::string p1 = Utf8(ZPManager::Instance().Analysed().GetObjectPathText(true, false));
    const std::string p2 = Utf8(ZPManager::Instance().Comparison().GetObjectPathText(true, false));
    MetricsReportContext context;
    const std::u16string out = Folder() + u"all.csv";
    ASSERT_EQ(WriteAllMethodList(*fileTree, out, context), 0) << context.error;
    const std::string kind = Utf8(CZpProgram::ZpKindDisplayName(ZK_MTD));
    // Twelve values, six metrics with one column per build: a method size of 4 on both sides and
    // zero for the rest.
    const std::string v = ",4,4,0,0,0,0,0,0,0,0,0,0";
    // Rows come in name order, where the quote sorts before the letters, so Q::"new"() is first.
    // Quotes inside a name are doubled. A method found in one build only has an empty kind and "-"
    // for each value on the other side, so the columns stay aligned.
    EXPECT_EQ(ReadCp932(folder + "all.csv"),
              "\"分析ファイル1:" + p1 + "\"\r\n\"分析ファイル2:" + p2 + "\"\r\n\r\n" +
                  "\"メソッド名\",\"種別\",,\"メソッドサイズ(バイト)\",,\"実行行数\",,\"アセンブラ命令数\",,"
                  "\"呼び元数\",,\"呼び先数\",,\"関連数\"\r\n" +
                  "\"\",\"分析ファイル1\",\"分析ファイル2\",\"分析ファイル1\",\"分析ファイル2\","
                  "\"分析ファイル1\",\"分析ファイル2\","
                  "\"分析ファイル1\",\"分析ファイル2\",\"分析ファイル1\",\"分析ファイル2\",\"分析ファイル1\","
                  "\"分析ファイル2\","
                  "\"分析ファイル1\",\"分析ファイル2\"\r\n" +
                  "\"Q::\"\"new\"\"()\",,\"" + kind + "\",-,4,-,0,-,0,-,0,-,0,-,0\r\n" + "\"Q::keep()\",\"" +
                  kind + "\",\"" + kind + "\"" + v + "\r\n" + "\"Q::old()\",\"" + kind +
                  "\",,4,-,0,-,0,-,0,-,0,-,0,-\r\n" + "\"Q::twice()\",\"" + kind + "\",\"" + kind + "\"" + v +
                  "\r\n");
    // An unwritable path: failure with the path; a stop: a partial file.
    EXPECT_EQ(WriteAllMethodList(*fileTree, Folder() + u"none/all.csv", context), 3);
    EXPECT_NE(context.error.find("none/all.csv"), std::string::npos);
    int calls = 0;
    // The first three queries let the writer go on and the fourth stops it.
    context.stopped = [&] { return ++calls > 3; };
    EXPECT_EQ(WriteAllMethodList(*fileTree, Folder() + u"part.csv", context), 1);
    const std::string part = ReadCp932(folder + "part.csv");
    // The last heading column proves that the headings were written before the stop, and the
    // missing last row that the list was cut short.
    EXPECT_NE(part.find("関連数"), std::string::npos);
    EXPECT_EQ(part.find("twice"), std::string::npos);
}

}  // namespace
