#include "controls/treelist/ctreelistctrl.h"

#include <cstdlib>

#include "controls/treelist/treelist_core.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"

namespace treelist {

CTreeListCtrl::~CTreeListCtrl() {
    if (ownsWidget_) delete widget_;
}

bool CTreeListCtrl::Create(uint32_t exStyle, uint32_t style, int x, int y, int width, int height,
                           QWidget* parentWidget, TreeListParent* notify, uint64_t id) {
    auto* w = new TreeListWidget(notify, style, id, parentWidget);
    if (!w->Core()->Created()) {
        delete w;
        return false;
    }
    w->setGeometry(x, y, width, height);
    if (exStyle) w->Core()->Send(TVM_SETEXTENDEDSTYLE, exStyle, LPARAM(exStyle));
    if (ownsWidget_) delete widget_;
    widget_ = w;
    core_ = w->Core();
    ownsWidget_ = parentWidget == nullptr;
    return true;
}

void CTreeListCtrl::Attach(TreeListCore* core, TreeListWidget* widget) {
    if (ownsWidget_) delete widget_;
    ownsWidget_ = false;
    core_ = core;
    widget_ = widget;
}

LRESULT CTreeListCtrl::Send(uint32_t message, WPARAM wParam, LPARAM lParam) const {
    return core_ ? core_->Send(message, wParam, lParam) : 0;
}

HTREEITEM CTreeListCtrl::InsertItem(uint32_t mask, const WCHAR* text, int image, int selectedImage, uint32_t state,
                                    uint32_t stateMask, LPARAM data, HTREEITEM parent, HTREEITEM insertAfter) {
    TVINSERTSTRUCTW insert;
    insert.hParent = parent;
    insert.hInsertAfter = insertAfter;
    insert.item.mask = mask;
    insert.item.pszText = const_cast<WCHAR*>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.state = state;
    insert.item.stateMask = stateMask;
    insert.item.lParam = data;
    return HTREEITEM(Send(TVM_INSERTITEMW, 0, &insert));
}

HTREEITEM CTreeListCtrl::InsertItem(const WCHAR* text, HTREEITEM parent, HTREEITEM insertAfter) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, insertAfter);
}

HTREEITEM CTreeListCtrl::InsertItemLocked(const TVINSERTSTRUCTW& insert) {
    return core_ ? HTREEITEM(core_->InsertItemLocked(insert)) : 0;
}

bool CTreeListCtrl::SetItem(HTREEITEM item, int column, uint32_t mask, const WCHAR* text, int image,
                            int selectedImage, uint32_t state, uint32_t stateMask, LPARAM data) {
    TVITEMW tv;
    tv.mask = mask | TVIF_SUBITEM;
    tv.hItem = item;
    tv.pszText = const_cast<WCHAR*>(text);
    tv.cchTextMax = text ? 256 : 0;
    tv.iImage = image;
    tv.iSelectedImage = selectedImage;
    tv.state = state;
    tv.stateMask = stateMask;
    tv.lParam = data;
    tv.cChildren = column;
    return Send(TVM_SETITEMW, 0, &tv) != 0;
}

bool CTreeListCtrl::SetItemText(HTREEITEM item, const WCHAR* text, int column) {
    TVITEMW tv;
    tv.mask = TVIF_SUBITEM | TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = const_cast<WCHAR*>(text);
    tv.cchTextMax = text ? 256 : 0;
    tv.cChildren = column;
    return Send(TVM_SETITEMW, 0, &tv) != 0;
}

bool CTreeListCtrl::SetItemState(HTREEITEM item, int column, uint32_t state, uint32_t stateMask) {
    TVITEMW tv;
    tv.mask = TVIF_SUBITEM | TVIF_HANDLE | TVIF_STATE;
    tv.hItem = item;
    tv.state = state;
    tv.stateMask = stateMask;
    tv.cChildren = column;
    return Send(TVM_SETITEMW, 0, &tv) != 0;
}

uint32_t CTreeListCtrl::GetItemState(HTREEITEM item, uint32_t stateMask, int column) const {
    TVITEMW tv;
    tv.mask = TVIF_SUBITEM | TVIF_HANDLE | TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = stateMask;
    tv.cChildren = column;
    return Send(TVM_GETITEMW, 0, &tv) ? tv.state : 0;
}

