/*
 * Drives the metrics view through its notifications until it has written an HTML report, then
 * opens the pages in Chromium and checks what the browser made of them. Both tests start from
 * WriteReport(), which leaves the view in the fixture and hands back the folder. One test reads
 * the pages' DOM and passes it to Targets() to follow the links; the other takes screenshots and
 * counts pixels by colour.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QUrl>
#include <regex>

#include "metrics_fixture.h"
#include "views/call_stack/tests/browser.h"
#include "views/metrics/metrics_base_view.h"

namespace {

using namespace metricstest;

class MetricsReportBrowser : public MetricsTest {
protected:
    // The view is destroyed while the base fixture is still set up. Left to the member's own
    // destruction, it would outlive MetricsTest::TearDown().
    void TearDown() override {
        window.reset();
        MetricsTest::TearDown();
    }
    std::filesystem::path WriteReport() {
        OpenCs(true);
        window = std::make_unique<metrics_base_view>();
        window->resize(1000, 600);
        window->OnActivateFrame();
        std::any rows = RowsPayload();
        // The rows go in before the report is requested below, so the view has a list to report
        // on.
        window->OnZEPNotify(ZEP_NOTIFY_MAKE_METRICS_LIST, rows);
        // A folder per test: ctest runs the two side by side.
        const std::filesystem::path folder =
            ReportOutputFolder(std::string("metrics_report_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Pages left by an earlier run go first; otherwise a page that is no longer written would
        // still be found and pass.
        std::filesystem::remove_all(folder);
        std::any request = QString::fromStdString(folder.string());
        window->OnZEPNotify(ZEP_NOTIFY_METRICS_REPORT, request);
        EXPECT_TRUE(questions.empty());
        return folder;
    }
    // Every href and src of the page's DOM, resolved against the page as a
    // file URL, names an existing file. The targets, for further checks.
    static std::vector<std::filesystem::path> Targets(const std::filesystem::path& page,
                                                      const std::string& dom) {
        std::vector<std::filesystem::path> out;
        // The raw string needs its own delimiter "re", since the pattern itself holds a
        // parenthesis followed by a quote, which would end a plain one.
        const std::regex link(R"re((?:href|src)="([^"]*)")re");
        const QUrl base = QUrl::fromLocalFile(QString::fromStdString(page.string()));
        for (auto it = std::sregex_iterator(dom.begin(), dom.end(), link); it != std::sregex_iterator();
             ++it) {
            // The DOM holds the attribute as decoded; "&amp;" stands for "&".
            QString value = QString::fromStdString((*it)[1]);
            value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            const QUrl target = base.resolved(QUrl(value));
            // toLocalFile() drops a fragment and decodes percent escapes, so "a.html#x" is checked
            // as "a.html". A URL that is not a file gives an empty path and fails the check.
            const std::filesystem::path file = target.toLocalFile().toStdString();
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << value.toStdString() << " from " << page;
            out.push_back(file);
        }
        return out;
    }
    std::unique_ptr<metrics_base_view> window;
};

TEST_F(MetricsReportBrowser, PagesDecodeAndEveryLinkResolves) {
    const std::filesystem::path folder = WriteReport();
    const std::filesystem::path pages = folder / "pages";

    const std::string all = ChromiumDom(pages / "MetricsAll.html");
    EXPECT_NE(all.find("プロジェクト全体"), std::string::npos);
    EXPECT_NE(all.find("<th>メトリクス項目</th><th>分析ファイル1</th><th>分析ファイル2</th>"),
              std::string::npos);
    EXPECT_NE(all.find("<td>実行行数</td><td align=\"right\">37</td><td align=\"right\">38</td>"),
              std::string::npos);
    const std::regex row("<tr><td>");
    // Only rows that open with a td are counted; a heading row that opens with a th is not among
    // the 27.
    EXPECT_EQ(std::distance(std::sregex_iterator(all.begin(), all.end(), row), std::sregex_iterator()), 27);
    EXPECT_EQ(Targets(pages / "MetricsAll.html", all).size(), 1u);  // the style sheet

    bool sawCafe = false;
    // Counted over both tree pages together, as is the sighting of the Café page.
    std::size_t links = 0;
    for (const char* tree : {"_class_tree.html", "_file_tree.html"}) {
        const std::string dom = ChromiumDom(pages / tree);
        EXPECT_NE(dom.find("プロジェクト全体"), std::string::npos) << tree;
        for (const std::filesystem::path& target : Targets(pages / tree, dom)) {
            ++links;
            if (target.filename() == "Classes.Café.html") sawCafe = true;
        }
    }
    EXPECT_TRUE(sawCafe);
    EXPECT_GT(links, 60u);

    const std::string cafe = ChromiumDom(pages / "Classes.Café.html");
    EXPECT_NE(cafe.find("<td>メソッド数</td><td align=\"right\">2</td><td align=\"right\">2</td>"),
              std::string::npos);
    // The result is dropped on purpose: the existence checks run inside Targets().
    Targets(pages / "Classes.Café.html", cafe);

    const std::string menu = ChromiumDom(pages / "_mainMenu.html");
    EXPECT_NE(menu.find(">クラス</a>"), std::string::npos);
    EXPECT_NE(menu.find(">ソース</a>"), std::string::npos);
    Targets(pages / "_mainMenu.html", menu);
    Targets(folder / "Quarrin_Metrics.html", ChromiumDom(folder / "Quarrin_Metrics.html"));
}

TEST_F(MetricsReportBrowser, FramesetAndClassPageAsDrawn) {
    const std::filesystem::path folder = WriteReport();
    const std::filesystem::path out = ReportOutputFolder("metrics_report_shots");
    const std::filesystem::path frames = out / "Quarrin_Metrics.png";
    ChromiumScreenshot(folder / "Quarrin_Metrics.html", frames);
    QImage shot(QString::fromStdString(frames.string()));
    ASSERT_FALSE(shot.isNull());
    // Counts dark pixels in an area clipped to the image. QRect's bottom() and right() are
    // inclusive, so a height of 50 from 0 covers rows 0 to 49.
    auto dark = [&](const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom() && y < shot.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 120) ++n;
        return n;
    };
    // The title strip (55 pixels) and the menu frame (30 %) hold text.
    EXPECT_GT(dark(QRect(0, 0, shot.width(), 50)), 30);
    EXPECT_GT(dark(QRect(0, 120, shot.width() * 3 / 10 - 10, 400)), 200);

    const std::filesystem::path page = out / "Classes.Cafe.png";
    ChromiumScreenshot(folder / "pages" / "Classes.Café.html", page);
    QImage table(QString::fromStdString(page.string()));
    ASSERT_FALSE(table.isNull());
    // The header row on #ffc, every second row on #eee.
    int cream = 0, grey = 0;
    // One pixel per row in the middle column, so both counts are heights in pixels. The colours
    // must match exactly; text or a border crossing that column counts for neither.
    for (int y = 0; y < std::min(table.height(), 600); ++y) {
        const QRgb p = table.pixel(table.width() / 2, y);
        if (p == qRgb(0xff, 0xff, 0xcc)) ++cream;
        if (p == qRgb(0xee, 0xee, 0xee)) ++grey;
    }
    EXPECT_GT(cream, 10);
    EXPECT_GT(grey, 60);
}

}  // namespace
