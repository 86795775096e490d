// The upper pane of a pair window of two source files.
#pragma once

#include "views/kits/panes/relation_panes.h"
#include "views/file_relation/file_relation_view2.h"
#include "views/file_relation/view.h"

#include <memory>

// The pair graph pane: the file relation graph's window over a pair view.
class PairGraphPaneWindow : public FileRelationViewWindow, public RelationGraphPane {
    Q_OBJECT
public:
    PairGraphPaneWindow(std::unique_ptr<file_relation_view2> view, unsigned iconId, QWidget* parent);
    file_relation_view2& Pair() { return static_cast<file_relation_view2&>(View()); }
    QWidget* PaneWidget() override { return this; }
    void OnInitialUpdate() override {}
    void SetPartialFrame(FilePairGraphFrame* frame) override;
    void HighlightSymbolEdges(std::uint64_t firstNode, const std::vector<CGraphNode*>& first, std::uint64_t secondNode,
                              const std::vector<CGraphNode*>& second, int direction) override;
    void SelectSingleNode(std::uint64_t node) override;
    bool ShowFilePair(const ZEPNotify_FileRelReport& request) override;
    void OnPairNotify(ZEPNotifyID id, std::any& payload) override { Pair().OnPairNotify(id, payload); }
    std::uint64_t GetGraphKey() override { return Pair().pairKey; }
    // Notifications reach the pane through the window of the frame only.
    void OnZEPNotify(ZEPNotifyID, std::any&) override {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The file pair frame's panes (the registration hands them to the pair frame).
RelationPaneMakers FilePairPaneMakers();
