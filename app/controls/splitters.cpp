/*
 * Lays out panes beside a movable bar in two ways. One class builds on QSplitter and can equalise
 * its panes and keep their scroll bars in step. The other filters the events of a plain bar
 * widget: a press grabs the input and shows an outline, moves shift only that outline, and the end
 * of the drag moves the bar, then the panes, then tells the owner. Its derived class adds a fixed
 * arrangement of two panes computed from a split width.
 */
#include "controls/splitters.h"

#include "framework/zep_messages.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

// Converts pixels at 96 dpi to the widget's dpi, rounding down: 10 becomes 15 at 144 dpi. Without
// a widget the value stays unscaled.
int ScaleX(const QWidget* w, int px) { return w ? int(px * w->logicalDpiX() / 96.0) : px; }

// The bar's outline while it is dragged, drawn over the parent's controls.
class DragRectWidget : public QWidget {
public:
    explicit DragRectWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("splitterDragRect"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
    }
};

// An owner that is no ZepWndMsgReceiver gets no message; it can use the LayoutChanged signal
// instead.
void NotifyOwner(QWidget* owner, std::uintptr_t wParam, std::intptr_t lParam) {
    if (owner && dynamic_cast<ZepWndMsgReceiver*>(owner)) SendZepMessage(owner, WM_SPLITTER_LAYOUT, wParam, lParam);
}

}  // namespace

CSplitterWndEx2::CSplitterWndEx2(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

// The last pane takes the remainder so that the total is kept: 100, 50, 50 becomes 66, 66, 68. A
// single pane or a zero sum comes back unchanged.
std::vector<int> CSplitterWndEx2::EqualSizes(const std::vector<int>& sizes) {
    std::vector<int> out = sizes;
    const int n = int(sizes.size());
    long sum = 0;
    for (int s : sizes) sum += s;
    if (n <= 1 || sum <= 0) return out;
    for (int i = 0; i < n - 1; ++i) out[i] = int(sum / n);
    out[n - 1] = int(sum - long(sum / n) * (n - 1));
    return out;
}

void CSplitterWndEx2::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    if (!equalise) return;
    const QList<int> current = sizes();
    const std::vector<int> equal = EqualSizes(std::vector<int>(current.begin(), current.end()));
    setSizes(QList<int>(equal.begin(), equal.end()));
    RecalcLayout();
}

void CSplitterWndEx2::RecalcLayout() {
    NotifyOwner(parentWidget(), 0, 0);
    emit LayoutChanged(0, 0);
}

int CSplitterWndEx2::ScaledScrollPos(int p, int movedLimit, int limit) {
    if (movedLimit == 0) return 0;
    // Adding half the divisor rounds to nearest: position 3 of 10 against a limit of 25 gives (75
    // + 5) / 10 = 8. The product is a double because two large ints could overflow.
    return int((double(limit) * p + movedLimit / 2) / movedLimit);
}

void CSplitterWndEx2::SyncScroll(QScrollBar* moved) {
    if (!moved) return;
    const bool vertical = moved->orientation() == Qt::Vertical;
    for (int i = 0; i < count(); ++i) {
        auto* area = qobject_cast<QAbstractScrollArea*>(widget(i));
        if (!area) continue;
        QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        if (!bar || bar == moved) continue;
        // Vertical bars keep the same proportion of their range; horizontal ones take the same
        // value, capped at their own maximum.
        const int pos = vertical ? ScaledScrollPos(moved->value(), moved->maximum(), bar->maximum())
                                 : std::min(moved->value(), bar->maximum());
        bar->setValue(pos);
    }
}

CxSplitterWnd::CxSplitterWnd(QObject* parent) : QObject(parent) {}

void CxSplitterWnd::BindBar(QWidget* parent, QWidget* bar) {
    m_parent = parent;
    m_bar = bar;
    m_leftMargin = m_rightMargin = ScaleX(parent, 10);
    bar->setCursor(Qt::SizeHorCursor);
    bar->installEventFilter(this);
}

// Takes the tightest limit over the parent and the panes. With margins of 10, a parent 400 wide, a
// left pane at 2 and a right pane ending at 398, the limits are 12 and 388. False means there is
// no room to drag, though both outputs may have been written.
bool CxSplitterWnd::DragLimits(int& minLeft, int& maxRight) const {
    if (!m_parent || !m_bar) return false;
    minLeft = m_leftMargin;
    maxRight = m_parent->width() - m_rightMargin;
    for (QWidget* w : m_left) minLeft = std::max(minLeft, w->geometry().left() + m_leftMargin);
    for (QWidget* w : m_right) maxRight = std::min(maxRight, w->x() + w->width() - m_rightMargin);
    return minLeft < maxRight;
}

void CxSplitterWnd::EndDrag(int distance) {
    int minLeft = 0, maxRight = 0;
    if (!DragLimits(minLeft, maxRight)) return;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    // With limits 12 and 388 and a bar 2 wide at 96 dpi, the left edge stays within 12 to 387.
    const int left =
        std::clamp(m_bar->x() + distance, minLeft, std::max(minLeft, maxRight + ScaleX(m_parent, 1) - m_bar->width()));
    // From here on it is the distance really moved, which is what the owner is told.
    distance = left - m_bar->x();
    if (distance == 0) return;
    // The bar must move first, since MovePanes reads its geometry.
    m_bar->move(left, m_bar->y());
    MovePanes();
    OnMoved(distance);
    // Negative when the bar moved left; the receiver has to convert wParam back to a signed type.
    NotifyOwner(m_parent, std::uintptr_t(std::intptr_t(distance)), m_bar->property("controlId").toInt());
    emit LayoutChanged(distance, m_bar->property("controlId").toInt());
}

