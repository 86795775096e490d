// What one row of a tree report pane shows, and the count texts of the count
// table and the report summaries, computed from plain facts about the row so
// that they are tested without a window. The view gathers the facts (names,
// sources, access kinds, links) and stores the cells into its tree.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct ReviewMark;

// Colours as 0x00BBGGRR.
struct TreeColours {
    std::uint32_t normal = 0;
    std::uint32_t changed = 0;
    std::uint32_t added = 0;
    std::uint32_t deleted = 0;
    std::uint32_t outsideFilter = 0x3CB371;
    std::uint32_t focus = 0;
};

// "RRGGBB" of a 0x00BBGGRR colour, as the reports write it.
QString ColourText(std::uint32_t colour);

enum class RowChange { None, OutsideFilter, Changed, Added, Deleted };

// The change of a row by its node's kind and flags (0x300: outside the filter).
RowChange TreeRowChange(int kind, std::uint32_t nodeFlags);
// The string id of its text (0 for none) and its colour.
unsigned ChangeTextId(RowChange change);
std::uint32_t ChangeColour(RowChange change, const TreeColours& colours);

// 1 "R", 2 "W", 3 "RW", 4 "Rf", anything else "".
QString AccessKindText(int accessKind);
// The access stored with a function row: 0x01 "Rf", else 0x08 "R", 0x10 "W", 0x20 "RW".
QString FunctionAccessText(std::uint32_t flagWord);
// The impact string id of node flags: 0x32000 lost (114), 0x4000 (116), 0x8000 (115); 0 for none.
unsigned ImpactOfNodeFlags(std::uint32_t nodeFlags);

struct RowFacts {
    bool comparison = false;
    bool callStackMode = false;
    bool callersDirection = true;
    int kind = 0;                // graph node kind
    std::uint32_t nodeFlags = 0;
    std::uint64_t symbolId = 0;  // the node's symbol id (kinds 20-22 are named by it)
    std::uint64_t itemHandle = 0;
    bool shown = false;          // one of the selection's nodes
    QString name;                // the demangled name
    std::uint32_t flagWord = 0;  // stored with a function row
    int accessKind = 0;          // of a variable, member or element row
    unsigned memberImpact = 0;   // 114 / 115 of a member row's builds
    unsigned linkImpact = 0;     // 114 / 115 decided by the link to the parent row
    bool ancestorLost = false;   // an ancestor lost its impact (callees direction)
    QString tbrLabel;
    QString source1, source2;
    const ReviewMark* mark = nullptr;
};

struct RowCells {
    std::vector<QString> texts;          // name; comparison: change, impact; sources
    std::vector<std::uint32_t> colours;  // one per text
    std::optional<std::uint32_t> cell0Background;
    std::optional<bool> checked;         // from the row's mark
    std::optional<QString> memo;         // goes to cell texts.size()
};

RowCells ComputeRowCells(const RowFacts& facts, const TreeColours& colours);

// A count record: build 1 and build 2.
struct CountPair {
    std::int64_t build1 = 0;
    std::int64_t build2 = 0;
};

// The count group of a symbol kind: 3 methods, 4 static methods, 5 fields,
// 8 undetected methods, -1 not counted.
int CountGroupOfKind(unsigned kind);

struct CountRow {
    unsigned label;  // string id
    int count;       // count record
    int total;       // total record
};
// The count table's and the part summary's rows (five in analysis, seven in comparison).
std::vector<CountRow> CountTableRows(bool comparison);
// The full summary's rows: totals, the deleted-functions row only in comparison.
std::vector<CountRow> FullSummaryRows(bool comparison);

// "5/8(62.50%)"; 0.00 when the count or the total is 0.
QString RatioText(std::int64_t count, std::int64_t total);
// Cell 1 of the count table.
QString CountTableCell(bool comparison, unsigned label, CountPair count, CountPair total);
// The value cell of the part and of the full summary.
QString PartSummaryCell(bool comparison, unsigned label, CountPair count, CountPair total);
QString FullSummaryCell(bool comparison, unsigned label, CountPair total);
