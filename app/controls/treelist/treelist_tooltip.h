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

}  // namespace treelist
