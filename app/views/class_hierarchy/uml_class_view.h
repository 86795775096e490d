// The UML class view (observer 33208): one class's box with its members and
// methods, a box above for each base and below for each derived class, the
// inheritance arrows, the row highlight of a click, collapsing a box by a
// double-click on its title, the hover tip and the context menu 412. It is
// the view of one ".uml" file and deletes that file when it closes.
#pragma once

#include "framework/zep_messages.h"
#include "core/zep_view.h"
#include "views/class_hierarchy/class_graphics.h"
#include "views/class_hierarchy/uml_box_model.h"
#include "core/view_ids/class_hierarchy_ids.h"

#include <QPointer>

#include <map>
#include <memory>

class ClassProgram;
class CXTPTipWindow2;
class QComboBox;
class QGraphicsScene;
class QMenu;

// A box painted from its model: the title band, the member section above
// the method section; a highlighted row's two cells in cyan.
class UmlBoxItem : public ClassBoxItem {
    Q_OBJECT
public:
    static const QColor kHighlight;  // #00FFFF, alpha 160
    UmlBoxItem(UmlBoxModel model, QColor box, QColor light, QColor text, QGraphicsItem* parent = nullptr);
    QSizeF BoxSize() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    UmlBoxModel& Model() { return m_model; }
    const UmlBoxModel& Model() const { return m_model; }
    void SetHighlightedRow(const UmlHit& hit);
    const UmlHit& HighlightedRow() const { return m_highlight; }
    void Resize(int height);
    QColor BoxColor() const { return m_box; }
    QColor LightColor() const { return m_light; }

    static QFont TitleFont();
    static QFont RowFont();
    static UmlTextMetrics Metrics();

private:
    UmlBoxModel m_model;
    QColor m_box, m_light, m_text;
    UmlHit m_highlight;
};

class uml_class_view : public ZEPFormView, public ZepWndMsgReceiver {
    Q_OBJECT
public:
    static constexpr int kObserverId = class_hierarchy_ids::kUmlObserver;
    static constexpr unsigned kRebuildMessage = 3208;

    explicit uml_class_view(QWidget* parent = nullptr);
    ~uml_class_view() override;

    void OnInitialUpdate();
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    void CreateClassData();
    void PlaceClassNodes();
    void ClearDiagram();
    void ClearRowHighlight();
    // The hit at a canvas point: selects a row or the class; true when the
    // symbol's declaration is known.
    bool IsValidSourceForSelect(const QPoint& viewportPos, UmlSelection& selection, std::int32_t& buildFlag,
                                std::uint64_t& classId);
    void JumpFromUmlSelection(const UmlSelection& selection, std::int32_t buildFlag, std::uint64_t classId,
                              bool toGraph);
    void ToggleBoxAt(const QPoint& viewportPos);
    void ShowTip();
    void ContextMenu(const QPoint& viewportPos, const QPoint& global);
    void RunCommand(int command);
    void OnSelectorChanged(int index);

    ClassCanvas* Canvas() const { return m_canvas; }
    QGraphicsScene* Scene() const { return m_scene; }
    QComboBox* BuildSelector() const { return m_selector; }
    CXTPTipWindow2* TipWindow() const { return m_tip; }
    UmlBoxItem* ClassBox() const { return m_classBox; }
    const std::map<std::uint64_t, UmlBoxItem*>& BaseBoxes() const { return m_bases; }
    const std::map<std::uint64_t, UmlBoxItem*>& DerivedBoxes() const { return m_derived; }
    std::uint64_t ClassId() const { return m_classId; }
    const QString& FilePath() const { return m_filePath; }
    const UmlSelection& Selection() const { return m_selection; }
    bool Build1Shown() const;

    std::function<int(QMenu* menu)> menuChooser;
    QMenu* LastMenu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ClassProgram* Program();
    UmlBoxItem* CreateClassNode(std::uint64_t classId, QColor box, QColor light);
    UmlBoxItem* BoxRecordAt(const QPoint& viewportPos, std::uint64_t& classId) const;
    void PlaceChildren();

    ClassCanvas* m_canvas = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QComboBox* m_selector = nullptr;
    CXTPTipWindow2* m_tip = nullptr;
    QRect m_tipRect;
    std::unique_ptr<ClassProgram> m_program;
    int m_programIndex = 0;
    std::uint64_t m_classId = 0;
    std::uint64_t m_nameId = 0;
    std::int32_t m_twoBuilds = 0, m_build1 = 1;
    QString m_filePath;
    UmlBoxItem* m_classBox = nullptr;
    std::map<std::uint64_t, UmlBoxItem*> m_bases, m_derived;
    UmlBoxItem* m_highlightBox = nullptr;
    UmlSelection m_selection;
    std::int32_t m_selectionBuildFlag = 1;
    std::uint64_t m_selectionClassId = 0;
    bool m_selectionValid = false;
    bool m_initialised = false;
    QPointer<QMenu> m_menu;
};
