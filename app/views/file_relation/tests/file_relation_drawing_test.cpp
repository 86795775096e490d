// What the file relation graph draws, on a recording canvas: the ends of its
// relation lines, the outlines of its boxes and what is left out. Chains
// v1 and v1/v2 laid out by the real layout program.
#include "chains_fixture.h"

#include "project/project_manager.h"
#include "core/zep_subject.h"
#include "views/kits/graph/render.h"
#include "views/function_call_view/tests/recording_device.h"

#include <QPainter>

namespace {

// The tests read recorded draw items instead of pixels and recognise a box or a relation by
// geometry alone, so each helper below must place boxes exactly where the view paints them.
class FileRelationDrawing : public ChainsFileGraph {
protected:
    void Prepare(bool comparison) {
        OpenChains(comparison);
        // The bends can only be cleared after the layout has run. Without bends a relation is one
        // line with both ends on boxes, which is what Between counts.
        LayOut();
        // Straight file edges: every segment of a relation runs end to end.
        for (auto& [s, list] : Files().edges)
            for (auto& e : list->edges) e->bends.clear();
    }
    // Opens a file the way a user does, with a double-click on the middle of its box. Graph
    // coordinates are box centres and painting shifts them by 100, so x = 50 at zoom 0.5 and
    // scrollX -20 is clicked at (50 + 100) * 0.5 - 20 = 55. The name must be that of a file in the
    // graph, since the result of File is used unchecked.
    void Open(const char* name) {
        CGraphNode* f = File(name);
        view->OnLButtonDblClk(QPoint(static_cast<int>((f->x + 100) * view->zoom + view->scrollX),
                                     static_cast<int>((f->y + 100) * view->zoom + view->scrollY)),
                              Qt::NoModifier);
        // The double-click only starts the work. The view has to be ready, its batch empty and no
        // layout request left before the boxes can be measured; the extra event rounds then handle
        // what is still queued.
        PumpUntil([&] { return view->ready() && view->Batch().empty() && table->LayoutRequestCount() == 0; });
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        ASSERT_TRUE(view->State(f->key).opened) << name;
        for (auto& [s, list] : Files().edges)
            for (auto& e : list->edges) e->bends.clear();
    }
    // Draws the graph as the screen does, into the recording device.
    std::vector<DrawnItem> Draw(QRect visible = QRect(0, 0, 100000, 100000)) {
        RecordingDevice device({4000, 4000});
        {
            // The inner scope ends the painter before the recorded items are read.
            QPainter p(&device);
            DrawTarget t{&p, 0, visible, true};
            view->DrawNodesAndEdges(t);
        }
        return device.Items();
    }
    // Turns a centre into a painted rectangle with the same shift of 100 as in Open: x = 50 and
    // width 40 give 130 to 170.
    static QRectF Box(const CGraphNode& n) {
        return QRectF(n.x - n.width / 2 + 100, n.y - n.height / 2 + 100, n.width, n.height);
    }
    // True in a band of about 2 units on both sides of the outline. For a left edge at 130, an end
    // at 129 or 131 counts, while one at 140 lies inside the box and does not.
    static bool OnBorder(QPointF q, const CGraphNode& n) {
        const QRectF b = Box(n);
        return b.adjusted(-2, -2, 2, 2).contains(q) && !b.adjusted(2, 2, -2, -2).contains(q);
    }
    static std::vector<QLineF> Lines(const std::vector<DrawnItem>& items) {
        std::vector<QLineF> out;
        // A relation of length 14 or less is dropped along with the arrow strokes, so the boxes
        // compared must lie further apart than that.
        for (const DrawnItem& d : items)
            if (d.kind == DrawnItem::Line && d.line.length() > 14) out.push_back(d.line);  // no arrow strokes
        return out;
    }
    // Direction matters: a line drawn from the second box to the first is not counted.
    static int Between(const std::vector<QLineF>& lines, const CGraphNode& from, const CGraphNode& to) {
        int n = 0;
        for (const QLineF& l : lines) n += OnBorder(l.p1(), from) && OnBorder(l.p2(), to);
        return n;
    }
    // The outline strokes of a box: rounded paths round the box in a wide pen.
    static std::vector<DrawnItem> Outlines(const std::vector<DrawnItem>& items, const CGraphNode& n) {
        std::vector<DrawnItem> out;
        // A path belongs to the box when its centre and width match within 1; the height is not
        // compared. The pen limit of 3 keeps thinner strokes out.
        for (const DrawnItem& d : items)
            if (d.kind == DrawnItem::Path && d.pen.style() != Qt::NoPen && d.pen.widthF() >= 3 &&
                (d.path.boundingRect().center() - Box(n).center()).manhattanLength() < 1 &&
                std::abs(d.path.boundingRect().width() - n.width) < 1)
                out.push_back(d);
        return out;
    }
    CGraphNode* Symbol(const char* file, const char* name) {
        // The file needs an entry in perFileGraphs, as at() throws without one. An unknown symbol
        // name gives null.
        for (auto& [k, s] : table->perFileGraphs.at(File(file)->key)->nodes)
            if (s->GetName() == name) return s.get();
        return nullptr;
    }
};

TEST_F(FileRelationDrawing, RelationsRunFromSymbolsOrBoxes) {
    Prepare(false);
    Open("a.c");
    CGraphNode* a = File("a.c");
    CGraphNode* b = File("b.c");
    CGraphNode* f = Symbol("a.c", "f");
    ASSERT_NE(f, nullptr);
    // f calls g in the closed b.c: from f to the box while symbol relations show.
    view->showSymbolRelations = true;
    // Both drawings use the same layout; only the flag differs between them.
    auto lines = Lines(Draw());
    ASSERT_FALSE(lines.empty());
    EXPECT_GE(Between(lines, *f, *b), 1);
    EXPECT_EQ(Between(lines, *a, *b), 0);
    // r calls itself inside the closed b.c: no line there.
    EXPECT_EQ(Between(lines, *b, *b), 0);
    view->showSymbolRelations = false;
    lines = Lines(Draw());
    EXPECT_EQ(Between(lines, *f, *b), 0);
    EXPECT_GE(Between(lines, *a, *b), 1);
    EXPECT_EQ(Between(lines, *b, *b), 0);
    // Every line ends on a box border (a file's or a symbol's).
    std::vector<const CGraphNode*> boxes;
    // Only a.c was opened, so its symbols and the file boxes are all the boxes a line may end on.
    // The lines checked are those of the second drawing, with symbol relations off.
    for (auto& [k, n] : Files().nodes) boxes.push_back(n.get());
    for (auto& [k, s] : table->perFileGraphs.at(a->key)->nodes) boxes.push_back(s.get());
    for (const QLineF& l : lines)
        for (QPointF end : {l.p1(), l.p2()})
            EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const CGraphNode* n) { return OnBorder(end, *n); }))
                << end.x() << "," << end.y();
}

