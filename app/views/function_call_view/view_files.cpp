// The impact graph windows' layout files (".cgl") in the work folder, the
// requests that open those windows, and what the view leaves in the project
// folder at save: its state file, the ".cgl" copies, and the clean-up.
#include "views/function_call_view/function_call_view.h"
#include "framework/string_ids.h"
#include "project/damaged_files.h"
#include "project/save_failures.h"
#include "core/zep_payload.h"

#include "callgraph/impact_walks.h"
#include "views/kits/graph/pictures.h"

#include "callgraph/callgraph_table.h"
#include "controls/treelist/memmapped_array.h"
#include "framework/message_box.h"
#include "framework/zep_messages.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "zp_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <any>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Joined to a node's key when the view shows a search, so that the node's search graph and its
// plain impact graph keep separate entries and files: key 0x25 becomes 0x1000000000000025. This
// holds as long as the node's own key leaves the bit clear.
constexpr std::uint64_t kSearchKeyBit = 0x1000000000000000ULL;

// Guards MadeFolders(): RecordFolderMadeByProgram and the clean-up in WriteCallGraphInfo both take
// it before they touch the set.
std::mutex g_madeLock;
// The set lives in memory for one run and is not written out here, so folders made in an earlier
// run are unknown to the clean-up and stay.
std::set<QString>& MadeFolders() {
    static std::set<QString> folders;
    return folders;
}

// The width written is that of T, so callers name T outright; a bare literal would go out as an
// int and shift each later field.
template <class T>
void Put(std::string& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little-endian hosts only, as the image format
    out.append(b, sizeof(T));
}

// False when the value would run past the end of the data, and v then keeps its old value. The
// copy through memcpy allows offsets that are not aligned for T.
template <class T>
bool Get(const QByteArray& data, int offset, T& v) {
    if (offset < 0 || data.size() < offset + static_cast<int>(sizeof(T))) return false;
    std::memcpy(&v, data.constData() + offset, sizeof(T));
    return true;
}

// Ends in a slash because callers append the title directly; the length with the slash also enters
// the title's limit.
QString WorkFolder() {
    QString w = GetProcessTempFolder();
    if (!w.endsWith(u'/')) w += u'/';
    return w;
}

// A title that one file name can hold.
QString UsableTitle(const QString& text) {
    // The invalid characters are replaced in UTF-16 first, then the file name rules are applied to
    // the UTF-8 form.
    std::u16string t = text.toStdU16String();
    treelist::ReplaceInvalidFileNameChars(t);
    const std::string safe = platform::SafeFileName(QString::fromStdU16String(t).toStdString());
    return QString::fromStdString(safe);
}

}  // namespace

