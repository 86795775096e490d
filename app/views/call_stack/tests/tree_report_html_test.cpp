/*
 * Checks the HTML tree report line by line: titles, pictures, summary, list rows and path tables,
 * and what is left after a cancelled or failed write. A test fills the fixture's page_, then
 * Lines() writes it to a fresh temporary folder, checks the answer and returns the file as UTF-8
 * lines for Count() and Index() to search. page_ keeps its values between calls, so later steps of
 * a test build on flags set earlier. Summary rows, tree prefixes, kind labels and declaration
 * texts are also checked by direct calls that need no file.
 */
#include "views/call_stack/tree_report_html.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Red sits in the low byte, so focus, 0x00D7FF, is expected on the page as #FFD700. The row tests
// compare against these exact values.
TreeColours HtmlColours() {
    TreeColours c;
    c.normal = 0x000000;
    c.changed = 0x0000FF;
    c.added = 0x00FF00;
    c.deleted = 0xFF0000;
    c.focus = 0x00D7FF;
    return c;
}

// Both builds get the same source, and no colour, change text or mark is set, which makes this the
// plain row that tests vary.
ReportRow HtmlRow(const char* name, const char* kind = "Method") {
    ReportRow r;
    r.name = QString::fromUtf8(name);
    r.kindLabel = kind;
    r.source1 = "3:/chains/b.c";
    r.source2 = "3:/chains/b.c";
    return r;
}

class TreeReportHtml : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/tree_report_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        page_.colours = HtmlColours();
        page_.objectPath1 = "/p/v1/chains.elf";
        page_.objectPath2 = "/p/v2/chains.elf";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The page as UTF-8 lines, and what WriteTreeReportFile answered.
    std::vector<std::string> Lines(ReportResult want = ReportResult::Done, CancelCheck cancel = [] { return false; }) {
        std::string error;
        EXPECT_EQ(WriteTreeReportFile(dir_, page_, cancel, error), want) << error;
        const std::string bytes =
            platform::ReadFileWhole(dir_ / (page_.full ? "ReportFull.html" : "ReportPart.html"));
        EXPECT_EQ(bytes.find('\n') == std::string::npos || bytes.find("\r\n") != std::string::npos, true);
        std::vector<std::string> lines;
        // The file is in code page 932, while the expected texts in the tests are UTF-8, so the
        // bytes are converted before anything is compared.
        const std::string text = platform::ToUtf8(bytes, platform::Encoding::Cp932);
        // The step is at the end of the body: at moves past the CR LF just found. A last line
        // without one is reported and ends the loop, since npos can't serve as a position. An
        // empty file gives no lines.
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "a line without CR LF";
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    // Counts occurrences, not lines, so two pictures on one line make 2. The search resumes one
    // character after a hit, which means overlapping hits count too.
    static size_t Count(const std::vector<std::string>& lines, const std::string& part) {
        size_t n = 0;
        for (const auto& l : lines)
            for (size_t p = l.find(part); p != std::string::npos; p = l.find(part, p + 1)) ++n;
        return n;
    }
    // Gives the first line holding the text, or -1. Callers that use the result as an index must
    // rule out -1 first.
    static int Index(const std::vector<std::string>& lines, const std::string& part) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(part) != std::string::npos) return static_cast<int>(i);
        return -1;
    }

    std::filesystem::path dir_;
    TreeReportPage page_;
};

