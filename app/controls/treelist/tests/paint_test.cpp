// Pixel probes on the painted rows at places taken from the core's geometry.
#include "widget_fixture.h"

namespace treelist::test {
namespace {

// Works on a grabbed image of the widget and looks up edges, row tops and colours in the core, so
// the expectations follow the layout and the palette. Probe points must stay clear of text unless
// ink is what the test looks for.
class PaintTest : public WidgetTest {
protected:
    QColor Slot(int slot) { return TreeListWidget::Color(W()->colors[size_t(slot)]); }
    // Columns of the given pixel in one row that show text colour.
    int InkRight(const QImage& img, int top, int left, int right) {
        // The result is the largest x in [left, right) with a pixel unlike the background, or -1
        // for a cell without ink. The first and last pixel lines of the row are left out.
        int last = -1;
        // The reference colour comes from the cell's own corner, so that pixel must be free of
        // text.
        QColor bg = img.pixelColor(left + 1, top + 1);
        for (int x = left; x < right; ++x)
            for (int y = top + 1; y < top + int(W()->rowHeight) - 1; ++y)
                if (img.pixelColor(x, y) != bg) last = x;
        return last;
    }
};

TEST_F(PaintTest, EllipsisAndNothingPastTheCell) {
    MakeWidget(0, 400, 120);
    ctrl.SetColumnInfo(0, u"a", 0, 100);
    ctrl.SetColumnInfo(1, u"b", 0, 80);
    ctrl.SetColumnInfo(2, u"c", 0, 12);
    ctrl.SetColumnInfo(3, u"d", 0, 100);
    uint32_t n = Add(TVI_ROOT, u"x");
    ctrl.SetItemText(n, u"日本語のとても長いテキストです", 1);
    ctrl.SetItemText(n, u"長い", 2);
    QImage img = Grab();
    int left1 = W()->columnEdges[1], left2 = W()->columnEdges[2], left3 = W()->columnEdges[3];
    int top = RowTop(0);
    // Column 1 ends with the dots: ink reaches near its right edge but not past it.
    int ink = InkRight(img, top, left1, left3 + 50);
    // The scan crosses column 2, which has text of its own, and 50 px of column 3, which has none.
    // Ink at left3 or beyond could therefore only have spilled from a cell on the left.
    EXPECT_LT(ink, left3);
    // This lower bound also rules out -1, which would pass the check above if nothing had been
    // drawn.
    EXPECT_GT(InkRight(img, top, left1, left2), left2 - 20);
    // A 12 px cell is narrower than the dots + 3 px: only dots, clipped to the cell.
    EXPECT_LT(InkRight(img, top, left2, left3 + 50), left3);
    QFontMetrics fm(widget->font());
    EXPECT_LT(fm.horizontalAdvance("...") + 3, 12 + 3);
}

TEST_F(PaintTest, FullRowSelectionCoversOwnCellColours) {
    MakeWidget(0, 400, 120);
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_FULLROWSELECT, TLS_EX_FULLROWSELECT);
    ctrl.SetColumnInfo(0, u"a", 0, 100);
    ctrl.SetColumnInfo(1, u"b", 0, 100);
    uint32_t n = Add(TVI_ROOT, u"x");
    Add(TVI_ROOT, u"y");
    // Empty text keeps the probe in the middle of the cell on pure background.
    ctrl.SetItemText(n, u"", 1);
    // COLORREF keeps red in the low byte, so 0x0000FF is the QColor(255, 0, 0) expected below.
    ctrl.SetItemBkColor(n, 1, 0x0000FF);
    QImage before = Grab();
    EXPECT_EQ(before.pixelColor(W()->columnEdges[1] + 50, RowTop(0) + 2), QColor(255, 0, 0));
    ctrl.SelectItem(n);
    QImage img = Grab();
    // The selected row shows slot 8 over the cell's own red, while the unselected row below keeps
    // slot 0.
    EXPECT_EQ(img.pixelColor(W()->columnEdges[1] + 50, RowTop(0) + 2), Slot(8));
    EXPECT_EQ(img.pixelColor(W()->columnEdges[1] + 50, RowTop(1) + 2), Slot(0));
}

TEST_F(PaintTest, DisabledColoursFillTheBlankArea) {
    MakeWidget(0, 300, 200);
    widget->Send(TVM_SETEXTENDEDSTYLE, 0x02000000, 0x02000000);
    // The bytes run blue, green, red from the top: 0x336699 gives red 0x99, green 0x66 and blue
    // 0x33.
    widget->Send(TVM_SETBKCOLOR, 15, 0x00336699);
    Add(TVI_ROOT, u"x");
    // Only row 0 exists, so the top of row 3 lies in the blank area.
    QPoint blank(150, RowTop(3));
    EXPECT_EQ(Grab().pixelColor(blank), Slot(0));
    widget->setEnabled(false);
    EXPECT_EQ(Grab().pixelColor(blank), QColor(0x99, 0x66, 0x33));
}

TEST_F(PaintTest, ParentDeletingTheItemEndsTheRows) {
    MakeWidget(0, 300, 200);
    TVINSERTSTRUCTW ins;
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    // Callback text makes the core ask the parent while it paints, which is the moment the hook
    // needs.
    ins.item.pszText = LPSTR_TEXTCALLBACKW;
    uint32_t a = uint32_t(widget->Send(TVM_INSERTITEMW, 0, &ins));
    Add(TVI_ROOT, u"after");
    int asked = 0;
    parent.hook = [&](TreeListCore& c, NMHDR* h) -> LRESULT {
        // The counter rises only on text requests, and just the first one deletes the item, from
        // inside the notification that asks for its text.
        if (h->code == TVN_GETDISPINFOW && ++asked == 1) c.Send(TVM_DELETEITEM, 0, LPARAM(a));
        return 0;
    };
    QImage img = Grab();
    EXPECT_GE(asked, 1);
    EXPECT_EQ(ctrl.Send(TVM_GETCOUNT), 1);
    EXPECT_FALSE(img.isNull());
}

}  // namespace
}  // namespace treelist::test

