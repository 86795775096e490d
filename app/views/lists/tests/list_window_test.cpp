// The window of the common list: panes, columns, images, the summary pane,
// the splitter, the layout and the cell texts, drawn offscreen and looked at.
#include "list_fixture.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <thread>

#include "controls/splitters.h"
#include "controls/treelist/treelist_pair.h"

using namespace listtest;
using namespace treelist;

namespace {

class Window : public ListTest {
protected:
    int Columns(CTreeListCtrl& pane) { return int(pane.Send(TLM_GETCOLUMNCOUNT)); }
    QString Header(CTreeListCtrl& pane, int column) {
        char16_t buffer[128] = {};
        LVCOLUMNW lv;
        lv.mask = LVCF_TEXT;
        lv.pszText = buffer;
        lv.cchTextMax = 127;
        pane.Send(TLM_GETCOLUMN, WPARAM(column), &lv);
        return QString::fromUtf16(buffer);
    }
    int ImageWidth(CTreeListCtrl& pane) {
        const HIMAGELIST list = HIMAGELIST(pane.Send(TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
        const std::vector<QPixmap>* images = pane.Widget()->ImageList(list);
        return images && !images->empty() ? images->front().width() : 0;
    }
    QRect RowRect(CTreeListCtrl& pane, HTREEITEM item) {
        RECT r;
        r.left = std::int32_t(item);  // the item travels in the rectangle
        pane.Send(TVM_GETITEMRECT, 0, &r);
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // Pixels of exactly this colour inside the rectangle of the picture.
    static int CountColour(const QImage& image, const QRect& area, QRgb colour) {
        int n = 0;
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
        return n;
    }
    // Left and right end of the pixels of a colour in the area, -1 when none.
    // With `tinted`, also the edge pixels the text's smoothing mixes with white.
    static std::pair<int, int> ColourSpan(const QImage& image, const QRect& area, QRgb colour, bool tinted = false) {
        auto near = [&](QRgb p) {
            if (!tinted) return (p & 0xFFFFFF) == (colour & 0xFFFFFF);
            // On white, a partly covered pixel lies on the line from white to the colour.
            const int dr = 255 - qRed(p), dg = 255 - qGreen(p), db = 255 - qBlue(p);
            const int cr = 255 - qRed(colour), cg = 255 - qGreen(colour), cb = 255 - qBlue(colour);
            if (dr + dg + db < 120) return false;
            const double t = double(dr + dg + db) / double(cr + cg + cb);
            return std::abs(dr - t * cr) < 40 && std::abs(dg - t * cg) < 40 && std::abs(db - t * cb) < 40;
        };
        int lo = -1, hi = -1;
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
                if (near(image.pixel(x, y))) {
                    if (lo < 0 || x < lo) lo = x;
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }
    QImage Paint(TestListView& v) {
        v.show();
        QApplication::processEvents();
        v.grab();  // the first paint asks for the cell texts
        QApplication::processEvents();
        return v.grab().toImage();
    }
    // The pane's picture in view coordinates (the viewport lies below the header).
    QPoint ViewportOrigin(CTreeListCtrl& pane) {
        return pane.Widget()->viewport()->mapTo(view.get(), QPoint(0, 0));
    }
};

TEST_F(Window, ComparisonPicture) {
    OpenPair();
    TestListView& v = Make(900, 420);
    v.CollectItems();
    ASSERT_TRUE(RowNamed("moved", 4));
    // moved() is excluded from the graphs: the exclusion list holds its name id.
    DeleteNodeList& list = TheDeleteNodeList();
    list.applied = true;
    list.FindOrAdd(RowNamed("moved", 4)->node1->nameId).flag = 1;
    v.RebuildList();
    v.OnSummaryCheck(true);
    const QImage picture = Paint(v);
    ASSERT_TRUE(picture.save(OutputFolder() + "/list_compare.png"));

    // File-name rows.
    CTreeListCtrl& left = v.LeftPane();
    CTreeListCtrl& right = v.RightPane();
    EXPECT_EQ(QString::fromStdU16String(left.Core()->DisplayText(std::uint32_t(left.GetChildItem(TVI_ROOT)), 0)),
              "thumb-pair-v1.elf");
    EXPECT_EQ(QString::fromStdU16String(right.Core()->DisplayText(std::uint32_t(right.GetChildItem(TVI_ROOT)), 0)),
              "thumb-pair-v2.elf");
    // changed() is a changed pair: its type-5 row is drawn in the changed colour.
    const HTREEITEM changed5 = ItemOf("changed", 5);
    ASSERT_NE(changed5, 0u);
    ASSERT_NE(ItemOf("changed", 6), 0u);
    const QRgb changedColour = qRgb(0xFF, 0x99, 0x00);
    const QRect row = RowRect(left, changed5).translated(ViewportOrigin(left));
    const auto [lo, hi] = ColourSpan(picture, row, changedColour, true);
    ASSERT_GE(lo, 0) << "no text in the changed colour on changed()'s row";
    // The coloured run is the name as the pane's font draws it.
    const int advance = QFontMetrics(left.Widget()->font()).horizontalAdvance(QStringLiteral("changed"));
    EXPECT_NEAR(hi - lo + 1, advance, 4);
    EXPECT_GE(lo, row.left() + v.PaneImageWidth());
    // moved() is excluded: its name is grey, none of it in the normal colour.
    // Its text begins where changed()'s does: both are top-level rows.
    QRect movedRow = RowRect(left, ItemOf("moved")).translated(ViewportOrigin(left));
    movedRow.setLeft(lo - 1);
    EXPECT_GT(CountColour(picture, movedRow, qRgb(0xC0, 0xC0, 0xC0)), 5);
    const auto [glo, ghi] = ColourSpan(picture, movedRow, qRgb(0xC0, 0xC0, 0xC0), true);
    ASSERT_GE(glo, 0);
    EXPECT_NEAR(ghi - glo + 1, QFontMetrics(left.Widget()->font()).horizontalAdvance(QStringLiteral("moved")), 4);
    int dark = 0;
    for (int y = movedRow.top(); y <= movedRow.bottom(); ++y)
        for (int x = glo; x <= ghi; ++x)
            if (qGray(picture.pixel(x, y)) < 0x80) ++dark;
    EXPECT_EQ(dark, 0) << "moved() drawn in a dark colour";
    EXPECT_EQ(CountColour(picture, row, qRgb(0xC0, 0xC0, 0xC0)), 0);
    // The summary pane sits above the panes.
    QWidget* summary = v.SummaryPane().Widget();
    EXPECT_TRUE(summary->isVisible());
    EXPECT_LE(summary->geometry().bottom(), left.Widget()->geometry().top());
    EXPECT_LE(summary->geometry().bottom(), right.Widget()->geometry().top());
    EXPECT_EQ(ImageWidth(left), 32);
    EXPECT_EQ(ImageWidth(right), 32);
}

TEST_F(Window, NetPictureWithTermSwappedTexts) {
    Open("cs/App.exe");
    TestListView& v = Make(700, 400);
    v.CollectItems();
    v.RebuildList();
    v.OnSummaryCheck(true);
    const QImage picture = Paint(v);
    ASSERT_TRUE(picture.save(OutputFolder() + "/list_net.png"));
    EXPECT_EQ(ImageWidth(v.LeftPane()), 16);
    EXPECT_EQ(v.PaneImageWidth(), 16);
    // Column captions and summary texts pass the term swap.
    EXPECT_EQ(Header(v.LeftPane(), 0), LoadResString(9020));
    const HTREEITEM first = v.SummaryPane().GetChildItem(TVI_ROOT);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(QString::fromStdU16String(v.SummaryPane().Core()->DisplayText(std::uint32_t(first), 0)),
              LoadResString(9020));
    EXPECT_GT(v.Rows().size(), 3u);
}

TEST_F(Window, PanesAndColumnsByMode) {
    OpenPair();
    TestListView& v = Make();
    ASSERT_TRUE(v.Splitter());
    EXPECT_EQ(Columns(v.LeftPane()), TestColumns().namePaneColumns);
    // All columns that are not analysis-only.
    EXPECT_EQ(Columns(v.RightPane()), 3);
    EXPECT_EQ(Header(v.RightPane(), 2), LoadResString(238));
    const QRect l = v.LeftPane().Widget()->geometry(), r = v.RightPane().Widget()->geometry();
    const QRect bar = v.SplitterBar()->geometry();
    EXPECT_LE(l.right(), bar.left());
    EXPECT_LE(bar.right(), r.left());
    EXPECT_GE(l.top(), 23);
    EXPECT_TRUE(v.SyncCheck()->isChecked());
    EXPECT_TRUE(v.ChangedOnlyCheck());

    view.reset();
    ZPManager::Instance().Comparison().Close();
    ProjectMode = ZEP_MODE_ANALYZE;
    TestListView& one = Make();
    EXPECT_EQ(one.Splitter(), nullptr);
    EXPECT_EQ(Columns(one.LeftPane()), 3);
    EXPECT_EQ(Header(one.LeftPane(), 2), LoadResString(239));
    EXPECT_EQ(one.SyncCheck(), nullptr);
    EXPECT_EQ(one.ChangedOnlyCheck(), nullptr);
}

TEST_F(Window, SummaryPaneGrowsWithItsRowsAndPushesThePanesDown) {
    for (bool compare : {false, true}) {
        if (compare) OpenPair();
        else Open("cmp/thumb-pair-v1.elf");
        TestListView& v = Make();
        v.AddSymbol(1, "", "f", ZK_FNC);
        v.AddSymbol(2, "", "f", ZK_FNC);
        v.CollectItems();
        v.RebuildList();
        const int paneTop = v.LeftPane().Widget()->geometry().top();
        v.OnSummaryCheck(true);
        const int oneRow = v.SummaryPane().Widget()->geometry().height();
        EXPECT_GT(v.LeftPane().Widget()->geometry().top(), paneTop) << compare;
        v.AddSymbol(1, "", "g", ZK_GVR);
        v.AddSymbol(2, "", "g", ZK_GVR);
        v.CollectItems();
        v.RebuildList();
        const int rowHeight = int(v.SummaryPane().Send(TVM_GETITEMHEIGHT));
        EXPECT_EQ(v.SummaryPane().Widget()->geometry().height(), oneRow + rowHeight) << compare;
        EXPECT_GT(v.LeftPane().Widget()->geometry().top(), v.SummaryPane().Widget()->geometry().bottom()) << compare;
        // Entries in ascending string id, counts as numbers.
        CTreeListCtrl& s = v.SummaryPane();
        const HTREEITEM a = s.GetChildItem(TVI_ROOT), b = s.GetNextSiblingItem(a);
        EXPECT_EQ(QString::fromStdU16String(s.Core()->DisplayText(std::uint32_t(a), 0)), LoadTermString(9019));
        EXPECT_EQ(QString::fromStdU16String(s.Core()->DisplayText(std::uint32_t(b), 0)), LoadTermString(9021));
        EXPECT_EQ(QString::fromStdU16String(s.Core()->DisplayText(std::uint32_t(a), 1)), "1");
        EXPECT_EQ(Columns(s), compare ? 3 : 2);
        v.OnSummaryCheck(false);
        EXPECT_FALSE(v.SummaryPane().Widget()->isVisible());
        EXPECT_EQ(v.LeftPane().Widget()->geometry().top(), paneTop) << compare;
        view.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
    }
}

TEST_F(Window, ResizingANeverShownViewOnlyRepaints) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make(600, 300);
    v.show();
    QApplication::processEvents();
    const QRect before = v.LeftPane().Widget()->geometry();
    v.resize(800, 500);
    QApplication::processEvents();
    EXPECT_FALSE(v.Shown());
    EXPECT_EQ(v.LeftPane().Widget()->geometry(), before);
    v.CollectItems();
    v.RebuildList();
    v.resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(v.LeftPane().Widget()->geometry(), v.GetBelowToolbarRect());
}

// Which build's program the cell texts are asked with, by row type.
class RecordingView : public TestListView {
public:
    void GetRowText(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program,
                    QString& text, bool rightPane, bool textMode, bool noTreePrefix) override {
        if (!textMode) rowCalls.push_back({row.rowType, &program == &ZPManager::Instance().Analysed() ? 1 : 2});
        TestListView::GetRowText(pane, item, row, program, text, rightPane, textMode, noTreePrefix);
    }
    void GetNameText(HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program, QString& text, bool textMode,
                     bool noTreePrefix) override {
        if (!textMode) nameCalls.push_back({row.rowType, &program == &ZPManager::Instance().Analysed() ? 1 : 2});
        TestListView::GetNameText(item, row, program, text, textMode, noTreePrefix);
    }
    std::vector<std::pair<int, int>> rowCalls, nameCalls;
};

TEST_F(Window, CellTextsAskTheProgramOfTheRowType) {
    OpenPair();
    auto& v = Make<RecordingView>();
    for (int b : {1, 2}) {
        v.AddSymbol(b, "", "box", ZK_STR);
        v.AddSymbol(b, "box", "changedMember", ZK_GVR, b == 1 ? 4 : 8);
        v.AddSymbol(b, "", "same", ZK_GVR);
    }
    v.AddSymbol(1, "", "old", ZK_GVR);
    v.AddSymbol(2, "", "new", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    const std::map<int, int> expectedMain = {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 1}, {6, 2}};
    const std::map<int, int> expectedName = {{1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 2}};
    std::set<int> seen;
    for (const tag_TreeDataCommon& row : v.Rows()) {
        const HTREEITEM item = v.RowItems().at(&row - v.Rows().data());
        v.rowCalls.clear();
        v.nameCalls.clear();
        v.RightPane().Core()->DisplayText(std::uint32_t(item), 0);
        v.LeftPane().Core()->DisplayText(std::uint32_t(item), 0);
        ASSERT_EQ(v.rowCalls.size(), 1u) << int(row.rowType);
        ASSERT_EQ(v.nameCalls.size(), 1u) << int(row.rowType);
        EXPECT_EQ(v.rowCalls[0].second, expectedMain.at(row.rowType)) << int(row.rowType);
        EXPECT_EQ(v.nameCalls[0].second, expectedName.at(row.rowType)) << int(row.rowType);
        seen.insert(row.rowType);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

// The strips drawn ahead on a thread of their own are the pixels this
// thread draws, and the panes' cells are cut from them as before.
TEST(IconStrips, DrawnAheadOnAnotherThreadAreTheSamePixels) {
    App();
    for (unsigned id : {498u, 334u, 335u}) {
        const QImage here = DrawIconStrip(id, 0x00FFFF);
        ASSERT_FALSE(here.isNull()) << id;
        QImage there;
        std::thread([&] { there = DrawIconStrip(id, 0x00FFFF); }).join();
        EXPECT_EQ(here, there) << id;
    }
    const QImage strip = DrawIconStrip(335, 0x00FFFF);
    std::vector<QPixmap> cells;
    {
        const IconStripsAhead ahead({335}, 0x00FFFF);
        cells = LoadMaskedImageList(335, 0x00FFFF, 16, 15);
    }
    ASSERT_EQ(cells.size(), std::size_t(strip.width() / 16));
    const QImage second = cells[1].toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb drawn = strip.pixel(16 + x, y);
            const bool masked = (drawn & 0xFFFFFF) == 0x00FFFF;
            EXPECT_EQ(second.pixel(x, y), masked ? 0u : drawn) << x << "," << y;
            opaque += !masked;
        }
    EXPECT_GT(opaque, 0);
    // Every pane loads the list again; its pixmaps share the cells' pixels, not a copy each.
    const std::vector<QPixmap> again = LoadMaskedImageList(335, 0x00FFFF, 16, 15);
    ASSERT_EQ(again.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(again[i].toImage().constBits(), cells[i].toImage().constBits()) << i;
    // Another size of the same strip, asked after the first was cut, is cut
    // from the same pixels.
    const std::vector<QPixmap> narrow = LoadMaskedImageList(335, 0x00FFFF, 8, 15);
    ASSERT_EQ(narrow.size(), std::size_t(strip.width() / 8));
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        const QImage cell = narrow[i].toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 8; ++x) {
                const QRgb drawn = strip.pixel(int(i) * 8 + x, y);
                ASSERT_EQ(cell.pixel(x, y), (drawn & 0xFFFFFF) == 0x00FFFF ? 0u : drawn) << i << ":" << x << "," << y;
            }
    }
}

}  // namespace
