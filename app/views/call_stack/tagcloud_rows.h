// Reading the rows of a tree report pane: the graph node of an item and its
// neighbours in the tree (0 where there is none).
#pragma once

#include "controls/treelist/ctreelistctrl.h"

#include <cstdint>

class CGraphNode;

namespace tagcloud_rows {

inline const CGraphNode* NodeAt(const treelist::CTreeListCtrl& tree, std::uint32_t item) {
    if (!item) return nullptr;
    treelist::TVITEMW tv;
    tv.mask = treelist::TVIF_PARAM;
    tv.hItem = item;
    return tree.Send(treelist::TVM_GETITEMW, 0, &tv) ? reinterpret_cast<const CGraphNode*>(tv.lParam) : nullptr;
}

inline std::uint32_t ParentOf(const treelist::CTreeListCtrl& tree, std::uint32_t item) {
    return static_cast<std::uint32_t>(tree.Send(treelist::TVM_GETNEXTITEM, 3, treelist::LPARAM(item)));
}

inline std::uint32_t ChildOf(const treelist::CTreeListCtrl& tree, std::uint32_t item) {
    return static_cast<std::uint32_t>(tree.GetChildItem(item));
}

inline std::uint32_t NextOf(const treelist::CTreeListCtrl& tree, std::uint32_t item) {
    return static_cast<std::uint32_t>(tree.GetNextSiblingItem(item));
}

}  // namespace tagcloud_rows
