// The file pair pane on the chains pair a.c - b.c, offscreen: the model it
// builds from the table's pair graphs, its notifications and what it paints.
#include "generated_pair.h"
#include "core/zep_payload.h"
#include "pair_chains_fixture.h"
#include "recorders.h"

#include "callgraph/callgraph_symbols.h"
#include "framework/message_box.h"
#include "views/file_relation/file_pair_draw.h"
#include "views/kits/graph/render.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QWheelEvent>

#include <functional>
#include <tuple>

namespace {

int PairViewDistance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class PairPane : public ChainsPair {
protected:
    void Open(QSize size) {
        pane = std::make_unique<file_relation_view3>(table.get());
        pane->partialFrame = &frame;
        pane->resize(size);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        std::any p = Payload();
        pane->OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, p);
        ASSERT_TRUE(pane->graphReady());
    }
    void TearDown() override {
        pane.reset();
        ChainsPair::TearDown();
    }
    CGraphNode* Row(const char* name) {
        for (int c = 0; c < 2; ++c)
            for (CGraphNode* r : pane->Model().rows[c])
                if (r->GetName() == QLatin1String(name)) return r;
        return nullptr;
    }
    RecordingPairFrame frame;
    std::unique_ptr<file_relation_view3> pane;
};

using V = std::vector<QString>;

}  // namespace

TEST_F(PairPane, ModelOfTheChainsPair) {
    Open({900, 500});
    FilePairModel& m = pane->Model();
    // a.c: f calls g and is called by it; g reads s and arr and writes t.
    EXPECT_EQ(Names(m, 0), (V{"f", "arr", "s", "t", "bf", "u"}));
    EXPECT_EQ(Names(m, 1), (V{"g", "r"}));
    EXPECT_EQ(m.columnFileKey[0], a->key);
    EXPECT_EQ(m.currentFileKey, a->key);
    EXPECT_TRUE(Row("f")->flags & FilePairModel::kMarked);
    EXPECT_TRUE(Row("g")->flags & FilePairModel::kMarked);
    // The first marks went to the frame once: the pair, then the file.
    ASSERT_EQ(frame.calls, (std::vector<std::string>{"show", "focus"}));
    EXPECT_EQ(frame.shown[0].first, std::vector<std::uint64_t>{Row("f")->key});
    EXPECT_EQ(frame.shown[0].second, std::vector<std::uint64_t>{Row("g")->key});
    EXPECT_TRUE(frame.shown[0].incoming);
    EXPECT_EQ(frame.focused[0], a->key);
    // The icon cell is the symbol's kind in the library.
    for (int c = 0; c < 2; ++c)
        for (CGraphNode* r : m.rows[c]) EXPECT_EQ(m.iconIndex.at(r), table->Symbols(0).Kind(r->symbolId1));
    // One sync per change of the marks.
    frame.calls.clear();
    const QPoint off = pane->ScrollOffset();
    CGraphNode* s = Row("s");
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(s->x + 5, s->y + 5) + off);
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"show", "focus"}));
    EXPECT_TRUE(s->flags & FilePairModel::kMarked);
    EXPECT_TRUE(Row("g")->flags & FilePairModel::kMarked);  // g reads s
    EXPECT_FALSE(Row("f")->flags & FilePairModel::kMarked);
}

