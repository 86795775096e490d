// The frame's private messages, on the GUI thread: documents opened from
// queued requests, the command-line batch, and small window services.
#include "project/editor_commands.h"
#include "core/frame_services.h"
#include "core/report_table.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "project/performance_log.h"
#include "shell/project_services.h"
#include "core/zep_notify_id.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_view.h"
#include "core/zep_payload.h"

#include "callgraph/callgraph_table.h"
#include "controls/progress_dialog.h"
#include "framework/doc_templates.h"
#include "framework/zep_commands.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "views/viewers/textview/main_tbl.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <climits>
#include <cstdio>

namespace {

// Sends to one observer ID or to ZEP_OBSERVER_ALL. The notification ID is a template argument, so
// the payload type is matched to it when compiling.
template <ZEPNotifyID Id, class T>
void Notify(const T& payload, int target) {
    ZEPSubject::Instance().Notify<Id>(payload, target, false, 0);
}

// Cuts after whichever separator comes last, so mixed paths work: "C:\src/a.cpp" gives "a.cpp".
// Without a separator both searches return -1 and mid(0) gives the whole text back; a path that
// ends in a separator gives an empty name.
QString FileNamePart(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// Truncate empties a file left from an earlier request, and the QFile destructor closes it on
// return, so the document that is opened next finds an empty, unlocked file.
bool CreateEmptyFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// Only the object paths and addresses are carried over; the other fields keep what the default
// constructor gives them.
ZEPNotify_DifferViewPopUpDisAsmParam ToDisAsmParam(const DiffDisAsmEntry& e) {
    ZEPNotify_DifferViewPopUpDisAsmParam p;
    p.build1.objectPath = e.name1;
    p.build2.objectPath = e.name2;
    p.build1.address = e.position1;
    p.build2.address = e.position2;
    return p;
}

}  // namespace

// Returns true only when a new document was opened. False means either that the document was
// already open, in which case its window is activated and receiver gets its first view, or that
// nothing could be opened, in which case receiver is left untouched. Callers that need to tell
// these apart must pass a receiver preset to null.
bool CMainFrame::OpenDocumentOfKind(const QString& path, DocumentKind kind, QWidget** receiver, bool build1) {
    std::vector<ZepDocument*> documents;
    CollectOpenDocuments(documents);
    CZEPApp& app = theApp();
    for (ZepDocument* d : documents) {
        // The comparison is exact, including case and separators, so another spelling of the same
        // path counts as another document.
        if (d->PathName() != path) continue;
        ZepDocTemplate* t = d->DocTemplate();
        const bool source = t && (t == app.Slot(CZEPApp::kSource1) || t == app.Slot(CZEPApp::kSource2));
        // The same source path can be open once for each build. With build1 false, a document of
        // the kSource1 template is passed over and the search goes on to the one of kSource2. For
        // other templates the path alone decides.
        if (source && (t == app.Slot(CZEPApp::kSource1)) != build1) continue;
        const auto views = d->Views();
        QWidget* view = views.empty() ? nullptr : views.front();
        // The view sits somewhere below its MDI window, so the parents are climbed until one is
        // found. With no view the loop does not run and receiver gets null.
        for (QWidget* w = view; w; w = w->parentWidget())
            if (auto* child = qobject_cast<QMdiSubWindow*>(w)) {
                ActivateChildFrame(child);
                break;
            }
        if (receiver) *receiver = view;
        return false;
    }
    // A slot whose template is gone (templates cleared) opens nothing.
    auto live = [&app](int slot) {
        // The slot's pointer is only compared with the templates the manager still holds, never
        // dereferenced, because it may outlive its template.
        ZepDocTemplate* t = app.Slot(slot);
        for (const auto& r : ZepDocManager::Instance().Templates())
            if (r.get() == t) return true;
        return false;
    };
    // The live check stands left of each && so that an open function is not reached with a
    // template that is gone. Only the source case looks at build1.
    switch (kind) {
        case kDocSource: return live(build1 ? CZEPApp::kSource1 : CZEPApp::kSource2) && app.OpenSourceDocument(path, build1) != nullptr;
        case kDocDiff: return live(CZEPApp::kDiff) && app.OpenDiffDocument(path) != nullptr;
        case kDocUml: return live(CZEPApp::kUml) && app.OpenUmlDocument(path) != nullptr;
        case kDocPartialCallGraph: return live(CZEPApp::kPartialCallGraph) && app.OpenPartialCallGraphDocument(path) != nullptr;
        case kDocPartialFileRelation: return live(CZEPApp::kPartialFileRelation) && app.OpenPartialFileRelationDocument(path) != nullptr;
        case kDocPartialClassRelation: return live(CZEPApp::kPartialClassRelation) && app.OpenPartialClassRelationDocument(path) != nullptr;
        default: return false;
    }
}

namespace {

// Gives null when there is no area, no active window or no observer in it, so callers must test
// it. They ask right after OpenDocumentOfKind, because any later change of the active window would
// change the answer.
ZEPViewObserver* ActiveViewObserver(QMdiArea* mdi) {
    QMdiSubWindow* active = mdi ? mdi->activeSubWindow() : nullptr;
    return active ? GetFrameViewObserver(active->widget()) : nullptr;
}

}  // namespace

// Only next is written here. A list that comes while another is in work replaces one already
// waiting, and the next step takes it up in place of the rest of the current list.
void CMainFrame::OnFrameSourceDiff(std::vector<ZEPNotify_DifferViewPopUpSourceParam>& request) {
    m_sourceDiff.next = std::move(request);
    // A step in work or posted starts the list; else this message is its first step.
    if (!m_sourceDiff.running) SourceDiffStep();
}

// Does one step of a small state machine and posts a message for the next, so the event loop runs
// in between. Each entry takes three steps: side 0 resolves path1, side 1 resolves path2, side 2
// opens the diff. Two entries therefore need six steps, unless a path fails to resolve or a new
// list arrives.
void CMainFrame::SourceDiffStep() {
    SourceDiffSteps& d = m_sourceDiff;
    if (d.next) {
        d.entries = std::move(*d.next);
        d.next.reset();
        d.index = 0;
        d.side = 0;
    }
    // Cleared before the early return, so that an empty list or a missing resolver leaves the
    // machine idle and the next request can start it.
    d.running = false;
    FrameServices& s = GetFrameServices();
    if (d.index >= d.entries.size() || !s.resolveSourcePath) return;
    // Must be set before the resolver runs: a request handled while it waits then only fills next
    // and does not start a second chain of steps.
    d.running = true;
    // The list ends (done or dropped); one that came meanwhile starts with the next step.
    auto end = [this, &d] {
        d.side = 0;
        d.index = 0;
        d.entries.clear();
        // Stays true when a list is waiting, since the message posted below is already its first
        // step; a request that comes before that step must not run one of its own.
        d.running = d.next.has_value();
        if (d.running) PostZepMessage(this, ZEP_WM_FRAME_SOURCE_DIFF);
    };
    if (d.side == 2) {
        // A copy, so progressMark can be set for this delivery without changing the list, and the
        // work below does not depend on the list's storage.
        ZEPNotify_DifferViewPopUpSourceParam entry = d.entries[d.index];
        const QString file = GetProcessTempFolder() + FileNameForTitle(FileNamePart(entry.path1), ".diff");
        CreateEmptyFile(file);
        QWidget* found = nullptr;
        // A new document is reached through the subject by observer ID, with progressMark 1. A
        // document that was already open has just been activated, and its view gets the entry
        // directly with the mark unchanged.
        if (OpenDocumentOfKind(file, kDocDiff, &found, true)) {
            if (ZEPViewObserver* view = ActiveViewObserver(m_mdi)) {
                entry.progressMark = 1;
                Notify<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(std::vector{entry}, view->GetObserverID());
            }
        } else if (ZEPViewObserver* view = ActiveViewObserver(m_mdi)) {
            ZepDeliver<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(*view, std::vector{entry});
        }
        d.side = 0;
        // A waiting list cuts this one short even if entries remain; end() then posts the step
        // that takes it up.
        if (++d.index < d.entries.size() && !d.next)
            PostZepMessage(this, ZEP_WM_FRAME_SOURCE_DIFF);
        else
            end();
        return;
    }
    // The entry stays in place while the resolve waits: a list that comes
    // meanwhile waits in next.
    ZEPNotify_DifferViewPopUpSourceParam& entry = d.entries[d.index];
    // Side 0 belongs to build 1 and side 1 to build 2.
    const int build = d.side + 1;
    QString path = d.side == 0 ? entry.path1 : entry.path2;
    const QString object = s.taggedObjectPath ? FileNamePart(s.taggedObjectPath(build)) : QString();
    // The object's file name is tied to the source path with "@@": "a.cpp" and an object
    // "out/main.obj" give "a.cpp@@main.obj". Table entry 1 goes with the 1 passed to the resolver
    // below; the source pop-up uses 0 for both.
    if (!object.isEmpty()) {
        path += QStringLiteral("@@") + object;
        if (m_pMainTbl[1]) m_pMainTbl[1]->text = object;
    }
    bool cancel = false;
    const QString resolved = s.resolveSourcePath(1, path, cancel, build);
    // An unresolved or cancelled path drops the whole rest of the list, not just this entry, so
    // the user is not asked again for each remaining file.
    if (resolved.isEmpty() || cancel) return end();
    (d.side == 0 ? entry.path1 : entry.path2) = resolved;
    ++d.side;
    PostZepMessage(this, ZEP_WM_FRAME_SOURCE_DIFF);
}

// Reached once the awaited answers are in and the list check is done, from BatchAnswer or
// CheckBatchLists. It turns the failure counts into exit code 255, makes the call graph report,
// writes the performance figures and then either closes the frame or gives it back to the user.
// The code is set before the close because OnClose hands it to the process.
void CMainFrame::FinishBatch() {
    if (m_batchTimer) m_batchTimer->stop();
    if (m_nBatchFailures) {
        WriteLog("batch: %d report file(s) not written", m_nBatchFailures);
        m_nBatchExitCode = 255;
    }
    if (m_nBatchNotFound) {
        WriteLog("batch: %d impact graph(s) not made: not in the program", m_nBatchNotFound);
        m_nBatchExitCode = 255;
    }
    if (m_bBatchCallReport) {
        const ZEPNotify_ReportCheck check{0, m_runningBatch.callReportFolder, 1};
        // One second is taken off because file times can be coarser than the clock. Asked at
        // 12:00:05.700, a page stamped 12:00:05 is still newer than 12:00:04.700 and counts as
        // fresh.
        const QDateTime asked = QDateTime::currentDateTime().addSecs(-1);
        // Reset before both notifications, so the count read below holds only the refusals made by
        // these two.
        ResetBatchRefusals();
        Notify<ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH>(check, ZEP_OBSERVER_ALL);
        Notify<ZEP_NOTIFY_REPORT_CALLGRAPH>(check, ZEP_OBSERVER_ALL);
        // The call graph writes its page inside notification 30; no page
        // (or an old one) means no view could write it.
        const QFileInfo page(QDir(m_runningBatch.callReportFolder).filePath(QStringLiteral("ReportFull.html")));
        // Tested before the page itself, so that a refusal the view has already explained is not
        // followed by a second message.
        if (BatchRefusalCount()) {
            m_nBatchExitCode = 255;  // the view said why
        } else if (!page.exists() || page.lastModified() < asked) {
            const QString text =
                QStringLiteral("batch: call graph report %1 not written: no call graph view wrote it").arg(page.filePath());
            BatchErrorLine(text);
            m_nBatchExitCode = 255;
        }
    }
    if (m_runningBatch.performanceLog) {
        PerformanceFigures f;
        // Clock ticks become seconds by way of milliseconds: 2500 ticks at 1000 per second give
        // 2500 ms and then 2.5.
        f.callGraphSeconds = double(std::clock() - m_nStartClock) * 1000.0 / CLOCKS_PER_SEC / 1000.0;
        f.workingSetBefore = m_runningBatch.workingSetBefore;
        f.workingSetAfter = m_runningBatch.workingSetAfter;
        f.workingSetNow = GetWorkingSetSize();
        f.virtualBefore = m_runningBatch.virtualBefore;
        f.virtualAfter = m_runningBatch.virtualAfter;
        f.virtualNow = GetUsedVirtualMemoryMB();
        for (const QString& text : PerformanceTailTexts(f)) WritePerformanceLog(m_strBatchListFolder, text, "a");
    }
    // The close is queued so that the message handler now running can unwind first. m_nBatchMode
    // is left at 1 on purpose: OnClose sees it, skips the question to the user and passes on the
    // exit code.
    if (m_runningBatch.closeWhenDone) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else {
        m_nBatchMode = 0;
        SetUnattended(false);
        show();
        g_bViewsRebuilding = false;
    }
}

// Ends a batch early without the closing reports of FinishBatch. A batch that closes asks for the
// exit directly; otherwise the frame is shown again and ready for use.
void CMainFrame::AbortBatch(const QString& reason) {
    if (m_batchTimer) m_batchTimer->stop();
    BatchErrorLine(reason);
    // With the counts at zero and the check marked done, a late answer, a timer event or a queued
    // CheckBatchLists finds nothing to do and cannot end the batch a second time.
    m_nBatchPending = 0;
    m_nBatchListPending = 0;
    m_bBatchListsChecked = true;
    if (m_runningBatch.closeWhenDone) {
        m_nBatchExitCode = 255;
        GetFrameServices().exitProcess(255);
    } else {
        m_nBatchMode = 0;
        SetUnattended(false);
        show();
        g_bViewsRebuilding = false;
    }
}

void CMainFrame::BatchTimedOut() {
    // A time-out may still arrive after the batch has ended or its last answer has come; either
    // test lets it pass without effect.
    if (m_nBatchMode == 0 || m_nBatchPending <= 0) return;
    AbortBatch(QStringLiteral("batch timed out: %1 report(s) missing").arg(m_nBatchPending));
}

// Runs once, queued behind the notification that starts the reports. By then each awaited list
// answer must have come, whereas graph answers may still follow.
void CMainFrame::CheckBatchLists() {
    if (m_nBatchMode == 0 || m_bBatchListsChecked) return;
    // Marked first, because from here on BatchAnswer may finish the batch itself. If graph answers
    // are still pending below, the last of them does so.
    m_bBatchListsChecked = true;
    if (m_nBatchListPending > 0) {
        AbortBatch(QStringLiteral("batch: %1 of %2 list report(s) never came: their views are missing")
                       .arg(m_nBatchListPending)
                       .arg(kBatchListAnswers));
        return;
    }
    // The last answer can arrive before this check. BatchAnswer then left the finish to this line.
    if (m_nBatchPending == 0) FinishBatch();
}

// Counts one answer against the totals set by OnFrameBatchStart. m_nBatchPending covers all
// awaited answers and m_nBatchListPending the lists among them, so the difference is what views
// still owe: 10 pending with 8 lists leaves 2 graph answers.
void CMainFrame::BatchAnswer(ZepBatchAnswer& answer) {
    const std::intptr_t flags = answer.flags;
    // A report not written fails the batch whenever its answer comes: the
    // lists answer more often than the frame counts (nine files for eight
    // answers), and the failure of one past the count must not be lost.
    if ((flags & ZEP_BATCH_NOT_WRITTEN) && m_nBatchMode != 0) {
        // The first failure ends a batch that closes; the ones after it were said by their writers.
        if (++m_nBatchFailures == 1 && m_runningBatch.closeWhenDone) {
            AbortBatch(QStringLiteral("batch: ended, a report could not be written"));
            return;
        }
        // Later failures of a closing batch stop here. In a batch that stays open, a failed report
        // goes on below and counts as an answer, or the batch would wait for it until the
        // time-out.
        if (m_runningBatch.closeWhenDone) return;
    }
    if (m_nBatchPending <= 0) return;  // late answer after a time-out
    const bool list = (flags & ZEP_BATCH_LIST_ANSWER) != 0;
    // Lists that answer more often than the frame counts, and graph answers
    // nobody waits for, must not stand in for an answer still to come.
    if (list ? m_nBatchListPending <= 0 : m_nBatchPending - m_nBatchListPending <= 0) {
        WriteLog("batch: answer %s not awaited, ignored", list ? "of a list" : "of a view");
        return;
    }
    if (flags & ZEP_BATCH_NOT_FOUND) ++m_nBatchNotFound;  // said already; the other reports go on
    // A list answer lowers both counts, which keeps the difference for the graph answers
    // unchanged.
    if (list) --m_nBatchListPending;
    if (--m_nBatchPending != 0) {
        // Restarted with each counted answer, so the limit is the longest wait between two answers
        // and not the length of the whole batch.
        if (m_batchTimer) m_batchTimer->start();
        return;
    }
    // While the list check is still queued, the finish is left to CheckBatchLists.
    if (m_bBatchListsChecked) FinishBatch();
}

// One handler per message the frame receives.
const CMainFrame::FrameMessageRow CMainFrame::kFrameMessageRows[] = {
    {ZEP_WM_WINDOWPOSCHANGING, [](CMainFrame& f, const FrameMessage& m) { f.OnFrameWindowMoving(m); }},
    RequestRow<ZEP_WM_FRAME_UML_REQUEST, &CMainFrame::OnFrameUmlRequest>(),
    RequestRow<ZEP_WM_FRAME_UML_MEMBER, &CMainFrame::OnFrameUmlMember>(),
    RequestRow<ZEP_WM_FRAME_SOURCE_POPUP, &CMainFrame::OnFrameSourcePopUp>(),
    RequestOrStepRow<ZEP_WM_FRAME_SOURCE_DIFF, &CMainFrame::OnFrameSourceDiff, &CMainFrame::SourceDiffStep>(),
    RequestRow<ZEP_WM_FRAME_DISASM_DIFF, &CMainFrame::OnFrameDisasmDiff>(),
    RequestRow<ZEP_WM_FRAME_BATCH_START, &CMainFrame::OnFrameBatchStart>(),
    RequestRow<ZEP_WM_FRAME_BATCH_STEP, &CMainFrame::BatchAnswer>(),
    RequestRow<ZEP_WM_FRAME_PARTIAL_CALLGRAPH, &CMainFrame::OnFramePartialCallGraph>(),
    RequestRow<ZEP_WM_FRAME_PROGRAM_VIEWS, &CMainFrame::OnFrameProgramViews>(),
    RequestRow<ZEP_WM_FRAME_LIST_TO_RELATION, &CMainFrame::OnFrameListToRelation>(),
    RequestRow<ZEP_WM_FRAME_FILE_RELATION_SELECT, &CMainFrame::OnFrameFileRelationSelect>(),
    RequestRow<ZEP_WM_FRAME_CLASS_RELATION_SELECT, &CMainFrame::OnFrameClassRelationSelect>(),
    {ZEP_WM_FRAME_VIEW_UPDATE, [](CMainFrame& f, const FrameMessage& m) { f.OnFrameViewUpdate(m); }},
    RequestRow<ZEP_WM_FRAME_VIEW_OF_FRAME, &CMainFrame::OnFrameViewOfFrame>(),
    RequestRow<ZEP_WM_FRAME_SEARCH_PANE, &CMainFrame::OnFrameSearchPane>(),
    {ZEP_WM_FRAME_LAYOUT_BEGIN, [](CMainFrame& f, const FrameMessage& m) { f.OnFrameLayoutBegin(m); }},
    {ZEP_WM_FRAME_LAYOUT_END, [](CMainFrame& f, const FrameMessage& m) { f.OnFrameLayoutEnd(m); }},
    {ZEP_WM_FRAME_REDRAW_LOCK, [](CMainFrame& f, const FrameMessage& m) { f.OnFrameRedrawLock(m); }},
    {ZEP_WM_FRAME_REDRAW_UNLOCK, [](CMainFrame& f, const FrameMessage& m) { f.OnFrameRedrawUnlock(m); }},
    {ZEP_WM_FRAME_VAR_ACCESS_BUILD, [](CMainFrame& f, const FrameMessage&) { f.BuildVarAccessData(); }},
    // The program view's Ctrl+F, Shift+F3 and F3 arrive as messages of the commands' numbers.
    {ZEP_ID_FIND_DIALOG, [](CMainFrame& f, const FrameMessage&) { f.OnFindDialog(); }},
    {ZEP_ID_FIND_PREVIOUS, [](CMainFrame& f, const FrameMessage&) { f.OnFindPrevious(); }},
    {ZEP_ID_FIND_NEXT, [](CMainFrame& f, const FrameMessage&) { f.OnFindNext(); }},
};

// Returns true for any message in the table, even if its handler did nothing, and false so that
// the caller can treat the message otherwise. The result is zeroed first, so a handler need only
// write it when it has another answer.
bool CMainFrame::HandleFrameMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) {
    if (result) *result = 0;
    for (const FrameMessageRow& row : kFrameMessageRows)
        if (row.message == message) {
            row.handler(*this, FrameMessage{message, wParam, lParam, result});
            return true;
        }
    return false;
}