TEST_F(TreeReportHtml, SkeletonPicturesAndCancel) {
    page_.list = {HtmlRow("main"), HtmlRow("f")};
    // images is rows times columns, or 0 with noPictures. width is the share of one column in
    // whole percent: three columns give 100 / 3 = 33. A null width skips that check.
    struct Case {
        int rows, columns;
        bool noPictures;
        size_t images;
        const char* width;
    };
    const Case cases[] = {{0, 1, false, 0, nullptr}, {2, 3, false, 6, "width=\"33%\""}, {1, 1, false, 1, "width=\"100%\""},
                          {2, 2, true, 0, nullptr}};
    for (const Case& c : cases) {
        page_.imageRows = c.rows;
        page_.imageColumns = c.columns;
        page_.noPictures = c.noPictures;
        const auto lines = Lines();
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[0], "<html><head><meta charset=\"Shift_JIS\"><style type=\"text/css\">");
        EXPECT_EQ(lines[3], "<body><h2 align=\"center\">メソッドコール分析レポート</h2><hr>");
        EXPECT_EQ(Count(lines, "<img "), c.images);
        // The graph heading depends on noPictures alone: the first case has no picture rows and
        // still expects it once.
        EXPECT_EQ(Count(lines, "<hr><h4>影響グラフ</h4>"), c.noPictures ? 0u : 1u);
        if (c.width) EXPECT_EQ(Count(lines, c.width), c.images);
        EXPECT_EQ(lines.back(), "</body></html>");
    }

    // A cancel before the summary: the page ends after the pictures.
    page_.imageRows = 1;
    page_.noPictures = false;
    // The callback says stop at its first call, yet a picture line is the last one: pictures are
    // written without being held back by the cancel, and no closing tags follow it.
    auto lines = Lines(ReportResult::Cancelled, [] { return true; });
    EXPECT_NE(lines.back().find("Quarrin_Report_0_0.png"), std::string::npos) << lines.back();
    EXPECT_EQ(Index(lines, "メトリクス"), -1);
    // A cancel at the second list row: one row written.
    int asked = 0;
    page_.summary = {{"a", "1"}};
    // The callback answers no three times and yes from the fourth call on, which falls between the
    // rows main and f. The 3 depends on how often the writer asks before that point, so it must
    // follow if that changes, for instance with more summary rows.
    lines = Lines(ReportResult::Cancelled, [&] { return ++asked > 3; });
    EXPECT_EQ(Count(lines, ">main</td>"), 1u);
    EXPECT_EQ(Count(lines, ">f</td>"), 0u);
}

TEST_F(TreeReportHtml, TitlesAndBuildPaths) {
    page_.comparison = true;
    page_.searchTitle = true;
    page_.objectPath1 = "/p/a<b>/chains.elf";
    auto lines = Lines();
    EXPECT_EQ(lines[3], "<body><h2 align=\"center\">メソッドコール分析レポート(呼出し関係検索)</h2><hr>");
    EXPECT_EQ(lines[4], "<p>分析ファイル1：/p/a&lt;b&gt;/chains.elf</p>");
    EXPECT_EQ(lines[5], "<p>分析ファイル2：/p/v2/chains.elf</p>");
    // searchTitle is still true here, so this also shows that the title of the full report wins
    // over the search title.
    page_.full = true;
    page_.comparison = false;
    lines = Lines();
    EXPECT_EQ(lines[3], "<body><h2 align=\"center\">メソッドコール分析レポート（全体）</h2><hr>");
    EXPECT_EQ(Index(lines, "分析ファイル2"), -1);
    // Title at 3, a single build path at 4, so the graph heading lands at 5; a second path line
    // would push it to 6.
    EXPECT_EQ(Index(lines, "<hr><h4>全体コールグラフ</h4>"), 5);
}

