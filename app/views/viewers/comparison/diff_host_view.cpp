/*
 * Turns popup notifications into finished comparisons. A source pair goes through DispDiff, which
 * scans, resolves and loads the files and then diffs them in a modal job; a disassembly pair goes
 * through ShowDisassembly, which diffs directly. The request is kept in m_first, m_second and
 * m_address so that an option change can repeat it and SaveViewInfo can store it. m_snapshot holds
 * the settings of the latest source run, against which an option change is measured. The panes and
 * the comparison data belong to CDiffFrm, whose ShowFailure displays load and diff errors.
 */
#include "views/viewers/comparison/diff_host_view.h"

#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "controls/modal_job.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "core/frame_hub.h"
#include "views/viewers/textview/main_tbl.h"
#include "core/view_state.h"
#include "core/zep_app.h"
#include "symlib/zp_program.h"
#include "core/zep_output.h"
#include "views/viewers/comparison/diff_frame.h"
#include "views/viewers/comparison/diff_pane.h"
#include "views/viewers/comparison/diff_runner.h"
#include "views/viewers/listing/listing_program.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/text_window.h"
#include "core/zep_payload.h"

#include "symlib/zp_dwarf_macro.h"
#include "core/view_ids/viewers_ids.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

std::string TermText(unsigned id) { return LoadTermString(id).toUtf8().toStdString(); }

// The main frame's listing holder of the diff views; it holds both builds.
MainTbl* DiffListingTable() {
    // Null when there is no main frame; the callers test for it.
    auto* main = GetFrameHub();
    return main ? main->ListingTable(1) : nullptr;
}

// Message 1297: relayout, posted to the view itself.
constexpr QEvent::Type kRelayoutEvent = QEvent::Type(QEvent::User + 1297);

}  // namespace

