// The class through which the views create, fill and export their tree-lists.
// Every ordinary tree-view call goes through Send() as a message; the members
// here add what the plain messages cannot say (columns on item calls, bulk
// preparation, locked insertion, text export).
#pragma once

#include <string>
#include <vector>

#include "controls/treelist/treelist_defs.h"

class QWidget;

namespace treelist {

class TreeListParent;
class TreeListWidget;

class CTreeListCtrl {
public:
    CTreeListCtrl() = default;
    virtual ~CTreeListCtrl();
    CTreeListCtrl(const CTreeListCtrl&) = delete;
    CTreeListCtrl& operator=(const CTreeListCtrl&) = delete;

    static const char* RuntimeClassName() { return "CTreeListCtrl"; }
    static constexpr unsigned kSchema = 0xFFFF;

    // Creates the "TreeList" window as a child of `parentWidget`; `notify`
    // receives its notifications. False when the control could not be made.
    bool Create(uint32_t exStyle, uint32_t style, int x, int y, int width, int height, QWidget* parentWidget,
                TreeListParent* notify, uint64_t id);
    // Drives an existing control (a pane of a pair, or a headless core).
    void Attach(TreeListCore* core, TreeListWidget* widget = nullptr);

    TreeListCore* Core() const { return core_; }
    TreeListWidget* Widget() const { return widget_; }
    LRESULT Send(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    template <class T> LRESULT Send(uint32_t message, WPARAM wParam, T* lParam) const {
        return Send(message, wParam, static_cast<LPARAM>(reinterpret_cast<intptr_t>(lParam)));
    }

    HTREEITEM InsertItem(uint32_t mask, const WCHAR* text, int image, int selectedImage, uint32_t state,
                         uint32_t stateMask, LPARAM data, HTREEITEM parent, HTREEITEM insertAfter);
    HTREEITEM InsertItem(const WCHAR* text, HTREEITEM parent = TVI_ROOT, HTREEITEM insertAfter = TVI_LAST);
    HTREEITEM InsertItemLocked(const TVINSERTSTRUCTW& insert);
    bool SetItem(HTREEITEM item, int column, uint32_t mask, const WCHAR* text, int image, int selectedImage,
                 uint32_t state, uint32_t stateMask, LPARAM data);
    bool SetItemText(HTREEITEM item, const WCHAR* text, int column);
    bool SetItemState(HTREEITEM item, int column, uint32_t state, uint32_t stateMask);
    uint32_t GetItemState(HTREEITEM item, uint32_t stateMask, int column) const;
    // The control's own text; valid until the text changes or the item goes.
    const WCHAR* GetItemText(HTREEITEM item, int column) const;
    void* GetItemUserData(uint32_t item) const;
    int SetColumnInfo(int column, const WCHAR* text, int format, int width, int minWidth = 0x8000);
    void ExpandAll(HTREEITEM item);
    // TVM_EXPAND with `code` for each item, in order (TreeListCore::ExpandItems).
    void ExpandItems(const std::vector<uint32_t>& items, uint32_t code);
    void CollapseAll(HTREEITEM item);
    bool ResetItemStorage(uint32_t count);
    void RefreshAllItems();
    void GetAllItemsText(std::u16string& out, bool skipFirst, bool tab, bool crlf) const;

    // Cell colours through the item-and-column call.
    COLORREF SetItemTextColor(HTREEITEM item, int column, COLORREF color);
    COLORREF SetItemBkColor(HTREEITEM item, int column, COLORREF color);

    // A few of the plain tree-view calls the views use.
    HTREEITEM GetChildItem(HTREEITEM item) const { return HTREEITEM(Send(TVM_GETNEXTITEM, 4, LPARAM(item))); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const {
        return HTREEITEM(Send(TVM_GETNEXTITEM, 1, LPARAM(item)));
    }
    bool Expand(HTREEITEM item, uint32_t code) { return Send(TVM_EXPAND, code, LPARAM(item)) != 0; }
    bool SelectItem(HTREEITEM item) { return Send(TVM_SELECTITEM, TVGN_CARET, LPARAM(item)) != 0; }
    bool DeleteAllItems() { return Send(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)) != 0; }

private:
    TreeListCore* core_ = nullptr;
    TreeListWidget* widget_ = nullptr;
    bool ownsWidget_ = false;
};

// A field of the text export: quoted when it holds the separator, a double
// quote, CR or LF, so that a reader splits rows and columns where they are.
std::u16string ExportField(const std::u16string& text, char16_t separator);

}  // namespace treelist
