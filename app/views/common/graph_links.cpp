/*
 * Keeps one maker of report panes for the whole program; until one is set, MakeGraphReportPane
 * returns null.
 */
#include "views/common/graph_links.h"

#include <utility>

namespace {

GraphReportPaneMaker& ReportPaneMaker() {
    static GraphReportPaneMaker make;
    return make;
}

}  // namespace

void SetGraphReportPaneMaker(GraphReportPaneMaker make) { ReportPaneMaker() = std::move(make); }

std::unique_ptr<GraphReportPane> MakeGraphReportPane(QWidget* parent, const QString& folder) {
    return ReportPaneMaker() ? ReportPaneMaker()(parent, folder) : nullptr;
}
