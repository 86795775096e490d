// The view's small operations and its interaction as operations on client
// points: colours from options, edge kinds, node rows, dragging, zoom,
// panning, framing, double clicks, finding and the node tip.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <unistd.h>

#include "callgraph/tests/table_fixture.h"
#include "core/zep_payload.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "view_fixture.h"
#include "views/function_call_view/function_call_view.h"
#include "views/kits/graph/render.h"
#include "callgraph/relation_kinds.h"

namespace {

// A clock the test turns by hand.
class OpsTimers : public ViewTimers {
public:
    // Starting an id that is already running replaces its interval and leaves one entry.
    void Start(int id, int ms) override { running[id] = ms; }
    void Kill(int id) override { running.erase(id); }
    std::map<int, int> running;
};

// Drives the view without a window: the client size, the timers and the sign that a graph is there
// are set by hand, and mouse input goes in as calls with client points.
class ViewOps : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        // The colour tables are global. They are reset before and after each test, so that changed
        // colours do not leak into the next one.
        ResetGraphColorTables();
        view = std::make_unique<function_call_view>(table.get());
        // Half of this width, 400, is what the centring check in the find test counts with.
        view->SetClientSize({800, 600});
        view->SetTimers(&timers);
        view->graphPresent = true;
    }
    void TearDown() override {
        view.reset();
        ResetGraphColorTables();
        TableTest::TearDown();
    }
    // x and y are the node's centre, so its box reaches 50 to the left and right and 15 up and
    // down.
    CGraphNode* Add(const char* name, int kind, int x, int y) {
        CGraphNode* n = G().newNode(NameIdOf(name));
        n->nameId = NameIdOf(name);
        n->kind = kind;
        n->x = x;
        n->y = y;
        n->width = 100;
        n->height = 30;
        return n;
    }
    // The client point of a node's centre, with the canvas margin of 100 included: a node at (300,
    // 300) with zoom 1 and no offset is at (400, 400).
    QPoint Client(const CGraphNode& n) {
        return QPoint(static_cast<int>((n.x + 100) * view->zoom + view->scrollX),
                      static_cast<int>((n.y + 100) * view->zoom + view->scrollY));
    }
    std::unique_ptr<function_call_view> view;
    // Declared after the view and so destroyed before it. That is harmless only because TearDown
    // has already released the view, which holds a pointer to the timers.
    OpsTimers timers;
};

TEST(ViewBeforeMainWindow, HitsNothingAndDrawsOnlyTheBackground) {
    ViewTestApp();
    function_call_view v(nullptr);
    v.SetClientSize({200, 100});
    v.graphPresent = true;
    v.m_fCanvasWidth = v.m_fCanvasHeight = 500;
    v.scrollX = v.scrollY = 0;
    NodeSourcePosition p1, p2;
    // A value that is neither null nor a node: only a hit test that really writes its result can
    // turn it into null.
    CGraphNode* node = reinterpret_cast<CGraphNode*>(1);
    EXPECT_FALSE(v.HitTestAtPoint({10, 10}, p1, p2, node));
    EXPECT_EQ(node, nullptr);
    ASSERT_TRUE(v.RenderToBitmap());
    const QImage& image = v.CachedPicture();
    std::set<QRgb> colours;
    // Every seventh pixel is enough, since the two backgrounds are large areas. The set must match
    // exactly, so a missing colour fails as much as an extra one.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    EXPECT_EQ(colours, (std::set<QRgb>{qRgb(255, 255, 255), qRgb(255, 245, 245)}));
    // Each process has its own work folder for the layout files.
    EXPECT_TRUE(QFileInfo(QFileInfo(v.currentLayoutPath()).path()).fileName().contains(QString::number(getpid())));
}

