// Headless core of the tree-list control: every operation is a message to
// Send(); the parent is told what happens through Notify and can veto.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "controls/treelist/treelist_defs.h"

namespace treelist {

struct TreeListData;

// Receives WM_NOTIFY; the answer is the notification's result (nonzero vetoes
// where the notification allows it).
class TreeListParent {
public:
    virtual ~TreeListParent() = default;
    virtual LRESULT Notify(TreeListCore& control, NMHDR* header) = 0;
    // TVN_GETDISPINFOW as its own type: an item's callback text or images
    // are asked for. A parent that does not take it gets it through Notify.
    virtual LRESULT ItemInfo(TreeListCore& control, NMTVDISPINFOW& info) { return Notify(control, &info.hdr); }
};

// What the window would do for the core: painting, scroll bars, timers, text
// measuring, system colours, image sizes. The defaults are the headless ones
// (font height 14, 7 pixels per character, 96 dpi).
class TreeListHost {
public:
    enum SysColor {
        kColorWindow, kColorWindowText, kColorBtnFace, kColorBtnShadow, kColorHighlight,
        kColorInfoBk, kColorScrollBar,
    };
    virtual ~TreeListHost() = default;
    virtual void Invalidate(const RECT& /*rect*/, bool /*erase*/) {}
    virtual void SetScrollInfo(int /*bar*/, int /*max*/, int /*page*/, int /*pos*/) {}
    // SIF_TRACKPOS of the bar (0 horizontal, 1 vertical).
    virtual int GetScrollTrackPos(int /*bar*/) { return 0; }
    virtual void SetTimer(uint32_t /*id*/, uint32_t /*ms*/) {}
    virtual void KillTimer(uint32_t /*id*/) {}
    virtual int TextWidth(const WCHAR* /*text*/, int length, bool /*bold*/) { return 7 * length; }
    virtual void FontMetrics(int32_t& height, int32_t& ascent, bool& fixedPitch) {
        height = 14;
        ascent = 11;
        fixedPitch = false;
    }
    virtual int ScaleY(int pixels) { return pixels; }
    virtual COLORREF GetSysColor(SysColor color);
    virtual void ImageSize(HIMAGELIST list, int32_t& width, int32_t& height) {
        width = height = list ? 16 : 0;
    }
    // The header model changed (items, widths, order, height).
    virtual void HeaderChanged() {}
    // Messages that need the window (editor, tooltip, drag image); the
    // headless answer is 0.
    virtual LRESULT WindowMessage(uint32_t /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
};

class TreeListCore {
public:
    // Creation (WM_CREATE); Created() is false when it ran out of memory.
    explicit TreeListCore(TreeListParent* parent, TreeListHost* host = nullptr, uint32_t style = 0,
                          uint64_t controlId = 1);
    ~TreeListCore();  // WM_DESTROY and WM_NCDESTROY
    TreeListCore(const TreeListCore&) = delete;
    TreeListCore& operator=(const TreeListCore&) = delete;

    bool Created() const { return created_; }
    LRESULT Send(uint32_t message, WPARAM wParam, LPARAM lParam);
    template <class T> LRESULT Send(uint32_t message, WPARAM wParam, T* lParam) {
        return Send(message, wParam, static_cast<LPARAM>(reinterpret_cast<intptr_t>(lParam)));
    }

    // WM_STYLECHANGED for GWL_STYLE.
    void SetStyle(uint32_t style);
    // WM_NOTIFY from the header (child id 1).
    LRESULT HeaderNotify(NMHEADERW* notification);
    // The store maintenance of timer 14611 (WM_TIMER).
    void OnTimer(uint32_t id);

    // Wrapper entry points that work under the lock without a message.
    LRESULT InsertItemLocked(const TVINSERTSTRUCTW& insert);
    bool ResetItemStorage(uint32_t count);
    // Many insertions in a row: the scroll range and the repaint of the rows
    // follow once, at the EndFill that closes the outermost BeginFill.
    void BeginFill();
    void EndFill();
    // TVM_EXPAND with `code` for each item in turn, holding the lock once for
    // all (it is released around every notification, as for the message).
    void ExpandItems(const std::vector<uint32_t>& items, uint32_t code);
    void RefreshAllItems();
    // The item and column colour without packing them into one argument.
    COLORREF SetCellColor(uint32_t item, uint32_t column, COLORREF color, bool background);
    // Text shown in a cell: a callback text is asked from the parent first
    // (what painting reads); returns an empty string for a missing cell.
    std::u16string DisplayText(uint32_t item, uint32_t column);
    // Every item's place in the tree's order (from 1, each parent before its
    // children), indexed by item; 0 where there is no item.
    std::vector<uint32_t> TreePlaces();

    TreeListData* Data() { return data_.get(); }

private:
    LRESULT Dispatch(uint32_t message, WPARAM wParam, LPARAM lParam);
    std::unique_ptr<TreeListData> data_;
    std::unique_ptr<TreeListHost> ownHost_;
    bool created_ = false;
};

// Keeps a fill of the control open for its lifetime (no control: nothing).
class TreeListFill {
public:
    explicit TreeListFill(TreeListCore* control) : control_(control) {
        if (control_) control_->BeginFill();
    }
    ~TreeListFill() {
        if (control_) control_->EndFill();
    }
    TreeListFill(const TreeListFill&) = delete;
    TreeListFill& operator=(const TreeListFill&) = delete;

private:
    TreeListCore* control_;
};

// Sorts (key, index) pairs by key, keeping the order of equal keys: pairs
// whose indices ascend come out as std::sort orders them. In passes over the
// key's 16-bit digits, skipping the digits that every key shares.
void SortByKeys(std::vector<std::pair<uint64_t, uint32_t>>& keyed);

// The pane-link table of synchronised pairs.
TreeListCore* TreeListGetPartner(TreeListCore* window);
bool TreeListIsSynchronised(TreeListCore* window);
// A mouse press makes its pane the active one.
void TreeListActivatePane(TreeListCore* window);
// 1 or 2 for the panes of slot 3, 3 for either pane of slot 14, else 0.
int TreeListGetPaneRole(TreeListCore* window);
TreeListCore* TreeListGetTipOwner(TreeListCore* window);

}  // namespace treelist
