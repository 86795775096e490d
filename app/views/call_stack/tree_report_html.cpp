/*
 * Turns a filled TreeReportPage into the HTML page of a tree report, ReportFull.html or
 * ReportPart.html. The small text helpers make the cells, RowLine joins them into one table row,
 * and WriteTreeReportDocument puts the whole page on a stream in reading order. That stream is
 * either the page file itself or a memory buffer, whose bytes can be written to the file later.
 * Two outcomes travel separately: a false from the document writer means cancelled, while a failed
 * write goes unnoticed line by line and is looked for when the stream is closed.
 */
#include "views/call_stack/tree_report_html.h"

#include "framework/term_strings.h"
#include "symlib/zp_kind.h"
#include "views/kits/reports/report_text.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <system_error>

namespace {

std::u16string W(const QString& s) { return s.toStdU16String(); }
// For text that may hold markup: a memo "impact <1>" reaches the page as "impact &lt;1&gt;".
QString Esc(const QString& s) { return QString::fromStdU16String(EscapeHtml(W(s))); }
QString Td(const QString& s) { return QStringLiteral("<td>") + s + QStringLiteral("</td>"); }

bool Line(std::FILE* f, const QString& s) { return ReportOutputW2S(f, W(s)); }

// Decides the cells between kind and name: a List row has the recursion cell, a Path row has level
// and access. Without a comparison that makes six cells against seven.
enum class Table { List, Path };

// Name, impact text, sources and memo are escaped here; kind, recursion, level, access, indent and
// change text go in raw, so they must hold no markup characters.
QString RowLine(const ReportRow& r, Table table, const TreeReportPage& page) {
    const TreeColours& c = page.colours;
    std::optional<std::uint32_t> colour = r.colour;
    // A lost impact overrides the row's own colour, and below it also takes the focus background
    // from a shown row, which then keeps only its star.
    if (r.impactLost) colour = c.deleted;
    const QString font = colour ? QStringLiteral("<font color=\"#%1\">").arg(ColourText(*colour)) : QString();

    QString line = r.highlighted ? QStringLiteral("<tr bgcolor=\"#%1\">").arg(ColourText(page.highlight))
                                 : QStringLiteral("<tr>");
    line += r.mark && r.mark->checked ? QStringLiteral("<td>v</td>") : QStringLiteral("<td> </td>");
    if (r.shown && !r.impactLost) {
        // Only the kind cell gets the focus background. If the row has a change, its text takes
        // the complement, every colour bit flipped, to stay readable: 0xFFFF00 gives 0x0000FF.
        line += QStringLiteral("<td bgcolor=\"#%1\">").arg(ColourText(c.focus));
        if (!r.changeText.isEmpty())
            line += QStringLiteral("<font color=\"#%1\">").arg(ColourText(c.focus ^ 0xFFFFFF));
    } else {
        line += QStringLiteral("<td>") + font;
    }
    line += (r.shown ? QStringLiteral("*") : QString()) + r.kindLabel + QStringLiteral("</td>");
    if (table == Table::List) {
        line += Td(font + r.recursive) + Td(font + Esc(r.name));
    } else {
        // The indent stands before the font tag, so the tree lines keep the default colour and
        // only the name is coloured.
        line += Td(font + r.level) + Td(font + r.access) + Td(r.indent + font + Esc(r.name));
    }
    if (page.comparison) line += Td(font + r.changeText) + Td(font + Esc(r.impactText));
    line += Td(font + Esc(r.source1));
    if (page.comparison) line += Td(font + Esc(r.source2));
    line += Td(r.mark ? Esc(r.mark->memo) : QString()) + QStringLiteral("</tr>");
    return line;
}

// Heads for the cells RowLine writes after the name: source and memo, or change, impact, both
// sources and memo in a comparison. A change to the order or number of those cells must be made in
// both places.
QString ColumnHeaders(bool comparison) {
    return comparison ? LoadTermString(61349) + LoadTermString(113) + LoadTermString(61350) + LoadTermString(61351) +
                            LoadTermString(230)
                      : LoadTermString(61350) + LoadTermString(230);
}

bool WriteRows(std::FILE* f, const std::vector<ReportRow>& rows, Table table, const TreeReportPage& page,
               const CancelCheck& cancelled) {
    for (const ReportRow& r : rows) {
        // Asked before each row, so a cancelled table ends after a complete row. An empty table
        // never asks and counts as written.
        if (cancelled()) return false;
        Line(f, RowLine(r, table, page));
    }
    return true;
}

}  // namespace

