// The detailed file relation list of the fixture in comparison mode, with
// the summary band, as a picture: the two-line captions, the changed cell
// of the new call in the changed colour, the others in the normal colour.
#include "relation_fixture.h"

#include <QCheckBox>
#include <QImage>
#include <QRawFont>

#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"

using namespace treelist;

namespace {

class Picture : public RelationWorld {};

struct Probe {
    int red = 0, dark = 0;
};

Probe Look(const QImage& image, const QRect& r) {
    Probe p;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++p.red;
            else if (c.red() < 110 && c.green() < 110 && c.blue() < 110) ++p.dark;
        }
    return p;
}

TEST_F(Picture, DetailedComparisonListWithSummary) {
    Load(true);
    auto view = MakeView(1300, 330);
    view->DetailBox()->setChecked(true);
    view->SummaryBox()->setChecked(true);
    view->show();
    QCoreApplication::processEvents();
    view->grab();
    // The second picture: the cells keep their texts once they have a colour.
    const QImage image = view->grab().toImage();
    ASSERT_TRUE(image.save(RelationOutputFolder() + QStringLiteral("/relation_list_detailed_comparison.png")));

    CTreeListCtrl& list = view->DetailedList();
    TreeListWidget* w = list.Widget();
    const TreeListData* d = list.Core()->Data();
    ASSERT_EQ(d->columnCount, 14u);
    // The summary band from y 23 to its header, one row and 27 pixels; the list below it.
    TreeListWidget* band = view->SummaryTable().Widget();
    ASSERT_TRUE(band->isVisible());
    const TreeListData* sd = view->SummaryTable().Core()->Data();
    EXPECT_EQ(band->geometry().top(), 23);
    EXPECT_EQ(band->geometry().bottom() + 1, int(sd->headerHeight + sd->rowHeight) + 27);
    EXPECT_EQ(w->geometry().top(), band->geometry().bottom() + 1);
    const QPoint bandOrigin = band->viewport()->mapTo(view.get(), QPoint(0, 0));
    EXPECT_GT(Look(image, QRect(bandOrigin.x() + 2, bandOrigin.y() + int(sd->headerHeight), 200, int(sd->rowHeight))).dark, 20)
        << "the summary row";

    const QPoint origin = w->viewport()->mapTo(view.get(), QPoint(0, 0));
    auto cell = [&](int row, int column) {
        const int x = origin.x() + d->columnEdges[std::size_t(column)] - d->hOffset;
        const int y = origin.y() + int(d->headerHeight) + row * int(d->rowHeight);
        return QRect(x + 2, y + 1, d->columnEdges[std::size_t(column) + 1] - d->columnEdges[std::size_t(column)] - 4,
                     int(d->rowHeight) - 2);
    };
    // Both lines of a two-line caption, above each other in the header.
    for (int column : {1, 6, 12}) {
        const QRect c = cell(0, column);
        const int top = origin.y(), mid = top + int(d->headerHeight) / 2, bottom = top + int(d->headerHeight) - 2;
        EXPECT_GT(Look(image, QRect(c.left(), top, c.width(), mid - top)).dark, 15) << column;
        EXPECT_GT(Look(image, QRect(c.left(), mid, c.width(), bottom - mid)).dark, 15) << column;
    }
    EXPECT_GE(int(d->headerHeight), 30);
    // Row 1 is a.c - c.c: the new call changes out.F1/out.F2 (11, 12) and the
    // per-build sums (7, 8); its variables (9, 10) are alike in both builds.
    for (int column : {7, 8, 11, 12}) {
        const Probe p = Look(image, cell(1, column));
        EXPECT_GT(p.red, 5) << column;
        EXPECT_LT(p.dark, p.red) << column;
    }
    for (int column : {9, 10, 1, 2}) {
        const Probe p = Look(image, cell(1, column));
        EXPECT_EQ(p.red, 0) << column;
        EXPECT_GT(p.dark, 5) << column;
    }
    // The captions' glyphs are in the font, not boxes.
    const QRawFont raw = QRawFont::fromFont(w->font());
    for (QChar c : QStringLiteral("分析ファイル２メソッドフィールドコール数ソース間関連パターン"))
        EXPECT_TRUE(raw.supportsCharacter(c)) << int(c.unicode());
}

}  // namespace
