// What the drawing puts on a paint device that records every stroke: the
// border points of edges, the pens, the node shapes and colours, the marks
// of compared builds, the selection's paths and when the cache re-renders.
#include <gtest/gtest.h>

#include <QPainter>

#include <array>
#include <cmath>

#include "callgraph/tests/table_fixture.h"
#include "recording_device.h"
#include "view_fixture.h"
#include "views/function_call_view/function_call_view.h"
#include "views/kits/graph/render.h"
#include "callgraph/relation_kinds.h"

namespace {

// Both axes must agree within a hundredth, which absorbs rounding in the clipping but not a
// neighbouring border point.
bool Near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01; }
// Opacity is left out on purpose of the comparison, so tests of translucent pens and brushes check
// alpha separately. The tolerance allows about two steps of an 8-bit channel.
bool SameRgb(const QColor& a, const QColor& b) {
    return std::abs(a.redF() - b.redF()) < 0.01 && std::abs(a.greenF() - b.greenF()) < 0.01 &&
           std::abs(a.blueF() - b.blueF()) < 0.01;
}

// The box reaches from x 50 to 150 and from y 85 to 115. From (120, 0) the line meets the top
// after 15 of its 100 units of height, so x is 100 + 0.15 * 20 = 103. From (300, 120) it meets the
// right side after 50 of 200, so y is 100 + 0.25 * 20 = 105.
TEST(ClipLineToBox, EndsOnTheBorderTheLineCrosses) {
    const QPointF c(100, 100);
    struct Case {
        const char* what;
        QPointF p, expected;
    } cases[] = {
        {"vertical below", {100, 300}, {100, 115}},
        {"vertical above", {100, -50}, {100, 85}},
        {"horizontal right", {400, 100}, {150, 100}},
        {"horizontal left", {-20, 100}, {50, 100}},
        {"slanted onto the top", {120, 0}, {103, 85}},
        {"slanted onto the bottom", {80, 200}, {97, 115}},
        {"slanted onto the right side", {300, 120}, {150, 105}},
        {"slanted onto the left side", {-100, 80}, {50, 95}},
    };
    for (const Case& k : cases) {
        const QPointF r = ClipLineToBox(k.p, c, 100, 30);
        EXPECT_NEAR(r.x(), k.expected.x(), 1e-9) << k.what;
        EXPECT_NEAR(r.y(), k.expected.y(), 1e-9) << k.what;
    }
}

// Draws single nodes, edges or the whole graph into a recording and lets the tests look at the
// strokes. Node x and y are centres, and the drawing shifts everything by 100 both ways, so a node
// at (0, 0) is drawn around (100, 100).
class DrawRules : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        // The colours lie in global tables. They are reset so that the expected pens do not depend
        // on what ran before.
        ResetGraphColorTables();
        view = std::make_unique<function_call_view>(table.get());
        view->graphPresent = true;
        view->SetClientSize({800, 600});
    }
    void TearDown() override {
        // The view goes before the table it points to.
        view.reset();
        TableTest::TearDown();
    }
    // Every node is 100 by 30, the size the expected border points are reckoned with. The name id
    // is left unset, so a test that reads the label must fill it in.
    CGraphNode* Add(std::uint64_t key, int kind, int x, int y, std::uint32_t flags = 0) {
        CGraphNode* n = G().newNode(key);
        n->kind = kind;
        n->x = x;
        n->y = y;
        n->width = 100;
        n->height = 30;
        n->flags = flags;
        return n;
    }
    // Draws with a fresh recording; the items drawn.
    std::vector<DrawnItem> Record(const std::function<void(DrawTarget&)>& draw,
                                  QRect kept = QRect(QPoint(-100000, -100000), QPoint(100000, 100000))) {
        // A new device for each call keeps strokes of earlier drawings out of the counts. The
        // default kept rectangle is large enough that nothing in these small graphs is cut by it.
        device = std::make_unique<RecordingDevice>();
        QPainter p(device.get());
        DrawTarget t{&p, 0, kept, true};
        draw(t);
        // The painter is ended before the recording is read.
        p.end();
        return device->Items();
    }
    std::vector<DrawnItem> RecordGraph() {
        return Record([&](DrawTarget& t) { view->DrawNodesAndEdges(t); });
    }
    // The segment from the source border to the target border of a straight edge.
    const DrawnItem* Segment(const std::vector<DrawnItem>& items, const CGraphNode& s, const CGraphNode& d) {
        const QPointF cs(s.x + 100, s.y + 100), cd(d.x + 100, d.y + 100);
        // The source end is clipped towards the target's centre, then the target end towards that
        // point. Both lie on the line between the centres, so the direction is the same. The
        // result points into `items` and is valid only as long as that vector is.
        const QPointF a = ClipLineToBox(cd, cs, s.width, s.height), b = ClipLineToBox(a, cd, d.width, d.height);
        for (const DrawnItem& i : items)
            if (i.kind == DrawnItem::Line && Near(i.line.p1(), a) && Near(i.line.p2(), b)) return &i;
        return nullptr;
    }
    // Counts every recorded line, the arrow head's strokes included, so a plain edge gives 3.
    static int Lines(const std::vector<DrawnItem>& items) {
        return static_cast<int>(std::count_if(items.begin(), items.end(), [](const DrawnItem& i) { return i.kind == DrawnItem::Line; }));
    }
    QColor LineColour(int pen) { return ToQColor(g_lineColors[pen]); }

    std::unique_ptr<function_call_view> view;
    std::unique_ptr<RecordingDevice> device;
};