// Held back while views are rebuilt. A batch sets the same flag for its whole run and clears it
// when the frame is shown again.
void CMainFrame::OnFrameWindowMoving(const FrameMessage&) {
    if (!g_bViewsRebuilding) Notify<ZEP_NOTIFY_WINDOW_MOVING>(ZepNoPayload{}, ZEP_OBSERVER_ALL);
}

// Each class gets its own document and a notification with just that class. If its document is
// already open it is only brought to the front and nothing is sent.
void CMainFrame::OnFrameUmlRequest(ZEPNotify_ViewUMLClassParam& request) {
    for (const ViewUMLClassParam& entry : request.classes)
        if (OpenDocumentOfKind(entry.documentName, kDocUml, nullptr, true))
            if (ZEPViewObserver* view = ActiveViewObserver(m_mdi))
                Notify<ZEP_NOTIFY_VIEW_UML_CLASS>(ZEPNotify_ViewUMLClassParam{{entry}},
                                                  view->GetObserverID());
}

void CMainFrame::OnFrameUmlMember(ZEPNotify_UMLClassMemberSelectParam& request) {
    // The pane is shown only if it exists, but the selection is sent in either case.
    if (Pane(ZEP_OBSERVER_CLASS_LIST)) ShowPaneWindow(ZEP_OBSERVER_CLASS_LIST);
    Notify<ZEP_NOTIFY_UML_MEMBER_SELECT>(request, ZEP_OBSERVER_CLASS_LIST);
}

