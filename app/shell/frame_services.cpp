/*
 * Fills a table of callbacks with small lambdas that pass each request on to a dialog, a manager
 * singleton, one of the two loaded programs or the main frame. No lambda keeps the frame or a
 * program: they are looked up at each call, so the table can be made before either exists and
 * stays valid when the frame is replaced. Build numbers go through one helper that picks the
 * program. The file-narrowing callbacks share one selection object, whose saved pairs decide how
 * the next selection is applied.
 */
#include "shell/quarrin_parts.h"

#include "callgraph/whole_program_stack_paths.h"
#include "framework/zep_messages.h"
#include "framework/zep_requests.h"

#include "framework/message_box.h"
#include "logging/log.h"
#include "project/analysis_options.h"
#include "project/node_relation_dlg.h"
#include "project/opt_path_page.h"
#include "project/analyze_file_select_dlg.h"
#include "project/file_degrep.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "project/source_dialogs.h"
#include "project/trans_path.h"
#include "shell/close_dlg.h"
#include "shell/main_frm.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/kits/reports/report_dialogs.h"
#include "views/partial_graphs/graphdialogs/file_degrep_dlg.h"
#include "views/partial_graphs/graphdialogs/find_dialog.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "zp_node_relation_rule.h"
#include "zp_program.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>

#include <cstdio>

namespace {

// Only 2 selects the comparison program; 1, 0 and every other number give the analysed one, so an
// unexpected number is not rejected.
CZpProgram& Program(int build) { return build == 2 ? ZPManager::Instance().Comparison() : ZPManager::Instance().Analysed(); }

}  // namespace