diff_view::diff_view(const QString& documentPath, QWidget* parent)
    : ZEPFormView(viewers_ids::kDiffFormTemplate, kTemporaryViewId, viewers_ids::kDiffIcon, ZepDockSettings{},
                  parent),
      m_documentPath(documentPath) {
    // The document's name: the compared file's or function's, with ".diff".
    setWindowTitle(QFileInfo(documentPath).fileName());
    AddOptionKey(ZepOptionKey(opt::kProgramView));
    AddOptionKey(ZepOptionKey(opt::kCompare));
    SetDiffMessageSource(&TermText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new CDiffFrm(this);
    layout->addWidget(m_frame);
    // The callback captures nothing, so it holds no pointer to the view and may be called from the
    // job's worker.
    m_frame->Comparison().macroInfo = [](int build, std::uint64_t source, int line, const std::string& name) {
        const ZpMacro m = FunctionDiffManager::Instance().GetMacroDefinitionAt(build, source, line, name);
        return MacroTexts{m.name, m.definition};
    };
    // The comparison runs inside a ModalJob, and widgets may be used only on the GUI thread, so
    // the message box is sent there.
    m_frame->Comparison().noFunctionPair = [] { ModalJob::RunOnGui([] { ZepMessageBox(816u, ZEP_MB_OK); }); };
}

diff_view::~diff_view() {
    Unregister();
    // The view's document file goes with it.
    if (!m_documentPath.isEmpty()) QFile::remove(m_documentPath);
}

// The options are read again before the getters are asked. The order of the switches matters:
// RunComparison uses them by index, with sources at 0 and the word unit at 1.
diff_view::Settings diff_view::CurrentSettings() {
    FunctionDiffManager& m = FunctionDiffManager::Instance();
    m.ReadDiffOptions();
    Settings s;
    s.switches = {m.CompareSources(), m.WordUnit(), m.CompareHeader(), m.CompareInnerComments(), m.CompareMacros()};
    s.font = ProjectManager::Instance().GetOption(opt::kProgramViewFont);
    return s;
}

// Returns the job's result, or 3 when the comparison itself failed. On 2 it returns at once and
// leaves the frame as it was; on 3 the failure has already been shown. DispDiff goes on only after
// a 1.
int diff_view::RunComparison() {
    ++m_runs;
    DiffComparison& cmp = m_frame->Comparison();
    const Settings settings = m_snapshot;
    cmp.switches = {settings.switches[0], settings.switches[1], settings.switches[2], settings.switches[3],
                    settings.switches[4]};
    // The worker gets copies of the align flag and the settings, so it does not read the view's
    // members while it runs.
    const bool align = m_align;
    ModalJob job(this, 800, false, "ThreadEntry_StartDiff");
    const int result = job.Run([&cmp, align, settings](ModalJob&) {
        // Alignment takes precedence over the switches. Otherwise words are compared only when
        // both the source and the word switch are on; with sources on and words off, whole files
        // are compared.
        if (align)
            cmp.DiffAlignedAtFunction();
        else if (!settings.switches[0] || !settings.switches[1])
            cmp.DiffWholeFiles();
        else
            cmp.DiffByWords();
        return true;
    });
    if (result == 2) return result;
    if (result == 3) {
        SendOutputMessageList(QStringLiteral("ThreadEntry_StartDiff ABORTED!"), 2);
        WriteLog("ThreadEntry_StartDiff ABORTED!");
    }
    // The 2 in lastResult is the comparison's own failure code and has nothing to do with the
    // job's 2 above. A job that finished normally can still end here.
    if (result == 3 || cmp.lastResult == 2) {
        // A failed run is no "no differences": say so and show nothing.
        const QString reason = QString::fromStdString(cmp.lastError);
        SendOutputMessageList(QStringLiteral("比較に失敗しました: ") + reason, 1);
        m_frame->ShowFailure(reason);
        return 3;
    }
    // ResetDiffMarks rebuilds the display rows, so it precedes the marks, the repaint and the
    // scroll, which maps cursorLine through those rows.
    m_frame->ResetDiffMarks();
    m_frame->PostProcessDiff();
    m_frame->RefreshPanes();
    m_frame->ScrollToLine(cmp.cursorLine);
    return result;
}

// The mode, the source ids and the cursor line are set by OnZEPNotify before this call and used
// after Clear, so Clear has to leave them alone.
void diff_view::DispDiff() {
    DiffComparison& cmp = m_frame->Comparison();
    cmp.Clear();
    if (MainTbl* table = DiffListingTable()) m_frame->SetPrograms(table->programs[0].get(), table->programs[1].get());
    FunctionDiffManager::Instance().SourceScans(this, cmp.side[0].sourceId, cmp.side[1].sourceId,
                                                &cmp.side[0].functions, &cmp.side[1].functions,
                                                &cmp.side[0].comments, &cmp.side[1].comments,
                                                &cmp.side[0].macroRanges, &cmp.side[1].macroRanges);
    // A path the build recorded relative to its own folders is resolved as
    // the source viewer resolves it; what stays relative is refused, never
    // read against this process's folder.
    std::string files[2] = {Utf8(m_first), Utf8(m_second)};
    for (int s = 0; s < 2; ++s) {
        files[s] = ResolveForComparison(files[s], s);
        // The first side that stays unresolved ends the run, so one path is reported even if both
        // are bad.
        if (files[s].empty()) {
            ReportUnreadable(s == 0 ? m_first : m_second);
            return;
        }
    }
    if (!m_frame->SetSourceFiles(files[0], files[1])) {
        // With a named file the text could not be read. Without one the texts may be fine and the
        // work folder or a copy failed, so only the general failure is shown.
        if (!m_frame->UnreadableFile().empty()) {
            ReportUnreadable(QString::fromStdString(m_frame->UnreadableFile()));
            return;
        }
        SendOutputMessageList(QStringLiteral("比較に失敗しました: ") + m_first, 1);
        m_frame->ShowFailure(QString());
        return;
    }
    // The first run is unaligned, even when an earlier request ended aligned. The snapshot is
    // taken here so that later option changes are measured against what this run used.
    m_align = false;
    m_snapshot = CurrentSettings();
    if (RunComparison() != 1) return;
    // A function that starts elsewhere in build 2 may be compared aligned.
    if (!m_frame->FunctionMoved()) return;
    if (ZepMessageBox(815u, ZEP_MB_OKCANCEL | ZEP_MB_ICONQUESTION) != ZEP_IDOK) return;
    // The first run rebuilt the panes' lines for display, so the texts are loaded afresh before
    // they are compared again. m_align is set before RunComparison, which copies it at its start.
    if (!m_frame->SetSourceFiles(files[0], files[1])) {
        ReportUnreadable(QString::fromStdString(m_frame->UnreadableFile().empty() ? files[0] : m_frame->UnreadableFile()));
        return;
    }
    m_align = true;
    RunComparison();
}

std::string diff_view::ResolveForComparison(const std::string& path, int side) const {
    if (path.empty()) return {};
    if (!QFileInfo(QString::fromStdString(path)).isRelative()) return path;
    MainTbl* table = DiffListingTable();
    ListingProgram* build = table && table->ctrl ? table->programs[side].get() : nullptr;
    if (!build) return {};
    // The tag tells the resolver which build's rules apply: "src/main.c" is looked up as
    // "src/main.c@@" followed by the tag. An answer that is still relative counts as unresolved.
    const std::string found = table->ctrl->ResolveSourcePath(path + "@@" + build->Tag(), false, nullptr, false, 0);
    return found.empty() || QFileInfo(QString::fromStdString(found)).isRelative() ? std::string() : found;
}

void diff_view::ReportUnreadable(const QString& path) {
    // The path is put in by plain text replacement, and the log call passes the result as an
    // argument, so a percent sign in a path is not read as a format.
    const QString text = LoadTermString(802).replace(QLatin1String("%s"), path);
    SendOutputMessageList(text, 2);
    WriteLog("%s", text.toUtf8().constData());
    m_frame->ShowFailure(text);
}

// Used for the first request and for repeats after an option change. It runs on the calling thread
// without a progress dialog and counts as a run even if it fails.
void diff_view::ShowDisassembly() {
    ++m_runs;
    MainTbl* table = DiffListingTable();
    if (table && table->programs[0] && table->programs[1]) {
        std::string comments[2];
        // The comment starts must be in place before SetFunctionListings, because the panes pass
        // them on when they write their copies.
        for (int b = 0; b < 2; ++b) ZPManager::Instance().Program(b).GetCommentStartInCompareDisASM(comments[b]);
        m_frame->SetCommentStarts(comments[0], comments[1]);
    }
    // The order of the tests matters: the programs are dereferenced only after the table and both
    // entries are known to exist.
    if (!table || !table->programs[0] || !table->programs[1] || !m_frame->SetFunctionListings(table->programs[0].get(), m_address[0], table->programs[1].get(),
                                                m_address[1])) {
        ZepMessageBox(QStringLiteral("選択されたモードで表示できません"), ZEP_MB_OK);
        m_frame->ShowFailure(m_first + QStringLiteral(" / ") + m_second);
        return;
    }
    m_frame->DiffWholeFiles();
    if (m_frame->Comparison().lastResult == 2) {
        m_frame->ShowFailure(QString::fromStdString(m_frame->Comparison().lastError));
        return;
    }
    m_frame->ResetDiffMarks();
    m_frame->RefreshPanes();
    m_frame->ScrollToLine(m_frame->Comparison().cursorLine);
}

void diff_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    ZepNotifyTrace trace(id, "void __cdecl diff_view::OnZEPNotify(enum ZEPNotifyID,class boost::any &)");
    // The mutex is recursive, so a handler that sets off another notification on the same thread
    // can enter again without a deadlock.
    std::lock_guard<std::recursive_mutex> guard(HandlerLock());
    DiffComparison& cmp = m_frame->Comparison();
    switch (id) {
        case ZEP_NOTIFY_POPUP_DIFF_SOURCE: {
            // The frame hands each view its own pair, the list's only entry.
            const auto* list = ZepPayloadIf<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(payload);
            if (!list || list->empty()) break;
            const ZEPNotify_DifferViewPopUpSourceParam* p = &list->front();
            m_requested = true;
            m_first = p->path1;
            m_second = p->path2;
            cmp.mode = 1;
            cmp.side[0].sourceId = p->node1;
            cmp.side[1].sourceId = p->node2;
            cmp.cursorLine = std::max(p->line1 - 1, 0);
            DispDiff();
            // SwitchToSource sets noMark, so a pair opened from a disassembly gets its cursor line
            // but no marker.
            if (!p->noMark) m_frame->SetCursorLine(cmp.cursorLine);
            DispCompleted = true;
            break;
        }
        case ZEP_NOTIFY_POPUP_DIFF_DISASM: {
            const auto* p = ZepPayloadIf<ZEP_NOTIFY_POPUP_DIFF_DISASM>(payload);
            if (!p) break;
            m_requested = true;
            m_first = p->build1.objectPath;
            m_second = p->build2.objectPath;
            m_address[0] = p->build1.address;
            m_address[1] = p->build2.address;
            cmp.mode = 3;
            ShowDisassembly();
            DispCompleted = true;
            break;
        }
        case ZEP_NOTIFY_OPTION_UPDATE: {
            // Before the first request there is nothing to repeat. A disassembly is rerun for
            // whatever option changed; a source comparison is rerun only for a changed switch.
            if (!m_requested) break;
            if (cmp.mode == 3) {
                ShowDisassembly();
                break;
            }
            const Settings now = CurrentSettings();
            if (now.switches != m_snapshot.switches)
                DispDiff();
            else if (now.font != m_snapshot.font)
                QCoreApplication::postEvent(this, new QEvent(kRelayoutEvent));
            break;
        }
        case ZEP_NOTIFY_FIND: {
            // The search starts in the left pane only.
            if (const auto* p = ZepPayloadIf<ZEP_NOTIFY_FIND>(payload)) m_frame->LeftPane()->OnZEPFind(*p);
            break;
        }
        case ZEP_NOTIFY_PROJECT_SAVED: SaveViewInfo(ProjectManager::Instance().GetOption(opt::kProjectFolder)); break;
        default: break;
    }
}

