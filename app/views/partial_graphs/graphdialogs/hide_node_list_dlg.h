// "非表示ノードの再表示": the hidden nodes of one graph, ticked to be shown
// again, tried on the graph, kept or hidden again.
#pragma once

#include "core/zep_view.h"

#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

class CCallGraphTable;
class CGraphAttribute;
class CGraphNode;
class QComboBox;
class QTreeWidget;

// Which graph a kind names: 0 whole call graph, 1 a second call graph view's
// impact graph, 2 file graph, 3 partial file graph, 4 class graph, 5
// partial class graph.
struct HiddenNodeSource {
    int kind = 0;
    std::uint64_t impactGraphKey = 0;  // kind 1
    std::uint64_t impactRootKey = 0;   // kinds 3 and 5 (0 none)
};

// The filters of the combo box: "*", 528, 529, 530, 9079; anything else lists nothing.
enum class HiddenNodeFilter { kAll, kFunctions, kVariables, kFiles, kClasses, kNone };

struct HiddenNodeListing {
    std::vector<CGraphNode*> rows;
    // Same-address leader's node id -> hidden members that follow it.
    std::unordered_map<std::uint64_t, std::vector<CGraphNode*>> groups;
};

CGraphAttribute* HiddenNodeGraph(CCallGraphTable& table, const HiddenNodeSource& source);
// Appends the rows of the filter (kinds outside 0-5 list nothing).
void ListHiddenNodes(CCallGraphTable& table, const HiddenNodeSource& source, HiddenNodeFilter filter,
                     HiddenNodeListing& out);
// Ticked rows shown, the others hidden, each with its group.
void ApplyHiddenNodeTicks(HiddenNodeListing& listing, const std::vector<bool>& ticked);

class CHideNodeListDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    CHideNodeListDlg();
    void SetGraphKind(int kind) { m_source.kind = kind; }
    int DoModal() { return exec(); }
    bool OnInitDialog() override;

    void OnBnClickedTest();
    void OnBnClickedConfirm();
    void OnBnClickedCancel();
    void OnCbnSelchangeFilter();

    std::uint64_t m_ImpactGraphKey = 0;
    std::uint64_t m_ImpactRootKey = 0;
    int m_OwnerViewId = 0;

    QTreeWidget* List() const { return m_list; }
    QComboBox* FilterBox() const { return m_filter; }
    const HiddenNodeListing& Listing() const { return m_listing; }

protected:
    void reject() override { OnBnClickedCancel(); }

private:
    void Relist(HiddenNodeFilter filter);
    void Notify();
    std::vector<bool> Ticks() const;

    HiddenNodeSource m_source;
    HiddenNodeListing m_listing;
    QComboBox* m_filter = nullptr;
    QTreeWidget* m_list = nullptr;
};

// The graph menus' 468 opens this dialog.
void OpenHiddenNodeListDialog(int graphKind, std::uint64_t impactKey, int ownerViewId);