FrameServices ShellFrameServices() {
    FrameServices s;
    s.selectAnalysisFiles = [] {
        AnalyzeFileSelectDlg dlg(true, GetMainFrame(), false, true);
        return dlg.DoModal();
    };
    s.reanalyzeAll = [] { return FunctionDiffManager::Instance().ReanalyzeAll(GetMainFrame(), true); };
    s.editSourcePath = [](int build) {
        CDlgEditTransPath dialog(&Program(build), GetMainFrame());
        return dialog.DoModal();
    };
    s.narrowTargets = [](bool comparison) {
        FileDeGrepDialog dialog(comparison, GetMainFrame());
        return dialog.DoModal();
    };
    // What the dialog left: OK applies, 解除 releases; the library's switch
    // still holds the state from before the dialog.
    s.narrowingFlag = [] { return TheFileDeGrepSelection().applied; };
    s.nodeRelationEditor = [](int mode) { return RunNodeRelationEditor(mode); };
    s.findDialog = [](findParam& param, const QStringList& history, QString& text) {
        return RunFindDialog(param, history, text);
    };
    // The result of DoModal is not used: the answer is a member of the dialog and has to be read
    // before the dialog goes out of scope.
    s.closeQuestion = [] {
        CCloseMainDlg dlg(GetMainFrame());
        dlg.DoModal();
        return dlg.answer;
    };
    // Cancelling gives a null string, which the caller has to tell from a chosen folder.
    s.browseFolder = [](const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(GetMainFrame(), title, start);
    };
    s.sourceRootDialog = [](bool comparison, bool confirm) {
        // The dialog has no default answer: a batch goes on without roots.
        if (IsUnattended()) {
            const char* text = "batch: source-root dialog skipped, no source roots set";
            std::fprintf(stderr, "%s\n", text);
            WriteLog("%s", text);
            // The cast is needed because both returns of the lambda must have the same type, the
            // int that DoModal gives.
            return int(ZEP_IDCANCEL);
        }
        CSourceRootSetDlg dialog(comparison, confirm);
        return dialog.DoModal();
    };
    s.reportDialog = [](unsigned id) {
        if (id != ZEP_ID_SOURCE_PATH_OPTIONS) return RunReportDialog(id);
        COptPathPage page;
        return page.DoModal();
    };
    s.undetectedLinkDialog = [] { OpenUndetectedFunctionLink(0, 0); };
    s.recalculateMetrics = [](int builds) { MetricsManager::get_instance().Recalculate(builds); };
    s.analyzeAll = [](QWidget* parent, const QString& root1, const QString& root2, bool clearSkipped,
                      bool cancelable) {
        return FunctionDiffManager::Instance().AnalyzeAll(parent, root1, root2, clearSkipped, cancelable);
    };
    s.optionDialog = [] { ProjectManager::Instance().ShowOptionDialog(); };
    s.saveProject = [](const QString& folder, bool force) {
        CMainFrame* frame = GetMainFrame();
        // A missing frame and a failed save both come back as -1; 0 means saved.
        return frame && frame->ProjectSave(folder, force) ? 0 : -1;
    };
    s.newProject = [](const QString& object1, const QString& object2) {
        CMainFrame* frame = GetMainFrame();
        return frame ? frame->ProjectNewCommon(QString(), QString(), object1, object2, false) : -1;
    };
    s.viewUpdate = [] {
        if (CMainFrame* frame = GetMainFrame()) frame->ViewUpdate();
    };
    s.refreshObjectFileNames = [] { ProjectManager::Instance().RefreshTargetTexts(); };
    s.setGrepEnabled = [](int build, bool on) { Program(build).SetGrepEnabled(on); };
    // The build number is ignored because the query is static: 1 and 2 get the same answer.
    s.isGrepEnabled = [](int) { return CZpProgram::IsGrepEnabled(); };
    s.setDispFlags = [](int build, int flags) { return Program(build).SetDispFlags(flags); };
    s.applyAnalysisOptions = [] { ApplyAnalysisOptions(); };
    s.hasVeneerFunctions = [](int build) { return Program(build).HasVeneerFunctions(); };
    s.programKind = [](int build) { return int(Program(build).GetProgramKind()); };
    // Reads the same flag as narrowingFlag, so the two cannot differ.
    s.fileNarrowingApplied = [] { return TheFileDeGrepSelection().applied; };
    // Candidates come from loaded builds only.
    s.buildNarrowingCandidates = [](bool comparison) {
        // With comparison set both builds must be loaded: if only build 1 is, nothing is built,
        // not even the candidates of build 1.
        if (Program(1).reader() && (!comparison || Program(2).reader())) BuildFileDeGrepCandidates(comparison ? 2 : 1);
    };
    // Right after a project load through the saved candidates, which are
    // then spent; later (the candidates rebuilt) through the candidates.
    s.applyNarrowingSelection = [](bool comparison) {
        // Leaving here keeps the saved pairs unspent, so a later call, made once the builds are
        // loaded, can still use them.
        if (!Program(1).reader() || (comparison && !Program(2).reader())) return;
        // A reference, so that the clear below empties the shared selection and not a copy.
        FileDeGrepSelection& grep = TheFileDeGrepSelection();
        if (!grep.savedPairs.empty()) {
            ApplyFileDeGrepSelectionOnOpen(comparison ? 2 : 1);
            // The empty list sends the next call to the other branch; left filled, it would bring
            // the saved choice back over a newer one.
            grep.savedPairs.clear();
        } else {
            ApplyFileDeGrepSelection(comparison);
        }
    };
    s.nodeRelationRuleCount = [] { return int(ZPManager::Instance().NodeRelationRules().GetRuleCount()); };
    s.taggedObjectPath = [](int build) { return QString::fromStdU16String(Program(build).GetObjectPathText(true, true)); };
    s.objectFileStamp = [](int build) { return std::uint64_t(Program(build).GetEntryDataStamp()); };
    s.declaration = [](int build, std::uint64_t node, QString& path, int& line) {
        const char* file = nullptr;
        // On false the path is untouched, but line was handed to the lookup directly, so its value
        // should not be used then.
        if (!Program(build).GetDeclFileAndLine(node, file, line) || !file) return false;
        // Makes a copy, so the caller's path does not depend on how long the program keeps its own
        // text.
        path = QString::fromUtf8(file);
        return true;
    };
    s.stackPathCount = [](QObject* window) {
        std::vector<CallStackPath> paths;
        // Only the number leaves this function: the paths go away with the local vector. A null
        // window counts as 0 and no request is sent.
        return window ? int(SendZepRequest<ZEP_WM_STACK_TOP_PATHS>(window, paths)) : 0;
    };
    s.startProcess = [](const QString& program, const QStringList& args, const QString& folder) {
        // True says only that the process was started; it runs on independently and its exit code
        // is not seen here.
        return QProcess::startDetached(program, args, folder);
    };
    s.exitProcess = [](int code) {
        // Queued, so the caller's handler finishes first and the exit runs from the event loop,
        // where it takes effect. The code is captured by value because the inner lambda runs after
        // this call has returned.
        QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    };
    return s;
}
