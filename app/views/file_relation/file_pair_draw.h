// Drawing of the file pair pane: the two column boxes with their headers,
// the rows with their kind icons and the relation lines with arrowheads.
// The drawing goes through a small canvas interface, so that the window,
// the report tiles and the tests share one drawing.
#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

#include "views/file_relation/file_pair_model.h"

class CGraphNode;
class QPainter;

// A set of an image's pixels as disjoint spans [x0, x1] on each row: the
// part of a picture a change touches, exactly where its lines run.
class PixelSpans {
public:
    explicit PixelSpans(QSize size = {});
    QRect Area() const { return QRect(QPoint(0, 0), m_size); }
    void AddRect(const QRect& r);
    // The pixels a line of this width may ink (a little more, never less).
    void AddLine(QPointF from, QPointF to, float width);
    // Sorts and merges each row's spans; Row, Bounds and Region need it.
    void Finish();
    bool empty() const { return m_bounds.isEmpty(); }
    QRect Bounds() const { return m_bounds; }
    bool Intersects(const QRect& r) const;
    const std::vector<std::pair<int, int>>& Row(int y) const { return m_rows[static_cast<std::size_t>(y)]; }
    QRegion Region() const;
    // Rows and columns of the tiles that tell quickly where no span lies.
    static constexpr int kTile = 16;
    // Whether the columns x0..x1 of tile row `tileRow` may hold a kept pixel.
    bool MayTouch(int tileRow, int x0, int x1) const;

private:
    QSize m_size;
    QRect m_bounds;
    std::vector<std::vector<std::pair<int, int>>> m_rows;
    int m_tileColumns = 0;
    std::vector<std::uint8_t> m_tiles;
};

class PairCanvas {
public:
    virtual ~PairCanvas() = default;
    // False when nothing of the box (canvas units) would be kept: it need not be drawn.
    virtual bool Shows(const QRectF& /*box*/) const { return true; }
    virtual void FillBox(const QRectF& box, float radius, const QColor& colour) = 0;
    virtual void StrokeBox(const QRectF& box, float radius, const QColor& colour, float width, bool dashed) = 0;
    virtual void Line(QPointF from, QPointF to, const QColor& colour, float width) = 0;
    virtual void Text(const QRectF& box, const QString& text, const QColor& colour) = 0;
    // Cell `cell` of the icon strip into the box.
    virtual void Icon(const QRectF& box, int cell) = 0;
    // The lines so far are drawn before anything that follows, whatever of
    // the rest is left out.
    virtual void EndLines() {}
};

// A canvas over a painter; the icons' cyan is transparent already. Lines
// between two other drawings go to the painter by pen, the faint ones first
// (one stroke per colour for thousands of relation lines instead of one each).
class PainterPairCanvas : public PairCanvas {
public:
    PainterPairCanvas(QPainter& painter, const std::vector<QPixmap>* icons);
    ~PainterPairCanvas() override;
    // Lines go straight into the painter's image (premultiplied ARGB, the
    // painter only translated by `offset`), inside `clip` (device pixels):
    // the window's thousands of long faint lines cost a stroke each in the
    // painter, here a few pixels a scanline.
    void DrawLinesInto(QImage* image, QPoint offset, QRect clip);
    // Blends lines into these pixels only and leaves out rows and headers
    // that miss them; the painter's clip to them is the caller's.
    void KeepOnly(const PixelSpans* spans) { m_spans = spans; }
    void Flush();
    void EndLines() override { Flush(); }
    bool Shows(const QRectF& box) const override;
    void FillBox(const QRectF& box, float radius, const QColor& colour) override;
    void StrokeBox(const QRectF& box, float radius, const QColor& colour, float width, bool dashed) override;
    void Line(QPointF from, QPointF to, const QColor& colour, float width) override;
    void Text(const QRectF& box, const QString& text, const QColor& colour) override;
    void Icon(const QRectF& box, int cell) override;

private:
    QPainter& m_painter;
    const std::vector<QPixmap>* m_icons;
    QImage* m_image = nullptr;
    QPoint m_offset;
    QRect m_clip;
    const PixelSpans* m_spans = nullptr;
    struct Pen {
        QColor colour;
        float width;
        std::vector<QLineF> lines;
    };
    std::vector<Pen> m_pens;
};

struct PairColours {
    QColor sourceNormal, sourceFocus;  // 215/190 and 215/216, alpha 0.25
    static PairColours FromOptions();
};

inline const QColor kPairBackground(255, 245, 245);
inline const QColor kPairGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
inline const QColor kPairText = QColor::fromRgbF(0.1f, 0.3f, 0.1f, 1.0f);

// Colour entry (tables A and B) and corner radius of a row by its kind.
int PairRowColourEntry(int kind);
float PairRowRadius(int kind);

// The whole pair in canvas coordinates; rows wholly outside `clip` are
// skipped when clipRows is set (the window; pictures draw everything).
void DrawPairGraph(PairCanvas& canvas, const FilePairModel& model, const PairColours& colours, const QRect& clip,
                   bool clipRows);
void DrawPairRow(PairCanvas& canvas, const FilePairModel& model, const CGraphNode& row);
// With a clip only the visible part of the line is stroked (the window: a
// long line would cost its whole length).
void DrawPairEdge(PairCanvas& canvas, int colourIndex, int x1, int y1, int x2, int y2, bool anchorHighlighted,
                  bool bothHighlighted, const QRectF* clip = nullptr);
// What the lines of one relation row pair are drawn with, unclipped; none
// when the shown direction leaves the relation out.
void DrawPairRelation(PairCanvas& canvas, const FilePairModel& model, const FilePairModel::Relation& relation,
                      const QRectF* clip = nullptr);
// The pixels (of an image of `size`, the canvas at `offset`) that the rows
// and the relations touching them are drawn on: where a change of their
// marks shows.
PixelSpans PairMarkFootprint(const FilePairModel& model, const std::vector<const CGraphNode*>& rows, QPoint offset,
                             QSize size);
// The dashed outline of a row being dragged.
void DrawDragOutline(PairCanvas& canvas, const CGraphNode& row, QPointF offset);

// A line of the given width with round ends, antialiased by its covered
// area, blended into a premultiplied ARGB image inside `clip` (and inside
// `spans` when given).
void BlendLine(QImage& image, QPointF from, QPointF to, const QColor& colour, float width, const QRect& clip,
               const PixelSpans* spans = nullptr);

// The cells of the icon strip (bitmap 498), its cyan made transparent.
std::vector<QPixmap> LoadPairIcons();