// Shows each requested position in turn: it settles path and line, resolves the path on this
// machine, then uses the external editor, a program view or, without a source, the disassembly. A
// position that fails is skipped and the others still run.
void CMainFrame::OnFrameSourcePopUp(ZEPNotify_ViewPopUpSourceParam& request) {
    FrameServices& s = GetFrameServices();
    if (!s.resolveSourcePath) return;
    const int mode = ProjectMode.load();
    for (std::size_t i = 0; i < request.positions.size(); ++i) {
        const ZEPNotify_SourcePosition pos = request.positions[i];
        const bool build1 = request.build1;
        QString path = pos.path;
        int line = pos.line;
        const QString object = s.taggedObjectPath ? FileNamePart(s.taggedObjectPath(build1 ? 1 : 2)) : QString();
        QString declPath;
        int declLine = 0;
        if (pos.nodeId && s.declaration && s.declaration(build1 ? 1 : 2, pos.nodeId, declPath, declLine)) {
            path = declPath;
            line = declLine - 1;
        }
        // The resolver gets build 0 when a single program is analyzed, while the object path and
        // the declaration above are still asked for as build 1 or 2.
        const int build = mode == ZEP_MODE_ANALYZE ? 0 : (build1 ? 1 : 2);
        if (!object.isEmpty()) {
            path += QStringLiteral("@@") + object;
            if (m_pMainTbl[0]) m_pMainTbl[0]->text = object;
        }
        // A disassembly saved by an earlier run: its temporary listing
        // is gone, so no source is asked for; the saved address
        // brings the function's disassembly back.
        const bool listing = ParseTemporaryListingName(pos.path, nullptr);
        bool cancel = false;
        // For a temporary listing the path stays empty on purpose, which leads to the disassembly
        // branch below.
        const QString resolved = listing ? QString() : s.resolveSourcePath(0, path, cancel, build);
        // A program view for the document: the one already open, else the active one.
        auto viewOf = [this, build1](const QString& document) -> QWidget* {
            // OpenDocumentOfKind fills found only for a document that was already open. After a
            // new one is opened, found is still null and the view is taken from the active window.
            QWidget* found = nullptr;
            OpenDocumentOfKind(document, kDocSource, &found, build1);
            if (!found)
                if (QMdiSubWindow* active = m_mdi->activeSubWindow())
                    if (auto* zf = qobject_cast<ZepFrame*>(active->widget())) found = zf->View();
            return found;
        };
        if (resolved.isEmpty()) {
            // No source on this machine: the function's instructions instead.
            QString document;
            std::uint64_t address = 0;
            // The order of the tests matters: disassemblyOf fills document and address, and these
            // are used only if it returned true. A request for the external editor shows nothing
            // here.
            if (!request.externalEditor && s.disassemblyOf && s.showDisassembly &&
                s.disassemblyOf(build1, path, line, pos.nodeId, document, address))
                if (QWidget* view = viewOf(document)) s.showDisassembly(view, address);
            continue;
        }
        if (request.externalEditor) {
            QString program, pattern;
            if (GetExternalEditorOption(program, pattern))
                StartExternalEditor(program, pattern, resolved, line + 1, build1, m_vecEditorProcess);
            continue;
        }
        QWidget* view = nullptr;
        const QString shortName = m_pMainTbl[0] ? m_pMainTbl[0]->shortName : QString();
        // A path that begins with shortName is shown in the active view without opening a
        // document. An empty shortName must be tested first, because every string starts with the
        // empty one.
        if (shortName.isEmpty() || !resolved.startsWith(shortName)) {
            view = viewOf(resolved);
        } else if (QMdiSubWindow* active = m_mdi->activeSubWindow()) {
            if (auto* zf = qobject_cast<ZepFrame*>(active->widget())) view = zf->View();
        }
        if (view && s.showSourceLine) s.showSourceLine(view, resolved, line);
    }
}

