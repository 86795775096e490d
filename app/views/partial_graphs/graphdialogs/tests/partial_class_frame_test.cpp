// The class pair frame end to end on the geo class model (classes/x86_64/v1)
// with the real layout program: a class-list selection reaches both real
// panes, the frame's forwarders move marks and focus between them, the
// report request gives class tiles, and the window is grabbed as a picture.
#include "views/class_relation/tests/classes_fixture.h"

#include "controls/splitters.h"
#include "core/zep_notify_param.h"
#include "views/class_relation/class_relation_view3.h"
#include "views/class_relation/view.h"
#include "views/file_relation/pair_graph_pane.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace {

constexpr std::uint64_t kPairKey = 9ull << 40;

class ClassPairFrame : public CppClassGraph {
protected:
    void SetUp() override {
        CppClassGraph::SetUp();
        OpenCanvasAndCircle();
        frame = std::make_unique<PartialClassRelationGraphFrm>();
        frame->table = table.get();
        ASSERT_TRUE(frame->OnCreateClient());
        frame->resize(1000, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        graph = &dynamic_cast<ClassPairGraphWindow&>(*frame->OnGetPane(0)).View();
        detail = dynamic_cast<class_relation_view3*>(frame->OnGetPane(1));
        ASSERT_NE(detail, nullptr);
    }
    void TearDown() override {
        frame.reset();
        CppClassGraph::TearDown();
    }
    // The class list's selection as the partial view hands it on: pane 0, then pane 1.
    void Select() {
        std::any payload = ClassPairSelection(*canvas, *circle, kPairKey,
                                              work.filePath(QStringLiteral("クラス関連_geo..Canvas-geo..Circle.clgl2")));
        graph->SavePairGraphFile(ZEP_NOTIFY_CLASS_RELATION_SELECT, payload);
        detail->OnZEPNotify2(ZEP_NOTIFY_CLASS_RELATION_SELECT, payload);
        PumpUntil([&] { return graph->ready() && graph->Batch().empty() && table->LayoutRequestCount() == 0; });
        for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
    }
    std::vector<CGraphNode*> MembersOf(CGraphNode* cls) {
        std::vector<CGraphNode*> out;
        if (CGraphAttribute* g = graph->GetFileGraph(cls->key))
            for (auto& [k, n] : g->nodes) out.push_back(n.get());
        return out;
    }
    std::unique_ptr<PartialClassRelationGraphFrm> frame;
    class_relation_view2* graph = nullptr;
    class_relation_view3* detail = nullptr;
    QTemporaryDir work;
};

TEST_F(ClassPairFrame, ForwardersReachTheRealPanes) {
    Select();
    ASSERT_TRUE(graph->graphPresent);
    ASSERT_TRUE(detail->Model().loaded());

    // The pair's relations between the two member lists become the marked lines.
    const std::vector<CGraphNode*> first = MembersOf(canvas), second = MembersOf(circle);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::set<std::uint64_t> keys1, keys2;
    for (CGraphNode* n : first) keys1.insert(n->key);
    for (CGraphNode* n : second) keys2.insert(n->key);
    std::size_t marked = 0;
    for (bool incoming : {false, true}) {
        frame->ShowPairInRelationView(canvas->key, first, circle->key, second, incoming);
        for (const CEdge* e : graph->highlightedEdges) {
            const bool across = (keys1.count(e->source) && keys2.count(e->target)) ||
                                (keys2.count(e->source) && keys1.count(e->target));
            EXPECT_TRUE(across) << e->source << " -> " << e->target;
        }
        marked += graph->highlightedEdges.size();
    }
    EXPECT_GT(marked, 0u) << "Canvas's members use Circle's";

    frame->FocusNodeInRelationView(circle->key);
    ASSERT_EQ(graph->selectedNodes.size(), 1u);
    EXPECT_EQ(graph->selectedNodes[0]->key, circle->key);

    frame->ShowNodeInDetailView(canvas->key);
    EXPECT_EQ(detail->Model().currentFileKey, canvas->key);
    // The detail pane's pair and focus go back to the graph.
    frame->SyncFromDetailView();
    ASSERT_EQ(graph->selectedNodes.size(), 1u);
    EXPECT_EQ(graph->selectedNodes[0]->key, canvas->key);

    // The report request: the graph's class tiles in the folder.
    QTemporaryDir out;
    std::vector<QString> pictures;
    graph->onPicture = [&](const QString& p) { pictures.push_back(p); };
    graph->runPictureWorker = [](const std::function<int(ZepEvent*)>& work) { return work(nullptr); };
    detail->runReportWorker = [](const std::function<int(ZepEvent*)>& work) { return work(nullptr); };
    ZEPNotify_FileRelReport request;
    request.outputFolder = out.path();
    ASSERT_TRUE(frame->ShowFilePair(request));
    ASSERT_FALSE(pictures.empty());
    for (const QString& p : pictures) {
        EXPECT_EQ(QFileInfo(p).dir().path(), out.path());
        EXPECT_TRUE(QFileInfo(p).fileName().startsWith("ClassGraph2_Report_")) << p.toStdString();
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    }
    // Then the detail pane's tiles and the pair page naming both sets.
    const QString page = QDir(out.path()).filePath("ReportFileRelation.html");
    ASSERT_TRUE(QFileInfo::exists(page));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromStdString(platform::ToUtf8(f.readAll().toStdString(), platform::Encoding::Cp932));
    EXPECT_TRUE(html.contains(QStringLiteral("2クラス間関連分析レポート")));
    const QRegularExpression src(QStringLiteral("src=\"([^\"]+)\""));
    std::set<QString> sets;
    for (auto it = src.globalMatch(html); it.hasNext();) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(QFileInfo::exists(QDir(out.path()).filePath(name))) << name.toStdString();
        sets.insert(name.left(12));
    }
    EXPECT_EQ(sets, (std::set<QString>{"ClassGraph2_", "ClassGraph3_"}));
    EXPECT_TRUE(html.contains(QStringLiteral("geo::Canvas::draw()")));
}

