// The stack-use report: the golden page, its rows, picture grid, builds,
// cancelling and an uncreatable file; then the page as chromium reads it.
#include "views/call_stack/stack_path_html.h"
#include "views/kits/reports/report_text.h"
#include "tests/support/golden.h"

#include "browser.h"
#include "platform/atomic_file.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An id that is not listed here gets an empty name from the lookup in ThreePaths. "g<int>" and
// "h&k" are listed because they only come out right if the page escapes names.
const std::map<std::uint64_t, QString> kNames = {
    {1, "main"}, {2, "f"}, {3, "g<int>"}, {4, "h&k"}, {5, "r"}, {6, "s"}};

// Three paths of the two chain builds, names with "<" and "&".
void ThreePaths(call_stack_path_html& writer) {
    writer.nameOf = [](std::uint64_t id) { return kNames.count(id) ? kNames.at(id) : QString(); };
    writer.comparison = true;
    writer.objectPath1 = "/fixtures/chains/thumb/v1/chains.elf";
    writer.objectPath2 = "/fixtures/chains/thumb/v2/chains.elf";
    writer.imageRows = 1;
    writer.imageColumns = 2;
    // Each path is its stack use in bytes, then the ids from the root down. The first one visits
    // id 2 twice, so it must print as main→f→g<int>→f with the repeat kept.
    writer.paths = {{96, {1, 2, 3, 2}}, {72, {1, 4, 5}}, {40, {1, 6}}};
}

class StackUseReport : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/stack_use_report_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ThreePaths(writer);
        // Replaces the plain second path with one holding "&", "<" and ">", so the golden page
        // covers these characters in a file path as well as in function names.
        writer.objectPath2 = "/fixtures/chains/thumb/v2/a&b<c>.elf";
    }
    void TearDown() override {
        // remove_all needs write and search permission on the folder to delete what is inside it.
        chmod(dir_.c_str(), 0700);
        fs::remove_all(dir_);
    }
    // Writes the report and returns the raw bytes of the file. A result other than the wanted one
    // is recorded without stopping, and the file is read back even after a cancelled run, which
    // lets tests inspect a partial page.
    std::string Page(bool full = false, const CancelCheck& cancelled = {}, ReportResult want = ReportResult::Done) {
        std::string error;
        EXPECT_EQ(writer.WriteReport(dir_, cancelled, full, error), want) << error;
        return platform::ReadFileWhole(dir_ / (full ? "ReportStackUseFull.html" : "ReportStackUsePart.html"));
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    fs::path dir_;
    call_stack_path_html writer;
};

TEST_F(StackUseReport, GoldenPartReport) {
    const std::string bytes = Page();
    // Looks at every LF and stops at the first one without a CR before it. The p > 0 test keeps
    // the index valid when the page starts with an LF.
    for (size_t p = bytes.find('\n'); p != std::string::npos; p = bytes.find('\n', p + 1))
        ASSERT_TRUE(p > 0 && bytes[p - 1] == '\r') << "a line end without CR at " << p;
    const auto golden = fs::path(QUARRIN_TEST_DATA) / "data" / "ReportStackUsePart.html";
    ExpectGolden(bytes, golden);
}

TEST_F(StackUseReport, RowsNumbersAndLineBreaks) {
    // The only row takes the first number; several count from 1.
    writer.firstNumber = 7;
    // With a single path, firstNumber 7 gives row number 7 + 1 = 8.
    writer.paths = {{10, {1}}};
    EXPECT_NE(Page().find("<tr><td>8</td><td>10</td><td>1</td><td>main</td></tr>"), std::string::npos);
    // firstNumber is still 7 here, yet three paths must be numbered 1 to 3.
    writer.paths = {{10, {1}}, {9, {2}}, {8, {6}}};
    const std::string three = Page();
    EXPECT_NE(three.find("<tr><td>1</td><td>10</td>"), std::string::npos);
    EXPECT_NE(three.find("<tr><td>3</td><td>8</td>"), std::string::npos);
    // The addend changes the count only.
    writer.nodeCountAddend = -1;
    // Two nodes plus the addend -1 print as 1, while the path cell still names both.
    EXPECT_EQ(writer.FormatRow(0, {5, {1, 2}}), QStringLiteral("<tr><td>1</td><td>5</td><td>1</td><td>main→f</td></tr>"));
    // Long paths break past 120 characters, the next line starting with the arrow.
    writer.nameOf = [](std::uint64_t id) { return QString(50, QChar(u'a' + int(id))); };
    // Five names of 50 characters. Two names joined by an arrow take 101, still within 120, so a
    // third is added and gives 152; the break comes before the fourth.
    const QString row = writer.FormatRow(0, {1, {0, 1, 2, 3, 4}});
    // Section 0 is the text before the first "<td>", so section 4 starts at the fourth cell, the
    // path; the second call cuts it at its closing tag.
    const QString cell = row.section(QStringLiteral("<td>"), 4).section(QStringLiteral("</td>"), 0, 0);
    const QStringList lines = cell.split(QStringLiteral("<br>"));
    ASSERT_EQ(lines.size(), 2) << cell.toStdString();
    EXPECT_EQ(lines[0].size(), 50 + 2 * 51);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("→"))) << cell.toStdString();
    EXPECT_EQ(writer.FormatRow(0, {1, {0, 1}}).count(QStringLiteral("<br>")), 0);
}

