#include "core/report_table.h"

namespace {

std::vector<ZepReportRow>& Rows() {
    static std::vector<ZepReportRow> rows;
    return rows;
}

}  // namespace

ZepReportRegistration::ZepReportRegistration(const ZepReportRow& row) { Rows().push_back(row); }

const std::vector<ZepReportRow>& ReportRows() { return Rows(); }

const ZepReportRow* FindReportRow(unsigned command) {
    for (const ZepReportRow& row : Rows())
        if (row.command == command) return &row;
    return nullptr;
}