const WCHAR* CTreeListCtrl::GetItemText(HTREEITEM item, int column) const {
    TVITEMW tv;
    tv.mask = TVIF_TEXTPTR | TVIF_SUBITEM | TVIF_TEXT;
    tv.hItem = item;
    tv.cChildren = column;
    return Send(TVM_GETITEMW, 0, &tv) ? tv.pszText : nullptr;
}

void* CTreeListCtrl::GetItemUserData(uint32_t item) const {
    if (!core_) return nullptr;
    TreeListData* d = core_->Data();
    if (!d->userDataSize || item > d->itemCapacity) return nullptr;
    BaseItem* it = Item(d, item);
    return it ? reinterpret_cast<char*>(it) + sizeof(BaseItem) : nullptr;
}

int CTreeListCtrl::SetColumnInfo(int column, const WCHAR* text, int format, int width, int minWidth) {
    LVCOLUMNW lv;
    if (text) {
        lv.mask |= LVCF_TEXT;
        lv.pszText = const_cast<WCHAR*>(text);
        lv.cchTextMax = 256;
    }
    if (format >= 0) {
        lv.mask |= 0x80000001u;
        lv.fmt = format;
    }
    if (minWidth != 0x8000) {
        lv.mask |= LVCF_ORDER;
        lv.iOrder = minWidth;
    }
    lv.cx = std::abs(width);
    lv.mask |= width >= 0 ? LVCF_WIDTH : LVCF_SUBITEM;
    return int(Send(TLM_INSERTCOLUMN, WPARAM(column), &lv));
}

void CTreeListCtrl::ExpandAll(HTREEITEM item) {
    if (item == TVI_ROOT) item = GetChildItem(TVI_ROOT);
    for (; item; item = GetNextSiblingItem(item)) {
        Send(TVM_EXPAND, TVE_EXPAND | 0x80000000u, LPARAM(item));
        if (HTREEITEM child = GetChildItem(item)) ExpandAll(child);
    }
}

void CTreeListCtrl::ExpandItems(const std::vector<uint32_t>& items, uint32_t code) {
    if (core_) core_->ExpandItems(items, code);
}

void CTreeListCtrl::CollapseAll(HTREEITEM item) {
    if (item == TVI_ROOT) item = GetChildItem(TVI_ROOT);
    for (; item; item = GetNextSiblingItem(item)) {
        Send(TVM_EXPAND, TVE_COLLAPSE | 0x10000000u, LPARAM(item));
        if (HTREEITEM child = GetChildItem(item)) CollapseAll(child);
    }
}

bool CTreeListCtrl::ResetItemStorage(uint32_t count) { return core_ && core_->ResetItemStorage(count); }

void CTreeListCtrl::RefreshAllItems() {
    if (core_) core_->RefreshAllItems();
}

COLORREF CTreeListCtrl::SetItemTextColor(HTREEITEM item, int column, COLORREF color) {
    return core_ ? core_->SetCellColor(uint32_t(item), uint32_t(column), color, false) : TL_NOCOLOR;
}

COLORREF CTreeListCtrl::SetItemBkColor(HTREEITEM item, int column, COLORREF color) {
    return core_ ? core_->SetCellColor(uint32_t(item), uint32_t(column), color, true) : TL_NOCOLOR;
}

std::u16string ExportField(const std::u16string& text, char16_t separator) {
    if (text.find_first_of(std::u16string{separator, u'"', u'\r', u'\n'}) == std::u16string::npos) return text;
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

void CTreeListCtrl::GetAllItemsText(std::u16string& out, bool skipFirst, bool tab, bool crlf) const {
    const char16_t separator = tab ? u'\t' : u',';
    const std::u16string lineEnd = crlf ? u"\r\n" : u"\n";
    out.clear();
    HTREEITEM item = GetChildItem(TVI_ROOT);
    if (skipFirst && item) item = GetNextSiblingItem(item);
    for (; item; item = GetNextSiblingItem(item)) {
        int columns = int(Send(TLM_GETCOLUMNCOUNT));
        auto text = [&](int column) {
            const WCHAR* t = GetItemText(item, column);
            return ExportField(t ? std::u16string(t) : std::u16string(), separator);
        };
        std::u16string row = text(0);
        for (int c = 1; c < columns; ++c) {
            row += separator;
            row += text(c);
        }
        row += lineEnd;
        out += row;
    }
}

}  // namespace treelist
