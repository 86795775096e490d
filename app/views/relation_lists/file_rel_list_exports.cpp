// The relation lists' context menu, CSV export, copying and the
// information file of the opened pairs.
#include "views/relation_lists/file_rel_list_view.h"
#include "core/zep_payload.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "controls/list_out_file_dlg.h"
#include "controls/progress_dialog.h"
#include "controls/treelist/treelist_data.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "project/save_failures.h"
#include "project/analyze_file_select_dlg.h"
#include "project/damaged_files.h"
#include "project/project_manager.h"
#include "views/kits/lists/common_view.h"
#include "core/find_list_param.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "views/kits/menus/menu.h"
#include "views/kits/lists/list_export.h"
#include "views/kits/lists/symbol_list_support.h"
#include "views/relation_lists/relation_list_files.h"
#include "zp_program.h"
#include "framework/zep_commands.h"

using namespace treelist;

namespace {

// Build 0 is the analysed program; any other number gives the comparison.
CZpProgram& Build(int b) {
    return b == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
}

// Submenus hold their entries as children, so the swap goes down through every level.
void SwapMenuTerms(std::vector<MenuEntry>& entries) {
    for (MenuEntry& e : entries) {
        ApplyTermSwap(e.text);
        SwapMenuTerms(e.children);
    }
}

QString ProjectFolder() { return ProjectManager::Instance().GetOption(opt::kProjectFolder); }

// The fields the information file keeps, either way.
template <class From, class To> void CopyPairFields(const From& from, To& to) {
    // The path and the two name texts are left out: the file stores only a path, and the texts are
    // made again from the name ids on restoring. A field added here must exist in both structures,
    // as saving and restoring use the same copy.
    to.pairKey = from.pairKey;
    to.graphKey1 = from.graphKey1;
    to.graphKey2 = from.graphKey2;
    to.nameId1 = from.nameId1;
    to.nameId2 = from.nameId2;
    to.sideFlag = from.sideFlag;
    to.balanceFlag = from.balanceFlag;
    to.incoming = from.incoming;
    to.inTotal = from.inTotal;
    to.outTotal = from.outTotal;
}

}  // namespace

// ---- context menu ----

bool CFileRelListView::ListHoldsName(const std::function<ZpNodeList*()>& nodes, std::uint64_t nameId) {
    // A null list and a failed lookup both count as "not found", so the menu can still open with
    // the jump greyed.
    try {
        if (ZpNodeList* list = nodes())
            for (const ZpSymNode& node : *list)
                if (node.nameId == nameId) return true;
    } catch (const std::exception& e) {
        WriteLog("CFileRelListView::ListHoldsName: %s", e.what());
    }
    return false;
}

bool CFileRelListView::IsKnownNode(int build, std::uint64_t nameId) const {
    return ListHoldsName([build] { return Build(build).GetDSources(true, 0); }, nameId);
}

// The file list needs no changes; derived lists override this to put in their own texts.
void CFileRelListView::AdaptMenu(std::vector<MenuEntry>&) {}

std::vector<MenuEntry> CFileRelListView::PrepareContextMenu() {
    // An empty menu means there is nothing to act on: no list showing, no focused row, or a row
    // without a record behind it.
    if (!m_showing || !m_showing->Core()) return {};
    const HTREEITEM focused = HTREEITEM(m_showing->Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    const RelationPairRecord* record = focused ? RecordOfItem(*m_showing, focused) : nullptr;
    if (!record) return {};
    std::vector<MenuEntry> m = LoadMenuEntries(399);
    for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_PROGRAM_VIEW}) RemoveMenuEntry(m, id);
    // This goes by position, so it has to run before the pair graph entry is inserted at the
    // front, or it would remove that one.
    if (!m.empty()) m.erase(m.begin());  // the impact-graph popup
    for (unsigned id : {ZEP_ID_SOURCE_RELATION_GRAPH, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_JUMP_VARIABLE_LIST}) RemoveMenuEntry(m, id);
    m.insert(m.begin(), MenuEntry{ZEP_ID_PAIR_GRAPH, LoadResString(32966)});
    SwapMenuTerms(m);
    // Runs after the term swap, so texts set by a derived list are not swapped again.
    AdaptMenu(m);
    // A jump goes to a single node, so with several rows selected both jumps are greyed and the
    // name lookups are skipped.
    if (m_showing->Core()->Data()->selectedCount > 1) {
        GreyListMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_1);
        GreyListMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_2);
        return m;
    }
    // The members record only whether the analysed build knows the name, since JumpToNodeList
    // picks the build by them. The local copies also accept the comparison build and decide the
    // greying. A name found only in the comparison leaves m_seen1 false and seen1 true: the entry
    // stays usable and the jump asks for the other build.
    m_seen1 = IsKnownNode(0, record->side1.nameId);
    m_seen2 = IsKnownNode(0, record->side2.nameId);
    bool seen1 = m_seen1, seen2 = m_seen2;
    if (Comparison() && (!seen1 || !seen2)) {
        seen1 = seen1 || IsKnownNode(1, record->side1.nameId);
        seen2 = seen2 || IsKnownNode(1, record->side2.nameId);
    }
    if (!seen1) GreyListMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_1);
    if (!seen2) GreyListMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_2);
    return m;
}