// Works like the last step of SourceDiffStep, but in a single loop, since there are no source
// paths to resolve.
void CMainFrame::OnFrameDisasmDiff(std::vector<DiffDisAsmEntry>& request) {
    for (const DiffDisAsmEntry& entry : request) {
        // The file name is the part before "@@": "src/a.cpp@@f" gives "src/a.cpp" and then
        // "a.cpp". Without the marker the name passed on is empty.
        const qsizetype at = entry.name1.indexOf(QLatin1String("@@"));
        const QString name = FileNamePart(at < 0 ? QString() : entry.name1.left(at));
        const QString file = GetProcessTempFolder() + FileNameForTitle(name, QStringLiteral("(asm).diff"));
        CreateEmptyFile(file);
        const bool opened = OpenDocumentOfKind(file, kDocDiff, nullptr, true);
        ZEPViewObserver* view = ActiveViewObserver(m_mdi);
        if (!view) continue;
        if (opened) {
            Notify<ZEP_NOTIFY_POPUP_DIFF_DISASM>(ToDisAsmParam(entry), view->GetObserverID());
        } else {
            ZepDeliver<ZEP_NOTIFY_POPUP_DIFF_DISASM>(*view, ToDisAsmParam(entry));
        }
    }
}

// Resets the state of the run, adds up the answers to expect and only then tells the views to
// start. The sum has to be complete first, because a view may answer while it is being notified,
// and an answer that nobody awaits is ignored.
void CMainFrame::OnFrameBatchStart(ZEPNotify_CommandProcessReqParam& request) {
    m_runningBatch = request;
    m_nStartClock = std::clock();
    m_nBatchMode = 1;
    m_nBatchPending = 0;
    m_nBatchFailures = 0;
    m_nBatchNotFound = 0;
    m_bBatchCallReport = 0;
    m_nBatchListPending = 0;
    // True means that no list check is due; only a request for list reports sets it to false.
    m_bBatchListsChecked = true;
    g_bViewsRebuilding = true;
    if (!m_batchTimer) {
        m_batchTimer = new QTimer(this);
        m_batchTimer->setSingleShot(true);
        connect(m_batchTimer, &QTimer::timeout, this, &CMainFrame::BatchTimedOut);
    }
    const int minutes = LoadHistoryString(QStringLiteral("BatchTimeoutMinutes"), QStringLiteral("60")).toInt();
    // A limit in seconds goes before the stored minutes. The default of 60 minutes gives 3600000
    // ms, and zero, negative or unreadable minutes are raised to 1, which gives 60000 ms.
    m_batchTimer->setInterval(1000 * (m_batchTimeoutSeconds > 0 ? m_batchTimeoutSeconds : 60 * std::max(1, minutes)));
    if (m_runningBatch.reportKinds.empty()) {
        // With no reports to make, one awaited answer is set up and sent at once, so an empty
        // batch ends through BatchAnswer and FinishBatch like any other.
        m_nBatchPending = 1;
        ZepBatchAnswer none;
        SendZepRequest<ZEP_WM_FRAME_BATCH_STEP>(this, none);
        return;
    }
    ZEPNotify_CommandProcessParam param;
    param.mainFrame = this;
    for (unsigned kind : m_runningBatch.reportKinds) {
        if (kind == kBatchListReports) {
            m_nBatchPending += kBatchListAnswers;
            m_nBatchListPending = kBatchListAnswers;
            m_bBatchListsChecked = false;
            param.listReports = true;
            param.listReportFolder = m_strBatchListFolder;
        } else if (kind == kBatchPartialGraphs) {
            // Only graphs that still fit are passed on and counted. With a limit of 5 and 3 open,
            // a request for four copies two; counting all four would leave the batch waiting for
            // answers that cannot come.
            const int limit = ProjectManager::Instance().GetOption(opt::kImpactWindowLimit).toInt();
            const int open = theApp().m_nPartialCallGraphCount;
            int copied = 0;
            for (const auto& [name, value] : m_runningBatch.partialGraphs) {
                if (open + copied >= limit) break;
                param.partialGraphs[name] = value;
                ++copied;
            }
            m_nBatchPending += copied;
        } else if (kind == kBatchCallGraphReport) {
            // Adds no awaited answer: FinishBatch makes this report after the others are done.
            m_bBatchCallReport = 1;
        } else if (kind == kBatchRowReports) {
            // Each row reports how many answers it will give, and a negative number counts as
            // none. Switches without a row or a batch function are passed over.
            for (const auto& [commandSwitch, folder] : m_runningBatch.rowReports)
                if (const ZepReportRow* row = FindSwitchReportRow(commandSwitch); row && row->batch)
                    m_nBatchPending += std::max(0, row->batch(folder));
        }
    }
    if (m_nBatchPending < 1) {
        m_nBatchPending = 1;
        PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(this, {});
    } else {
        // Started before the notification because the views may answer inside it. If they finish
        // the batch there, FinishBatch stops the timer; starting it afterwards would leave it
        // running for a batch that is over.
        m_batchTimer->start();
        Notify<ZEP_NOTIFY_COMMAND_PROCESS>(param, ZEP_OBSERVER_ALL);
        if (!m_bBatchListsChecked)
            QMetaObject::invokeMethod(this, &CMainFrame::CheckBatchLists, Qt::QueuedConnection);
    }
}

