/*
 * Runs the application object from start-up to exit, and turns a command-line start into one batch
 * request. InitInstance reads the recent files, makes the frame, parses the arguments, registers
 * the templates and then lets CommandLineStartUp open the project. That step either shows the
 * frame or resolves and makes the report folders and notifies the main frame. The clock, memory
 * figures, frame, project work and process exit go through m_services, so SetServices must come
 * before InitInstance to have an effect on it. The parsed m_cmdInfo is shared state: start-up may
 * change the project name in it, and the folder helpers read it afterwards.
 */
#include "core/zep_app.h"

#include "framework/command_actions.h"
#include "framework/doc_templates.h"
#include "framework/zep_commands.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_exception.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "platform/temp.h"
#include "core/frame_services.h"
#include "core/report_table.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "core/view_table.h"
#include "core/view_ids/viewers_ids.h"
#include "core/zep_payload.h"

#include <QFile>
#include <QFileInfo>

#include <boost/archive/xml_archive_exception.hpp>
#include <boost/filesystem/exception.hpp>

#include <sys/statvfs.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Gives an empty string when the link cannot be read; the constructor then ends up with the
// relative help path "../manual/".
std::string ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// createFrame and lifecycle get no default here. Without a createFrame from SetServices,
// InitInstance returns false; without a lifecycle, opening a project from the command line counts
// as failed.
ZepAppServices DefaultServices() {
    ZepAppServices s;
    s.localTime = [] {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm;
    };
    // A steady clock has no calendar meaning, so only differences between two readings are usable,
    // but a change of the system time cannot distort them.
    s.clockMs = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    s.memory = ReadProcessMemory;
    s.exitProcess = [](int code) {
        // Straight out, as the start-up failure asks: nothing of the GUI has
        // run yet, and static destruction would meet live widgets. The work
        // folder would be left behind by that.
        std::fflush(nullptr);
        // Settings still being written are not cut off.
        platform::WaitForProfileWrites();
        // This has to be done by hand before _Exit, which runs no destructors and no atexit
        // handlers.
        platform::RemoveProcessWorkFolder();
        std::_Exit(code);
    };
    return s;
}

// An empty path is not absolute, so the callers resolve it to the project folder itself.
bool IsAbsolute(const QString& path) { return std::filesystem::path(path.toStdString()).is_absolute(); }

}  // namespace

// Scans the "key: value kB" lines of the status file. The extracted key keeps its colon, hence the
// colon in the comparisons. A file that cannot be opened yields zeros rather than an error.
ZepMemoryFigures ReadProcessMemory() {
    ZepMemoryFigures f;
    std::ifstream in("/proc/self/status");
    std::string line;
    std::uint64_t vmSizeKb = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        std::uint64_t kb = 0;
        s >> key >> kb;
        if (key == "VmRSS:") f.workingSet = kb * 1024;
        if (key == "VmSize:") vmSizeKb = kb;
    }
    // Adding half a MiB before the shift rounds to the nearest MiB: 1536 kB gives 2, 1535 kB gives
    // 1.
    f.usedVirtual = (vmSizeKb * 1024 + 0x80000) >> 20;
    return f;
}

QString ZepProductVersion() { return QStringLiteral(QUARRIN_VERSION); }

// Built on the first call, and the constructor sets up logging, so that first call also decides
// when logging begins.
CZEPApp& theApp() {
    static CZEPApp app;
    return app;
}

CZEPApp::CZEPApp() : m_services(DefaultServices()) {
    SetUpLogging();
    // The manual lies beside the program's folder; the path is not normalised.
    const std::string exe = ExecutablePath();
    // The slash is kept in the folder: "/opt/q/bin/app" gives "/opt/q/bin/" and thus the help path
    // "/opt/q/bin/../manual/".
    const auto slash = exe.rfind('/');
    const std::string folder = slash == std::string::npos ? exe : exe.substr(0, slash + 1);
    m_strHelpFile = QString::fromStdString(folder) + QStringLiteral("../manual/");
}

CZEPApp::~CZEPApp() = default;