namespace treelist::test {
namespace {

TEST_F(PaintTest, DragImages) {
    MakeWidget(0, 400, 200);
    ctrl.SetColumnInfo(0, u"a", 0, 200);
    ctrl.SetColumnInfo(1, u"b", 0, 100);
    uint32_t n = Add(TVI_ROOT, u"長いテキストを持つ項目の名前はここで二百四十ピクセルを超えます");
    struct Case {
        uint32_t item;
        uint32_t column;
        bool null;
    } cases[] = {{9999, 0, true}, {n, 2, true}, {n, 5, true}};
    // Item 9999 does not exist, and columns 2 and 5 lie past the two that were added; each request
    // must give a zero handle.
    for (const Case& c : cases) EXPECT_EQ(widget->Send(TVM_CREATEDRAGIMAGE, c.column, LPARAM(c.item)), 0) << c.column;
    auto image = [&](uint32_t column) {
        auto list = HIMAGELIST(widget->Send(TVM_CREATEDRAGIMAGE, column, LPARAM(n)));
        const auto* images = widget->ImageList(list);
        // A missing list, or one without exactly one image, gives a null pixmap, whose width of 0
        // fails the checks below.
        return images && images->size() == 1 ? images->front() : QPixmap();
    };
    QPixmap cut = image(0);
    // The column is 200 px wide, so the limit of 240 px applies to the image itself and not to the
    // column.
    EXPECT_EQ(cut.width(), 240);
    QPixmap missing = image(1);
    // Column 1 exists but the item has no text there: an image still comes back, four font heights
    // wide.
    EXPECT_EQ(missing.width(), 4 * W()->fontHeight);
    EXPECT_EQ(missing.toImage().pixelColor(missing.width() - 1, 0).alpha(), 0);

    QPixmap big(48, 48);
    big.fill(Qt::red);
    widget->Send(TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(widget->AddImageList({big})));
    ASSERT_TRUE(ctrl.SetItem(n, 0, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, 0, 0, 0, 0, 0));
    ASSERT_EQ(W()->normalImageHeight, 48);
    QPixmap withIcon = image(0);
    // The 48 px icon does not raise the image above 32 px, and red at (1, 1) shows that it is
    // drawn from the top left corner.
    EXPECT_EQ(withIcon.height(), 32);
    EXPECT_EQ(withIcon.toImage().pixelColor(1, 1), QColor(Qt::red));
}

}  // namespace
}  // namespace treelist::test