// Sends the selection to a graph view: the recent one if the request names no key and no new
// window, else the one for entry.graphFile. The recursive lock is held to the end, so the graph
// looked up below stays guarded during the notification and the same thread may lock again.
void CMainFrame::OnFramePartialCallGraph(ZEPNotify_TagCloudSelectParamFromCallGraph& entry) {
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    const int nodeLess = theApp().m_nPartialCallGraphRecent;
    int target = 0;
    if (entry.impactKey == 0 && entry.openWindow == 0 && nodeLess > 0) {
        target = nodeLess;
    } else {
        OpenDocumentOfKind(entry.graphFile, kDocPartialCallGraph, nullptr, true);
        ZEPViewObserver* view = ActiveViewObserver(m_mdi);
        target = view ? view->GetObserverID() : 0;
    }
    // The graph the request names may have been released since it
    // was queued (its window closed and the node opened again): the
    // lists are handed the graph the key has now.
    if (CCallGraphTable* table = CCallGraphTable::Instance(); table && entry.impactGraph) {
        auto it = table->impactGraphs.find(entry.impactKey);
        // The table owns the graph and the entry carries only a plain pointer. A key that is no
        // longer there gives null, not the old address.
        entry.impactGraph = it == table->impactGraphs.end() ? nullptr : it->second.get();
    }
    if (target) Notify<ZEP_NOTIFY_TAGCLOUD_SELECT>(entry, target);
}

