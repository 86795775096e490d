// The file pair pane's drawing recorded: which boxes, rows, lines and texts
// come out, in which colours, for the marks and the direction shown.
#include "fake_pair.h"

#include "views/file_relation/file_pair_draw.h"
#include "views/kits/graph/render.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

struct Op {
    enum Kind { Fill, Stroke, Line, Text, Icon } kind;
    QRectF box;
    float radius = 0;
    QColor colour;
    float width = 0;
    bool dashed = false;
    QPointF a, b;
    QString text;
    int cell = -1;
};

class Recorder : public PairCanvas {
public:
    void FillBox(const QRectF& box, float radius, const QColor& c) override { ops.push_back({Op::Fill, box, radius, c}); }
    void StrokeBox(const QRectF& box, float radius, const QColor& c, float width, bool dashed) override {
        ops.push_back({Op::Stroke, box, radius, c, width, dashed});
    }
    void Line(QPointF from, QPointF to, const QColor& c, float width) override {
        Op op{Op::Line, {}, 0, c, width};
        op.a = from;
        op.b = to;
        ops.push_back(op);
    }
    void Text(const QRectF& box, const QString& text, const QColor& c) override {
        Op op{Op::Text, box, 0, c};
        op.text = text;
        ops.push_back(op);
    }
    void Icon(const QRectF& box, int cell) override {
        Op op{Op::Icon, box};
        op.cell = cell;
        ops.push_back(op);
    }
    std::vector<Op> ops;
};

// A relation line is three strokes: the line, then two arrowhead strokes.
struct Edge {
    QPointF from, to;
    QColor colour;
    std::vector<Op> head;
};

class PairDrawing : public FakePair {
protected:
    void SetUp() override {
        FakePair::SetUp();
        ResetGraphColorTables();
    }
    std::vector<Edge> Edges() {
        Recorder r;
        DrawPairGraph(r, m, PairColours{Qt::blue, Qt::red}, QRect(0, 0, 2000, 2000), true);
        std::vector<Edge> out;
        // Lines after the boxes' header rules (stroke 3, grey).
        for (std::size_t i = 0; i < r.ops.size(); ++i) {
            const Op& o = r.ops[i];
            if (o.kind != Op::Line || o.width != 2.0f) continue;
            out.push_back({o.a, o.b, o.colour, {r.ops[i + 1], r.ops[i + 2]}});
            i += 2;
        }
        return out;
    }
    QPointF RightMid(std::uint64_t k) { return QPointF(R(k)->x + R(k)->width, R(k)->y + R(k)->height / 2); }
    QPointF LeftMid(std::uint64_t k) { return QPointF(R(k)->x, R(k)->y + R(k)->height / 2); }
};

}  // namespace

TEST_F(PairDrawing, DirectionShownAndTheCurrentFile) {
    // Incoming into file 1: only file 2's lines, from their left sides.
    Build(true);
    auto edges = Edges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].from, LeftMid(b1));
    EXPECT_EQ(edges[0].to, RightMid(av));
    EXPECT_EQ(edges[1].from, LeftMid(b2));
    EXPECT_EQ(edges[1].to, RightMid(a2));
    // Outgoing from file 1: no line starts in file 2.
    Build(false);
    edges = Edges();
    ASSERT_EQ(edges.size(), 3u);
    for (const Edge& e : edges) EXPECT_EQ(e.from.x(), R(a1)->x + R(a1)->width);
    // File 2 current: its lines now, the other way.
    ASSERT_TRUE(m.MakeBoxCurrent(m.ColumnBoxOf(1)));
    edges = Edges();
    ASSERT_EQ(edges.size(), 2u);
    for (const Edge& e : edges) EXPECT_EQ(e.from.x(), R(b1)->x);
}

