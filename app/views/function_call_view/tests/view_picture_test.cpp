// Pictures of the whole call graph window: real objects, laid out by the
// real vq, drawn offscreen at 1280 x 800 and checked where the layout put
// each node.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QTest>
#include <QTextLayout>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "callgraph/callgraph_table.h"
#include "framework/message_box.h"
#include "logging/log.h"
#include "platform/temp.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "view_fixture.h"
#include "views/kits/graph/render.h"
#include "views/function_call_view/view.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// Sums the three channel differences, so results run from 0 to 765. For example (10, 20, 30)
// against (13, 18, 30) gives 3 + 2 + 0 = 5. The limits in the checks below are on this scale.
int PictureDistance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}
QColor Fill(int i) { return ToQColor(g_nodeFillColors[i]).toRgb(); }
QColor Frame(int i) { return ToQColor(g_nodeFrameColors[i]).toRgb(); }
QColor Line(int i) { return ToQColor(g_lineColors[i]).toRgb(); }

// OpenAndShow must run before V(), G() or any helper built on them, because the window and the
// table are null until it creates them. The programs, the project mode and the colour tables are
// shared by the whole process, so both SetUp and TearDown put shared state back.
class ViewPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ViewTestApp();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        ZPManager::Instance().NodeRelationRules().m_rules.clear();
        TheDeleteNodeList().Clear();
        ResetGraphColorTables();
        // Answers OK to every message box, so that no dialog waits for a user while a test runs.
        SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(work.path().string()));
    }
    void TearDown() override {
        // The window goes first because it was built on the table's raw pointer. Likewise the
        // comparison program is closed before the analysed one, which it was given as its partner.
        window.reset();
        table.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
    }
    // Opens the builds, lays the graph out with vq and shows it at zoom 1
    // centred on the focus node.
    void OpenAndShow(const std::string& build1, const std::string& build2 = {}) {
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture(build1));
        b1.StartAnalysis(false);
        if (!build2.empty()) {
            // The second build is opened from a copy in the temporary folder under its own file
            // name. Overwriting lets the same name be copied again without an exception.
            const std::string copy = (work.path() / std::filesystem::path(build2).filename()).string();
            std::filesystem::copy_file(Fixture(build2), copy, std::filesystem::copy_options::overwrite_existing);
            CZpParam param;
            param.partner = &b1;
            CZpProgram& b2 = ZPManager::Instance().Comparison();
            b2.Open(copy, &param);
            b2.StartAnalysis(false);
        }
        ProjectMode = build2.empty() ? ZEP_MODE_ANALYZE : ZEP_MODE_COMPARE;
        table = std::make_unique<CCallGraphTable>();
        table->layoutSettings.program = std::string(QUARRIN_BIN_DIR) + "/vq";
        table->layoutSettings.output = [](int, const std::string&) {};
        window = std::make_unique<FunctionCallViewWindow>(table.get());
        window->resize(1280, 800);
        window->show();
        function_call_view& v = window->View();
        // A return of 0 does not yet mean that the graph is there. The loop below keeps the event
        // queue running until graphPresent is set, and gives up after 30 seconds so that a failed
        // layout cannot hang the test.
        ASSERT_EQ(build2.empty() ? v.BuildAndLayout(false) : v.BuildCompareAndLayout(false), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!v.graphPresent && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(v.graphPresent);
        // The scroll offset is in pixels at the current zoom, so the zoom has to be set before
        // centring, and both before the picture is rendered.
        v.zoom = 1.0f;
        v.CenterOnFirstNode();
        v.RenderAndUpdateScroll();
    }
    function_call_view& V() { return window->View(); }
    CGraphAttribute& G() { return *table->MainGraph(); }
    // Returns the first node in map order with exactly this name, or null when there is none, so
    // callers must check.
    CGraphNode* Named(const QString& name) {
        for (auto& [k, n] : G().nodes)
            if (n->GetName() == name) return n.get();
        return nullptr;
    }
    // Takes the whole widget, scroll bars included, and converts it to RGB32 so that the colour
    // checks read plain opaque pixels. The saved copy is for looking at only; the checks use the
    // returned image.
    QImage Grab(const QString& file) {
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(ViewTestOutputFolder() + "/" + file);
        return image;
    }
    // Client pixel of a graph point.
    QPoint Client(double gx, double gy) {
        // The graph is drawn with a margin of 100 units at its left and top, then scaled and
        // shifted. At zoom 1 with scrollX at -50, graph x 30 lands on (30 + 100) * 1 - 50 = 80.
        // Other offsets here must follow the same formula as the drawing.
        return QPoint(static_cast<int>((gx + 100) * V().zoom + V().scrollX),
                      static_cast<int>((gy + 100) * V().zoom + V().scrollY));
    }
    // A node's x and y are its centre, so the corners lie half the width and height away.
    QRect ClientBox(const CGraphNode& n) {
        return QRect(Client(n.x - n.width / 2, n.y - n.height / 2), Client(n.x + n.width / 2, n.y + n.height / 2));
    }
    // A point of the fill: the centre column, above the name's glyphs.
    QPoint FillPoint(const CGraphNode& n) { return Client(n.x, n.y - n.height / 2 + 5); }
    // Demands the whole box with two pixels to spare at each side, so a node cut by the picture's
    // edge is left out and not reported as wrong.
    bool Inside(const QImage& image, const QRect& r) { return image.rect().adjusted(2, 2, -2, -2).contains(r); }

    // Every fully visible node: the fill of its kind inside, its frame on
    // the border, no edge colour inside the box, its name inked.
    int CheckNodes(const QImage& image, const std::set<CGraphNode*>& skip = {}) {
        int checked = 0;
        for (auto& [k, up] : G().nodes) {
            CGraphNode& n = *up;
            const QRect box = ClientBox(n);
            // Members of a same-address group are passed over here, as they are in CheckNoOverlap.
            if (skip.count(&n) || !Inside(image, box) || table->IsSameAddressMember(n.key)) continue;
            const int colour = NodeColorIndex(n.kind, 0);
            const QString name = n.GetName();
            // The limit of 12 is strict and covers all channels together: three off in each
            // channel gives 9 and passes, four in each gives 12 and fails.
            EXPECT_LT(PictureDistance(image.pixelColor(FillPoint(n)), Fill(colour)), 12) << name.toStdString();
            // The border pixel lies between fill and frame, well towards the frame.
            const QColor border = image.pixelColor(Client(n.x, n.y - n.height / 2));
            // If fill and frame lie 400 apart, the border pixel must be less than 300 from the
            // frame colour. A pixel of pure fill would be at 400 and fail, so a missing frame is
            // noticed.
            EXPECT_LT(PictureDistance(border, Frame(colour)), PictureDistance(Fill(colour), Frame(colour)) * 3 / 4)
                << name.toStdString();
            // Leaves out three pixels at each side, where the frame and the ends of edges may lie.
            for (int y = box.top() + 3; y < box.bottom() - 3; ++y)
                for (int x = box.left() + 3; x < box.right() - 3; ++x)
                    for (int pen : {0, 8, 9, 10, 11, 12})
                        if (PictureDistance(image.pixelColor(x, y), Line(pen)) < 20) {
                            // Stops at the first stray pixel, since an edge across a box would
                            // otherwise report a failure for each pixel it covers.
                            ADD_FAILURE() << "edge pixel in " << name.toStdString() << " at " << x << "," << y;
                            return checked;
                        }
            // With no ink at all these starting values give a hugely negative height, so a missing
            // name fails the check below without a case of its own. Rows are scanned downwards, so
            // inkBottom ends as the last inked row.
            int inkTop = INT_MAX, inkBottom = -1;
            for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
                for (int x = box.left() + 3; x < box.right() - 3; ++x)
                    if (PictureDistance(image.pixelColor(x, y), Fill(colour)) > 150) inkTop = std::min(inkTop, y), inkBottom = y;
            // Both end rows count: ink from row 20 to row 28 is 28 - 20 + 1 = 9 rows and just
            // passes.
            EXPECT_GE(inkBottom - inkTop + 1, 9) << name.toStdString();
            ++checked;
        }
        return checked;
    }
    // Lays each name out with the font itself, without reading the picture, to show that the font
    // has the needed glyphs and that the layout made the boxes wide enough.
    void CheckLabels() {
        const QFont font = GraphNameFont(false, 16);
        const QFontMetricsF metrics(font);
        EXPECT_GE(metrics.ascent() + metrics.descent(), 12.0);
        int latin = 0;
        for (auto& [k, n] : G().nodes) {
            const QString name = n->GetName();
            QTextLayout layout(name, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            // Glyph index 0 is the font's missing-glyph box, so a zero means that a character of
            // the name cannot be drawn.
            for (const QGlyphRun& run : layout.glyphRuns())
                for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << name.toStdString();
            bool isLatin = !name.isEmpty();
            // Only names whose characters all lie below 0x250, the Latin blocks, are measured
            // against their box. An empty name does not count as Latin.
            for (QChar c : name) isLatin = isLatin && c.unicode() < 0x250;
            if (!isLatin) continue;
            ++latin;
            EXPECT_LE(metrics.horizontalAdvance(name), n->width) << name.toStdString();
        }
        // Without this the width check could pass by having measured nothing.
        EXPECT_GT(latin, 0);
    }
    void CheckNoOverlap() {
        // Starting b just after a visits each pair once and never compares a node with itself.
        for (auto a = G().nodes.begin(); a != G().nodes.end(); ++a)
            for (auto b = std::next(a); b != G().nodes.end(); ++b) {
                const CGraphNode &p = *a->second, &q = *b->second;
                if (table->IsSameAddressMember(p.key) || table->IsSameAddressMember(q.key)) continue;
                // Boxes are apart when their centres differ by at least half the summed sizes on
                // either axis. Widths 80 and 40 with centres 60 apart give 120 >= 120, so boxes
                // that just touch are accepted.
                const bool apart = std::abs(p.x - q.x) * 2 >= p.width + q.width ||
                                   std::abs(p.y - q.y) * 2 >= p.height + q.height;
                EXPECT_TRUE(apart) << p.GetName().toStdString() << " / " << q.GetName().toStdString();
            }
    }

    // Declared first and so destroyed last, after the window and the table.
    platform::TempFolder work{"fcv-pic-"};
    std::unique_ptr<CCallGraphTable> table;
    std::unique_ptr<FunctionCallViewWindow> window;
};

