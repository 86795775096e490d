#include "views/viewers/textview/mviewer_diff.h"

#include "views/viewers/comparison/diff_comparison.h"
#include "views/viewers/comparison/diff_pane.h"

#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/text_window.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// Two real panes of one comparison; the tests draw the left one.
class DiffEngine : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("diffengine-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        holder.resize(800, 300);
        left = new CDiffView(cmp, 0, &vbar, &holder);
        right = new CDiffView(cmp, 1, &vbar, &holder);
        left->other = right;
        right->other = left;
        left->resize(800, 300);
        for (CDiffView* p : {left, right}) p->currentHunk = [this] { return current; };
    }
    void TearDown() override { fs::remove_all(dir); }
    CMViewerDiff& engine() { return left->Viewer(); }
    // Both texts; the rows are those of the hunks (none: all equal).
    void Load(const std::string& text1, const std::string& text2, std::vector<DiffLines> hunks = {},
              bool tabsKept = true) {
        const std::string texts[2] = {text1, text2};
        CDiffView* panes[2] = {left, right};
        for (int s = 0; s < 2; ++s) {
            const std::string file = (dir / (s ? "q.c" : "p.c")).string();
            std::ofstream(file, std::ios::binary) << texts[s];
            panes[s]->Viewer().UpdateFileAndData(file, 1, -1, true, tabsKept);
            CHeaderEnv header;
            header.labelWidth = 100;
            panes[s]->Viewer().CreateHeader(panes[s], header, 1);
            cmp.side[s].lineCount = panes[s]->Viewer().TextWindow()->GetLineCount();
        }
        cmp.hunks.assign(hunks.begin(), hunks.end());
        cmp.ResetDiffMarks();
    }
    // Draws one row and answers its covers as (x - x0, width) in advances.
    std::vector<std::pair<double, double>> Covers(int row) {
        QImage image(800, 40, QImage::Format_RGB32);
        QPainter p(&image);
        engine().DrawLineDiff(p, 10, 0, 700, 20, row);
        const double a = QFontMetricsF(engine().Font()).horizontalAdvance(QLatin1Char('a'));
        std::vector<std::pair<double, double>> out;
        for (const QRect& r : engine().LastCovers())
            out.emplace_back(std::round((r.x() - 10) / a), std::round(r.width() / a));
        return out;
    }
    fs::path dir;
    QWidget holder;
    QScrollBar vbar;
    DiffComparison cmp;
    CDiffView* left = nullptr;
    CDiffView* right = nullptr;
    int current = -1;
};

TEST(DiffColours, GradientEnds) {
    const struct {
        std::uint32_t top, bottom;
    } cases[] = {{0xCC96FF, 0xAD77E0}, {0xDECCFF, 0xBFADE0}, {0xF0F0F0, 0xD1D1D1}, {0xFEFEFE, 0xDFDFDF},
                 {0x00FF00, 0xE1E0E1}};
    for (const auto& c : cases) EXPECT_EQ(GradientBottom(c.top), c.bottom) << std::hex << c.top;
}