TEST_F(PairPane, NotificationsAndBadInput) {
    Open({900, 500});
    FilePairModel& m = pane->Model();
    for (ZEPNotifyID id : {ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_REPORT_FILE_RELATION,
                           ZEP_NOTIFY_FIND_RELATION_VIEWS}) {
        std::any wrong = 42;
        EXPECT_THROW(pane->OnZEPNotify2(id, wrong), std::bad_any_cast) << id;
    }
    // 77 of another pair changes nothing; of this pair it steps the active column.
    frame.calls.clear();
    CGraphNode* before = m.current[1];
    std::any other = ZEPNotify_FindListParam{1, {0x999, 0x998}};
    pane->OnZEPNotify2(ZEP_NOTIFY_FIND_RELATION_VIEWS, other);
    EXPECT_EQ(m.current[1], before);
    EXPECT_TRUE(frame.calls.empty());
    // A press on nothing keeps the marks and the drag, and the press point.
    const auto marks = m.highlights[0];
    QTest::mousePress(pane->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(m.highlights[0], marks);
    EXPECT_EQ(pane->dragRow(), nullptr);
    EXPECT_EQ(pane->pressPoint(), QPoint(3, 3));
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    // A repeated pair (final flag set) keeps the selection and rebuilds.
    FilePairSelection again = selection;
    again.repeated = true;
    again.pairKey = 0x700000;
    std::any p = std::any(again.ToPayload());
    pane->OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, p);
    EXPECT_EQ(m.selection.pairKey, kKey);
    EXPECT_TRUE(pane->graphReady());
}

TEST_F(PairPane, WheelAtTheEndRendersNothing) {
    Open({700, 120});
    QScrollBar* bar = pane->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int renders = pane->RenderCount();
    const QPointF at(50, 50);
    QWheelEvent down(at, pane->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane->viewport(), &down);
    EXPECT_EQ(pane->RenderCount(), renders);
    QWheelEvent up(at, pane->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane->viewport(), &up);
    EXPECT_EQ(bar->value(), bar->maximum() - file_relation_view3::kWheelStep);
    EXPECT_GT(pane->RenderCount(), renders);
}

TEST_F(PairPane, AScrolledFrameIsTheFrameDrawnAnew) {
    Open({300, 110});
    QScrollBar* down = pane->verticalScrollBar();
    QScrollBar* across = pane->horizontalScrollBar();
    ASSERT_GT(down->maximum(), 25);
    ASSERT_GT(across->maximum(), 10);
    const auto compare = [&](const char* step) {
        const QImage moved = pane->FramePicture().copy();
        pane->RenderGraph();
        const QImage fresh = pane->FramePicture();
        ASSERT_EQ(moved.size(), fresh.size());
        int worst = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) {
                const QRgb a = moved.pixel(x, y), b = fresh.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2) << step;
    };
    down->setValue(20);
    compare("down");
    down->setValue(7);
    compare("up");
    across->setValue(9);
    compare("right");
    across->setValue(2);
    compare("left");
    down->setValue(down->maximum());
    compare("a page and more");
}