void CMainFrame::OnFrameProgramViews(ZepProgramViewsRequest& request) {
    // The list may hold positions for either build; an empty one is not sent, and the others are
    // moved out of the request.
    for (ZEPNotify_ViewPopUpSourceParam* info : {&request.programViewInfo1, &request.programViewInfo2})
        if (!info->positions.empty()) m_SourcePopUp.Send(this, std::move(*info));
}

void CMainFrame::OnFrameListToRelation(ZEPNotify_ListToFileRelationViewParam& request) {
    const int view = (request.flags & request.kShowInClassView) != 0 ? ZEP_OBSERVER_CLASS_RELATION_GRAPH
                                                     : ZEP_OBSERVER_SOURCE_RELATION_GRAPH;
    ShowPaneWindow(view);
    Notify<ZEP_NOTIFY_LIST_TO_FILE_RELATION>(request, view);
}

void CMainFrame::OnFrameFileRelationSelect(ZEPNotify_FileRelationSelectParam& entry) {
    OpenRelationPair(entry, true);
}

void CMainFrame::OnFrameClassRelationSelect(ZEPNotify_FileRelationSelectParam& entry) {
    OpenRelationPair(entry, false);
}

// There are three outcomes. A new document is reached through the active window, one already open
// through found, and with neither the view is null and nothing is sent.
void CMainFrame::OpenRelationPair(const ZEPNotify_FileRelationSelectParam& entry, bool file) {
    QWidget* found = nullptr;
    const bool opened = OpenDocumentOfKind(entry.documentName, file ? kDocPartialFileRelation : kDocPartialClassRelation, &found, true);
    // Without a document of that kind the entry goes: the active
    // view is some other view.
    ZEPViewObserver* view = opened ? ActiveViewObserver(m_mdi) : (found ? GetViewObserver(found) : nullptr);
    if (view)
        ZEPSubject::Instance()
            .NotifyOneOf<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(
                file ? ZEP_NOTIFY_FILE_RELATION_SELECT : ZEP_NOTIFY_CLASS_RELATION_SELECT, entry,
                view->GetObserverID(), false, 0);
}

