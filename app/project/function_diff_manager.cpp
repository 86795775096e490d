/*
 * Runs the source analysis over one or two builds and compares the functions found in both.
 * AnalyzeAll, ReanalyzeAll and SourceScans store their mode and inputs in Impl, then block in
 * RunUnderDialog while a progress dialog runs RunManager on a thread of its own. RunManager makes
 * a list of sources, hands them to up to eight workers that fill one set of result maps per build,
 * and joins the workers before it reads those maps. Folder and list runs then replace the
 * difference table, while a pair run copies its results to the caller's destinations. Arrays of
 * two hold build 1 at index 0 and build 2 at index 1.
 */
#include "project/function_diff_manager.h"

#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/paths.h"
#include "platform/temp.h"
#include "project/project_manager.h"
#include "core/frame_services.h"
#include "core/zep_output.h"
#include "zp_dwarf_macro.h"
#include "zp_program.h"
#include "zp_trans_path.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kWorkers = 8;

// The text goes in as an argument, not as the format, so a percent sign in a path or message is
// printed as it is.
void LogLine(const QString& text) { WriteLogFormat("%s", text.toUtf8().constData()); }

// A case-sensitive test of leading bytes: the entry "/src/ui/" covers "/src/ui/a.c" and
// "/src/ui/x/b.c", and its closing slash keeps "/src/uix/c.c" out.
bool IsPathUnderListedFolder(const std::vector<std::string>& list, const std::string& path) {
    for (const std::string& entry : list)
        if (path.compare(0, entry.size(), entry) == 0) return true;
    return false;
}

// A last component with a dot is taken for a file name and cut off, leaving the separator:
// "/src/ui/a.c" gives "/src/ui/". Without a dot the path counts as a folder and comes back whole.
std::string FolderOfPath(const std::string& path) {
    const std::string name = platform::FileNamePart(path);
    if (name.find('.') == std::string::npos) return path;
    return path.substr(0, path.size() - name.size());
}

// A folder below one already listed adds nothing. A parent added after its child is listed beside
// it, which does not change what the prefix test answers.
void AddFolderUnlessListed(std::vector<std::string>& list, const std::string& path) {
    const std::string folder = FolderOfPath(path);
    if (!IsPathUnderListedFolder(list, folder)) list.push_back(folder);
}

// Sources the analyser cannot read: "<built-in>" and the like, assembler files.
bool IsRefusedSource(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // Names such as "<built-in>" have no dot and are caught here. A dot at index 0 counts as no
    // extension.
    if (dot == std::string::npos || dot < 1) {
        if (path.size() > 2 && path.front() == '<' && path.back() == '>') {
            WriteLogFormat("Cant analyze <xxxx> file. (%s)", path.c_str());
            return true;
        }
        return false;
    }
    // Lower-cased first, so "START.S" and "boot.ASM" are refused as well.
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "s" || ext == "asm") {
        WriteLogFormat("Cant analyze assembler file. (%s)", path.c_str());
        return true;
    }
    return false;
}

// Every file under the folder, entries of each folder in byte order; a
// symbolic link to a folder is not followed (it may lead back up).
void CollectFilesRecursive(const fs::path& folder, std::vector<std::string>& out) {
    // With an error code the iterator does not throw for a folder that cannot be opened or read;
    // the entries gathered so far are used, possibly none.
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // Directory iteration has no specified order; sorting gives the same list on each run over the
    // same files.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename().string() < b.path().filename().string(); });
    for (const fs::directory_entry& e : entries) {
        std::error_code sec;
        if (e.is_symlink(sec) && fs::is_directory(e.path(), sec)) continue;
        // Whatever is not a folder is listed as a file, including links to files and entries whose
        // type cannot be read.
        if (e.is_directory(sec))
            CollectFilesRecursive(e.path(), out);
        else
            out.push_back(e.path().string());
    }
}

