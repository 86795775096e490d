/*
 * Checks the difference drawing of a viewer engine by feeding it hand-written answers and
 * measuring what it paints. The fixture joins three parts: a host that supplies a widget and
 * scroll bars, the engine under test, and a pane whose tables stand in for a real comparison. A
 * test loads text through a temporary file first, then fills the tables for the rows it cares
 * about, and finally draws into an image or rebuilds the rows. The pane reads its row text back
 * from the engine, so both sides work on the same loaded lines.
 */
#include "views/viewers/textview/mviewer_diff.h"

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

// A pane given as tables.
class TablePane : public DiffPaneQueries {
public:
    // Rows missing from these tables count as undifferenced: kind 0, no segments, no comments, no
    // macros. A test therefore sets up only the rows it draws.
    Switches switches;
    std::map<int, int> kinds;
    std::map<int, std::vector<WordDiffSegment>> runs;
    std::map<int, std::vector<CommentRange>> comments;
    std::map<int, std::vector<WordRange>> words;  // an entry, possibly empty
    std::map<int, std::vector<std::u16string>> macros;
    std::set<int> functionRows, current;
    std::vector<unsigned char> kindBytes;
    int fillers = 0;
    // Must be set before a text length or word runs are asked for, since calling an empty
    // std::function throws.
    std::function<std::u16string(int)> textOf;

    Switches DiffSwitches() const override { return switches; }
    int GetLineKind(int row) const override { return kinds.count(row) ? kinds.at(row) : 0; }
    int GetLineTextLength(int row) const override { return int(textOf(row).size()); }
    // Fills the row text even when the row has no segments, and returns the segment count, so 0
    // means no runs.
    int GetWordDiffRuns(int row, std::vector<WordDiffSegment>& s, std::u16string& text) const override {
        s = runs.count(row) ? runs.at(row) : std::vector<WordDiffSegment>{};
        text = textOf(row);
        return int(s.size());
    }
    bool IsInCurrentDifference(int row) const override { return current.count(row) != 0; }
    std::vector<CommentRange> FindCommentRanges(int row) const override {
        return comments.count(row) ? comments.at(row) : std::vector<CommentRange>{};
    }
    // False means the row has no entry, while true with an empty list means it has one without
    // ranges. The cover test depends on telling these two apart.
    bool FindWordRanges(int row, std::vector<WordRange>& r) const override {
        if (!words.count(row)) return false;
        r = words.at(row);
        return true;
    }
    std::vector<std::u16string> FindMacroTexts(int row) const override {
        return macros.count(row) ? macros.at(row) : std::vector<std::u16string>{};
    }
    bool IsFunctionRow(int row) const override { return functionRows.count(row) != 0; }
    int GetFillerCount() const override { return fillers; }
    const std::vector<unsigned char>& KindBytes() const override { return kindBytes; }
};

class Host : public ViewerHost {
public:
    explicit Host(ProgCtrl* c) : ctrl(c) { widget.resize(800, 300); }
    QWidget* HostWidget() override { return &widget; }
    QRect ClientRect() const override { return widget.rect(); }
    QScrollBar* VScroll() override { return &vbar; }
    QScrollBar* HScroll() override { return &hbar; }
    ProgCtrl* Controller() override { return ctrl; }
    std::string CurrentTag() override { return {}; }
    std::string DocumentTag() override { return {}; }
    QWidget widget;
    QScrollBar vbar, hbar;
    ProgCtrl* ctrl;
};