void CxSplitterWnd::MovePanes() {
    if (!m_bar) return;
    const int g = ScaleX(m_parent, 1);
    const QRect bar = m_bar->geometry();
    for (QWidget* w : m_left) {
        QRect r = w->geometry();
        // QRect's right edge is inclusive: with the bar at 202 and a gap of 1 the pane ends at
        // 200, leaving pixel 201 free. The pane's left edge stays put.
        r.setRight(bar.left() - g - 1);
        w->setGeometry(r);
    }
    for (QWidget* w : m_right) {
        QRect r = w->geometry();
        r.setLeft(bar.left() + bar.width() + g);
        w->setGeometry(r);
    }
    if (m_parent) m_parent->update();
}

void CxSplitterWnd::BeginDrag(const QPoint& global) {
    int minLeft = 0, maxRight = 0;
    if (!DragLimits(minLeft, maxRight)) return;
    m_dragging = true;
    m_pressX = global.x();
    m_lastDistance = 0;
    // Keep the cursor where the bar's left edge stays at or right of the left
    // limit and its right edge at or left of the right limit plus a pixel.
    const QRect bar = m_bar->geometry();
    const int fromLeft = minLeft - bar.left();
    const int fromRight = maxRight + ScaleX(m_parent, 1) - (bar.left() + bar.width());
    const QPoint barTop = m_parent->mapToGlobal(bar.topLeft());
    // The limits become cursor positions relative to the press. Pressing at global x 500 with the
    // bar at 202 and a left limit of 12 allows the cursor back to 310. The max keeps the rectangle
    // from inverting when the bar has no room.
    m_clip = QRect(QPoint(global.x() + fromLeft, barTop.y()),
                   QPoint(global.x() + std::max(fromLeft, fromRight), barTop.y() + bar.height() - 1));
    m_bar->grabMouse();
    // Lets Escape reach the event filter whichever widget has the focus.
    m_bar->grabKeyboard();
    m_dragRect = new DragRectWidget(m_parent);
    m_dragRect->setGeometry(bar);
    m_dragRect->raise();
    m_dragRect->show();
}

void CxSplitterWnd::DragTo(const QPoint& global) {
    const QPoint kept(std::clamp(global.x(), m_clip.left(), m_clip.right()),
                      std::clamp(global.y(), m_clip.top(), m_clip.bottom()));
    // Pushes the real cursor back inside the clip, so it can't run ahead of the outline.
    if (kept != global) QCursor::setPos(kept);
    m_lastDistance = kept.x() - m_pressX;
    if (m_dragRect) m_dragRect->move(m_bar->x() + m_lastDistance, m_bar->y());
}

void CxSplitterWnd::FinishDrag() {
    // Cleared before the grabs are released, so that an UngrabMouse event arriving meanwhile
    // doesn't enter here again.
    m_dragging = false;
    delete m_dragRect;
    m_dragRect = nullptr;
    m_clip = QRect();
    m_bar->releaseMouse();
    m_bar->releaseKeyboard();
    // Comes last, so the owner's layout code runs with the drag over and no input grabbed.
    EndDrag(m_lastDistance);
}

bool CxSplitterWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_bar) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A drag starts only while no widget holds the mouse; a right press during a drag ends it
        // at the last position.
        if (e->button() == Qt::LeftButton && !m_dragging && !QWidget::mouseGrabber())
            BeginDrag(e->globalPosition().toPoint());
        else if (m_dragging && e->button() == Qt::RightButton)
            FinishDrag();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) DragTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return m_dragging;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
        if (!m_dragging) return false;
        // Escape ends the drag like the button: the last position applies.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return true;
        FinishDrag();
        return true;
    case QEvent::UngrabMouse:
        // Losing the capture ends the drag too.
        if (m_dragging) FinishDrag();
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

CxSplitterWndEx::CxSplitterWndEx(QObject* parent) : CxSplitterWnd(parent) {}

void CxSplitterWndEx::Attach(QWidget* owner, QWidget* bar, int leftMargin, int rightMargin, QWidget* left,
                             QWidget* right, int top, int split) {
    m_owner = owner;
    m_leftPane = left;
    m_rightPane = right;
    m_top = top;
    m_split = split;
    BindBar(owner, bar);
    // Must follow BindBar, which sets both margins to its own default.
    SetMargins(leftMargin, rightMargin);
    AddLeftPane(left);
    AddRightPane(right);
    MovePanes();
    RecalcLayout();
}

// Places everything from m_split, not from where the bar is now, so a new split has to be stored
// there first.
void CxSplitterWndEx::RecalcLayout() {
    if (!m_owner || !m_leftPane || !m_rightPane || !m_bar) return;
    const QRect client = m_owner->rect();
    const int innerLeft = client.left() + 2;
    const int innerRight = client.left() + client.width() - 2;
    const int innerBottom = client.top() + client.height() - 2;
    const int innerTop = client.top() + m_top;
    const double dpi = m_dpiForTest > 0 ? m_dpiForTest : m_owner->logicalDpiY();
    // The top offset scales with the dpi while the 2 pixel inset does not: m_top 20 gives y 30 at
    // 96 dpi and 45 at 144.
    const int y = int((innerTop + 10) * (dpi / 96.0));
    const int h = std::max(0, innerBottom - y);
    m_leftPane->setGeometry(innerLeft, y, m_split, h);
    m_bar->setGeometry(innerLeft + m_split, y, 2, h);
    // For an owner 400 wide and a split of 200, the bar sits at 202 and this pane runs from 204
    // for 194 pixels. A narrow owner gives width 0, not a negative one.
    m_rightPane->setGeometry(innerLeft + m_split + 2, y, std::max(0, innerRight - (innerLeft + m_split + 2)), h);
}