// A change of marks draws only the rows it touches and the lines at them:
// the frame comes out as the frame drawn anew.
TEST_F(PairPane, AMarkChangeDrawsWhatTheFrameDrawnAnewHolds) {
    constexpr std::uint64_t kDense = 0x900000;
    // Dense enough that lines run along the rows' edges and cross each other.
    MakeGeneratedPair(*table, kDense, 80, 400, 5);
    pane = std::make_unique<file_relation_view3>(table.get());
    pane->partialFrame = &frame;
    pane->resize(700, 400);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    std::any payload = GeneratedPairSelection(kDense);
    pane->OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, payload);
    ASSERT_TRUE(pane->graphReady());
    pane->verticalScrollBar()->setValue(137);
    FilePairModel& m = pane->Model();
    // The rows of a column wholly in sight, and a related pair of them.
    const auto shown = [&](int c) {
        std::vector<CGraphNode*> out;
        const int top = -pane->ScrollOffset().y();
        for (CGraphNode* r : m.rows[c])
            if (r->y > top + 4 && r->y + r->height < top + pane->viewport()->height() - 4) out.push_back(r);
        return out;
    };
    const int cur = m.CurrentColumn();
    ASSERT_GE(shown(cur).size(), 6u);
    const auto click = [&](CGraphNode* r, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, keys, QPoint(r->x + 5, r->y + 5) + pane->ScrollOffset());
    };
    const auto relatedShown = [&](CGraphNode* r) -> CGraphNode* {
        for (CGraphNode* s : shown(1 - cur))
            if (m.Related(r, cur, s)) return s;
        return nullptr;
    };
    CGraphNode* first = nullptr;
    CGraphNode* second = nullptr;
    for (CGraphNode* r : shown(cur)) {
        if (!relatedShown(r)) continue;
        if (!first) first = r;
        else if (!second) second = r;
    }
    ASSERT_TRUE(first && second);
    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"click a row of the current column", [&] { click(first, {}); }},
        {"click another", [&] { click(second, {}); }},
        {"shift+click a related row of the other column", [&] { click(relatedShown(second), Qt::ShiftModifier); }},
        {"down", [&] { QTest::keyClick(pane->viewport(), Qt::Key_Down); }},
        {"up", [&] { QTest::keyClick(pane->viewport(), Qt::Key_Up); }},
        {"shift+click a marked row", [&] { click(second, Qt::ShiftModifier); }},
        {"click the first again", [&] { click(first, {}); }},
        {"double-click off the rows", [&] {
             QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
         }},
    };
    click(shown(cur).back(), {});
    for (const Step& step : steps) {
        const int partial = pane->MarkRenderCount();
        const std::vector<CGraphNode*> marked[2] = {m.highlights[0], m.highlights[1]};
        step.act();
        EXPECT_FALSE(m.highlights[0] == marked[0] && m.highlights[1] == marked[1]) << step.what;
        EXPECT_EQ(pane->MarkRenderCount(), partial + 1) << step.what;
        const QImage drawn = pane->FramePicture().copy();
        pane->RenderGraph();
        const QImage fresh = pane->FramePicture();
        ASSERT_EQ(drawn.size(), fresh.size());
        int worst = 0, differing = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) {
                const int d = PairViewDistance(drawn.pixelColor(x, y), fresh.pixelColor(x, y));
                worst = std::max(worst, d);
                differing += d > 0;
            }
        EXPECT_LE(worst, 2) << step.what << ": " << differing << " pixels differ";
    }
    ASSERT_TRUE(pane->FramePicture().save(ViewTestOutputFolder() + "/file_pair_view_dense_marks.png"));
}