std::vector<std::pair<QString, QString>> PartSummary(bool comparison, const CountPair (&records)[22]) {
    std::vector<std::pair<QString, QString>> rows;
    for (const CountRow& r : CountTableRows(comparison))
        rows.emplace_back(LoadTermString(r.label),
                          PartSummaryCell(comparison, r.label, records[r.count], records[r.total]));
    return rows;
}

// Unlike the part summary, which sets a count against its total, this takes the total alone.
std::vector<std::pair<QString, QString>> FullSummary(bool comparison, const CountPair (&records)[22]) {
    std::vector<std::pair<QString, QString>> rows;
    for (const CountRow& r : FullSummaryRows(comparison))
        rows.emplace_back(LoadTermString(r.label), FullSummaryCell(comparison, r.label, records[r.total]));
    return rows;
}

QString TreeFormPrefix(const std::vector<bool>& ancestorsContinue, bool hasNextSibling) {
    QString out;
    for (bool more : ancestorsContinue) out += more ? QStringLiteral("┃") : QStringLiteral("　");
    out += hasNextSibling ? QStringLiteral("┣") : QStringLiteral("┗");
    return out;
}

QString ReportKindLabel(unsigned symbolKind, bool pathElement) {
    if (IsFunctionSymbolKind(symbolKind)) return QStringLiteral("Method");
    switch (FoldSymbolKind(symbolKind)) {
        case 17: case 19: case 20: case 21: case 26: case 28: case 29: case 30:
        case 68: case 69: case 75: case 76:
            return QStringLiteral("Field");
        default: break;
    }
    // Must come after the function and field tests and before the switch below: in a path table
    // whatever is left is an element, so labels such as "BClass" appear only without pathElement.
    if (pathElement) return QStringLiteral("Elm");
    switch (FoldSymbolKind(symbolKind)) {
        case 10: return QStringLiteral("BClass");
        case 11: case 12: return QStringLiteral("Mem");
        case 57: case 58: return QStringLiteral("Func");
        case 70: return QStringLiteral("Property");
        case 71: return QStringLiteral("Event");
        default: return {};
    }
}

QString ReportChangeText(RowChange change) {
    switch (change) {
        case RowChange::OutsideFilter: return LoadTermString(61453);
        case RowChange::Changed: return QStringLiteral("変更");
        case RowChange::Added: return QStringLiteral("追加");
        case RowChange::Deleted: return QStringLiteral("削除");
        default: return {};
    }
}

// {12, "a.c"} and {7, "b.h"} give "12:a.c / 7:b.h". The path is filled in last, so a "%1" inside
// it stays as it is.
QString JoinDeclarations(const std::vector<std::pair<int, QString>>& declarations) {
    QStringList parts;
    for (const auto& [line, path] : declarations) parts << QStringLiteral("%1:%2").arg(line).arg(path);
    return parts.join(QStringLiteral(" / "));
}

