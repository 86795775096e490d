/*
 * Paints the class list, the event handler list and the association dialog, saves each picture as
 * a PNG in the test output folder and then looks at its pixels. The list tests open builds, make
 * and fill the list, bring the rows into view and only then paint, because cell rectangles are
 * looked up in that one picture. Colour spans tell in which state a row is drawn, and dark pixel
 * counts tell whether a cell holds text. The glyph checks cover the Japanese texts, since a pixel
 * count can't tell a character from a placeholder box.
 */
#include "class_fixture.h"

#include <QFontInfo>
#include <QTreeWidget>

#include "controls/splitters.h"
#include "controls/treelist/treelist_pair.h"
#include "views/class_lists/class_display_view.h"
#include "views/class_lists/event_handler_relation_dlg.h"
#include "views/class_lists/event_handler_view.h"

namespace {

using namespace treelist;

const QRgb kChanged = qRgb(0xFF, 0x99, 0x00), kAdded = qRgb(0xFF, 0, 0), kNormal = qRgb(0, 0, 0);

// Pixels darker than the grey of excluded or associated rows.
int DarkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    // The area is clipped to the picture: a cell partly outside counts its visible pixels, and one
    // fully outside gives 0 instead of reading beyond the image.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            // All three channels must be below 0x60, so black text counts, while grey 0xC0 and the
            // two colours with red 0xFF don't.
            n += qRed(p) < 0x60 && qGreen(p) < 0x60 && qBlue(p) < 0x60;
        }
    return n;
}

// Every character of the text has a glyph of the face (no notdef box).
void ExpectGlyphs(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    for (QChar c : text)
        if (!c.isSpace()) EXPECT_TRUE(metrics.inFont(c)) << "no glyph for U+" << std::hex << unsigned(c.unicode());
}

using ClassPicture = classtest::ClassListTest<CClassDisplayView>;

TEST_F(ClassPicture, ComparisonOfTheClassBuilds) {
    // Both options are set before the builds are opened and the rows collected, so both steps run
    // with them.
    ProjectManager::Instance().SetOption(opt::kCompareDisassembly, QStringLiteral("True"));
    ProjectManager::Instance().SetOption(opt::kClassListMetrics, QStringLiteral("True"));
    Open("classes/x86_64/v1/classes.elf", "classes/x86_64/v2/classes.elf");
    CClassDisplayView& v = MakeList(2100, 900);
    Fill();
    // Half and half, as the first list of the process gets it.
    v.Splitter()->SetSplitPos(v.width() / 2 - 2);
    v.Splitter()->RecalcLayout();
    const HTREEITEM area = Item("geo::Circle::area() const"), triangle = Item("geo::Triangle"),
                    canvas = Item("geo::Canvas");
    ASSERT_TRUE(area && triangle && canvas);
    // One picture serves all three rows, so the checks rely on the later calls not scrolling an
    // earlier row out of view.
    v.PanePair().EnsureVisible(area);
    v.PanePair().EnsureVisible(canvas);
    v.PanePair().EnsureVisible(triangle);
    const QImage picture = Paint();
    ASSERT_TRUE(picture.save(listtest::OutputFolder() + "/class_list_compare.png"));
    CTreeListCtrl& right = v.RightPane();
    CTreeListCtrl& left = v.LeftPane();
    // The changed method: "*" for its code in the changed colour.
    ExpectCellText(picture, right, area, 5, QStringLiteral("*"), kChanged);
    // The build-2-only class in the added colour over a blank band on the left.
    EXPECT_GE(ColourSpan(picture, CellRect(right, triangle, 0), kAdded).first, 0);
    // The expected text is read from the pane itself, so this checks how the cell is drawn, not
    // what its value is.
    ExpectCellText(picture, right, triangle, 4, Cell(right, triangle, 4), kAdded);
    // The first 40 pixels are left out, so anything drawn at the cell's left edge doesn't count as
    // text.
    EXPECT_EQ(DarkPixels(picture, CellRect(left, triangle, 0).adjusted(40, 0, 0, 0)), 0);
    EXPECT_EQ(ColourSpan(picture, CellRect(left, triangle, 0), kAdded).first, -1);
    // Canvas's member counts in column 1, in the normal colour: its
    // constructor and draw(), its three data members (geo.hpp).
    const QString counts = Cell(right, canvas, 1);
    EXPECT_TRUE(counts.startsWith(QStringLiteral("メソッド:2 スタティックメソッド:0 フィールド:3 "))) << counts.toStdString();
    EXPECT_GT(DarkPixels(picture, CellRect(right, canvas, 1)), 100);
    EXPECT_EQ(ColourSpan(picture, CellRect(right, canvas, 1), kChanged).first, -1);
    ExpectGlyphs(right.Widget()->font(), counts);
}