// Replaces the whole set instead of merging it: a member left empty returns to its default, even
// if an earlier call had set it. An empty createFrame or lifecycle stays empty.
void CZEPApp::SetServices(ZepAppServices services) {
    ZepAppServices defaults = DefaultServices();
    if (!services.localTime) services.localTime = defaults.localTime;
    if (!services.clockMs) services.clockMs = defaults.clockMs;
    if (!services.memory) services.memory = defaults.memory;
    if (!services.exitProcess) services.exitProcess = defaults.exitProcess;
    m_services = std::move(services);
}

// The manager takes ownership of the templates; m_slots holds plain pointers for quick access by
// kind. A row without a template is skipped, and a row with a negative slot is registered but
// cannot be reached through Slot. The slots are cleared first so that a kind no longer listed
// reads as null.
void CZEPApp::RegisterDocTemplates() {
    auto& manager = ZepDocManager::Instance();
    for (auto& s : m_slots) s = nullptr;
    for (const ZepViewRow& row : ViewRows()) {
        if (!row.docTemplate) continue;
        ZepDocTemplate* t = manager.AddDocTemplate(
            std::make_unique<ZepDocTemplate>(row.docTemplate, row.doc, row.frame, row.viewClass, row.build1));
        if (row.slot >= 0) m_slots[row.slot] = t;
    }
}

// The index is not range-checked, so callers must pass a SlotIndex below kSlotCount. An
// unregistered kind is logged and gives null.
ZepDocument* CZEPApp::OpenSlot(int index, const QString& path) {
    ZepDocTemplate* t = m_slots[index];
    if (!t) {
        WriteLog("No document template for kind %d", index);
        return nullptr;
    }
    return t->OpenDocumentFile(path, true);
}

// Both file types of a build share one template, so the icon is switched on the template just for
// the duration of the open and then put back. Only the extension "h", in either case, counts as a
// header: "a.H" gets the header icon, "a.hpp" the source icon.
ZepDocument* CZEPApp::OpenSourceDocument(const QString& path, bool build1) {
    ZepDocTemplate* t = m_slots[build1 ? kSource1 : kSource2];
    if (!t) return nullptr;
    const qsizetype dot = path.lastIndexOf(u'.');
    const bool header = dot >= 0 && path.mid(dot + 1).toLower() == QLatin1String("h");
    const unsigned icon = build1 ? (header ? viewers_ids::kHeader1Icon : viewers_ids::kSource1Icon)
                                 : (header ? viewers_ids::kHeader2Icon : viewers_ids::kSource2Icon);
    const unsigned previous = t->IconId();
    t->SetIconId(icon);
    ZepDocument* d = t->OpenDocumentFile(path, true);
    t->SetIconId(previous);
    return d;
}

ZepDocument* CZEPApp::OpenDiffDocument(const QString& path) { return OpenSlot(kDiff, path); }
ZepDocument* CZEPApp::OpenUmlDocument(const QString& path) { return OpenSlot(kUml, path); }
ZepDocument* CZEPApp::OpenPartialCallGraphDocument(const QString& path) { return OpenSlot(kPartialCallGraph, path); }
ZepDocument* CZEPApp::OpenPartialClassRelationDocument(const QString& path) {
    return OpenSlot(kPartialClassRelation, path);
}
ZepDocument* CZEPApp::OpenPartialFileRelationDocument(const QString& path) {
    return OpenSlot(kPartialFileRelation, path);
}

void CZEPApp::PreLoadState() { ZepCommandTable::Instance().RegisterContextMenu(LoadTermString(306), 119); }

// Reads the keys File1 up to File<maxRecent>. Empty entries are skipped, so the list has no gaps:
// with only File1 and File3 set it holds two names. An unreadable profile is logged and does not
// stop the start.
void CZEPApp::LoadStdProfileSettings(int maxRecent) {
    // The registry key of the profile is the per-user settings folder.
    m_recentFiles.clear();
    try {
        platform::ProfileFile profile(platform::ConfigFolder() / "Quarrin.ini");
        for (int i = 1; i <= maxRecent; ++i) {
            const std::string file = profile.GetString("Recent File List", "File" + std::to_string(i));
            if (!file.empty()) m_recentFiles.push_back(QString::fromStdString(file));
        }
    } catch (const std::exception& e) {
        WriteLog("Profile not readable: %s", e.what());
    }
}

void CZEPApp::OnHelpIndex() { ZepMessageBox(61264); }