// Read and write together have a pen of their own, 11, instead of one of the two single ones. A
// call outranks a reference on the same edge and takes pen 0; a reverse reference standing alone
// takes the reference pen 10.
TEST_F(DrawRules, EdgePenFollowsTheEndsAndTheRelations) {
    struct Case {
        const char* what;
        int targetKind;
        std::uint32_t kinds;
        int pen;
    } cases[] = {
        {"read and write", 1, kRed | kWrt, 11}, {"read", 1, kRed, 8},       {"write", 1, kWrt, 9},
        {"address reference", 1, kReft, 10},    {"call with a reference", 0, kCall | kRef, 0},
        {"pure reverse reference", 0, kRev, 10},
    };
    for (const Case& k : cases) {
        // The keys 1 and 2 are used again in each case, so the graph is emptied first.
        G().Clear();
        CGraphNode* f = Add(1, 0, 0, 0);
        CGraphNode* v = Add(2, k.targetKind, 400, 0);
        G().addEdge(1, 2, k.kinds, true, 0);
        const auto items = RecordGraph();
        const DrawnItem* seg = Segment(items, *f, *v);
        // Stops the test here, since the pen is read through the pointer next.
        ASSERT_NE(seg, nullptr) << k.what;
        EXPECT_TRUE(SameRgb(seg->pen.color(), LineColour(k.pen))) << k.what;
        EXPECT_EQ(seg->pen.widthF(), 2.0) << k.what;
        // Segment and the two strokes of the arrow head.
        EXPECT_EQ(Lines(items), 3) << k.what;
    }
}

// On a picture the edges must look as a plain round-capped polyline would:
// the bend and the source end rounded, the parts beyond the kept rectangle
// cut away unseen.
TEST_F(DrawRules, EdgesOnAPictureLookLikeRoundCappedPolylines) {
    // The first edge leaves the picture after its bend; the second crosses it with both ends
    // outside. Together they cover the rounded source end, the bend and cuts on several sides.
    CGraphNode* s = Add(1, 0, 50, 50);
    CGraphNode* far = Add(2, 0, 3000, -2000);
    CGraphNode* left = Add(3, 0, -1500, 80);
    CGraphNode* right = Add(4, 0, 1800, 160);
    G().addEdge(1, 2, kCall, true, 0);
    G().addEdge(3, 4, kCall, true, 0);
    CEdge* bent = G().edges.at(1)->FindEdgeToNode(2);
    // Bends are in graph units and take the same shift of 100 as nodes, so this one is expected at
    // (250, 220).
    bent->bends = {{150, 120}};
    CEdge* across = G().edges.at(3)->FindEdgeToNode(4);
    const QSize size(400, 300);
    auto picture = [&](const std::function<void(QPainter&)>& draw) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        p.end();
        return image;
    };
    const QImage drawn = picture([&](QPainter& p) {
        // The kept rectangle is exactly the picture, so a cut made too early would show at its
        // rim.
        DrawTarget t{&p, 0, QRect(QPoint(0, 0), QPoint(size.width(), size.height())), false};
        view->DrawEdge(t, 0, s, far, bent, false);
        view->DrawEdge(t, 0, left, right, across, false);
    });
    const QImage expected = picture([&](QPainter& p) {
        p.setPen(QPen(LineColour(0), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF bend(250, 220), cs(150, 150), cl(-1400, 180), cr(1900, 260);
        p.drawLine(ClipLineToBox(bend, cs, 100, 30), bend);
        // The far end is not clipped to the target's border, because it lies well outside the
        // picture either way.
        p.drawLine(bend, QPointF(3100, -1900));
        p.drawLine(ClipLineToBox(cr, cl, 100, 30), ClipLineToBox(cl, cr, 100, 30));
    });
    drawn.save(ViewTestOutputFolder() + "/edges_round_capped.png");
    expected.save(ViewTestOutputFolder() + "/edges_round_capped_expected.png");
    // Only the antialiased fringe where an end's stub meets the line may
    // differ, and by no more than a shade.
    int inked = 0, off = 0, worst = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QColor a = drawn.pixelColor(x, y), b = expected.pixelColor(x, y);
            // Ink is counted on the expected picture. The lower limit on it keeps two blank
            // pictures from passing as equal.
            if (b != QColor(Qt::white)) ++inked;
            const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
            worst = std::max(worst, d);
            if (d > 16) ++off;
        }
    EXPECT_GT(inked, 500);
    // At most 16 pixels may differ by more than 16 shades, and none by more than 80.
    EXPECT_LE(off, 16) << "of " << inked;
    EXPECT_LE(worst, 80);
}

