// The graphics both class views share: a class box that drags and tells its
// arrows, the inheritance arrow from the derived box's top centre to the
// base box's bottom centre, the canvas with its mouse rules (empty space
// pans and clears the selection, a resting cursor asks for the tip, the
// right button asks for the menu) and the edits of a context menu.
#pragma once

#include "views/class_hierarchy/hierarchy_layout.h"

#include <QColor>
#include <QGraphicsObject>
#include <QGraphicsPathItem>
#include <QGraphicsView>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class ClassProgram;
class CXTPTipWindow2;
class QMenu;
class InheritanceArrowItem;

class ClassBoxItem : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ClassBoxItem(QGraphicsItem* parent = nullptr);
    void AddArrow(InheritanceArrowItem* arrow) { m_arrows.push_back(arrow); }
    virtual QSizeF BoxSize() const = 0;
    QRectF boundingRect() const override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    std::vector<InheritanceArrowItem*> m_arrows;
};

class InheritanceArrowItem : public QGraphicsPathItem {
public:
    static const QColor kColor;  // #FF80C0
    InheritanceArrowItem(ClassBoxItem* derived, ClassBoxItem* base);
    void Reroute();
    ClassBoxItem* Derived() const { return m_derived; }
    ClassBoxItem* Base() const { return m_base; }

private:
    ClassBoxItem* m_derived;
    ClassBoxItem* m_base;
};

class ClassCanvas : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr int kTipDelayMs = 500;
    explicit ClassCanvas(QWidget* parent = nullptr);

    ClassBoxItem* BoxAt(const QPoint& viewportPos) const;
    double Zoom() const { return transform().m11(); }
    void SetZoom(double zoom);
    QTimer& TipTimer() { return m_tipTimer; }
    QPoint TipPoint() const { return m_tipPoint; }

    // Left button on a box, pressed or released, before the box moves.
    std::function<void(ClassBoxItem* box, const QPoint& viewportPos, bool press)> onBoxButton;
    std::function<void(const QPoint& viewportPos, const QPoint& global)> onContextMenu;
    std::function<void(const QPoint& viewportPos)> onDoubleClick;
    // The cursor rested at the tip point (global).
    std::function<void()> onTipTimer;
    // The cursor moved without a button (global); the views hide their tip.
    std::function<void(const QPoint& global)> onHover;
    std::function<void()> onSelectionCleared;
    // Set when a box was released somewhere else than it was pressed.
    bool layoutChanged = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTimer m_tipTimer;
    QPoint m_tipPoint;
    QPointer<ClassBoxItem> m_pressed;
    QPointF m_pressedAt;
};

// The hover tip of a class box with the class's counts, below right of the
// resting cursor; false (nothing shown) unless option 319/320 is "True" and
// the counts are known. tipRect becomes the box's rectangle on the screen.
bool ShowClassTip(CXTPTipWindow2& tip, ClassCanvas& canvas, QGraphicsItem& box, std::uint64_t classId, bool build2,
                  const QString& title, QRect& tipRect);

// The graph control fills the view; the build selector sits at the top
// with its right edge a scroll bar's width from the view's, above the graph.
void PlaceCornerControl(QWidget* view, QWidget* graph, QWidget* selector);

// The program of build 1 (index 0) or build 2 as the class views ask it,
// kept in `slot` while that build stays the same; null without a loaded build.
ClassProgram* ClassProgramOfBuild(int index, std::unique_ptr<ClassProgram>& slot);

// Applies the edits to a context menu's items, found by their command id.
void ApplyMenuEdits(QMenu* menu, const std::vector<MenuEdit>& edits, const QString& editorText);
// A copy of the first pop-up of a menu resource, through the term swap,
// owned by the caller; null when the resource has none.
QMenu* LoadContextPopup(unsigned menuId, QWidget* parent);