// The host is declared before the engine and so is destroyed after it, which keeps the widget
// alive for as long as the engine exists.
class DiffEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown deletes whole.
        dir = fs::path(::testing::TempDir()) / ("diffengine-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        host = std::make_unique<Host>(&ctrl);
        engine.SetFont(host.get(), CMViewWin::Instance().font, 4);
        engine.SetPane(&pane);
        CHeaderEnv header;
        header.labelWidth = 100;
        engine.CreateHeader(host.get(), header, 1);
        // Looks the row up at call time, so the text follows each later Load or RemakeLines
        // instead of being a copy from set-up.
        pane.textOf = [this](int row) {
            std::string t;
            engine.TextWindow()->GetLineText(row, t);
            return QString::fromStdString(t).toStdU16String();
        };
    }
    void TearDown() override { fs::remove_all(dir); }
    void Load(const std::string& text, bool tabsKept = true) {
        const std::string file = (dir / "p.c").string();
        // The temporary stream is closed at the end of this statement, so the text is fully on
        // disk before the engine reads it. Binary mode keeps the line ends as given.
        std::ofstream(file, std::ios::binary) << text;
        engine.UpdateFileAndData(file, 1, -1, true, tabsKept);
    }
    // Draws one row and answers its covers as (x - x0, width) in advances.
    std::vector<std::pair<double, double>> Covers(int row) {
        // The image only gives the painter a device; the result comes from the rectangles the
        // engine recorded.
        QImage image(800, 40, QImage::Format_RGB32);
        QPainter p(&image);
        engine.DrawLineDiff(p, 10, 0, 700, 20, row);
        // Dividing by the width of one character turns pixels into columns, and rounding absorbs
        // the whole-pixel rectangles. A cover starting at 10 + 8a comes out as 8. This holds for a
        // fixed-pitch font.
        const double a = QFontMetricsF(engine.Font()).horizontalAdvance(QLatin1Char('a'));
        std::vector<std::pair<double, double>> out;
        for (const QRect& r : engine.LastCovers())
            out.emplace_back(std::round((r.x() - 10) / a), std::round(r.width() / a));
        return out;
    }
    fs::path dir;
    ProgCtrl ctrl{"~tempasm1.tmp", "/tmp/~tempasm1"};
    std::unique_ptr<Host> host;
    CMViewerDiff engine;
    TablePane pane;
};

TEST(DiffColours, GradientEnds) {
    // Each colour byte drops by 0x1F: 0xCC96FF gives CC-1F=AD, 96-1F=77, FF-1F=E0. The last case
    // pins that a byte wraps instead of stopping at zero: 00-1F becomes E1.
    const struct {
        std::uint32_t top, bottom;
    } cases[] = {{0xCC96FF, 0xAD77E0}, {0xDECCFF, 0xBFADE0}, {0xF0F0F0, 0xD1D1D1}, {0xFEFEFE, 0xDFDFDF},
                 {0x00FF00, 0xE1E0E1}};
    for (const auto& c : cases) EXPECT_EQ(GradientBottom(c.top), c.bottom) << std::hex << c.top;
}