// Solid lines into a picture of ours are blended by the view's own line
// code; they must look as the raster engine strokes them, at every slope
// (shallow ones and steep ones take different ways), pen width and zoom,
// with their ends in sight or cut by the kept rectangle.
TEST(GraphLines, LookAsTheRasterEngineStrokesThem) {
    // Each case is drawn twice with the same pen and transform, once by DrawGraphLine and once by
    // Qt. Coordinates are in graph units: with zoom 0.35 the 400 pixels of width show about 1143
    // units, hence the long lines there.
    struct Case {
        const char* what;
        QPointF a, b;
        double width, zoom;
        QColor colour;
    } cases[] = {
        {"horizontal", {20, 100.3}, {380, 100.3}, 2, 1, QColor(0, 77, 153)},
        {"vertical", {200.6, 10}, {200.6, 290}, 2, 1, QColor(0, 77, 153)},
        {"almost horizontal, long", {-3000, 40}, {3400, 260}, 2, 1, QColor(0, 77, 153)},
        {"slope 1/16 and a bit", {10, 100}, {390, 124.5}, 2, 1, QColor(0, 77, 153)},
        {"diagonal", {30, 20}, {290, 280}, 2, 1, QColor(230, 26, 26)},
        {"steep", {180, -500}, {260, 900}, 2, 1, QColor(0, 77, 153)},
        {"backwards", {370, 250}, {15, 170}, 2, 1, QColor(0, 77, 153)},
        {"emphasised", {20, 60}, {380, 210}, 5, 1, QColor(255, 0, 0)},
        {"thin at a far zoom", {40, 500}, {1100, 640}, 2, 0.35, QColor(0, 77, 153)},
        {"thin and steep at a far zoom", {400, 30}, {460, 820}, 2, 0.35, QColor(0, 77, 153)},
        {"wide at a near zoom", {10, 10}, {140, 70}, 2, 2.7, QColor(0, 77, 153)},
        {"white over a line", {20, 150}, {380, 150.5}, 1.5, 1, QColor(Qt::white)},
        // Shallow lines go as runs a row: ends within a pixel, slopes at
        // the border of the two ways, rows on pixel borders, thick rows,
        // runs cut by the picture's sides, top and bottom.
        {"shallow, ends within pixels", {20.4, 100.7}, {380.6, 110.2}, 2, 1, QColor(0, 77, 153)},
        {"shallow and thin, ends within pixels", {30.3, 400.2}, {1120.8, 430.9}, 2, 0.35, QColor(0, 77, 153)},
        {"slope exactly 1/16", {10, 100}, {330, 120}, 2, 1, QColor(0, 77, 153)},
        {"slope exactly -1/16, backwards", {390, 50}, {70, 70}, 2, 1, QColor(230, 26, 26)},
        {"slope just under 1/16", {10, 200}, {330, 219.9}, 2, 1, QColor(0, 77, 153)},
        {"horizontal on a pixel border", {20.5, 100}, {380.5, 100}, 2, 1, QColor(0, 77, 153)},
        {"shallow, rows wholly inside, ends out of sight", {-100, 40}, {300, 52}, 5, 2.7, QColor(255, 0, 0)},
        {"shallow, past both sides", {-50.5, 10.3}, {450.5, 30.2}, 2, 1, QColor(0, 77, 153)},
        {"shallow, out of the top", {10, -3}, {390, 12}, 2, 1, QColor(0, 77, 153)},
        {"shallow, out of the bottom", {10, 290}, {390, 305}, 2, 1, QColor(0, 77, 153)},
        {"almost vertical, short", {200.3, 20.6}, {205.1, 280.4}, 2, 1, QColor(0, 77, 153)},
    };
    const QSize size(400, 300);
    // Also in graph units. It reaches past the picture at every zoom used, up to 1143 by 857 units
    // at 0.35, so what is cut away lies out of sight.
    const QRect kept(QPoint(-40, -40), QPoint(2000, 2000));
    for (const Case& k : cases) {
        auto picture = [&](bool ours) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            // A white line on white would leave nothing to compare, so that case gets a blue
            // ground.
            image.fill(k.colour == QColor(Qt::white) ? QColor(0, 77, 153) : QColor(Qt::white));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k.zoom, k.zoom);
            p.setPen(MakeGraphPen(k.colour, k.width, GraphDash::Solid));
            if (ours) DrawGraphLine(p, kept, k.a, k.b);
            else p.drawLine(k.a, k.b);
            p.end();
            return image;
        };
        const QImage drawn = picture(true), expected = picture(false);
        // Compared as the eye sees them, each pixel with its eight
        // neighbours: a sub-pixel line's ink may lie a pixel up or down.
        auto seen = [](const QImage& image, int x, int y) {
            // The mean of the pixel and its neighbours inside the picture. At a corner that is
            // four pixels, so the sum is divided by the number really added.
            int sum[3] = {0, 0, 0}, n = 0;
            for (int yy = std::max(0, y - 1); yy <= std::min(image.height() - 1, y + 1); ++yy)
                for (int xx = std::max(0, x - 1); xx <= std::min(image.width() - 1, x + 1); ++xx, ++n) {
                    const QColor c = image.pixelColor(xx, yy);
                    sum[0] += c.red(), sum[1] += c.green(), sum[2] += c.blue();
                }
            return std::array<int, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
        };
        // The ends are stubs over the line: their fringe is a shade apart.
        const double reach = k.width * k.zoom + 4;
        // True within `reach` pixels of either end: 6 for a pen of 2 at zoom 1, 17.5 for a pen of
        // 5 at zoom 2.7. The ends are given in graph units and must be zoomed before they are
        // measured against pixel centres.
        auto nearEnd = [&](int x, int y) {
            const QPointF c(x + 0.5, y + 0.5);
            return QLineF(c, k.a * k.zoom).length() < reach || QLineF(c, k.b * k.zoom).length() < reach;
        };
        int inked = 0, off = 0, worst = 0, worstAlong = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // The corner pixel stands for the background, which is not white in every case.
                if (expected.pixelColor(x, y) != expected.pixelColor(0, 0)) ++inked;
                const auto a = seen(drawn, x, y), b = seen(expected, x, y);
                const int d = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
                worst = std::max(worst, d);
                // Along the line the limit is stricter, 12 shades, than at the ends, where up to
                // 40 are let through for a few pixels.
                if (!nearEnd(x, y)) worstAlong = std::max(worstAlong, d);
                if (d > 12) ++off;
            }
        EXPECT_GT(inked, 100) << k.what;
        EXPECT_LE(worstAlong, 12) << k.what;
        EXPECT_LE(off, 40) << k.what << ": of " << inked;
        EXPECT_LE(worst, 40) << k.what;
        // Both pictures are kept for looking at when one of these two limits is broken.
        if (worstAlong > 12 || off > 40) {
            drawn.save(ViewTestOutputFolder() + QStringLiteral("/graph_line_%1.png").arg(k.what));
            expected.save(ViewTestOutputFolder() + QStringLiteral("/graph_line_%1_expected.png").arg(k.what));
        }
    }
}