// Stored absolute and cleaned, the same form the clean-up builds for its lookup; "a/b/../c" and
// "a/c" are one entry. A relative path is resolved against the current directory at the time of
// this call.
void function_call_view::RecordFolderMadeByProgram(const QString& folder) {
    std::lock_guard<std::mutex> g(g_madeLock);
    MadeFolders().insert(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

// The title is made usable before it is cut, since the replacement may change its length and the
// limits must hold for the final text. A node without a name goes by its key in decimal.
QString function_call_view::ImpactFileTitle(const CGraphNode& node, std::uint64_t key) const {
    QString title = node.GetName();
    if (title.isEmpty()) title = QString::number(node.key);
    if (m_pSearchScope)
        title = LoadViewString(m_pSearchScope->direction ? str::kCalleeSearch : str::kCallerSearch) + u'(' + title + u')';
    return CutImpactTitle(UsableTitle(title), static_cast<int>(WorkFolder().size()), key);
}

QString function_call_view::CutImpactTitle(const QString& title, int workFolderLength, std::uint64_t key) {
    // The work folder and the title together take at most 210 characters
    // before the key suffix; a deep work folder still leaves one.
    const int room = std::max(1, 210 - workFolderLength);
    // The key keeps two long titles with the same beginning apart after the cut: key 0x2a gives
    // "~(2a)". With a work folder of 40 characters the title may have 170; with one of 300 it
    // still has 1.
    const QString suffix = QString::asprintf("~(%llx)", static_cast<unsigned long long>(key));
    // In bytes the title also leaves room for the "(key).cgl" of a second file of its name.
    const std::size_t bytes = platform::kFileNameMax - std::size_t(QString::asprintf("(%llx).cgl", ~0ull).size());
    // The characters and the bytes are limited separately: a kana takes three bytes in UTF-8, so
    // 100 of them pass a limit of 170 characters and still need 300 bytes.
    const std::string utf8 = title.toStdString();
    if (title.size() <= room && utf8.size() <= bytes) return title;
    QString cut = title.left(room);
    // The suffix is taken off the byte limit here, so title and suffix together stay within it. It
    // is plain ASCII, so its size is also its byte count.
    const std::string kept(platform::CutToBytes(cut.toStdString(), bytes - std::size_t(suffix.size())));
    return QString::fromStdString(kept) + suffix;
}

// Gives 32 bytes: 4 + 8 + 4 + 4 + 4, then the key at offset 24. ReadImpactFileHeader reads the low
// half of the 8 at offset 4 as the version and so takes the key as it stands; at 32 bytes the file
// is too short for the levels to be read from it.
std::string function_call_view::ImpactFilePlaceholder(std::uint64_t key) {
    std::string out;
    Put<std::uint32_t>(out, 0x01090800);
    Put<std::uint64_t>(out, 8);
    Put<std::uint32_t>(out, 0);
    Put<std::uint32_t>(out, 0);
    Put<std::uint32_t>(out, 0);
    Put<std::uint64_t>(out, key);
    return out;
}

// Reads the key (and, when restoring, the levels and the display choice) of
// an existing file; false for a file that cannot be read or is too short.
bool function_call_view::ReadImpactFileHeader(const QString& path, std::uint64_t& key, int& choice) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.read(64);
    // The key ends at byte 32, so a shorter file cannot hold one.
    if (data.size() <= 31) return false;
    std::uint32_t version = 0;
    if (!Get(data, 4, version) || !Get(data, 24, key)) return false;
    if (version < 6) {
        // Older files hold the symbol id: its name is the key.
        std::uint64_t name = 0;
        // The comparison program is asked only if the analysed one gives no name. A lookup that
        // throws counts as no name, and if both fail the key becomes 0, which matches no node with
        // a nonzero key.
        for (CZpProgram* p : {&ZPManager::Instance().Analysed(), &ZPManager::Instance().Comparison()}) {
            try {
                p->GetNNameId(key, name);
            } catch (const std::exception&) {
                name = 0;
            }
            if (name) break;
        }
        key = name;
    }
    // Only a restore takes the levels and the choice from the file; at other times the values
    // already set for the request must stand.
    if (version > 6 && data.size() > 63 && m_bRestoring) {
        std::int32_t caller = 0, callee = 0;
        std::uint32_t flags = 0;
        // All three values are read before any is stored, so a failure here leaves the levels and
        // the choice as they were.
        if (!Get(data, 32, caller) || !Get(data, 36, callee) || !Get(data, 48, flags)) return false;
        m_nDepthOverrideCaller = caller;
        m_nDepthOverrideCallee = callee;
        choice = static_cast<int>(flags & 3);
    }
    return true;
}

QString function_call_view::FindOrCreateImpactFile(const QString& title, std::uint64_t key, bool writeHeader,
                                                   int& choice, bool* failed) {
    const QString w = WorkFolder();
    QString path = w + title + QStringLiteral(".cgl");
    // The file of another node of the same title gets one suffixed try; a
    // suffixed file of yet another key is taken over.
    for (int attempt = 0; attempt < 2 && QFileInfo(path).isFile(); ++attempt) {
        std::uint64_t stored = 0;
        // A file whose header cannot be read is not avoided: its path is kept and opened below.
        if (!ReadImpactFileHeader(path, stored, choice)) break;
        if (stored == key) return path;
        // For title "main" and key 0x2a the first try is "main.cgl", the second "main(2a).cgl".
        // After the second try the path stays, whichever key the file holds.
        if (attempt == 0)
            path = w + title + QString::asprintf("(%llx)", static_cast<unsigned long long>(key)) + QStringLiteral(".cgl");
    }
    const QByteArray native = QFile::encodeName(path);
    // There is no O_TRUNC, so an existing file keeps its contents, apart from the first 32 bytes
    // when the header is written.
    const int fd = ::open(native.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Saved at once, because loading the message text may change errno.
        const int error = errno;
        ZepMessageBox(LoadViewString(str::kFileNotCreated) + u'\n' + QString::fromLocal8Bit(std::strerror(error)) + u'\n',
                      QStringLiteral("Error"), ZEP_MB_ICONINFORMATION);
        if (failed) *failed = true;
        return {};
    }
    if (writeHeader) {
        const std::string header = ImpactFilePlaceholder(key);
        const bool ok = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
        (void)ok;  // a short header is read as an unknown file next time
    }
    ::close(fd);
    return path;
}

// Returns 0 once the request is sent, and -1 for an index outside the selection, a file that could
// not be created or an empty id list.
int function_call_view::PostNotificationTagCloudSelected(int index, bool search) {
    if (index < 0 || index >= static_cast<int>(selectedNodes.size())) return -1;
    CGraphNode* node = selectedNodes[static_cast<std::size_t>(index)];
    const std::uint64_t key = node->key | (m_pSearchScope ? kSearchKeyBit : 0);
    // Showing no graph (2) wins over keeping the graph shown (1); 0 is the default.
    int choice = m_bWithoutGraph ? 2 : m_bKeepGraphShown ? 1 : 0;
    // The flag counts for one request only; it must be set again for the next.
    m_bKeepGraphShown = false;
    const QString title = ImpactFileTitle(*node, key);
    CGraphAttribute* impact = GetImpactGraphAttribute(key);
    bool failed = false;
    const QString path = FindOrCreateImpactFile(title, key, impact != nullptr, choice, &failed);
    if (failed) return -1;
    // This must follow FindOrCreateImpactFile, which on a restore may replace both depths and the
    // choice with those of the file.
    if (impact) {
        impact->callerDepth = m_nDepthOverrideCaller;
        impact->calleeDepth = m_nDepthOverrideCallee;
        // Only the low two bits hold the choice, the others are kept: flags 0x0E with choice 1
        // give 0x0D.
        impact->displayFlags = (impact->displayFlags & ~3u) | static_cast<std::uint32_t>(choice);
        if (m_bRestoring) {
            impact->Clear();
            MarkNodePaths(node, false, key);
        }
    }
    ZEPNotify_TagCloudSelectParamFromCallGraph p;
    p.impactKey = key;
    p.graphFile = path;
    p.openWindow = 1;
    p.nodeCount = 1;
    p.searchResult = search ? 1 : 0;
    // The stack consumption request: one function's impact graph lists the
    // stack of the call paths through it (the tab "スタック消費量").
    p.stackConsumptionRequest = node->IsFunctionKind() ? 1 : 0;
    p.restoring = m_bRestoring ? 1 : 0;
    p.impactGraph = impact;
    GetSelectedIds(p.nodeIds);
    // The path without ".cgl", and without the key that graphFile carries when the plain name was
    // taken.
    p.title = WorkFolder() + title;
    if (m_pSearchScope) {
        p.searchResultMap = m_pSearchScope->resultMap;
        p.searchDirection = m_pSearchScope->direction;
    }
    // Widened with its sign, so that -1 arrives as 64 set bits and turns back into -1 when the
    // receiver casts it.
    p.callerLevel = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_nDepthOverrideCaller));
    p.calleeLevel = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_nDepthOverrideCallee));
    p.displayChoice = choice;
    // Tested last, so the file and the impact graph's new settings remain even though no request
    // goes out.
    if (p.nodeIds.empty()) return -1;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_TAGCLOUD_SELECT>(p, ZEP_OBSERVER_MAINFRAME, false,
                                                              ZEP_DELIVER_HERE);
    return 0;
}