TEST_F(PairPane, PictureOfTheChainsPair) {
    Open({900, 420});
    FilePairModel& m = pane->Model();
    QCoreApplication::processEvents();
    const QImage shot = pane->viewport()->grab().toImage();
    ASSERT_TRUE(shot.save(ViewTestOutputFolder() + "/file_pair_view_chains.png"));
    const QPoint off = pane->ScrollOffset();
    auto px = [&](int x, int y) { return shot.pixelColor(QPoint(x, y) + off); };
    const int w = static_cast<int>((m.canvasWidth - 170) * 0.5f);
    const CGraphNode* box0 = m.ColumnBoxOf(0);
    const CGraphNode* box1 = m.ColumnBoxOf(1);
    ASSERT_EQ(box0->x, 10);
    ASSERT_EQ(box1->x, 10 + w + 150);
    const QColor grey(0x80, 0x80, 0x80);
    for (const CGraphNode* box : {box0, box1}) {
        const int mid = box->y + box->height / 2;
        EXPECT_LT(PairViewDistance(px(box->x, mid), grey), 30) << "left outline";
        EXPECT_LT(PairViewDistance(px(box->x + box->width / 2, box->y + 24), grey), 30) << "header rule";
        // The header's ink in its band.
        int ink = 0;
        for (int y = box->y + 3; y < box->y + 22; ++y)
            for (int x = box->x + 4; x < box->x + box->width - 4; ++x) ink += px(x, y).lightness() < 140;
        EXPECT_GT(ink, 20);
    }
    // The current file (a.c) in the focus fill (red at a quarter), b.c in the normal one.
    const int y0 = box0->y + box0->height - 4;
    EXPECT_LT(PairViewDistance(px(box0->x + 8, y0), QColor(255, 191, 191)), 10);
    EXPECT_LT(PairViewDistance(px(box1->x + 8, box1->y + box1->height - 4), QColor(191, 255, 191)), 10);
    // Marked rows framed in the selected frame colour; the line between them red.
    const QColor frameColour = ToQColor(g_nodeFrameColors[26]);
    const CGraphNode* f = Row("f");
    const CGraphNode* g = Row("g");
    EXPECT_LT(PairViewDistance(px(f->x + f->width / 2, f->y), frameColour), 40);
    EXPECT_LT(PairViewDistance(px(g->x + g->width / 2, g->y), frameColour), 40);
    const QPoint from(g->x, g->y + g->height / 2), to(f->x + f->width, f->y + f->height / 2);
    EXPECT_LT(PairViewDistance(px((from.x() + to.x()) / 2, (from.y() + to.y()) / 2), QColor(255, 0, 0)), 40);
    // Arrowheads end on a row's edge: red just beside f's right edge.
    EXPECT_LT(PairViewDistance(px(to.x() + 3, to.y()), QColor(255, 0, 0)), 60);
    // Rows stay inside their boxes and never overlap.
    for (int c = 0; c < 2; ++c) {
        const CGraphNode* box = m.ColumnBoxOf(c);
        for (std::size_t i = 0; i < m.rows[c].size(); ++i) {
            const CGraphNode* r = m.rows[c][i];
            EXPECT_GE(r->y, box->y + 24);
            EXPECT_LE(r->y + r->height, box->y + box->height);
            if (i) EXPECT_GT(r->y, m.rows[c][i - 1]->y + m.rows[c][i - 1]->height);
        }
    }
    // The header's glyphs exist in the fonts the pane draws with.
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Noto Sans CJK")});
    font.setPixelSize(12);
    QTextLayout layout(m.HeaderText(*box0), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 index : run.glyphIndexes()) {
            EXPECT_NE(index, 0u) << run.rawFont().familyName().toStdString();
            ++glyphs;
        }
    EXPECT_GT(glyphs, 10);
}

TEST_F(PairPane, ColourOptionChangeRedrawsTheRows) {
    Open({900, 420});
    const CGraphNode* r = Row("r");  // an unmarked function row
    // The nearest pixel of the top outline to the new colour (a 1-pixel
    // stroke on a whole coordinate is shared half and half with the fill).
    const QColor wanted(255, 128, 0);
    auto nearest = [&] {
        int best = 255;
        for (int dy = -1; dy <= 1; ++dy)
            best = std::min(best, PairViewDistance(pane->FramePicture().pixelColor(QPoint(r->x + r->width / 2, r->y + dy) +
                                                                           pane->ScrollOffset()),
                                           wanted));
        return best;
    };
    EXPECT_GT(nearest(), 140);
    ProjectManager::Instance().SetOptionForTest(opt::kRelatedFunctionNodeFrame, "FF8000");
    std::any keys = 0;
    pane->OnZEPNotify2(ZEP_NOTIFY_OPTION_UPDATE, keys);
    EXPECT_LT(nearest(), 100);
}

TEST_F(PairPane, NoPairPaintsTheBackground) {
    file_relation_view3 bare(table.get());
    bare.resize(300, 200);
    bare.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
    const QImage shot = bare.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(255, 245, 245));
}

namespace {

// What the program view is asked to show.
class SourceRequests : public ZEPObserver {
public:
    SourceRequests() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    ~SourceRequests() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id != ZEP_NOTIFY_POPUP_SOURCE) return;
        const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_SOURCE>(payload);
        for (const auto& at : p.positions) shown.emplace_back(at.nodeId, p.build1);
    }
    std::vector<std::pair<std::uint64_t, bool>> shown;
};

}  // namespace