TEST_F(FileRelationDrawing, OutlinesByKindAndHiddenBoxesByTheOption) {
    Prepare(true);
    const auto items = Draw();
    for (auto& [k, n] : Files().nodes) {
        SCOPED_TRACE(n->GetName().toStdString());
        const auto outline = Outlines(items, *n);
        ASSERT_EQ(outline.size(), 1u);
        // The kind picks the frame colour entry: 17, 18 and 19 take 1, 2 and 3, any other kind
        // takes 12. Kind 18, a file of build 1 only, is also drawn at 0.2 opacity.
        const int entry = n->kind == 17 ? 1 : n->kind == 18 ? 2 : n->kind == 19 ? 3 : 12;
        EXPECT_EQ(outline[0].pen.color().rgb(), ToQColor(g_nodeFrameColors[entry]).rgb());
        EXPECT_NEAR(outline[0].pen.color().alphaF(), n->kind == 18 ? 0.2 : 1.0, 0.01);
    }
    // The hidden-node transparency in percent, through the option notification.
    CGraphNode* m = File("main.c");
    CGraphNode* d = File("d.c");
    ASSERT_EQ(d->kind, 18);
    m->flags |= CGraphNode::kHidden;
    // Both boxes are hidden, to show that the option changes main.c but not d.c, whose kind sets
    // its own opacity.
    d->flags |= CGraphNode::kHidden;
    struct Case {
        const char* option;
        double opacity;
    } cases[] = {{"30", 0.7}, {"150", 0.0}, {"-5", 1.0}, {"0", 1.0}, {"100", 0.0}};
    // Opacity is 1 - percent / 100 with the percentage held to 0..100: "30" gives 0.7, "150"
    // counts as 100 and gives 0, "-5" counts as 0 and gives 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ProjectManager::Instance().SetOptionForTest(opt::kHiddenNodeOpacity, c.option);
        std::any keys = ZepOptionKeyList{opt::kHiddenNodeOpacity};
        view->OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, keys);
        const auto drawn = Draw();
        const auto outline = Outlines(drawn, *m);
        // Even at opacity 0 the outline is still drawn, with a fully transparent pen, so exactly
        // one is expected in each case.
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_NEAR(outline[0].pen.color().alphaF(), c.opacity, 0.01);
        const auto onlyBuild1 = Outlines(drawn, *d);
        ASSERT_EQ(onlyBuild1.size(), 1u);
        EXPECT_NEAR(onlyBuild1[0].pen.color().alphaF(), 0.2, 0.01) << "a box of build 1 only keeps its 0.2";
    }
    // The project manager is one shared instance, so the last case's "100" would otherwise stay
    // set for later tests.
    ProjectManager::Instance().SetOptionForTest(opt::kHiddenNodeOpacity, "50");
}

TEST_F(FileRelationDrawing, BoxesOutsideTheVisibleRectangleAreLeftOut) {
    Prepare(false);
    CGraphNode* m = File("main.c");
    // Rounded outwards to whole coordinates and widened by 2, so the whole box lies inside the
    // visible rectangle.
    const QRect around = Box(*m).toAlignedRect().adjusted(-2, -2, 2, 2);
    const auto items = Draw(around);
    for (auto& [k, n] : Files().nodes) {
        SCOPED_TRACE(n->GetName().toStdString());
        // Neighbours that reach into the rectangle must be drawn too, so the expectation comes
        // from each box's position and not from its name.
        const bool meets = Box(*n).intersects(QRectF(around));
        EXPECT_EQ(Outlines(items, *n).size(), meets ? 1u : 0u);
    }
    EXPECT_EQ(Outlines(items, *m).size(), 1u);
    // The label is counted as well as the outline: it must appear once for the visible box.
    int labels = 0;
    for (const DrawnItem& d : items) labels += d.kind == DrawnItem::Text && d.text == view->FileLabel(*m);
    EXPECT_EQ(labels, 1);
}

}  // namespace
