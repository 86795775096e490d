/*
 * Keeps the registered pane maker in a hook slot found by its type, and returns null while that
 * slot is empty.
 */
#include "views/kits/panes/graph_links.h"

#include <utility>

#include "core/load_hook.h"

void SetGraphReportPaneMaker(GraphReportPaneMaker make) {
    LoadHook<GraphReportPaneMaker>() = std::move(make);
}

std::unique_ptr<GraphReportPane> MakeGraphReportPane(QWidget* parent, const QString& folder) {
    const GraphReportPaneMaker& make = LoadHook<GraphReportPaneMaker>();
    return make ? make(parent, folder) : nullptr;
}