TEST_F(DiffEngine, RowBackgroundsByKind) {
    Load("a\nb\nc\nd\n");
    CFileItem* t = engine.TextWindow();
    // Kind 4 has its own pair of colours, depending on whether the row is in the current
    // difference. Kind 0 stays white even when it is.
    const struct {
        int diffKind;
        bool current;
        std::uint32_t colour;
    } cases[] = {{3, true, 0xCC96FF}, {1, false, 0xDECCFF}, {4, true, 0xF0F0F0}, {4, false, 0xFEFEFE}, {0, true, 0xFFFFFF}};
    for (const auto& c : cases) {
        // Writes the kind straight into the loaded row, so the cases need no rebuild between them.
        const_cast<CLineItem*>(t->GetLineRecord(0))->diffKind = c.diffKind;
        pane.current = c.current ? std::set<int>{0} : std::set<int>{};
        QImage image(800, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        EXPECT_EQ(engine.LineBackColor(p, 0, 20, 0), 1);
        p.end();
        EXPECT_EQ(engine.LastBackground(), c.colour);
        // The gradient runs from the colour at the top edge to its bottom colour.
        auto near = [](QColor got, std::uint32_t want) {
            // Red is the low byte and blue the high one, so 0xCC96FF means red FF, green 96, blue
            // CC. The margin of 3 allows for the gradient already having moved slightly at an edge
            // pixel.
            return std::abs(got.red() - int(want & 0xFF)) <= 3 && std::abs(got.green() - int((want >> 8) & 0xFF)) <= 3 &&
                   std::abs(got.blue() - int(want >> 16)) <= 3;
        };
        EXPECT_TRUE(near(image.pixelColor(400, 0), c.colour)) << std::hex << c.colour;
        // White is painted flat, so its bottom edge is expected to equal its top.
        const std::uint32_t bottom = c.colour == 0xFFFFFF ? c.colour : GradientBottom(c.colour);
        EXPECT_TRUE(near(image.pixelColor(400, 19), bottom)) << std::hex << c.colour;
        EXPECT_TRUE(image.pixelColor(50, 10) == Qt::black);  // only the source column
    }
}

TEST_F(DiffEngine, CoversOfDifferingParts) {
    Load("int a = b;\nint f(int x)\n// note xx\n\tx\ty\nA B\n");
    pane.switches = {true, true, true, true, true};
    for (int r = 0; r < 5; ++r) pane.kinds[r] = 2;
    // The second segment starts at column 8 of the ten characters "int a = b;" and runs to the
    // end, giving a cover at 8 that is 2 wide.
    const std::vector<WordDiffSegment> tail = {{0, 0, 0}, {8, 1, 1}};
    pane.runs[0] = tail;
    EXPECT_EQ(Covers(0), (std::vector<std::pair<double, double>>{{8, 2}}));
    // An empty word-range entry, or no entry on a function row: no covers.
    pane.words[0] = {};
    EXPECT_TRUE(Covers(0).empty());
    pane.runs[1] = {{0, 0, 0}, {4, 1, 1}};
    pane.functionRows = {1};
    EXPECT_TRUE(Covers(1).empty());
    pane.functionRows.clear();
    EXPECT_EQ(Covers(1).size(), 1u);
    // A difference inside an in-function comment, the comment switch off.
    pane.switches.comments = false;
    pane.runs[2] = {{0, 0, 0}, {8, 1, 1}};
    pane.comments[2] = {{0, 0, false}};
    EXPECT_TRUE(Covers(2).empty());
    // With the comment range gone the cover returns although the switch is still off, so the
    // reported range decides, not the slashes in the text.
    pane.comments[2] = {};
    EXPECT_EQ(Covers(2).size(), 1u);
    pane.switches.comments = true;
    // After a second tab: tab stops from the row start.
    pane.runs[3] = {{0, 0, 0}, {3, 1, 1}};
    EXPECT_EQ(Covers(3), (std::vector<std::pair<double, double>>{{8, 1}}));
    // Macro texts at their own positions.
    pane.kinds[4] = 0;
    pane.macros[4] = {u"A", u"B"};
    EXPECT_EQ(Covers(4), (std::vector<std::pair<double, double>>{{0, 1}, {2, 1}}));
}

TEST_F(DiffEngine, FillerRowsAndTheTextFile) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "l" + std::to_string(i) + " ; c\n";
    Load(text, false);
    pane.fillers = 3;
    // One byte per final row: ten text lines plus three fillers make 13, and the 4s put the
    // fillers at rows 5 to 7. The filler count has to agree with them.
    pane.kindBytes = {0, 0, 0, 0, 0, 4, 4, 4, 0, 0, 0, 0, 0};
    // The fillers were set after loading, so the rows must be rebuilt before they show up.
    ASSERT_TRUE(engine.RemakeLines());
    CFileItem* t = engine.TextWindow();
    ASSERT_EQ(t->GetLineCount(), 13);
    for (int r : {5, 6, 7}) EXPECT_EQ(t->GetLineRecord(r)->diffKind, 4) << r;
    std::string line;
    // Row 8 is the first after the fillers and holds the sixth loaded line, 8 - 3 = 5.
    t->GetLineText(8, line);
    EXPECT_EQ(line, "l5 ; c");
    const std::string out = (dir / "out_Src").string();
    ASSERT_TRUE(engine.MakeTmpFile(out, 3, ";"));
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Text from the ";" on is cut while the blank before it stays, and lines end in CR LF: "l0 ;
    // c" becomes "l0 " plus the line end.
    EXPECT_EQ(bytes.substr(0, 12), "l0 \r\nl1 \r\nl2");
    // Filler rows are written as lines too, so the file has 13 line ends rather than 10.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 13);
    // Never through a link at the path.
    const std::string target = (dir / "target").string();
    std::ofstream(target) << "keep";
    const std::string link = (dir / "link_Dst").string();
    fs::create_symlink(target, link);
    EXPECT_FALSE(engine.MakeTmpFile(link, 1, nullptr));
    std::ifstream kept(target);
    std::string k;
    kept >> k;
    // The refusal alone is not enough; the target's content must also be untouched.
    EXPECT_EQ(k, "keep");
}

}  // namespace
