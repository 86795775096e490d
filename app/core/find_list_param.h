// The find requests of the graph views, which know whether the items are of
// build 1, while the lists read the side as secondBuild.
#pragma once

#include "core/zep_notify_param.h"

#include <cstdint>
#include <utility>
#include <vector>

inline ZEPNotify_FindListParam FindListParamOfBuild(int build1, std::vector<std::uint64_t> ids) {
    return ZEPNotify_FindListParam{build1 ? 0 : 1, std::move(ids)};
}
