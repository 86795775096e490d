// Images on the painted rows (overlays, the expanded image, the image bits,
// the built-in check boxes), the insert mark, the partly expanded button, and
// pictures of the whole control for a person to look at.
#include <QPainter>
#include <map>

#include "controls/treelist/treelist_pair.h"
#include "widget_fixture.h"

namespace treelist::test {
namespace {

QPixmap Solid(QColor c, int size = 16) {
    QPixmap pm(size, size);
    pm.fill(c);
    return pm;
}

// A transparent image with a 4 × 4 spot in the middle.
QPixmap Spot(QColor c) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x) img.setPixelColor(x, y, c);
    return QPixmap::fromImage(img);
}

class ImageTest : public WidgetTest {
protected:
    QColor Slot(int slot) { return TreeListWidget::Color(W()->colors[size_t(slot)]); }
    // Middle of the normal image of a level-0 row (lines at root, no state images).
    QPoint ImageCentre(uint32_t row, int level = 0) {
        int x = int(W()->indent) * (level + 1) + 8;
        return QPoint(x, RowTop(row) + int(W()->rowHeight) / 2);
    }
    void SetImage(uint32_t item, int image) {
        ASSERT_TRUE(ctrl.SetItem(item, 0, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, image, 0, 0, 0));
    }
};

TEST_F(ImageTest, ImageIndexBitsOverlaysAndTheExpandedImage) {
    MakeWidget(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 400, 260);
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), yellow(Qt::yellow), magenta(Qt::magenta);
    HIMAGELIST normal = widget->AddImageList({Solid(red), Solid(green), Spot(blue), Solid(yellow)});
    HIMAGELIST cells = widget->AddImageList({Solid(magenta), Solid(Qt::cyan)});
    widget->Send(TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(normal));
    widget->Send(TVM_SETIMAGELIST, 4, LPARAM(cells));
    ASSERT_TRUE(widget->SetOverlayImage(normal, 2, 1));
    EXPECT_FALSE(widget->SetOverlayImage(normal, 9, 1));
    EXPECT_FALSE(widget->SetOverlayImage(normal, 0, 16));

    uint32_t plain = Add(TVI_ROOT, u"plain");
    uint32_t overlaid = Add(TVI_ROOT, u"overlay");
    uint32_t parentItem = Add(TVI_ROOT, u"parent");
    Add(parentItem, u"child");
    uint32_t kept = Add(TVI_ROOT, u"kept");
    Add(kept, u"child");
    uint32_t fromCells = Add(TVI_ROOT, u"cells");
    Add(fromCells, u"child");
    SetImage(plain, 0);
    SetImage(overlaid, 0);
    ctrl.SetItemState(overlaid, 0, 1u << 8, TVIS_OVERLAYMASK);
    SetImage(parentItem, 0);
    // Images from the parent are 32 bits wide: the bit 0x20000000 says "no
    // expanded image", 0x40000000 and more take the cell list.
    SetImage(kept, -1);
    SetImage(fromCells, -1);
    std::map<uint64_t, int32_t> answers = {{kept, 0x20000000}, {fromCells, 0x40000000}};
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code != TVN_GETDISPINFOW) return 0;
        auto* nm = reinterpret_cast<NMTVDISPINFOW*>(h);
        if (answers.count(nm->item.hItem) && (nm->item.mask & TVIF_IMAGE)) {
            nm->item.iImage = answers[nm->item.hItem];
            nm->item.iSelectedImage = answers[nm->item.hItem];
        }
        return 0;
    };
    widget->Send(TVM_SETEXTENDEDSTYLE, 0x00200000, 0x00200000);
    for (uint32_t n : {parentItem, kept, fromCells}) ctrl.Expand(n, TVE_EXPAND);
    // Rows: plain 0, overlay 1, parent 2 (child 3), kept 4 (child 5), cells 6 (child 7).
    QImage img = Grab();
    auto at = [&](uint32_t row, QPoint d = QPoint()) { return img.pixelColor(ImageCentre(row) + d); };
    EXPECT_EQ(at(0), red);
    EXPECT_EQ(at(1), blue);                          // the overlay spot over the image
    EXPECT_EQ(at(1, QPoint(-5, -5)), red);           // the image around it
    EXPECT_EQ(at(2), green);                         // expanded: image + offset 1
    EXPECT_EQ(at(4), red);
    EXPECT_EQ(at(6), QColor(Qt::cyan));              // cell list, + 1 when expanded

    // Collapsed again the parent shows its own image; a changed offset applies.
    ctrl.Expand(parentItem, TVE_COLLAPSE);
    EXPECT_EQ(Grab().pixelColor(ImageCentre(2)), red);
    ctrl.Expand(parentItem, TVE_EXPAND);
    EXPECT_EQ(widget->Send(TLM_EXPANDEDIMAGEOFFSET, 0x80000001, 3), 1);
    widget->viewport()->update();
    EXPECT_EQ(Grab().pixelColor(ImageCentre(2)), yellow);
    // Without the style the offset is not used.
    widget->Send(TVM_SETEXTENDEDSTYLE, 0x00200000, 0);
    EXPECT_EQ(Grab().pixelColor(ImageCentre(2)), red);
}

