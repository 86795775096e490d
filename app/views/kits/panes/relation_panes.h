// The panes of a pair window (a pair of source files or classes) and the
// frame that holds them, as each sees the other: the pair's relation graph
// on top, the detail pane below. The view family of each kind of pair makes
// its panes; the frame reaches them only through these.
#pragma once

#include "core/zep_notify_id.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <vector>

class CCallGraphTable;
class CGraphNode;
class QWidget;
struct ZEPNotify_FileRelReport;

// What the pair graph pane asks of the frame that holds it.
class FilePairGraphFrame {
public:
    virtual ~FilePairGraphFrame() = default;
    // The detail pane's pair and marks back to this pane.
    virtual void SyncFromDetailView() = 0;
    virtual void ShowNodeInDetailView(std::uint64_t fileKey) = 0;
    // The detail pane's HTML report after the pictures.
    virtual bool CreateDetailReport(const QString& folder, int pictureColumns, int pictureRows) = 0;
    virtual int HostObserverId() const { return 0; }
};

// What the pane asks of the frame that holds it (and, through it, of the
// pair graph pane above).
class FilePairFrame {
public:
    virtual ~FilePairFrame() = default;
    virtual void ShowPairInRelationView(std::uint64_t firstFileKey, const std::vector<CGraphNode*>& first,
                                        std::uint64_t secondFileKey, const std::vector<CGraphNode*>& second,
                                        bool incoming) = 0;
    virtual void FocusNodeInRelationView(std::uint64_t fileKey) = 0;
    // The report request with its folder made, for the pair graph pane.
    virtual bool ShowFilePair(const ZEPNotify_FileRelReport& request) = 0;
};

// The upper pane as the frame sees it.
class RelationGraphPane {
public:
    virtual ~RelationGraphPane() = default;
    virtual QWidget* PaneWidget() = 0;
    virtual void OnInitialUpdate() = 0;
    virtual void SetPartialFrame(FilePairGraphFrame* frame) = 0;
    // Edges between the symbols of the two lists: direction 0 first to second, else back.
    virtual void HighlightSymbolEdges(std::uint64_t firstNode, const std::vector<CGraphNode*>& first,
                                      std::uint64_t secondNode, const std::vector<CGraphNode*>& second,
                                      int direction) = 0;
    // That node becomes the only selected one; the pane redraws.
    virtual void SelectSingleNode(std::uint64_t node) = 0;
    virtual bool ShowFilePair(const ZEPNotify_FileRelReport& request) = 0;
    // The notifications of the window that holds the frame (the pane also
    // writes the pair graph file).
    virtual void OnPairNotify(ZEPNotifyID id, std::any& payload) = 0;
    // The key of the pair's graph.
    virtual std::uint64_t GetGraphKey() = 0;
};

// The lower pane as the frame sees it.
class RelationDetailPane {
public:
    virtual ~RelationDetailPane() = default;
    virtual QWidget* PaneWidget() = 0;
    virtual void OnInitialUpdate() = 0;
    virtual void SetPartialFrame(FilePairFrame* frame) = 0;
    virtual void SelectFocusNode(std::uint64_t node) = 0;
    virtual void SyncPartialGraph() = 0;
    virtual bool CreateDetailReport(const QString& folder, int pictureColumns, int pictureRows) = 0;
    virtual void OnZEPNotify2(ZEPNotifyID id, std::any& payload) = 0;
};

// The detail pane of a pair window over its view (the file pair pane, or
// its class form).
template <typename View>
class RelationDetailPaneOf : public View, public RelationDetailPane {
public:
    RelationDetailPaneOf(CCallGraphTable* table, QWidget* parent) : View(table, parent) {}
    QWidget* PaneWidget() override { return this; }
    void OnInitialUpdate() override {}
    void SetPartialFrame(FilePairFrame* frame) override { this->partialFrame = frame; }
    void SelectFocusNode(std::uint64_t node) override { View::SelectFocusNode(node); }
    void SyncPartialGraph() override { View::SyncPartialGraph(); }
    // Both panes write their tiles and the page; the class pane with its class model.
    bool CreateDetailReport(const QString& folder, int columns, int rows) override {
        return View::CreateReport(folder, columns, rows);
    }
    void OnZEPNotify2(ZEPNotifyID id, std::any& payload) override { View::OnZEPNotify2(id, payload); }
};

// The two kinds of pair window.
enum class RelationPairKind { kFile, kClass };

// What makes the panes of a kind of pair window over a table; the program's
// registration puts its view family's makers here.
struct RelationPaneMakers {
    std::function<RelationGraphPane*(CCallGraphTable* table, QWidget* parent)> graph;
    std::function<RelationDetailPane*(CCallGraphTable* table, QWidget* parent)> detail;
    explicit operator bool() const { return graph && detail; }
};
void SetRelationPaneMakers(RelationPairKind kind, RelationPaneMakers makers);
// Empty makers when the kind's family registered none.
const RelationPaneMakers& RelationPaneMakersOf(RelationPairKind kind);
