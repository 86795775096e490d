#include <malloc.h>
#include "project/project_open_threads.h"

#include "core/load_hook.h"
#include "core/option_keys.h"
#include "project/function_diff_manager.h"
#include "core/zep_payload.h"

#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "project/analysis_options.h"
#include "project/function_diff_manager.h"
#include "project/proj_new_dlg.h"
#include "project/project_manager.h"
#include "project/performance_log.h"
#include "core/zep_notify_param.h"
#include "core/frame_services.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "zp_error.h"
#include "zp_program.h"

#include <boost/archive/archive_exception.hpp>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <any>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

namespace {

CZpProgram& Program(int build) {
    return build == 2 ? ZPManager::Instance().Comparison() : ZPManager::Instance().Analysed();
}

ProjectOpenEnvironment*& CurrentEnvironment() {
    static ProjectOpenEnvironment* environment = nullptr;
    return environment;
}

// "%s" and "%lf" of a success line.
QString SuccessLine(unsigned id, const QString& path, double seconds) {
    QString text = LoadTermString(id);
    const qsizetype s = text.indexOf(QLatin1String("%s"));
    if (s >= 0) text = text.left(s) + path + text.mid(s + 2);
    const qsizetype f = text.indexOf(QLatin1String("%lf"));
    if (f >= 0) text = text.left(f) + QString::asprintf("%lf", seconds) + text.mid(f + 3);
    return text;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The box on the GUI thread, which runs the progress dialog's loop meanwhile;
// a worker cannot show one itself.
void ShowBox(const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        ZepMessageBox(text);
        return;
    }
    QMetaObject::invokeMethod(app, [text] { ZepMessageBox(text); }, Qt::BlockingQueuedConnection);
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// One open or analysis step; false after its failure was reported. Running
// out of memory is left to the thread as a whole.
template <class F>
bool Step(F&& f) {
    try {
        f();
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        ReportProjectOpenFailure(std::current_exception());
        return false;
    }
}

bool Stopped(ProgressThreadContext* context) {
    return context->stopEvent && context->stopEvent->IsSignalledNow();
}

ZpFileStatus OtherFileStatus(bool comparison, const QString& object2) {
    ZpFileStatus status;
    // Analysis: times and size stay zero.
    if (comparison && !ZpGetFileStatus(object2.toStdString(), status)) status.fullName = object2.toStdString();
    return status;
}

}  // namespace

ProjectOpenEnvironment::~ProjectOpenEnvironment() = default;

void ProjectOpenEnvironment::SetEntryFolder(int build, const QString& folder) {
    Program(build).m_entryFolder = folder.toStdU16String();
}

void ProjectOpenEnvironment::SetOtherFileStatus(const ZpFileStatus& status) {
    Program(1).m_otherFileStatus = status;
}

void ProjectOpenEnvironment::SetDispFlags(int flags) { Program(1).SetDispFlags(flags); }

void ProjectOpenEnvironment::Open(int build, const QString& path, bool load) {
    if (build == 2) {
        CZpParam param;
        param.partner = &Program(1);
        Program(2).Open(path.toStdString(), &param, load);
    } else {
        Program(1).Open(path.toStdString(), nullptr, load);
    }
}

void ProjectOpenEnvironment::StartAnalysis(int build, bool load) {
    Program(build).StartAnalysis(load);
    // Units the reader could not take leave their code to the symbol table:
    // said once per open, where the user looks (pane, stderr, log).
    const CZpObjModuleFormat* reader = Program(build).reader();
    const std::string skipped = reader ? reader->SkippedUnitsText() : std::string();
    if (!skipped.empty()) {
        const QString path = QString::fromStdU16String(Program(build).objectPath());
        const QString file = path.mid(path.lastIndexOf(u'/') + 1);
        BatchErrorLine(QStringLiteral("%1: %2").arg(file, QString::fromStdString(skipped)));
    }
}

bool ProjectOpenEnvironment::ReadDiffOptions() { return FunctionDiffManager::Instance().ReadDiffOptions(); }

bool ProjectOpenEnvironment::AnalyzeAll(QWidget* parent, const QString& root1, const QString& root2,
                                        bool clearSkipped, bool cancelable) {
    return FunctionDiffManager::Instance().AnalyzeAll(parent, root1, root2, clearSkipped, cancelable);
}

namespace {
using MetricsLoader = void (*)(int builds);
struct ProjectMetricsLoader {};
}  // namespace

void SetProjectMetricsLoader(void (*load)(int builds)) { LoadHook<MetricsLoader, ProjectMetricsLoader>() = load; }

namespace {
using LoadedHook = void (*)();
struct OneBuildLoaded {};
}  // namespace

void SetOneBuildLoadedHook(void (*loaded)()) { LoadHook<LoadedHook, OneBuildLoaded>() = loaded; }

void ProjectOpenEnvironment::GetAllDataP(int builds) {
    if (MetricsLoader load = LoadHook<MetricsLoader, ProjectMetricsLoader>()) load(builds);
}

void ProjectOpenEnvironment::Post(ProgressThreadContext* context, unsigned message, std::uintptr_t wParam) {
    PostZepMessage(context->dialog, message, wParam, 0);
}

void ProjectOpenEnvironment::Progress(int kind, int value) {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{kind, value},
                                                       ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
}

ProjectOpenEnvironment& GetProjectOpenEnvironment() {
    static ProjectOpenEnvironment standard;
    ProjectOpenEnvironment* e = CurrentEnvironment();
    return e ? *e : standard;
}

void SetProjectOpenEnvironment(ProjectOpenEnvironment* environment) { CurrentEnvironment() = environment; }

QString SymbolLibraryFailureText(const ZEPSymLibException& e) {
    const ZpWriteFailure write = ZpTakeWriteFailure();
    if (write.error)
        return QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(std::strerror(write.error)),
                                            QString::fromStdString(write.path));
    QString text = QString::fromStdU16String(e.GetErrorText(ZpErrorCode(e)));
    // What the library found beside its number (which dumper places it
    // looked at, why a dumper did not run) is what the user can act on.
    if (const std::string detail = ZpErrorDetail(e); !detail.empty()) text += u'\n' + QString::fromStdString(detail);
    return text;
}

void ReportProjectOpenFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZEPSymLibException& e) {
        FormatErrorInfo(e);
        ShowBox(LoadTermString(229) + SymbolLibraryFailureText(e));
    } catch (const ZEPException& e) {
        FormatErrorInfo(e);
        ShowBox(LoadTermString(61237));
    } catch (const std::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
        ShowBox(LoadTermString(61237));
    } catch (const boost::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
        ShowBox(LoadTermString(61237));
    } catch (const boost::archive::archive_exception& e) {
        ReportXmlArchiveError(e);
        ShowBox(LoadTermString(61237));
    } catch (...) {
        SendOutputMessageLevel(LoadTermString(61290));
        ShowBox(LoadTermString(61237));
    }
}

unsigned CProjNewDlg::ThreadEntry_OpenNew(void* param) {
    auto* context = static_cast<ProgressThreadContext*>(param);
    auto* dialog = static_cast<CProjNewDlg*>(context->owner);
    ProjectOpenEnvironment& env = GetProjectOpenEnvironment();
    const ProjNewRequest r = dialog->Request();
    QStringList& results = dialog->ResultMessages();
    auto failed = [&](bool build2) {
        if (build2) env.Progress(2, 0);
        env.Post(context, WM_PROGRESSDLG_END, 3);
        return 0u;
    };
    try {
        env.SetEntryFolder(1, r.projectFolder);
        env.SetEntryFolder(2, r.projectFolder);
        if (!Step([&] {
                env.SetDispFlags(AnalysisDisplayFlags());
                ApplyAnalysisOptions();
                env.SetOtherFileStatus(OtherFileStatus(r.comparison, r.object2));
                env.Open(1, r.object1, false);
                // Only a comparison reads the listing's lines soon (the code
                // comparison): a single build's views list the code again
                // when one asks, as a reopened project does.
                if (!r.comparison) Program(1).SetListingLinesKept(false);
                // The records' readers after the open are the call graph's
                // copy and the symbol save: held packed until then.
                if (!r.comparison) Program(1).SetCallRecordsPackedAfterOpen(true);
                // The program's path is set from here on; its content is not.
                if (!r.comparison && !r.sourceAnalysis) dialog->PostWhileLoading();
            }))
            return failed(false);
        // A cancel ends the thread without a word: the progress dialog has ended itself.
        if (Stopped(context)) return 0;
        if (r.comparison) {
            if (!Step([&] { env.Open(2, r.object2, false); })) return failed(true);
            if (Stopped(context)) return 0;
            // Both builds' paths are set: the views lay out their two panes.
            if (!r.sourceAnalysis) dialog->PostWhileLoading();
        }
        auto start = std::chrono::steady_clock::now();
        if (!Step([&] { env.StartAnalysis(1, false); })) return failed(false);
        results << SuccessLine(61238, r.object1, SecondsSince(start));
        if (Stopped(context)) return 0;
        env.Progress(1, 20);
        Pause();
        const bool listCode =
            r.comparison && ProjectManager::Instance().GetOption(opt::kCompareDisassembly) == QLatin1String("True");
        bool listed1 = false;
        bool listing2Early = false;
        // Every way out waits for a listing begun early.
        struct EndsListing2 {
            ~EndsListing2() { Program(2).EndListingBeside(); }
        } endsListing2;
        if (r.comparison) {
            start = std::chrono::steady_clock::now();
            env.Post(context, WM_PROGRESSDLG_TEXT, 324);
            bool analysed = false;
            auto analyse = [&] {
                analysed = Step([&] { env.StartAnalysis(2, false); });
                // Build 2 is read: its listing need not wait for build 1's
                // to end. Not when the source analysis reads build 2 first.
                if (analysed && !r.sourceAnalysis && Program(1).ListingBeside())
                    listing2Early = Program(2).BeginListingBeside(2);
            };
            // The code comparison lists both builds: build 1's listing goes
            // on the other core while build 2 is read.
            if (listCode)
                listed1 = Program(1).ListCodeBeside(analyse);
            else
                analyse();
            if (!analysed) return failed(true);
            results << SuccessLine(61239, r.object2, SecondsSince(start));
            if (Stopped(context)) return 0;
        }
        env.Progress(1, 20);
        Pause();
        if (r.sourceAnalysis) {
            if (Stopped(context)) return 0;
            // The folder run compares with the switches of the options, not
            // with the ones left from before.
            env.ReadDiffOptions();
            env.AnalyzeAll(dialog, r.sourceRoot1, r.comparison ? r.sourceRoot2 : QString(), true, !r.comparison);
        }
        env.Post(context, WM_PROGRESSDLG_TEXT, 331);
        Pause();
        if (Stopped(context)) return 0;
        bool listed2 = false;
        auto count = [&] { env.GetAllDataP(r.comparison ? 2 : 0); };
        // Build 2 is listed beside the counts (from the end of its reading
        // where that could be), which then read both builds' listings
        // instead of walking the code once more. The counts soon wait for
        // the listing: it takes both cores.
        if (listing2Early) {
            count();
            Program(2).EndListingBeside();
            listed2 = true;
        } else if (listed1) {
            listed2 = Program(2).ListCodeBeside(count, 2);
        } else {
            count();
        }
        // The line section was read for the line tables, all made by now.
        Program(1).ReleaseLineImage();
        if (r.comparison) Program(2).ReleaseLineImage();
        if (listCode) {
            // The function list's first code comparison would list both
            // builds one after the other on the GUI thread: what is not
            // listed yet is listed here, both builds at once.
            std::thread second;
            try {
                if (!listed1) second = std::thread([] { Program(2).ListCodeAhead(); });
            } catch (const std::system_error&) {  // no thread: the comparison lists it
            }
            if (!listed1 || !listed2) Program(listed1 ? 2 : 1).ListCodeAhead(listed1 ? 2 : 1);
            if (second.joinable()) second.join();
            // The views are made on the GUI thread with the other core idle.
            Program(2).CompareCodeAhead();
        }
        malloc_trim(0);
        env.Post(context, WM_PROGRESSDLG_END, 1);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CProjNewDlg::ThreadEntry_OpenNew", __LINE__);
        // A run that ran out of memory did not complete.
        env.Post(context, WM_PROGRESSDLG_END, 3);
    }
    return 0;
}