bool diff_view::event(QEvent* event) {
    if (event->type() == kRelayoutEvent) {
        resize(size());
        m_frame->RefreshPanes();
        emit relayouted();
        return true;
    }
    return ZEPFormView::event(event);
}

void diff_view::SaveViewInfo(const QString& projectFolder) {
    const QString path = DiffViewInfoPath(projectFolder);
    DiffComparison& cmp = m_frame->Comparison();
    if (cmp.mode == 1) {
        // The cursor's display row is converted to a text line before it is stored, since filler
        // rows belong to this diff and not to the file. With top 120 and cursor 5, display row 125
        // is converted.
        const int row = m_frame->TopLine() + (m_frame->LeftPane()->Viewer().TextWindow()
                                                  ? m_frame->LeftPane()->Viewer().TextWindow()->GetCursorRow()
                                                  : 0);
        const int line = cmp.side[0].rows.DisplayLineToTextLine(row);
        AppendViewStateRecord(path, EncodeDiffViewSource(m_first, m_second, std::uint32_t(line)));
    } else {
        // A disassembly is stored by its function addresses rather than by a line.
        DiffDisAsmEntry entry;
        entry.name1 = m_first;
        entry.name2 = m_second;
        entry.position1 = m_address[0];
        entry.position2 = m_address[1];
        AppendViewStateRecord(path, EncodeDiffViewFunction(entry));
    }
}