// Each column a line of ours crosses, away from its ends, holds the line's
// thickness across of ink, w times sqrt(1 + s²), to the rounding of a
// shade a pixel: no pixel of a row's run may be lost or blended twice.
TEST(GraphLines, EveryColumnHoldsTheLinesThicknessOfInk) {
    struct Case {
        const char* what;
        double y0, slope, width, zoom;
    } cases[] = {
        {"horizontal", 100.3, 0, 2, 1},
        {"horizontal on a border", 100, 0, 2, 1},
        {"slope 1/100", 60.2, 0.01, 2, 1},
        {"slope 1/16", 40.7, 1.0 / 16, 2, 1},
        {"slope -1/30", 250.1, -1.0 / 30, 2, 1},
        {"slope 1/2", 20.4, 0.5, 2, 1},
        {"thin at a far zoom", 150.6, 0.004, 2, 0.35},
        {"thick at a near zoom", 90.2, 0.02, 5, 2.7},
    };
    // Each line stays within the 300 rows over all 400 columns; ink running out at the top or
    // bottom would count as lost. A slope of 1/2 from 20.4 ends near 220, for example.
    const QSize size(400, 300);
    for (const Case& k : cases) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The painter lives in this block so that it is finished before the pixels are read.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k.zoom, k.zoom);
            p.setPen(MakeGraphPen(Qt::black, k.width, GraphDash::Solid));
            // Ends far out of sight: no round-capped stubs.
            const double x0 = -1000, x1 = 5000;
            DrawGraphLine(p, QRect(QPoint(-40, -40), QPoint(2000, 2000)), QPointF(x0, k.y0 + (x0 - 0) * k.slope),
                          QPointF(x1, k.y0 + x1 * k.slope));
        }
        // Zoom scales the thickness but not the slope. A pen of 2 at slope 1/2 gives 2 *
        // sqrt(1.25), about 2.236, for each column; a pen of 5 at zoom 2.7 and slope 0.02 about
        // 13.503.
        const double expected = k.width * k.zoom * std::sqrt(1 + k.slope * k.slope);
        double worst = 0;
        for (int x = 0; x < size.width(); ++x) {
            double ink = 0;
            // A black pixel counts 1, a white one 0 and a half covered one about 0.5, so the sum
            // is the covered height of the column.
            for (int y = 0; y < size.height(); ++y) ink += (255 - qGray(image.pixel(x, y))) / 255.0;
            worst = std::max(worst, std::abs(ink - expected));
        }
        // Rounding to 8 bits costs at most about 0.002 a pixel, so a column of a dozen pixels
        // stays within 0.03. A half covered pixel lost or blended twice would be far outside it.
        EXPECT_LT(worst, 0.03) << k.what << ": " << expected << " a column";
    }
}