// The whole selection shares one graph under key 0 and one file with a fixed title, so no key
// needs to be compared or added to the name.
int function_call_view::PostNotificationTagCloudSelectedAll(int first) {
    int choice = m_bWithoutGraph ? 2 : m_bKeepGraphShown ? 1 : 0;
    m_bKeepGraphShown = false;
    const QString title = UsableTitle(LoadViewString(str::kImpactGraphTitle));
    const QString path = WorkFolder() + title + QStringLiteral(".cgl");
    if (!QFileInfo::exists(path)) {
        // The file is left empty. ReadImpactFileHeader refuses it for its length, so a later
        // restore keeps the choice and levels already set.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.close();
    } else if (m_bRestoring) {
        std::uint64_t stored = 0;
        // Called for the levels and the choice only; the stored key is not used, and on failure
        // the values from before stay.
        ReadImpactFileHeader(path, stored, choice);
    }
    CGraphAttribute* impact = GetImpactGraphAttribute(0);
    if (impact) {
        impact->callerDepth = m_nDepthOverrideCaller;
        impact->calleeDepth = m_nDepthOverrideCallee;
        impact->displayFlags = (impact->displayFlags & ~3u) | static_cast<std::uint32_t>(choice);
        if (m_bRestoring) {
            impact->Clear();
            // Cleared once, before the loop: a clear for each node would wipe the paths marked for
            // the nodes before it.
            for (CGraphNode* n : selectedNodes) MarkNodePaths(n, true, 0);
        }
    }
    ZEPNotify_TagCloudSelectParamFromCallGraph p;
    p.graphFile = path;
    p.openWindow = first;
    p.nodeCount = static_cast<int>(selectedNodes.size());
    p.restoring = m_bRestoring ? 1 : 0;
    p.impactGraph = impact;
    GetSelectedIds(p.nodeIds);
    p.title = WorkFolder() + title;
    p.callerLevel = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_nDepthOverrideCaller));
    p.calleeLevel = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_nDepthOverrideCallee));
    p.displayChoice = choice;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_TAGCLOUD_SELECT>(p, ZEP_OBSERVER_MAINFRAME, false,
                                                              ZEP_DELIVER_HERE);
    return 0;
}