TEST_F(ViewPicture, SampleProjectDrawsEveryNodeWhereTheLayoutPutIt) {
    OpenAndShow("sample/sample.elf");
    ASSERT_GT(G().nodes.size(), 3u);
    CheckNoOverlap();
    CheckLabels();
    // Kept for the hidden node part below, which uses its size to choose a node in sight.
    const QImage first = Grab("callgraph_view.png");
    EXPECT_GT(CheckNodes(first), 3);

    // A double click selects the node under the mouse: red, callee edges in pen 5.
    CGraphNode* root = G().focusNode;
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->callees.empty());
    // Graph pixels can be used as widget positions because the scroll bars take room only at the
    // right and the bottom. The click thus runs through the window's own event handler.
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, Client(root->x, root->y));
    ASSERT_EQ(V().selectedNodes, std::vector<CGraphNode*>{root});
    const QImage selected = Grab("callgraph_view_selected.png");
    EXPECT_LT(PictureDistance(selected.pixelColor(FillPoint(*root)), Fill(4)), 12);
    int edgesSeen = 0;
    for (const NodeLink& l : root->callees) {
        const CEdge* e = G().FindEdge(root->key, l.node->key);
        if (!e || !l.node->IsFunctionKind()) continue;
        // The edge leaves the root towards its first bend, or straight towards the callee's centre
        // when it has none. The line is cut at the root's border to find where the visible part
        // starts.
        const QPointF from = ClipLineToBox(e->bends.empty() ? QPointF(l.node->x, l.node->y)
                                                           : QPointF(e->bends[0].x, e->bends[0].y),
                                           QPointF(root->x, root->y), root->width, root->height);
        const QPointF to = e->bends.empty() ? QPointF(l.node->x, l.node->y) : QPointF(e->bends[0].x, e->bends[0].y);
        // A few steps out from the source border, where no box lies.
        const QPointF at = from + (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y()) * 6.0;
        const QPoint c = Client(at.x(), at.y());
        if (!selected.rect().contains(c)) continue;
        int best = INT_MAX;
        // Takes the closest colour of a 3 by 3 patch, because rounding to whole pixels and
        // smoothing can put the line's full colour one pixel aside.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) best = std::min(best, PictureDistance(selected.pixelColor(c + QPoint(dx, dy)), Line(5)));
        EXPECT_LT(best, 40) << l.node->GetName().toStdString();
        ++edgesSeen;
    }
    // Callees without an edge, of another kind or out of sight are skipped above, so at least one
    // must really have been sampled.
    EXPECT_GT(edgesSeen, 0);

    // A hidden node is drawn at half opacity over the white canvas.
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(V().selectedNodes.empty());
    CGraphNode* hidden = nullptr;
    for (auto& [k, n] : G().nodes)
        if (n.get() != root && n->kind == 0 && Inside(first, ClientBox(*n))) hidden = n.get();
    ASSERT_NE(hidden, nullptr);
    // The flag is set directly on the node, so the view has to be told to render again before the
    // change can show.
    hidden->flags |= CGraphNode::kHidden;
    V().RenderAndUpdateScroll();
    const QImage faded = Grab("callgraph_view_hidden.png");
    const QColor f = Fill(0);
    // Half opacity over white is the mean with 255: a channel of 201 becomes (201 + 255) / 2 =
    // 228.
    const QColor half((f.red() + 255) / 2, (f.green() + 255) / 2, (f.blue() + 255) / 2);
    EXPECT_LT(PictureDistance(faded.pixelColor(FillPoint(*hidden)), half), 12);
    // The faded node is skipped because its fill no longer matches the full colour of its kind.
    EXPECT_GT(CheckNodes(faded, {hidden}), 2);
}

