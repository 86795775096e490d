// The window of one pair of classes: it hosts the partial class relation
// frame (the pair graph and the pair detail pane), keeps the frame over its
// client area, hands every notification to both panes and remembers the
// class-list selection that defines its pair. While it lives it is counted
// and registered, so that the main frame and the report dialog find it.
#pragma once

#include "shell/zep_notify_param.h"
#include "shell/zep_view.h"

#include <cstdint>

class CCallGraphTable;
class PartialClassRelationGraphFrm;

// What the window asks of its two panes.
class ClassPairGraphPane {
public:
    virtual ~ClassPairGraphPane() = default;
    // The pane's notification handler (it also writes the pair graph file).
    virtual void SavePairGraphFile(ZEPNotifyID id, std::any& payload) = 0;
    // The key of the pair's class impact graph.
    virtual std::uint64_t GetGraphKey() const = 0;
};
class ClassPairDetailPane {
public:
    virtual ~ClassPairDetailPane() = default;
    virtual void OnZEPNotify2(ZEPNotifyID id, std::any& payload) = 0;
};

class class_relation_view_partial : public ZEPCView, public ZepPartialGraphView {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = 9089;
    static constexpr unsigned kIconId = 423;
    static constexpr unsigned kHelpId = 1480;

    // The frame comes with the first activation; its panes use the table
    // (the program's when not given).
    explicit class_relation_view_partial(QWidget* parent = nullptr, CCallGraphTable* table = nullptr);
    ~class_relation_view_partial() override;

    // Makes the partial class relation frame over the client area when there
    // is none yet and asks it for its panes (message 1325, 0 and 1); a pair
    // kept before then goes to them.
    void OnActivateFrame();
    void OnInitialUpdate();
    static void RegisterViewFactory();

    // The key of pane 0's graph; false without pane 0.
    bool GetShownGraphKey(std::uint64_t& key) const;
    bool GetRootNode(std::uint64_t& root) const override { return GetShownGraphKey(root); }

    // Reached on any thread; the work runs on the GUI thread.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;

    const ZEPNotify_FileRelationSelectParam& PairSelection() const { return m_selection; }
    bool IsRegistered() const { return m_registered; }
    bool PairLoaded() const { return m_pairLoaded; }
    PartialClassRelationGraphFrm* Frame() const { return m_frame; }
    ClassPairGraphPane* GraphPane() const { return m_graphPane; }
    ClassPairDetailPane* DetailPane() const { return m_detailPane; }

    // The open views and the registry by observer id (each entry the address
    // of that view's pair selection); changed on the GUI thread only.
    static int OpenCount();
    static bool IsRegistered(int observerId);
    static const ZEPNotify_FileRelationSelectParam* RegisteredSelection(int observerId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void HandleNotify(ZEPNotifyID id, std::any& payload);

    CCallGraphTable* m_table;
    PartialClassRelationGraphFrm* m_frame = nullptr;
    ClassPairGraphPane* m_graphPane = nullptr;
    ClassPairDetailPane* m_detailPane = nullptr;
    ZEPNotify_FileRelationSelectParam m_selection;
    bool m_registered = false;
    bool m_pairLoaded = false;
};
