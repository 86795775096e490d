// The graph of one pair of classes as its views use it without a window:
// the pair page's model and the summed rows of its metrics popup.
#pragma once

#include "views/kits/reports/report_html.h"
#include "views/kits/graph/popups.h"

#include <QString>

#include <cstdint>
#include <vector>

class CCallGraphTable;
class CGraphAttribute;

// The pair page's model from the class impact graph of the key: column 0
// class 1's members, column 1 class 2's, with the class texts of the page.
FilePairReportModel ClassPairReportModelOf(CCallGraphTable& table, std::uint64_t pairKey, std::uint64_t class1,
                                           std::uint64_t class2);

// The metrics popup of a pair graph for one build: the pair's class count and
// the sums of its classes' member graphs (key = member key + class id), each
// recounted first; no relation row.
std::vector<GraphMetricsRow> ClassPairMetricsRows(CCallGraphTable& table, CGraphAttribute& pairGraph,
                                                  std::uint64_t memberKey, int build, bool comparison);
