// The file relation graph window under the mouse (QTest, offscreen), its
// hit test, scrolling and finds, and its tip: chains v1 with the real
// layout program.
#include "chains_fixture.h"

#include "callgraph/graph_model.h"
#include "project/project_manager.h"
#include "views/file_relation/file_relation_tip.h"
#include "views/file_relation/view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

class FileRelationMouse : public ChainsFileGraph {
protected:
    void SetUp() override {
        ChainsFileGraph::SetUp();
        OpenChains(false);
        window = std::make_unique<FileRelationViewWindow>(table.get());
        view.reset();  // the window's view from here on
        window->resize(1400, 1000);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto real = table->hooks.startLayout;
        table->hooks.startLayout = [this, real](std::uint64_t key, CGraphAttribute* g, QObject* v, unsigned reply) {
            asked.push_back(key);
            return real(key, g, v, reply);
        };
        ASSERT_EQ(V().BuildAndLayout(true), 0);
        Settle();
        ASSERT_TRUE(V().graphPresent);
        V().zoom = 1.0f;
        V().scrollX = V().scrollY = 0;
        asked.clear();
    }
    void TearDown() override {
        window.reset();
        ChainsFileGraph::TearDown();
    }
    file_relation_view& V() { return window->View(); }
    void Settle() {
        PumpUntil([&] { return V().ready() && V().Batch().empty() && table->LayoutRequestCount() == 0; });
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    QPoint At(int gx, int gy) {
        return QPoint(static_cast<int>((gx + 100) * V().zoom + V().scrollX),
                      static_cast<int>((gy + 100) * V().zoom + V().scrollY));
    }
    QPoint At(const CGraphNode& n) { return At(n.x, n.y); }
    CGraphNode* Symbol(const char* file, const char* name) {
        for (auto& [k, s] : table->perFileGraphs.at(File(file)->key)->nodes)
            if (s->GetName() == name) return s.get();
        return nullptr;
    }
    void DoubleClick(const CGraphNode& n, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::mouseDClick(window.get(), Qt::LeftButton, keys, At(n));
        Settle();
    }
    void Click(QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::mouseClick(window.get(), Qt::LeftButton, keys, p);
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(window.get(), from + (to - from) * i / 4);
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
        QCoreApplication::processEvents();
    }
    // A move without buttons (QTest moves only the cursor for those).
    void Hover(QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &move);
    }
    static QRect Box(const CGraphNode& n) { return QRect(n.x - n.width / 2, n.y - n.height / 2, n.width, n.height); }
    std::unique_ptr<FileRelationViewWindow> window;
    std::vector<std::uint64_t> asked;
};

TEST_F(FileRelationMouse, ShiftClicksMarkSymbolsAndAddBoxes) {
    CGraphNode* a = File("a.c");
    DoubleClick(*a);
    ASSERT_TRUE(V().State(a->key).opened);
    CGraphNode* f = Symbol("a.c", "f");
    ASSERT_NE(f, nullptr);
    Click(At(*a));  // the box alone
    ASSERT_EQ(V().selectedNodes, std::vector<CGraphNode*>{a});
    // Shift on a symbol: marked (0x400), its box leaves the selection.
    Click(At(*f), Qt::ShiftModifier);
    EXPECT_TRUE(f->flags & CGraphNode::kFramed);
    EXPECT_EQ(V().markedNodes, std::vector<CGraphNode*>{f});
    EXPECT_FALSE(a->flags & CGraphNode::kSelected);
    EXPECT_TRUE(V().selectedNodes.empty());
    Click(At(*f), Qt::ShiftModifier);
    EXPECT_FALSE(f->flags & CGraphNode::kFramed);
    EXPECT_TRUE(V().markedNodes.empty());
    // Shift on boxes adds them; a plain click starts again.
    CGraphNode* m = File("main.c");
    CGraphNode* d = File("d.c");
    Click(At(*m), Qt::ShiftModifier);
    Click(At(*d), Qt::ShiftModifier);
    EXPECT_EQ(V().selectedNodes, (std::vector<CGraphNode*>{m, d}));
    Click(At(*d));
    EXPECT_EQ(V().selectedNodes, std::vector<CGraphNode*>{d});
    EXPECT_FALSE(m->flags & CGraphNode::kSelected);
}

