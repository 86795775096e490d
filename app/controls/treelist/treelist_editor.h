// Payloads of the edit-start notifications.
#pragma once

#include "controls/treelist/treelist_defs.h"

namespace treelist {

constexpr int32_t TLN_CHOICESET = -434;
constexpr int32_t TLN_CHECKTOGGLED = -433;

struct NMTLEDITREQUEST {
    NMHDR hdr;
    TVITEMW item;
    uint32_t key = 0;
    int32_t droppedWidth = 0;
    int32_t choiceCount = 255;
    WCHAR* choiceString = nullptr;
    WCHAR** choiceArray = nullptr;
    int32_t x = 0;
    int32_t y = 0;
};

}  // namespace treelist