bool CZEPApp::InitInstance(const QStringList& arguments) {
    // Windows release, DPI awareness and the non-client flag have no
    // counterpart here: the flag stays false.
    m_bNonClientDpi = false;

    auto& commands = ZepCommandTable::Instance();
    commands.SetHandler(ZEP_ID_HELP_INDEX, [this] { OnHelpIndex(); });
    commands.SetUpdateRule(ZEP_ID_HELP_INDEX, [](ZepCmdUI& ui) { ui.enabled = IsHelpIndexEnabled(); });

    LoadStdProfileSettings(4);

    // A fresh object drops switches of an earlier call; ParseArguments only adds to what is there.
    m_cmdInfo = CZEPCommandLineInfo();
    if (m_services.createFrame) m_frame = m_services.createFrame();
    PreLoadState();
    if (!m_frame || !m_frame->LoadFrame(128)) {
        // Dropping the frame makes MainFrame return null after a failed load instead of a
        // half-made frame.
        m_frame.reset();
        return false;
    }
    m_cmdInfo.ParseArguments(arguments);

    RegisterDocTemplates();
    // The last registered template opens the document without a path, so the order of ViewRows
    // decides which view that is.
    if (auto& t = ZepDocManager::Instance().Templates(); !t.empty()) t.back()->OpenDocumentFile(QString(), true);

    // False also comes back when exitProcess was replaced by a function that returns; the default
    // one never gets that far.
    if (!CommandLineStartUp()) return false;

    LogTempDrive();
    LogVersion();
    return true;
}

// The documents go before the frame, so the frame still exists while they are being closed.
int CZEPApp::ExitInstance() {
    ZepDocManager::Instance().Clear();
    m_frame.reset();
    return 0;
}

// Makes the folder if needed and reports any failure in three places: the handler's own message,
// the batch error line and a message box. It lets no exception out, so callers need only test the
// result.
bool CZEPApp::MakeReportFolder(const QString& folder) {
    // The folder and the system's reason go to stderr and the log: the box
    // alone says neither.
    auto notMade = [&folder](const QString& cause) {
        BatchErrorLine(QStringLiteral("batch: report folder %1 not made: %2").arg(folder, cause));
    };
    try {
        std::filesystem::path p(QFile::encodeName(folder).toStdString());
        // "HTML/" over a file would say "File exists" where "HTML" says
        // what is wrong: the name is held by something that is no folder.
        while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
        std::error_code ec;
        const auto st = std::filesystem::status(p, ec);
        if (ec || !std::filesystem::exists(st)) {
            std::filesystem::create_directories(p);
        }
        // A trailing separator makes create_directories return early on
        // some names, and a file may hold the name: what matters is that
        // the folder is there now.
        if (!std::filesystem::is_directory(p))
            throw std::filesystem::filesystem_error("create_directories", p,
                                                    std::make_error_code(std::errc::not_a_directory));
        // What killed runs left half-written here and in the impact reports'
        // folders goes before this run writes.
        for (const auto& removed : platform::RemoveUncommittedFiles(p, 1))
            WriteLog("report: removed %s, left half-written by an earlier run", removed.c_str());
        return true;
    } catch (const ZEPException& e) {
        FormatExceptionMessage(e);
        notMade(QString::fromUtf8(e.what()));
    } catch (const std::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
        notMade(QString::fromLocal8Bit(e.code().message().c_str()));
    } catch (const boost::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
        notMade(QString::fromLocal8Bit(e.code().message().c_str()));
    } catch (const boost::archive::xml_archive_exception& e) {
        ReportXmlArchiveError(e);
        notMade(QString::fromUtf8(e.what()));
    } catch (...) {
        SendOutputMessageLevel(LoadTermString(61290));
        notMade(LoadTermString(61290));
    }
    ZepMessageBox(61257);
    return false;
}

// With parent "/w" and name "demo" this is "/w/demo/". The result changes once a timestamp is
// added to the name, so it must not be kept from before that.
QString CZEPApp::ProjectFolder() const {
    return m_cmdInfo.m_strProjectParent + u'/' + m_cmdInfo.m_strProjectName + u'/';
}

QString CZEPApp::ListReportFolder() const {
    const CZEPCommandLineInfo& c = m_cmdInfo;
    return IsAbsolute(c.m_strReportFolder) ? c.m_strReportFolder : ProjectFolder() + c.m_strReportFolder;
}

