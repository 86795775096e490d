// The detail pane of geo::Canvas and geo::Circle (both builds), offscreen:
// its model from the class impact graph, the class list's selection, the
// report request and the picture with both column boxes and their icons.
#include "classes_fixture.h"
#include "core/zep_payload.h"

#include "core/zep_notify_param.h"
#include "views/class_relation/class_relation_view3.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The member graph of one class of the pair is found under this key plus the class's own key.
constexpr std::uint64_t kView3PairKey = 1ull << 40;

// Stands in for the frame around the pane: it keeps the report requests it is handed and ignores
// the two calls that would drive a graph pane.
class Frame : public FilePairFrame {
public:
    void ShowPairInRelationView(std::uint64_t, const std::vector<CGraphNode*>&, std::uint64_t,
                                const std::vector<CGraphNode*>&, bool) override {}
    void FocusNodeInRelationView(std::uint64_t) override {}
    bool ShowFilePair(const ZEPNotify_FileRelReport& request) override {
        reports.push_back(request);
        return true;
    }
    std::vector<ZEPNotify_FileRelReport> reports;
};

class ClassDetailPane : public CppClassGraph {
protected:
    // The pair's impact graph is built here by hand, because these tests have no graph pane that
    // would do it before the detail pane lists the members. The classes are looked up after the
    // model is opened, and a missing one ends the set-up with a fatal failure, so the test body
    // does not run on null pointers.
    void SetUp() override {
        CppClassGraph::SetUp();
        OpenClasses("classes/x86_64/v1/classes.elf", "classes/x86_64/v2/classes.elf");
        canvas = Class("geo::Canvas");
        circle = Class("geo::Circle");
        ASSERT_TRUE(canvas && circle);
        // Name ids and keys are given in the same order, Canvas before Circle.
        table->BuildClassPairImpactGraph(kView3PairKey, {canvas->nameId, circle->nameId}, {canvas->key, circle->key});
    }
    // With the direction set to outgoing, Canvas fills column 0 and Circle column 1; the tests
    // below rely on that order.
    ZEPNotify_FileRelationSelectParam Selection(const QString& path) const {
        ZEPNotify_FileRelationSelectParam p = ClassPairSelection(*canvas, *circle, kView3PairKey, path);
        p.incoming = 0;  // outgoing
        return p;
    }
    // Calls the handler directly and not through the hub, so it has finished when this returns and
    // an exception from it reaches the test.
    void Send(class_relation_view3& pane, int id, std::any payload) {
        pane.OnZEPNotify2(static_cast<ZEPNotifyID>(id), payload);
    }
};