TEST_F(ImageTest, BuiltInCheckImagesAreEmptyUncheckedChecked) {
    MakeWidget(TVS_CHECKBOXES, 300, 200);
    uint32_t items[3];
    for (uint32_t i = 0; i < 3; ++i) items[i] = Add(TVI_ROOT, u"item");
    ctrl.SetItemState(items[0], 0, 0x0000, 0xF000);
    ctrl.SetItemState(items[1], 0, 0x1000, 0xF000);
    ctrl.SetItemState(items[2], 0, 0x2000, 0xF000);
    QImage img = Grab();
    ASSERT_GT(W()->stateImageWidth, 0);
    // Count the pixels of each state-image cell that differ from the row background.
    const int left = int(W()->indent) * (W()->linesAtRoot ? 1 : 0);
    auto ink = [&](uint32_t row, QRect area) {
        int n = 0;
        QColor bg = Slot(0);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += img.pixelColor(x, RowTop(row) + y) != bg;
        return n;
    };
    const QRect box(left, 0, W()->stateImageWidth - 1, int(W()->rowHeight) - 1);
    const QRect middle(left + 5, int(W()->rowHeight) / 2 - 2, 4, 4);
    EXPECT_EQ(ink(0, box), 0);          // image 0: nothing drawn
    EXPECT_GT(ink(1, box), 20);         // a frame
    EXPECT_GT(ink(2, middle), ink(1, middle));  // the tick fills the middle
}

TEST_F(ImageTest, InsertMarkRowAndPartlyExpandedButton) {
    MakeWidget(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 400, 200);
    ctrl.SetColumnInfo(0, u"a", 0, 150);
    ctrl.SetColumnInfo(1, u"b", 0, 150);
    widget->Send(TVM_SETINSERTMARKCOLOR, 0, 0x00204080);
    uint32_t a = Add(TVI_ROOT, u"a");
    uint32_t b = Add(TVI_ROOT, u"b");
    Add(b, u"b1");
    ASSERT_GT(widget->Send(TVM_SETINSERTMARK, 0, LPARAM(a)), 0);
    // Rows: a, the mark, b.
    QImage img = Grab();
    const QColor mark(0x80, 0x40, 0x20);
    EXPECT_EQ(img.pixelColor(int(W()->indent) + 30, RowTop(1) + 2), mark);
    EXPECT_EQ(img.pixelColor(W()->columnEdges[1] + 30, RowTop(1) + 2), mark);
    EXPECT_EQ(img.pixelColor(int(W()->indent) + 30, RowTop(0) + 2), Slot(0));
    EXPECT_EQ(img.pixelColor(W()->columnEdges[1] + 30, RowTop(2) + 2), Slot(0));
    // Taking the mark away removes its row.
    widget->Send(TVM_SETINSERTMARK, 0, 0);
    EXPECT_EQ(ctrl.Send(TVM_GETCOUNT), 3);

    // A partly expanded item shows the plus, like a collapsed one.
    auto vertical = [&](uint32_t row) {
        QPoint c(int(W()->buttonOffset), RowTop(row) + int(W()->rowHeight) / 2);
        return Grab().pixelColor(c.x(), c.y() - 2) == Slot(5);
    };
    EXPECT_TRUE(vertical(1));
    ctrl.Expand(b, TVE_EXPAND);
    EXPECT_FALSE(vertical(1));
    ctrl.SetItemState(b, 0, TVIS_EXPANDPARTIAL, TVIS_EXPANDPARTIAL);
    ASSERT_TRUE(ctrl.GetItemState(b, TVIS_EXPANDED, 0) & TVIS_EXPANDED);
    EXPECT_TRUE(vertical(1));
}

