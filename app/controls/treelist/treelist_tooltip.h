// Payload of TLN_GETTIPTEXT: the members sit at the offsets parents read.
#pragma once

#include "controls/treelist/treelist_defs.h"

namespace treelist {

struct NMTLTIPTEXT {
    NMHDR hdr;
    uint32_t first = 0;
    uint32_t reserved0 = 0;
    uint32_t second = 0;
    uint8_t reserved1[52] = {};
    TVITEMW item;
    int32_t x = 0;
    int32_t y = 0;
};

// The window that message 2034 asks for tip texts of a pane pair; it is
// registered with TLM_LINKPANE and flag 0x1000. Null keeps the cell's text.
constexpr uint32_t TLM_OWNERTIPTEXT = 2034;
class TreeListTipOwner {
public:
    virtual ~TreeListTipOwner() = default;
    virtual const WCHAR* OwnerTipText(WPARAM item, LPARAM which) = 0;
};

}  // namespace treelist
