// Shared fixture of the tree-list tests: a control with a recording parent
// and the headless host (font height 14, 7 pixels per character).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/treelist/memmapped_array.h"
#include "controls/treelist/treelist_core.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_internal.h"

namespace treelist::test {

// Logs each notification before the hook runs, so a hook already finds its own code in the list.
// Without a hook the answer is 0.
struct RecordingParent : TreeListParent {
    std::vector<int32_t> codes;
    // Filled for a few codes only, so positions here do not line up with those in codes.
    std::vector<uint64_t> items;  // itemNew (or itemOld for deletions) of tree notifications
    std::function<LRESULT(TreeListCore&, NMHDR*)> hook;
    LRESULT Notify(TreeListCore& control, NMHDR* header) override {
        codes.push_back(header->code);
        // Only these carry NMTREEVIEWW; the display-info codes are shorter.
        static const int32_t kTree[] = {TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_ITEMEXPANDINGW,
                                        TVN_ITEMEXPANDEDW, TVN_DELETEITEMW, TVN_SINGLEEXPAND, TVN_BEGINDRAGW};
        if (std::find(std::begin(kTree), std::end(kTree), header->code) != std::end(kTree)) {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
            items.push_back(header->code == TVN_DELETEITEMW ? nm->itemOld.hItem : nm->itemNew.hItem);
        }
        return hook ? hook(control, header) : 0;
    }
    int Count(int32_t code) const {
        int n = 0;
        for (int32_t c : codes) n += c == code;
        return n;
    }
};

// A static inside an inline function is one object for the whole program, so all test sources
// share the same folder.
inline std::string& WorkFolder() {
    static std::string folder;
    return folder;
}

class TreeListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This runs once per suite, but the folder is made only the first time. mkdtemp writes the
        // final name over the X characters, so it needs a writable buffer.
        if (WorkFolder().empty()) {
            std::string templ = ::testing::TempDir() + "treelist-XXXXXX";
            ASSERT_NE(mkdtemp(templ.data()), nullptr);
            WorkFolder() = templ + "/";
        }
        SetProcessWorkFolderForTest(WorkFolder());
    }

    // Replaces the control but leaves the parent's records and hook alone. The new control is
    // built before the assignment destroys the old one.
    void Make(uint32_t style = 0, uint32_t width = 400, uint32_t height = 160) {
        tl = std::make_unique<TreeListCore>(&parent, nullptr, style);
        ASSERT_TRUE(tl->Created());
        Resize(width, height);
    }
    // WM_SIZE packs the width into the low 16 bits and the height above them: 400 by 160 becomes
    // 10486160. A width over 65535 would spill into the height.
    void Resize(uint32_t width, uint32_t height) { tl->Send(WM_SIZE, 0, LPARAM(width | (height << 16))); }
    TreeListData* D() { return tl->Data(); }

    uint32_t Insert(HTREEITEM parentItem, const std::u16string& text, HTREEITEM after = TVI_LAST, LPARAM data = 0,
                    uint32_t state = 0) {
        TVINSERTSTRUCTW ins;
        ins.hParent = parentItem;
        ins.hInsertAfter = after;
        // State is sent only when it is not 0, and the same bits serve as its mask, so no others
        // are touched.
        ins.item.mask = TVIF_TEXT | TVIF_PARAM | (state ? uint32_t(TVIF_STATE) : 0u);
        ins.item.pszText = const_cast<WCHAR*>(text.c_str());
        ins.item.lParam = data;
        ins.item.state = state;
        ins.item.stateMask = state;
        return static_cast<uint32_t>(tl->Send(TVM_INSERTITEMW, 0, &ins));
    }
    std::u16string Text(uint32_t item, int column = 0) {
        WCHAR buffer[300] = {};
        TVITEMW tv;
        tv.mask = TVIF_TEXT | (column ? uint32_t(TVIF_SUBITEM) : 0u);
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = 300;
        // For a column other than 0 the number travels in cChildren, marked by TVIF_SUBITEM.
        tv.cChildren = column;
        if (!tl->Send(TVM_GETITEMW, 0, &tv)) return u"<none>";
        return buffer;
    }
    std::vector<std::u16string> Children(HTREEITEM parentItem) {
        std::vector<std::u16string> out;
        for (auto n = tl->Send(TVM_GETNEXTITEM, 4, LPARAM(parentItem)); n; n = tl->Send(TVM_GETNEXTITEM, 1, n)) {
            out.push_back(Text(uint32_t(n)));
        }
        return out;
    }
    uint32_t State(uint32_t item) { return uint32_t(tl->Send(TVM_GETITEMSTATE, item, 0)); }
    LRESULT Expand(uint32_t item, uint32_t code = TVE_EXPAND) { return tl->Send(TVM_EXPAND, code, LPARAM(item)); }
    LRESULT InsertColumn(const std::u16string& text, uint32_t mask, int32_t cx, int32_t order = 0, int32_t fmt = 0) {
        // mask must name the fields that count among cx, order and fmt; the text flag is always
        // added. The column goes in after the existing ones.
        LVCOLUMNW col;
        col.mask = mask | LVCF_TEXT;
        col.pszText = const_cast<WCHAR*>(text.c_str());
        col.cx = cx;
        col.iOrder = order;
        col.fmt = fmt;
        return tl->Send(TLM_INSERTCOLUMN, D()->columnCount, &col);
    }

    // Declared before tl, and so destroyed after it: the control keeps a pointer to the parent and
    // may notify it while going away.
    RecordingParent parent;
    std::unique_ptr<TreeListCore> tl;
};

}  // namespace treelist::test