void CFileRelListView::RunMenuCommand(unsigned id) {
    switch (id) {
    case ZEP_ID_COPY_ROWS: CopySelectionToClipboard(true); break;
    case ZEP_ID_COPY_ITEM: CopySelectionToClipboard(false); break;
    case ZEP_ID_CSV_EXPORT: FileOutAllItem(); break;
    case ZEP_ID_PAIR_GRAPH: OpenPairGraph(); break;
    case ZEP_ID_JUMP_SOURCE_LIST_1: JumpToNodeList(false); break;
    case ZEP_ID_JUMP_SOURCE_LIST_2: JumpToNodeList(true); break;
    default: break;
    }
}

// Relies on m_seen1 and m_seen2 as PrepareContextMenu left them, so it belongs to a command from
// that menu. The flag picks the side of the pair, and NodeListObserver tells which list is to find
// the name.
void CFileRelListView::JumpToNodeList(bool node2) {
    const RelationPairRecord* r = FirstSelectedRecord();
    if (!r) return;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_LIST>(
        FindListParamOfBuild(node2 ? m_seen2 : m_seen1, {node2 ? r->side2.nameId : r->side1.nameId}),
        NodeListObserver(), false, ZEP_DELIVER_HERE);
}

// ---- CSV ----

int CFileRelListView::WriteAllItemsCsv(const QString& path) {
    // The summary goes ahead of the rows as finished text, one line per item with commas only
    // between the columns: three cells give "a,b,c" and a line feed.
    QString summary;
    if (m_summary.Core()) {
        for (HTREEITEM item = m_summary.GetChildItem(TVI_ROOT); item; item = m_summary.GetNextSiblingItem(item)) {
            const std::uint32_t columns = m_summary.Core()->Data()->columnCount;
            for (std::uint32_t c = 0; c < columns; ++c) {
                if (c) summary += u',';
                summary += QString::fromStdU16String(ExportField(m_summary.Core()->DisplayText(std::uint32_t(item), c), u','));
            }
            summary += u'\n';
        }
    }
    CTreeListCtrl* list = m_detailed.get();
    // The cursor for the rows. The lambda holds it by reference, so each call goes on where the
    // last one stopped. Without a detailed list it is 0 and no row is written.
    HTREEITEM item = list && list->Core() ? list->GetChildItem(TVI_ROOT) : 0;
    auto next = [&](std::string& line) {
        for (; item; item = list->GetNextSiblingItem(item)) {
            const RelationPairRecord* r = RecordOfItem(*list, item);
            if (!r) continue;
            std::u16string text;
            FillRowCells(*list, item, *r, &text, true, false);
            line = ListTextToFileBytes(QString::fromStdU16String(text));
            // Moves on before returning; otherwise the next call would deliver the same row again.
            item = list->GetNextSiblingItem(item);
            return true;
        }
        return false;
    };
    int error = 0;
    // Rows are pulled one at a time through next, so the whole list is never held as one text. The
    // stop event is asked through the other callback, and it is absent when no export thread has
    // set it.
    const int result = WriteRelationCsv(path.toStdString(), ListTextToFileBytes(summary), next,
                                        [this] { return m_stop && m_stop->IsSignalledNow(); }, error);
    // Only a negative result is a failure with a reason in error. A stopped export returns 2 and
    // is not reported.
    if (result < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        SendOutputMessageList(QStringLiteral("%1 (%2)").arg(path, reason), 1);
        WriteLog("[%s]CSV not written: %s (%s)", GetExportBaseName().toUtf8().constData(), path.toUtf8().constData(),
                 reason.toUtf8().constData());
    }
    return result;
}