using EventPicture = classtest::ClassListTest<CEventHandlerView>;

TEST_F(EventPicture, HandlersUnderTheirInstances) {
    Open("cs/App.exe");
    CEventHandlerView& v = MakeList(1000, 360);
    Fill();
    // A row below a collapsed parent isn't shown, and instance and handler rows are measured
    // below.
    v.LeftPane().ExpandAll(TVI_ROOT);
    const QImage picture = Paint();
    ASSERT_TRUE(picture.save(listtest::OutputFolder() + "/event_handler_list.png"));
    CTreeListCtrl& pane = v.LeftPane();
    const HTREEITEM event = Item("OnChanged");
    const HTREEITEM instance = Item("Shapes.App.Program::<>f__mg$cache0.OnChanged");
    // Two instances have this handler; the row position check below holds only for the one under
    // cache0.
    const HTREEITEM handler = Item("Handler(object, int)");
    EXPECT_GT(DarkPixels(picture, CellRect(pane, event, 0)), 100);
    // Texts longer than their column are cut at its edge.
    EXPECT_GT(DarkPixels(picture, CellRect(pane, event, 2)), 100);
    EXPECT_GT(DarkPixels(picture, CellRect(pane, handler, 1)), 100);
    EXPECT_EQ(DarkPixels(picture, CellRect(pane, instance, 2)), 0);
    // The handler's row just below its instance's.
    EXPECT_EQ(CellRect(pane, handler, 1).top(), CellRect(pane, instance, 0).bottom() + 1);
    ExpectGlyphs(pane.Widget()->font(), QStringLiteral("イベントハンドラ発行元"));
}

TEST_F(EventPicture, AssociationDialog) {
    std::vector<EventHandlerLink> links = {
        {QStringLiteral("Shapes.Core.Shape::Raise(int)"), QStringLiteral("Shapes.App.Program::<Main>m__0(object, int)"), true},
        {QStringLiteral("Shapes.Core.Shape::Raise(int)"), QStringLiteral("Shapes.App.Program::Handler(object, int)"), false},
        {QStringLiteral("図形一覧::更新()"), QStringLiteral("Shapes.App.Form1::OnClick(object, System.EventArgs)"), false}};
    std::vector<EventHandlerLink*> pointers;
    // The addresses are taken once links is complete, as growing it could move its elements.
    for (EventHandlerLink& l : links) pointers.push_back(&l);
    CEventHandlerRelationDlg d;
    d.SetLinks(&pointers);
    d.OnInitDialog();
    d.List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    d.List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    d.show();
    // Lets the pending show and layout events run before the picture is taken.
    QApplication::processEvents();
    const QImage picture = d.grab().toImage();
    ASSERT_TRUE(picture.save(listtest::OutputFolder() + "/event_association_dialog.png"));
    QTreeWidget* list = d.List();
    auto rect = [&](int row, int column) {
        // visualRect is relative to the list's viewport, while the picture shows the whole dialog,
        // so the rectangle is moved into the dialog's coordinates.
        const QRect r = list->visualRect(list->model()->index(row, column));
        return r.translated(list->viewport()->mapTo(&d, QPoint(0, 0)));
    };
    const QRgb grey = qRgb(0xC0, 0xC0, 0xC0);
    // The associated row in grey, the others in black.
    const QRect text0 = rect(0, 1);
    EXPECT_GE(ColourSpan(picture, text0, grey).first, 0);
    EXPECT_EQ(DarkPixels(picture, text0), 0);
    EXPECT_GT(DarkPixels(picture, rect(1, 1)), 100);
    EXPECT_GT(DarkPixels(picture, rect(2, 0)), 100);
    int checked = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) checked += list->topLevelItem(i)->checkState(0) == Qt::Checked;
    EXPECT_EQ(checked, 2);
    ExpectGlyphs(list->font(), QStringLiteral("図形一覧更新イベント発行元ハンドラ関連付け解除"));
    ExpectGlyphs(d.font(), QStringLiteral("イベント発行元とイベントハンドラを手動で関連付け（または関連付け解除）します。"));
}

}  // namespace