TEST_F(FileRelationMouse, ShiftDoubleClickOpensEverySelectedBox) {
    CGraphNode* m = File("main.c");
    CGraphNode* b = File("b.c");
    CGraphNode* d = File("d.c");
    Click(At(*m));
    Click(At(*b), Qt::ShiftModifier);
    Click(At(*d), Qt::ShiftModifier);
    ASSERT_EQ(V().selectedNodes.size(), 3u);
    DoubleClick(*d, Qt::ShiftModifier);
    for (CGraphNode* n : {m, b, d}) EXPECT_TRUE(V().State(n->key).opened) << n->GetName().toStdString();
    EXPECT_FALSE(V().State(File("a.c")->key).opened);
    // Only the three files without offsets get a layout of their own, then the whole graph.
    std::vector<std::uint64_t> want;
    for (auto& [k, n] : Files().nodes)
        if (n.get() == m || n.get() == b || n.get() == d) want.push_back(k);
    want.push_back(file_relation_view::kOverallKey);
    EXPECT_EQ(asked, want);
    // Without Shift only the double-clicked box toggles, and its offsets are known.
    asked.clear();
    DoubleClick(*b);
    EXPECT_FALSE(V().State(b->key).opened);
    EXPECT_TRUE(V().State(m->key).opened && V().State(d->key).opened);
    EXPECT_EQ(asked, std::vector<std::uint64_t>{file_relation_view::kOverallKey});
}

TEST_F(FileRelationMouse, DraggedSymbolsStayInTheirBoxAndABoxCarriesThem) {
    CGraphNode* a = File("a.c");
    DoubleClick(*a);
    CGraphNode* f = Symbol("a.c", "f");
    ASSERT_NE(f, nullptr);
    V().scrollX = window->width() / 2 - (a->x + 100);
    V().scrollY = window->height() / 2 - (a->y + 100);
    // Far to the right and below: f stops on the box border.
    Drag(At(*f), At(a->x + a->width, a->y + a->height));
    const QRect box = Box(*a);
    EXPECT_LE(std::abs(f->x + f->width / 2 - (box.left() + box.width())), 1);
    EXPECT_LE(std::abs(f->y + f->height / 2 - (box.top() + box.height())), 1);
    const auto& offsets = V().State(a->key).symbolOffsets;
    ASSERT_TRUE(offsets.count(f->key));
    EXPECT_EQ(offsets.at(f->key), std::make_pair(f->x - box.left(), f->y - box.top()));

    // The box's centre follows the mouse; its symbols follow on release.
    std::map<std::uint64_t, std::pair<int, int>> before;
    for (auto& [k, s] : table->perFileGraphs.at(a->key)->nodes) before[k] = {s->x, s->y};
    const int x0 = a->x, y0 = a->y;
    const QPoint grip = At(a->x, a->y - a->height / 2 + 8);
    Drag(grip, grip + QPoint(200, 150));
    EXPECT_EQ(At(*a), grip + QPoint(200, 150));
    EXPECT_NE(a->y, y0);
    for (auto& [k, s] : table->perFileGraphs.at(a->key)->nodes) {
        EXPECT_EQ(s->x - before[k].first, a->x - x0);
        EXPECT_EQ(s->y - before[k].second, a->y - y0);
    }
}