// The view blends its lines band by band, each band an image over its rows
// of the picture with those rows as the kept rectangle: a line across the
// bands' borders, its rows cut by them, is the line blended whole.
TEST(GraphLines, BlendedInBandsOfRowsAsWhole) {
    struct Case {
        const char* what;
        QPointF a, b;
        double width, zoom;
    } cases[] = {
        {"shallow across two borders", {-100, 50.3}, {500, 170.8}, 2, 1},
        {"shallow and thin across borders", {-300, 100}, {1500, 400}, 2, 0.35},
        {"along a border", {-100, 64}, {500, 64}, 2, 1},
        {"slope 1/16 across a border", {-100, 40}, {500, 77.5}, 2, 1},
        {"wide and shallow across a border", {-100, 20}, {300, 28}, 5, 2.7},
        {"steep across all borders", {180, -50}, {240, 350}, 2, 1},
    };
    // The height is four bands of 64 rows, so the borders lie at rows 64, 128 and 192.
    const QSize size(400, 256);
    const QColor colour(0, 77, 153);
    for (const Case& k : cases) {
        QImage whole(size, QImage::Format_ARGB32_Premultiplied), banded(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::white);
        banded.fill(Qt::white);
        auto draw = [&](QImage& image, int y0, const QRect& kept) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The shift comes before the scale and is therefore in pixels: row y0 of the picture
            // becomes row 0 of the band. The other way round it would be multiplied by the zoom.
            p.translate(0, -y0);
            p.scale(k.zoom, k.zoom);
            p.setPen(MakeGraphPen(colour, k.width, GraphDash::Solid));
            DrawGraphLine(p, kept, k.a, k.b);
        };
        draw(whole, 0, QRect(QPoint(-200, -200), QPoint(5000, 5000)));
        for (int y0 = 0; y0 < size.height(); y0 += 64) {
            // Wraps the band's rows in `banded` without copying them, with the full picture's
            // bytes per line, so drawing here writes straight into it. `banded` must outlive this
            // image.
            QImage rows(banded.bits() + y0 * banded.bytesPerLine(), size.width(), 64, banded.bytesPerLine(),
                        QImage::Format_ARGB32_Premultiplied);
            // The kept rectangle is in graph units, so the rows are divided by the zoom, rounded
            // outwards and widened by one. At zoom 0.35 rows 64 to 128 become 182 to 366, then 181
            // to 367; rounding inwards could cut ink from the band's first or last row.
            const int top = static_cast<int>(std::floor(y0 / k.zoom)), bottom = static_cast<int>(std::ceil((y0 + 64) / k.zoom));
            draw(rows, y0, QRect(QPoint(-200, top - 1), QPoint(5000, bottom + 1)));
        }
        int inked = 0, worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QColor a = whole.pixelColor(x, y), b = banded.pixelColor(x, y);
                if (a != QColor(Qt::white)) ++inked;
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        EXPECT_GT(inked, 200) << k.what;
        // Two shades are left for rounding. A row blended by two bands or by none would differ far
        // more.
        EXPECT_LE(worst, 2) << k.what;
        if (worst > 2) {
            whole.save(ViewTestOutputFolder() + QStringLiteral("/graph_line_whole_%1.png").arg(k.what));
            banded.save(ViewTestOutputFolder() + QStringLiteral("/graph_line_banded_%1.png").arg(k.what));
        }
    }
}

