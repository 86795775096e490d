// The bounds a band of picture rows leaves shapes out by: whatever is ruled
// out must not have inked a pixel of the band, at its top and its bottom,
// for the round-capped lines, the framed boxes and the lines of text the
// graph pictures draw; a device that is not an image takes everything.
#include <gtest/gtest.h>

#include "views/kits/graph/render.h"
#include "views/kits/graph/render_parts.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <cmath>
#include <functional>
#include <string>

namespace {

using graph_render::MeetsPicture;
using graph_render::TextRowsAbove;

constexpr int kTop = 1000, kRows = 64, kWidth = 320;

struct Shape {
    std::string what;
    QRectF bounds;
    std::function<void(QPainter&)> draw;
};

// Each shape once for every place from well above the band's rows to well
// below them: the ruled-out ones leave the band white.
void CheckAroundTheBand(const std::function<Shape(double y)>& make, int& ruledOut, int& inked) {
    for (double y = kTop - 80; y <= kTop + kRows + 80; y += 0.75) {
        QImage band(kWidth, kRows, QImage::Format_ARGB32_Premultiplied);
        band.fill(Qt::white);
        QPainter p(&band);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(-40, -kTop);
        const Shape s = make(y);
        const bool meets = MeetsPicture(p, s.bounds);
        s.draw(p);
        p.end();
        bool white = true;
        for (int r = 0; r < kRows && white; ++r) {
            const auto* row = reinterpret_cast<const QRgb*>(band.constScanLine(r));
            for (int x = 0; x < kWidth && white; ++x) white = row[x] == 0xffffffffu;
        }
        if (!meets) {
            ++ruledOut;
            EXPECT_TRUE(white) << s.what << " at " << y;
        } else if (!white) {
            ++inked;
        }
    }
}

TEST(MeetsPicture, ShapesRuledOutInkNoPixelOfTheBand) {
    for (double width : {1.0, 2.0, 3.5, 5.0})
        for (double angle : {0.0, 0.3, 1.5708, 2.2, 3.1416, 4.4}) {
            int out = 0, in = 0;
            CheckAroundTheBand(
                [&](double y) {
                    const QPointF a(150, y), b(150 + 12 * std::cos(angle), y + 12 * std::sin(angle));
                    const double h = width / 2;
                    return Shape{"line " + std::to_string(width) + " " + std::to_string(angle),
                                 QRectF(a, b).normalized().adjusted(-h, -h, h, h), [=](QPainter& p) {
                                     p.setPen(graph_render::MakePen(Qt::black, width, graph_render::Stroke::Solid));
                                     p.drawLine(a, b);
                                 }};
                },
                out, in);
            EXPECT_GT(out, 0);
            EXPECT_GT(in, 0);
        }
    for (double frame : {1.0, 5.0, 10.0}) {
        int out = 0, in = 0;
        CheckAroundTheBand(
            [&](double y) {
                const QRectF box(QPointF(100, std::floor(y)), QPointF(260, std::floor(y) + 30));
                const double h = frame / 2;
                return Shape{"box " + std::to_string(frame), box.adjusted(-h, -h, h, h), [=](QPainter& p) {
                                 p.setPen(Qt::NoPen);
                                 p.setBrush(QColor(200, 255, 200));
                                 p.drawRoundedRect(box, 9, 9);
                                 p.setPen(QPen(Qt::black, frame));
                                 p.setBrush(Qt::NoBrush);
                                 p.drawRoundedRect(box, 9, 9);
                             }};
            },
            out, in);
        EXPECT_GT(out, 0);
        EXPECT_GT(in, 0);
    }
    // Names and labels: accents above, descenders and marks below.
    for (const auto& [size, bold] : {std::pair{16, false}, std::pair{16, true}, std::pair{14, false}}) {
        int out = 0, in = 0;
        CheckAroundTheBand(
            [&, size = size, bold = bold](double y) {
                const double bottom = std::floor(y);
                return Shape{"text " + std::to_string(size), TextRowsAbove(bottom, size), [=](QPainter& p) {
                                 p.setFont(GraphNameFont(bold, size));
                                 p.setPen(Qt::black);
                                 p.drawText(QRectF(QPointF(60, bottom - 10), QPointF(300, bottom)),
                                            Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip,
                                            QStringLiteral(u"ÅÇŞgjpqy_|Ṩ{}()ẞ"));
                             }};
            },
            out, in);
        EXPECT_GT(out, 0);
        EXPECT_GT(in, 0);
    }
}

TEST(MeetsPicture, OtherDevicesTakeEverything) {
    QPicture picture;
    QPainter p(&picture);
    EXPECT_TRUE(MeetsPicture(p, QRectF(-1e6, -1e6, 1, 1)));
    p.end();
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter q(&image);
    EXPECT_FALSE(MeetsPicture(q, QRectF(-100, -100, 1, 1)));
    EXPECT_TRUE(MeetsPicture(q, QRectF(-3, -3, 2, 2)));  // within the antialiasing's reach
    q.scale(2, 2);
    EXPECT_FALSE(MeetsPicture(q, QRectF(7, 0, 1, 1)));  // at x 14..16 once scaled
}

}  // namespace