TEST_F(FileRelationMouse, DraggedBendsMoveTheFileEdgeOrStayInTheirFile) {
    CGraphNode* a = File("a.c");
    CGraphNode* b = File("b.c");
    // Drags a bend drawn at the graph point by the offset, through hover, press, move and release.
    const auto dragBend = [&](GraphPoint at, QPoint by) {
        V().RenderAndUpdateScroll();
        window->repaint();
        Hover(At(at.x, at.y));
        V().OnTimer(124);  // the hover timer finds the bend under the mouse
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, At(at.x, at.y));
        for (int i = 1; i <= 3; ++i) {
            QTest::mouseMove(window.get(), At(at.x, at.y) + by * i / 3);
            window->repaint();
        }
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, At(at.x, at.y) + by);
        QCoreApplication::processEvents();
    };
    // Between two files every relation bends where the file edge does.
    CEdge* between = Files().FindEdge(a->key, b->key);
    ASSERT_NE(between, nullptr);
    const GraphPoint mid{(a->x + b->x) / 2, (a->y + b->y) / 2};
    ASSERT_EQ(Files().HitTestNode(mid.x, mid.y, false), nullptr) << "the bend lies between the boxes";
    between->bends = {mid};
    dragBend(mid, QPoint(40, 30));
    ASSERT_EQ(between->bends.size(), 1u);
    EXPECT_EQ(between->bends[0].x, mid.x + 40);
    EXPECT_EQ(between->bends[0].y, mid.y + 30);

    // Inside one opened file: the bend stays in the box and is kept relative to it.
    between->bends.clear();
    DoubleClick(*a);
    CGraphNode* f = Symbol("a.c", "f");
    CGraphNode* sym = Symbol("a.c", "s");
    ASSERT_TRUE(f && sym);
    CEdge* inside = table->perFileGraphs.at(a->key)->FindEdge(f->key, sym->key);
    ASSERT_NE(inside, nullptr);
    const GraphPoint in{(f->x + sym->x) / 2 + 7, (f->y + sym->y) / 2 + 7};
    inside->bends = {in};
    V().scrollX = window->width() / 2 - (a->x + 100);
    V().scrollY = window->height() / 2 - (a->y + 100);
    dragBend(in, QPoint(a->width * 2, 0));
    ASSERT_EQ(inside->bends.size(), 1u);
    const int right = a->x - a->width / 2 + a->width;
    EXPECT_EQ(inside->bends[0].x, right);
    EXPECT_EQ(inside->bends[0].y, in.y);
    const FileLayoutState& st = V().State(a->key);
    const auto kept = st.bendOffsets.find({f->key, sym->key});
    ASSERT_NE(kept, st.bendOffsets.end());
    ASSERT_EQ(kept->second.size(), 1u);
    EXPECT_EQ(kept->second[0], std::make_pair(right - (a->x - st.savedWidth / 2), in.y - (a->y - st.savedHeight / 2)));
}

TEST_F(FileRelationMouse, HitTestAtZoomAndScrollAndScrollingToNodes) {
    CGraphNode* a = File("a.c");
    DoubleClick(*a);
    CGraphNode* f = Symbol("a.c", "f");
    V().zoom = 2.0f;
    V().scrollX = -150;
    V().scrollY = -40;
    NodeSourcePosition p1, p2;
    CGraphNode *file = nullptr, *node = nullptr;
    V().GetSourceLocationsAt(At(*f), p1, p2, file, node);
    EXPECT_EQ(file, a);
    EXPECT_EQ(node, f);
    EXPECT_EQ(p1.symbolId, f->symbolId1);
    // The name band of the opened box is the box itself.
    EXPECT_FALSE(V().GetSourceLocationsAt(At(a->x, a->y - a->height / 2 + 4), p1, p2, file, node));
    EXPECT_EQ(node, a);
    EXPECT_FALSE(V().GetSourceLocationsAt(At(a->x - a->width, a->y), p1, p2, file, node));
    EXPECT_EQ(file, nullptr);

    // A node in view stays where it is; one out of view comes to the centre.
    V().zoom = 1.0f;
    V().scrollX = V().scrollY = 0;
    CGraphNode* m = File("main.c");
    V().ScrollToNode(*m);
    EXPECT_EQ(std::make_pair(V().scrollX, V().scrollY), std::make_pair(0, 0));
    V().scrollX = -5000;
    V().ScrollToNode(*m);
    const QSize c = window->size();
    EXPECT_EQ(V().scrollX, c.width() / 2 - (m->x + 100));
    EXPECT_EQ(V().scrollY, c.height() / 2 - (m->y + 100));
    EXPECT_EQ(At(*m), QPoint(c.width() / 2, c.height() / 2));
}

