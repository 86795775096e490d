/*
 * Carries out what the user asks of the main window: searching, changing analysis settings,
 * opening help, switching to full screen, dropping files and closing. Several handlers open a
 * dialog through GetFrameServices, act on its result code and then notify observers or post a view
 * update. The search commands meet in DoFind, which reads the find box and the search flags, so a
 * handler must set these first. ProjectMode decides which build is meant, whether dropped files
 * are accepted and whether closing asks a question.
 */
#include "project/editor_commands.h"

#include "project/function_diff_manager.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "shell/context_help.h"
#include "core/frame_services.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "controls/history.h"
#include "shell/project_services.h"
#include "core/zep_notify_id.h"
#include "core/zep_state_machine.h"
#include "core/zep_payload.h"

#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>

// ---- The frame's own commands: find, settings editors, help, full screen,
// drop and close ----

namespace {

template <ZEPNotifyID Id, class T>
void NotifyNow(const T& payload, int target) {
    ZEPSubject::Instance().Notify<Id>(payload, target, false, 0);
}

}  // namespace

void CMainFrame::DoFind() {
    if (!m_findBox) return;
    m_strFind = m_findBox->currentText();
    NotifyNow<ZEP_NOTIFY_FIND>(
        findParam{m_strFind, m_bFindMatchCase, m_bFindForward, m_bFindWildcard, m_bFindReserved},
        m_nFindTarget);
    // The test is exact, so "Foo" and "foo" are both kept while a repeated search adds nothing.
    if (m_findBox->findText(m_strFind, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        const QString text = m_strFind;
        m_findBox->addItem(text);
        // Adding an item can change the current one, so the text just searched for is put back.
        m_findBox->setEditText(text);
    }
    QStringList items;
    for (int i = 0; i < m_findBox->count(); ++i) items << m_findBox->itemText(i);
    SaveHistoryStrings(QStringLiteral("CMainFrame::FindComboBox"), items);
}

void CMainFrame::OnFindComboExecute() { DoFind(); }

void CMainFrame::OnFindDialog() {
    if (!m_findBox) return;
    QString text = m_findBox->currentText();
    const QStringList history = LoadHistoryStrings(QStringLiteral("CMainFrame::FindComboBox"));
    // The dialog works on copies, so a cancel leaves the stored flags as they were. The focus goes
    // back to the earlier window in both cases.
    findParam param{m_strFind, m_bFindMatchCase, m_bFindForward, m_bFindWildcard, m_bFindReserved};
    const int result = GetFrameServices().findDialog(param, history, text);
    if (m_pFocusWnd) m_pFocusWnd->setFocus();
    if (result == ZEP_IDCANCEL) return;
    m_bFindMatchCase = param.matchCase;
    m_bFindForward = param.searchDown;
    m_bFindWildcard = param.useWildcards;
    m_bFindReserved = param.searchIntoChildren;
    // DoFind reads its text from the box, so the dialog's text must be there before the call.
    m_findBox->setEditText(text);
    DoFind();
}

void CMainFrame::OnFindNext() {
    // The direction stays in force for later searches, including one started from the find box.
    m_bFindForward = true;
    DoFind();
}

void CMainFrame::OnFindPrevious() {
    m_bFindForward = false;
    DoFind();
}

void CMainFrame::OnNotAvailable() { ZepMessageBox(61264); }

void CMainFrame::OnSelectAnalysisFiles() {
    FrameServices& s = GetFrameServices();
    const int result = s.selectAnalysisFiles();
    if (result == 3) {
        ProjectManager::Instance().SetOption(opt::kCompareSources, QStringLiteral("False"));
        // Read after the option is stored, so that the new value can take effect before the posted
        // update.
        FunctionDiffManager::Instance().ReadDiffOptions();
        m_bReanalyze = true;
        PostZepMessage(this, ZEP_WM_FRAME_VIEW_UPDATE);
    } else if (result != ZEP_IDCANCEL) {
        if (s.reanalyzeAll())
            PostZepMessage(this, ZEP_WM_FRAME_VIEW_UPDATE);
        else
            m_bReanalyze = true;
    }
}

void CMainFrame::OnImportNodeRelations() {
    if (GraphStore()) GetFrameServices().nodeRelationEditor(0);
}

void CMainFrame::OnClearNodeRelations() {
    if (!GraphStore()) return;
    // Clearing needs a confirmation, unlike the import; the argument 1 tells the editor which of
    // the two is wanted.
    if (ZepMessageBox(3, ZEP_MB_OKCANCEL) == ZEP_IDOK) GetFrameServices().nodeRelationEditor(1);
}

void CMainFrame::OnEditSourcePath(int build) {
    if (GetFrameServices().editSourcePath(build) != ZEP_IDOK) return;
    if (FunctionDiffManager::Instance().SourceComparison())
        NotifyNow<ZEP_NOTIFY_OPTION_UPDATE>(ZEPNotify_OptionUpdateParam{1}, ZEP_OBSERVER_MAINFRAME);
}

void CMainFrame::OnLinkEventHandlers() {
    NotifyNow<ZEP_NOTIFY_EVENT_HANDLERS_LINKED>(true, ZEP_OBSERVER_EVENT_HANDLER_LIST);
}

void CMainFrame::OnNarrowAnalysisTargets() {
    FrameServices& s = GetFrameServices();
    const int mode = ProjectMode.load();
    const int build = mode == ZEP_MODE_ANALYZE ? 1 : 2;
    if (s.narrowTargets(mode == ZEP_MODE_COMPARE) != ZEP_IDOK) return;
    // Asked only after the dialog was confirmed, since the user may have changed the flag there.
    const bool on = s.narrowingFlag();
    if (on) NotifyNow<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{0, 40}, ZEP_OBSERVER_MAINFRAME);
    if (s.setGrepEnabled) s.setGrepEnabled(build, on);
    if (s.recalculateMetrics) s.recalculateMetrics(mode == ZEP_MODE_ANALYZE ? 0 : 2);
    // Sent last, after the search setting and the metrics have been brought in line with the flag.
    NotifyNow<ZEP_NOTIFY_NARROWING_SWITCHED>(on, ZEP_OBSERVER_ALL);
}

