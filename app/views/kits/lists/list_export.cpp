// CSV export of a list, interactive and in the batch run, and the clipboard.
#include "views/kits/lists/list_export.h"
#include "framework/string_ids.h"

#include "views/kits/lists/list_rows.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "controls/list_out_file_dlg.h"
#include "controls/progress_dialog.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_pair.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/zep_memory.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "framework/zep_messages.h"
#include "project/analyze_file_select_dlg.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"

using namespace treelist;

QString JoinListFields(const std::vector<ListCsvField>& fields, QChar separator) {
    QString out;
    bool first = true;
    for (const ListCsvField& f : fields) {
        // Separators go in ahead of fields from the second on, so an empty field still keeps its
        // column.
        if (!first) out += separator;
        first = false;
        if (f.quoted) {
            QString inner = f.text;
            // Quotes are doubled before the outer pair goes round: a"b becomes "a""b".
            inner.replace(u'"', QStringLiteral("\"\""));
            out += u'"' + inner + u'"';
        } else {
            out += QString::fromStdU16String(ExportField(f.text.toStdU16String(), separator.unicode()));
        }
    }
    return out;
}

// Expects bare "\n" line ends. A text that already holds "\r\n" would come out with "\r\r\n".
std::string ListTextToFileBytes(const QString& text) {
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return platform::FromUtf8(crlf.toStdString(), platform::Encoding::Cp932);
}

QString CutToAddress(const QString& cell) {
    const qsizetype zero = cell.indexOf(u'0');
    // In "T:0x1234" the first "0" is at place 2, which leaves "0x1234". Both -1 (no "0") and 0
    // (nothing ahead of it) return the cell unchanged.
    return zero > 0 ? cell.mid(zero) : cell;
}

namespace {
// A row whose text or name comes back as exactly this is skipped by the CSV writers. The whole
// text is compared, so a longer line that contains it is still written.
const QString kLeaveOut = QStringLiteral("xox");
}

std::string ZEPCListView::SummaryBlock() const {
    std::u16string block;
    m_summary->GetAllItemsText(block, false, false, false);
    return QString::fromStdU16String(block).toStdString() + "\n";
}

// Siblings are walked in the loop and members by recursion, so the stack grows with the tree's
// depth and not with its length. Mode 2 stays on the first level; mode 0 follows the rows the pane
// has open; other modes write the whole tree.
void ZEPCListView::WriteSingleCsvRows(HTREEITEM item, std::string& out) {
    for (; item; item = m_left->GetNextSiblingItem(item)) {
        // A negative row number skips the item together with its members, because the recursion
        // below is not reached.
        if (m_csvTreeMode == 0 && m_left->Send(TLM_GETITEMROW, 0, LPARAM(item)) < 0) continue;
        const tag_TreeDataCommon* row = RowOf(*m_left, item);
        if (row) {
            QString text;
            GetRowText(*m_left, item, *row, Build(0), text, false, true, false);
            if (text != kLeaveOut) out += (text + u'\n').toStdString();
        }
        if (m_csvTreeMode != 2) WriteSingleCsvRows(m_left->GetChildItem(item), out);
    }
}

void ZEPCListView::WriteCompareCsvRows(HTREEITEM item, std::string& out) {
    for (; item; item = m_right->GetNextSiblingItem(item)) {
        if (m_csvTreeMode == 0 && m_right->Send(TLM_GETITEMROW, 0, LPARAM(item)) < 0) continue;
        if (const tag_TreeDataCommon* row = RowOf(*m_right, item)) {
            QString name, main;
            const int t = row->rowType;
            // An item of another row type writes no line, yet its members are still visited below.
            if (t >= kListRowDeleted && t <= kListRowChangedNew) {
                // The name half comes from build 1 unless the row is build 2's (types 2 and 6),
                // the main half from build 2 unless the row is build 1's (types 1 and 5). A pair
                // in one row, type 3 or 4, thus shows build 1's name beside build 2's values.
                GetNameText(item, *row, Build(t == kListRowAdded || t == kListRowChangedNew ? 1 : 0), name, true, false);
                GetRowText(*m_right, item, *row, Build(t == kListRowDeleted || t == kListRowChangedOld ? 0 : 1), main, true, true,
                           false);
                if (name != kLeaveOut && main != kLeaveOut)
                    out += (name + QStringLiteral(",|,") + main + u'\n').toStdString();
            }
        }
        if (m_csvTreeMode != 2) WriteCompareCsvRows(m_right->GetChildItem(item), out);
    }
}

