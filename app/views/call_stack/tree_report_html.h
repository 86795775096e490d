// The tree report pages "ReportFull.html" and "ReportPart.html", written from
// a snapshot of the rows: the GUI thread reads the trees into ReportRow
// records, the report worker writes the page from them and polls the run's
// cancel flag between rows. No widgets here.
#pragma once

#include "views/call_stack/report_cells.h"
#include "views/call_stack/review_file.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One row of a list or path table, its texts as the row shows them (not yet
// escaped) and its colour.
struct ReportRow {
    bool shown = false;        // "*" in the kind cell, on the focus colour
    bool highlighted = false;  // a path table's selected row
    QString kindLabel;         // "Method", "Field", ...: written as it is
    QString recursive;         // list tables: "Rc" or ""
    QString level, access;     // path tables
    QString indent;            // path tables: in front of the name, outside its colour
    QString name;              // with the tree drawing in front in list tables
    QString changeText;
    QString impactText;
    bool impactLost = false;   // the row takes the deleted colour
    std::optional<std::uint32_t> colour;  // the row's colour; none: no font element
    QString source1, source2;
    std::optional<ReviewMark> mark;
};

struct ReportPathTable {
    unsigned heading = 0;  // string id
    std::vector<ReportRow> rows;
};

struct TreeReportPage {
    bool full = false;
    bool searchTitle = false;  // the part report of a call-relation search graph
    bool noPictures = false;
    bool comparison = false;
    QString objectPath1, objectPath2;
    int imageRows = 1;
    int imageColumns = 1;
    std::vector<std::pair<QString, QString>> summary;  // label, value
    std::vector<ReportRow> list;
    std::vector<ReportPathTable> pathTables;  // part report only
    TreeColours colours;
    std::uint32_t highlight = 0x00D77800;  // selection colour, 0x00BBGGRR
};

// The summary rows of the part report (pane counts against the project
// totals) and of the full report (totals), from the 22 count records.
std::vector<std::pair<QString, QString>> PartSummary(bool comparison, const CountPair (&records)[22]);
std::vector<std::pair<QString, QString>> FullSummary(bool comparison, const CountPair (&records)[22]);

// The tree drawing in front of a row's name: for each ancestor below the
// root, outermost first, "┃" when it has a next sibling, else U+3000; then
// "┣" when the row has a next sibling, else "┗". Roots get nothing.
QString TreeFormPrefix(const std::vector<bool>& ancestorsContinue, bool hasNextSibling);
// The kind cell's label of a symbol kind ("Elm" for an element row of a path table).
QString ReportKindLabel(unsigned symbolKind, bool pathElement);
// The change texts of the report: fixed words, only 61453 from the table.
QString ReportChangeText(RowChange change);
// "line:path" of each declaration, joined by " / ".
QString JoinDeclarations(const std::vector<std::pair<int, QString>>& declarations);

using CancelCheck = std::function<bool()>;

// Writes the page; false as soon as `cancelled` answers true (what was
// written stays).
bool WriteTreeReportDocument(std::FILE* file, const TreeReportPage& page, const CancelCheck& cancelled);

enum class ReportResult { Done, Cancelled, Failed };
// Makes the folder's last level, writes folder/ReportFull.html or
// ReportPart.html. Failed, with `error` naming the path and the system's
// reason, when the file cannot be made or written.
ReportResult WriteTreeReportFile(const std::filesystem::path& folder, const TreeReportPage& page,
                                 const CancelCheck& cancelled, std::string& error);
// The whole page as WriteTreeReportDocument writes it, made ahead of its
// file; empty when it could not be made.
std::string TreeReportDocumentBytes(const TreeReportPage& page);
// The page made by TreeReportDocumentBytes, into the file WriteTreeReportFile
// writes (`full`: ReportFull.html), with its errors.
bool WriteTreeReportBytes(const std::filesystem::path& folder, bool full, const std::string& bytes, std::string& error);
