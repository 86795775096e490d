/*
 * Hosts function_call_view in a widget with two scroll bars and passes it the paint, mouse, wheel
 * and timer events. Control also runs back: the view asks for repaints and sets the bars' ranges
 * through callbacks wired in the constructor, and the bars write their positions into the view's
 * scroll offsets. Both sides share one idea of the client area, which is the window less the bars.
 */
#include "views/function_call_view/view.h"

#include "views/kits/graph/view_timers.h"

#include "views/kits/graph/render.h"
#include "views/kits/graph/scroll_bars.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <tuple>
#include <QPainter>
#include <QWheelEvent>


FunctionCallViewWindow::FunctionCallViewWindow(CCallGraphTable* table, QWidget* parent)
    : ZEPCView(0, kObserverId, function_call_view_ids::kCallGraphIcon, {}, parent),
      m_view(std::make_unique<function_call_view>(table)), m_qtTimers(std::make_unique<QtViewTimers>(this)),
      m_hBar(new QScrollBar(Qt::Horizontal, this)), m_vBar(new QScrollBar(Qt::Vertical, this)) {
    // Qt no longer clears the background, so paintEvent has to cover the whole area that the bars
    // leave free.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Delivers mouse moves with no button held too, which the handler passes on with its button
    // flag false.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_view->m_pWindow = this;
    m_view->drawInBands = true;
    m_view->renderWhenShown = true;
    m_view->SetTimers(m_qtTimers.get());
    m_view->onRepaint = [this] { update(); };
    m_view->onScrollRanges = [this](int hMax, int hPage, int hPos, int vMax, int vPage, int vPos) {
        // Setting a bar's range or value can emit valueChanged. The flag makes OnScrolled ignore
        // these echoes, which would otherwise write the offsets and render again from inside an
        // update.
        m_bUpdatingScroll = true;
        ApplyScrollRanges(m_hBar, m_vBar, hMax, hPage, hPos, vMax, vPage, vPos);
        m_bUpdatingScroll = false;
    };
    for (QScrollBar* bar : {m_hBar, m_vBar}) {
        const bool horizontal = bar == m_hBar;
        connect(bar, &QScrollBar::valueChanged, this, [this, horizontal](int v) { OnScrolled(horizontal, v); });
        // The end of a thumb drag draws the picture anew round the new place.
        connect(bar, &QScrollBar::sliderReleased, this, [this] {
            m_view->RenderAndUpdateScroll();
            update();
        });
    }
    m_view->ReloadGraphColors();
}

// Bar positions grow to the right and down while the drawing moves the other way, hence the sign:
// position 120 becomes an offset of -120.
void FunctionCallViewWindow::OnScrolled(bool horizontal, int position) {
    if (m_bUpdatingScroll) return;
    (horizontal ? m_view->scrollX : m_view->scrollY) = -position;
    QScrollBar* bar = horizontal ? m_hBar : m_vBar;
    // Steps and pages end at once; a thumb drag ends at its release.
    if (!bar->isSliderDown()) m_view->RenderAndUpdateScroll();
    update();
}

void FunctionCallViewWindow::PlaceScrollBars() {
    // Each bar stops short of the other, leaving a free corner. The lower bound of 0 keeps the
    // lengths valid in a window smaller than a bar.
    const int h = m_hBar->sizeHint().height(), w = m_vBar->sizeHint().width();
    m_hBar->setGeometry(0, height() - h, std::max(0, width() - w), h);
    m_vBar->setGeometry(width() - w, 0, w, std::max(0, height() - h));
}

void FunctionCallViewWindow::focusOutEvent(QFocusEvent* e) {
    ZEPCView::focusOutEvent(e);
    m_view->CloseZoomPopup();
    m_view->HideTip();
}

// Defined here because the header only declares QtViewTimers, and destroying the unique_ptr needs
// the full type.
FunctionCallViewWindow::~FunctionCallViewWindow() = default;

// Null puts the window's own Qt timers back.
void FunctionCallViewWindow::SetTimers(ViewTimers* timers) { m_view->SetTimers(timers ? timers : m_qtTimers.get()); }

void FunctionCallViewWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSize client(width() - m_vBar->width(), height() - m_hBar->height());
    // Fills the corner between the bars; the clip set next keeps the graph out of it.
    p.fillRect(QRect(QPoint(client.width(), client.height()), size()), palette().window());
    p.setClipRect(QRect(QPoint(0, 0), client));
    m_view->PaintGraph(p);
}

void FunctionCallViewWindow::resizeEvent(QResizeEvent*) {
    // The bars lie outside the client area, as the graph sees it.
    PlaceScrollBars();
    // The new size must be known before a pending centring, and the offset before the render.
    m_view->SetClientSize(QSize(width() - m_vBar->width(), height() - m_hBar->height()));
    if (m_view->m_bCenterPending) m_view->CenterOnFirstNode();
    m_view->RenderAndUpdateScroll();
    m_view->CloseZoomPopup();
    m_view->KeepMetricsWindowAtRight();
    update();
}

void FunctionCallViewWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonDown(e->position().toPoint(), e->modifiers());
    // A right press cancels a centring still waiting for the next resize.
    if (e->button() == Qt::RightButton) m_view->m_bCenterPending = false;
}

void FunctionCallViewWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonUp(e->position().toPoint());
    if (e->button() == Qt::RightButton) m_view->OnRButtonUp(e->position().toPoint(), this);
}

void FunctionCallViewWindow::mouseMoveEvent(QMouseEvent* e) {
    m_view->OnMouseMove(e->position().toPoint(), e->buttons() & Qt::LeftButton);
}

void FunctionCallViewWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonDblClk(e->position().toPoint(), e->modifiers());
}

void FunctionCallViewWindow::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta != 0) m_view->OnMouseWheel(delta, e->position().toPoint());
    e->accept();
}

void FunctionCallViewWindow::timerEvent(QTimerEvent* e) {
    // A negative id marks a timer that the view did not start, which belongs to the base class.
    const int id = m_qtTimers->IdOf(e->timerId());
    if (id >= 0) m_view->OnTimer(id);
    else ZEPCView::timerEvent(e);
}