// Compares whole components, so "/srcs/a.c" is not under "/src". It works on the text alone: "."
// and ".." are folded, but symbolic links are not resolved. The root itself counts as under the
// root.
bool IsUnder(const std::string& path, const std::string& root) {
    const fs::path p = fs::path(path).lexically_normal();
    const fs::path r = fs::path(root).lexically_normal();
    auto pi = p.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        if (ri->empty()) continue;  // trailing "/"
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

// The file under the root that a recorded path stands for: the translated
// path when it lies there, else the file of that name whose path shares the
// longest tail of components with the recorded one (ties: first in byte order).
std::string ResolveUnderRoot(CZpProgram& program, const std::string& recorded, const std::string& root,
                             const std::vector<std::string>& files) {
    if (root.empty()) return {};
    std::string local;
    std::error_code ec;
    try {
        // The translation is taken only when it succeeds, lies under the root and names an
        // existing regular file. Otherwise, or when it throws, the search by name below decides.
        if (program.SourcePathTranslation().TranslatePath(recorded, local) && IsUnder(local, root) &&
            fs::is_regular_file(local, ec))
            return local;
    } catch (const std::exception&) {
    }
    const std::vector<std::string> want = platform::SplitPath(recorded);
    if (want.empty()) return {};
    std::string best;
    std::size_t bestScore = 0;
    for (const std::string& f : files) {
        const std::vector<std::string> have = platform::SplitPath(f);
        // The file name has to match exactly, so each candidate that gets past this line scores at
        // least 1.
        if (have.empty() || have.back() != want.back()) continue;
        std::size_t score = 0;
        // Counts equal components from the end. For the recorded "/build/app/ui/main.c", the file
        // "/r/ui/main.c" scores 2 ("main.c" and "ui") and "/r/net/main.c" scores 1, so the first
        // wins.
        while (score < want.size() && score < have.size() &&
               want[want.size() - 1 - score] == have[have.size() - 1 - score])
            ++score;
        // The tie is settled by comparing the paths themselves, so the answer does not depend on
        // the order of the file list.
        if (score > bestScore || (score == bestScore && !best.empty() && f < best)) {
            bestScore = score;
            best = f;
        }
    }
    return best;
}

// Returns at once while no cancel question is pending. With pauseEvent signalled it holds the
// calling thread until the stop or the resume event comes, so no new source is handed out
// meanwhile; workers already running carry on. Without a context or one of its events the run
// cannot be cancelled.
bool IsCancelRequested(ProgressThreadContext* c) {
    if (!c || !c->stopEvent || !c->pauseEvent || !c->resumeEvent) return false;
    // A confirmed cancel whose question we never saw pending (or passed on a
    // resume left from an earlier "Cancel" answer) still stops the run.
    if (c->stopEvent->IsSignalledNow()) {
        // Signalled again so that a later check still sees the stop, even if the test above used
        // the signal up.
        c->stopEvent->SetEvent();
        return true;
    }
    if (!c->pauseEvent->IsSignalledNow()) return false;
    return WaitForEither(*c->stopEvent, *c->resumeEvent) == 0;
}

// The text is stored before the message is posted, so the dialog finds the new text when it
// handles the message. With done 3 and total 12 it ends in "3/12".
void ShowProgress(ProgressThreadContext* c, unsigned textId, std::size_t done, std::size_t total) {
    SetProgressDialogText(QStringLiteral("%1 %2/%3").arg(LoadTermString(textId)).arg(done).arg(total));
    if (c && c->dialog) PostZepMessage(c->dialog, WM_PROGRESSDLG_TEXT, 0, 1);
}

// Held for the whole of ResolveAnalysisSourcePath, which reads and extends the skipped and
// enumerated lists. A local static is constructed on first use, and the language makes that safe
// across threads.
std::mutex& ResolveMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

struct FunctionDiffManager::Impl {
    // Tells whether macroInfo was built. It holds only together with macroReader: once build 1 has
    // another reader, the information belongs to a different project.
    bool macroInfoMade = false;
    const void* macroReader = nullptr;  // build 1's reader the information was made for
    // Both flags set means a folder run, allSourcesMode alone a list run over m_sourceList, and
    // neither a pair run.
    bool allSourcesMode = false;
    bool folderMode = false;
    std::string roots[2];
    // Files found under each root. A folder run collects them anew; ResolveAnalysisSourcePath
    // collects them when the list is empty.
    std::vector<std::string> enumerated[2];
    // Path prefixes the user chose to skip. They last from run to run until AnalyzeAll is told to
    // clear them or Reset is called.
    std::vector<std::string> skipped[2];
    ZpMacroMap macroInfo[2];
    // Name id to the file read for it in the current run. RunManager fills it before the first
    // worker starts, because LocalPathOf reads it without a lock.
    std::map<std::uint64_t, std::string> localPaths[2];
    // Pair run.
    std::uint64_t pairSource[2] = {};
    std::string pairPath[2];
    // The caller owns these destinations, and a null one means the result is not wanted. They must
    // stay alive until SourceScans returns, which is after the run has ended.
    FunctionRecordMap* pairRecords[2] = {};
    std::list<CommentBlock>* pairComments[2] = {};
    MacroFunctionMap* pairMacros[2] = {};
};

FunctionDiffManager& FunctionDiffManager::Instance() {
    static FunctionDiffManager manager;
    return manager;
}

// The manager passes itself on, because calling Instance() from here would enter the
// initialisation of its static object a second time, which is undefined.
FunctionDiffManager::FunctionDiffManager() : m_impl(std::make_unique<Impl>()) { InstallFunctionMatching(*this); }
// Defined here, where Impl is a complete type, as unique_ptr needs for deleting it.
FunctionDiffManager::~FunctionDiffManager() = default;

bool FunctionDiffManager::ReadDiffOptions() {
    // Switches and option keys are paired by position, so a new option goes to the same index in
    // both arrays, and the count of 5 changes with it.
    bool* const switches[5] = {&m_wordUnit, &m_compareHeader, &m_compareInnerComments, &m_compareMacros,
                               &m_compareSources};
    static constexpr ZepOption kKeys[5] = {opt::kCompareByWords, opt::kCompareHeaders, opt::kCompareComments,
                                           opt::kCompareMacros, opt::kCompareSources};
    bool changed = false;
    for (int i = 0; i < 5; ++i) {
        // Only the word "True", in any case, turns a switch on; an empty or other value turns it
        // off.
        const bool on =
            ProjectManager::Instance().GetOption(kKeys[i]).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        // Compared before the new value is stored, and accumulated so that all five switches are
        // still read after the first change.
        changed |= on != *switches[i];
        *switches[i] = on;
    }
    return changed;
}

// The answer is -1 both when id1 has no row and when its row pairs it with another build-2
// function.
int FunctionDiffManager::GetDiffFlag(std::uint64_t id1, std::uint64_t id2) const {
    std::lock_guard<std::mutex> lock(m_tableLock);
    const FunctionDifferenceEntry* e = m_table.FindByBuild1(id1);
    if (!e || e->id2 != id2) return -1;
    return e->flag != 0 ? 1 : 0;
}

FunctionDifferenceTable FunctionDiffManager::Table() const {
    std::lock_guard<std::mutex> lock(m_tableLock);
    return m_table;
}

// The caller builds the table without the lock; readers wait just for the move.
void FunctionDiffManager::ReplaceTable(FunctionDifferenceTable table) {
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_table = std::move(table);
}

// Any non-zero flag is stored as 1. Insert leaves an existing row of id1 as it is.
void FunctionDiffManager::SetDiffFlag(std::uint64_t id1, std::uint64_t id2, int flag) {
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_table.Insert({id1, id2, static_cast<std::uint8_t>(flag != 0)});
}

std::string FunctionDiffManager::SourceScanProgram() const {
    if (!m_program.empty()) return m_program;
    return platform::JoinPath(platform::ProgramFolder().string(), "sourcescan");
}

std::string FunctionDiffManager::RecordedPath(int build, std::uint64_t id) {
    // Ids with the top bit set are looked up as file ids first. An exception, a null or an empty
    // answer falls through to the general string lookup, and a null there becomes an empty string.
    if (id >> 63) {
        try {
            if (const char* t = ZPManager::Instance().Program(build).FileIdToOrgStr(id); t && *t) return t;
        } catch (const std::exception&) {
        }
    }
    const char* t = CZpProgram::IdToStr(id);
    return t ? t : "";
}

// The file recorded for the current run wins. Any other source gets the translated path, which is
// not checked for existence; a translation that throws gives an empty string.
std::string FunctionDiffManager::LocalPathOf(int build, std::uint64_t sourceNameId) const {
    auto it = m_impl->localPaths[build].find(sourceNameId);
    if (it != m_impl->localPaths[build].end()) return it->second;
    std::string local;
    try {
        ZPManager::Instance().Program(build).SourcePathTranslation().TranslatePath(RecordedPath(build, sourceNameId),
                                                                                   local);
    } catch (const std::exception&) {
        local.clear();
    }
    return local;
}

ZpMacro FunctionDiffManager::MacroDefinition(int build, const std::string& recordedPath, std::int32_t line,
                                             const std::string& macroName) const {
    ZpMacro def;
    try {
        // The lookup fills a separate object that is copied only on success, so a failed or
        // throwing lookup returns an empty definition and not a half-filled one.
        ZpMacro found;
        if (ZPManager::Instance().Program(build).GetMacroInfo(recordedPath.c_str(), static_cast<std::uint64_t>(line),
                                                              macroName.c_str(), m_impl->macroInfo[build], found))
            def = found;
    } catch (const std::exception&) {
    }
    return def;
}

ZpMacro FunctionDiffManager::GetMacroDefinitionAt(int build, std::uint64_t sourceNameId, std::int32_t line,
                                                  const std::string& macroName) {
    // Information made for another project's build 1 counts as none, since its lines and names
    // would not fit the sources now loaded.
    if (!m_impl->macroInfoMade || m_impl->macroReader != ZPManager::Instance().Program(0).reader()) return {};
    return MacroDefinition(build, RecordedPath(build, sourceNameId), line, macroName);
}

void FunctionDiffManager::PrepareMacroInfo() {
    CZpProgram& build1 = ZPManager::Instance().Program(0);
    // Another project's build 1 needs its own information.
    if (m_impl->macroInfoMade && m_impl->macroReader != build1.reader()) m_impl->macroInfoMade = false;
    // With macro comparison off nothing is built, and the information is made by the first later
    // call that finds the switch on.
    if (!m_compareMacros || m_impl->macroInfoMade) return;
    for (int b = 0; b < 2; ++b) {
        m_impl->macroInfo[b].clear();
        try {
            ZPManager::Instance().Program(b).MakeMacroInfo(m_impl->macroInfo[b]);
        } catch (const std::exception& e) {
            // The other build is still tried, and the information counts as made afterwards, so a
            // failure is not repeated on each run.
            WriteLogFormat("MakeMacroInfo failed...%s", e.what());
        }
    }
    m_impl->macroReader = build1.reader();
    m_impl->macroInfoMade = true;
}

// On false, localPath is empty, whatever the reason. When both the service and the roots could
// answer, the service alone is used; the roots are searched only if no service is installed.
bool FunctionDiffManager::ResolveAnalysisSourcePath(int build, std::uint64_t sourceNameId, std::string& localPath) {
    std::lock_guard<std::mutex> lock(ResolveMutex());
    localPath.clear();
    const std::string recorded = RecordedPath(build, sourceNameId);
    // Tested before the service is asked, so one "skip" answers for the other sources of that
    // folder too.
    if (IsPathUnderListedFolder(m_impl->skipped[build], recorded)) return false;
    if (IsRefusedSource(recorded)) return false;
    CZpProgram& program = ZPManager::Instance().Program(build);
    bool skip = false;
    std::string found;
    FrameServices& services = GetFrameServices();
    if (services.resolveSourcePath) {
        // The object file's name is added as a tag: "/src/a.c" of the object "app.elf" is asked
        // for as "/src/a.c@@app.elf".
        std::string tagged = recorded;
        const std::string objectName =
            platform::FileNamePart(QString::fromStdU16String(program.GetObjectPathText(true, true)).toStdString());
        if (!objectName.empty()) tagged += "@@" + objectName;
        found = services.resolveSourcePath(build, QString::fromStdString(tagged), skip, build + 1).toStdString();
        // The program view's table answers with its tag: sourcescan and the
        // file test want the file alone.
        if (const auto tag = found.find("@@"); tag != std::string::npos) found.erase(tag);
    } else {
        // An empty list stands for "not collected yet", so the folder tree is walked once for many
        // sources, unless it holds no files.
        if (m_impl->enumerated[build].empty() && !m_impl->roots[build].empty())
            CollectFilesRecursive(m_impl->roots[build], m_impl->enumerated[build]);
        found = ResolveUnderRoot(program, recorded, m_impl->roots[build], m_impl->enumerated[build]);
    }
    if (found.empty() || skip) {
        // The recorded folder is listed, not a local one, because the test at the top compares
        // recorded paths.
        if (skip) AddFolderUnlessListed(m_impl->skipped[build], recorded);
        return false;
    }
    localPath = found;
    return true;
}

// Returns after the run has ended, true only if it was neither cancelled (2) nor failed (3).
// RunManager uses the same two numbers for its results.
bool FunctionDiffManager::RunUnderDialog(QWidget* parent, bool cancelable, bool confirm, const char* operation) {
    bool ok = false;
    // Captures by reference and keeps the dialog and context on its own stack. That holds because
    // both ways of calling it below block until it has returned.
    auto run = [&] {
        CProgressDialog dialog(parent);
        dialog.SetMessageId(800);
        dialog.SetCancelable(false);
        ProgressThreadContext context;
        context.owner = this;
        context.dialog = &dialog;
        dialog.SetThreadParam(&context);
        dialog.SetThreadEntry([this](void* c) { return static_cast<unsigned>(RunManager(static_cast<ProgressThreadContext*>(c))); });
        if (confirm) dialog.SetCancelConfirm(LoadTermString(817), ZEP_MB_OKCANCEL);
        const int result = dialog.DoModalAndStartThread(cancelable);
        if (result == 2) {
            // The question said so: a cancelled analysis turns source analysis off.
            if (confirm) {
                // The option is stored first; ReadDiffOptions then carries it into
                // m_compareSources, so the setting and the switch agree.
                ProjectManager::Instance().SetOption(opt::kCompareSources, QStringLiteral("False"));
                ReadDiffOptions();
            }
            return;
        }
        if (result == 3) {
            const QString text = LoadTermString(803);
            SendOutputMessageList(text, 2);
            WriteLog("%s", text.toUtf8().constData());
            return;
        }
        const QString text = LoadTermString(801);
        SendOutputMessageList(text, 3);
        LogLine(text);
        ok = true;
    };
    (void)operation;
    // Callable from a worker thread: the dialog belongs to the GUI thread.
    if (qApp && QThread::currentThread() != qApp->thread())
        QMetaObject::invokeMethod(qApp, run, Qt::BlockingQueuedConnection);
    else
        run();
    // Set on the GUI thread when called from a worker, but the blocking call returns only after
    // that, so the value is final here.
    return ok;
}

static void AnnounceRun() {
    const QString text = LoadTermString(800);
    SendOutputMessageList(text, 3);
    WriteLog("%s", text.toUtf8().constData());
}

bool FunctionDiffManager::AnalyzeAll(QWidget* parent, const QString& root1, const QString& root2,
                                     bool clearSkippedFolders, bool cancelable) {
    AnnounceRun();
    if (clearSkippedFolders) {
        m_impl->skipped[0].clear();
        m_impl->skipped[1].clear();
    }
    // Roots and modes are stored before the dialog starts, as RunManager reads them from its own
    // thread.
    m_impl->roots[0] = root1.toStdString();
    m_impl->roots[1] = root2.toStdString();
    m_roots = {{root1, root2}};
    m_impl->allSourcesMode = true;
    m_impl->folderMode = true;
    return RunUnderDialog(parent, cancelable, true, "FunctionDiffManager::AnalyzeAll");
}

bool FunctionDiffManager::ReanalyzeAll(QWidget* parent, bool cancelable) {
    if (ProjectManager::Instance().GetOption(opt::kObjectFile2).isEmpty() || !m_compareSources) return false;
    AnnounceRun();
    m_impl->folderMode = false;
    // Each source is resolved anew before the run. One that does not resolve keeps its place in
    // the list with an empty path, and RunManager passes over it.
    for (SourceListEntry& e : m_sourceList) {
        std::string path;
        e.localPath = ResolveAnalysisSourcePath(e.build, e.sourceNameId, path) ? path : std::string();
    }
    PrepareMacroInfo();
    m_impl->allSourcesMode = true;
    return RunUnderDialog(parent, cancelable, true, "FunctionDiffManager::ReanalyzeAll");
}

bool FunctionDiffManager::SourceScans(QWidget* parent, std::uint64_t source1, std::uint64_t source2,
                                      FunctionRecordMap* records1, FunctionRecordMap* records2,
                                      std::list<CommentBlock>* comments1, std::list<CommentBlock>* comments2,
                                      MacroFunctionMap* macros1, MacroFunctionMap* macros2) {
    AnnounceRun();
    const std::uint64_t sources[2] = {source1, source2};
    for (int b = 0; b < 2; ++b) {
        ZpSymNode node;
        try {
            // Either source missing or unresolved ends the call here, before anything is written
            // to the caller's destinations.
            if (!ZPManager::Instance().Program(b).GetSymNodeById(sources[b], node)) return false;
        } catch (const std::exception&) {
            return false;
        }
        // The path is found by the node's name id, while pairSource below keeps the node id, under
        // which the comments are collected.
        if (!ResolveAnalysisSourcePath(b, node.nameId, m_impl->pairPath[b])) return false;
    }
    PrepareMacroInfo();
    m_impl->allSourcesMode = false;
    m_impl->folderMode = false;
    m_impl->pairSource[0] = source1;
    m_impl->pairSource[1] = source2;
    m_impl->pairRecords[0] = records1;
    m_impl->pairRecords[1] = records2;
    m_impl->pairComments[0] = comments1;
    m_impl->pairComments[1] = comments2;
    m_impl->pairMacros[0] = macros1;
    m_impl->pairMacros[1] = macros2;
    return RunUnderDialog(parent, false, false, "FunctionDiffManager::SourceScans");
}

namespace {

// The eight worker slots; whatever happens, every started worker is joined.
struct WorkerSlots {
    struct Slot {
        std::thread thread;
        // Kept in the slot because the worker works on it by reference, and Take reads its success
        // flag after the join.
        AnalysisWorkerContext context;
        // Read and written only by the thread that hands out the sources. The flag after it is set
        // by the worker under the lock and tells that the slot can be joined and used again.
        bool busy = false;
        bool ended = false;
    };
    Slot cells[kWorkers];
    std::mutex lock;
    std::condition_variable ended;
    MatchTurns turns;
    // Workers started so far, and so the turn number of the next one: 0, 1, 2 and so on in order
    // of start.
    std::size_t started = 0;

    // Needed when an exception leaves the run: destroying a joinable std::thread ends the program.
    // The body runs before the members are destroyed, so workers still have the lock and condition
    // to report with. After an explicit JoinAll nothing is left to join.
    ~WorkerSlots() { JoinAll(); }
    void JoinAll() {
        for (Slot& s : cells)
            if (s.thread.joinable()) s.thread.join();
    }
    // A free slot, waiting for any worker to end when all are busy.
    int Take() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            // Slots not in use come first; an ended worker is joined only when all eight are
            // taken.
            for (int i = 0; i < kWorkers; ++i)
                if (!cells[i].busy) return i;
            for (int i = 0; i < kWorkers; ++i) {
                Slot& s = cells[i];
                if (!s.ended) continue;
                // Released during the join so that other workers can mark their own end meanwhile.
                guard.unlock();
                // The join has to come before the slot is used again, since assigning to a
                // joinable std::thread ends the program.
                s.thread.join();
                guard.lock();
                if (!s.context.succeeded) WriteLogFormat("Thread %d Analyze failed...", i);
                s.busy = false;
                s.ended = false;
                return i;
            }
            // Waiting gives the lock up. The flags are set under that same lock and scanned again
            // after each wake-up, so an end cannot be missed and a spurious wake-up does no harm.
            ended.wait(guard);
        }
    }
    // The slot must come from Take, which leaves its thread joined. Everything the worker reads is
    // set before the thread is created.
    void Start(int i, const AnalysisWorkerContext& context) {
        Slot& s = cells[i];
        s.context = context;
        s.context.turns = &turns;
        s.context.turn = started;
        s.busy = true;
        s.ended = false;
        s.thread = std::thread([this, &s] {
            ThreadEntry_AnalizeOneSource(s.context);
            {
                std::lock_guard<std::mutex> guard(lock);
                s.ended = true;
            }
            // This is the condition variable, not the slot's flag of the same name.
            ended.notify_all();
        });
        // Counted only once the thread exists. If creating it throws, the next start gets the same
        // turn number and the sequence has no gap.
        ++started;
    }
};