// A relative folder gets a trailing separator here, unlike in ListReportFolder: the defaults give
// "/w/demo/HTML/" and "/w/demo/Report". An absolute one is passed on as typed.
QString CZEPApp::CallReportFolder() const {
    const CZEPCommandLineInfo& c = m_cmdInfo;
    return IsAbsolute(c.m_strHtmlFolder) ? c.m_strHtmlFolder : ProjectFolder() + c.m_strHtmlFolder + u'/';
}

// Without -s or -p no project is opened, batch stays false and the frame is simply shown, whatever
// report switches were given. Returns false after a failure, for which exitProcess has been called
// with 255.
bool CZEPApp::CommandLineStartUp() {
    CZEPCommandLineInfo& c = m_cmdInfo;
    m_strBatchCallGraphReport.clear();
    // Both readings are taken before the project opens, so that the figures in the request cover
    // the open.
    const std::int64_t ticksBefore = m_services.clockMs();
    const ZepMemoryFigures before = m_services.memory();
    bool batch = false;
    bool closeWhenDone = false;
    ProjectLifecycle* lifecycle = m_services.lifecycle ? m_services.lifecycle(*m_frame) : nullptr;

    if (c.m_bS || c.m_bP) {
        // From here on nobody is there to answer a question (the project's
        // own creation asks some).
        if (c.ClosesWhenDone() || c.m_bG) SetUnattended(true);
        SetSavedOnly(c.SavesOnly());
        if (!c.m_bE && !c.m_bR && c.m_rowReports.empty()) {
            m_frame->ShowWindow(true);
            m_frame->UpdateWindow();
        }
        // Stays -1 when there is no lifecycle, which makes the check below treat that as a failed
        // open.
        int result = -1;
        // Must precede every use of ProjectFolder: "demo" made on 5 March 2024 at 09:07:02 becomes
        // "demo_240305-090702", and the relative report folders follow it.
        if (c.m_bS && c.m_bTimestamp) {
            const std::tm tm = m_services.localTime();
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "_%02d%02d%02d-%02d%02d%02d", (tm.tm_year + 1900) % 100,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            c.m_strProjectName += QString::fromLatin1(stamp);
        }
        // Told before the open, for the pictures drawn beside it.
        if (c.m_bH && !c.m_bG) m_strBatchCallGraphReport = CallReportFolder();
        // -s wins when both switches are given; the path of -p then only supplies the new
        // project's parent and name.
        if (c.m_bS) {
            // The project keeps the object files by absolute path: one named
            // from the working folder must be found again from any other.
            auto absolute = [](const QString& path) {
                return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
            };
            if (lifecycle) {
                lifecycle->SetSavedWhenDone(c.ClosesWhenDone());
                result = lifecycle->ProjectNewCommon(c.m_strProjectName, c.m_strProjectParent,
                                                     absolute(c.m_strObjectFile1),
                                                     c.m_bD ? absolute(c.m_strObjectFile2) : QString(), true);
                // Reset so that the promise covers this one project and not one made later in the
                // same session.
                lifecycle->SetSavedWhenDone(false);
            }
        } else if (lifecycle) {
            result = lifecycle->OpenProject(c.m_strProjectPath);
        }
        if (result != 0) {
            m_services.exitProcess(255);
            return false;
        }
        closeWhenDone = c.ClosesWhenDone();
        // -g alone also sends a batch request, but with closeWhenDone false.
        batch = closeWhenDone || c.m_bG;
    }
    const ZepMemoryFigures after = m_services.memory();

    if (!batch) {
        m_frame->ShowWindow(true);
        m_frame->UpdateWindow();
        return true;
    }

    m_frame->ShowWindow(false);
    const QString reportFolder = ListReportFolder();
    const QString htmlFolder = CallReportFolder();
    // A default folder is made only if its report was asked for, though both paths are sent along
    // in the request.
    if ((c.m_bR && !MakeReportFolder(reportFolder)) || (c.m_bH && !MakeReportFolder(htmlFolder))) {
        m_services.exitProcess(255);
        return false;
    }
    std::vector<std::pair<QString, QString>> rowReports;
    for (const CZEPCommandLineInfo::RowReport& r : c.m_rowReports) {
        const ZepReportRow* row = FindSwitchReportRow(r.commandSwitch);
        // The row's default folder stands in for a missing one. If the row has none either, the
        // name stays empty and the report goes straight into the project folder.
        const QString named = r.folder.isEmpty() && row && row->defaultFolder ? QString::fromUtf8(row->defaultFolder) : r.folder;
        const QString folder = IsAbsolute(named) ? named : ProjectFolder() + named;
        if (!MakeReportFolder(folder)) {
            m_services.exitProcess(255);
            return false;
        }
        rowReports.emplace_back(r.commandSwitch, folder);
    }

    // The kinds are added in this fixed order, whatever the order on the command line; rowReports
    // alone keeps the order of the switches.
    ZEPNotify_CommandProcessReqParam req;
    if (c.m_bR) req.reportKinds.push_back(kBatchListReports);
    if (c.m_bH) req.reportKinds.push_back(kBatchCallGraphReport);
    if (c.m_bG) req.reportKinds.push_back(kBatchPartialGraphs);
    if (c.m_bE) req.reportKinds.push_back(kBatchNoReport);
    // Has to be tested before the vector is moved into the request below.
    if (!rowReports.empty()) req.reportKinds.push_back(kBatchRowReports);
    req.rowReports = std::move(rowReports);
    req.performanceLog = c.m_bPerformance != 0;
    req.commandLine = true;
    req.closeWhenDone = closeWhenDone;
    req.projectName = c.m_strProjectName;
    req.listReportFolder = reportFolder;
    req.callReportFolder = htmlFolder;
    if (c.m_bG) req.partialGraphs = c.m_mapG;
    // Covers the open and the making of the folders: 3250 ms become 3.25.
    req.seconds = static_cast<double>(m_services.clockMs() - ticksBefore) / 1000.0;
    req.workingSetBefore = before.workingSet;
    req.workingSetAfter = after.workingSet;
    req.virtualBefore = before.usedVirtual;
    req.virtualAfter = after.usedVirtual;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_COMMAND_PROCESS_REQ>(std::move(req), ZEP_OBSERVER_MAINFRAME,
                                                                  false, ZEP_DELIVER_HERE);
    return true;
}