void CMainFrame::OnHelp() { HtmlHelp(-1, ZEP_HH_HELP_CONTEXT); }

// A data value of -1 stands for the help topic of the focused window. If that page cannot be
// loaded, the frame's own topic is tried, so false means that both failed.
bool CMainFrame::HtmlHelp(int data, int command) {
    if (data == -1) data = ContextHelpIdOf(m_pFocusWnd);
    const QString manual = theApp().HelpFilePath();
    if (LoadHtmlHelp(manual, command, data)) return true;
    return LoadHtmlHelp(manual, command, ZEP_HELP_TOPIC_FRAME);
}

void CMainFrame::OnFullScreen() {
    m_bFullScreen = !m_bFullScreen;
    // The current layout is saved before anything is moved or hidden. On the first switch no other
    // layout is stored yet, so the panes are just hidden.
    const QString saved = ExchangeLayoutSave(false);
    if (m_pFullScreenLayout.contains(QLatin1String("<CommandBars"))) {
        ExchangeLayoutLoad(m_pFullScreenLayout, false);
    } else {
        for (int id : m_paneOrder)
            if (QDockWidget* dock = Pane(id)) dock->hide();
    }
    // Always the layout of the mode not on screen.
    m_pFullScreenLayout = saved;
    if (m_bFullScreen) {
        // Taken before the window flags and size change, or leaving full screen would restore the
        // wrong rectangle.
        m_rcNormal = geometry();
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        setWindowFlag(Qt::FramelessWindowHint, true);
        if (screen) setGeometry(screen->geometry());
        statusBar()->hide();
        // Qt hides a window when its flags change, so it has to be shown again.
        show();
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        setGeometry(m_rcNormal);
        statusBar()->show();
        show();
    }
}

void CMainFrame::OnDropFiles(const QStringList& paths) {
    // Files are accepted only while no project is open.
    if (ProjectMode.load() != ZEP_MODE_NONE) return;
    raise();
    activateWindow();
    QStringList kept;
    for (const QString& p : paths) kept << p.left(260);
    FrameServices& s = GetFrameServices();
    auto start = [&](const QString& one, const QString& two) {
        if (s.newProject)
            s.newProject(one, two);
        else
            ProjectNewCommon(QString(), QString(), one, two, false);
    };
    switch (ClassifyDroppedFiles(kept, ProjectMode.load())) {
        case DropAction::NewProject: start(kept[0], QString()); break;
        // Reads two paths, so ClassifyDroppedFiles may return this only for a list of at least
        // two; the first path is the first program.
        case DropAction::NewComparison: start(kept[0], kept[1]); break;
        case DropAction::None: break;
    }
}

// True lets the window close. A batch never asks: it saves, and a failed save turns the exit code
// into 255.
bool CMainFrame::OnClose() {
    if (m_nBatchMode != 0) {
        if (!m_historyToClose) m_historyToClose = std::make_unique<zep_history::HistoryWriteBatch>();
        // A batch whose closing save failed has not left its project.
        if (OnSaveProject() != 0) m_nBatchExitCode = 255;
        // Closing a hidden frame ends no event loop by itself.
        if (m_nBatchExitCode != 0 || !isVisible()) GetFrameServices().exitProcess(m_nBatchExitCode);
        return true;
    }
    if (ProjectMode.load() == ZEP_MODE_NONE) return true;
    const int answer = GetFrameServices().closeQuestion();
    // Answer 2 saves and closes, 1 closes without saving, and anything else keeps the window open.
    if (answer == 2)
        OnSaveProject();
    else if (answer != 1)
        return false;
    if (m_bNewProject && !m_vecEditorProcess.empty()) {
        // A refusal keeps the frame open, but a save chosen above has already been done.
        if (ZepMessageBox(97, ZEP_MB_OKCANCEL) != ZEP_IDOK) return false;
        CloseEditorProcesses(m_vecEditorProcess);
    }
    return true;
}

void CMainFrame::OnViewShortcutCommand(unsigned id) {
    // Command 50000 is index 0 and 50003 is index 3. A smaller id wraps round in the unsigned
    // subtraction, and the test on the next line rejects it before the index is used.
    const std::size_t index = id - 50000;
    if (id < 50000 || index >= m_vecShortcutViewId.size()) return;
    const int view = m_vecShortcutViewId[index];
    // The hidden-node lists of the two graphs are their own dialogs.
    if (view == ZEP_OBSERVER_CLASS_RELATION_GRAPH || view == ZEP_OBSERVER_CALLGRAPH) return;
    NotifyNow<ZEP_NOTIFY_HIDDEN_NODE_LIST>(ZepNoPayload{}, view);
}
