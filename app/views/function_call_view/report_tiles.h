// The graph pictures of a part report, drawn with the call graph view's
// picture code on the graph the report covers, for the report run of a
// frame that has no graph pane of its own to draw them.
#pragma once

#include <QString>

#include <functional>

class CCallGraphTable;
class CGraphAttribute;

struct ReportTiles {
    int rows = 0;
    int columns = 0;
};

// Writes "Quarrin_Report_<row>_<column>.png" for every tile of `graph` into
// `folder`; a picture that cannot be written goes to the output (level 1).
// False when cancelled.
bool WriteGraphReportTiles(CCallGraphTable& table, CGraphAttribute& graph, const QString& folder,
                           const std::function<bool()>& cancelled, ReportTiles& tiles);