// Frame and fill are indexes into the global colour tables. A fold widens the frame to 10, or to 5
// when the node is framed too. The two build 1 rows differ only in the project mode: flag 0x2000
// fades a node in a comparison and does nothing with one build.
TEST_F(DrawRules, NodeShapeColourAndOpacityFollowKindAndFlags) {
    struct Case {
        const char* what;
        int kind;
        std::uint32_t flags;
        bool comparison;
        bool rounded;
        int frame, fill;
        double frameWidth, fillAlpha, frameAlpha, textAlpha;
    } cases[] = {
        {"function", 0, 0, false, true, 0, 0, 1, 1, 1, 1},
        {"variable", 1, 0, false, false, 6, 6, 1, 1, 1, 1},
        {"added function", 4, 0, false, true, 1, 1, 1, 1, 1, 1},
        {"folded", 0, 0x2, false, true, 0, 0, 10, 1, 1, 1},
        {"framed and folded", 0, 0x402, false, true, 26, 0, 5, 1, 1, 1},
        {"marked source", 0, 0x100, false, true, 0, 25, 1, 1, 1, 1},
        {"hidden", 0, 0x8, false, true, 0, 0, 1, 0.5, 0.5, 0.5},
        {"detected only in build 1", 0, 0x2000, true, true, 0, 0, 1, 0.3, 0.3, 0.5},
        {"deleted, compared", 2, 0, true, true, 2, 2, 1, 0.3, 0.3, 0.5},
        {"detected only in build 1, one build", 0, 0x2000, false, true, 0, 0, 1, 1, 1, 1},
    };
    for (const Case& k : cases) {
        G().Clear();
        ProjectMode = k.comparison ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
        // The key comes from the text, and the name id is set to it, so the label can be found and
        // is expected to read "node".
        CGraphNode* n = Add(NameIdOf("node"), k.kind, 50, 60, k.flags);
        n->nameId = n->key;
        const auto items = Record([&](DrawTarget& t) { view->DrawNode(t, n, false, false); });
        const DrawnItem *fill = nullptr, *frame = nullptr, *text = nullptr;
        for (const DrawnItem& i : items) {
            // The first of each sort is taken: a path without pen is the fill, one without brush
            // the frame. What is drawn later does not replace them.
            if (i.kind == DrawnItem::Path && i.pen.style() == Qt::NoPen && !fill) fill = &i;
            if (i.kind == DrawnItem::Path && i.brush.style() == Qt::NoBrush && !frame) frame = &i;
            if (i.kind == DrawnItem::Text && !text) text = &i;
        }
        ASSERT_TRUE(fill && frame && text) << k.what;
        // The box's top left corner is (100, 145). With a radius of 9 the rounding meets the
        // corner's diagonal d, about 2.64, in from both sides. A point 0.6 further in lies inside
        // either shape; one 0.6 nearer the corner lies inside only if the corner is square.
        const double L = 50 - 50 + 100, T = 60 - 15 + 100, r = 0.3 * 30, d = r * (1 - std::sqrt(0.5));
        EXPECT_EQ(fill->path.contains(QPointF(L + d + 0.6, T + d + 0.6)), true) << k.what;
        EXPECT_EQ(fill->path.contains(QPointF(L + d - 0.6, T + d - 0.6)), !k.rounded) << k.what;
        EXPECT_TRUE(SameRgb(fill->brush.color(), ToQColor(g_nodeFillColors[k.fill]))) << k.what;
        EXPECT_TRUE(SameRgb(frame->pen.color(), ToQColor(g_nodeFrameColors[k.frame]))) << k.what;
        EXPECT_EQ(frame->pen.widthF(), k.frameWidth) << k.what;
        // Checked apart from the colours, as SameRgb does not look at alpha. Text can be less
        // faded than the box: 0.5 against 0.3 for nodes of build 1 alone.
        EXPECT_NEAR(fill->brush.color().alphaF(), k.fillAlpha, 0.01) << k.what;
        EXPECT_NEAR(frame->pen.color().alphaF(), k.frameAlpha, 0.01) << k.what;
        EXPECT_NEAR(text->pen.color().alphaF(), k.textAlpha, 0.01) << k.what;
        EXPECT_EQ(text->text, "node") << k.what;
    }
}