TEST_F(ViewOps, ColourOptionsReplaceEntriesAndBadTextKeepsThem) {
    ProjectManager::Instance().SetOptionForTest(opt::kFunctionNodeFrame, "FF0000");
    ProjectManager::Instance().SetOptionForTest(opt::kCalleeLineColour, "00ff80");
    ProjectManager::Instance().SetOptionForTest(opt::kFunctionNodeFill, "green");
    ProjectManager::Instance().SetOptionForTest(opt::kVariableNodeFrame, "12345");
    // Copied before the reload, because the entries with unusable text must come out unchanged.
    const GraphColor fill0 = g_nodeFillColors[0], frame6 = g_nodeFrameColors[6];
    // A colour is six hexadecimal digits in either case. "green" is not a number of that form and
    // "12345" is one digit short, so both entries keep what they had.
    view->ReloadGraphColors();
    EXPECT_EQ(ToQColor(g_nodeFrameColors[0]), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(g_lineColors[5]), QColor(0, 0xFF, 0x80));
    EXPECT_EQ(ToQColor(g_nodeFillColors[0]), ToQColor(fill0));
    EXPECT_EQ(ToQColor(g_nodeFrameColors[6]), ToQColor(frame6));
}

TEST_F(ViewOps, EdgeKindsAnswerByRelationGroup) {
    CGraphNode* f = Add("f", 0, 0, 0);
    CGraphNode* g = Add("g", 0, 0, 200);
    CGraphNode* v = Add("v", 1, 300, 0);
    G().addEdge(f->key, g->key, kCall, true, 0);
    G().addEdge(f->key, v->key, kRed, true, 0);
    // The only edges are f to g and f to v. Asked from g to f, the call is found only with reverse
    // set. Bits in the mask are alternatives, so 0x2 | 0x10 would be satisfied by either group,
    // but the call edge belongs to neither.
    struct Case {
        unsigned mask;
        CGraphNode *a, *b;
        bool reverse, expected;
    } cases[] = {
        {0x1F, g, v, false, true},  // every group: no edge needed
        {0x1, f, g, false, true},   {0x1, g, f, true, true}, {0x1, g, f, false, false},
        {0x4, f, v, false, true},   {0x8, f, v, false, false}, {0x2 | 0x10, f, g, false, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(G().HasEdgeOfKinds(k.mask, k.a, k.b, k.reverse), k.expected) << std::hex << k.mask;
}

TEST_F(ViewOps, NodeRowsAndDeletedKinds) {
    CGraphNode* changed = Add("changed", 6, 0, 0);
    Add("added", 4, 0, 200)->flags |= CGraphNode::kMarkSource;
    Add("deleted", 3, 0, 400);
    view->selectedNodes = {changed};
    std::vector<GraphNodeRow> rows;
    ASSERT_EQ(view->CollectNodeRows(rows), 3);
    // The rows are looked up by node id, so their order does not matter.
    for (const GraphNodeRow& r : rows) {
        const CGraphNode* n = G().FindNode(r.nodeId);
        ASSERT_NE(n, nullptr);
        if (n == changed) EXPECT_EQ(std::make_pair(r.flags1, r.flags2), std::make_pair(0x10004u, 0x10004u));
        if (n->kind == 4) EXPECT_EQ(std::make_pair(r.flags1, r.flags2), std::make_pair(0x10u, 0x11u));
        if (n->kind == 3) EXPECT_EQ(std::make_pair(r.flags1, r.flags2), std::make_pair(2u, 0u));
    }
    // Kind 19 is not deleted although 3 is, while 18 and 2 both are. The answer therefore cannot
    // be had by masking off the 16.
    for (auto [kind, deleted] : {std::pair{2, true}, {3, true}, {18, true}, {19, false}, {0, false}, {16, false}, {4, false}}) {
        CGraphNode n;
        n.kind = kind;
        EXPECT_EQ(n.IsDeletedKind(), deleted) << kind;
    }
}

TEST_F(ViewOps, NodeDroppedOutsideTheCanvasReturnsToTheDragStart) {
    CGraphNode* n = Add("moved", 0, 300, 300);
    view->zoom = 1;
    view->scrollX = view->scrollY = 0;
    view->m_fCanvasWidth = view->m_fCanvasHeight = 1000;
    // Removed first, so that finding the file later proves that this drop wrote it.
    QFile::remove(view->currentLayoutPath());
    const QPoint start = Client(*n);
    view->OnLButtonDown(start, Qt::NoModifier);
    ASSERT_EQ(view->draggedNode, n);
    // With the margin taken off, x 1500 is 1400 on a canvas only 1000 wide, so the drop falls
    // outside.
    view->OnMouseMove({1500, 200}, true);
    view->OnLButtonUp({1500, 200});
    EXPECT_EQ(view->draggedNode, nullptr);
    EXPECT_EQ(std::make_pair(n->x, n->y), std::make_pair(300, 300));
    // The layout is written even though the node went back to where it was.
    EXPECT_TRUE(QFileInfo::exists(view->currentLayoutPath()));
    // Inside the canvas it lands under the mouse.
    view->OnLButtonDown(start, Qt::NoModifier);
    // No move comes before the release, so the release alone must place the node: (600, 500) less
    // the margin of 100 gives (500, 400).
    view->OnLButtonUp({600, 500});
    EXPECT_EQ(std::make_pair(n->x, n->y), std::make_pair(500, 400));
    EXPECT_TRUE(view->changedSinceInitial);
}

TEST_F(ViewOps, WheelZoomStopsAtItsLimitsAndKeepsThePointUnderTheMouse) {
    // So large that the canvas fits at none of the zooms used first; otherwise zooming out would
    // be refused for that reason and hide what is checked.
    view->m_fCanvasWidth = view->m_fCanvasHeight = 100000;
    view->scrollX = -1234;
    view->scrollY = -777;
    view->zoom = 2.9f;
    view->OnMouseWheel(120, {300, 200});
    // A full step from 2.9 would pass the upper limit, so the zoom stops at 3.0 exactly, and a
    // further step changes nothing.
    EXPECT_FLOAT_EQ(view->zoom, 3.0f);
    EXPECT_TRUE(view->m_bLiveZoom);
    EXPECT_EQ(timers.running.count(123), 1u);
    view->OnMouseWheel(120, {300, 200});
    EXPECT_FLOAT_EQ(view->zoom, 3.0f);
    // The expiry ends the live zoom and also stops the timer, so it does not fire again.
    view->OnTimer(123);
    EXPECT_FALSE(view->m_bLiveZoom);
    EXPECT_EQ(timers.running.count(123), 0u);

    // The graph point under the mouse stays there within a pixel.
    const QPoint mouse(417, 251);
    for (int step : {-120, -120, 120, -120}) {
        // The graph point is worked out with the zoom and offset from before the step and
        // projected again with those after it. The offsets are whole pixels, hence the tolerance
        // of one.
        const float gx = (mouse.x() - view->scrollX) / view->zoom, gy = (mouse.y() - view->scrollY) / view->zoom;
        view->OnMouseWheel(step, mouse);
        EXPECT_NEAR(gx * view->zoom + view->scrollX, mouse.x(), 1.0);
        EXPECT_NEAR(gy * view->zoom + view->scrollY, mouse.y(), 1.0);
    }

    // At the lower limit this canvas still measures 1e8 * 0.002 = 200000 pixels, so it is the
    // limit that stops the zoom and not the rule about a canvas that fits.
    view->m_fCanvasWidth = view->m_fCanvasHeight = 1e8f;
    view->zoom = 0.0021f;
    view->OnMouseWheel(-120, mouse);
    EXPECT_FLOAT_EQ(view->zoom, 0.002f);
    view->OnMouseWheel(-120, mouse);
    EXPECT_FLOAT_EQ(view->zoom, 0.002f);

    // Out is refused while the whole canvas fits.
    view->m_fCanvasWidth = view->m_fCanvasHeight = 1000;
    // The canvas takes 1000 * 0.5 = 500 pixels each way and fits the 800 by 600 client area.
    view->zoom = 0.5f;
    view->OnMouseWheel(-120, mouse);
    EXPECT_FLOAT_EQ(view->zoom, 0.5f);
}

TEST_F(ViewOps, CtrlPansShiftFramesAndPlainPressDrags) {
    CGraphNode* n = Add("node", 0, 200, 200);
    view->zoom = 1;
    view->scrollX = view->scrollY = 0;
    // Ctrl wins over the node under the mouse: the press pans and must not pick the node up.
    view->OnLButtonDown(Client(*n), Qt::ControlModifier);
    EXPECT_TRUE(view->m_bPanning);
    EXPECT_EQ(view->draggedNode, nullptr);
    view->OnLButtonUp(Client(*n));

    view->OnLButtonDown(Client(*n), Qt::ShiftModifier);
    EXPECT_TRUE(n->flags & CGraphNode::kFramed);
    EXPECT_EQ(view->m_framedNodes, std::vector<CGraphNode*>{n});
    view->OnLButtonUp(Client(*n));
    // The same press again takes the frame off, and the flag and the list have to change together.
    view->OnLButtonDown(Client(*n), Qt::ShiftModifier);
    EXPECT_FALSE(n->flags & CGraphNode::kFramed);
    EXPECT_TRUE(view->m_framedNodes.empty());
    view->OnLButtonUp(Client(*n));

    // A hidden node is not hit, so a press on its place pans as it would on empty canvas.
    n->flags |= CGraphNode::kHidden;
    view->OnLButtonDown(Client(*n), Qt::NoModifier);
    EXPECT_TRUE(view->m_bPanning);
    view->OnLButtonUp(Client(*n));
    n->flags &= ~CGraphNode::kHidden;
    view->OnLButtonDown(Client(*n), Qt::NoModifier);
    EXPECT_EQ(view->draggedNode, n);
    // Once a node is being dragged, no tip may be waiting to appear.
    EXPECT_EQ(timers.running.count(124), 0u);
}

// Registers as the main frame and keeps each request for an impact graph, so that double clicks
// can be checked by what they ask for.
class FrameRequests : public ZEPObserver {
public:
    FrameRequests() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    // Leaves the observer list before the object is gone.
    ~FrameRequests() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_TAGCLOUD_SELECT) requests.push_back(ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload));
    }
    std::vector<ZEPNotify_TagCloudSelectParamFromCallGraph> requests;
};

