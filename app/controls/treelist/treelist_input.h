// Keys, typed characters and button presses of the tree-list control.
#pragma once

#include <cstdint>

namespace treelist {

struct TreeListData;

enum : uint32_t {
    VK_BACK = 0x08, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
};

// The virtual key of a Qt key, 0 for keys the control leaves alone.
uint32_t VirtualKey(int qtKey);
void TreeListKeyDown(TreeListData* d, uint32_t key, bool shift, bool ctrl);
void TreeListTypeAhead(TreeListData* d, uint32_t character);
void TreeListMouseButton(TreeListData* d, uint32_t message, uint32_t keys, int x, int y);
void TreeListToggleCheck(TreeListData* d, uint32_t item, int x, int y);
// Depth-first walks after an item that stay inside the subtree of root.
uint32_t TreeListNextSelectedBelow(TreeListData* d, uint64_t item, uint32_t root);
uint32_t TreeListNextUnselectedBelow(TreeListData* d, uint64_t item, uint32_t root);

}  // namespace treelist
