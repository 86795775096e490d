#include "views/function_call_view/view.h"

#include "views/function_call_view/render.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

// Qt's timers under the view's numbers.
class FunctionCallViewWindow::QtTimers : public ViewTimers {
public:
    explicit QtTimers(QObject* owner) : m_owner(owner) {}
    void Start(int id, int ms) override { m_timers[id].start(ms, m_owner); }
    void Kill(int id) override { m_timers[id].stop(); }
    int IdOf(int qtId) const {
        for (const auto& [id, t] : m_timers)
            if (t.timerId() == qtId) return id;
        return -1;
    }

private:
    QObject* m_owner;
    std::map<int, QBasicTimer> m_timers;
};

FunctionCallViewWindow::FunctionCallViewWindow(CCallGraphTable* table, QWidget* parent)
    : ZEPCView(0, kObserverId, 386, {}, parent), m_view(std::make_unique<function_call_view>(table)),
      m_qtTimers(std::make_unique<QtTimers>(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_view->SetTimers(m_qtTimers.get());
    m_view->onRepaint = [this] { update(); };
    m_view->ReloadGraphColors();
}

FunctionCallViewWindow::~FunctionCallViewWindow() = default;

void FunctionCallViewWindow::SetTimers(ViewTimers* timers) { m_view->SetTimers(timers ? timers : m_qtTimers.get()); }

void FunctionCallViewWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_view->PaintGraph(p);
}

void FunctionCallViewWindow::resizeEvent(QResizeEvent*) {
    m_view->SetClientSize(size());
    if (m_view->m_bCenterPending) m_view->CenterOnFirstNode();
    m_view->RenderAndUpdateScroll();
    update();
}

void FunctionCallViewWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonDown(e->position().toPoint(), e->modifiers());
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
    const int id = m_qtTimers->IdOf(e->timerId());
    if (id >= 0) m_view->OnTimer(id);
    else ZEPCView::timerEvent(e);
}
