// The graph views' small windows: the popup that confirms a wheel zoom, the
// node tip and the graph metrics window. Frameless widgets that tell the
// view what happened through its messages.
#pragma once

#include "views/kits/metrics/metrics_popup.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>
#include <QRect>
#include <QSize>

class QLabel;
struct GraphCounters;
class QObject;

// A line of a graph metrics window: its caption's string number and value.
struct GraphMetricsRow {
    int caption = 0;
    std::uint64_t value = 0;
};

// The metrics popup of a graph for one build (0 or 1): the class count, then
// the member counters; 119 only in comparison mode, 252 when asked.
std::vector<GraphMetricsRow> ClassMetricsRows(std::uint64_t classCount, const GraphCounters& counters, int build,
                                              bool comparison, bool relationRow);

// Reports to the receiver with message 10061: 1 its button, 2 closed, 3 moved.
class GraphZoomPopup : public QFrame {
public:
    GraphZoomPopup(QObject* receiver, QWidget* parent);
    // Its position is its lower-right corner, in screen pixels.
    QPoint Anchor() const { return geometry().bottomRight() + QPoint(1, 1); }
    void SetAnchor(QPoint anchor) { move(anchor - QPoint(width(), height())); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Report(int code);
    QPointer<QObject> m_receiver;
    QPoint m_grab;
    bool m_moving = false;
};

class GraphTipWindow : public QFrame {
public:
    explicit GraphTipWindow(QWidget* parent);
    void SetText(const QString& title, const QString& text);
    void SetTextFont(const QFont& font);
    QFont TextFont() const;
    QString Title() const;
    QString Text() const;

private:
    QLabel* m_title;
    QLabel* m_text;
};

// Pixels of the widget per pixel at 96 dpi (1 without a widget).
double DpiScale(const QWidget* w);
// The client area of a window in screen pixels.
QRect ClientArea(QWidget* window, QSize client);
// Moves a zoom popup back inside the area and shows it; pos is its anchor,
// read and updated.
void ClampPopupToArea(QWidget* popup, const QRect& area, QPoint& pos);

// The zoom popup's reports (message 10061): 1 its button closes it, 2 it
// closed (forgotten, then closed() runs), 3 it moved (kept in the area).
// Answers 1.
int HandleZoomPopupReport(int code, QPointer<GraphZoomPopup>& slot, const QRect& area, QPoint& pos,
                          const std::function<void()>& closed);

struct function_call_view_popups {
    QPointer<GraphZoomPopup> zoom;
    QPointer<GraphTipWindow> tip;
    QPointer<CGraphMetricsWnd> metrics;
};
