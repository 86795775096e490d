// The file relation graph window as it paints offscreen: chains v1/v2 with
// a.c and b.c opened, grabbed to the test-output folder and checked by what
// must be visible.
#include "chains_fixture.h"

#include "project/project_manager.h"
#include "views/file_relation/view.h"
#include "views/kits/graph/render.h"

#include <QImage>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// The largest difference in a single channel, alpha left out: (255, 191, 191) against (250, 200,
// 191) gives 9.
int PictureDistance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class FileRelationPicture : public ChainsFileGraph {
protected:
    void SetUp() override {
        ChainsFileGraph::SetUp();
        // One valid colour and one string that cannot be parsed, set before a test creates its
        // window, so the picture shows both the configured fill and the fallback.
        ProjectManager::Instance().SetOptionForTest(opt::kFileBoxFocus, "FF0000");
        ProjectManager::Instance().SetOptionForTest(opt::kFileBoxFill, "not a colour");
    }
    QPoint Client(int gx, int gy) const {
        return QPoint(static_cast<int>((gx + 100) * view->zoom + view->scrollX),
                      static_cast<int>((gy + 100) * view->zoom + view->scrollY));
    }
};

// Opens two files by double click, grabs the window once, then compares pixels of that image with
// the node geometry. Node coordinates are centres, so edges are found by going half a width or
// height outwards.
TEST_F(FileRelationPicture, OpenedFilesShowTheirSymbolsInsideTheirBoxes) {
    OpenChains(true);
    // A local of the test body, so it is destroyed before the fixture's TearDown runs and never
    // outlives the table it was given.
    FileRelationViewWindow window(table.get());
    view.reset();  // the window's view from here on
    file_relation_view& v = window.View();
    window.resize(1400, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(v.BuildAndLayout(true), 0);
    PumpUntil([&] { return v.ready(); });
    ASSERT_TRUE(v.graphPresent);
    for (const char* name : {"a.c", "b.c"}) {
        CGraphNode* f = File(name);
        // The handler is called directly, with no mouse press before it to select the box. The
        // list and the node's flag are therefore set together by hand, and the selection holds
        // this file alone because a Shift double click opens every selected box.
        v.ClearSelection(false);
        v.selectedNodes.push_back(f);
        f->flags |= CGraphNode::kSelected;
        v.OnLButtonDblClk(QPoint(static_cast<int>((f->x + 100) * v.zoom + v.scrollX),
                                 static_cast<int>((f->y + 100) * v.zoom + v.scrollY)),
                          Qt::ShiftModifier);
        // Opening a file starts layouts that finish later. The next box may be moved by them, so
        // its position is read only after they are done.
        PumpUntil([&] { return v.ready() && v.Batch().empty() && table->LayoutRequestCount() == 0; });
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    CGraphNode* a = File("a.c");
    CGraphNode* b = File("b.c");
    ASSERT_TRUE(v.State(a->key).opened && v.State(b->key).opened);
    // b.c selected alone; everything in view at zoom 1.
    v.ClearSelection(false);
    b->flags |= CGraphNode::kSelected;
    v.selectedNodes.push_back(b);
    // At zoom 1 without scrolling, a graph point lies 100 pixels further right and down in the
    // image: (50, 30) is read at (150, 130).
    v.zoom = 1.0f;
    v.scrollX = v.scrollY = 0;
    v.RenderAndUpdateScroll();
    window.update();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    const QString path = ViewTestOutputFolder() + "/file_relation_chains_opened.png";
    // Saved ahead of the pixel checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(shot.save(path));

    view.reset();
    const auto px = [&](int gx, int gy) {
        const QPoint c(static_cast<int>((gx + 100) * v.zoom + v.scrollX), static_cast<int>((gy + 100) * v.zoom + v.scrollY));
        return shot.pixelColor(c);
    };
    std::vector<CGraphNode*> boxes;
    for (auto& [k, n] : Files().nodes) {
        SCOPED_TRACE(n->GetName().toStdString());
        const int left = n->x - n->width / 2, top = n->y - n->height / 2;
        // The border where the layout put the box, in its kind's colour.
        const QColor border = ToQColor(g_nodeFrameColors[FileOutlineEntry(n->kind)]);
        // Starts at the largest possible distance and keeps the best of seven rows around the
        // computed edge, so a line drawn a pixel or so off still counts.
        int nearest = 255;
        for (int dy = -3; dy <= 3; ++dy) nearest = std::min(nearest, PictureDistance(px(left + n->width / 2 + 10, top + dy), border));
        if (n->kind != 18) EXPECT_LT(nearest, 40);
        // Label ink in the top band.
        int ink = 0;
        // Counts dark pixels in 22 rows. The inset of 4 at the sides and 2 at the top keeps the
        // border from passing as label ink.
        for (int y = top + 2; y < top + 24; ++y)
            for (int x = left + 4; x < left + n->width - 4; ++x) ink += px(x, y).lightness() < 120 ? 1 : 0;
        EXPECT_GT(ink, 5) << "label";
        // Each box is compared with those before it, so every pair is tested once. Doubling the
        // distance avoids halving the sizes: centres 100 apart with widths 80 and 100 give 200
        // against 180, which is apart.
        for (CGraphNode* o : boxes)
            EXPECT_FALSE(std::abs(n->x - o->x) * 2 < n->width + o->width && std::abs(n->y - o->y) * 2 < n->height + o->height);
        boxes.push_back(n.get());
    }
    EXPECT_EQ(b->kind, 19);
    // The selected box in the focused fill (red at a quarter), the other in
    // the default fill (the option is no colour).
    const QColor selected = px(b->x - b->width / 2 + 4, b->y + b->height / 2 - 4);
    // A quarter of red over white leaves three quarters of 255 in green and blue, about 191.
    EXPECT_LT(PictureDistance(selected, QColor(255, 191, 191)), 12) << selected.name().toStdString();
    // Taken 4 pixels inside the lower left corner, away from the border and from the label at the
    // top.
    const QColor plain = px(a->x - a->width / 2 + 4, a->y + a->height / 2 - 4);
    EXPECT_GT(PictureDistance(plain, QColor(255, 191, 191)), 30) << plain.name().toStdString();
    // The symbols lie inside their boxes, each where its own layout put it.
    for (CGraphNode* f : {a, b}) {
        for (auto& [k, s] : table->perFileGraphs.at(f->key)->nodes) {
            EXPECT_GE(s->x - s->width / 2, f->x - f->width / 2);
            EXPECT_LE(s->x + s->width / 2, f->x + f->width / 2);
            EXPECT_GE(s->y - s->height / 2, f->y - f->height / 2 + file_relation_view::kLabelBand) << "below the name";
            EXPECT_LE(s->y + s->height / 2, f->y + f->height / 2);
            // The centre of the symbol must differ from the bare corner of its file box, which
            // shows that something was painted there.
            EXPECT_NE(px(s->x, s->y), px(f->x - f->width / 2 + 4, f->y + f->height / 2 - 4)) << "a symbol's box";
        }
    }
}

// Renders tiles on a second thread while this one keeps updating the same view. No ASSERT may
// stand between starting the thread and joining it: an early return would destroy a joinable
// std::thread, which terminates the program.
TEST_F(FileRelationPicture, ATileRendersOnAWorkerWhileTheWindowPaints) {
    OpenChains(false);
    LayOut();
    std::atomic<bool> stop{false};
    std::atomic<int> tiles{0};
    std::thread worker([&] {
        while (!stop) {
            const QImage tile = view->RenderGraph(0, 0, {}, 0);
            if (!tile.isNull()) ++tiles;
        }
    });
    for (int i = 0; i < 30; ++i) view->RenderAndUpdateScroll();
    while (tiles < 3) std::this_thread::yield();
    // Set only after three tiles were finished, so the worker has really rendered before it is
    // told to stop.
    stop = true;
    worker.join();
    // Rendered once more with the worker gone, so the size and ink checks look at a tile made
    // without a second thread.
    const QImage tile = view->RenderGraph(0, 0, {}, 0);
    EXPECT_EQ(tile.size(), QSize(static_cast<int>(Files().canvasWidth) + 100, static_cast<int>(Files().canvasHeight) + 100));
    // Every second pixel in both directions is sampled, a quarter of the tile, and each one that
    // is not white adds 1.
    int ink = 0;
    for (int y = 0; y < tile.height(); y += 2)
        for (int x = 0; x < tile.width(); x += 2) ink += tile.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(ink, 100);
}

}  // namespace