TEST_F(PairDrawing, LineColoursFollowTheMarks) {
    Build(true);  // first marks: beta and cfun
    auto edges = Edges();
    ASSERT_EQ(edges.size(), 2u);
    // cfun -> beta, both ends marked: red, opaque; bfun reads gvar: read colour, faint.
    EXPECT_EQ(edges[1].colour, QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(edges[0].colour, ToQColor(g_lineColors[8], 0.15f));
    EXPECT_NEAR(edges[0].colour.alphaF(), 0.15, 0.01);
    // gvar marked alone: the anchor (the target, incoming) makes it opaque.
    m.ClearSelection();
    m.Mark(R(av), 0);
    edges = Edges();
    EXPECT_EQ(edges[0].colour, ToQColor(g_lineColors[8], 1.0f));
    EXPECT_EQ(edges[1].colour, ToQColor(g_lineColors[0], 0.15f));
    for (const Edge& e : edges)
        for (const Op& h : e.head) EXPECT_EQ(h.colour, e.colour);
}

TEST_F(PairDrawing, ArrowheadsAreTwelveUnitStrokesAtTheEnd) {
    Build(false);
    const auto edges = Edges();
    ASSERT_FALSE(edges.empty());
    for (const Edge& e : edges) {
        const double line = std::atan2(e.to.y() - e.from.y(), e.to.x() - e.from.x());
        std::vector<double> turns;
        for (const Op& h : e.head) {
            EXPECT_EQ(h.b, e.to);
            EXPECT_NEAR(std::hypot(h.b.x() - h.a.x(), h.b.y() - h.a.y()), 12.0, 1e-6);
            double d = std::atan2(h.b.y() - h.a.y(), h.b.x() - h.a.x()) - line;
            while (d > M_PI) d -= 2 * M_PI;
            while (d < -M_PI) d += 2 * M_PI;
            turns.push_back(d);
        }
        std::sort(turns.begin(), turns.end());
        EXPECT_NEAR(turns[0], -0.349, 0.002);
        EXPECT_NEAR(turns[1], 0.349, 0.002);
    }
    Recorder r;
    DrawPairEdge(r, 0, 5, 5, 5, 5, false, false);
    EXPECT_TRUE(r.ops.empty());  // a line of no length
}

TEST_F(PairDrawing, RowsBoxesAndHeaders) {
    f1.FindNode(a3)->kind = 9;  // a kind beyond the eight row kinds
    Build(true);
    m.iconIndex[R(a2)] = 14;
    Recorder r;
    DrawPairGraph(r, m, PairColours{Qt::blue, Qt::red}, QRect(0, 0, 2000, 2000), true);
    auto strokeOf = [&](const CGraphNode* n) -> const Op* {
        for (const Op& o : r.ops)
            if (o.kind == Op::Stroke && o.box == QRectF(n->x, n->y, n->width, n->height)) return &o;
        return nullptr;
    };
    auto fillOf = [&](const CGraphNode* n) -> const Op* {
        for (const Op& o : r.ops)
            if (o.kind == Op::Fill && o.box == QRectF(n->x, n->y, n->width, n->height)) return &o;
        return nullptr;
    };
    struct Case {
        std::uint64_t row;
        int fill, outline;
        float radius, width;
    } cases[] = {
        {a2, 13, 26, 5, 5},  // marked function
        {a1, 13, 13, 5, 1},
        {av, 17, 17, 0, 1},  // variable: square corners
        {a3, 0, 0, 5, 1},    // kind 9: entry 0
    };
    for (const Case& c : cases) {
        const Op* s = strokeOf(R(c.row));
        const Op* f = fillOf(R(c.row));
        ASSERT_TRUE(s && f) << c.row;
        EXPECT_EQ(f->colour, ToQColor(g_nodeFillColors[c.fill])) << c.row;
        EXPECT_EQ(s->colour, ToQColor(g_nodeFrameColors[c.outline])) << c.row;
        EXPECT_EQ(s->radius, c.radius) << c.row;
        EXPECT_EQ(f->radius, c.radius) << c.row;
        EXPECT_EQ(s->width, c.width) << c.row;
    }
    int icons = 0;
    for (const Op& o : r.ops)
        if (o.kind == Op::Icon && o.box.topLeft() == QPointF(R(a2)->x + 2, R(a2)->y + 2)) {
            EXPECT_EQ(o.cell, 14);
            ++icons;
        }
    EXPECT_EQ(icons, 1);
    // The boxes: current file filled in the focus colour, grey outline of 3,
    // a grey rule 24 below the top and the header text in the band.
    const CGraphNode* box0 = m.ColumnBoxOf(0);
    const CGraphNode* box1 = m.ColumnBoxOf(1);
    ASSERT_TRUE(fillOf(box0) && fillOf(box1));
    EXPECT_EQ(fillOf(box0)->colour, QColor(Qt::red));
    EXPECT_EQ(fillOf(box1)->colour, QColor(Qt::blue));
    EXPECT_EQ(strokeOf(box0)->colour, kPairGrey);
    EXPECT_EQ(strokeOf(box0)->width, 3);
    bool rule = false, header = false;
    for (const Op& o : r.ops) {
        if (o.kind == Op::Line && o.a == QPointF(box0->x, box0->y + 24) && o.width == 3 && o.colour == kPairGrey)
            rule = true;
        if (o.kind == Op::Text && o.text == QStringLiteral("a.c  <--コール数:3"))
            header = o.box == QRectF(box0->x + 3, box0->y, box0->width - 3, 24);
    }
    EXPECT_TRUE(rule);
    EXPECT_TRUE(header);
}

TEST_F(PairDrawing, WindowSkipsRowsOutsideTheClip) {
    Build(true);
    Recorder all, clipped;
    DrawPairGraph(all, m, PairColours{Qt::blue, Qt::red}, QRect(0, 0, 2000, 2000), true);
    const QRect top(0, 0, 2000, R(m.rows[0][1]->key)->y - 1);  // the first row of each column only
    DrawPairGraph(clipped, m, PairColours{Qt::blue, Qt::red}, top, true);
    auto texts = [](const Recorder& r) {
        int n = 0;
        for (const Op& o : r.ops) n += o.kind == Op::Text;
        return n;
    };
    EXPECT_EQ(texts(all), 2 + 9);
    EXPECT_EQ(texts(clipped), 2 + 2);
}

// The window's lines blended straight into its picture look as the painter's
// antialiased round-capped strokes do: the same ink, nowhere far off.
TEST(PairLines, BlendedLinesMatchThePaintersStrokes) {
    struct Case {
        QPointF a, b;
        float alpha;
    } cases[] = {
        {{40.3, 5}, {40.3, 190}, 0.15f},   // vertical, long
        {{20, 10}, {170, 180}, 1.0f},      // steep
        {{10, 10}, {180, 180}, 0.15f},     // 45 degrees
        {{5, 100.5}, {195, 96}, 1.0f},     // flat
        {{100, 100}, {108, 93}, 1.0f},     // an arrowhead stroke
        {{-50, -400}, {150, 400}, 0.15f},  // ends outside the picture
    };
    for (const Case& c : cases) {
        const QColor colour = QColor::fromRgbF(0.0f, 0.3f, 0.6f, c.alpha);
        QImage painted(200, 200, QImage::Format_ARGB32_Premultiplied), blended = painted;
        painted.fill(Qt::white);
        blended.fill(Qt::white);
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(c.a, c.b);
        }
        BlendLine(blended, c.a, c.b, colour, 2.0f, blended.rect());
        double inkPainted = 0, inkBlended = 0;
        int worst = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const QColor p = painted.pixelColor(x, y), b = blended.pixelColor(x, y);
                inkPainted += 255 - p.red();
                inkBlended += 255 - b.red();
                worst = std::max({worst, std::abs(p.red() - b.red()), std::abs(p.green() - b.green()),
                                  std::abs(p.blue() - b.blue())});
            }
        ASSERT_GT(inkPainted, 0) << c.a.x();
        EXPECT_NEAR(inkBlended / inkPainted, 1.0, 0.08) << c.a.x() << "," << c.a.y();
        EXPECT_LE(worst, 110 * c.alpha + 8) << c.a.x() << "," << c.a.y();
    }
    // Nothing outside the clip.
    QImage clipped(50, 50, QImage::Format_ARGB32_Premultiplied);
    clipped.fill(Qt::white);
    BlendLine(clipped, {0, 25}, {50, 25}, Qt::black, 2.0f, QRect(10, 0, 10, 50));
    for (int x = 0; x < 50; ++x)
        EXPECT_EQ(clipped.pixelColor(x, 25) == QColor(Qt::white), x < 10 || x >= 20) << x;
}
