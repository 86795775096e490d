/*
 * Builds what the views of one class pair show: a report model taken from the class impact graphs,
 * with its texts replaced by class wording, and metrics rows summed over the member graphs of the
 * pair's classes.
 */
#include "views/class_relation/class_pair_graph.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "core/zep_output.h"
#include "views/class_relation/class_pair_texts.h"
#include "views/class_relation/class_relation_texts.h"

#include <QDir>

FilePairReportModel ClassPairReportModelOf(CCallGraphTable& table, std::uint64_t pairKey, std::uint64_t class1,
                                           std::uint64_t class2) {
    FilePairReportModel m = PairReportModelOf(table.ClassGraph(), table.perClassImpactGraphs, pairKey, class1, class2);
    m.texts = ClassPairReportTexts();
    return m;
}

std::vector<GraphMetricsRow> ClassPairMetricsRows(CCallGraphTable& table, CGraphAttribute& pairGraph,
                                                  std::uint64_t memberKey, int build, bool comparison) {
    GraphCounters sum;
    std::uint64_t classes = 0;
    for (const auto& [classId, node] : pairGraph.nodes) {
        // Zero means the class is absent from that build: with symbolId1 set and symbolId2 zero it
        // counts for build 0 only.
        if (build == 0 ? node->symbolId1 : node->symbolId2) ++classes;
        CGraphAttribute* members = table.getGraphAttributeNodeInClassImpact(memberKey + classId, true);
        // Such a class stays in the class count but adds nothing to the sums.
        if (!members) continue;
        table.UpdateGraphCounts(members);
        // Both builds are summed whichever one is asked for; ClassMetricsRows gets the build to
        // show.
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < GraphCounters::kClassCount; ++k) sum.classes[b][k] += members->counters.classes[b][k];
        sum.deletedFunctions += members->counters.deletedFunctions;
    }
    return ClassMetricsRows(classes, sum, build, comparison, false);
}
