// Saving everything the open project owns into a project folder.
#include "shell/main_frm.h"
#include "core/zep_payload.h"

#include "controls/progress_ctrl_x.h"
#include "controls/progress_dialog.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "framework/zep_memory.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "project/damaged_files.h"
#include "project/project_manager.h"
#include "project/project_lock.h"
#include "project/project_open_threads.h"
#include "project/save_failures.h"
#include "core/frame_services.h"
#include "shell/layout_file.h"
#include "controls/main_frm_helpers.h"
#include "project/performance_log.h"
#include "shell/project_lifecycle.h"
#include "core/zep_notify_id.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_view.h"
#include "zp_node_relation_rule.h"


#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

namespace {

std::filesystem::path NativePath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

void WriteProjectFile(const QString& path, const QByteArray& bytes) {
    platform::WriteFileAtomicIfChanged(NativePath(path), std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Runs one step of the save, which writes `file` (a file or a folder of
// them); false when it failed. The failure names the file and the cause on
// stderr, in the log and in the output view; the other files are saved.
bool SaveStep(const QString& file, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        ReportProjectFileNotSaved(file, std::current_exception());
        return false;
    }
}

// A box from the save worker is shown by the GUI thread.
int BoxOnGui(QObject* frame, const QString& text) {
    if (!frame || QThread::currentThread() == frame->thread()) return ZepMessageBox(text);
    int answer = ZEP_IDOK;
    QMetaObject::invokeMethod(frame, [&] { answer = ZepMessageBox(text); }, Qt::BlockingQueuedConnection);
    return answer;
}

// Whether the symbol database of the last save worker was written.
std::atomic<bool> g_symbolSaveOk{true};

}  // namespace

int CMainFrame::SaveProject() {
    return ProjectSave(ProjectManager::Instance().GetOption(opt::kProjectFolder), false) ? 0 : -1;
}

bool CMainFrame::ProjectSave(const QString& folder, bool force) {
    // A symbol database written ahead leaves the entry data unchanged, so
    // the symbol step below finds nothing to do; had it failed, it runs again.
    JoinSymbolSaveAhead();
    // The project's files and the views' ones below: their folders flushed
    // once at the end rather than after every file.
    platform::FolderSyncBatch folderSync;
    ProjectManager& options = ProjectManager::Instance();
    ProjectLifecycleServices& s = GetProjectLifecycleServices();
    FrameServices& fs = GetFrameServices();
    const QDir dir(folder);
    bool ok = true;
    ScopedRedrawLock lock(this, true);
    ResetProjectFilesNotSaved();

    // A project whose folder went while it was open is not saved: its files
    // alone, without the database, would be no project.
    QString gone;
    if (!ProjectFolderStillLocked(folder, &gone)) {
        BatchErrorLine(QStringLiteral("save: project folder %1 not saved: %2; nothing of the project is written there")
                           .arg(QDir::toNativeSeparators(folder), gone));
        return false;
    }

    // The folder first, so that no file of the save meets a missing one.
    if (!SaveStep(folder, [&] {
            const std::filesystem::path p = NativePath(folder);
            std::filesystem::create_directories(p);
            if (!std::filesystem::is_directory(p))
                throw std::filesystem::filesystem_error("create_directories", p,
                                                        std::make_error_code(std::errc::not_a_directory));
        })) {
        ZepMessageBox(61263);
        ok = false;
    }

    // Parked views are recorded as invisible where they are: taking them out
    // into the area and closing them again left every other window a stub.
    std::vector<int> parked;
    for (const auto& [id, entry] : m_mapMDIWindow)
        if (entry.parked) parked.push_back(id);

    // The project's own files below are flushed together at the end of the
    // group: one journal commit for them all, not one each.
    platform::HeldCommits held;
    ok &= SavePaneVisibleState(folder);

    LayoutDocument layout;
    for (QMdiSubWindow* child : MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        auto* zf = qobject_cast<ZepFrame*>(child->widget());
        if (!zf || zf->Kind() != ZepFrameKind::ZEPOneFrame) continue;
        ZEPViewObserver* observer = GetFrameViewObserver(zf);
        if (!observer) continue;
        MDIChildInfo info;
        info.viewId = observer->GetObserverID();
        info.title = child->windowTitle().left(519);
        const bool maximised = child->isMaximized() || IsMaximisedChild(info.viewId);
        info.showCmd = child->isMinimized() ? 2 : maximised ? 3 : 1;
        info.maximised = info.showCmd == 3;
        info.flags = child->isMinimized() && maximised ? 2 : 0;
        const QRect normal = child->normalGeometry();
        info.placement = normal.isValid() ? normal : child->geometry();
        info.visible = true;
        layout.children.push_back(info);
    }
    for (int id : parked) {
        auto* zf = qobject_cast<ZepFrame*>(m_mapMDIWindow[id].window.data());
        if (!zf || zf->Kind() != ZepFrameKind::ZEPOneFrame) continue;
        MDIChildInfo info;
        info.viewId = id;
        info.title = zf->windowTitle().left(519);
        info.showCmd = 3;  // a parked view comes back as a maximised tab
        info.maximised = true;
        info.placement = zf->geometry();
        info.visible = false;
        layout.children.push_back(info);
    }
    if (m_bFullScreen) OnFullScreen();
    layout.normalLayout = ExchangeLayoutSave(true);
    layout.fullScreenLayout = m_pFullScreenLayout;
    ok &= SaveStep(dir.filePath(QStringLiteral("Layout")),
                   [&] { WriteProjectFile(dir.filePath(QStringLiteral("Layout")), WriteLayoutDocument(layout)); });

    options.SetOption(opt::kProjectFileVersion, QStringLiteral("4.0"));
    ok &= SaveStep(dir.filePath(QStringLiteral("Options.xml")),
                   [&] { options.Save(dir.filePath(QStringLiteral("Options.xml"))); });

    AddRecentProject(folder);

    if (s.saveTransPath)
        ok &= SaveStep(dir.filePath(QStringLiteral("TransPath.xml")),
                       [&] { s.saveTransPath(dir.filePath(QStringLiteral("TransPath.xml"))); });
    ok &= SaveStep(dir.filePath(QStringLiteral("NodeRelation.dat")), [&] {
        const QString path = dir.filePath(QStringLiteral("NodeRelation.dat"));
        KeepDamagedProjectFile(path);
        WriteProjectFile(path, EncodeNodeRelationRules(ProjectNodeRelationRules().m_rules));
    });
    if (s.saveFileDeGrep)
        ok &= SaveStep(dir.filePath(QStringLiteral("FileDeGrep.xml")),
                       [&] { s.saveFileDeGrep(dir.filePath(QStringLiteral("FileDeGrep.xml"))); });
    if (s.saveResultFiles) ok &= SaveStep(folder, [&] { s.saveResultFiles(folder); });
    ok &= SaveStep(folder, [&] { options.SaveDeleteNodeList(folder); });
    for (const platform::HeldCommits::Failure& f : held.Finish()) {
        ReportProjectFileNotSaved(QFile::decodeName(QByteArray::fromStdString(f.target.string())), f.error);
        ok = false;
    }

    if (options.GetOption(opt::kSaveSymbolAnalysis).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        // A database staged ahead is committed now, with the string maps as
        // they are; should that fail, the data count as changed and the save
        // below writes them afresh.
        // The second build's folder holds the first one's new token: it is
        // committed after the first, or dropped when that failed.
        const bool staged2 = std::exchange(m_bSymbolSaveStaged2, false);
        if (m_bSymbolSaveStaged && s.finishStagedEntryData) {
            m_bSymbolSaveStaged = false;
            bool first = false;
            RunSymbolStep([&] {
                s.finishStagedEntryData(1);
                first = true;
            });
            if (staged2) RunSymbolStep([&] { first ? s.finishStagedEntryData(2) : s.dropStagedEntryData(2); });
        }
        bool changed = false;
        if (s.isEntryDataChanged) ok &= SaveStep(folder, [&] {
            changed = s.isEntryDataChanged(1) || (staged2 && s.isEntryDataChanged(2));
        });
        int bits = 0;
        if (options.GetOption(opt::kOtherAssemblies) == QLatin1String("True")) bits |= 1;
        if (options.GetOption(opt::kPropertyAccessors) == QLatin1String("True")) bits |= 2;
        if (options.GetOption(opt::kEventAccessors) == QLatin1String("True")) bits |= 4;
        bool run = true;
        if (!changed && bits != (m_nSymOptionFlags & 7)) {
            m_bForceSymbolSave = true;
        } else {
            m_bForceSymbolSave = false;
            if (!changed && !force) run = false;
        }
        if (run && !m_runningBatch.commandLine && fs.objectFileStamp && fs.objectFileStamp(1) > FrameServices::kLargeForSymbolSave &&
            ZepMessageBox(346, ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) != ZEP_IDYES)
            run = false;
        if (run) {
            ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(
                ZEPNotify_Progress_InitialParam{0, 100}, ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
            std::unique_ptr<CProgressDialog> progress;
            try {
                progress = std::make_unique<CProgressDialog>(this);
            } catch (const std::bad_alloc&) {
                ReportMemoryExceptionBox();
                WriteLog("CMemoryException at func[%s] line[%d]", "CMainFrame::ProjectSave", 1850);
                return false;
            }
            if (force) m_bForceSymbolSave = true;
            progress->SetMessageId(332);
            ProgressThreadContext context;
            context.owner = this;
            context.dialog = progress.get();
            progress->SetThreadEntry(
                [](ProgressThreadContext* c) { return unsigned(ThreadEntry_ProjectSave(c)); });
            progress->SetThreadParam(&context);
            if (s.progressDialogMade) s.progressDialogMade(*progress);
            g_symbolSaveOk = true;
            if (progress->DoModalAndStartThread(false) == 3) g_symbolSaveOk = false;
            progress.reset();
            ok &= g_symbolSaveOk.load();
            m_nSymOptionFlags = (m_nSymOptionFlags & ~7) | bits;
        }
    }

    // The saved project starts its views afresh.
    const QString projectFolder = options.GetOption(opt::kProjectFolder);
    if (!projectFolder.isEmpty()) {
        QFile::remove(ProgramViewInfoPath(projectFolder));
        QFile::remove(DiffViewInfoPath(projectFolder));
    }
    // The views write their own files now; each names one it could not.
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROJECT_SAVED>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
    ok &= ProjectFilesNotSaved() == 0;
    m_bNewProject = false;
    return ok;
}

int CMainFrame::ThreadEntry_ProjectSave(ProgressThreadContext* context) {
    auto* frame = static_cast<CMainFrame*>(context->owner);
    try {
        if (frame) frame->SaveSymbolData();
    } catch (const std::bad_alloc&) {
        g_symbolSaveOk = false;
        WriteLog("CMemoryException at func[%s] line[%d]", "CMainFrame::ThreadEntry_ProjectSave", 1659);
    }
    PostZepMessage(context->dialog, ZEP_WM_PROGRESS_END, 1);
    return 0;
}

void CMainFrame::PrepareSymbolSaveAhead(bool comparison) {
    m_bSymbolSaveAheadArmed = false;
    if (!m_bSavedWhenDone || !m_bNewProject || m_symbolSaveAhead.joinable()) return;
    m_bSavedWhenDone = false;
    const ProjectLifecycleServices& s = GetProjectLifecycleServices();
    // What the closing save would write: the option on, nothing forced (the
    // option bits are those the open keeps). A comparison's second build is
    // written beside the first and takes the token the first one's commit
    // makes current; that commit writes the string maps both share.
    ProjectManager& options = ProjectManager::Instance();
    if (options.GetOption(opt::kSaveSymbolAnalysis).compare(QLatin1String("True"), Qt::CaseInsensitive) != 0) return;
    if (!s.stageEntryData || !s.finishStagedEntryData || !s.isEntryDataChanged) return;
    if (comparison && (!s.dropStagedEntryData || !s.stageEntryDataOfBoth)) return;
    m_symbolSaveAheadFolder = options.GetOption(opt::kProjectFolder);
    m_symbolSaveAheadObject = options.GetOption(opt::kObjectFile1);
    m_symbolSaveAheadObject2 = comparison ? options.GetOption(opt::kObjectFile2) : QString();
    m_bSymbolSaveAheadArmed = true;
}

void CMainFrame::StartSymbolSaveAhead() {
    if (!m_bSymbolSaveAheadArmed) return;
    m_bSymbolSaveAheadArmed = false;
    const ProjectLifecycleServices& s = GetProjectLifecycleServices();
    if (!s.isEntryDataChanged(1)) return;
    const bool second = !m_symbolSaveAheadObject2.isEmpty() && s.isEntryDataChanged(2);
    m_bSymbolSaveStaged = true;
    m_bSymbolSaveStaged2 = second;
    m_symbolSaveAheadError = nullptr;
    WriteLog("[SYM] Save ahead of the call graph layout");
    m_symbolSaveAhead = std::thread([this, second, stage = s.stageEntryData, both = s.stageEntryDataOfBoth] {
        try {
            if (second)
                both(m_symbolSaveAheadFolder, m_symbolSaveAheadObject, m_symbolSaveAheadObject2);
            else
                stage(1, m_symbolSaveAheadFolder, m_symbolSaveAheadObject);
        } catch (...) {
            m_symbolSaveAheadError = std::current_exception();
        }
    });
}

void CMainFrame::JoinSymbolSaveAhead() {
    if (!m_symbolSaveAhead.joinable()) return;
    // A plain wait: the save asks nothing of this thread, and events handled
    // here would run the rest of the open out of its order.
    m_symbolSaveAhead.join();
    // Its failure is shown here, as the closing save would show it; the data
    // are still changed, so that save writes them afresh.
    if (std::exception_ptr error = std::exchange(m_symbolSaveAheadError, nullptr))
        RunSymbolStep([&] { std::rethrow_exception(error); });
}

void CMainFrame::SaveSymbolData() {
    ProjectManager& options = ProjectManager::Instance();
    ProjectLifecycleServices& s = GetProjectLifecycleServices();
    const QString folder = options.GetOption(opt::kProjectFolder);
    auto save = [&](int build, const QString& object) {
        if (s.saveEntryData) RunSymbolStep([&] { s.saveEntryData(build, folder, object, m_bForceSymbolSave); });
    };
    save(1, options.GetOption(opt::kObjectFile1));
    if (ProjectMode.load() == ZEP_MODE_COMPARE) save(2, options.GetOption(opt::kObjectFile2));
}

void CMainFrame::RunSymbolStep(const std::function<void()>& step) {
    try {
        step();
        return;
    } catch (const ZEPSymLibException& e) {
        FormatErrorInfo(e);
        BoxOnGui(this, LoadTermString(229) + SymbolLibraryFailureText(e));
    } catch (const ZEPException& e) {
        FormatErrorInfo(e);
        BoxOnGui(this, LoadTermString(61237));
    } catch (...) {
        ReportProjectFileError(std::current_exception());
        BoxOnGui(this, LoadTermString(61237));
    }
    g_symbolSaveOk = false;
}
