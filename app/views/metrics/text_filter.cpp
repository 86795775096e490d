/*
 * Matches text against a find pattern, as a substring or a wildcard, folding both sides to upper
 * case unless case matters, and wraps two tree list operations: selecting a row and appending one.
 */
#include "views/metrics/text_filter.h"

#include "controls/treelist/ctreelistctrl.h"
#include "core/wildcard.h"

char16_t FoldFindCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 0x20);
    // These ranges have their capitals 0x20 lower. U+00F7 is a division sign and U+03C2, the final
    // sigma, has no capital at that distance, so both stay unchanged.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A))
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
    return c;
}

namespace {

std::u16string Folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = FoldFindCase(c);
    return out;
}

}  // namespace

bool TextFilter::Match(std::u16string_view text) const {
    std::u16string t, p;
    std::u16string_view tv = text, pv = pattern;
    if (!matchCase) {
        t = Folded(text);
        p = Folded(pattern);
        tv = t;
        pv = p;
    }
    // An empty pattern matches any text here, since find() returns 0.
    if (!wildcard) return tv.find(pv) != std::u16string_view::npos;
    return WildcardMatch(tv, pv);
}

void SelectCaretOrItem(treelist::CTreeListCtrl& control, std::uintptr_t item) {
    const auto caret = std::uintptr_t(control.Send(treelist::TVM_GETNEXTITEM, treelist::TVGN_CARET, 0));
    // The caret wins over the given item; with neither, nothing is sent.
    const std::uintptr_t target = caret ? caret : item;
    if (target) control.Send(treelist::TLM_SELECTCELL, 0, treelist::LPARAM(target));
}

std::uint64_t InsertCallbackItem(treelist::CTreeListCtrl& control, std::uint64_t parent, std::int64_t data) {
    using namespace treelist;
    TVINSERTSTRUCTW insert;
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The control stores no text and asks for it when needed.
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    insert.item.cchTextMax = 261;
    insert.item.lParam = data;
    return control.InsertItemLocked(insert);
}