TEST_F(ClassDetailPane, FollowsTheClassListAndDrawsBothClasses) {
    class_relation_view3 pane(table.get());
    Frame frame;
    pane.partialFrame = &frame;
    pane.resize(1000, 500);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // A file list selection is not this pane's.
    Send(pane, ZEP_NOTIFY_FILE_RELATION_SELECT, Selection("ignored"));
    // The file relation selection carries the same payload type, so the notification id alone has
    // to keep it out.
    EXPECT_FALSE(pane.Model().loaded());
    Send(pane, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection("/work/クラス関連_geo..Canvas-geo..Circle.clgl2"));
    FilePairModel& m = pane.Model();
    ASSERT_TRUE(m.loaded());
    // The column boxes and rows read below are filled in by the time the handler returns; no
    // events are pumped in between.
    ASSERT_TRUE(pane.graphReady());
    ASSERT_NE(m.ColumnBoxOf(0), nullptr);
    ASSERT_NE(m.ColumnBoxOf(1), nullptr);
    EXPECT_EQ(m.columnFileKey[0], canvas->key);
    EXPECT_EQ(m.columnFileKey[1], circle->key);
    // The rows are the members of each class in the pair graph.
    for (int c = 0; c < 2; ++c) {
        // Each column must list exactly the nodes of its class's graph. The key is checked first
        // because the iterator is dereferenced on the next line.
        auto it = table->perClassImpactGraphs.find(kView3PairKey + m.columnFileKey[c]);
        ASSERT_NE(it, table->perClassImpactGraphs.end());
        EXPECT_EQ(m.rows[c].size(), it->second->nodes.size()) << c;
        EXPECT_FALSE(m.rows[c].empty());
    }
    EXPECT_TRUE(m.HeaderText(*m.ColumnBoxOf(0)).contains(QStringLiteral("geo::Canvas")));
    EXPECT_TRUE(m.HeaderText(*m.ColumnBoxOf(1)).contains(QStringLiteral("geo::Circle")));

    // The graph is rendered and pending events are handled before the viewport is grabbed, so that
    // the picture shows the pair just loaded.
    pane.RenderGraph();
    QCoreApplication::processEvents();
    const QImage shot = pane.viewport()->grab().toImage();
    ASSERT_TRUE(shot.save(ViewTestOutputFolder() + "/class_relation_detail_canvas_circle.png"));
    const QPoint offset = pane.ScrollOffset();
    // Turns a graph position into a pixel of the picture by adding the scroll offset. It takes one
    // image pixel per widget pixel, that is a device pixel ratio of 1.
    const auto px = [&](double x, double y) { return shot.pixelColor(QPoint(int(x) + offset.x(), int(y) + offset.y())); };
    for (int c = 0; c < 2; ++c) {
        const CGraphNode* box = m.ColumnBoxOf(c);
        // Boxes and rows are placed by their top-left corner.
        const double left = box->x, top = box->y;
        // The header band holds the class name's ink.
        int ink = 0;
        // Counts dark pixels, lightness below 110, in a strip that keeps clear of the box's top
        // and left edges and of the end of the header band. An empty band would give no ink, and
        // the limit of 10 leaves room for differences between fonts.
        for (int y = int(top) + 4; y < int(top) + FilePairModel::kHeaderBand - 2; ++y)
            for (int x = int(left) + 6; x < int(left) + 120; ++x) ink += px(x, y).lightness() < 110 ? 1 : 0;
        EXPECT_GT(ink, 10) << "header of column " << c;
        // Each row shows its 16-pixel icon at its left end: the icon's own
        // colours there, the row's fill beyond it.
        for (const CGraphNode* row : m.rows[c]) {
            const double rl = row->x, rt = row->y;
            // The 14 x 12 pixels looked at lie within the icon's place. A bare row fill would give
            // a single colour there, so three or more mean that a picture was drawn.
            std::set<QRgb> colours;
            for (int y = int(rt) + 3; y < int(rt) + 15; ++y)
                for (int x = int(rl) + 3; x < int(rl) + 17; ++x) colours.insert(px(x, y).rgb());
            EXPECT_GE(colours.size(), 3u) << row->GetName().toStdString();
            // The second point is 26 pixels in, beyond the icon, and near the top of the row; an
            // icon drawn too wide could cover it.
            EXPECT_NE(px(rl + 10, rt + 8), px(rl + 26, rt + 3)) << "the icon ends within 16 pixels";
        }
    }
}

TEST_F(ClassDetailPane, AReportRequestMakesThePairFolderAndGoesToTheGraphPane) {
    class_relation_view3 pane(table.get());
    Frame frame;
    pane.partialFrame = &frame;
    // The pane is never shown here: selecting a pair and passing on a report need no window on the
    // screen.
    Send(pane, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection("/work/クラス関連_A-B.clgl2"));
    QTemporaryDir dir;
    // 3 and 4 are not meant as real settings; they are values that can be recognised again after
    // the request has passed through the pane.
    Send(pane, ZEP_NOTIFY_REPORT_FILE_RELATION, ZEPNotify_FileRelReport{3, 4, dir.path()});
    ASSERT_EQ(frame.reports.size(), 1u);
    EXPECT_EQ(frame.reports[0].visibleAreaOnly, 3);
    EXPECT_EQ(frame.reports[0].expandAll, 4);
    // The folder takes the pair file's name without path and extension: "/work/クラス関連_A-B.clgl2"
    // becomes "クラス関連_A-B" under the requested folder. It is the one field of the request that the
    // pane changes.
    EXPECT_EQ(frame.reports[0].outputFolder, QDir(dir.path()).filePath(QStringLiteral("クラス関連_A-B")));
    EXPECT_TRUE(QFileInfo(frame.reports[0].outputFolder).isDir());
    // A payload of another type fails; the pane goes on.
    EXPECT_THROW(Send(pane, ZEP_NOTIFY_REPORT_FILE_RELATION, 5), std::bad_any_cast);
    EXPECT_THROW(Send(pane, ZEP_NOTIFY_CLASS_RELATION_SELECT, 5), std::bad_any_cast);
    // The failed selection has not emptied the model; the pair loaded at the start is still there.
    EXPECT_TRUE(pane.Model().loaded());
}

}  // namespace

