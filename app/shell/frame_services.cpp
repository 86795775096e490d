#include "shell/frame_services.h"

#include "framework/message_box.h"
#include "project/analyze_file_select_dlg.h"
#include "project/file_degrep.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "shell/close_dlg.h"
#include "shell/main_frm.h"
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
    s.editSourcePath = [](int) { return int(ZEP_IDCANCEL); };
    s.narrowTargets = [](bool) { return int(ZEP_IDCANCEL); };
    s.narrowingFlag = [] { return CZpProgram::IsGrepEnabled(); };
    s.nodeRelationEditor = [](int) { return int(ZEP_IDCANCEL); };
    s.findDialog = [](findParam&, const QStringList&, QString&) { return int(ZEP_IDCANCEL); };
    s.closeQuestion = [] {
        CCloseMainDlg dlg(GetMainFrame());
        dlg.DoModal();
        return dlg.answer;
    };
    s.browseFolder = [](const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(GetMainFrame(), title, start);
    };
    s.optionDialog = [] { ProjectManager::Instance().ShowOptionDialog(); };
    s.refreshObjectFileNames = [] { ProjectManager::Instance().RefreshTargetTexts(); };
    s.setGrepEnabled = [](int build, bool on) { Program(build).SetGrepEnabled(on); };
    s.isGrepEnabled = [](int) { return CZpProgram::IsGrepEnabled(); };
    s.setDispFlags = [](int build, int flags) { return Program(build).SetDispFlags(flags); };
    s.hasVeneerFunctions = [](int build) { return Program(build).HasVeneerFunctions(); };
    s.programKind = [](int build) { return int(Program(build).GetProgramKind()); };
    s.nodeRelationRuleCount = [] { return 0; };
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