void CZEPApp::LogTempDrive() {
    const char* env = std::getenv("TMPDIR");
    std::string folder = env && *env ? env : "/tmp";
    std::error_code ec;
    // Mount points are listed as real paths, so links in the folder must be resolved before
    // comparing. If that fails, the text is used as it stands.
    const auto canonical = std::filesystem::weakly_canonical(folder, ec);
    if (!ec) folder = canonical.string();
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0) return;

    // The mount that holds the folder: the longest mount point before it.
    std::string root = "/", fsType, source;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string id, parent, devno, mroot, point;
        s >> id >> parent >> devno >> mroot >> point;
        std::string word;
        // The number of optional fields before "-" varies, so they are skipped up to that mark;
        // type and source follow it. In "36 35 98:0 / /tmp rw shared:1 - tmpfs none rw" the point
        // is "/tmp" and the type "tmpfs".
        while (s >> word && word != "-") {
        }
        std::string type, src;
        s >> type >> src;
        // The separator check keeps "/tmpdata" from counting as inside "/tmp".
        const bool inside = folder == point || point == "/" ||
                            (folder.compare(0, point.size(), point) == 0 && folder.size() > point.size() &&
                             folder[point.size()] == '/');
        // An equal length must also win: root starts as "/", so the entry for "/" could otherwise
        // never fill in type and source. It also lets a later mount on the same point replace the
        // earlier one.
        if (inside && point.size() >= root.size()) {
            root = point;
            fsType = type;
            source = src;
        }
    }
    WriteLog("TEMP Drive is         ：%s", root.c_str());
    WriteLog("     File system name ：%s", fsType.c_str());
    WriteLog("     File system flags：%08X", static_cast<unsigned>(vfs.f_flag));
    WriteLog("     Volume name      ：%s", source.c_str());
    WriteLog("     Max component len：%d\n", static_cast<int>(vfs.f_namemax));
}

void CZEPApp::LogVersion() {
    // The temporary byte array lives until the call ends, so the pointer stays valid for WriteLog.
    WriteLog("Quarrin (%s) started...\n", ZepProductVersion().toUtf8().constData());
}
