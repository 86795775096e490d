// What the impact graph's picture shows: fills and frames by kind and flag,
// edge colours, the comparison marks, the path wash, and the pane when the
// graph is not drawn. Pixels of the real cached picture, and the strokes of
// one edge on a recording device.
#include "impact_fixture.h"

#include <QPainter>

#include <cmath>

#include "core/zep_state_machine.h"
#include "views/function_call_view/tests/recording_device.h"

namespace {

QColor Fill(int i, double opacity = 1) {
    const QColor c = ToQColor(g_nodeFillColors[i]).toRgb();
    return QColor(int(c.red() * opacity + 255 * (1 - opacity) + 0.5), int(c.green() * opacity + 255 * (1 - opacity) + 0.5),
                  int(c.blue() * opacity + 255 * (1 - opacity) + 0.5));
}
QColor Frame(int i) { return ToQColor(g_nodeFrameColors[i]).toRgb(); }
QColor Line(int i) { return ToQColor(g_lineColors[i]).toRgb(); }

// Tests that compare pixels of the cached picture. The sampling points rest on one convention: a
// node placed at x, y is drawn with its centre at x + 100, y + 100.
class ImpactDrawing : public ImpactTest {
protected:
    void TearDown() override {
        // The mode is global and some tests switch it to comparison, so it goes back before the
        // next test runs.
        ProjectMode = ZEP_MODE_ANALYZE;
        ImpactTest::TearDown();
    }
    // Lays the nodes out and draws them again, so a test can change an option and call it once
    // more. A failed assertion here leaves only this helper; the test itself goes on.
    void Render() {
        view->graphKey = key;
        ShowAsLaidOut();
        ASSERT_EQ(view->RenderGraph(), 0);
    }
    // A fill pixel: above the label, inside the frame.
    QColor FillOf(const CGraphNode& n) { return At(n.x + 100, n.y + 100 - n.height / 2 + 7); }
    void Save(const char* name) { view->CachedPicture().save(ImpactTestOutput() + "/" + name); }
};

TEST_F(ImpactDrawing, FillByKindAndFlags) {
    struct Case {
        int kind;
        std::uint32_t flags;
        QColor expected;
    } cases[] = {
        {0, 0, QColor(178, 255, 178)},                        // related function, unchanged
        {0, CGraphNode::kSelected, QColor(255, 0, 0)},        // the selected function
        {1, CGraphNode::kSelected, Fill(10)},                 // a selected variable
        {0, CGraphNode::kPathMarkA, QColor(229, 229, 229)},   // partly checked
        {0, 0x60, QColor(153, 153, 153)},                     // fully checked wins
        {0, CGraphNode::kMarkSource, Fill(25)},
        {6, 0, Fill(16)},
        {1, 0, Fill(17)},
        {0, CGraphNode::kHidden, Fill(13, 0.5)},              // hidden at the option's opacity
    };
    // Nodes stand five to a row, 140 apart across and 120 down, so no two cover each other's
    // sample point. The ninth case, x = 8, lands in column 3 of row 1, at 500, 180.
    int x = 0;
    std::vector<CGraphNode*> nodes;
    for (const Case& c : cases) nodes.push_back(AddNode(0x200 + x, 80 + 140 * (x % 5), 60 + 120 * (x / 5), c.kind, c.flags)), ++x;
    Render();
    Save("impact_fills.png");
    for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_LT(Distance(FillOf(*nodes[i]), cases[i].expected), 8)
            << i << ": " << FillOf(*nodes[i]).name().toStdString() << " " << cases[i].expected.name().toStdString();
}

TEST_F(ImpactDrawing, MultiSelectedNodeHasTheWideSelectionFrame) {
    CGraphNode* n = AddNode(1, 200, 200, 0, CGraphNode::kFramed | CGraphNode::kFolded);
    CGraphNode* plain = AddNode(2, 500, 200);
    Render();
    // Width 5 round the border: two pixels inside are still frame colour.
    EXPECT_LT(Distance(At(300, 300 - 20 + 1), Frame(26)), 30);
    // The plain node is the control: its border is at y = 280, and at 282 the fill has to show
    // already. With a wide frame there too, the check above would prove nothing.
    EXPECT_LT(Distance(At(600, 300 - 20 + 2), Fill(13)), 30);  // width 1 elsewhere
    (void)n, (void)plain;
}

TEST_F(ImpactDrawing, EdgeColourModeTwoDrawsEveryEdgeInColourSeven) {
    AddNode(1, 100, 200);
    AddNode(2, 600, 200);
    AddEdge(1, 2);
    // Mode 1 keeps pen 0, while modes 2 and 3 both give pen 7. The sample at 450, 300 is halfway
    // between the centres at 200 and 700, where only the edge's line can be.
    for (auto [mode, pen] : {std::pair{1, 0}, {2, 7}, {3, 7}}) {
        view->edgeColourMode = mode;
        Render();
        EXPECT_LT(Distance(At(450, 300), Line(pen)), 30) << mode;
    }
}

TEST_F(ImpactDrawing, FoldedAwayNodeIsDrawnOnlyWhenItIsTheFocus) {
    // The same node is rendered twice. First its place has to stay white; once it is the focus it
    // appears, but at half opacity, not as a normal node.
    CGraphNode* n = AddNode(1, 200, 200, 0, CGraphNode::kFoldedAway);
    Render();
    EXPECT_EQ(FillOf(*n), QColor(Qt::white));
    view->focusNode = n;
    Render();
    EXPECT_LT(Distance(FillOf(*n), Fill(13, 0.5)), 8);
}

TEST_F(ImpactDrawing, ComparisonFadesDeletedNodes) {
    ProjectMode = ZEP_MODE_COMPARE;
    // Two routes lead to the fade: the first node has it by its kind, the second by a flag on an
    // ordinary kind. Each keeps its own palette fill, blended at 0.3.
    CGraphNode* deleted = AddNode(1, 200, 200, 2);
    CGraphNode* lost = AddNode(2, 500, 200, 0, CGraphNode::kDetectedOnlyIn1);
    Render();
    EXPECT_LT(Distance(FillOf(*deleted), Fill(15, 0.3)), 8);
    EXPECT_LT(Distance(FillOf(*lost), Fill(13, 0.3)), 8);
}

TEST_F(ImpactDrawing, PathWashWithTheHighlightOptionEvenForOneNode) {
    CGraphNode* n = AddNode(1, 200, 200);
    CGraphNode* other = AddNode(2, 600, 200);
    // Render sets the key as well, but HighlightPath runs before it here.
    view->graphKey = key;
    view->highlightPathOption = true;
    // The last argument suppresses the wash; the second call below differs in nothing else.
    view->HighlightPath({1}, false, false, false);
    Render();
    Save("impact_wash.png");
    EXPECT_LT(Distance(At(700, 500), QColor(255, 248, 248)), 4);  // canvas under the wash
    EXPECT_LT(Distance(FillOf(*n), Fill(13)), 8);                  // the path node over it
    EXPECT_LT(Distance(FillOf(*other), QColor(231, 250, 231)), 10);  // washed over
    // Suppressed: no wash.
    view->HighlightPath({1}, false, false, true);
    Render();
    EXPECT_EQ(At(700, 500), QColor(Qt::white));
}

// The strokes of one edge, as the painter got them.
struct EdgeStrokes {
    std::vector<DrawnItem> lines, paths;
};

class ImpactEdge : public ImpactDrawing {
protected:
    // Calls DrawEdge directly, past the layout and the cached picture, so a test sees the strokes
    // themselves. The target's rectangle reaches 100000 each way, far beyond the nodes used here.
    EdgeStrokes Draw(CGraphNode* a, CGraphNode* b, CEdge* e, int colour = 0) {
        RecordingDevice device({2000, 2000});
        QPainter p(&device);
        DrawTarget t{&p, 1, QRect(QPoint(-100000, -100000), QPoint(100000, 100000)), false};
        view->graphKey = key;
        view->DrawEdge(t, colour, a, b, e);
        // The painter is finished before the recorded items are read.
        p.end();
        EdgeStrokes s;
        // Whatever is not a line counts as a path, so an empty paths list means that nothing but
        // lines was drawn.
        for (const DrawnItem& d : device.Items()) (d.kind == DrawnItem::Line ? s.lines : s.paths).push_back(d);
        return s;
    }
};

TEST_F(ImpactEdge, ArrowHeadOfTwoStrokesAtTwentyDegrees) {
    CGraphNode* a = AddNode(1, 100, 100);
    CGraphNode* b = AddNode(2, 500, 100);
    const EdgeStrokes s = Draw(a, b, AddEdge(1, 2));
    // The shaft comes first, then the two strokes of the head; the checks below rely on that
    // order.
    ASSERT_EQ(s.lines.size(), 3u);
    const QPointF end = s.lines[0].line.p2();
    // The target's centre is at x = 600 and its box reaches 60 to the left, so the shaft has to
    // stop at 540, not at the centre.
    EXPECT_NEAR(end.x(), 500 + 100 - 60, 0.01);  // on the target's box
    for (int i : {1, 2}) {
        const QLineF& l = s.lines[i].line;
        EXPECT_EQ(l.p1(), end);
        EXPECT_NEAR(l.length(), 12, 0.01);
        // The head strokes run back from the tip, one above and one below the shaft. Taking the
        // absolute angle folds both into one case: about 2.793, which is pi less 0.349, or 20
        // degrees.
        const double back = std::abs(std::atan2(l.dy(), l.dx()));
        EXPECT_NEAR(std::abs(back - 3.14159265), 0.349, 0.002);
    }
    // The same centres: nothing.
    CGraphNode* c = AddNode(3, 100, 100);
    EXPECT_TRUE(Draw(a, c, AddEdge(1, 3)).lines.empty());
}

TEST_F(ImpactEdge, ComparisonMarksEdgesOfOneBuild) {
    ProjectMode = ZEP_MODE_COMPARE;
    CGraphNode* a = AddNode(1, 100, 100);
    CGraphNode* b = AddNode(2, 500, 100);
    CGraphNode* c = AddNode(3, 500, 400);
    // Colour 0 is passed in, yet the pen has to come out as line colour 7 and dashed: the build
    // mark overrides the caller's colour.
    const EdgeStrokes only1 = Draw(a, b, AddEdge(1, 2, 2, CEdge::kBuild1), 0);
    ASSERT_FALSE(only1.lines.empty());
    EXPECT_EQ(only1.lines[0].pen.dashPattern(), (QList<qreal>{3, 7}));
    EXPECT_EQ(only1.lines[0].pen.color().toRgb(), Line(7));
    EXPECT_TRUE(only1.paths.empty());  // no star
    const EdgeStrokes only2 = Draw(a, c, AddEdge(1, 3, 2, CEdge::kBuild2), 0);
    // An edge of the second build is told apart by the star, the only path drawn, and not by its
    // dash pattern: its line stays solid.
    ASSERT_EQ(only2.paths.size(), 1u);
    EXPECT_EQ(only2.paths[0].pen.color().toRgb(), QColor(0x80, 0, 0x80));
    const QPointF head = only2.lines[0].line.p2();
    const QPointF star = only2.paths[0].path.boundingRect().center();
    // The star belongs near the arrow head, so its centre may be at most 28 from the shaft's end.
    EXPECT_LT(std::hypot(star.x() - head.x(), star.y() - head.y()), 28);
    EXPECT_EQ(only2.lines[0].pen.style(), Qt::SolidLine);
}

TEST_F(ImpactDrawing, PaneWithoutTheGraphSaysWhy) {
    // Each display mode has its own message: 631 takes the node threshold as an argument, 632 is
    // shown as it is.
    for (auto [mode, id] : {std::pair{1, 631}, {2, 632}}) {
        view->graphShown = false;
        view->displayMode = mode;
        view->nodeThreshold = 168;
        RecordingDevice device({800, 600});
        QPainter p(&device);
        view->PaintClient(p);
        p.end();
        QString text;
        for (const DrawnItem& d : device.Items())
            if (d.kind == DrawnItem::Text) text += d.text;
        const QString expected = id == 631 ? QString::asprintf(LoadTermString(631).toUtf8().constData(), 168) : LoadTermString(632);
        // The message may be drawn in several pieces, so both sides are compared without their
        // spaces.
        EXPECT_EQ(text.simplified().remove(u' '), expected.simplified().remove(u' ')) << id;
        EXPECT_TRUE(expected.contains(id == 631 ? QStringLiteral("(168)") : QStringLiteral("グラフ無し")));
        // The recording gives the words; the pale background needs real pixels, hence a second
        // paint onto an image.
        QImage image(800, 600, QImage::Format_RGB32);
        QPainter q(&image);
        view->PaintClient(q);
        q.end();
        EXPECT_EQ(image.pixelColor(2, 100), QColor(255, 245, 245));
        if (mode == 2) image.save(ImpactTestOutput() + "/impact_graphless.png");
    }
}

}  // namespace