TEST_F(StackUseReport, PicturesAndBuilds) {
    struct Case {
        const char* what;
        bool comparison, noImages;
        int rows, columns;
        int paragraphs, captions, imageLines;
        const char* width;
    } cases[] = {
        {"two builds, 2x3 tiles", true, false, 2, 3, 2, 1, 2, "width=\"33%\""},
        {"one build", false, false, 1, 1, 1, 1, 1, "width=\"100%\""},
        {"image rows 0", true, false, 0, 2, 2, 1, 0, nullptr},
        {"no images", true, true, 2, 2, 2, 0, 0, nullptr},
    };
    // One writer serves all cases, so each pass sets all four options and leaves nothing over from
    // the case before.
    for (const Case& c : cases) {
        writer.comparison = c.comparison;
        writer.noImages = c.noImages;
        writer.imageRows = c.rows;
        writer.imageColumns = c.columns;
        const std::string page = Page();
        EXPECT_EQ(Count(page, "<p>"), c.paragraphs) << c.what;
        // The page has one more heading of this form besides the graph captions, hence the + 1.
        // Zero image rows still keep the caption; noImages drops it.
        EXPECT_EQ(Count(page, "<hr><h4>"), c.captions + 1) << c.what;
        // Only the last picture of a grid row is followed by a break, so this counts rows and not
        // pictures: 2 for the 2x3 grid.
        EXPECT_EQ(Count(page, "%\"></a><br>"), c.imageLines) << c.what;
        if (c.width) EXPECT_NE(page.find(c.width), std::string::npos) << c.what;
    }
    // The full report's title and caption.
    writer.noImages = false;
    const std::string full = Page(true);
    EXPECT_NE(full.find("<hr><h4>\x91\x53\x91\xcc"), std::string::npos);  // 全体 in CP932
    EXPECT_TRUE(fs::exists(dir_ / "ReportStackUseFull.html"));
}

// A search stopped at its bound says so above the table, escaped; a finished
// one adds nothing (the golden page above).
TEST_F(StackUseReport, TheSearchNoteStandsAboveTheTable) {
    StackSearchOutcome stopped;
    stopped.complete = false;
    stopped.linkBudget = 8000000;
    stopped.upperBound = 19404;
    stopped.longestAcyclic = 7736;
    stopped.largestFound = 8488;
    // The added characters must come out as &lt;&amp;&gt;, which shows that the writer escapes the
    // note when it writes the page.
    writer.searchNote = StackSearchNote(stopped) + QStringLiteral(" <&>");
    const std::string page = Page(true);
    // The page is CP932: the line as the report writes any line.
    std::string line;
    {
        std::FILE* f = std::tmpfile();
        ASSERT_TRUE(ReportOutputW2S(f, u"<p><b>探索は上限（8,000,000 リンク）で打ち切りました。最大のパスが含まれていない可能性が"
                                       u"あります（見つかった最大 8,488 バイト、後退辺を除いた最長パス 7,736 バイト、どのパスも "
                                       u"19,404 バイト以下）。 &lt;&amp;&gt;</b></p>"));
        // A stream opened for update must be repositioned between writing and reading.
        std::rewind(f);
        // c is an int so that EOF stays distinct from a 0xFF byte.
        for (int c; (c = std::fgetc(f)) != EOF;) line += char(c);
        std::fclose(f);
    }
    const auto note = page.find(line);
    ASSERT_NE(note, std::string::npos) << page;
    EXPECT_LT(note, page.find("<table"));
    EXPECT_TRUE(StackSearchNote(StackSearchOutcome()).isEmpty());
}

