// A paint device that keeps what was drawn on it: each path, line and text
// with the pen and brush in force, in the painter's own coordinates.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QTextItem>

#include <vector>

// Holds one drawing call with the pen, brush and opacity in force, so a test can read a picture as
// a list. A QPainter on a RecordingDevice passes its state changes and drawing calls to the
// RecordingEngine, which copies the current state into each new item. Which of the other fields
// are filled depends on the kind.
struct DrawnItem {
    enum Kind { Path, Line, Text, Image } kind;
    QPainterPath path;  // Path
    QLineF line;        // Line
    QString text;       // Text
    QPointF at;
    QPen pen;
    QBrush brush;
    double opacity = 1;
};

class RecordingEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating any, so transforms are not applied
    // before the coordinates arrive here.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Must answer true or the painter does not start. Earlier items stay, so several painters in
    // turn add to one list.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Only what is marked as changed is taken over; the rest stays in force for later items.
    void updateState(const QPaintEngineState& s) override {
        if (s.state() & DirtyPen) pen = s.pen();
        if (s.state() & DirtyBrush) brush = s.brush();
        if (s.state() & DirtyOpacity) opacity = s.opacity();
    }
    void drawPath(const QPainterPath& p) override { Add(DrawnItem::Path).path = p; }
    void drawLines(const QLineF* lines, int n) override {
        for (int i = 0; i < n; ++i) Add(DrawnItem::Line).line = lines[i];
    }
    // Rectangles are stored as paths, so tests look for one kind only.
    void drawRects(const QRectF* rects, int n) override {
        for (int i = 0; i < n; ++i) {
            QPainterPath p;
            p.addRect(rects[i]);
            drawPath(p);
        }
    }
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode) override {
        QPainterPath p;
        // Reads the first point unconditionally, so n must be at least 1.
        p.moveTo(points[0]);
        for (int i = 1; i < n; ++i) p.lineTo(points[i]);
        p.closeSubpath();
        drawPath(p);
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        DrawnItem& d = Add(DrawnItem::Text);
        d.text = item.text();
        d.at = at;
    }
    // Leaves a mark in the sequence, without picture or place.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { Add(DrawnItem::Image); }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        Add(DrawnItem::Image);
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<DrawnItem> items;

private:
    // The reference holds only until the next Add, which may move the vector's storage, so callers
    // fill the item at once.
    DrawnItem& Add(DrawnItem::Kind k) {
        items.push_back({k, {}, {}, {}, {}, pen, brush, opacity});
        return items.back();
    }
    QPen pen;
    QBrush brush;
    double opacity = 1;
};

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size = {1280, 800}) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<DrawnItem>& Items() { return m_engine.items; }
    // The items of one kind whose pen (or brush for paths without pen) has the colour.
    std::vector<DrawnItem> Lines() const {
        std::vector<DrawnItem> out;
        for (const DrawnItem& d : m_engine.items)
            if (d.kind == DrawnItem::Line) out.push_back(d);
        return out;
    }

protected:
    // Fixed answers, 96 dots per inch at ratio 1, keep font sizes independent of the screen.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() / 4;
        case PdmHeightMM: return m_size.height() / 4;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    // Mutable because Qt's paintEngine() is const yet hands out an engine to draw with.
    mutable RecordingEngine m_engine;
};