// Runs on the progress dialog's thread. The outcome reaches the dialog as a message, 3 for a
// failure and 1 for success, and not through the return value, which is 0 in either case.
unsigned CFileRelListView::ThreadEntry_FileOutAllItem(void* context) {
    auto* c = static_cast<ProgressThreadContext*>(context);
    // The event belongs to the dialog's context and is only borrowed for the run, so the pointer
    // is cleared again below.
    m_stop = c->stopEvent;
    int result = 0;
    try {
        result = WriteAllItemsCsv(m_exportPath);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failure here, so the dialog still gets its end
        // message and closes.
        ReportMemoryException("CFileRelListView::ThreadEntry_FileOutAllItem", 1058);
        result = -1;
    }
    m_stop = nullptr;
    // A stopped export's dialog has closed itself already.
    if (result != 2) PostZepMessage(c->dialog, ZEP_WM_PROGRESS_END, result < 0 ? 3 : 1, 0);
    return 0;
}

int CFileRelListView::FileOutAllItem() {
    CListOutFileSelectDlg dialog(GetExportBaseName(), false, this);
    if (dialog.exec() != QDialog::Accepted) return 0;
    // Set before the thread starts, because the worker reads its target path from this member.
    m_exportPath = dialog.OutputPath();
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CFileRelListView::FileOutAllItem", 1026);
        return 0;
    }
    // The context and the dialog are locals that the worker uses through pointers, so the worker
    // has to be done with them before this function returns.
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetMessageId(367);
    progress->SetThreadParam(&context);
    progress->SetThreadEntry([this](void* ctx) { return ThreadEntry_FileOutAllItem(ctx); });
    return progress->DoModalAndStartThread(true);
}

// ---- clipboard ----