TEST_F(ClassPairFrame, ThePairWindowAsAPicture) {
    Select();
    ASSERT_TRUE(graph->graphPresent);
    frame->resize(1000, 700);
    QApplication::processEvents();
    // The graph row keeps three fifths of the height.
    EXPECT_EQ(frame->Splitter()->sizes().value(0), 420);
    detail->RenderGraph();
    QApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    ASSERT_TRUE(shot.save(ViewTestOutputFolder() + "/class_pair_window.png"));
    QWidget* top = frame->OnGetPane(0);
    QWidget* bottom = frame->OnGetPane(1);
    const QRect topRect(top->mapTo(frame.get(), QPoint()), top->size());
    const QRect bottomRect(bottom->mapTo(frame.get(), QPoint()), bottom->size());
    EXPECT_FALSE(topRect.intersects(bottomRect));
    // Ink in each pane: the two class boxes above, the two member columns below.
    const auto inkIn = [&](const QRect& r) {
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2) ink += shot.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkIn(topRect), 50);
    EXPECT_GT(inkIn(bottomRect), 50);
    // Each class box of the pair graph is drawn where its layout put it.
    for (CGraphNode* c : {canvas, circle}) {
        const CGraphNode* box = graph->GetGraphAttribute()->FindNode(c->key);
        ASSERT_NE(box, nullptr);
        const QPoint centre(static_cast<int>((box->x + 100) * graph->zoom + graph->scrollX),
                            static_cast<int>((box->y - box->height / 2 + 100) * graph->zoom + graph->scrollY));
        const QRect band = QRect(centre - QPoint(20, 2), QSize(40, 12)).intersected(QRect(QPoint(), top->size()));
        ASSERT_FALSE(band.isEmpty()) << c->GetName().toStdString() << " lies outside the pane";
        EXPECT_GT(inkIn(band.translated(topRect.topLeft())), 0) << c->GetName().toStdString();
    }
}

}  // namespace