TEST_F(ViewOps, ShiftDoubleClickAddsToTheSelectionAndAPlainOneReplacesIt) {
    FrameRequests frame;
    CGraphNode* a = Add("a", 0, 0, 0);
    CGraphNode* b = Add("b", 0, 300, 0);
    CGraphNode* framed = Add("framed", 0, 600, 0);
    view->zoom = 1;
    view->scrollX = view->scrollY = 0;
    // A framed node is known by its flag and by the view's list. Both are set here, since the test
    // does not go through a shift click.
    framed->flags |= CGraphNode::kFramed;
    view->m_framedNodes = {framed};
    view->OnLButtonDblClk(Client(*a), Qt::NoModifier);
    // A plain double click drops the old selection but takes the framed nodes in after the clicked
    // one.
    EXPECT_EQ(view->selectedNodes, (std::vector<CGraphNode*>{a, framed}));
    view->OnLButtonDblClk(Client(*b), Qt::ShiftModifier);
    EXPECT_EQ(view->selectedNodes, (std::vector<CGraphNode*>{a, framed, b}));
    // One impact graph of all of them: key 0, every selected node in it.
    ASSERT_EQ(frame.requests.size(), 2u);
    EXPECT_EQ(frame.requests[1].impactKey, 0u);
    EXPECT_EQ(frame.requests[1].nodeIds, (std::vector<std::uint64_t>{a->key, framed->key, b->key}));
    // Looked up with count() first, because operator[] on a missing key would add an empty entry
    // to the table.
    CGraphAttribute* common = table->impactGraphs.count(0) ? table->impactGraphs[0].get() : nullptr;
    ASSERT_NE(common, nullptr);
    for (const CGraphNode* n : {a, framed, b}) EXPECT_NE(common->FindNode(n->key), nullptr) << n->GetName().toStdString();
    view->OnLButtonDblClk(Client(*b), Qt::NoModifier);
    EXPECT_EQ(view->selectedNodes, (std::vector<CGraphNode*>{b, framed}));
    EXPECT_FALSE(a->flags & CGraphNode::kSelected);
    // Empty space clears everything, frames too.
    view->OnLButtonDblClk({5, 500}, Qt::NoModifier);
    EXPECT_TRUE(view->selectedNodes.empty());
    EXPECT_FALSE(framed->flags & CGraphNode::kFramed);
}

