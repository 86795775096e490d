// Two tree-list panes that show one set of rows; in synchronised mode what
// happens in one pane is mirrored in the other.
#pragma once

#include <functional>

#include "controls/treelist/ctreelistctrl.h"

namespace treelist {

class TreeListPair {
public:
    TreeListPair() = default;
    void Attach(CTreeListCtrl* first, CTreeListCtrl* second, int slot, bool synchronised);
    void SetSyncMode(bool on);
    bool SyncMode() const { return synchronised_; }
    void ExpandItem(HTREEITEM item);
    void ExpandAll();
    void EnsureVisible(HTREEITEM item);
    HTREEITEM GetSelectedItem() const;
    LPARAM GetSelectedData() const;
    void SelectItem(HTREEITEM item, bool inFirst);
    // Copies the active pane's selection to the other pane and keeps it in view.
    void SyncSelection();
    void SyncScroll(CTreeListCtrl* pane);
    void DeselectItems(HTREEITEM item, bool inFirst);
    void ForEachItem(HTREEITEM item, const std::function<void(HTREEITEM)>& fn);
    CTreeListCtrl* ActivePane() const;

private:
    CTreeListCtrl* first_ = nullptr;
    CTreeListCtrl* second_ = nullptr;
    int slot_ = 0;
    bool synchronised_ = false;
};

}  // namespace treelist
