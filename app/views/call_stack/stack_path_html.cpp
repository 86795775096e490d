/*
 * Writes the stack use page as HTML from the paths and settings held in the object's fields.
 * WriteReport opens the file and hands it to WriteBody, which writes the captions, pictures and
 * table frame and leaves the rows to WriteRows and FormatRow. TakeBuilds fills the object paths
 * and the comparison flag that WriteBody prints, so it has to run before the report unless they
 * are set directly. Cancellation is polled before each picture row and each table row and travels
 * back as false.
 */
#include "views/call_stack/stack_path_html.h"

#include "framework/term_strings.h"
#include "core/zep_state_machine.h"
#include "views/kits/reports/report_text.h"
#include "views/kits/lists/stack_path_rows.h"
#include "zp_program.h"

#include <system_error>

namespace {

bool Line(std::FILE* f, const QString& s) { return ReportOutputW2S(f, s.toStdU16String()); }
// For plain text such as names and paths. Term strings and the argument of Td go out as markup, so
// escaping has to happen before Td.
QString Esc(const QString& s) { return QString::fromStdU16String(EscapeHtml(s.toStdU16String())); }
QString Td(const QString& s) { return QStringLiteral("<td>") + s + QStringLiteral("</td>"); }
bool Stop(const CancelCheck& cancelled) { return cancelled && cancelled(); }

constexpr int kLineBreakAfter = 120;

}  // namespace

call_stack_path_html::call_stack_path_html() : nameOf(LibraryNodeName) {}

call_stack_path_html::~call_stack_path_html() = default;

void call_stack_path_html::TakeBuilds() {
    comparison = ProjectMode == ZEP_MODE_COMPARE;
    objectPath1 = QString::fromStdU16String(ZPManager::Instance().Analysed().GetObjectPathText(true, false));
    // Emptied outside a comparison so that a reused object keeps no earlier second path.
    objectPath2 = comparison
                      ? QString::fromStdU16String(ZPManager::Instance().Comparison().GetObjectPathText(true, false))
                      : QString();
}

ReportResult call_stack_path_html::WriteReport(const std::filesystem::path& folder, const CancelCheck& cancelled,
                                               bool full, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);  // an existing folder is no error
    const auto path = folder / (full ? "ReportStackUseFull.html" : "ReportStackUsePart.html");
    std::FILE* f = OpenReportFile(path, error);
    if (!f) return ReportResult::Failed;
    const bool done = WriteBody(f, cancelled, full);
    // The file is closed after a cancelled body too, and a failed close outranks Cancelled.
    if (!CloseReportFile(f, path, error)) return ReportResult::Failed;
    return done ? ReportResult::Done : ReportResult::Cancelled;
}

bool call_stack_path_html::WriteBody(std::FILE* f, const CancelCheck& cancelled, bool full) {
    WriteReportHead(f);
    Line(f, LoadTermString(full ? 61447 : 61446));
    Line(f, QStringLiteral("<p>") + LoadTermString(61339) + Esc(objectPath1) + QStringLiteral("</p>"));
    if (comparison) Line(f, QStringLiteral("<p>") + LoadTermString(61340) + Esc(objectPath2) + QStringLiteral("</p>"));
    if (!noImages) {
        Line(f, LoadTermString(full ? 61341 : 61342));
        for (int r = 0; r < imageRows; ++r) {
            if (Stop(cancelled)) return false;
            ReportOutputW2S(f, ReportPictureRow(r, imageColumns));
        }
    }
    Line(f, LoadTermString(61448));
    if (!searchNote.isEmpty()) Line(f, QStringLiteral("<p><b>") + Esc(searchNote) + QStringLiteral("</b></p>"));
    Line(f, QStringLiteral("<table border=\"1\" align=\"center\">"));
    Line(f, QStringLiteral("<tr>") + LoadTermString(61449) + LoadTermString(61450) + LoadTermString(61451) +
                LoadTermString(61452) + QStringLiteral("</tr>"));
    if (!WriteRows(f, cancelled)) return false;
    Line(f, QStringLiteral("</table>"));
    Line(f, QStringLiteral("<br><br>"));
    Line(f, QStringLiteral("</body></html>"));
    return true;
}

bool call_stack_path_html::WriteRows(std::FILE* f, const CancelCheck& cancelled) {
    // A single path takes its number from firstNumber, so 4 prints as 5. Several paths are
    // numbered from 1 whatever firstNumber holds.
    const int base = paths.size() <= 1 ? firstNumber : 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (Stop(cancelled)) return false;
        Line(f, FormatRow(base + static_cast<int>(i), paths[i]));
    }
    return true;
}

QString call_stack_path_html::FormatRow(int number, const CallStackPath& path) const {
    QString text, current;
    for (std::size_t i = 0; i < path.ids.size(); ++i) {
        const QString name = Esc(nameOf ? nameOf(path.ids[i]) : QString());
        if (i == 0) {
            current = name;
            continue;
        }
        // The test comes before the name is added and counts escaped text, so names are not split
        // and a line can pass the limit: at 118 a name of 10 still joins, making 129 with its
        // arrow, and the next name starts a new line.
        if (current.size() > kLineBreakAfter) {
            text += current + QStringLiteral("<br>");
            current.clear();
        }
        current += QStringLiteral("→") + name;
    }
    text += current;
    return QStringLiteral("<tr>") + Td(QString::number(number + 1)) + Td(QString::number(path.total)) +
           Td(QString::number(static_cast<qsizetype>(path.ids.size()) + nodeCountAddend)) + Td(text) +
           QStringLiteral("</tr>");
}
