// The overview bar of a comparison: both texts' whole length as two bars,
// a band per difference, the current one with arrows, and a tinted window
// over the rows the panes show. The drawing works on a QImage; the widget
// only shows it and turns presses into scroll requests.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class DiffRows;
struct DiffLines;

struct BirdsEyeMark {
    int firstLine = 0, lastLine = 0;  // display rows
    int top = 0, bottom = 0;          // pixel rows
    int hunk = 0;
};

// What the bar reads from the panes and the frame.
struct OverviewSource {
    const DiffRows* left = nullptr;
    const DiffRows* right = nullptr;
    const std::vector<DiffLines>* hunks = nullptr;
    int current = -1;
    int topLine = 0;       // the right pane's top display row
    int visibleLines = 0;  // rows a pane shows
};

class DiffOverviewPainter {
public:
    void SetSource(const OverviewSource& source) { m_src = source; }
    OverviewSource& Source() { return m_src; }
    void Resize(int width, int height);
    void MarkStale() { m_stale = true; }

    // Full redraw into the image (the strip, then the view window).
    void Draw();
    // Moves the view window over the cached strip; false when nothing was drawn.
    bool UpdateViewRect(int topLine, int bottomLine);
    // The top row a press or drag at y asks for, or -1 when nothing scrolls.
    int TopLineForPress(int y) const;

    const QImage& Image() const { return m_image; }
    const std::vector<BirdsEyeMark>& Marks() const { return m_marks; }
    bool StripDrawn() const { return m_stripDrawn; }
    double PixelsPerLine() const { return m_pixelsPerLine; }
    QRect LeftBar() const { return m_leftBar; }
    QRect RightBar() const { return m_rightBar; }
    int ViewTop() const { return m_viewTop; }
    int ViewBottom() const { return m_viewBottom; }

    // The window's tint: 32-bit pixels, rows counted from the bottom.
    static QImage Darkened(const QImage& source);

private:
    void Layout();
    void BuildMarkList();
    void DrawMark(QPainter& p, const QRect& bar, const BirdsEyeMark& mark, std::uint32_t colour, bool current);
    void DrawViewRect(int topLine, int bottomLine);
    int Rows() const;

    OverviewSource m_src;
    int m_width = 0, m_height = 0;
    double m_linesPerPixel = 0, m_pixelsPerLine = 0;
    QRect m_leftBar, m_rightBar;  // left, top, right, bottom as the bar keeps them (right/bottom exclusive)
    int m_viewTop = -1, m_viewBottom = -1;
    QImage m_image, m_strip;
    bool m_stripDrawn = false;
    bool m_stale = true;
    std::vector<BirdsEyeMark> m_marks;
};

class CDiffBirdsEyeView : public QWidget {
    Q_OBJECT
public:
    explicit CDiffBirdsEyeView(QWidget* parent = nullptr);
    DiffOverviewPainter& Painter() { return m_painter; }
    // Marks stale and repaints everything.
    void Redraw();
    void UpdateViewRect(int topLine, int bottomLine);
    // Called with the top row a press or drag asks for.
    std::function<void(int top)> onScroll;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Follow(int y);
    DiffOverviewPainter m_painter;
    bool m_dragging = false;
    bool m_dirty = true;
};