TEST_F(DrawRules, EdgesOfOneBuildInComparisonAreDashedOrStarred) {
    ProjectMode = ZEP_MODE_COMPARE;
    // Build 1 only: pen 7, dashes of 3 and 7 widths, one line to the border.
    CGraphNode* a = Add(1, 0, 0, 0);
    CGraphNode* b = Add(2, 0, 0, 300);
    G().addEdge(1, 2, kCall, true, CEdge::kBuild1);
    auto items = RecordGraph();
    const DrawnItem* seg = Segment(items, *a, *b);
    ASSERT_NE(seg, nullptr);
    EXPECT_TRUE(SameRgb(seg->pen.color(), LineColour(7)));
    EXPECT_EQ(seg->pen.dashPattern(), (QList<qreal>{3.0, 7.0}));
    // The dashed edge is recorded as one line with a pattern, not as a line for each dash; the
    // other two are the arrow head.
    EXPECT_EQ(Lines(items), 3);

    // Build 2 only: a purple star beside the arrow unless an end is added.
    struct Case {
        int sourceKind, targetKind;
        bool star;
    } cases[] = {{0, 6, true}, {0, 4, false}, {4, 0, false}, {6, 0, true}};
    // The star goes away when either end is of kind 4, whichever way the edge runs, so both
    // directions are tried.
    for (const Case& k : cases) {
        G().Clear();
        Add(1, k.sourceKind, 0, 0);
        Add(2, k.targetKind, 0, 300);
        G().addEdge(1, 2, kCall, true, CEdge::kBuild2);
        // This replaces the vector `seg` points into, so `seg` must not be read from here on.
        items = RecordGraph();
        const bool star = std::any_of(items.begin(), items.end(), [](const DrawnItem& i) {
            // The star is told from the other filled paths by its winding fill rule together with
            // its purple.
            return i.kind == DrawnItem::Path && i.brush.style() != Qt::NoBrush && i.path.fillRule() == Qt::WindingFill &&
                   SameRgb(i.brush.color(), QColor::fromRgbF(0.5019608, 0, 0.5019608));
        });
        EXPECT_EQ(star, k.star) << k.sourceKind << " -> " << k.targetKind;
    }
}

// The edge is some 90000 units long and the kept rectangle shows 500 of them. Just that stretch
// may be handed to the painter, yet the dashes must look as if the whole edge had been drawn.
TEST_F(DrawRules, ALongEdgeIsDrawnOnlyWhereTheKeptRectangleShowsIt) {
    ProjectMode = ZEP_MODE_COMPARE;
    Add(1, 0, 0, 0);
    Add(2, 0, 90000, 0);
    G().addEdge(1, 2, kCall, true, CEdge::kBuild1);  // dashed
    const QRect kept(QPoint(40000, 50), QPoint(40500, 150));
    const auto items = Record([&](DrawTarget& t) { view->DrawNodesAndEdges(t); }, kept);
    std::vector<DrawnItem> lines;
    for (const DrawnItem& i : items)
        if (i.kind == DrawnItem::Line && i.pen.style() != Qt::SolidLine) lines.push_back(i);
    ASSERT_EQ(lines.size(), 1u);  // the arrow head's strokes are solid
    const QLineF l = lines[0].line;
    // Within the pen's reach of the rectangle, on the edge's line.
    EXPECT_NEAR(std::min(l.x1(), l.x2()), 40000 - 4, 1e-6);
    EXPECT_NEAR(std::max(l.x1(), l.x2()), 40500 + 4, 1e-6);
    EXPECT_EQ(std::make_pair(l.y1(), l.y2()), std::make_pair(100.0, 100.0));
    // The dashes go on from the source's border (x 150) as if drawn whole.
    EXPECT_NEAR(lines[0].pen.dashOffset(), (std::min(l.x1(), l.x2()) - 150) / 2.0, 1e-6);
    EXPECT_EQ(lines[0].pen.dashPattern(), (QList<qreal>{3.0, 7.0}));
}

// With both centres on one point there is no direction to clip along or to turn an arrow to. The
// edge is skipped whole, arrow head included.
TEST_F(DrawRules, EdgeBetweenNodesOfOneCentreIsNotDrawn) {
    Add(1, 0, 10, 10);
    Add(2, 0, 10, 10);
    G().addEdge(1, 2, kCall, true, 0);
    EXPECT_EQ(Lines(RecordGraph()), 0);
}

