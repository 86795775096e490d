/*
 * Passes Qt's paint, resize, mouse and wheel events on to a file_relation_view, which holds the
 * graph and decides what they do. The view asks for repaints through a callback, so drawing runs
 * from the view to update() and back through paintEvent to PaintGraph.
 */
#include "views/file_relation/view.h"
#include "core/view_ids/file_relation_ids.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

FileRelationViewWindow::FileRelationViewWindow(CCallGraphTable* table, QWidget* parent)
    : FileRelationViewWindow(std::make_unique<file_relation_view>(table), file_relation_ids::kGraphTemplate,
                             file_relation_view::kObserverId, file_relation_ids::kGraphIcon, parent) {}

FileRelationViewWindow::FileRelationViewWindow(std::unique_ptr<file_relation_view> view, unsigned templateId,
                                               int observerId, unsigned iconId, QWidget* parent)
    : ZEPCView(templateId, observerId, iconId, {}, parent), m_view(std::move(view)) {
    // Qt no longer clears the background, so PaintGraph has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive without a pressed button too; mouseMoveEvent therefore passes on whether the
    // left one is held.
    setMouseTracking(true);
    m_view->onRepaint = [this] { update(); };
    // A graph window behind others draws its picture when it is first painted.
    m_view->shownIn = this;
    m_view->renderWhenShown = true;
    // The option groups whose changes reach the view.
    for (unsigned group : {491u, 212u, 9106u, 187u, 198u, 215u, 200u}) AddOptionKey({group});
    AddOptionKey(opt::kCompareDisassembly);
    AddOptionKey(opt::kCompareIgnoreNumbers);
}

FileRelationViewWindow::~FileRelationViewWindow() = default;

void FileRelationViewWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_view->PaintGraph(p);
}

void FileRelationViewWindow::resizeEvent(QResizeEvent*) {
    // The size has to be set first, as the rendering and the scroll range are worked out from it.
    m_view->SetClientSize(size());
    m_view->RenderAndUpdateScroll();
    update();
}

void FileRelationViewWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonDown(e->position().toPoint(), e->modifiers());
}

void FileRelationViewWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonUp(e->position().toPoint());
    if (e->button() == Qt::RightButton) m_view->OnRButtonUp(e->position().toPoint(), this);
}

void FileRelationViewWindow::mouseMoveEvent(QMouseEvent* e) {
    m_view->OnMouseMove(e->position().toPoint(), e->buttons() & Qt::LeftButton);
}

void FileRelationViewWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonDblClk(e->position().toPoint(), e->modifiers());
}

void FileRelationViewWindow::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    // A purely horizontal turn has a vertical delta of 0 and does nothing, but it is accepted all
    // the same and does not travel on to the parent.
    if (delta != 0) m_view->OnMouseWheel(delta, e->position().toPoint());
    e->accept();
}