void CMainFrame::OnFrameViewUpdate(const FrameMessage&) {
    FrameServices& s = GetFrameServices();
    if (s.viewUpdate)
        s.viewUpdate();
    else
        ViewUpdate();
}

void CMainFrame::OnFrameViewOfFrame(ZepFrameViewRequest& request) {
    // The cast gives null for any other widget. The answer is written in either case, so the
    // requester does not read a leftover value.
    auto* zf = qobject_cast<ZepFrame*>(request.frame);
    const bool ours = zf && (zf->Kind() == ZepFrameKind::ZEPOneFrame || zf->Kind() == ZepFrameKind::ZEPMultiFrame);
    request.view = ours ? GetFrameViewObserver(zf) : nullptr;
}

void CMainFrame::OnFrameSearchPane(ZepSearchPaneRequest& request) {
    SetPaneOpen(request.secondResult ? call_relation_search_ids::kResultBObserver
                       : call_relation_search_ids::kResultAObserver,
                true);
}

void CMainFrame::OnFrameLayoutBegin(const FrameMessage&) {
    // Begin and end are not counted: a second begin changes nothing, and a single end closes the
    // dialog.
    if (!m_pLayoutProgressDlg) {
        // Opened, not run in a nested loop: the sender goes on.
        auto* dlg = new CProgressDialog(this);
        dlg->SetMessageId(327);
        dlg->SetCancelable(false);
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        m_pLayoutProgressDlg = dlg;
        dlg->open();
    }
}

void CMainFrame::OnFrameLayoutEnd(const FrameMessage&) {
    if (m_pLayoutProgressDlg) {
        m_pLayoutProgressDlg->done(1);
        // Qt deletes the object once, however often deleteLater is called, so this may stand
        // beside WA_DeleteOnClose. Clearing the pointer lets the next begin open a new dialog.
        m_pLayoutProgressDlg->deleteLater();
        m_pLayoutProgressDlg = nullptr;
    }
}

void CMainFrame::OnFrameRedrawLock(const FrameMessage&) {
    // A flag and not a counter, so locks do not nest: the first unlock turns updates on again.
    if (!m_redrawLocked) {
        m_redrawLocked = true;
        setUpdatesEnabled(false);
    }
}

void CMainFrame::OnFrameRedrawUnlock(const FrameMessage&) {
    if (m_redrawLocked) {
        m_redrawLocked = false;
        setUpdatesEnabled(true);
        // Painting was suppressed during the lock, so the frame is redrawn at once and does not
        // wait for the next paint event.
        repaint();
    }
}
