/*
 * Connects the Qt widget of the graph pane to the view object that does the work. Mouse, wheel,
 * timer and resize events are reduced to plain points, flags and numbers and passed to the view,
 * and the view answers through callbacks set in the constructor: repaint, scroll ranges, cursor.
 * Painting runs the other way, with the window giving its painter to the view. The list panes
 * arrive later in two separate calls, and each call rebuilds the links through which the view
 * reaches its tabs.
 */
#include "views/partial_graphs/impactgraph/impact_view_window.h"

#include "views/kits/graph/scroll_bars.h"
#include "views/kits/graph/view_timers.h"
#include "core/zep_payload.h"

#include "callgraph/graph_model.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"

#include <QApplication>
#include <QBasicTimer>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <map>
#include <tuple>

ImpactGraphWindow::ImpactGraphWindow(CCallGraphTable* table, QWidget* parent)
    : ZEPCView(0, function_call_view2::kObserverId, partial_graphs_ids::kImpactGraphIcon, {}, parent),
      m_view(std::make_unique<function_call_view2>(table)), m_qtTimers(std::make_unique<QtViewTimers>(this)),
      m_hBar(new QScrollBar(Qt::Horizontal, this)), m_vBar(new QScrollBar(Qt::Vertical, this)) {
    // Qt no longer clears the background, so paintEvent has to cover whatever the scroll bars
    // leave visible, the corner between them included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and the view would get no
    // hover moves.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    for (ZepOptionKey key : {ZepOptionKey(opt::kCompareDisassembly), ZepOptionKey(opt::kCompareIgnoreNumbers), ZepOptionKey(opt::kGraphCommon), ZepOptionKey(opt::kImpactGraphShown),
                             ZepOptionKey(opt::kImpactHighlightPath), ZepOptionKey(opt::kImpactCentreSelected), ZepOptionKey(opt::kImpactHideByNodeCount), ZepOptionKey(opt::kGraphFocusColour),
                             ZepOptionKey(opt::kGraphPartlyCheckedColour), ZepOptionKey(opt::kGraphCheckedColour), ZepOptionKey(opt::kRelatedFunctionNodeColours), ZepOptionKey(opt::kRelatedVariableNodeColours),
                             ZepOptionKey(opt::kLineColours)})
        AddOptionKey(key);
    m_view->window = this;
    m_view->SetTimers(m_qtTimers.get());
    m_view->onRepaint = [this] { update(); };
    // Setting ranges can emit valueChanged at once. The flag makes the slot below ignore it, so a
    // position that came from the view is not sent back to it as a scroll by the user.
    m_view->onScrollRanges = [this](int hMax, int hPage, int hPos, int vMax, int vPage, int vPos) {
        m_bUpdatingScroll = true;
        ApplyScrollRanges(m_hBar, m_vBar, hMax, hPage, hPos, vMax, vPage, vPos);
        m_bUpdatingScroll = false;
    };
    m_view->moveCursor = [this](QPoint p) { QCursor::setPos(mapToGlobal(p)); };
    m_view->setSizeAllCursor = [this](bool on) {
        if (on) setCursor(Qt::SizeAllCursor);
        else unsetCursor();
    };
    connect(qApp, &QApplication::focusChanged, this, &ImpactGraphWindow::OnFocusChanged);
    for (QScrollBar* bar : {m_hBar, m_vBar}) {
        const bool horizontal = bar == m_hBar;
        // A drag through 10, 20 and 30 sends code -1 three times and code 8 once, on release. An
        // arrow click holds no slider, so its -1 is followed by 8 at once.
        connect(bar, &QScrollBar::valueChanged, this, [this, horizontal, bar](int v) {
            if (m_bUpdatingScroll) return;
            m_view->OnScroll(horizontal, -1, v);
            if (!bar->isSliderDown()) m_view->OnScroll(horizontal, 8, v);
        });
        connect(bar, &QScrollBar::sliderReleased, this, [this, horizontal] { m_view->OnScroll(horizontal, 8, 0); });
    }
}

// Qt's automatic disconnect comes only in ~QObject, after this class's members are gone. qApp is
// null when the application object went first.
ImpactGraphWindow::~ImpactGraphWindow() {
    // ~QWidget moves the focus and would reach the slot on what is left.
    if (qApp) disconnect(qApp, &QApplication::focusChanged, this, &ImpactGraphWindow::OnFocusChanged);
}

// Acts only when this widget itself had the focus, and looks no further than the nearest ancestor
// that is an observer. Focus moving to a list inside that host sends nothing; focus moving
// elsewhere, or to no widget at all (now is null), sends one notification with the host's id.
void ImpactGraphWindow::OnFocusChanged(QWidget* old, QWidget* now) {
    if (old != this) return;
    // The hosting partial view reports the focus it gets inside itself; its
    // loss with the graph pane's is told here.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        ZEPViewObserver* host = GetViewObserver(w);
        if (!host) continue;
        // isAncestorOf stays within one window, so focus going to a separate dialog counts as lost
        // even if the host is its parent.
        if (now && (now == w || w->isAncestorOf(now))) return;
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_FOCUS_LOST>(
            CurrentFocusChangedParam{host->GetObserverID(), w}, ZEP_OBSERVER_MAINFRAME, false, 0);
        return;
    }
}

// Null brings back the window's own timers. Other timers stay the caller's and must call the
// view's OnTimer themselves, since timerEvent knows only the ids of m_qtTimers.
void ImpactGraphWindow::SetTimers(ViewTimers* timers) { m_view->SetTimers(timers ? timers : m_qtTimers.get()); }

