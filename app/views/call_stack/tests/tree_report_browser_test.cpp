// The tree report as a browser shows it: Debian's chromium reads the page
// and its DOM is checked, a screenshot is kept in the test output.
#include "views/call_stack/tree_report_html.h"

#include "browser.h"
#include "platform/atomic_file.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <unistd.h>

namespace {

// The folder is shared by the tiles, the page and the screenshot, so the page finds its pictures
// next to itself.
std::filesystem::path BrowserOutputFolder() { return ReportOutputFolder("tree_report"); }

// One source text fills the cells of both builds. Members not set here, such as shown, colour and
// mark, keep their defaults, so a caller adds what makes its row special.
ReportRow BrowserRow(const char* name, const char* kind, const char* source) {
    ReportRow r;
    r.name = QString::fromUtf8(name);
    r.kindLabel = kind;
    r.source1 = source;
    r.source2 = source;
    return r;
}

// A part report of the two chain builds, as the view hands it over.
TreeReportPage ChainsPage() {
    TreeReportPage page;
    page.comparison = true;
    page.objectPath1 = "/fixtures/chains/thumb/v1/chains.elf";
    page.objectPath2 = "/fixtures/chains/thumb/v2/chains.elf";
    // One row of two pictures. The test saves one tile for each column of row 0 and expects two
    // distinct image names, so these counts and its tile loop must change together.
    page.imageRows = 1;
    page.imageColumns = 2;
    // Colours keep red in the low byte and blue in the high one: changed, 0x0000FF, has to reach
    // the page as #FF0000, and deleted, 0xFF0000, as #0000FF.
    page.colours.changed = 0x0000FF;
    page.colours.added = 0x00FF00;
    page.colours.deleted = 0xFF0000;
    page.colours.focus = 0x00D7FF;
    CountPair records[22] = {};
    records[3] = {5, 5};
    records[13] = {5, 5};
    page.summary = PartSummary(true, records);
    ReportRow g = BrowserRow("g", "Method", "3:/chains/b.c");
    g.shown = true;
    g.changeText = "変更";
    g.colour = page.colours.changed;
    // The angle brackets here and in the row x<y> show whether text is escaped: an unescaped <y>
    // would turn up in the DOM as an element.
    g.mark = ReviewMark{1, true, "見直し <済>"};
    ReportRow k = BrowserRow("k", "Method", "3:/chains/c.c");
    k.changeText = "追加";
    k.colour = page.colours.added;
    ReportRow h = BrowserRow("h", "Method", "3:/chains/d.c");
    h.changeText = "削除";
    h.colour = page.colours.deleted;
    page.list = {BrowserRow("f", "Method", "9:/chains/a.c"), g, h, k, BrowserRow("x<y>", "Field", "3:/chains/a.c")};
    ReportRow s = BrowserRow("s", "Field", "3:/chains/a.c");
    s.level = "0";
    s.access = "W";
    ReportRow c = BrowserRow("c", "Mem", "3:/chains/chains.h");
    c.level = "1";
    c.access = "W";
    c.indent = "┗";
    page.pathTables = {{351, {s, c}}};
    return page;
}

TEST(TreeReportBrowser, ChromiumShowsTheJapanesePageItsTablesAndPictures) {
    const auto folder = BrowserOutputFolder();
    // The page refers to its pictures by file name, so the tiles must be in the folder before
    // Chromium loads it.
    for (int c = 0; c < 2; ++c) {
        QImage tile(64, 32, QImage::Format_RGB32);
        tile.fill(c ? QColor(200, 220, 255) : QColor(255, 230, 200));
        ASSERT_TRUE(tile.save(QString::fromStdString((folder / ("Quarrin_Report_0_" + std::to_string(c) + ".png")).string())));
    }
    std::string error;
    ASSERT_EQ(WriteTreeReportFile(folder, ChainsPage(), [] { return false; }, error), ReportResult::Done) << error;
    const auto page = folder / "ReportPart.html";

    // The DOM comes after decoding and parsing, so the Japanese literals match only if Chromium
    // read the bytes in the charset they were written in.
    const std::string dom = ChromiumDom(page);
    ASSERT_FALSE(dom.empty());
    EXPECT_NE(dom.find("<h2 align=\"center\">メソッドコール分析レポート</h2>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("分析ファイル2：/fixtures/chains/thumb/v2/chains.elf"), std::string::npos);
    // A row may carry attributes such as bgcolor, hence the two forms for <tr. The three tables
    // are the summary, the list and the single path table.
    const std::regex table("<table"), row("<tr>|<tr "), image(R"re(<img border="0" src="([^"]+)")re");
    EXPECT_EQ(std::distance(std::sregex_iterator(dom.begin(), dom.end(), table), std::sregex_iterator()), 3);
    // Summary header and 7 rows, list header and 5 rows, path header and 2 rows.
    EXPECT_EQ(std::distance(std::sregex_iterator(dom.begin(), dom.end(), row), std::sregex_iterator()), 8 + 6 + 3);
    EXPECT_NE(dom.find("<td>　関連未検出メソッド数</td>"), std::string::npos);
    // "<" in a name and a memo is text, not markup.
    EXPECT_NE(dom.find("<td>x&lt;y&gt;</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("見直し &lt;済&gt;"), std::string::npos);
    EXPECT_EQ(dom.find("<y>"), std::string::npos);
    // The writer leaves its font tags open; the closing tags seen here are added by the HTML
    // parser when the cell ends.
    EXPECT_NE(dom.find("<font color=\"#FF0000\">変更</font>"), std::string::npos);
    EXPECT_NE(dom.find("<font color=\"#00FF00\">追加</font>"), std::string::npos);
    EXPECT_NE(dom.find("<font color=\"#0000FF\">削除</font>"), std::string::npos);
    // A set, so a picture named twice counts once and two different files are needed to reach 2.
    std::set<std::string> images;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), image); it != std::sregex_iterator(); ++it) {
        const std::string src = (*it)[1];
        EXPECT_TRUE(std::regex_match(src, std::regex(R"(Quarrin_Report_\d+_\d+\.png)"))) << src;
        EXPECT_TRUE(std::filesystem::exists(folder / src)) << src;
        images.insert(src);
    }
    EXPECT_EQ(images.size(), 2u);

    // The page names its charset as the head's first element.
    EXPECT_NE(dom.find("<head><meta charset=\"Shift_JIS\">"), std::string::npos);

    const auto shot = folder / "ReportPart.png";
    ChromiumScreenshot(page, shot);
    QImage picture(QString::fromStdString(shot.string()));
    // QImage stays null when the file is missing or can't be decoded, so this also catches a
    // screenshot that was never made.
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 1200);
}

}  // namespace