TEST_F(ViewPicture, ComparedPairShowsTheChangedFunctionInYellow) {
    OpenAndShow("cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf");
    CheckNoOverlap();
    CheckLabels();
    CGraphNode* changed = Named("changed");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->kind, 6);
    const QImage image = Grab("callgraph_compare.png");
    ASSERT_TRUE(Inside(image, ClientBox(*changed)));
    // Names the fill entry outright, while CheckNodes takes it from NodeColorIndex. A wrong
    // mapping from kind to colour would pass there but fails here.
    EXPECT_LT(PictureDistance(image.pixelColor(FillPoint(*changed)), Fill(3)), 12);
    EXPECT_GE(CheckNodes(image), 3);
}

}  // namespace

namespace {

// The picture drawn in bands of rows on their threads is the picture drawn
// in one piece, at zooms where boxes, labels and arrow heads cross the
// bands' borders, and the bends met are the same. A line cut at other ends
// is rasterised a shade apart along its length; nothing may be missing.
TEST_F(ViewPicture, BandsDrawThePictureOfTheWholeDrawing) {
    OpenAndShow("sample/sample.elf");
    CGraphNode* root = G().focusNode;
    ASSERT_NE(root, nullptr);
    // A bend on an edge in sight, for the bend record.
    CEdge* bent = nullptr;
    for (const NodeLink& l : root->callees)
        if ((bent = G().FindEdge(root->key, l.node->key))) break;
    ASSERT_NE(bent, nullptr);
    // The bend is placed relative to the root, on which the view is centred. At the largest zoom
    // it lies 40 * 2.7 = 108 pixels across and 90 * 2.7 = 243 down, still within the window.
    bent->bends = {{root->x + 40, root->y + 90}};
    // With a single band the loop would compare the whole drawing with itself.
    ASSERT_GT(function_call_view::DrawingBands(V().CachedPicture().height()), 1);
    for (float zoom : {1.0f, 2.7f, 0.45f}) {
        V().zoom = zoom;
        V().CenterOnFirstNode();
        V().drawInBands = true;
        V().RenderAndUpdateScroll();
        // The pixels and the bend record are copied before the second render replaces them in the
        // view.
        const QImage banded = V().CachedPicture().copy();
        const auto bandBends = V().m_bendPoints;
        V().drawInBands = false;
        V().RenderAndUpdateScroll();
        const QImage whole = V().CachedPicture();
        ASSERT_EQ(banded.size(), whole.size());
        int shades = 0, off = 0;
        // Equal rows are dismissed by one memory comparison, so the slow pixel loop runs only on
        // rows that differ.
        for (int y = 0; y < whole.height(); ++y)
            if (std::memcmp(banded.constScanLine(y), whole.constScanLine(y), static_cast<size_t>(whole.bytesPerLine())))
                for (int x = 0; x < whole.width(); ++x) {
                    const int d = PictureDistance(banded.pixelColor(x, y), whole.pixelColor(x, y));
                    if (d > 12) ++off;
                    else if (d) ++shades;
                }
        // Differences up to 12 are counted as shades and only reported. Larger ones mean something
        // missing or misplaced, and at most four such pixels are allowed in the picture.
        EXPECT_LE(off, 4) << "pixels apart at zoom " << zoom << " (" << shades << " a shade apart)";
        if (off > 4) {
            banded.save(ViewTestOutputFolder() + QStringLiteral("/callgraph_bands_%1.png").arg(zoom));
            whole.save(ViewTestOutputFolder() + QStringLiteral("/callgraph_whole_%1.png").arg(zoom));
        }
        EXPECT_EQ(bandBends, V().m_bendPoints) << zoom;
        // Two empty records would also be equal, so the bend must really have been met.
        EXPECT_FALSE(bandBends.empty()) << zoom;
    }
    V().drawInBands = true;
}

}  // namespace
