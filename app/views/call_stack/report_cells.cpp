/*
 * Turns plain facts about a tree row into cell texts and colours, and count records into the texts
 * of the count table and the summaries. ComputeRowCells drives the row helpers: node kind and
 * flags give a change, the change gives a text and a colour, and a lost impact then overrides the
 * colour. The count functions stand apart: the row lists pair a label with record numbers, and the
 * cell functions format the records passed in for that label.
 */
#include "views/call_stack/report_cells.h"

#include "framework/term_strings.h"
#include "symlib/zp_kind.h"
#include "views/call_stack/review_file.h"

namespace {

constexpr unsigned kImpactLost = 114;
constexpr unsigned kImpactAppeared = 115;
constexpr unsigned kImpactLostRow = 391;
constexpr unsigned kDeletedFunctionsRow = 119;

bool IsFunction(int kind) { return kind == 0 || kind == 2 || kind == 4 || kind == 6; }
bool IsMember(int kind) { return kind >= 8 && kind <= 11; }
bool IsTbrLink(int kind) { return kind >= 20 && kind <= 22; }

QString Decorated(const QString& access, const QString& name) {
    return access.isEmpty() ? name : QStringLiteral("<%1> %2").arg(access, name);
}

}  // namespace

QString ColourText(std::uint32_t c) {
    // The lowest byte is red and is written first, so 0x3CB371 becomes "71B33C".
    return QString::asprintf("%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

RowChange TreeRowChange(int kind, std::uint32_t nodeFlags) {
    // The filter flags are tested before the kind, so a changed row outside the filter shows as
    // outside, not as changed.
    if (nodeFlags & 0x300) return RowChange::OutsideFilter;
    switch (kind) {
        case 6: case 7: case 11: case 15: return RowChange::Changed;
        case 4: case 5: case 10: case 14: case 22: return RowChange::Added;
        case 2: case 3: case 9: case 13: case 21: return RowChange::Deleted;
        default: return RowChange::None;
    }
}

unsigned ChangeTextId(RowChange change) {
    switch (change) {
        case RowChange::OutsideFilter: return 61453;
        case RowChange::Changed: return 61352;
        case RowChange::Added: return 61353;
        case RowChange::Deleted: return 61354;
        default: return 0;
    }
}

std::uint32_t ChangeColour(RowChange change, const TreeColours& c) {
    switch (change) {
        case RowChange::OutsideFilter: return c.outsideFilter;
        case RowChange::Changed: return c.changed;
        case RowChange::Added: return c.added;
        case RowChange::Deleted: return c.deleted;
        default: return c.normal;
    }
}

QString AccessKindText(int accessKind) {
    switch (accessKind) {
        case 1: return QStringLiteral("R");
        case 2: return QStringLiteral("W");
        case 3: return QStringLiteral("RW");
        case 4: return QStringLiteral("Rf");
        default: return {};
    }
}

QString FunctionAccessText(std::uint32_t w) {
    // The tests run in this order and the first hit decides: 0x18 gives "R", because read and
    // write together have their own bit 0x20.
    if (w & 0x01) return QStringLiteral("Rf");
    if (w & 0x08) return QStringLiteral("R");
    if (w & 0x10) return QStringLiteral("W");
    if (w & 0x20) return QStringLiteral("RW");
    return {};
}

unsigned ImpactOfNodeFlags(std::uint32_t f) {
    // Lost is tested first, so 0x6000, which holds 0x2000 and 0x4000, gives 114 and not 116.
    if (f & 0x32000) return kImpactLost;
    if (f & 0x4000) return 116;
    if (f & 0x8000) return kImpactAppeared;
    return 0;
}

RowCells ComputeRowCells(const RowFacts& r, const TreeColours& colours) {
    QString name = r.name;
    if (r.callStackMode) {
        if (IsTbrLink(r.kind)) {
            name = r.symbolId ? QStringLiteral("set ") + name : QStringLiteral("calTBR");
        } else if (IsFunction(r.kind)) {
            const QString access = FunctionAccessText(r.flagWord);
            const QString plain = name;
            name = Decorated(access, plain);
            // The first item (handle 1) gets no TBR mark in the callees direction. The name is
            // rebuilt from the plain one, so access "R" gives "<R><TBR> name" and not a second
            // "<R>".
            if ((r.flagWord & 0x40) && (r.itemHandle != 1 || r.callersDirection))
                name = access.isEmpty() ? QStringLiteral("<TBR> ") + plain
                                        : QStringLiteral("<%1><TBR> %2").arg(access, plain);
        } else {
            name = Decorated(AccessKindText(r.accessKind), name);
        }
    }
    // Added last, so it stands before the access mark: "<Rc> <R> name". Bit 0x800 alone counts in
    // analysis but not in comparison.
    if (r.nodeFlags & (r.comparison ? 0x1000u : 0x1800u)) name = QStringLiteral("<Rc> ") + name;

    const RowChange change = TreeRowChange(r.kind, r.nodeFlags);
    const unsigned changeId = ChangeTextId(change);
    const QString changeText = changeId ? LoadTermString(changeId) : QString();
    std::uint32_t colour = ChangeColour(change, colours);

    QString impact;
    if (r.comparison && !IsTbrLink(r.kind)) {
        unsigned id = 0;
        if (!r.callStackMode) {
            id = ImpactOfNodeFlags(r.nodeFlags);
        } else {
            id = r.linkImpact;
            // A member's own impact is the fallback when the link decided nothing, in the callees
            // direction. The ancestor test comes after it, so a lost ancestor overrides both.
            if (!id && IsMember(r.kind) && !r.callersDirection) id = r.memberImpact;
            if (!r.callersDirection && r.ancestorLost) id = kImpactLost;
        }
        // Lost impact replaces the change colour for the whole row, since one colour is assigned
        // to each cell below.
        if (id == kImpactLost) colour = colours.deleted;
        if (id) impact = LoadTermString(id);
        if (!r.tbrLabel.isEmpty()) impact += (impact.isEmpty() ? QString() : QStringLiteral(",")) + r.tbrLabel;
    }

    RowCells cells;
    // Comparison pushes five texts, analysis two. The memo's cell follows from that count, so
    // another column here moves the memo too.
    cells.texts.push_back(name);
    if (r.comparison) {
        cells.texts.push_back(changeText);
        cells.texts.push_back(impact);
    }
    cells.texts.push_back(r.source1);
    if (r.comparison) cells.texts.push_back(r.source2);
    cells.colours.assign(cells.texts.size(), colour);
    if (r.shown && !IsMember(r.kind)) {
        cells.cell0Background = colours.focus;
        // The name is drawn in the inverse of its new background: focus 0xFF0000 gives 0x00FFFF. A
        // row without a change text keeps its colour.
        if (!changeText.isEmpty()) cells.colours[0] = colours.focus ^ 0xFFFFFF;
    }
    if (r.mark) {
        cells.checked = r.mark->checked;
        cells.memo = r.mark->memo;
    }
    return cells;
}

int CountGroupOfKind(unsigned kind) {
    switch (FoldSymbolKind(kind)) {
        case 66: case 79: case 80: return 3;
        case 67: case 81: return 4;
        case 68: case 70: case 71: case 75: return 5;
        case 73: case 74: case 82: case 83: return 8;
        default: return -1;
    }
}

std::vector<CountRow> CountTableRows(bool comparison) {
    std::vector<CountRow> rows = {{9027, 3, 13}, {9115, 4, 14}, {118, 8, 18}, {kImpactLostRow, 11, 21},
                                  {9029, 5, 15}, {9116, 6, 16}, {252, 7, 17}};
    if (!comparison) std::erase_if(rows, [](const CountRow& r) { return r.label == 118 || r.label == kImpactLostRow; });
    return rows;
}

std::vector<CountRow> FullSummaryRows(bool comparison) {
    std::vector<CountRow> rows = {{9027, 13, 13}, {9115, 14, 14}, {118, 18, 18}};
    if (comparison) rows.push_back({kDeletedFunctionsRow, 21, 21});
    // Appended after the optional row, which puts the deleted functions fourth of seven in
    // comparison.
    for (CountRow r : {CountRow{9029, 15, 15}, CountRow{9116, 16, 16}, CountRow{252, 17, 17}}) rows.push_back(r);
    return rows;
}

QString RatioText(std::int64_t count, std::int64_t total) {
    // Testing the total as well keeps the division from meeting 0; 1 of 3 gives "1/3(33.33%)".
    const double percent = count && total ? 100.0 * static_cast<double>(count) / static_cast<double>(total) : 0.0;
    return QString::asprintf("%lld/%lld(%.2f%%)", static_cast<long long>(count), static_cast<long long>(total),
                             percent);
}

QString CountTableCell(bool comparison, unsigned label, CountPair count, CountPair total) {
    const QString b1 = RatioText(count.build1, total.build1) + u'\n';
    if (!comparison) return b1;
    // This row has no ratio: it shows the build 2 count as a bare number, whatever the totals are.
    if (label == kImpactLostRow) return QString::number(count.build2);
    return RatioText(count.build2, total.build2) + QStringLiteral("　[") + b1 + u']';
}

QString PartSummaryCell(bool comparison, unsigned label, CountPair count, CountPair total) {
    // Unlike the count table's cell, no line feed follows the build 1 ratio, and a plain space
    // stands before the bracket.
    const QString b1 = RatioText(count.build1, total.build1);
    if (!comparison) return b1;
    if (label == kImpactLostRow) return QString::number(count.build2);
    return RatioText(count.build2, total.build2) + QStringLiteral(" [") + b1 + u']';
}

QString FullSummaryCell(bool comparison, unsigned label, CountPair total) {
    if (!comparison) return QString::number(total.build1);
    // With totals of 0 and 7 this row reads "7", where another row would show both builds, the
    // first in brackets.
    if (label == kDeletedFunctionsRow) return QString::number(total.build2);
    return QStringLiteral("%1　[%2]").arg(total.build2).arg(total.build1);
}
