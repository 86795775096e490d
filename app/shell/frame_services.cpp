#include "shell/frame_services.h"

#include "framework/message_box.h"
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
#include "zp_node_relation_rule.h"
#include "zp_program.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>

namespace {

CZpProgram& Program(int build) { return build == 2 ? ZPManager::Instance().Comparison() : ZPManager::Instance().Analysed(); }

FrameServices Defaults() {
    FrameServices s;
    s.selectAnalysisFiles = [] {
        AnalyzeFileSelectDlg dlg(true, GetMainFrame(), false, true);
        return dlg.DoModal();
    };
    s.reanalyzeAll = [] { return FunctionDiffManager::Instance().ReanalyzeAll(GetMainFrame(), true); };
    s.fileNarrowingApplied = [] { return TheFileDeGrepSelection().applied; };
    s.buildNarrowingCandidates = [](bool comparison) { BuildFileDeGrepCandidates(comparison ? 2 : 1); };
    // The applied selection, as positions in the rebuilt candidates, back to the programs.
    s.applyNarrowingSelection = [](bool comparison) {
        const FileDeGrepSelection& grep = TheFileDeGrepSelection();
        std::vector<std::uint64_t> ids[2];
        for (std::uint64_t i : grep.appliedSelection) {
            if (i >= grep.candidates.size()) continue;
            const FileDeGrepCandidate& c = grep.candidates[std::size_t(i)];
            if (c.node1) ids[0].push_back(c.node1->m_Id);
            if (c.node2) ids[1].push_back(c.node2->m_Id);
        }
        if (Program(1).IsAnalysed()) Program(1).SetGrepFileIdArray(ids[0]);
        if (comparison && Program(2).IsAnalysed()) Program(2).SetGrepFileIdArray(ids[1]);
    };
    s.editSourcePath = [](int build) {
        CDlgEditTransPath dialog(&Program(build), GetMainFrame());
        return dialog.DoModal();
    };
    s.narrowTargets = [](bool) { return int(ZEP_IDCANCEL); };
    s.narrowingFlag = [] { return CZpProgram::IsGrepEnabled(); };
    s.nodeRelationEditor = [](int mode) { return RunNodeRelationEditor(mode); };
    s.findDialog = [](findParam&, const QStringList&, QString&) { return int(ZEP_IDCANCEL); };
    s.closeQuestion = [] {
        CCloseMainDlg dlg(GetMainFrame());
        dlg.DoModal();
        return dlg.answer;
    };
    s.browseFolder = [](const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(GetMainFrame(), title, start);
    };
    s.sourceRootDialog = [](bool comparison, bool confirm) {
        CSourceRootSetDlg dialog(comparison, confirm);
        return dialog.DoModal();
    };
    s.reportDialog = [](unsigned id) {
        if (id != 33502) return int(ZEP_IDCANCEL);
        COptPathPage page;
        return page.DoModal();
    };
    s.analyzeAll = [](QWidget* parent, const QString& root1, const QString& root2, bool clearSkipped,
                      bool cancelable) {
        return FunctionDiffManager::Instance().AnalyzeAll(parent, root1, root2, clearSkipped, cancelable);
    };
    s.optionDialog = [] { ProjectManager::Instance().ShowOptionDialog(); };
    s.saveProject = [](const QString& folder, bool force) {
        CMainFrame* frame = GetMainFrame();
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
    s.isGrepEnabled = [](int) { return CZpProgram::IsGrepEnabled(); };
    s.setDispFlags = [](int build, int flags) { return Program(build).SetDispFlags(flags); };
    s.applyAnalysisOptions = [] { ApplyAnalysisOptions(); };
    s.hasVeneerFunctions = [](int build) { return Program(build).HasVeneerFunctions(); };
    s.programKind = [](int build) { return int(Program(build).GetProgramKind()); };
    s.fileNarrowingApplied = [] { return TheFileDeGrepSelection().applied; };
    // Candidates come from loaded builds only.
    s.buildNarrowingCandidates = [](bool comparison) {
        if (Program(1).reader() && (!comparison || Program(2).reader())) BuildFileDeGrepCandidates(comparison ? 2 : 1);
    };
    s.applyNarrowingSelection = [](bool comparison) {
        if (Program(1).reader() && (!comparison || Program(2).reader())) ApplyFileDeGrepSelectionOnOpen(comparison ? 2 : 1);
    };
    s.nodeRelationRuleCount = [] { return int(ZPManager::Instance().NodeRelationRules().GetRuleCount()); };
    s.taggedObjectPath = [](int build) { return QString::fromStdU16String(Program(build).GetObjectPathText(true, true)); };
    s.objectFileStamp = [](int build) { return std::uint64_t(Program(build).GetEntryDataStamp()); };
    s.startProcess = [](const QString& program, const QStringList& args, const QString& folder) {
        return QProcess::startDetached(program, args, folder);
    };
    s.exitProcess = [](int code) {
        QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    };
    return s;
}

}  // namespace

FrameServices& GetFrameServices() {
    static FrameServices services = Defaults();
    return services;
}

void ResetFrameServices() { GetFrameServices() = Defaults(); }