// Pictures of the control as a user sees it; the probes only check that
// something was drawn, a person looks at the files.
TEST_F(ImageTest, PicturesOfTheControl) {
    MakeWidget(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES, 480, 260);
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_GRIDLINES | TLS_EX_MULTISELECT | 0x00020000,
                 TLS_EX_GRIDLINES | TLS_EX_MULTISELECT | 0x00020000);
    ctrl.SetColumnInfo(0, u"名前", 0, 200);
    ctrl.SetColumnInfo(1, u"種類\n詳細", 0, 80);
    ctrl.SetColumnInfo(2, u"位置", 2, 180);
    uint32_t root = Add(TVI_ROOT, u"関数一覧");
    uint32_t main = Add(root, u"main");
    uint32_t init = Add(root, u"初期化処理 init_hardware_and_clocks");
    Add(root, u"割り込み");
    uint32_t vars = Add(TVI_ROOT, u"変数");
    Add(vars, u"g_counter");
    ctrl.SetItemText(main, u"関数", 1);
    ctrl.SetItemText(main, u"main.c:12", 2);
    ctrl.SetItemText(init, u"とても長い説明文がここに入ります", 1);
    ctrl.SetItemText(init, u"init.c:200", 2);
    ctrl.SetItemState(main, 0, 0x2000, 0xF000);
    ctrl.Expand(root, TVE_EXPAND);
    ctrl.SelectItem(main);
    widget->setFocus();
    QApplication::processEvents();
    QImage tree = widget->grab().toImage();
    ASSERT_FALSE(tree.isNull());
    EXPECT_TRUE(tree.save(OutputFolder() + "/treelist_tree.png"));
    // The focused selection is painted in the highlight colour.
    const QImage rows = Grab();
    const QColor highlight = widget->palette().color(QPalette::Highlight);
    int lit = 0;
    for (int x = 0; x < W()->columnEdges[1]; ++x) lit += rows.pixelColor(x, RowTop(1) + int(W()->rowHeight) / 2) == highlight;
    EXPECT_GE(lit, 10);

    // A synchronised pair: the same rows, the same scroll position.
    TreeListWidget left(&parent, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    TreeListWidget right(&parent, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    CTreeListCtrl lc, rc;
    lc.Attach(left.Core(), &left);
    rc.Attach(right.Core(), &right);
    for (CTreeListCtrl* c : {&lc, &rc}) {
        c->Widget()->setFont(widget->font());
        c->Widget()->resize(240, 160);
        c->Widget()->show();
        c->SetColumnInfo(0, u"名前", 0, 140);
        c->SetColumnInfo(1, c == &lc ? u"ビルド1" : u"ビルド2", 0, 80);
        for (int i = 0; i < 12; ++i) {
            HTREEITEM r = c->InsertItem((u"項目" + std::u16string(1, char16_t(u'A' + i))).c_str());
            c->SetItemText(r, c == &lc ? u"0x100" : u"0x180", 1);
            c->InsertItem(u"子", r);
        }
    }
    QApplication::processEvents();  // lays out the scroll bars
    TreeListPair pair;
    pair.Attach(&lc, &rc, 11, true);
    lc.SelectItem(5);
    rc.SelectItem(5);
    left.Send(WM_VSCROLL, 1);
    ASSERT_EQ(right.Core()->Data()->firstRow, left.Core()->Data()->firstRow);
    QImage both(480, 160, QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter p(&both);
        p.drawImage(0, 0, left.grab().toImage());
        p.drawImage(240, 0, right.grab().toImage());
    }
    EXPECT_TRUE(both.save(OutputFolder() + "/treelist_pair.png"));
}

}  // namespace
}  // namespace treelist::test