TEST_F(DiffEngine, RowBackgroundsByKind) {
    Load("a\nb\nc\nd\n", "x\nb\nc\nd\n", {DiffLines("1c1")});
    CFileItem* t = engine().TextWindow();
    const struct {
        int diffKind;
        bool current;
        std::uint32_t colour;
    } cases[] = {{3, true, 0xCC96FF}, {1, false, 0xDECCFF}, {4, true, 0xF0F0F0}, {4, false, 0xFEFEFE}, {0, true, 0xFFFFFF}};
    for (const auto& c : cases) {
        const_cast<CLineItem*>(t->GetLineRecord(0))->diffKind = c.diffKind;
        current = c.current ? 0 : -1;
        QImage image(800, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        EXPECT_EQ(engine().LineBackColor(p, 0, 20, 0), 1);
        p.end();
        EXPECT_EQ(engine().LastBackground(), c.colour);
        // The gradient runs from the colour at the top edge to its bottom colour.
        auto near = [](QColor got, std::uint32_t want) {
            return std::abs(got.red() - int(want & 0xFF)) <= 3 && std::abs(got.green() - int((want >> 8) & 0xFF)) <= 3 &&
                   std::abs(got.blue() - int(want >> 16)) <= 3;
        };
        EXPECT_TRUE(near(image.pixelColor(400, 0), c.colour)) << std::hex << c.colour;
        const std::uint32_t bottom = c.colour == 0xFFFFFF ? c.colour : GradientBottom(c.colour);
        EXPECT_TRUE(near(image.pixelColor(400, 19), bottom)) << std::hex << c.colour;
        EXPECT_TRUE(image.pixelColor(50, 10) == Qt::black);  // only the source column
    }
}

TEST_F(DiffEngine, CoversOfDifferingParts) {
    Load("int a = b;\nint f(int x)\n// note xx\n\tx\ty\nA B\n", "int a = cd\nint g(int x)\n// note yy\n\tx\tz\nA B\n",
         {DiffLines("1,5c1,5")});
    cmp.switches = {true, true, true, true, true};
    // The word comparison of the two rows: "b" against "cd", ";" against nothing.
    EXPECT_EQ(Covers(0), (std::vector<std::pair<double, double>>{{8, 1}, {9, 1}}));
    // An empty word-range entry, or no entry on a function row: no covers.
    cmp.side[0].wordRanges[0] = {};
    EXPECT_TRUE(Covers(0).empty());
    AnalyzedFunctionRecord f;
    cmp.side[0].functionRows[1] = &f;
    EXPECT_TRUE(Covers(1).empty());
    cmp.side[0].functionRows.clear();
    EXPECT_EQ(Covers(1), (std::vector<std::pair<double, double>>{{4, 1}}));
    // A difference inside an in-function comment, the comment switch off.
    cmp.switches.comments = false;
    cmp.side[0].commentRanges[2] = {{0, 0, false}};
    EXPECT_TRUE(Covers(2).empty());
    cmp.side[0].commentRanges[2] = {};
    EXPECT_EQ(Covers(2).size(), 1u);
    cmp.switches.comments = true;
    // After a second tab: tab stops from the row start.
    EXPECT_EQ(Covers(3), (std::vector<std::pair<double, double>>{{8, 1}}));
    // Macro texts at their own positions.
    cmp.side[0].rows.SetKind(4, 0);
    cmp.side[0].macroNotes[4] = {u"A", u"B"};
    EXPECT_EQ(Covers(4), (std::vector<std::pair<double, double>>{{0, 1}, {2, 1}}));
}

TEST_F(DiffEngine, FillerRowsAndTheTextFile) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "l" + std::to_string(i) + " ; c\n";
    // Three lines added after line 5 of the other side: three fillers there.
    Load(text, text + "a\nb\nc\n", {DiffLines("5a6,8")}, false);
    ASSERT_EQ(cmp.side[0].rows.FillerCount(), 3);
    ASSERT_TRUE(engine().RemakeLines());
    CFileItem* t = engine().TextWindow();
    ASSERT_EQ(t->GetLineCount(), 13);
    for (int r : {5, 6, 7}) EXPECT_EQ(t->GetLineRecord(r)->diffKind, 4) << r;
    std::string line;
    t->GetLineText(8, line);
    EXPECT_EQ(line, "l5 ; c");
    const std::string out = (dir / "out_Src").string();
    ASSERT_TRUE(engine().MakeTmpFile(out, 3, ";"));
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.substr(0, 12), "l0 \r\nl1 \r\nl2");
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 13);
    // Never through a link at the path.
    const std::string target = (dir / "target").string();
    std::ofstream(target) << "keep";
    const std::string link = (dir / "link_Dst").string();
    fs::create_symlink(target, link);
    EXPECT_FALSE(engine().MakeTmpFile(link, 1, nullptr));
    std::ifstream kept(target);
    std::string k;
    kept >> k;
    EXPECT_EQ(k, "keep");
}

}  // namespace
