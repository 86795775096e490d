// The reports of the report menu and of the command line, one row each. A
// row is registered in the file of the view that writes its report, beside
// the writer: the frame's report commands, their enable rules, the report
// dialogs' switch, the command line's report switches and the batch's start
// are all read from the rows, so a report's dialog, rule and writer sit
// together.
#pragma once

#include <QString>

#include <vector>

struct ZepReportRow {
    // The report menu's command (framework/zep_commands.h).
    unsigned command = 0;
    // Runs the report's dialog modally; the dialog's result.
    int (*dialog)() = nullptr;
    // Whether the command is enabled; null: whenever a project is open.
    bool (*enabled)(bool project) = nullptr;

    // A report of the command line: its switch, without "-" and in lower
    // case (null: none; the switches the parser has of its own come first);
    // like -r it runs unattended and closes the program when done.
    const char* commandSwitch = nullptr;
    // The folder it writes into when the switch is given no value; a
    // relative one is inside the project's folder.
    const char* defaultFolder = nullptr;
    // Called when the batch starts, the project open and the folder made;
    // returns how many answers (ZEP_WM_FRAME_BATCH_STEP, ZEP_BATCH_NOT_WRITTEN
    // for a file not written) the batch waits for.
    int (*batch)(const QString& folder) = nullptr;
};

// Made at static initialisation, one per row, in the writer's file:
// `const ZepReportRegistration kReport{{command, dialog, enabled}};`, or
// `{{.commandSwitch = "x", .defaultFolder = "X", .batch = Write}}`.
struct ZepReportRegistration {
    explicit ZepReportRegistration(const ZepReportRow& row);
};

// Every registered row, in no particular order.
const std::vector<ZepReportRow>& ReportRows();
// The row of that report command, or null.
const ZepReportRow* FindReportRow(unsigned command);
// The row of that command-line switch (lower case, without "-"), or null.
const ZepReportRow* FindSwitchReportRow(const QString& commandSwitch);