unsigned CProjNewDlg::ThreadEntry_OpenKizon(void* param) {
    auto* context = static_cast<ProgressThreadContext*>(param);
    auto* dialog = static_cast<CProjNewDlg*>(context->owner);
    ProjectOpenEnvironment& env = GetProjectOpenEnvironment();
    ProjectManager& pm = ProjectManager::Instance();
    QStringList& results = dialog->ResultMessages();
    try {
        const QString object1 = pm.GetOption(opt::kObjectFile1);
        const QString object2 = pm.GetOption(opt::kObjectFile2);
        const bool comparison = !object2.isEmpty();
        results << LoadTermString(comparison ? 61248 : 61247);
        auto start = std::chrono::steady_clock::now();
        const bool load = pm.GetOption(opt::kSaveSymbolAnalysis).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        const QString folder = pm.GetOption(opt::kProjectFolder);
        if (!Step([&] {
                env.SetDispFlags(AnalysisDisplayFlags());
                env.SetEntryFolder(1, folder);
                ApplyAnalysisOptions();
                env.SetOtherFileStatus(OtherFileStatus(comparison, object2));
                env.Open(1, object1, load);
                // The program's path is set from here on; its content is not.
                if (!comparison) dialog->PostWhileLoading();
                env.StartAnalysis(1, load);
            })) {
            env.Post(context, WM_PROGRESSDLG_END, 3);
            return 0;
        }
        if (Stopped(context)) return 0;
        results << SuccessLine(61238, object1, SecondsSince(start));
        env.Progress(1, 20);
        Pause();
        if (comparison) {
            start = std::chrono::steady_clock::now();
            env.SetEntryFolder(2, folder);
            env.Post(context, WM_PROGRESSDLG_TEXT, 324);
            if (!Step([&] {
                    env.Open(2, object2, load);
                    env.StartAnalysis(2, load);
                })) {
                env.Progress(2, 0);
                env.Post(context, WM_PROGRESSDLG_END, 3);
                return 0;
            }
            if (Stopped(context)) return 0;
            results << SuccessLine(61239, object2, SecondsSince(start));
        }
        env.Progress(1, 20);
        Pause();
        env.Post(context, WM_PROGRESSDLG_TEXT, 331);
        Pause();
        env.GetAllDataP(comparison ? 2 : 0);
        if (!comparison)
            if (LoadedHook loaded = LoadHook<LoadedHook, OneBuildLoaded>()) loaded();
        env.Post(context, WM_PROGRESSDLG_END, 1);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CProjNewDlg::ThreadEntry_OpenKizon", __LINE__);
        env.Post(context, WM_PROGRESSDLG_END, 3);
    }
    return 0;
}
