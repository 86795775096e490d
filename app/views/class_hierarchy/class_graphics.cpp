/*
 * Shows classes as movable boxes joined by inheritance arrows, and turns mouse input on their
 * canvas into callbacks. A box that moves tells its arrows to reroute, so the lines follow without
 * the canvas taking part. The canvas keeps the pressed box between press and release to detect a
 * changed layout, and restarts one timer on free mouse moves to time the tips. The free functions
 * serve the views around it: popup menus that are copied and then edited, the metrics tip, the
 * corner selector and a cached class program for each build.
 */
#include "views/class_hierarchy/class_graphics.h"

#include "controls/tip_window.h"
#include "framework/command_actions.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "views/class_hierarchy/class_program.h"
#include "zp_program.h"
#include "controls/main_frm_helpers.h"

#include <QGraphicsScene>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPen>
#include <QScrollBar>
#include <QStyle>

#include <cmath>
#include <memory>

const QColor InheritanceArrowItem::kColor(0xFF, 0x80, 0xC0);

ClassBoxItem::ClassBoxItem(QGraphicsItem* parent) : QGraphicsObject(parent) {
    // Without ItemSendsGeometryChanges, itemChange would not hear of moves and the arrows would
    // stay behind.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    // Above the arrows, which have z value 0, so lines pass behind the boxes.
    setZValue(1);
}

// One unit wider on each side than the box: a 100 by 40 box gives -1 to 101 across and -1 to 41
// down.
QRectF ClassBoxItem::boundingRect() const { return QRectF(QPointF(-1, -1), BoxSize() + QSizeF(2, 2)); }

QVariant ClassBoxItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    // The "has changed" notice comes after the move, so Reroute already reads the new pos().
    if (change == ItemPositionHasChanged)
        for (InheritanceArrowItem* a : m_arrows) a->Reroute();
    return QGraphicsObject::itemChange(change, value);
}

