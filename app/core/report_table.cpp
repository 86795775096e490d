/*
 * Collects the report rows during static initialisation and finds them by linear search, the first
 * match winning.
 */
#include "core/report_table.h"

namespace {

std::vector<ZepReportRow>& Rows() {
    // Built on first use, so registrations in other files may run before this file's statics.
    static std::vector<ZepReportRow> rows;
    return rows;
}

}  // namespace

ZepReportRegistration::ZepReportRegistration(const ZepReportRow& row) { Rows().push_back(row); }

const std::vector<ZepReportRow>& ReportRows() { return Rows(); }

const ZepReportRow* FindReportRow(unsigned command) {
    // 0 is the default of a row without a command, which the loop would otherwise match.
    if (command == 0) return nullptr;
    for (const ZepReportRow& row : Rows())
        if (row.command == command) return &row;
    return nullptr;
}

const ZepReportRow* FindSwitchReportRow(const QString& commandSwitch) {
    for (const ZepReportRow& row : Rows())
        if (row.commandSwitch && commandSwitch == QLatin1String(row.commandSwitch)) return &row;
    return nullptr;
}