TEST_F(FileRelationMouse, FindsWalkFilesAndTheirSymbolsBothWays) {
    V().showFileNameOnly = true;
    CGraphNode* a = File("a.c");
    CGraphNode* b = File("b.c");
    ASSERT_LT(a->key, b->key) << "the walk below assumes a.c before b.c";
    CGraphNode* bf = Symbol("a.c", "bf");
    ASSERT_NE(bf, nullptr);
    GraphFindRequest r;
    r.text = "b";
    // Forward: a.c's name does not match, its variable bf does; the closed file opens.
    V().FindNodeByName(r);
    Settle();
    EXPECT_EQ(V().selectedNodes, std::vector<CGraphNode*>{a});
    EXPECT_TRUE(V().State(a->key).opened);
    EXPECT_EQ(table->perFileGraphs.at(a->key)->findPosition, bf->key);
    // Then b.c by its name, then b.c again (nothing further matches).
    for (int i = 0; i < 2; ++i) {
        V().FindNodeByName(r);
        Settle();
        EXPECT_EQ(V().selectedNodes, std::vector<CGraphNode*>{b}) << i;
        EXPECT_EQ(Files().findPosition, b->key);
    }
    // Backward: from b.c into a.c, its symbols before its name.
    r.forward = false;
    V().FindNodeByName(r);
    Settle();
    EXPECT_EQ(V().selectedNodes, std::vector<CGraphNode*>{a});
    EXPECT_EQ(table->perFileGraphs.at(a->key)->findPosition, bf->key);
    // A name nothing holds changes nothing.
    r.text = "no such name";
    const auto selected = V().selectedNodes;
    V().FindNodeByName(r);
    EXPECT_EQ(V().selectedNodes, selected);
}

TEST_F(FileRelationMouse, TipsCountTheFileOrTheSymbolUnderTheMouse) {
    CGraphNode* a = File("a.c");
    DoubleClick(*a);
    CGraphNode* f = Symbol("a.c", "f");
    Hover(At(a->x, a->y - a->height / 2 + 6));

    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "False");
    QRect rect;
    EXPECT_TRUE(V().GetNodeTipText(&rect).isEmpty());
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "True");
    // a.c by hand: f; the globals s, u, arr, bf and t; nothing static.
    const QString fileTip = V().GetNodeTipText(&rect);
    EXPECT_EQ(fileTip, "a.c\n" + FileNodeTipText({1, 0, 5, 0}, nullptr));
    EXPECT_EQ(rect, QRect(At(a->x - a->width / 2, a->y - a->height / 2), At(a->x + a->width / 2, a->y + a->height / 2)));
    // The tip shown by the hover timer stays over the box and goes on reaching a symbol in it.
    V().OnTimer(124);
    ASSERT_NE(V().TipWindow(), nullptr);
    EXPECT_TRUE(V().TipWindow()->isVisible());
    Hover(At(a->x + 10, a->y - a->height / 2 + 6));
    EXPECT_TRUE(V().TipWindow()->isVisible());
    Hover(At(*f));
    EXPECT_FALSE(V().TipWindow()->isVisible());
    // f: called by main and g, calls g; it reads and writes s, arr.
    Hover(At(*f));
    const QString symbolTip = V().GetNodeTipText(&rect);
    const QStringList lines = symbolTip.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << symbolTip.toStdString();
    EXPECT_EQ(lines[0], "f");
    EXPECT_TRUE(lines[1].endsWith(" : 2")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(LoadTermString(317)));
}

}  // namespace