// The state file is four 32-bit values (a fixed 2 and three counts), then the 64-bit keys in the
// order of the counts: impact graphs, roots of the common graph, selected nodes. With 3, 1 and 2
// of them it takes 16 + 6 * 8 = 64 bytes. A reader relies on the counts, so counts and keys must
// change together.
bool function_call_view::WriteCallGraphInfo(const QString& path) {
    if (!m_table) return false;
    std::uint32_t n1 = 0;
    std::vector<std::uint64_t> roots;
    QObject* commonWindow = nullptr;
    if (auto it = m_table->keyToView.find(0); it != m_table->keyToView.end()) commonWindow = it->second;
    // A pass of its own, because the counts stand ahead of the keys. Roots are collected only
    // while the common graph has a window.
    for (const auto& [key, graph] : m_table->impactGraphs) {
        if (key != 0) ++n1;
        else if (commonWindow && graph)
            for (const auto& [k, n] : graph->nodes)
                if (n->flags & CGraphNode::kSelected) roots.push_back(k);
    }
    std::string bytes;
    Put<std::uint32_t>(bytes, 2);
    Put<std::uint32_t>(bytes, n1);
    Put<std::uint32_t>(bytes, static_cast<std::uint32_t>(roots.size()));
    Put<std::uint32_t>(bytes, static_cast<std::uint32_t>(selectedNodes.size()));
    // The map must hold the same keys as in the counting pass, so the message's handler must not
    // add or remove impact graphs.
    for (const auto& [key, graph] : m_table->impactGraphs) {
        auto view = m_table->keyToView.find(key);
        if (view != m_table->keyToView.end() && view->second && (key != 0 || !roots.empty()))
            SendZepMessage(view->second, ZEP_WM_LAYOUT_FINISHED, 0, 0);
        if (key != 0) Put<std::uint64_t>(bytes, key);
    }
    for (std::uint64_t k : roots) Put<std::uint64_t>(bytes, k);
    for (const CGraphNode* n : selectedNodes) Put<std::uint64_t>(bytes, n->key);
    // Written whole or not at all: an old, longer file leaves no tail.
    try {
        KeepDamagedProjectFile(path);
        platform::WriteFileAtomicIfChanged(QFile::encodeName(path).toStdString(), bytes);
    } catch (...) {
        // Returning here leaves the ".cgl" copies of the last save untouched, so they still go
        // with the state file on disk.
        ReportProjectFileNotSaved(path, std::current_exception());
        return false;
    }

    // The impact windows' files: each replaced whole, so that a full disk
    // or a kill leaves the one saved before; only those of windows no
    // longer open go.
    const int cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    const QDir d(cut < 0 ? path : path.left(cut));
    const QDir w(WorkFolder());
    const QStringList current = w.entryList({QStringLiteral("*.cgl")}, QDir::Files | QDir::Hidden);
    for (const QString& name : d.entryList({QStringLiteral("*.cgl")}, QDir::Files | QDir::Hidden))
        if (!current.contains(name)) QFile::remove(d.filePath(name));
    bool ok = true;
    // One file that fails does not stop the others; it is reported and the result turns false.
    for (const QString& name : current) {
        const QString target = d.filePath(name);
        try {
            platform::WriteFileAtomicIfChanged(QFile::encodeName(target).toStdString(),
                                               platform::ReadFileWhole(QFile::encodeName(w.filePath(name)).toStdString()));
        } catch (...) {
            ReportProjectFileNotSaved(target, std::current_exception());
            ok = false;
        }
    }
    // The list is complete before the loop starts, so entries can be deleted while it is walked.
    for (const QFileInfo& e : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString name = e.fileName();
        if (!e.isDir() && (name.contains(QLatin1String("ReviewSupport_Partial.csv")) ||
                           name.contains(QLatin1String("ReviewSupport_CallNext.csv")) ||
                           name.contains(QLatin1String("ReviewSupport_CallPrev.csv")))) {
            QFile::remove(e.filePath());
            continue;
        }
        // For a link to a folder isDir() is true as well; without the link test the files behind
        // it could be deleted.
        if (!e.isDir() || e.isSymLink()) continue;
        if (name.endsWith(QLatin1String(".zp.src")) || name.endsWith(QLatin1String(".zp.des"))) continue;
        // A command line run still removes the CSV files above, but no folders.
        if (m_bCommandLineRun) continue;
        // Only folders this program made here; the user's own stay.
        {
            std::lock_guard<std::mutex> g(g_madeLock);
            if (!MadeFolders().count(QDir::cleanPath(e.absoluteFilePath()))) continue;
        }
        if (!FolderHasNoReportFiles(e.filePath())) continue;
        QDir sub(e.filePath());
        for (const QFileInfo& f : sub.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) QFile::remove(f.filePath());
        // rmdir takes only an empty folder, so one with subfolders stays, though the files
        // directly in it are gone.
        QDir().rmdir(e.filePath());
    }
    // Tells of the ".cgl" copies only; a removal that fails does not count.
    return ok;
}