// Three states share two texts. A table with an empty graph says there is no call graph data;
// nodes whose graph is not yet present, or a view with no table, say the analysis is running.
TEST_F(DrawRules, WaitingTextNamesAnEmptyGraph) {
    view->graphPresent = false;
    auto text = [&](function_call_view& v) {
        const auto items = Record([&](DrawTarget& t) { v.PaintGraph(*t.painter); });
        QString all;  // one item per script run
        for (const DrawnItem& i : items)
            if (i.kind == DrawnItem::Text) all += i.text;
        return all;
    };
    EXPECT_EQ(text(*view), "コールグラフデータなし");
    Add(1, 0, 0, 0);
    EXPECT_EQ(text(*view), "コールグラフ解析中");
    // Painting must also work without any table to ask.
    function_call_view noTable(nullptr);
    EXPECT_EQ(text(noTable), "コールグラフ解析中");
}

// A chain z, a, b, c runs downwards and the variable v hangs beside a. With a selected, the edge
// from its caller takes pen 6, the call edges below it pen 5 at both levels, and the read of v
// keeps its own pen 8.
TEST_F(DrawRules, SelectionPathsTakeTheirDirectionsPens) {
    CGraphNode* z = Add(10, 0, 0, -300);
    CGraphNode* a = Add(11, 0, 0, 0);
    CGraphNode* b = Add(12, 0, 0, 300);
    CGraphNode* c = Add(13, 0, 0, 600);
    CGraphNode* v = Add(14, 1, 400, 0);
    G().addEdge(10, 11, kCall, true, 0);
    G().addEdge(11, 12, kCall, true, 0);
    G().addEdge(12, 13, kCall, true, 0);
    G().addEdge(11, 14, kRed, true, 0);
    struct Edge {
        CGraphNode *s, *d;
    };
    // Gives the pen index of each edge, or -1 if the edge was not drawn or its colour is not in
    // the table. If two pens had the same colour, the later index would be reported.
    auto pens = [&](std::vector<CGraphNode*> selection, std::vector<Edge> edges) {
        const auto items = Record([&](DrawTarget& t) { view->DrawSelectedEdges(t, selection); });
        std::vector<int> out;
        for (const Edge& e : edges) {
            const DrawnItem* seg = Segment(items, *e.s, *e.d);
            int pen = -1;
            for (int i = 0; seg && i < kLineColorCount; ++i)
                if (SameRgb(seg->pen.color(), LineColour(i))) pen = i;
            out.push_back(pen);
        }
        return out;
    };
    const std::vector<Edge> all = {{z, a}, {a, b}, {b, c}, {a, v}};
    EXPECT_EQ(pens({a}, all), (std::vector<int>{6, 5, 5, 8}));
    // With both a and c selected, all four edges take pen 7, whatever their direction or relation.
    EXPECT_EQ(pens({a, c}, all), (std::vector<int>{7, 7, 7, 7}));
    // One level of callees drops the edge from b to c. v is one step from a, so its edge stays.
    view->m_nDrawDepthCallee = 1;
    EXPECT_EQ(pens({a}, all), (std::vector<int>{6, 5, -1, 8}));
    // The overrides win over the drawing depths: 0 both ways leaves no edge, although the callee
    // depth is still 1.
    view->m_nDepthOverrideCallee = view->m_nDepthOverrideCaller = 0;
    EXPECT_EQ(pens({a}, all), (std::vector<int>{-1, -1, -1, -1}));
}

// The view renders more than it shows and moves that picture while panning. RenderCount must rise
// only when the pan leaves the margin rendered around the window.
TEST_F(DrawRules, PanningWithinTheCachedMarginRendersNothing) {
    Add(1, 0, 0, 0);
    // A canvas far larger than the window, so the pans are not stopped by the edge of the scroll
    // range.
    view->m_fCanvasWidth = view->m_fCanvasHeight = 20000;
    view->RenderAndUpdateScroll();
    const int before = view->RenderCount();
    const QPoint margin = view->CacheMargin();
    ASSERT_GT(margin.x(), 100);
    // A drag with Ctrl held pans. Each call starts again at (5, 5), but the pans add up in the
    // view.
    auto pan = [&](int dx) {
        view->OnLButtonDown({5, 5}, Qt::ControlModifier);
        view->OnMouseMove({5 + dx, 5}, true);
        view->OnLButtonUp({5 + dx, 5});
    };
    pan(margin.x() - 10);
    EXPECT_EQ(view->RenderCount(), before);
    // Together with the first pan this is 10 past the margin, which costs exactly one new
    // rendering.
    pan(20);
    EXPECT_EQ(view->RenderCount(), before + 1);
    // Going back by 30 stays inside the margin of the new picture, which is over 100 wide, so
    // nothing is rendered.
    pan(-30);
    EXPECT_EQ(view->RenderCount(), before + 1);
}

}  // namespace