// On cancel it returns at once, leaving the table and the document without their closing tags; the
// caller has to treat such output as incomplete.
bool WriteTreeReportDocument(std::FILE* f, const TreeReportPage& page, const CancelCheck& cancelled) {
    WriteReportHead(f);
    Line(f, LoadTermString(page.full ? 61337 : page.searchTitle ? 61338 : 61336));
    Line(f, QStringLiteral("<p>") + LoadTermString(61339) + Esc(page.objectPath1) + QStringLiteral("</p>"));
    if (page.comparison)
        Line(f, QStringLiteral("<p>") + LoadTermString(61340) + Esc(page.objectPath2) + QStringLiteral("</p>"));
    if (!page.noPictures) {
        Line(f, LoadTermString(page.full ? 61341 : 61342));
        for (int r = 0; r < page.imageRows; ++r) ReportOutputW2S(f, ReportPictureRow(r, page.imageColumns));
    }
    if (cancelled()) return false;

    Line(f, LoadTermString(354));
    Line(f, QStringLiteral("<table border=\"1\" align=\"center\" width=\"35%\">"));
    Line(f, QStringLiteral("<tr><th>") + LoadTermString(237) + QStringLiteral("</th><th>") + LoadTermString(240) +
                QStringLiteral("</th></tr>"));
    for (const auto& [label, value] : page.summary) {
        if (cancelled()) return false;
        Line(f, QStringLiteral("<tr>") + Td(label) + Td(value) + QStringLiteral("</tr>"));
    }
    Line(f, QStringLiteral("</table>"));

    const QString table = QStringLiteral("<table border=\"1\" align=\"center\">");
    Line(f, LoadTermString(page.full ? 61343 : 61344));
    Line(f, table);
    Line(f, QStringLiteral("<tr>") + LoadTermString(61348) + ColumnHeaders(page.comparison) + QStringLiteral("</tr>"));
    if (!WriteRows(f, page.list, Table::List, page, cancelled)) return false;
    Line(f, QStringLiteral("</table>"));

    // A full page ignores any path tables it was given.
    if (!page.full) {
        for (const ReportPathTable& t : page.pathTables) {
            Line(f, LoadTermString(t.heading));
            Line(f, table);
            Line(f, QStringLiteral("<tr>") + LoadTermString(519) + ColumnHeaders(page.comparison) +
                        QStringLiteral("</tr>"));
            if (!WriteRows(f, t.rows, Table::Path, page, cancelled)) return false;
            Line(f, QStringLiteral("</table>"));
        }
    }
    Line(f, QStringLiteral("<br><br>"));
    Line(f, QStringLiteral("</body></html>"));
    return true;
}

namespace {

// Makes the folder's last level and fills its page file through `write`:
// Failed when the file cannot be made or written, else what `write` says.
ReportResult WriteReportPage(const std::filesystem::path& folder, bool full, std::string& error,
                             const std::function<bool(std::FILE*)>& write) {
    // The error code keeps this from throwing and is not read: if the folder could not be made,
    // opening the page file fails next.
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);  // an existing folder is no error
    const auto path = folder / (full ? "ReportFull.html" : "ReportPart.html");
    std::FILE* f = OpenReportFile(path, error);
    if (!f) return ReportResult::Failed;
    const bool done = write(f);
    // The file is closed after a cancel too, and a failed close outranks it: the result is then
    // Failed, not Cancelled.
    if (!CloseReportFile(f, path, error)) return ReportResult::Failed;
    return done ? ReportResult::Done : ReportResult::Cancelled;
}

}  // namespace

ReportResult WriteTreeReportFile(const std::filesystem::path& folder, const TreeReportPage& page,
                                 const CancelCheck& cancelled, std::string& error) {
    return WriteReportPage(folder, page.full, error,
                           [&](std::FILE* f) { return WriteTreeReportDocument(f, page, cancelled); });
}

std::string TreeReportDocumentBytes(const TreeReportPage& page) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    if (!f) return {};
    const bool written = WriteTreeReportDocument(f, page, [] { return false; });
    // The buffer's pointer and size are only dependable once the stream is flushed or closed, so
    // this must precede any use of them.
    const bool closed = std::fclose(f) == 0;
    std::string bytes;
    try {
        if (written && closed && data) bytes.assign(data, size);
    } catch (const std::bad_alloc&) {
        // Running out of memory ends like any other failure, in an empty string, and the buffer is
        // still freed below.
        bytes.clear();
    }
    std::free(data);
    return bytes;
}

// `full` only picks the file name, so it must match the page the bytes were made from. Nothing
// cancels here, so false means Failed.
bool WriteTreeReportBytes(const std::filesystem::path& folder, bool full, const std::string& bytes, std::string& error) {
    // A short write shows at the close, as the page's own writes do.
    return WriteReportPage(folder, full, error, [&](std::FILE* f) {
               std::fwrite(bytes.data(), 1, bytes.size(), f);
               return true;
           }) == ReportResult::Done;
}
