// The find filter of the metrics trees and the stack views, and the caret
// selection they share. No Qt: the tree-list is driven by its messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace treelist {
class CTreeListCtrl;
}

struct TextFilter {
    std::u16string pattern;
    bool matchCase = false;
    bool searchDown = true;
    bool wildcard = false;

    // Without wildcard: the pattern occurs in the text. With wildcard the
    // whole text matches, "*" any run (also none), "?" one character.
    // Without match-case both sides are compared upper-cased.
    bool Match(std::u16string_view text) const;
};

// Upper case of the letters a find folds (ASCII, Latin-1, Greek, Cyrillic,
// full-width Latin).
char16_t FoldFindCase(char16_t c);

// Selects the control's caret item again, or `item` when it has none.
void SelectCaretOrItem(treelist::CTreeListCtrl& control, std::uintptr_t item);

// Appends an item whose text the control asks for, `data` as its item
// data, under the item-storage lock; 0 when the control refused it.
std::uint64_t InsertCallbackItem(treelist::CTreeListCtrl& control, std::uint64_t parent, std::int64_t data);
