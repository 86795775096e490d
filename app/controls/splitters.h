// Splitters: a static splitter whose panes share the space equally and
// scroll together, and a draggable bar that moves the controls beside it.
#pragma once

#include <QPointer>
#include <QSplitter>
#include <QWidget>

#include <vector>

class QScrollBar;

inline constexpr unsigned WM_SPLITTER_LAYOUT = 2024;  // WM_USER + 1000

class CSplitterWndEx2 : public QSplitter {
    Q_OBJECT
public:
    explicit CSplitterWndEx2(Qt::Orientation orientation, QWidget* parent = nullptr);
    int equalise = 0;
    // Every pane but the last gets the sum / count, the last the rest.
    static std::vector<int> EqualSizes(const std::vector<int>& sizes);
    void RecalcLayout();
    // Gives the moved scroll position to the other panes' bars of the same direction.
    void SyncScroll(QScrollBar* moved);
    // A row's position for a moved one: (Li * p + L / 2) / L, 0 for L 0.
    static int ScaledScrollPos(int p, int movedLimit, int limit);

signals:
    void LayoutChanged(int wParam, int lParam);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class CxSplitterWnd : public QObject {
    Q_OBJECT
public:
    explicit CxSplitterWnd(QObject* parent = nullptr);
    void BindBar(QWidget* parent, QWidget* bar);
    void SetMargins(int left, int right) {
        m_leftMargin = left;
        m_rightMargin = right;
    }
    int AddLeftPane(QWidget* pane) {
        m_left.push_back(pane);
        return 1;
    }
    int AddRightPane(QWidget* pane) {
        m_right.push_back(pane);
        return 1;
    }
    void MovePanes();
    QWidget* Bar() const { return m_bar; }
    // The bar's allowed range for its left edge, in parent coordinates; empty
    // when the bar cannot move.
    bool DragLimits(int& minLeft, int& maxRight) const;
    // Ends a drag that moved the bar by `distance` pixels (clamped to the limits).
    void EndDrag(int distance);
    // During a drag: the rectangle shown where the bar would go (a child of
    // the parent) and the screen rectangle the cursor is kept in.
    QWidget* DragRect() const { return m_dragRect.data(); }
    QRect CursorClip() const { return m_clip; }

signals:
    void LayoutChanged(int distance, int barId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void OnMoved(int distance) { (void)distance; }
    void BeginDrag(const QPoint& global);
    void DragTo(const QPoint& global);
    void FinishDrag();

    QWidget* m_parent = nullptr;
    QWidget* m_bar = nullptr;
    std::vector<QWidget*> m_left, m_right;
    int m_leftMargin = 10;
    int m_rightMargin = 10;
    bool m_dragging = false;
    int m_pressX = 0;
    int m_lastDistance = 0;
    QPointer<QWidget> m_dragRect;
    QRect m_clip;
};

class CxSplitterWndEx : public CxSplitterWnd {
    Q_OBJECT
public:
    explicit CxSplitterWndEx(QObject* parent = nullptr);
    void Attach(QWidget* owner, QWidget* bar, int leftMargin, int rightMargin, QWidget* left, QWidget* right,
                int top, int split);
    void SetSplitPos(int pos) { m_split = pos; }
    void SetTop(int top) { m_top = top; }
    int SplitPos() const { return m_split; }
    void RecalcLayout();
    // Vertical DPI factor; logical DPI of the owner's screen unless set (tests).
    void SetDpiForTest(double dpiY) { m_dpiForTest = dpiY; }

protected:
    void OnMoved(int distance) override { m_split += distance; }

private:
    QWidget* m_owner = nullptr;
    QWidget* m_leftPane = nullptr;
    QWidget* m_rightPane = nullptr;
    int m_top = 0;
    int m_split = 200;
    double m_dpiForTest = 0;
};