// Goes one level deep and ignores errors. The last remove succeeds only on an empty folder, so a
// subfolder inside would keep it in place.
void DeleteFolderAndFiles(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code rec;
        if (!it->is_directory(rec)) fs::remove(it->path(), rec);
    }
    fs::remove(folder, ec);
}

}  // namespace

// Returns 0 when done, 2 when cancelled and 3 after an exception. It first makes the source list
// for the mode, then analyses, then compares the functions or hands the pair's results over.
int FunctionDiffManager::RunManager(ProgressThreadContext* context) {
    Impl& d = *m_impl;
    // Copied once, so that writing the macro files and clearing them away follow the same setting
    // for the whole run.
    const bool compareMacros = m_compareMacros;
    const fs::path macroFolder = platform::ProcessWorkFolder() / "TmpMacroInfos";
    try {
        // Declared outside the block that holds the workers, so the maps outlive every thread that
        // writes into them.
        FunctionRecordMap records[2];
        CommentBlockMap comments[2];
        MacroFunctionMap macros[2];
        std::vector<SourceListEntry> list;
        if (d.allSourcesMode && d.folderMode) {
            d.localPaths[0].clear();
            d.localPaths[1].clear();
            for (std::uint8_t b = 0; b < 2; ++b) {
                // An empty second root leaves build 1 alone in the run; an empty first root ends
                // the loop with no sources at all.
                if (d.roots[b].empty()) break;
                CZpProgram& program = ZPManager::Instance().Program(b);
                d.enumerated[b].clear();
                if (!program.IsAnalysed()) continue;
                program.FreeAnalysisTables();
                program.FreeAnalysisMap();
                CollectFilesRecursive(d.roots[b], d.enumerated[b]);
                if (program.GetProgramKind() == 8) {
                    for (const std::string& path : d.enumerated[b]) {
                        const std::size_t at = path.find(".cs");
                        // The first ".cs" has to end the path: "/p/a.cs" has it at 4, and 4 + 3 is
                        // its length of 7. "/p/a.css" is 8 long and is passed over.
                        if (at == std::string::npos || at + 3 != path.size()) continue;
                        if (path.find("TemporaryGeneratedFile_") != std::string::npos) continue;
                        ZpSymNode node;
                        if (!program.GetOrMakeSourceNode(path.c_str(), node)) continue;
                        list.push_back({node.m_Id, node.nameId, path, b});
                        d.localPaths[b][node.nameId] = path;
                    }
                } else if (ZpNodeList* sources = program.GetDSources(true, 0)) {
                    // C and C++ sources: the recorded files found under the root.
                    for (const ZpSymNode& node : *sources) {
                        const std::string recorded = RecordedPath(b, node.nameId);
                        if (recorded.empty() || IsRefusedSource(recorded)) continue;
                        const std::string local = ResolveUnderRoot(program, recorded, d.roots[b], d.enumerated[b]);
                        // A recorded source with no matching file under the root is left out of
                        // the run.
                        if (local.empty()) continue;
                        list.push_back({node.m_Id, node.nameId, local, b});
                        d.localPaths[b][node.nameId] = local;
                    }
                }
            }
        } else if (d.allSourcesMode) {
            d.localPaths[0].clear();
            d.localPaths[1].clear();
            for (const SourceListEntry& e : m_sourceList) {
                if (e.localPath.empty()) continue;  // did not resolve
                list.push_back(e);
                // The mask keeps the index within the two-element array whatever the entry holds.
                d.localPaths[e.build & 1][e.sourceNameId] = e.localPath;
            }
        } else {
            for (std::uint8_t b = 0; b < 2; ++b) {
                ZpSymNode node;
                ZPManager::Instance().Program(b).GetSymNodeById(d.pairSource[b], node);
                list.push_back({node.m_Id, node.nameId, d.pairPath[b], b});
                d.localPaths[b][node.nameId] = d.pairPath[b];
            }
        }

        std::error_code ec;
        fs::create_directories(macroFolder, ec);
        const std::size_t total = list.size();
        const auto start = std::chrono::steady_clock::now();
        bool cancelled = false;
        {
            WorkerSlots workers;
            for (;;) {
                // Comes before the test for an empty list so that the last count, such as 12/12,
                // is shown too.
                if (d.allSourcesMode) ShowProgress(context, 800, total - list.size(), total);
                if (list.empty()) break;
                if (IsCancelRequested(context)) {
                    // An empty list ends the loop on the next pass. Workers already started are
                    // not stopped but joined below.
                    list.clear();
                    cancelled = true;
                    continue;
                }
                const int slot = workers.Take();
                // Asked again because Take may have waited long for a worker to end. The slot it
                // returned is not marked busy, so nothing has to be given back.
                if (IsCancelRequested(context)) {
                    list.clear();
                    cancelled = true;
                    continue;
                }
                // Sources are taken from the back, so the list is worked through in reverse. The
                // entry is removed only after the start attempt, and the progress count does not
                // include it before then.
                const SourceListEntry entry = list.back();
                const int b = entry.build & 1;
                AnalysisWorkerContext c;
                c.manager = this;
                c.slot = slot;
                c.sourceNodeId = entry.sourceNodeId;
                c.sourceNameId = entry.sourceNameId;
                c.build2 = b == 1;
                // All workers of one build share these three maps; the manager's record, comment
                // and macro function locks are there for them.
                c.records = &records[b];
                c.comments = &comments[b];
                c.macroFunctions = &macros[b];
                c.localPath = entry.localPath;
                if (compareMacros) {
                    const std::string name = RecordedPath(b, entry.sourceNameId);
                    if (!name.empty()) {
                        char file[64];
                        // The build index keeps equal ids of the two builds apart: id 42 gives
                        // "42_0.macro" for build 1 and "42_1.macro" for build 2.
                        std::snprintf(file, sizeof file, "%lld_%d.macro", static_cast<long long>(entry.sourceNameId), b);
                        const std::string path = (macroFolder / file).string();
                        bool written = false;
                        try {
                            written = ZPManager::Instance().Program(b).WriteMacroInfo(d.macroInfo[b], name.c_str(),
                                                                                       path.c_str());
                        } catch (const std::exception&) {
                        }
                        // The file is complete before the worker starts. If writing fails,
                        // macroFile stays empty and the source is still analysed.
                        if (written)
                            c.macroFile = path;
                        else
                            WriteLogFormat("WriteMacroInfo failed...%s", name.c_str());
                    }
                }
                try {
                    workers.Start(slot, c);
                } catch (const std::system_error& e) {
                    // Start had already marked the slot busy. With no worker to report its end, it
                    // would stay taken for the rest of the run, and Take could wait forever once
                    // all eight were lost. The source itself is dropped.
                    workers.cells[slot].busy = false;
                    WriteLogFormat("_beginthreadex failed...%s", e.what());
                }
                list.pop_back();
            }
            // From here on no worker touches the result maps, so the code below reads them without
            // locks.
            workers.JoinAll();
        }
        // Leaves before the comparison, so the table and the pair destinations keep their earlier
        // contents.
        if (cancelled) {
            if (compareMacros) DeleteFolderAndFiles(macroFolder);
            WriteLogFormat("Analyze canceled.");
            return 2;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        WriteLogFormat("AnalyzeAll ThreadNum %d fileNum %d funcNum[Src] %d funcNum[Dst] %d: %f 秒", kWorkers,
                       static_cast<int>(total), static_cast<int>(records[0].size()),
                       static_cast<int>(records[1].size()), seconds);
        const auto compareStart = std::chrono::steady_clock::now();
        // Only now, after the join, is no worker left that was given one of these files.
        if (compareMacros) DeleteFolderAndFiles(macroFolder);
        if (d.allSourcesMode) {
            // Built on the side and put in place when complete; a comparison cancelled halfway
            // leaves the old table to the views.
            FunctionDifferenceTable table;
            const std::size_t n = records[0].size();
            std::size_t i = 0;
            bool stopped = false;
            for (const auto& [key, r1] : records[0]) {
                ShowProgress(context, 818, i++, n);
                if (IsCancelRequested(context)) {
                    stopped = true;
                    break;
                }
                auto it = records[1].find(key);
                // A function found in build 1 alone gets no row, and GetDiffFlag answers -1 for
                // it.
                if (it == records[1].end()) continue;
                const AnalyzedFunctionRecord& r2 = it->second;
                // Indexing adds an empty list for a source without comments, so checkDiff always
                // gets a list to work with.
                const std::list<CommentBlock>& c1 = comments[0][r1.sourceNodeId];
                const std::list<CommentBlock>& c2 = comments[1][r2.sourceNodeId];
                // Without an installed comparison every matched pair is stored as not differing.
                const std::uint8_t flag = m_matching.checkDiff ? m_matching.checkDiff(r1, r2, c1, c2) : 0;
                table.Insert({r1.nodeId, r2.nodeId, static_cast<std::uint8_t>(flag != 0)});
            }
            if (stopped) return 2;
            ReplaceTable(std::move(table));
            WriteLogFormat("AnalyzeAll CheckDiff() : %f 秒",
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - compareStart).count());
        } else {
            for (int b = 0; b < 2; ++b) {
                if (d.pairRecords[b]) *d.pairRecords[b] = records[b];
                // Comments are looked up by the source's node id. If none were collected, the
                // caller's list keeps what it held.
                auto it = comments[b].find(d.pairSource[b]);
                if (d.pairComments[b] && it != comments[b].end()) *d.pairComments[b] = it->second;
                if (d.pairMacros[b]) *d.pairMacros[b] = macros[b];
            }
        }
        // Posted after the results are in place, so they are ready for whoever waits on the
        // dialog.
        if (context && context->dialog) PostZepMessage(context->dialog, WM_PROGRESSDLG_END, 1);
        return 0;
    } catch (const std::exception& e) {
        // Only the first 1024 bytes of the message are kept.
        const QString text = QString::fromUtf8(std::string(e.what()).substr(0, 1024).c_str()) +
                             QStringLiteral(" in ThreadEntry_AnalyzeManager");
        SendOutputMessageList(text, 2);
        LogLine(text);
        // An exception that left the worker block has joined the workers through the WorkerSlots
        // destructor, so none of them still uses these files.
        if (compareMacros) DeleteFolderAndFiles(macroFolder);
        if (context && context->dialog) PostZepMessage(context->dialog, WM_PROGRESSDLG_END, 3);
        return 3;
    }
}

// Call it only between runs: apart from the table, this state is cleared without a lock, while a
// run reads it from other threads. The matching functions and the SourceScan program path are
// kept.
void FunctionDiffManager::Reset() {
    m_compareSources = m_wordUnit = m_compareHeader = m_compareInnerComments = m_compareMacros = false;
    m_roots.clear();
    m_sourceList.clear();
    for (int b = 0; b < 2; ++b) {
        m_impl->roots[b].clear();
        m_impl->enumerated[b].clear();
        m_impl->skipped[b].clear();
        m_impl->localPaths[b].clear();
        m_impl->macroInfo[b].clear();
    }
    m_impl->macroInfoMade = false;
    m_impl->macroReader = nullptr;
    // Goes through ReplaceTable to take the table lock, as views may be asking at the same time.
    ReplaceTable({});
}