InheritanceArrowItem::InheritanceArrowItem(ClassBoxItem* derived, ClassBoxItem* base)
    : m_derived(derived), m_base(base) {
    QPen pen(kColor, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    setPen(pen);
    setBrush(Qt::NoBrush);
    setZValue(0);
    derived->AddArrow(this);
    // A box that is its own base registers the arrow once, not twice.
    if (base != derived) base->AddArrow(this);
    Reroute();
}

void InheritanceArrowItem::Reroute() {
    const QSizeF ds = m_derived->BoxSize(), bs = m_base->BoxSize();
    // From the middle of the derived box's top edge to the middle of the base's bottom edge, which
    // suits a base placed above. pos() is used for both, so the two boxes must share one
    // coordinate system.
    const QPointF from = m_derived->pos() + QPointF(ds.width() / 2, 0);
    const QPointF to = m_base->pos() + QPointF(bs.width() / 2, bs.height());
    QPainterPath path(from);
    path.lineTo(to);
    // An open head at the base end.
    const QPointF d = from - to;
    const double len = std::hypot(d.x(), d.y());
    // With both ends on the same point there is no direction to divide out, so the head is left
    // off.
    if (len > 0.5) {
        // `u` points from the tip back along the line and `n` across it. For a tip at (50, 40) and
        // a start at (50, 140), u is (0, 1) and n is (-1, 0), so the head's ends are (44, 50) and
        // (56, 50).
        const QPointF u = d / len, n(-u.y(), u.x());
        constexpr double kHead = 10, kHalf = 6;
        path.moveTo(to + u * kHead + n * kHalf);
        path.lineTo(to);
        path.lineTo(to + u * kHead - n * kHalf);
    }
    setPath(path);
}

ClassCanvas::ClassCanvas(QWidget* parent) : QGraphicsView(parent) {
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMouseTracking(true);
    // Moves without a button are only delivered with tracking on, and both hover and tips depend
    // on them.
    viewport()->setMouseTracking(true);
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(kTipDelayMs);
    connect(&m_tipTimer, &QTimer::timeout, this, [this] {
        if (onTipTimer) onTipTimer();
    });
}

ClassBoxItem* ClassCanvas::BoxAt(const QPoint& viewportPos) const {
    // items() lists the topmost first, so the front box wins where boxes overlap; arrows and other
    // items are passed over.
    for (QGraphicsItem* item : items(viewportPos))
        if (auto* box = dynamic_cast<ClassBoxItem*>(item)) return box;
    return nullptr;
}

// Replaces the transform instead of multiplying it: setting 2 twice still shows 2.
void ClassCanvas::SetZoom(double zoom) { setTransform(QTransform::fromScale(zoom, zoom)); }

void ClassCanvas::mousePressEvent(QMouseEvent* event) {
    m_tipTimer.stop();
    // The right button only opens the menu, at its release.
    if (event->button() == Qt::RightButton) {
        // Kept from the base class, so a right press leaves the selection as it is.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        ClassBoxItem* box = BoxAt(event->position().toPoint());
        if (!box) {
            // Empty space: the selection goes and the press pans the page.
            if (scene()) scene()->clearSelection();
            if (onSelectionCleared) onSelectionCleared();
            // Set before the base handler at the end runs, so that this same press already starts
            // the pan.
            setDragMode(ScrollHandDrag);
            setFocus();
        } else {
            m_pressed = box;
            m_pressedAt = box->pos();
            // Called before the base handler, so the scene has not yet updated the selection for
            // this press.
            if (onBoxButton) onBoxButton(box, event->position().toPoint(), true);
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void ClassCanvas::mouseReleaseEvent(QMouseEvent* event) {
    m_tipTimer.stop();
    if (event->button() == Qt::RightButton) {
        if (onContextMenu) onContextMenu(event->position().toPoint(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // Goes first so that the base class ends its pan or item move before the drag mode is reset
    // and the box's position is compared.
    QGraphicsView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        setDragMode(NoDrag);
        if (m_pressed) {
            // A click that leaves the box in place does not mark the layout; the flag is set
            // before the callback, which can read it.
            if (m_pressed->pos() != m_pressedAt) layoutChanged = true;
            if (onBoxButton) onBoxButton(m_pressed, event->position().toPoint(), false);
        }
        m_pressed = nullptr;
    }
}

void ClassCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        // While a button is held there is neither a hover callback nor a tip.
        m_tipTimer.stop();
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    m_tipPoint = event->globalPosition().toPoint();
    if (onHover) onHover(m_tipPoint);
    // Starting a running timer restarts it, so the tip comes only after the pointer has rested for
    // the whole delay.
    m_tipTimer.start();
}

void ClassCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    m_tipTimer.stop();
    if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick(event->position().toPoint());
    // The base class is not called, so the second press does not reach the scene, and its release
    // finds no pressed box to report.
    event->accept();
}

namespace {

// The item of that command and the menu that holds it.
QAction* FindCommand(QMenu* menu, int command, QMenu** owner = nullptr) {
    for (QAction* a : menu->actions()) {
        // An action that opens a submenu does not match by its own data; the submenu's content is
        // searched instead.
        if (a->data().toInt() == command && !a->menu()) {
            if (owner) *owner = menu;
            return a;
        }
        if (a->menu())
            if (QAction* inner = FindCommand(a->menu(), command, owner)) return inner;
    }
    return nullptr;
}

}  // namespace

void ApplyMenuEdits(QMenu* menu, const std::vector<MenuEdit>& edits, const QString& editorText) {
    if (!menu) return;
    // Applied in the order given, so an insert position counts in the menu as the earlier edits
    // left it.
    for (const MenuEdit& e : edits) {
        switch (e.op) {
            case MenuEdit::Remove:
                // Searches again after each removal until no match is left, in submenus too. Gray,
                // by contrast, touches the first match only.
                for (QMenu* owner = nullptr; QAction* a = FindCommand(menu, e.command, &owner);) owner->removeAction(a);
                break;
            case MenuEdit::Gray:
                if (QAction* a = FindCommand(menu, e.command)) a->setEnabled(false);
                break;
            case MenuEdit::InsertEditor: {
                auto* a = new QAction(editorText, menu);
                a->setData(e.command);
                const QList<QAction*> list = menu->actions();
                // A position outside the list gives null, which appends: among 5 actions, 2
                // inserts before the third, while -1 and 5 add at the end.
                menu->insertAction(e.position >= 0 && e.position < list.size() ? list[e.position] : nullptr, a);
                break;
            }
        }
    }
}

namespace {

// A private copy: the command table shares its actions between menus, and
// this menu's grayed and removed items must not reach the others.
void CopyItems(QMenu* from, QMenu* to) {
    for (QAction* a : from->actions()) {
        if (a->isSeparator()) {
            to->addSeparator();
        } else if (a->menu()) {
            CopyItems(a->menu(), to->addMenu(a->text()));
        } else {
            QAction* copy = to->addAction(a->text());
            copy->setData(a->data());
        }
    }
}

}  // namespace

QMenu* LoadContextPopup(unsigned menuId, QWidget* parent) {
    std::unique_ptr<QMenu> root(ZepCommandTable::Instance().LoadMenu(menuId, parent));
    if (!root || root->actions().isEmpty() || !root->actions().front()->menu()) return nullptr;
    ApplyTermSwapToMenu(root.get());
    QMenu* popup = root->actions().front()->menu();
    // The terms are swapped before the copy is made, as the copy takes its title and texts from
    // this popup, which goes away with `root`.
    ApplyTermSwapToMenu(popup);
    auto* copy = new QMenu(popup->title(), parent);
    CopyItems(popup, copy);
    return copy;
}

bool ShowClassTip(CXTPTipWindow2& tip, ClassCanvas& canvas, QGraphicsItem& box, std::uint64_t classId, bool build2,
                  const QString& title, QRect& tipRect) {
    // Without the option or a source of counts nothing is shown and `tipRect` keeps its old value.
    if (ProjectManager::Instance().GetOption(opt::kMetricsTips) != QLatin1String("True") || !HierarchyClassCounts())
        return false;
    static constexpr unsigned kLabels[9] = {9027, 9028, 9029, 9030, 9033, 9034, 259, 260, 318};
    std::array<std::u16string, 9> labels;
    for (int i = 0; i < 9; ++i) labels[i] = LoadTermString(kLabels[i]).toStdU16String();
    const auto counts = HierarchyClassCounts()(classId, build2);
    tip.SetTipText(title, QString::fromStdU16String(HierarchyTipText(labels, counts)));
    tip.ShowTipWindow(canvas.TipPoint() + QPoint(12, 12));
    // Scene to viewport gives a polygon, hence the bounding rectangle. The step to global
    // coordinates only shifts it, so the size carries over and `tipRect` covers the box as zoomed
    // on screen.
    const QRect onView = canvas.mapFromScene(box.sceneBoundingRect()).boundingRect();
    tipRect = QRect(canvas.viewport()->mapToGlobal(onView.topLeft()), onView.size());
    return true;
}

void PlaceCornerControl(QWidget* view, QWidget* graph, QWidget* selector) {
    graph->setGeometry(0, 0, view->width(), view->height());
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize s = selector->sizeHint();
    // Leaves room for a vertical scroll bar at the right: in a view 800 wide, with a bar of 16 and
    // a selector of 120, x is 664.
    selector->setGeometry(view->width() - scrollBar - s.width(), 0, s.width(), s.height());
    // The graph fills the whole view and would otherwise be able to cover the selector.
    selector->raise();
}

ClassProgram* ClassProgramOfBuild(int index, std::unique_ptr<ClassProgram>& slot) {
    CZpProgram& p = ZPManager::Instance().Program(index);
    if (!p.reader()) return nullptr;
    auto* known = dynamic_cast<ZpClassProgram*>(slot.get());
    // The cached object is kept while it refers to the same program; otherwise it is replaced and
    // destroyed, so a pointer returned earlier must not be kept across calls. The slot stays the
    // owner.
    if (!known || &known->Program() != &p) slot = std::make_unique<ZpClassProgram>(p);
    return slot.get();
}