// Gathers the whole report in memory as UTF-8 and converts it once at the end. Returns 0 when the
// file is written and -1 when the write fails, after noting the error and reporting it in the
// output and the log.
int ZEPCListView::WriteCsv(const QString& path, bool compare) {
    std::string text = SummaryBlock();
    CTreeListCtrl& pane = compare ? *m_right : *m_left;
    // The first root item is the file-name row, so the walk starts at its next sibling. A pane
    // with nothing else gives a report of the summary alone.
    const HTREEITEM first = pane.GetNextSiblingItem(pane.GetChildItem(TVI_ROOT));
    if (compare) WriteCompareCsvRows(first, text);
    else WriteSingleCsvRows(first, text);
    const std::string bytes = ListTextToFileBytes(QString::fromStdString(text));
    try {
        // Complete or not at all under its name.
        platform::WriteFileAtomic(QFile::encodeName(path).toStdString(), bytes);
    } catch (const std::filesystem::filesystem_error& e) {
        // An exception without an error code counts as EIO, so that a failure is not noted as 0.
        const int error = e.code().value() ? e.code().value() : EIO;
        NoteListWriteError(error);
        const char* reason = std::strerror(error);
        SendOutputMessageList(LoadViewString(str::kReportNotWritten) + QStringLiteral(" ") + path + QStringLiteral(" (") +
                                  QString::fromLocal8Bit(reason) + QStringLiteral(")"),
                              3);
        WriteLog("[%s]CSV not written: %s (%s)", m_title.toUtf8().constData(), path.toUtf8().constData(), reason);
        return -1;
    }
    return 0;
}

int ZEPCListView::WriteSingleCsv(const QString& path) { return WriteCsv(path, false); }
int ZEPCListView::WriteCompareCsv(const QString& path) { return WriteCsv(path, true); }

QString ZEPCListView::BatchCsvPath(const QString& folder, const QString& name) const {
    // With an empty name the view's title is used: folder "out" and title "Class" give
    // "out/ClassList.CSV".
    return folder + QStringLiteral("/") + (name.isEmpty() ? m_title : name) + QStringLiteral("List.CSV");
}

int ZEPCListView::MakeBatchCsvPath(const QString& folder, const QString& name) {
    const QString path = BatchCsvPath(folder, name);
    if (m_rowsIncomplete) {
        // A list cut short by a failed rebuild is no report of the program.
        NoteListWriteError(ENOMEM);
        WriteLog("[%s]CSV not written: %s (the list could not be built)", m_title.toUtf8().constData(),
                 path.toUtf8().constData());
        return -1;
    }
    return ProjectMode.load() == ZEP_MODE_ANALYZE ? WriteSingleCsv(path) : WriteCompareCsv(path);
}

struct ListExportWorker {
    // Runs as the progress dialog's thread entry. The context and the dialog belong to
    // FileOutAllItem, so this must be done with both before DoModalAndStartThread returns there.
    static unsigned Run(void* context) {
        auto* c = static_cast<ProgressThreadContext*>(context);
        auto* view = static_cast<ZEPCListView*>(c->owner);
        try {
            if (ProjectMode.load() == ZEP_MODE_ANALYZE) view->WriteSingleCsv(view->m_csvPath);
            else view->WriteCompareCsv(view->m_csvPath);
        } catch (const std::bad_alloc&) {
            ReportMemoryException("ZEPCListView::ThreadEntry_FileOutAllItem", __LINE__);
        }
        // Sent after a memory failure as well, so that the dialog learns of the end on either
        // path.
        PostZepMessage(c->dialog, ZEP_WM_PROGRESS_END, 1, 0);
        return 0;
    }
};

void ZEPCListView::FileOutAllItem(bool showTreeOptions) {
    CListOutFileSelectDlg dialog(m_title + QStringLiteral("List"), showTreeOptions, this);
    if (dialog.exec() != QDialog::Accepted) return;
    m_csvPath = dialog.OutputPath();
    // Without the tree options the mode is 1, which writes members whether their parents are
    // expanded or not.
    m_csvTreeMode = showTreeOptions ? dialog.ExpansionMode() : 1;
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("ZEPCListView::FileOutAllItem", __LINE__);
        return;
    }
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetMessageId(367);
    progress->SetThreadParam(&context);
    progress->SetThreadEntry(&ListExportWorker::Run);
    // The flag covers just the modal run. It is lowered and the dialog destroyed before the held
    // notifications are run.
    m_exportRunning = true;
    progress->DoModalAndStartThread(true);
    m_exportRunning = false;
    progress.reset();
    RunHeldNotifications();
}