TEST_F(StackUseReport, CancelledWhereTheNextPieceStarts) {
    auto cancelled = [] { return true; };
    // With image rows: the file ends after the graph caption.
    std::string page = Page(false, cancelled, ReportResult::Cancelled);
    // A cancelled page still ends with a whole line.
    EXPECT_EQ(page.substr(page.size() - 2), "\r\n");
    EXPECT_EQ(page.find("png"), std::string::npos);
    EXPECT_NE(page.find("<hr><h4>"), std::string::npos);
    EXPECT_EQ(page.find("<table"), std::string::npos);
    // Without images, after the header row.
    writer.noImages = true;
    page = Page(false, cancelled, ReportResult::Cancelled);
    // "</tr>\r\n" is 7 bytes, so a last match at size - 7 means that the page ends right there.
    EXPECT_EQ(page.rfind("</tr>\r\n"), page.size() - 7);
    EXPECT_EQ(page.find("<td>"), std::string::npos);
    // No image row and no path: nothing to stop at.
    writer.imageRows = 0;
    writer.noImages = false;
    writer.paths.clear();
    // The check would still say yes, but it is asked only before an image row or a path, so the
    // report runs to its end and returns Done.
    page = Page(false, cancelled, ReportResult::Done);
    EXPECT_NE(page.find("</body></html>\r\n"), std::string::npos);
}

TEST_F(StackUseReport, FileThatCannotBeMade) {
    // The page's name is taken by a folder.
    fs::create_directory(dir_ / "ReportStackUsePart.html");
    std::string error;
    EXPECT_EQ(writer.WriteReport(dir_, {}, false, error), ReportResult::Failed);
    EXPECT_NE(error.find((dir_ / "ReportStackUsePart.html").string()), std::string::npos) << error;
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

TEST(StackUseReportBrowser, ChromiumShowsTheTableAndPictures) {
    const auto folder = ReportOutputFolder("stack_use_report");
    for (int c = 0; c < 2; ++c) {
        QImage tile(64, 32, QImage::Format_RGB32);
        tile.fill(c ? QColor(200, 220, 255) : QColor(255, 230, 200));
        // The names must match the picture links in the page: row 0, columns 0 and 1, for the 1x2
        // grid set by ThreePaths.
        ASSERT_TRUE(tile.save(QString::fromStdString((folder / ("Quarrin_Report_0_" + std::to_string(c) + ".png")).string())));
    }
    call_stack_path_html writer;
    ThreePaths(writer);
    std::string error;
    ASSERT_EQ(writer.WriteReport(folder, {}, false, error), ReportResult::Done) << error;
    const auto page = folder / "ReportStackUsePart.html";
    const std::string dom = ChromiumDom(page);
    ASSERT_FALSE(dom.empty());
    EXPECT_NE(dom.find("<head><meta charset=\"Shift_JIS\">"), std::string::npos);
    // The raw string needs its own delimiter because the image pattern itself contains )".
    const std::regex table("<table"), row("<tr>"), image(R"re(<img border="0" src="([^"]+)")re");
    EXPECT_EQ(std::distance(std::sregex_iterator(dom.begin(), dom.end(), table), std::sregex_iterator()), 1);
    // Three paths and the header row make 4.
    EXPECT_EQ(std::distance(std::sregex_iterator(dom.begin(), dom.end(), row), std::sregex_iterator()), 4);
    // The Japanese headings match only if the browser decoded the page's bytes with the declared
    // charset.
    EXPECT_NE(dom.find("<th>No.</th><th>消費量(byte)</th>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<th>パス</th>"), std::string::npos);
    // The browser escapes text again when it writes out the DOM, so &lt;int&gt; here means the
    // name was read as text and not as a tag.
    EXPECT_NE(dom.find("<td>main→f→g&lt;int&gt;→f</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td>main→h&amp;k→r</td>"), std::string::npos);
    int images = 0;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), image); it != std::sregex_iterator(); ++it, ++images)
        EXPECT_TRUE(fs::exists(folder / std::string((*it)[1]))) << (*it)[1];
    // Without this count, a page with no pictures would pass the loop above unnoticed.
    EXPECT_EQ(images, 2);
    const auto shot = folder / "ReportStackUsePart.png";
    ChromiumScreenshot(page, shot);
    QImage picture(QString::fromStdString(shot.string()));
    // QImage is null when the screenshot is missing or cannot be decoded.
    ASSERT_FALSE(picture.isNull());
}

}  // namespace
