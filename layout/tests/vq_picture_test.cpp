// vq's answers for a real call graph drawn as pictures into test-output: the
// whole graph and an impact graph, each layout kind, at a zoom that fits.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "layout/layout_exchange_buffer.h"
#include "layout/tests/drawing_measures.h"
#include "layout/vq_layout.h"
#include "tests/support/test_paths.h"

using namespace layout;

namespace {

// Takes the positions straight from the buffer instead of reading an answer back. The first write
// must return 0, so a graph drawn here has to fit one chunk.
drawing::Drawing LayOutPicture(const VectorSource& graph, uint32_t kind) {
    // The writer takes a source it may change, so it works on a copy and the caller's graph can be
    // laid out again.
    VectorSource src = graph;
    ImageHeader h;
    h.kind = kind;
    std::vector<uint8_t> buf(kExchangeChunk);
    ImageWriter w;
    LayoutExchangeBuffer b;
    EXPECT_EQ(w.WriteFirst(buf.data(), buf.size(), h, src), 0);
    b.ReadFirstChunk(buf.data(), buf.size());
    EXPECT_TRUE(LayOutGraph(b));
    drawing::Drawing d;
    for (auto& [id, n] : b.nodes()) d.nodes[id] = n.record;
    for (auto& [id, s] : b.edges())
        for (auto& e : s.targets) d.edges[{e.source, e.target}] = e.bends;
    return d;
}

// Boxes, names and edges (through their bends) scaled to fit `side` pixels;
// the share of the picture's pixels that are not white.
double Draw(const drawing::Drawing& d, const drawing::GraphFile& f, const QString& path, int side) {
    const auto m = drawing::Measure(d, 1);
    // The longer side of the drawing becomes `side` pixels: 4800 by 1200 units at side 2400 gives
    // a zoom of 0.5 and, with a margin of 10 all round, an image of 2420 by 620.
    const double zoom = side / std::max(m.width, m.height);
    QImage image(std::max(1, int(m.width * zoom) + 20), std::max(1, int(m.height * zoom) + 20),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved and its pixels are counted.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(10, 10);
        p.scale(zoom, zoom);
        double left = 1e300, top = 1e300;
        for (const auto& [id, r] : d.nodes) left = std::min(left, r.x - r.width / 2.0), top = std::min(top, r.y - r.height / 2.0);
        for (const auto& [pair, bends] : d.edges)
            for (const auto& b : bends) left = std::min<double>(left, b.x), top = std::min<double>(top, b.y);
        // The painter applies the latest transform first: a point is moved so that the drawing
        // starts at 0, then zoomed, then shifted by the margin. The leftmost edge thus lands on
        // pixel 10.
        p.translate(-left, -top);
        // A pen of width 0 is one pixel wide at any zoom, so lines do not vanish when a large
        // graph is scaled down.
        p.setPen(QPen(QColor(40, 90, 200, 120), 0));
        for (const auto& [pair, bends] : d.edges) {
            // An edge may name an id without a box, which has no point to draw to.
            auto s = d.nodes.find(pair.first), t = d.nodes.find(pair.second);
            if (s == d.nodes.end() || t == d.nodes.end() || pair.first == pair.second) continue;
            QPolygonF line;
            line << QPointF(s->second.x, s->second.y);
            for (const auto& b : bends) line << QPointF(b.x, b.y);
            line << QPointF(t->second.x, t->second.y);
            p.drawPolyline(line);
        }
        QFont font("DejaVu Sans");
        font.setPixelSize(12);
        p.setFont(font);
        // Boxes come after the edges, because the lines run to the box centres and the fill has to
        // cover their ends.
        for (const auto& [id, r] : d.nodes) {
            const QRectF box(r.x - r.width / 2.0, r.y - r.height / 2.0, r.width, r.height);
            p.setPen(QPen(Qt::darkGreen, 0));
            p.setBrush(QColor(235, 250, 235));
            p.drawRect(box);
            // Below this zoom the 12 unit font would be under 4 pixels high. Names are looked up
            // with at(), which throws for an id that the graph file does not name.
            if (zoom > 0.3) {
                p.setPen(Qt::black);
                p.drawText(box, Qt::AlignCenter, QString::fromStdString(f.names.at(id)));
            }
        }
    }
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    // The pale green box fill counts as ink too, not just lines and text.
    size_t inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != qRgb(255, 255, 255);
    return double(inked) / (double(image.width()) * image.height());
}

}  // namespace

TEST(VqPictures, WholeCallGraphAndAnImpactGraphOfARealProgram) {
    // Must come before the application object, which picks its platform when constructed. The last
    // argument 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char arg0[] = "vq_tests";
    char* argv[] = {arg0, nullptr};
    // Qt needs this object for drawing text, and it keeps references to argc and argv, which
    // therefore have to outlive it.
    QGuiApplication app(argc, argv);
    const QString out = QString(QUARRIN_TEST_OUTPUT) + "/vq_layout";
    QDir().mkpath(out);
    const auto f = drawing::ReadGraphFile(std::string(QUARRIN_FIXTURES) + "/graphs/sqlite-thumb.graph");
    const auto impact = drawing::ImpactGraph(f, f.IdOf(f.focus), static_cast<int>(f.recorded.at("impact_depth")), 500);
    struct Picture {
        const char* name;
        const drawing::GraphFile* graph;
        uint32_t kind;
        int side;
    } pictures[] = {{"callgraph_kind1", &f, 1, 2400}, {"callgraph_kind0", &f, 0, 2400},
                    {"impact_kind1", &impact, 1, 1600}, {"impact_kind2", &impact, 2, 2400},
                    {"impact_kind0", &impact, 0, 2400}};
    for (const auto& pic : pictures) {
        const double inked = Draw(LayOutPicture(pic.graph->request, pic.kind), *pic.graph, out + "/" + pic.name + ".png", pic.side);
        // Boxes and edges show; a drawing lost in a corner or one band of
        // lines would leave most of the picture white or ink all of it.
        EXPECT_GT(inked, 0.05) << pic.name;
        EXPECT_LT(inked, 0.9) << pic.name;
    }
}
