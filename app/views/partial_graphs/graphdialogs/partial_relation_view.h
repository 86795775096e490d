// The window of one pair of source files or classes: it hosts a partial
// relation frame (the pair graph over the pair detail pane), keeps the frame
// over its client area, hands every notification to both panes and
// remembers the list selection that defines its pair. While it lives it is
// counted and registered, so that the main frame and the report dialog find
// it. The file and the class forms differ only in their frame, their
// selection notification and the count and registry they keep.
#pragma once

#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "views/kits/panes/relation_panes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class CCallGraphTable;
class PartialRelationGraphFrm;
class RelationGraphPane;
class RelationDetailPane;

class PartialRelationView : public ZEPCView, public ZepPartialGraphView {
    Q_OBJECT
public:
    using Registry = std::map<std::uint64_t, std::vector<std::uint64_t>>;
    struct Kind {
        unsigned templateId;
        unsigned iconId;
        unsigned helpId;
        ZEPNotifyID selectionId;  // the list's pair selection
        int& count;
        Registry& registry;
        std::function<PartialRelationGraphFrm*(QWidget* parent)> makeFrame;
    };

    // The frame comes with the first activation; its panes use the table
    // (the program's when not given).
    PartialRelationView(Kind kind, QWidget* parent, CCallGraphTable* table);
    ~PartialRelationView() override;
    // The frame of a kind of pair window, for Kind::makeFrame.
    static PartialRelationGraphFrm* MakeFrame(RelationPairKind pair, QWidget* parent);

    // Makes the frame over the client area when there is none yet and asks
    // it for its panes (message 1325, 0 and 1); a pair kept before then goes
    // to them.
    void OnActivateFrame();
    void OnInitialUpdate();

    // The key of pane 0's graph; false without pane 0.
    bool GetShownGraphKey(std::uint64_t& key) const;
    bool GetRootNode(std::uint64_t& root) const override { return GetShownGraphKey(root); }

    // Reached on any thread; the work runs on the GUI thread.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;

    const ZEPNotify_FileRelationSelectParam& PairSelection() const { return m_selection; }
    bool IsRegistered() const { return m_registered; }
    bool PairLoaded() const { return m_pairLoaded; }
    PartialRelationGraphFrm* Frame() const { return m_frame; }
    RelationGraphPane* GraphPane() const { return m_graphPane; }
    RelationDetailPane* DetailPane() const { return m_detailPane; }

protected:
    // The registry by observer id (each entry the address of that view's
    // pair selection); changed on the GUI thread only.
    static bool IsRegisteredIn(const Registry& registry, int observerId);
    static const ZEPNotify_FileRelationSelectParam* SelectionIn(const Registry& registry, int observerId);

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void HandleNotify(ZEPNotifyID id, std::any& payload);

    Kind m_kind;
    CCallGraphTable* m_table;
    PartialRelationGraphFrm* m_frame = nullptr;
    RelationGraphPane* m_graphPane = nullptr;
    RelationDetailPane* m_detailPane = nullptr;
    ZEPNotify_FileRelationSelectParam m_selection;
    bool m_registered = false;
    bool m_pairLoaded = false;
};
