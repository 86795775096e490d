// The inheritance diagram of one build (observer 33207): a box per class at
// the position the hierarchy layout gives, an arrow from each derived class
// to each base, a build selector when two builds are loaded, the hover tip
// with the class's counts, find, the context menu 412 and the double-click
// that opens the class's UML class view through its view file.
#pragma once

#include "framework/zep_messages.h"
#include "core/zep_view.h"
#include "views/class_hierarchy/class_graphics.h"
#include "views/class_hierarchy/hierarchy_layout.h"
#include "core/view_ids/class_hierarchy_ids.h"

#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>

class ClassCanvas;
class ClassProgram;
class CXTPTipWindow2;
class QComboBox;
class QGraphicsScene;
class QMenu;
struct findParam;

// One class's box: 200 x 40 with its caption, in the normal or the
// selected colours.
class HierarchyBoxItem : public ClassBoxItem {
    Q_OBJECT
public:
    static const QColor kBox, kLight, kSelectedBox, kSelectedLight;
    HierarchyBoxItem(HierarchyNodeRecord* record, QGraphicsItem* parent = nullptr);
    QSizeF BoxSize() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    HierarchyNodeRecord* Record() const { return m_record; }
    void SetHighlighted(bool on);
    bool Highlighted() const { return m_highlighted; }

private:
    HierarchyNodeRecord* m_record;
    bool m_highlighted = false;
};

// The metrics popup of the whole build: the lines go to the first list in
// mode 0, to the second list in mode 1 (build 2 shown).
class CGraphMetricsWnd;
struct HierarchyMetricsPopupRequest {
    QWidget* view = nullptr;
    CGraphMetricsWnd** slot = nullptr;  // the view's popup, made on first use
    std::vector<HierarchyMetricsLine> first, second;
    int mode = 0;
};
std::function<void(const HierarchyMetricsPopupRequest&)>& HierarchyMetricsPopup();

class class_hierarchy_view : public ZEPFormView, public ZepWndMsgReceiver {
    Q_OBJECT
public:
    static constexpr int kObserverId = class_hierarchy_ids::kHierarchyObserver;
    static constexpr unsigned kRebuildMessage = 2935;

    explicit class_hierarchy_view(QWidget* parent = nullptr);
    ~class_hierarchy_view() override;

    void OnInitialUpdate();
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    void HandleNotify(ZEPNotifyID id, std::any& payload);
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    void CreateTree();
    void ArrangeNodes();
    void SelectNode(HierarchyNodeRecord* record);
    void FindNext(const findParam& request);
    void OpenUmlView(HierarchyNodeRecord* record);
    void RestoreUmlViews();
    void StoreUmlViews();
    void ShowMetrics();
    // The hover tip at the canvas's tip point.
    void ShowTip();
    // Menu 412 at a canvas point; the command chosen goes through RunCommand.
    void ContextMenu(const QPoint& viewportPos, const QPoint& global);
    void RunCommand(int command, HierarchyNodeRecord* record, const QPoint& viewportPos);
    void OnSelectorChanged(int index);

    // The program shown in place of the loaded builds' (generated programs).
    void UseProgram(std::unique_ptr<ClassProgram> program);

    HierarchyLayout& Layout() { return m_layout; }
    ClassCanvas* Canvas() const { return m_canvas; }
    QGraphicsScene* Scene() const { return m_scene; }
    QComboBox* BuildSelector() const { return m_selector; }
    CXTPTipWindow2* TipWindow() const { return m_tip; }
    HierarchyBoxItem* BoxOf(const HierarchyNodeRecord* record) const;
    HierarchyNodeRecord* RecordAt(const QPoint& viewportPos) const;
    HierarchyNodeRecord* Selected() const { return m_selected; }
    bool LayoutChanged() const;
    bool Build1Shown() const;
    bool TwoBuilds() const;

    // Picks the command of a context menu (tests); unset: the menu runs.
    std::function<int(QMenu* menu)> menuChooser;
    // The last context menu shown, kept until the next one.
    QMenu* LastMenu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ClassProgram* Program();
    void PlaceChildren();
    void ClearScene();

    ClassCanvas* m_canvas = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QComboBox* m_selector = nullptr;
    CXTPTipWindow2* m_tip = nullptr;
    QRect m_tipRect;
    HierarchyLayout m_layout;
    std::unique_ptr<ClassProgram> m_program;
    int m_programIndex = 0;
    bool m_programGiven = false;
    std::map<const HierarchyNodeRecord*, HierarchyBoxItem*> m_boxes;
    HierarchyNodeRecord* m_selected = nullptr;
    QString m_lastFind;
    bool m_showWithoutMembers = false;
    bool m_initialised = false;
    bool m_popupVisible = false;
    CGraphMetricsWnd* m_metricsPopup = nullptr;  // a child of the view
    QPointer<QMenu> m_menu;
};