void CFileRelListView::CopySelectionToClipboard(bool wholeRows) {
    if (!m_showing || !m_showing->Core()) return;
    CTreeListCtrl& list = *m_showing;
    // A single cell is copied as displayed, from the focused row and the column the control names.
    // It needs neither a record nor the question about many items.
    if (!wholeRows) {
        const HTREEITEM item = HTREEITEM(list.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (!item) return;
        const std::uint32_t column = std::uint32_t(list.Send(TVM_GETNEXTITEM, 13, 0));
        CopyTextToClipboard(QString::fromStdU16String(list.Core()->DisplayText(std::uint32_t(item), column)));
        return;
    }
    std::u16string text;
    int rows = 0;
    // Walks the selected rows: the first request starts at the root, each later one at the row
    // before. Rows without a record are skipped and don't count.
    for (HTREEITEM s = HTREEITEM(list.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); s;
         s = HTREEITEM(list.Send(TVM_GETNEXTITEM, 11, LPARAM(s)))) {
        const RelationPairRecord* r = RecordOfItem(list, s);
        if (!r) continue;
        std::u16string line;
        FillRowCells(list, s, *r, &line, true, true);
        text += line;
        text += u"\r\n";
        ++rows;
        // Asked after the row was added, so the row that reaches the limit is still copied and the
        // text ends on a whole line.
        if (RelationCopyFull(text.size(), rows)) break;
    }
    // Any answer but 1 leaves the clipboard as it was.
    if (CCommonView::ConfirmManyItems(rows) != 1) return;
    CopyTextToClipboard(QString::fromStdU16String(text));
}

// ---- the opened pairs ----

namespace {

// Tells the two kinds of damage apart: with a readable header the fault lies in an entry,
// otherwise in the header itself.
void ReportPairInfoDamage(const QString& path, const PairInfoRead& read) {
    ReportDamagedProjectFile(path, read.headerRead ? QStringLiteral("an entry is cut short or its length is wrong")
                                                   : QStringLiteral("the header is not one a save writes"));
}

}  // namespace

QString CFileRelListView::InfoFilePath() const {
    const QString folder = ProjectFolder();
    if (folder.isEmpty()) return {};
    // The file is named after the project folder and lies in it: /work/demo with
    // ".classgraph2-info" gives /work/demo/demo.classgraph2-info. cleanPath drops a trailing
    // slash, without which fileName() would be empty.
    return QDir(folder).filePath(QFileInfo(QDir::cleanPath(folder)).fileName() + GetInfoFileExtension());
}

// Writes the opened pairs first and deletes the old layout files only once that has worked. When
// writing fails, the error is reported and the layouts stay beside the earlier information file.
bool CFileRelListView::SavePairGraphInfo() {
    const QString path = InfoFilePath();
    if (path.isEmpty()) return false;
    std::vector<PairInfoEntry> entries;
    for (const auto& [key, p] : m_opened) {
        PairInfoEntry e;
        CopyPairFields(p, e);
        e.path = p.documentName.toStdU16String();
        entries.push_back(std::move(e));
    }
    try {
        // A file the views never restored from (no pair opened) is still the
        // user's: one that does not read is kept, not replaced.
        if (!IsDamagedProjectFile(path) && QFileInfo::exists(path)) {
            const PairInfoRead old = ParsePairInfo(platform::ReadFileWhole(path.toStdString()));
            if (!old.headerRead || !old.complete) ReportPairInfoDamage(path, old);
        }
        // Has to come before the write, which would otherwise replace the damaged bytes.
        KeepDamagedProjectFile(path);
        platform::WriteFileAtomicIfChanged(path.toStdString(), PairInfoBytes(entries, m_modeCombo && m_modeCombo->currentIndex() == 1));
    } catch (...) {
        ReportProjectFileNotSaved(path, std::current_exception());
        return false;
    }
    // The pair views write their files after this (their observer ids are higher).
    DeletePairLayoutFiles(ProjectFolder().toStdString(), GetPairLayoutExtension().toStdString());
    return true;
}

// Opens the saved pairs again. A file cut short still restores the entries read before the damage,
// but then the result is false and the mode is not set. An unreadable header restores nothing.
bool CFileRelListView::RestorePairGraphs() {
    const QString path = InfoFilePath();
    if (path.isEmpty()) return false;
    std::string bytes;
    try {
        bytes = platform::ReadFileWhole(path.toStdString());
    } catch (const std::exception& e) {
        WriteLog("CFileRelListView::RestorePairGraphs: %s", e.what());
        return false;
    }
    const PairInfoRead read = ParsePairInfo(bytes);
    if (!read.headerRead || !read.complete) ReportPairInfoDamage(path, read);
    if (!read.headerRead) return false;
    const QString work = GetProcessTempFolder();
    const std::string extension = GetPairLayoutExtension().toStdString();
    // Layouts left in the temp folder go first, so that the pairs opened below find only those of
    // this project.
    DeletePairLayoutFiles(work.toStdString(), extension);
    CopyPairLayoutFiles(ProjectFolder().toStdString(), work.toStdString(), extension);
    for (const PairInfoEntry& e : read.entries) {
        // The stored path is reduced to a file name, as the layouts now lie in this process's temp
        // folder. An entry that yields no name is skipped and the rest go on.
        const std::u16string name = StoredPairFileName(e.path);
        if (name.empty()) continue;
        ZEPNotify_FileRelationSelectParam p;
        CopyPairFields(e, p);
        // Joined without a separator, so the folder has to end with one.
        p.documentName = work + QString::fromStdU16String(name);
        p.nameText1 = CZpProgram::IdToStrW(e.nameId1, false);
        p.nameText2 = CZpProgram::IdToStrW(e.nameId2, false);
        p.restored = 1;
        p.sender = static_cast<FilePairRelationList*>(this);
        // m_selectionId decides at run time which of the two notifications is sent, so the file
        // and the class list share this code.
        ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(
            m_selectionId, p, ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
        // Recorded as opened, so the next save writes the pair again. If a key occurs twice in the
        // file, the later entry replaces the earlier one here.
        m_opened[p.pairKey] = p;
    }
    if (!read.complete) return false;
    if ((read.modeFlags & 1) && m_modeCombo) m_modeCombo->setCurrentIndex(1);
    return true;
}
