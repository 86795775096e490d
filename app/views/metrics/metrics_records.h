// The item record of the two metrics trees, read by the detail list, the
// report pages and the CSV lists.
#pragma once

#include "views/kits/lists/list_row_type.h"

#include <cstdint>

struct tag_TreeDataMetricsFile {
    std::uint64_t nodeId = 0;
    std::uint64_t nameId = 0;
    std::uint8_t kind = 0;
    std::uint8_t compareState = 0;  // 0 unchanged or single build, 1 changed, 2 one build only
    std::uint8_t level = 0;
    std::uint8_t onlyInBuild2 = 0;  // a build-1 record that repeats the build-2 symbol
    std::uint64_t sourceNodeId = 0;
};

// What the detail list shows and the pages write.
enum MetricsDetailKind : int {
    kDetailProject = 0,
    kDetailSource = 1,
    kDetailSection = 2,
    kDetailClass = 3,
    kDetailFunction = 4,
    kDetailFunctionLabel = 5,
    kDetailNamespace = 7,
};

// Compare state of a list row type: 1, 2 -> 2; 3, 5, 6 -> 1; others 0.
inline std::uint8_t CompareStateOfRowType(int rowType) {
    if (rowType == kListRowDeleted || rowType == kListRowAdded) return 2;
    if (rowType == kListRowChangedPair || rowType == kListRowChangedOld || rowType == kListRowChangedNew) return 1;
    return 0;
}
