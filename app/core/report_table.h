// The reports of the report menu, one row each. A row is registered in the
// file of the view that writes its report, beside the writer: the frame's
// report commands, their enable rules and the report dialogs' switch are all
// read from the rows, so a report's dialog, rule and writer sit together.
#pragma once

#include <vector>

struct ZepReportRow {
    // The report menu's command (framework/zep_commands.h).
    unsigned command = 0;
    // Runs the report's dialog modally; the dialog's result.
    int (*dialog)() = nullptr;
    // Whether the command is enabled; null: whenever a project is open.
    bool (*enabled)(bool project) = nullptr;
};

// Made at static initialisation, one per row: `const ZepReportRegistration
// kReport{{command, dialog, enabled}};` in the writer's file.
struct ZepReportRegistration {
    explicit ZepReportRegistration(const ZepReportRow& row);
};

// Every registered row, in no particular order.
const std::vector<ZepReportRow>& ReportRows();
// The row of that report command, or null.
const ZepReportRow* FindReportRow(unsigned command);
