// The stack-use report: "ReportStackUsePart.html" (the paths of one root,
// under the impact graph caption) or "ReportStackUseFull.html" (the whole
// graph's top paths), with the graph tiles the caller drew beside it and a
// table of number, stack bytes, function count and path. No widgets here.
#pragma once

#include "callgraph/whole_program_stack_paths.h"
#include "views/call_stack/tree_report_html.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class call_stack_path_html {
public:
    call_stack_path_html();
    virtual ~call_stack_path_html();

    // Creates the folder's last level and writes the page; Failed, with
    // `error` naming the path and the system's reason, when the file cannot
    // be made or written; Cancelled as soon as `cancelled` answers true.
    virtual ReportResult WriteReport(const std::filesystem::path& folder, const CancelCheck& cancelled, bool full,
                                     std::string& error);
    virtual bool WriteBody(std::FILE* file, const CancelCheck& cancelled, bool full);
    virtual bool WriteRows(std::FILE* file, const CancelCheck& cancelled);
    // Row `number` (shown as number + 1); names escaped, lines broken past 120 characters.
    QString FormatRow(int number, const CallStackPath& path) const;

    // The builds named on the page, from the loaded programs and the mode.
    void TakeBuilds();

    std::int32_t firstNumber = 0;  // the only row's number when there is at most one path
    std::int32_t nodeCountAddend = 0;
    bool noImages = false;
    std::int32_t imageRows = 0;
    std::int32_t imageColumns = 1;
    std::vector<CallStackPath> paths;
    // Said above the table when set: the search stopped before it knew the list complete.
    QString searchNote;

    bool comparison = false;
    QString objectPath1, objectPath2;
    // A node id's name; by default the analysed build's name texts.
    std::function<QString(std::uint64_t)> nameOf;
};