// With 16 pixel bars in a 300 x 200 window, the horizontal bar gets (0, 184) 284 x 16 and the
// vertical one (284, 0) 16 x 184, leaving a free 16 x 16 corner. The max keeps lengths from going
// negative in a tiny window.
void ImpactGraphWindow::PlaceScrollBars() {
    const int h = m_hBar->sizeHint().height(), w = m_vBar->sizeHint().width();
    m_hBar->setGeometry(0, height() - h, std::max(0, width() - w), h);
    m_vBar->setGeometry(width() - w, 0, w, std::max(0, height() - h));
}

void ImpactGraphWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSize client = m_view->ClientSize();
    // The rectangle starts at the client's bottom right and is as large as the window; what sticks
    // out is cut off, so just the corner gets filled.
    p.fillRect(QRect(QPoint(client.width(), client.height()), size()), palette().window());
    p.setClipRect(QRect(QPoint(0, 0), client));
    m_view->PaintClient(p);
}

void ImpactGraphWindow::resizeEvent(QResizeEvent*) {
    PlaceScrollBars();
    // The bars must be placed first, because their new thickness is what is subtracted here.
    m_view->OnSize(QSize(width() - m_vBar->width(), height() - m_hBar->height()));
}

void ImpactGraphWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        m_view->OnLButtonDown(e->position().toPoint(), e->modifiers() & Qt::ControlModifier,
                              e->modifiers() & Qt::ShiftModifier);
}

void ImpactGraphWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonUp(e->position().toPoint());
    // The right button acts on release, so its press is ignored above.
    if (e->button() == Qt::RightButton) m_view->OnRButtonUp(e->position().toPoint(), this);
}

void ImpactGraphWindow::mouseMoveEvent(QMouseEvent* e) {
    // buttons() is needed here: for a move event button() is Qt::NoButton.
    m_view->OnMouseMove(e->position().toPoint(), e->buttons() & Qt::LeftButton);
}

// Qt sends this in place of the second press, so the release that follows reaches OnLButtonUp
// without an OnLButtonDown of its own.
void ImpactGraphWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_view->OnLButtonDblClk();
}

void ImpactGraphWindow::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta != 0) m_view->OnMouseWheel(delta, e->position().toPoint());
    // Accepted even for a purely horizontal turn, so that no parent scrolls instead.
    e->accept();
}

void ImpactGraphWindow::timerEvent(QTimerEvent* e) {
    const int id = m_qtTimers->IdOf(e->timerId());
    // A negative id means the timer is not one of the view's, and the base class gets it.
    if (id >= 0) m_view->OnTimer(id);
    else ZEPCView::timerEvent(e);
}

// Runs on each focus loss of this widget, also when the focus stays within the host and
// OnFocusChanged reports nothing.
void ImpactGraphWindow::focusOutEvent(QFocusEvent* e) {
    ZEPCView::focusOutEvent(e);
    m_view->CloseZoomPopup();
    m_view->HideTip();
}

void ImpactGraphWindow::OnInitialUpdate() {
    // The tip window is made when it is first shown.
    m_view->tipStyle = 6;
}

// Callees come before callers here, but in tab order callers are 1 and callees 2.
void ImpactGraphWindow::SetListViews(StackListPane* impactList, StackListPane* calleePaths,
                                     StackListPane* callerPaths) {
    m_impactList = impactList;
    m_calleePaths = calleePaths;
    m_callerPaths = callerPaths;
    LinkTabViews();
}

void ImpactGraphWindow::SetStackUseView(StackListPane* stackUse) {
    m_stackUse = stackUse;
    LinkTabViews();
}

// Safe to repeat as panes arrive: a missing pane gives a null link. Assigning frees the old links
// while the view still points to them, so nothing may call the view before SetTabViews.
void ImpactGraphWindow::LinkTabViews() {
    auto link = [](StackListPane* list, StackListPane* chains, StackListPane* stack) {
        return list ? std::make_unique<ImpactTabLink>(list, chains, stack) : nullptr;
    };
    m_tabLinks[0] = link(m_impactList, nullptr, nullptr);
    m_tabLinks[1] = link(m_callerPaths, m_callerPaths, nullptr);
    m_tabLinks[2] = link(m_calleePaths, m_calleePaths, nullptr);
    m_tabLinks[3] = link(m_stackUse, nullptr, m_stackUse);
    m_view->SetTabViews(m_tabLinks[0].get(), m_tabLinks[1].get(), m_tabLinks[2].get(), m_tabLinks[3].get());
}

void ImpactGraphWindow::SetCurrentNodeLists(const std::vector<std::uint64_t>& fullyChecked,
                                            const std::vector<std::uint64_t>& partlyChecked) {
    auto ids = [](const std::vector<std::uint64_t>& v) {
        std::vector<CheckNodeIds> out;
        out.reserve(v.size());
        for (std::uint64_t id : v) out.push_back({id});
        return out;
    };
    m_view->SetCurrentNodeLists(ids(fullyChecked), ids(partlyChecked));
}

CGraphNode* ImpactGraphWindow::GetRootNode() const {
    CGraphAttribute* g = m_view->Graph();
    if (!g) return nullptr;
    // With the flag set, a key of 0x1000000000000005 looks up node 5. Zero is tested after the bit
    // is removed, so a key of bit 60 alone also gives null.
    const std::uint64_t key = m_view->keyHasBit60 ? (m_view->graphKey & ~function_call_view2::kKeyBit60) : m_view->graphKey;
    return key ? g->FindNode(key) : nullptr;
}
