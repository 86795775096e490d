/*
 * Draws a graph other than the table's main one with the call graph view's picture code, by
 * overriding where the view gets its graph. The extent comes from the node positions as they
 * stand, so the graph must be laid out before the call. `tiles` is filled before the pictures are
 * written, so a cancelled run still leaves the counts set.
 */
#include "views/function_call_view/report_tiles.h"

#include "callgraph/graph_model.h"
#include "core/zep_output.h"
#include "views/function_call_view/function_call_view.h"
#include "views/kits/graph/pictures.h"

#include <QDir>

#include <algorithm>

namespace {

// The call graph view's pictures of another graph than the main one.
class GraphPictures : public function_call_view {
public:
    GraphPictures(CCallGraphTable& table, CGraphAttribute& graph) : function_call_view(&table), graph_(graph) {}
    CGraphAttribute* GetGraphAttribute() override { return &graph_; }

private:
    CGraphAttribute& graph_;
};

}  // namespace

bool WriteGraphReportTiles(CCallGraphTable& table, CGraphAttribute& graph, const QString& folder,
                           const std::function<bool()>& cancelled, ReportTiles& tiles) {
    GraphPictures pictures(table, graph);
    // The extent of the laid-out graph.
    float width = 0, height = 0;
    // An empty graph leaves both extents at 0.
    for (const auto& [key, n] : graph.nodes) {
        width = std::max(width, float(n->x + n->width));
        height = std::max(height, float(n->y + n->height));
    }
    pictures.m_fGraphWidth = width;
    pictures.m_fGraphHeight = height;
    pictures.graphPresent = true;
    const TileGrid grid = ComputeTileGrid(width, height, 0);
    pictures.m_nTilesX = tiles.columns = grid.columns;
    pictures.m_nTilesY = tiles.rows = grid.rows;
    const QString base = QDir(folder).filePath(QStringLiteral("Quarrin_Report.png"));
    // A true result is passed on as false, the caller's sign for cancelled.
    if (pictures.WritePagePictures(cancelled, {}, base, 0)) return false;
    return true;
}