void ZEPCListView::AppendTreePrefix(CTreeListCtrl& pane, HTREEITEM item, int stopLevel, QString& text) {
    // The prefix grows from right to left: first the item's own branch mark, then one column for
    // each ancestor, put in front. A last child whose parent has a later sibling gets "｜ └ ",
    // provided the climb stops above that parent.
    text.prepend(pane.GetNextSiblingItem(item) ? QStringLiteral("├ ") : QStringLiteral("└ "));
    for (HTREEITEM p = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(item))); p;
         p = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(p)))) {
        const tag_TreeDataCommon* row = RowOf(pane, p);
        // The ancestor at stopLevel gets no column itself, and neither does one without a row.
        if (!row || row->depth == stopLevel) break;
        text.prepend(pane.GetNextSiblingItem(p) ? QStringLiteral("｜ ") : QStringLiteral("   "));
    }
}

namespace {
constexpr qsizetype kClipboardTextLimit = (qsizetype(1) << 30) - 1 - 100000;
constexpr int kClipboardRowLimit = 20000;
}  // namespace

int ZEPCListView::GetCompareSelectionText(QString& text) {
    CTreeListCtrl& pane = ActivePane();
    int count = 0;
    for (HTREEITEM n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
         n = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 11, LPARAM(n)))) {
        const tag_TreeDataCommon* row = RowOf(pane, n);
        QString name, main;
        if (row && row->rowType >= kListRowDeleted && row->rowType <= kListRowChangedNew) {
            const int t = row->rowType;
            GetNameText(n, *row, Build(t == kListRowAdded || t == kListRowChangedNew ? 1 : 0), name, true, true);
            GetRowText(*m_right, n, *row, Build(t == kListRowDeleted || t == kListRowChangedOld ? 0 : 1), main, true, true, true);
        }
        // A selected item without a comparison row still adds a line, with both halves empty, and
        // is counted. The count therefore equals the number of lines.
        text += name + QStringLiteral("\t|\t") + main + QStringLiteral("\r\n");
        ++count;
        // Both limits have to be passed before the copy is cut short; a huge text of few rows goes
        // through whole.
        if (text.size() > kClipboardTextLimit && count > kClipboardRowLimit) break;
    }
    return count;
}

void ZEPCListView::CopySelectionToClipboard(bool rows) {
    QString text;
    if (rows) {
        int count = 0;
        if (!IsComparison()) {
            for (HTREEITEM n = HTREEITEM(m_left->Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); n;
                 n = HTREEITEM(m_left->Send(TVM_GETNEXTITEM, 11, LPARAM(n)))) {
                QString line;
                if (const tag_TreeDataCommon* row = RowOf(*m_left, n))
                    GetRowText(*m_left, n, *row, Build(0), line, false, true, true);
                text += line + QStringLiteral("\r\n");
                ++count;
                if (text.size() > kClipboardTextLimit && count > kClipboardRowLimit) break;
            }
        } else {
            count = GetCompareSelectionText(text);
        }
        // The question comes after the text is built, because the count is known only then. Any
        // answer but OK leaves the clipboard as it was.
        if (CCommonView::ConfirmManyItems(count) != ZEP_IDOK) return;
    } else {
        CTreeListCtrl& pane = (!m_right || m_left->Widget()->hasFocus()) ? *m_left : *m_right;
        const HTREEITEM item = HTREEITEM(pane.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (!item) return;
        const int column = int(pane.Send(TVM_GETNEXTITEM, 13, 0));
        // The first column's text fills the row's cells.
        pane.Core()->DisplayText(std::uint32_t(item), 0);
        text = QString::fromStdU16String(pane.Core()->DisplayText(std::uint32_t(item), std::uint32_t(column)));
        // Only column 1 of list kind 0 is cut, and only when build 1 has program kind 7; other
        // cells are copied as displayed.
        if (m_listKind == 0 && column == 1 && Build(0).GetProgramKind() == 7) text = CutToAddress(text);
    }
    CopyTextToClipboard(text);
}