namespace {

TEST_F(ClassDetailPane, ItsMenuIsTheClassPairMenu) {
    class_relation_view3 pane(table.get());
    pane.resize(1000, 500);
    Send(pane, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection("p"));
    FilePairModel& m = pane.Model();
    ASSERT_TRUE(m.loaded());
    CGraphNode* row = m.rows[0].front();
    CGraphNode* box = nullptr;
    CGraphNode* hit = nullptr;
    // The point lies 40 pixels into the row, past its icon, and halfway down. Row positions are
    // graph coordinates, so the scroll offset is added to get a point of the pane.
    const QPoint at = QPoint(row->x + 40, row->y + row->height / 2) + pane.ScrollOffset();
    // The row and the column box under the point come back through the last two arguments, while
    // the returned value holds what the menu is built from.
    const FilePairMenuInput in = pane.MenuInputAt(at, hit, box);
    ASSERT_EQ(hit, row);
    const auto menu = pane.PrepareContextMenu(in);
    ASSERT_NE(FindMenuEntry(menu, 61463), nullptr);
    EXPECT_EQ(FindMenuEntry(menu, 61463)->text, QStringLiteral("プログラム表示(分析ファイル1：クラス1)"));
    // The item for the other column is present but disabled, whereas the source list jump checked
    // next is missing from the menu altogether.
    EXPECT_FALSE(FindMenuEntry(menu, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2)->enabled) << "the second class's item on a first-column row";
    EXPECT_EQ(FindMenuEntry(menu, ZEP_ID_JUMP_SOURCE_LIST), nullptr);
    CGraphNode* none = nullptr;
    // A point close to the lower right corner of the 1000 x 500 pane, where no row lies, so the
    // node pointer has to stay null.
    const auto beside = pane.PrepareContextMenu(pane.MenuInputAt(QPoint(990, 480), none, box));
    EXPECT_EQ(none, nullptr);
    // Without a row, just the three commands that concern the whole graph are left, in this order.
    EXPECT_EQ(MenuIds(beside), (std::vector<unsigned>{ZEP_ID_DESELECT, ZEP_ID_PAIR_RESTORE_MOVED_NODES, ZEP_ID_PAIR_GRAPH_REPORT}));
}

}  // namespace

namespace {

// Takes the place of the same-address group list by registering under its observer id, and notes
// what is sent there.
class FindListProbe : public ZEPObserver {
public:
    FindListProbe() : ZEPObserver(ZEP_OBSERVER_SAME_ADDRESS_LIST) {}
    // Unregisters before its members are destroyed, so that no notification can arrive at a
    // half-destroyed probe.
    ~FindListProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        ids.push_back(static_cast<int>(id));
        // The three notifications share one payload type. For another id the pointer is null and
        // the nodes stay as they were, while the id is recorded in either case.
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(payload)) nodes = p->nodeIds;
    }
    std::vector<int> ids;
    std::vector<std::uint64_t> nodes;
};

// A row of a same-address group (node map 5) jumps to the group list: 69 to 33127.
TEST_F(ClassDetailPane, AGroupRowJumpsToTheSameAddressGroupList) {
    class_relation_view3 pane(table.get());
    Send(pane, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection("p"));
    ASSERT_TRUE(pane.Model().loaded());
    CGraphNode* row = pane.Model().rows[0].front();
    const std::uint64_t before1 = row->symbolId1, before2 = row->symbolId2;
    // The node map number goes into the top byte and the low 32 bits are kept: an id ending in
    // 0x1234 becomes 0x0500000000001234. An id of 0 stays 0, so a row missing from one build is
    // not given a symbol there.
    for (std::uint64_t* id : {&row->symbolId1, &row->symbolId2})
        if (*id) *id = (5ull << 56) | (*id & 0xFFFFFFFFull);
    FindListProbe groups;
    pane.RunMenuCommand(ZEP_ID_JUMP_FUNCTION_LIST, row, pane.Model().ColumnBoxOf(0));
    // The jump arrives later through the event loop, so the test waits up to five seconds for the
    // first id.
    PumpUntil([&] { return !groups.ids.empty(); }, std::chrono::seconds(5));
    // The row belongs to the table's graph. Its ids are put back before the assertions, because a
    // fatal one would return at once and leave the altered ids behind.
    row->symbolId1 = before1;
    row->symbolId2 = before2;
    ASSERT_EQ(groups.ids, (std::vector<int>{ZEP_NOTIFY_FIND_LIST}));
    // The list is told the row's key, not the symbol ids that were changed above.
    EXPECT_EQ(groups.nodes, (std::vector<std::uint64_t>{row->key}));
}

}  // namespace