TEST_F(TreeReportHtml, RowCells) {
    page_.comparison = true;
    // This row covers the check mark, the memo and the focus colour. Its kind cell gets focus as
    // background and the inverse as text: #FFD700 turns into #0028FF, as FF - D7 = 28. The other
    // coloured cells keep the row's own colour.
    ReportRow shownChanged = HtmlRow("g");
    shownChanged.shown = true;
    shownChanged.changeText = "変更";
    shownChanged.colour = page_.colours.changed;
    shownChanged.mark = ReviewMark{1, true, "a<b & \"c\""};
    // No colour is set on this row; impactLost alone makes its text #0000FF, the page's deleted
    // colour.
    ReportRow lost = HtmlRow("x<y>", "<raw>");
    lost.impactText = "影響消滅";
    lost.impactLost = true;
    // A row without a colour gets no font tags at all, and its recursive text goes into the cell
    // between kind and name.
    ReportRow plain = HtmlRow("main");
    plain.recursive = "Rc";
    page_.list = {shownChanged, lost, plain};
    // A path row has ten cells against nine in a list row, because level and access take the place
    // of the recursive cell. The indent stands directly before the name. The highlight colours the
    // whole row with a value that isn't among page_.colours.
    ReportRow path = HtmlRow("s", "Field");
    path.highlighted = true;
    path.level = "1";
    path.access = "W";
    path.indent = "　┗";
    page_.pathTables = {{351, {path}}};
    const auto lines = Lines();
    const std::string header =
        "<tr><th colspan=\"4\">フィールド名／メソッド名</th><th>追加/変更/削除</th><th>影響変化</th>"
        "<th>分析ファイル1 ソース</th><th>分析ファイル2 ソース</th><th>メモ</th></tr>";
    EXPECT_GE(Index(lines, header), 0) << lines[Index(lines, "<tr><th colspan")];
    const std::pair<const char*, const char*> cases[] = {
        {">g<",
         "<tr><td>v</td><td bgcolor=\"#FFD700\"><font color=\"#0028FF\">*Method</td>"
         "<td><font color=\"#FF0000\"></td><td><font color=\"#FF0000\">g</td>"
         "<td><font color=\"#FF0000\">変更</td><td><font color=\"#FF0000\"></td>"
         "<td><font color=\"#FF0000\">3:/chains/b.c</td><td><font color=\"#FF0000\">3:/chains/b.c</td>"
         "<td>a&lt;b &amp; &quot;c&quot;</td></tr>"},
        {"x&lt;y&gt;",
         "<tr><td> </td><td><font color=\"#0000FF\"><raw></td><td><font color=\"#0000FF\"></td>"
         "<td><font color=\"#0000FF\">x&lt;y&gt;</td><td><font color=\"#0000FF\"></td>"
         "<td><font color=\"#0000FF\">影響消滅</td><td><font color=\"#0000FF\">3:/chains/b.c</td>"
         "<td><font color=\"#0000FF\">3:/chains/b.c</td><td></td></tr>"},
        {">main<",
         "<tr><td> </td><td>Method</td><td>Rc</td><td>main</td><td></td><td></td><td>3:/chains/b.c</td>"
         "<td>3:/chains/b.c</td><td></td></tr>"},
        {"┗s</td>",
         "<tr bgcolor=\"#0078D7\"><td> </td><td>Field</td><td>1</td><td>W</td><td>　┗s</td><td></td><td></td>"
         "<td>3:/chains/b.c</td><td>3:/chains/b.c</td><td></td></tr>"},
    };
    // Whole lines are compared, so a changed cell order, an extra tag or a lost blank in the check
    // cell fails here.
    for (const auto& [find, want] : cases) {
        const int i = Index(lines, find);
        ASSERT_GE(i, 0) << find;
        EXPECT_EQ(lines[i], want);
    }
    EXPECT_EQ(Index(lines, "<hr><h4>呼び先パス</h4>") + 3, Index(lines, "┗s</td>"));
}

TEST_F(TreeReportHtml, SummaryRows) {
    // Pairs hold build 1, then build 2. The method row of a part report divides record 3 by record
    // 13: 5/8 = 62.50% for build 1 and 3/4 = 75.00% for build 2. A comparison puts build 2 first
    // and build 1 in brackets; a full report shows just record 13, 8 or 4.
    CountPair records[22] = {};
    records[3] = {5, 3};
    records[13] = {8, 4};
    records[11] = {1, 2};
    records[21] = {6, 7};
    struct Case {
        bool full, comparison;
        size_t rows;
        const char* first;
    };
    const Case cases[] = {{false, false, 5, "5/8(62.50%)"},
                          {false, true, 7, "3/4(75.00%) [5/8(62.50%)]"},
                          {true, false, 6, "8"},
                          {true, true, 7, "4　[8]"}};
    for (const Case& c : cases) {
        const auto rows = c.full ? FullSummary(c.comparison, records) : PartSummary(c.comparison, records);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows[0].first, "メソッド数");
        EXPECT_EQ(rows[0].second, QString::fromUtf8(c.first));
        // A part report of a single build has no row for undetected methods, so the field count
        // moves up to index 2.
        EXPECT_EQ(rows[2].first, !c.full && !c.comparison ? "フィールド数" : "　関連未検出メソッド数");
    }
    EXPECT_EQ(PartSummary(true, records)[3].second, "2");  // impact-lost: the bare build-2 count
    EXPECT_EQ(FullSummary(true, records)[3].first, "削除メソッド数");
    // Taken from record 21, {6, 7}: the build 2 value without build 1 in brackets.
    EXPECT_EQ(FullSummary(true, records)[3].second, "7");
    page_.summary = PartSummary(true, records);
    const auto lines = Lines();
    EXPECT_GE(Index(lines, "<tr><td>メソッド数</td><td>3/4(75.00%) [5/8(62.50%)]</td></tr>"), 0);
}