TEST_F(ViewOps, FindWithoutFurtherMatchKeepsThePreviousNode) {
    CGraphNode* alpha = Add("alpha_task", 0, 0, 0);
    Add("beta", 0, 5000, 0);
    GraphFindRequest r;
    r.text = "alpha";
    view->FindNodeByName(r);
    ASSERT_EQ(view->selectedNodes, std::vector<CGraphNode*>{alpha});
    // The same request again looks for a further match. There is none, so the node found before
    // stays selected and remembered.
    view->FindNodeByName(r);
    EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{alpha});
    EXPECT_EQ(view->m_pFindNode, alpha);
    // Out of sight: centred on it.
    EXPECT_EQ(view->scrollX, static_cast<int>(400 - 100 * view->zoom));
    r.text = "gamma";
    view->FindNodeByName(r);
    EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{alpha});
}

TEST_F(ViewOps, TipShowsCountsPerBuildByKind) {
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "True");
    // f has 12 callers in both builds and one in build 1 only, 3 callees in build 2.
    CGraphNode* f = Add("f", 0, 0, 0);
    f->symbolId1 = 1;
    f->symbolId2 = 1;
    // Twelve callers have a symbol in both builds and edges with state 0; the thirteenth exists in
    // build 1 only. That gives 13 callers in build 1 and 12 in build 2, and different numbers make
    // a mix-up visible.
    for (int i = 0; i < 13; ++i) {
        CGraphNode* c = Add(("caller" + std::to_string(i)).c_str(), 0, 0, 1000 + i * 100);
        c->symbolId1 = 100 + i;
        if (i < 12) c->symbolId2 = 100 + i;
        G().addEdge(c->key, f->key, kCall, true, i < 12 ? 0 : CEdge::kBuild1);
    }
    for (int i = 0; i < 3; ++i) {
        CGraphNode* d = Add(("callee" + std::to_string(i)).c_str(), 4, 1000, i * 100);
        d->symbolId2 = 200 + i;
        G().addEdge(f->key, d->key, kCall, true, CEdge::kBuild2);
    }
    view->zoom = 1;
    view->scrollX = view->scrollY = 0;
    view->m_ptMouse = Client(*f);
    // When comparing, build 2 comes first and build 1 in brackets, padded to one width: 12 and
    // [13], then 3 and [0]. Kind 3 shows build 1 alone and kinds 4 and 5 build 2 alone. Kinds 1, 3
    // and 5 have no row for callees. Analysis counts build 1 only, so the three callees of build 2
    // give 0.
    struct Case {
        int mode, kind;
        QString text;
    } cases[] = {
        {ZEP_MODE_COMPARE, 0, "f\n呼び元 : 12\u3000[13]\n呼び先 :  3\u3000[0]"},
        {ZEP_MODE_COMPARE, 6, "f\n呼び元 : 12\u3000[13]\n呼び先 :  3\u3000[0]"},
        {ZEP_MODE_COMPARE, 1, "f\n呼び元 : 12\u3000[13]"},
        {ZEP_MODE_COMPARE, 3, "f\n呼び元 : 13"},
        {ZEP_MODE_COMPARE, 4, "f\n呼び元 : 12\n呼び先 : 3"},
        {ZEP_MODE_COMPARE, 5, "f\n呼び元 : 12"},
        {ZEP_MODE_ANALYZE, 0, "f\n呼び元 : 13\n呼び先 : 0"},
        {ZEP_MODE_ANALYZE, 1, "f\n呼び元 : 13"},
    };
    for (const Case& k : cases) {
        ProjectMode = k.mode;
        f->kind = k.kind;
        QRect rect;
        EXPECT_EQ(view->GetNodeTipText(&rect), k.text) << k.kind;
        // The node's box on the client: centre (100, 100), 50 to each side and 15 up and down.
        EXPECT_EQ(rect, QRect(QPoint(50, 85), QPoint(150, 115)));
    }
    // Only the exact spelling "True" turns tips on. With the option off the call must also accept
    // a null rectangle.
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "true");
    EXPECT_TRUE(view->GetNodeTipText(nullptr).isEmpty());
}

}  // namespace
