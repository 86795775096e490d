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
#include <QString>

#include <vector>

class CGraphNode;
class FilePairModel;
class QPainter;

class PairCanvas {
public:
    virtual ~PairCanvas() = default;
    virtual void FillBox(const QRectF& box, float radius, const QColor& colour) = 0;
    virtual void StrokeBox(const QRectF& box, float radius, const QColor& colour, float width, bool dashed) = 0;
    virtual void Line(QPointF from, QPointF to, const QColor& colour, float width) = 0;
    virtual void Text(const QRectF& box, const QString& text, const QColor& colour) = 0;
    // Cell `cell` of the icon strip into the box.
    virtual void Icon(const QRectF& box, int cell) = 0;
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
    void Flush();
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
// The dashed outline of a row being dragged.
void DrawDragOutline(PairCanvas& canvas, const CGraphNode& row, QPointF offset);

// A line of the given width with round ends, antialiased by its covered
// area, blended into a premultiplied ARGB image inside `clip`.
void BlendLine(QImage& image, QPointF from, QPointF to, const QColor& colour, float width, const QRect& clip);

// The cells of the icon strip (bitmap 498), its cyan made transparent.
std::vector<QPixmap> LoadPairIcons();