TEST_F(TreeReportHtml, TreeDrawingKindLabelsAndSources) {
    EXPECT_EQ(TreeFormPrefix({}, true), "┣");
    // The flags stand for the outer levels, where true draws a bar and false a full-width blank.
    // The last argument picks the branch: ┣ when a sibling follows, ┗ for the last one.
    EXPECT_EQ(TreeFormPrefix({}, false), "┗");
    EXPECT_EQ(TreeFormPrefix({true, false}, false), "┃　┗");
    EXPECT_EQ(TreeFormPrefix({false, true}, true), "　┃┣");

    // The element flag turns kind 11 from Mem into Elm but leaves 19 a Field. A kind without a
    // label gives an empty text.
    const std::tuple<unsigned, bool, const char*> kinds[] = {
        {14, false, "Method"}, {66, true, "Method"}, {19, false, "Field"}, {69, false, "Field"},
        {33, false, "Field"},  {19, true, "Field"},  {11, true, "Elm"},    {11, false, "Mem"},
        {12, false, "Mem"},    {10, false, "BClass"}, {57, false, "Func"},  {70, false, "Property"},
        {71, false, "Event"},  {1, false, ""},
    };
    for (auto [kind, element, want] : kinds) EXPECT_EQ(ReportKindLabel(kind, element), want) << kind;

    EXPECT_EQ(JoinDeclarations({{12, "/s/a.c"}, {30, "/s/a.h"}}), "12:/s/a.c / 30:/s/a.h");
    EXPECT_EQ(JoinDeclarations({}), "");
}

TEST_F(TreeReportHtml, AFileThatCannotBeMadeFails) {
    std::string error;
    // The parent folder doesn't exist and the writer doesn't create it, so opening the file fails.
    // The error has to name the full path.
    const auto folder = dir_ / "missing" / "T";
    EXPECT_EQ(WriteTreeReportFile(folder, page_, [] { return false; }, error), ReportResult::Failed);
    EXPECT_NE(error.find((folder / "ReportPart.html").string()), std::string::npos) << error;
    // The page made ahead fails the same way, naming the same file.
    error.clear();
    page_.full = true;
    EXPECT_FALSE(WriteTreeReportBytes(folder, true, TreeReportDocumentBytes(page_), error));
    EXPECT_NE(error.find((folder / "ReportFull.html").string()), std::string::npos) << error;
}

// The page can be written straight to its file or first built in memory and stored later. Both
// ways must give the same bytes, here for 200, 3 and 0 rows, with and without pictures.
TEST_F(TreeReportHtml, APageMadeAheadIsThePageWrittenInPlace) {
    ReportRow wide = HtmlRow("関数<b>&");  // text the code page and the escapes change
    wide.changeText = "変更";
    wide.shown = true;
    struct Case {
        bool full, comparison, noPictures;
        int rows;
    };
    const Case cases[] = {{true, false, false, 200}, {false, true, false, 3}, {true, true, true, 0}};
    for (const Case& c : cases) {
        page_.full = c.full;
        page_.comparison = c.comparison;
        page_.noPictures = c.noPictures;
        page_.imageRows = 2;
        page_.imageColumns = 3;
        page_.summary = {{"a", "1"}, {"b", "2"}};
        page_.list.assign(static_cast<std::size_t>(c.rows), wide);
        const auto path = dir_ / (c.full ? "ReportFull.html" : "ReportPart.html");
        std::string error;
        ASSERT_EQ(WriteTreeReportFile(dir_, page_, [] { return false; }, error), ReportResult::Done) << error;
        const std::string inPlace = platform::ReadFileWhole(path);
        // Without this, the second read could find the first file and pass even if
        // WriteTreeReportBytes wrote nothing.
        std::filesystem::remove(path);
        const std::string ahead = TreeReportDocumentBytes(page_);
        ASSERT_TRUE(WriteTreeReportBytes(dir_, c.full, ahead, error)) << error;
        EXPECT_EQ(platform::ReadFileWhole(path), inPlace) << "full " << c.full << ", rows " << c.rows;
        EXPECT_EQ(ahead, inPlace);
    }
}

}  // namespace
