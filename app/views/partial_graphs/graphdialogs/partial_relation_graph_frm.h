// The window of one pair of source files or classes: the pair's relation
// graph on top, the detail pane of the symbols by which they relate below.
// The frame sizes the two rows, hands out its panes (message 1325) and
// carries the calls by which the two panes keep each other in step.
#pragma once

#include "framework/zep_messages.h"
#include "views/kits/panes/relation_panes.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class CSplitterWndEx2;
class PartialRelationGraphFrm;

inline constexpr unsigned ZEP_WM_PARTIAL_GET_PANE = 1325;

class PartialRelationGraphFrm : public QWidget,
                                public ZepWndMsgReceiver,
                                public FilePairFrame,
                                public FilePairGraphFrame {
    Q_OBJECT
public:
    static constexpr int kRowMinimum = 10;  // pixels at 96 DPI

    explicit PartialRelationGraphFrm(QWidget* parent = nullptr);
    ~PartialRelationGraphFrm() override;

    // Splitter and both panes, each told its frame right after it was made;
    // false when a pane cannot be made.
    bool OnCreateClient();
    bool PanesCreated() const { return m_panesCreated; }

    // Message 1325: wParam 0 the upper pane's window, 1 the lower one's, else null.
    QWidget* OnGetPane(std::uintptr_t which) const;
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    // Row sizes for a new client height.
    void OnSize(int cy);

    // The calls the panes make on each other; nothing before the panes exist.
    void ShowPairInRelationView(std::uint64_t firstNode, const std::vector<CGraphNode*>& first,
                                std::uint64_t secondNode, const std::vector<CGraphNode*>& second,
                                bool incoming) override;
    void FocusNodeInRelationView(std::uint64_t node) override;
    void ShowNodeInDetailView(std::uint64_t node) override;
    void SyncFromDetailView() override;
    bool ShowFilePair(const ZEPNotify_FileRelReport& request) override;
    bool CreateDetailReport(const QString& folder, int pictureColumns, int pictureRows) override;
    int HostObserverId() const override { return hostObserverId; }

    CSplitterWndEx2* Splitter() const { return m_splitter; }
    RelationGraphPane* TopPane() const { return m_top; }
    RelationDetailPane* BottomPane() const { return m_bottom; }
    int TopRowHeight() const { return m_rowTop; }
    int hostObserverId = 0;

    // The pair graph's table; the main frame's when not given.
    CCallGraphTable* table = nullptr;

protected:
    // The file variant makes file_relation_view2 over file_relation_view3.
    virtual RelationGraphPane* CreateTopPane(QWidget* parent);
    virtual RelationDetailPane* CreateBottomPane(QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;

private:
    int Scaled(int pixels) const;

    CSplitterWndEx2* m_splitter = nullptr;
    RelationGraphPane* m_top = nullptr;
    RelationDetailPane* m_bottom = nullptr;
    bool m_panesCreated = false;
    bool m_sizedOnce = false;
    int m_rowTop = 0;  // the upper row's height as last set
    QRect m_lastClient;
};

// The class variant: class_relation_view2 over class_relation_view3.
class PartialClassRelationGraphFrm : public PartialRelationGraphFrm {
    Q_OBJECT
public:
    using PartialRelationGraphFrm::PartialRelationGraphFrm;

protected:
    RelationGraphPane* CreateTopPane(QWidget* parent) override;
    RelationDetailPane* CreateBottomPane(QWidget* parent) override;
};