TEST_F(PairPane, ProgramItemsShowTheSourceOfTheRow) {
    Open({900, 500});
    SourceRequests requests;
    const QPoint off = pane->ScrollOffset();
    auto at = [&](const char* name) {
        CGraphNode* r = Row(name);
        return QPoint(r->x + 5, r->y + 5) + off;
    };
    // f is marked: its own symbol, of build 1.
    pane->OpenRowSource(61463, at("f"));
    // s is not marked while f is: the column's last marked row answers.
    pane->OpenRowSource(ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, at("s"));
    // r in column 1, g marked there: g.
    pane->OpenRowSource(61463, at("r"));
    using Shown = std::vector<std::pair<std::uint64_t, bool>>;
    const std::uint64_t f = Row("f")->symbolId1, g = Row("g")->symbolId1;
    EXPECT_EQ(requests.shown, (Shown{{f, true}, {f, true}, {g, true}}));
    NodeSourcePosition p1, p2;
    CGraphNode *row = nullptr, *box = nullptr;
    pane->GetSourceLocationsAt(at("g"), p1, p2, row, box);
    EXPECT_EQ(row, Row("g"));
    EXPECT_EQ(box, pane->Model().ColumnBoxOf(1));
    EXPECT_EQ(p1.symbolId, g);
    EXPECT_EQ(p2.symbolId, 0u) << "one build";
    // Nothing under the point: nothing asked.
    pane->OpenRowSource(61463, QPoint(2, 2));
    EXPECT_FALSE(pane->GetSourceLocationsAt(QPoint(2, 2), p1, p2, row, box));
    EXPECT_EQ(requests.shown.size(), 3u);
}

TEST_F(PairPane, ListJumpsNameTheBuildOfTheRow) {
    Open({900, 500});
    HubRecorder functions(ZEP_OBSERVER_FUNCTION_LIST), variables(ZEP_OBSERVER_VARIABLE_LIST);
    pane->RunMenuCommand(ZEP_ID_JUMP_FUNCTION_LIST, Row("f"), nullptr);
    pane->RunMenuCommand(ZEP_ID_NODE_JUMP_VARIABLE_LIST, Row("s"), nullptr);
    ASSERT_EQ(functions.finds.size(), 1u);
    ASSERT_EQ(variables.finds.size(), 1u);
    // Rows of the one build: the lists look in build 1's rows.
    EXPECT_EQ(functions.finds[0].secondBuild, 0);
    EXPECT_EQ(functions.finds[0].nodeIds, std::vector<std::uint64_t>{Row("f")->key});
    EXPECT_EQ(variables.finds[0].secondBuild, 0);
    EXPECT_EQ(variables.finds[0].nodeIds, std::vector<std::uint64_t>{Row("s")->key});
}

TEST_F(PairPane, AColumnGraphWithoutMemory) {
    Open({900, 500});
    // The allocations of the pair graph's copy; the next one, the first column's, fails.
    int made = 0;
    SetGraphAllocationHook([&] { ++made; });
    {
        CGraphAttribute copy;
        table->CopyGraphInto(*table->getGraphAttributeFileImpact(kKey), copy);
    }
    const int pairCopy = made;
    made = 0;
    SetGraphAllocationHook([&] {
        if (++made > pairCopy) throw std::bad_alloc();
    });
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    LogLines log;
    std::any none;
    pane->OnZEPNotify2(ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION, none);
    SetGraphAllocationHook({});
    SetMessageBoxHook({});
    EXPECT_TRUE(log.Has("CMemoryException at func[file_relation_view3::graphUpdata]"));
    const FilePairModel& m = pane->Model();
    EXPECT_TRUE(m.pairGraph);
    EXPECT_FALSE(m.columns[0]);
    EXPECT_FALSE(m.columns[1]) << "the walk stopped";
    EXPECT_FALSE(pane->graphReady());
    EXPECT_TRUE(pane->contentReady());
    // Painted as the background alone; the next rebuild brings the pair back.
    const QImage shot = pane->viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), kPairBackground);
    pane->OnZEPNotify2(ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION, none);
    EXPECT_TRUE(pane->graphReady());
    EXPECT_EQ(Names(m, 1), (V{"g", "r"}));
}
