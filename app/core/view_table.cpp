/*
 * Keeps the registered rows function in a hook and calls it anew for each ViewRows().
 */
#include "core/view_table.h"

#include "core/load_hook.h"

void SetViewRows(ZepViewRows rows) { LoadHook<ZepViewRows, ZepViewRow>() = rows; }

std::span<const ZepViewRow> ViewRows() {
    const ZepViewRows rows = LoadHook<ZepViewRows, ZepViewRow>();
    return rows ? rows() : std::span<const ZepViewRow>();
}
