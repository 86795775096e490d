// The reader base's part of the symbol database folder: its files, the
// stamps and the stale test, and the atomic save every reader goes through.
#include "zp_omf_database.h"
#include "zp_text_util.h"
#include "platform/atomic_file.h"
#include "platform/boost_archive.h"
#include "platform/file_source.h"
#include "platform/temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>
#include <exception>
#include <thread>
#include <unordered_set>
#include <unordered_map>

#include "logging/log.h"
#include "zp_error.h"
#include "zp_message_box.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int> g_filesWritten{0};
uint64_t g_pendingToken = 0;  // the source build's token, current once its save commits
bool g_tokenPrepared = false;  // the source build's next save keeps g_pendingToken

constexpr const char* kBaseLoadError = "[SYM] CZpObjModuleFormat::LoadEntryData() Deserialize error strFile=";
constexpr const char* kNodeMapFiles[5] = {"SymNodeMap", "LabelNodeMap", "IncNodeMap", "ClassNodeMap",
                                          "DefFuncNodeMap"};
constexpr const char* kStringMapFiles[4] = {"TypeMap", "NameMap", "AttrMap", "PathMap"};
constexpr const char* kTokenFile = "EntryToken";

std::string WithoutSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Prefix of the save folders beside the database folder; a save removes
// every folder with it, so what a crashed save left goes with the next one.
std::string StagingPrefix(const fs::path& target) { return "." + target.filename().string() + ".save-"; }

[[noreturn]] void FolderError(const std::string& folder) {
    ZpMessageBox("Failed MakeSureDirectoryPathExists : " + folder);
    ZP_SYM_RAISE(-2999);
}

uint64_t NewToken() {
    std::random_device rd;
    uint64_t t = 0;
    while (t == 0) t = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    return t;
}

std::string PathCaseFile(const std::string& folder) { return folder + "FileNmOrgNmIdMap"; }

}  // namespace

ZpEntryShared& ZpEntrySharedState() {
    static ZpEntryShared s;
    return s;
}

namespace {

// A comparison build's save may read the flag while the source build's
// save beside it clears it.
void SetSourceStaged(bool on) { std::atomic_ref<bool>(ZpEntrySharedState().sourceStaged).store(on); }
bool SourceStaged() { return std::atomic_ref<bool>(ZpEntrySharedState().sourceStaged).load(); }

}  // namespace

void ZpNoteEntryNotLoaded(bool srcBuild) {
    ZpEntryShared& shared = ZpEntrySharedState();
    if (srcBuild) {
        shared.sourceRefused = true;
        shared.sourceLoadedToken = 0;
    } else if (!shared.sourceRefused) {
        // New ids beside a loaded source build live only in the shared
        // maps: the source build must be saved with them.
        shared.sourceStringsExtended = true;
    }
}

int& ZpEntrySaveFailAfterForTest() {
    static int n = 0;
    return n;
}

bool ZpMakeEntryStamp(const ZpFileStatus& status, ZpEntryStamp& out) {
    const time_t t = static_cast<time_t>(status.mtime);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return false;
    out.size = status.size;
    out.sec = tm.tm_sec;
    out.min = tm.tm_min;
    out.hour = tm.tm_hour;
    out.mday = tm.tm_mday;
    out.mon = tm.tm_mon;
    out.year = tm.tm_year;
    return true;
}

// ---- file helpers ----

namespace zpdb {

namespace {

// Calls f(name, type) for each entry of the open folder but "." and "..",
// listed through the buffer; a type the listing does not give is taken
// from the entry itself, not what a link names (an entry that vanished
// meanwhile is passed over). False when the listing failed.
template <class F>
bool ForEachFolderEntry(int dirFd, std::vector<char>& listing, F f) {
    for (;;) {
        const ssize_t n = ::getdents64(dirFd, listing.data(), listing.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(listing.data() + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
            }
            f(name, type);
        }
    }
}

}  // namespace

void CountFile() {
    const int limit = ZpEntrySaveFailAfterForTest();
    if (limit > 0 && g_filesWritten >= limit) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    ++g_filesWritten;
}

namespace {

// The sizes and sums of the files a save wrote whole, by full path: the
// manifest takes them from here instead of reading every file back. Each
// save writes into a staging folder of its own name, so paths of two saves
// never meet.
struct WrittenSums {
    std::mutex mutex;
    std::vector<std::string> folders;  // the saves under way
    std::unordered_map<std::string, ManifestEntry> byPath;
};
WrittenSums& Written() {
    static WrittenSums w;
    return w;
}

void NoteWritten(const std::string& path, std::string_view bytes) {
    ManifestEntry e{std::string(), bytes.size(), Checksum(bytes)};
    WrittenSums& w = Written();
    std::lock_guard<std::mutex> lock(w.mutex);
    for (const std::string& f : w.folders)
        if (path.compare(0, f.size(), f) == 0) {
            w.byPath.insert_or_assign(path, std::move(e));
            return;
        }
}

void ForgetWritten(const std::string& path) {
    WrittenSums& w = Written();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.byPath.erase(path);
}

// A save's staging folder, whose files are noted from now on.
void WatchWritten(const std::string& folder) {
    WrittenSums& w = Written();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.folders.push_back(folder);
}

// Ends the noting under a folder; the entries of its files, by relative name.
std::unordered_map<std::string, ManifestEntry> TakeWritten(const std::string& folder) {
    std::unordered_map<std::string, ManifestEntry> out;
    WrittenSums& w = Written();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.folders.erase(std::remove(w.folders.begin(), w.folders.end(), folder), w.folders.end());
    for (auto it = w.byPath.begin(); it != w.byPath.end();) {
        if (it->first.compare(0, folder.size(), folder) == 0) {
            out.emplace(it->first.substr(folder.size()), std::move(it->second));
            it = w.byPath.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

// Creates or truncates the file with the bytes: one open, the writes and
// the close, no stream buffer to size. errno is left as the failing call set it.
bool WriteBytes(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            const int writeError = errno;
            ::close(fd);
            errno = writeError;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    errno = 0;
    return ::close(fd) == 0;
}

// A file counted before: written, and noted for the manifest.
void StoreFileBytes(const std::string& path, std::string_view bytes) {
    ForgetWritten(path);
    if (!WriteBytes(path, bytes)) {
        ZpNoteWriteFailure(errno, path);
        throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    }
    NoteWritten(path, bytes);
}

}  // namespace

void WriteArchiveFile(const std::string& path, const platform::ArchiveWriter& w) { WriteFileBytes(path, w.bytes()); }

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    CountFile();
    StoreFileBytes(path, bytes);
}

void WriteArchiveFileInPieces(const std::string& path,
                              const std::function<void(platform::ArchiveWriter&, const std::function<void()>&)>& fill) {
    CountFile();
    ForgetWritten(path);  // summed from the disk
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) {
        ZpNoteWriteFailure(errno, path);
        throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    }
    platform::ArchiveWriter w;
    bool ok = true;
    int writeError = 0;
    auto flush = [&] {
        if (!ok) {
            w = platform::ArchiveWriter();  // the file failed already: drop the rest
            return;
        }
        errno = 0;
        if (!w.WriteTo(f.get())) {
            ok = false;
            writeError = errno;
        }
    };
    fill(w, flush);
    flush();
    errno = 0;
    ok = (std::fclose(f.release()) == 0) && ok;
    if (!ok) {
        ZpNoteWriteFailure(writeError ? writeError : errno, path);
        throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    }
}

void WriteRecordFile(const std::string& path, uint64_t count, size_t recordBytes,
                     const std::function<void(platform::ArchiveWriter&, const std::function<void()>& next)>& fill) {
    constexpr uint64_t kRecordsPerPiece = 4096;
    const std::function<void()> none = [] {};
    if (count <= kRecordsPerPiece) {
        platform::ArchiveWriter w;
        w.Reserve(14 + recordBytes * count);
        w.WriteCount(count);
        fill(w, none);
        WriteArchiveFile(path, w);
        return;
    }
    WriteArchiveFileInPieces(path, [&](platform::ArchiveWriter& w, const std::function<void()>& flush) {
        w.Reserve(14 + recordBytes * kRecordsPerPiece);
        w.WriteCount(count);
        uint64_t inPiece = 0;
        fill(w, [&] {
            if (++inPiece == kRecordsPerPiece) {
                flush();
                inPiece = 0;
            }
        });
    });
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

thread_local FolderPrefetch* t_prefetch = nullptr;

// The other readers' file reads (the string maps', the .NET cache's) go
// through the read-ahead as well.
void SetThreadPrefetch(FolderPrefetch* p) {
    t_prefetch = p;
    platform::SetThreadFileSource(p ? static_cast<platform::FileSource>(&ReadFileBytes) : nullptr);
}
std::atomic<bool> g_noAtime{true};  // dropped once the system refuses it

// Opens for reading without touching the access time where that is allowed.
int OpenForRead(int dirFd, const char* name) {
    if (g_noAtime.load(std::memory_order_relaxed)) {
        const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOATIME);
        if (fd >= 0 || errno != EPERM) return fd;
        g_noAtime.store(false, std::memory_order_relaxed);
    }
    return ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
}

// Reads an open regular file to its end. Most database files are small:
// one read into the scratch buffer and a copy of what came, no size query.
// A regular file reads short only at its end; a file cut by anything else
// fails the count checks of its reader like a damaged one.
bool ReadOpenFile(int fd, std::string& out, std::vector<char>& scratch) {
    ssize_t n;
    do n = ::read(fd, scratch.data(), scratch.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    out.assign(scratch.data(), static_cast<size_t>(n));
    if (static_cast<size_t>(n) < scratch.size()) return true;
    // A large file: sized once by its length, then read to its end.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > out.size()) {
        size_t done = out.size();
        out.resize(static_cast<size_t>(st.st_size));
        while (done < out.size()) {
            const ssize_t m = ::read(fd, out.data() + done, out.size() - done);
            if (m < 0 && errno == EINTR) continue;
            if (m < 0) return false;
            if (m == 0) break;
            done += static_cast<size_t>(m);
        }
        out.resize(done);
    }
    // Whatever the length said, the end is where a read gives nothing.
    for (;;) {
        n = ::read(fd, scratch.data(), scratch.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(scratch.data(), static_cast<size_t>(n));
    }
}

constexpr size_t kScratchBytes = 64 * 1024;
constexpr size_t kListingBytes = 32 * 1024;

}  // namespace

// What the manifest of a save says of each of its files, by full path.
struct Manifest {
    struct File {
        uint64_t size = 0;
        uint64_t sum = 0;
    };
    std::unordered_map<std::string, File> files;
};

namespace {

// Raises LoadError unless the bytes are those the manifest lists for the file.
void CheckAgainst(const Manifest& m, const std::string& path, size_t size, uint64_t sum) {
    const auto it = m.files.find(path);
    if (it == m.files.end()) LoadError("[SYM] saved database discarded: file not in the manifest strFile=", path);
    if (size != it->second.size || sum != it->second.sum)
        LoadError("[SYM] saved database discarded: checksum mismatch strFile=", path);
}

}  // namespace

// The listing and reading of one database folder on a few threads while the
// load takes the bytes in its own order; a file the load asks for before
// it is read the load reads itself, or waits for. A folder is known missing
// once its parent is listed without it.
struct FolderPrefetch::Files {
    enum class State { kPending, kRead, kFailed, kTaken, kNotRead };
    struct Entry {
        State state = State::kPending;
        std::string bytes;
        uint64_t sum = 0;  // of the bytes, with a manifest
    };
    enum class Folder { kListed, kMissing, kWait };

    explicit Files(std::vector<std::string> notReadNames, bool hashed = false)
        : notRead(std::move(notReadNames)), hashing(hashed) {}

    // Before the load takes any file; the helpers hash from the start.
    void SetManifest(std::shared_ptr<const Manifest> m) {
        std::lock_guard<std::mutex> lock(mutex);
        manifest = std::move(m);
    }

    // Runs the listing and reading; returns at once when helpers do it.
    void Start(const std::string& folder) {
        top = folder;
        topFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (topFd < 0) {
            finished = true;
            return;
        }
        knownDirs.insert(top);
        taskIndex.emplace(top, 0);
        tasks.push_back(Task{top, true});
        pending = 1;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // More than three gain nothing: the file system's own work is the limit.
        const unsigned helpers = std::min(3u, cores - 1);
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                threads.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // no more threads: those that started do it
            }
        }
        if (threads.empty()) Work();
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
        if (topFd >= 0) ::close(topFd);
        topFd = -1;
    }

    // 1: listed, and the bytes moved out when wanted; 0: missing; -1: not
    // in this folder or taken before (the caller reads the file itself).
    int Take(const std::string& path, std::string* out) {
        if (path.compare(0, top.size(), top) != 0) return -1;
        const size_t cut = path.rfind('/');
        const std::string folder = path.substr(0, cut + 1);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // A helper that failed (out of memory) leaves the listing
            // incomplete: the load fails as it would have itself.
            if (helperError) std::rethrow_exception(helperError);
            auto it = byPath.find(path);
            if (it != byPath.end()) {
                Entry& e = it->second;
                if (!out) return 1;
                if (e.state == State::kPending && !finished) {
                    HelpOrWait(lock, path);
                    continue;
                }
                switch (e.state) {
                    case State::kRead:
                        if (manifest) CheckAgainst(*manifest, path, e.bytes.size(), e.sum);
                        *out = std::move(e.bytes);
                        e.state = State::kTaken;
                        return 1;
                    case State::kFailed:
                        if (manifest && manifest->files.count(path))
                            LoadError("[SYM] saved database discarded: file unreadable strFile=", path);
                        return 0;
                    default:
                        return -1;
                }
            }
            const Folder f = FolderStateLocked(folder);
            if (f != Folder::kWait || finished) {
                if (manifest && out && manifest->files.count(path))
                    LoadError("[SYM] saved database discarded: file missing strFile=", path);
                return 0;
            }
            HelpOrWait(lock, path);
        }
    }

    // A file of the folder the load read itself (it took it before).
    void CheckOwnRead(const std::string& path, bool found, const std::string& bytes) const {
        if (!manifest || path.compare(0, top.size(), top) != 0) return;
        if (found)
            CheckAgainst(*manifest, path, bytes.size(), Checksum(bytes));
        else if (manifest->files.count(path))
            LoadError("[SYM] saved database discarded: file missing strFile=", path);
    }

    // Once every listing and read is done: each file found is one the
    // manifest lists, each listed file was found, and those the load did
    // not take are as listed. The first fault by name.
    void CheckRest() {
        if (!manifest) return;
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished) {
            if (helperError) std::rethrow_exception(helperError);
            HelpOrWait(lock, top);
        }
        if (helperError) std::rethrow_exception(helperError);
        const std::string own = top + kManifestFile;
        std::vector<std::string> odd;
        for (const auto& [path, e] : byPath)
            if (path != own && !manifest->files.count(path)) odd.push_back(path);
        for (const auto& [path, f] : manifest->files)
            if (!byPath.count(path)) odd.push_back(path);
        if (!odd.empty()) {
            const std::string& name = *std::min_element(odd.begin(), odd.end());
            LoadError(byPath.count(name) ? "[SYM] saved database discarded: file not in the manifest strFile="
                                         : "[SYM] saved database discarded: file missing strFile=",
                      name);
        }
        std::vector<std::string> left;
        for (const auto& [path, e] : byPath)
            if (path != own && (e.state == State::kRead || e.state == State::kFailed)) left.push_back(path);
        std::sort(left.begin(), left.end());
        for (const std::string& path : left) {
            const Entry& e = byPath.at(path);
            if (e.state == State::kFailed)
                LoadError("[SYM] saved database discarded: file unreadable strFile=", path);
            CheckAgainst(*manifest, path, e.bytes.size(), e.sum);
        }
    }

private:
    struct Task {
        std::string path;  // a folder ends with '/'
        bool folder = false;
        bool taken = false;
    };

    // Rather than wait, the load runs the task that brings the file it
    // wants (the file's own, or the listing of its folder or one above),
    // or else the next one.
    void HelpOrWait(std::unique_lock<std::mutex>& lock, const std::string& path) {
        size_t pick = tasks.size();
        for (std::string want = path;;) {
            auto it = taskIndex.find(want);
            if (it != taskIndex.end() && !tasks[it->second].taken) {
                pick = it->second;
                break;
            }
            if (want.size() <= top.size()) break;
            const size_t cut = want.rfind('/', want.size() - 2);
            if (cut == std::string::npos) break;
            want.resize(cut + 1);
        }
        if (pick == tasks.size()) pick = NextTaskLocked();
        if (pick == tasks.size() || cancelled) {
            waitChanged(lock);
            return;
        }
        tasks[pick].taken = true;
        Task t = tasks[pick];
        lock.unlock();
        thread_local std::vector<char> scratch(kScratchBytes), listing(kListingBytes);
        RunTask(t, scratch, listing);
        lock.lock();
        FinishTaskLocked();
    }

    // The first task not taken; tasks.size() when none.
    size_t NextTaskLocked() {
        while (head < tasks.size() && tasks[head].taken) ++head;
        return head;
    }

    void RunTask(const Task& t, std::vector<char>& scratch, std::vector<char>& listing) {
        if (t.folder) {
            ListFolder(t.path, scratch, listing);
            return;
        }
        Entry e;
        ReadOne(topFd, t.path.c_str() + top.size(), e, scratch);
        std::lock_guard<std::mutex> lock(mutex);
        byPath[t.path] = std::move(e);
    }

    void FinishTaskLocked() {
        if (--pending == 0) {
            finished = true;
            wake.notify_all();
        }
        NotifyChanged();
    }

    void waitChanged(std::unique_lock<std::mutex>& lock) {
        ++waiting;
        changed.wait(lock);
        --waiting;
    }

    void NotifyChanged() {
        if (waiting) changed.notify_all();
    }

    Folder FolderStateLocked(const std::string& folder) const {
        if (listedDirs.count(folder)) return Folder::kListed;
        if (knownDirs.count(folder)) return Folder::kWait;
        if (folder.size() <= top.size()) return Folder::kMissing;
        const size_t cut = folder.rfind('/', folder.size() - 2);
        if (cut == std::string::npos) return Folder::kMissing;
        // Not among the sub-folders of a listed parent: missing.
        const Folder parent = FolderStateLocked(folder.substr(0, cut + 1));
        return parent == Folder::kWait ? Folder::kWait : Folder::kMissing;
    }

    bool Skipped(const std::string& path) const {
        return std::find(notRead.begin(), notRead.end(), path) != notRead.end();
    }

    void Push(std::vector<Task>& more) {
        if (more.empty()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (Task& t : more) {
                taskIndex.emplace(t.path, tasks.size());
                tasks.push_back(std::move(t));
            }
            pending += more.size();
        }
        more.clear();
        wake.notify_all();
    }

    void Work() {
        std::vector<char> scratch(kScratchBytes);
        std::vector<char> listing(kListingBytes);
        for (;;) {
            Task t;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return cancelled || NextTaskLocked() < tasks.size() || pending == 0; });
                const size_t next = NextTaskLocked();
                if (cancelled || next == tasks.size()) break;
                tasks[next].taken = true;
                t = tasks[next];
            }
            std::exception_ptr error;
            try {
                RunTask(t, scratch, listing);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (error && !helperError) helperError = error;
            FinishTaskLocked();
        }
    }

    void ReadOne(int dirFd, const char* name, Entry& e, std::vector<char>& scratch) {
        const int fd = OpenForRead(dirFd, name);
        bool ok = false;
        if (fd >= 0) {
            ok = ReadOpenFile(fd, e.bytes, scratch);
            ::close(fd);
        }
        e.state = ok ? State::kRead : State::kFailed;
        if (!ok) e.bytes.clear();
        // Hashed here, on a helper, while the bytes are fresh in the cache.
        if (ok && hashing) e.sum = Checksum(e.bytes);
    }

    // Lists a folder. Sub-folders become tasks, and so do the files of the
    // top folder (it holds the large ones); those of deeper folders are read
    // here and entered with the listing.
    void ListFolder(const std::string& folder, std::vector<char>& scratch, std::vector<char>& listing) {
        const bool atTop = folder == top;
        const int dirFd = atTop ? topFd : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<std::pair<std::string, Entry>> files;
        std::vector<Task> more;
        std::vector<std::string> dirs;
        if (dirFd >= 0)
            ForEachFolderEntry(dirFd, listing, [&](const char* name, unsigned char type) {
                if (type == DT_DIR) {
                    dirs.push_back(folder + name + "/");
                    more.push_back(Task{dirs.back(), true});
                } else if (type == DT_REG) {
                    std::string path = folder + name;
                    Entry entry;
                    if (Skipped(path))
                        entry.state = State::kNotRead;
                    else if (atTop)
                        more.push_back(Task{path, false});
                    else
                        ReadOne(dirFd, name, entry, scratch);
                    files.emplace_back(std::move(path), std::move(entry));
                }
            });
        if (dirFd >= 0 && !atTop) ::close(dirFd);
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& [path, entry] : files) byPath.emplace(std::move(path), std::move(entry));
            for (std::string& d : dirs) knownDirs.insert(std::move(d));
            listedDirs.insert(folder);
        }
        Push(more);
    }

    std::vector<std::string> notRead;
    const bool hashing;
    std::shared_ptr<const Manifest> manifest;
    std::string top;
    int topFd = -1;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;     // helpers: a task or the end
    std::condition_variable changed;  // the load: an entry or a listing
    size_t waiting = 0;
    std::vector<Task> tasks;  // in the order given; taken ones stay
    std::unordered_map<std::string, size_t> taskIndex;
    size_t head = 0;
    size_t pending = 0;
    bool cancelled = false;
    bool finished = false;
    std::exception_ptr helperError;
    std::unordered_map<std::string, Entry> byPath;
    std::unordered_set<std::string> knownDirs, listedDirs;
};

FolderPrefetch::FolderPrefetch(const std::string& folder, std::vector<std::string> notRead)
    : previous_(t_prefetch) {
    for (std::string& name : notRead) name = folder + name;
    files_ = std::make_unique<Files>(std::move(notRead));
    files_->Start(folder);
    SetThreadPrefetch(this);
}

FolderPrefetch::FolderPrefetch(bool hashed, const std::string& folder) : previous_(t_prefetch) {
    files_ = std::make_unique<Files>(std::vector<std::string>{}, hashed);
    files_->Start(folder);
    SetThreadPrefetch(this);
}

FolderPrefetch::~FolderPrefetch() {
    SetThreadPrefetch(previous_);
    files_->Stop();
}

FolderPrefetch* Background::CurrentPrefetch() { return t_prefetch; }
void Background::SetCurrentPrefetch(FolderPrefetch* p) { SetThreadPrefetch(p); }

bool Listed(const std::string& path) {
    const int r = t_prefetch ? t_prefetch->files_->Take(path, nullptr) : -1;
    return r < 0 ? Exists(path) : r == 1;
}

namespace {

bool ReadFileBytesFromDisk(const std::string& path, std::string& out) {
    const int fd = OpenForRead(AT_FDCWD, path.c_str());
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& out) {
    if (t_prefetch) {
        const int r = t_prefetch->files_->Take(path, &out);
        if (r >= 0) return r == 1;
    }
    const bool ok = ReadFileBytesFromDisk(path, out);
    if (t_prefetch) t_prefetch->files_->CheckOwnRead(path, ok, out);
    return ok;
}

namespace {

constexpr uint64_t kSumMul = 0x9E3779B97F4A7C15ull;

// Each step is a bijection of its lane for a given word and of the word for
// a given lane, so a change of one word cannot be undone by the words after
// it; the lanes are folded in the same way. Four lanes keep four
// multiplications in flight.
inline uint64_t SumStep(uint64_t h, uint64_t w) {
    h = (h ^ w) * kSumMul;
    return h ^ (h >> 29);
}

}  // namespace

ChecksumStream::ChecksumStream(uint64_t size)
    : m_lane{0x243F6A8885A308D3ull ^ (size * kSumMul), 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
             0x082EFA98EC4E6C89ull} {}

void ChecksumStream::Blocks(std::string_view bytes) {
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        uint64_t w[4];
        std::memcpy(w, bytes.data() + at, 32);
        for (int i = 0; i < 4; ++i) m_lane[i] = SumStep(m_lane[i], w[i]);
    }
}

uint64_t ChecksumStream::Finish(std::string_view bytes) {
    const size_t whole = bytes.size() & ~size_t{31};
    Blocks(bytes.substr(0, whole));
    size_t at = whole;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t w;
        std::memcpy(&w, bytes.data() + at, 8);
        m_lane[0] = SumStep(m_lane[0], w);
    }
    uint64_t tail = 0;
    if (at < bytes.size()) std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    uint64_t h = SumStep(m_lane[0], tail ^ (uint64_t(bytes.size() - at) << 56));
    for (int i = 1; i < 4; ++i) h = SumStep(h, m_lane[i]);
    h *= kSumMul;
    return h ^ (h >> 31);
}

uint64_t Checksum(std::string_view bytes) { return ChecksumStream(bytes.size()).Finish(bytes); }

namespace {

constexpr char kManifestMagic[8] = {'Q', 'Z', 'P', 'M', 'A', 'N', 'I', 'F'};

// The regular files below the open folder (a link counts by what it names;
// linked folders are not entered), each as prefix + its relative name.
// Folders are opened by their descriptor's parent and listed by getdents:
// a save's staging folder holds some 2,800 files in 440 folders, and a
// path object per entry and a whole-path lookup per folder cost more than
// the listing itself.
void FilesBelow(int dirFd, std::string& prefix, std::vector<std::string>& names, std::vector<char>& listing) {
    std::vector<std::string> dirs;
    const bool listed = ForEachFolderEntry(dirFd, listing, [&](const char* name, unsigned char type) {
        struct stat st {};
        if (type == DT_LNK) {
            if (::fstatat(dirFd, name, &st, 0) != 0)
                throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
            type = S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_REG)
            names.push_back(prefix + name);
        else if (type == DT_DIR)
            dirs.emplace_back(name);
    });
    if (!listed) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    for (const std::string& d : dirs) {
        const platform::UniqueFd fd(::openat(dirFd, d.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
        const size_t at = prefix.size();
        prefix += d;
        prefix += '/';
        FilesBelow(fd.get(), prefix, names, listing);
        prefix.resize(at);
    }
}

// The regular files under the folder, relative names, sorted.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> names;
    const platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    std::string prefix;
    std::vector<char> listing(size_t{1} << 15);
    FilesBelow(fd.get(), prefix, names, listing);
    std::sort(names.begin(), names.end());
    return names;
}

// The size and checksum of a file just written, read in pieces: a save's
// largest tables are tens of megabytes, and up to four are summed at once,
// while the views are made beside the save.
bool SumFileOnDisk(const std::string& path, uint64_t& size, uint64_t& sum) {
    const int fd = OpenForRead(AT_FDCWD, path.c_str());
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        size = static_cast<uint64_t>(st.st_size);
        ChecksumStream stream(size);
        constexpr size_t kPiece = size_t{1} << 18;  // a multiple of the 32-byte block
        std::unique_ptr<char[]> buffer(new char[std::min<uint64_t>(kPiece, std::max<uint64_t>(size, 1))]);
        uint64_t left = size;
        while (ok) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, left));
            size_t have = 0;
            while (ok && have < want) {
                const ssize_t n = ::read(fd, buffer.get() + have, want - have);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) ok = false;
                else have += static_cast<size_t>(n);
            }
            if (!ok) break;
            left -= want;
            if (left == 0) {
                sum = stream.Finish(std::string_view(buffer.get(), want));
                break;
            }
            stream.Blocks(std::string_view(buffer.get(), want));
        }
    }
    ::close(fd);
    return ok;
}

// Runs body(i) for i below n on a few threads; the first exception wins.
template <class F>
void ForEachParallel(size_t n, F body) {
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error) error = std::current_exception();
                next = n;
            }
        }
    };
    std::vector<std::thread> threads;
    const unsigned helpers = std::min<unsigned>(3, std::max(1u, std::thread::hardware_concurrency()) - 1);
    for (unsigned i = 0; i < helpers && n > 16; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace

namespace {

ManifestEntry EntryOf(const std::string& folder, const std::string& name) {
    uint64_t size = 0, sum = 0;
    if (!SumFileOnDisk(folder + name, size, sum))
        throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    return {name, size, sum};
}

}  // namespace

std::vector<ManifestEntry> ListManifest(const std::string& folder) {
    std::vector<std::string> names = FilesUnder(folder);
    names.erase(std::remove(names.begin(), names.end(), std::string(kManifestFile)), names.end());
    // The files this save wrote whole are summed already; the others (the
    // string maps, the large tables written in pieces) are read back.
    std::unordered_map<std::string, ManifestEntry> written = TakeWritten(folder);
    std::vector<ManifestEntry> entries(names.size());
    std::vector<size_t> unknown;
    for (size_t i = 0; i < names.size(); ++i) {
        auto it = written.find(names[i]);
        if (it == written.end()) {
            unknown.push_back(i);
            continue;
        }
        entries[i] = {std::move(names[i]), it->second.size, it->second.sum};
    }
    ForEachParallel(unknown.size(), [&](size_t k) {
        const size_t i = unknown[k];
        entries[i] = EntryOf(folder, names[i]);
    });
    return entries;
}

void RelistManifest(const std::string& folder, std::vector<ManifestEntry>& entries,
                    const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                   [](const ManifestEntry& e, const std::string& n) { return e.name < n; });
        if (at != entries.end() && at->name == name)
            *at = EntryOf(folder, name);
        else
            entries.insert(at, EntryOf(folder, name));
    }
}

void WriteManifest(const std::string& folder) { WriteManifest(folder, ListManifest(folder)); }

void WriteManifest(const std::string& folder, const std::vector<ManifestEntry>& entries) {
    platform::ArchiveWriter w;
    w.Bytes(std::string_view(kManifestMagic, sizeof kManifestMagic));
    w.U32(kManifestVersion);
    w.U64(entries.size());
    for (const ManifestEntry& e : entries) {
        w.U32(static_cast<uint32_t>(e.name.size()));
        w.Bytes(e.name);
        w.U64(e.size);
        w.U64(e.sum);
    }
    w.U64(Checksum(w.bytes()));
    WriteArchiveFile(folder + kManifestFile, w);
}

namespace {

// The build-internal switch of the check; the benchmark's peer builds the
// loader without it to measure what the check costs.
#ifndef QUARRIN_ENTRY_CHECK
#define QUARRIN_ENTRY_CHECK 1
#endif
constexpr bool kCheckEntryFiles = QUARRIN_ENTRY_CHECK != 0;
#undef QUARRIN_ENTRY_CHECK

// The manifest as the read-ahead brings it.
std::shared_ptr<const Manifest> ReadManifest(FolderPrefetch::Files& files, const std::string& folder) {
    const std::string path = folder + kManifestFile;
    std::string bytes;
    const int r = files.Take(path, &bytes);
    if (r < 0 ? !ReadFileBytesFromDisk(path, bytes) : r == 0)
        LoadError("[SYM] saved database discarded: no manifest strFile=", path);
    auto m = std::make_shared<Manifest>();
    try {
        if (bytes.size() < sizeof kManifestMagic + 4 + 8 + 8 ||
            std::memcmp(bytes.data(), kManifestMagic, sizeof kManifestMagic) != 0)
            LoadError("[SYM] saved database discarded: not a manifest strFile=", path);
        const std::string_view body(bytes.data(), bytes.size() - 8);
        platform::ArchiveReader tail(std::string_view(bytes).substr(bytes.size() - 8));
        if (tail.U64() != Checksum(body))
            LoadError("[SYM] saved database discarded: manifest checksum mismatch strFile=", path);
        platform::ArchiveReader r(body.substr(sizeof kManifestMagic));
        if (r.U32() != kManifestVersion)
            LoadError("[SYM] saved database discarded: unknown manifest version strFile=", path);
        const uint64_t n = r.U64();
        if (n > r.remaining() / (4 + 8 + 8))
            LoadError("[SYM] saved database discarded: manifest count larger than the data strFile=", path);
        m->files.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t len = r.U32();
            std::string name = folder + std::string(r.Bytes(len));
            Manifest::File f;
            f.size = r.U64();
            f.sum = r.U64();
            m->files.emplace(std::move(name), f);
        }
        if (r.remaining()) LoadError("[SYM] saved database discarded: manifest has trailing bytes strFile=", path);
    } catch (const platform::ArchiveException&) {
        LoadError("[SYM] saved database discarded: manifest cut short strFile=", path);
    }
    return m;
}

}  // namespace

// The manifest is read and parsed while the helpers read on.
CheckedFolder::CheckedFolder(const std::string& folder) : prefetch_(kCheckEntryFiles, folder) {
    if (kCheckEntryFiles) prefetch_.files_->SetManifest(ReadManifest(*prefetch_.files_, folder));
}

void CheckedFolder::Finish() { prefetch_.files_->CheckRest(); }

void CheckManifest(const std::string& folder) {
    CheckedFolder checked(folder);
    checked.Finish();
}

void LoadError(const char* text, const std::string& path) {
    ZpSymLog("%s%s", text, path.c_str());
    ZP_SYM_RAISE(-2998);
}

void PutNode(platform::ArchiveWriter& w, const ZpSymNode& n) {
    w.U64(n.m_Id);
    w.U8(n.kind);
    w.U8(n.flags & 0x0F);
    for (int i = 0; i < 6; ++i) w.U8(0);
    w.U64(n.attrId);
    w.U64(n.address);
    w.U32(static_cast<uint32_t>(n.space));
    w.U32(0);
    w.U64(n.size);
    w.U64(n.nameId);
    w.U64(n.typeId);
}

ZpSymNode GetNode(platform::ArchiveReader& r) {
    ZpSymNode n;
    n.m_Id = r.U64();
    n.kind = r.U8();
    n.flags = r.U8() & 0x0F;
    r.Bytes(6);
    n.attrId = r.U64();
    n.address = r.U64();
    n.space = static_cast<int32_t>(r.U32());
    r.U32();
    n.size = r.U64();
    n.nameId = r.U64();
    n.typeId = r.U64();
    return n;
}

void SaveNodeMap(const std::string& path, const ZpNodeMap& map) {
    WriteRecordFile(path, map.size(), 8 + kNodeRecordSize,
                    [&](platform::ArchiveWriter& w, const std::function<void()>& next) {
                        for (const auto& [id, n] : map) {
                            w.U64(id);
                            PutNode(w, n);
                            next();
                        }
                    });
}

void SaveIdMap(const std::string& path, const std::map<uint64_t, uint64_t>& map) {
    WriteRecordFile(path, map.size(), 16, [&](platform::ArchiveWriter& w, const std::function<void()>& next) {
        for (const auto& [k, v] : map) {
            w.U64(k);
            w.U64(v);
            next();
        }
    });
}

void SaveNodeArray(const std::string& path, const ZpNodeList& list) {
    WriteRecordFile(path, static_cast<uint64_t>(list.GetSize()), kNodeRecordSize,
                    [&](platform::ArchiveWriter& w, const std::function<void()>& next) {
                        for (const ZpSymNode& n : list) {
                            PutNode(w, n);
                            next();
                        }
                    });
}

bool LoadNodeMap(const std::string& path, ZpNodeMap& out) {
    std::string bytes;
    if (!zpdb::ReadFileBytes(path, bytes)) return false;
    platform::ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(8 + kNodeRecordSize);
    // Saved in key order: each entry goes at the end.
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t id = r.U64();
        PutLast(out, id, GetNode(r));
    }
    return true;
}

bool LoadIdMap(const std::string& path, std::map<uint64_t, uint64_t>& out) {
    std::string bytes;
    if (!zpdb::ReadFileBytes(path, bytes)) return false;
    platform::ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(16);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t k = r.U64();
        PutLast(out, k, r.U64());
    }
    return true;
}

bool LoadNodeArray(const std::string& path, ZpNodeList& out) {
    std::string bytes;
    if (!zpdb::ReadFileBytes(path, bytes)) return false;
    platform::ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(kNodeRecordSize);
    ZpNodeList list;
    list.SetSize(static_cast<int64_t>(n));  // sized once: no copies while it grows
    for (ZpSymNode& node : list) node = GetNode(r);
    out = std::move(list);
    return true;
}

BoostOut::BoostOut(const std::string& path) : path_(path) {
    CountFile();
    // Built in memory and written with one open and write: the largest of
    // these files is a few hundred kilobytes a megabyte of program.
    ar_ = std::make_unique<boost::archive::binary_oarchive>(out_);
}

BoostOut::~BoostOut() noexcept(false) {
    if (!closed_ && std::uncaught_exceptions() == 0) Close();
}

void BoostOut::Text(const std::string& s) {
    Count(s.size());
    if (!s.empty()) ar_->save_binary(s.data(), s.size());
}

void BoostOut::Close() {
    if (closed_) return;
    closed_ = true;
    ar_.reset();
    if (!out_) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    const std::string bytes = std::move(out_).str();
    out_ = std::ostringstream();
    StoreFileBytes(path_, bytes);
}

BoostIn::BoostIn(const std::string& path) {
    if (!ReadFileBytes(path, bytes_.data))
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    size_ = bytes_.data.size();
    if (!platform::HasBoostArchiveSignature(std::string_view(bytes_.data.data(), size_)))
        throw boost::archive::archive_exception(boost::archive::archive_exception::invalid_signature);
    char* begin = bytes_.data.data();
    bytes_.Set(begin, begin + size_);
    ar_ = std::make_unique<boost::archive::binary_iarchive>(static_cast<std::streambuf&>(bytes_));
}

BoostIn::~BoostIn() = default;

uint64_t BoostIn::Count(size_t minBytesEach) {
    const uint64_t n = Get<uint64_t>();
    if (minBytesEach == 0) minBytesEach = 1;
    if (n > size_ / minBytesEach) throw platform::ArchiveException(platform::ArchiveException::kBadCount);
    return n;
}

std::string BoostIn::Text() {
    const uint64_t n = Count(1);
    std::string s(n, '\0');
    if (n) bytes_.Take(s.data(), n);
    return s;
}

void SaveNameBimap(const std::string& path, const ZpNameIdBimap& map) {
    BoostOut out(path);
    out.Count(map.size());
    for (const auto& rel : map) {
        out.Put(static_cast<uint64_t>(rel.left));
        out.Put(static_cast<int32_t>(rel.right));
        out.Put(static_cast<uint64_t>(rel.info));
    }
    out.Close();
}

void LoadNameBimap(const std::string& path, ZpNameIdBimap& out) {
    BoostIn in(path);
    const uint64_t n = in.Count(20);
    ZpNameIdBimap map;
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t left = in.Get<uint64_t>();
        const int32_t right = in.Get<int32_t>();
        const uint64_t info = in.Get<uint64_t>();
        map.insert(ZpNameIdBimap::value_type(left, right, info));
    }
    out.swap(map);
}

}  // namespace zpdb

// ---- the base's operations ----

std::string CZpObjModuleFormat::EntryFolder() const {
    std::string f = ZpUtf16ToUtf8(m_entryFolder);
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

bool CZpObjModuleFormat::IsEntryDataChanged() const {
    return m_entryChanged || (m_srcBuild && ZpEntrySharedState().sourceStringsExtended);
}

void CZpObjModuleFormat::SetEntryDataChanged(bool on) {
    m_entryChanged = on;
    if (!on && m_srcBuild) ZpEntrySharedState().sourceStringsExtended = false;
}

void CZpObjModuleFormat::SaveObjectToFile(const std::string& path, const ZpArchiveObject& object) {
    ::SaveObjectToFile(path, object);
}

void CZpObjModuleFormat::LoadObjectFromFile(const std::string& path, ZpArchiveObject& object) {
    ::LoadObjectFromFile(path, object);
}

bool CZpObjModuleFormat::IsEntryDataStale(const ZpFileStatus& object, const ZpFileStatus& other) const {
    auto differs = [](const ZpEntryStamp& a, const ZpEntryStamp& b) {
        return a.sec != b.sec || a.min != b.min || a.hour != b.hour || a.mday != b.mday || a.mon != b.mon ||
               a.year != b.year;
    };
    if (object.size != m_savedObjectEntry.size) return true;
    ZpEntryStamp now;
    // A time that cannot be converted cannot be shown to match.
    if (!ZpMakeEntryStamp(object, now) || differs(now, m_savedObjectEntry)) return true;
    if (other.size != 0) {
        if (other.size != m_savedOtherEntry.size) return true;
        if (!ZpMakeEntryStamp(other, now) || differs(now, m_savedOtherEntry)) return true;
    }
    return false;
}

std::string CZpObjModuleFormat::BeginEntrySave() {
    const std::string folder = EntryFolder();
    const fs::path target(WithoutSlash(folder));
    if (folder.empty() || !target.has_parent_path()) FolderError(folder);
    std::error_code ec;
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (!fs::is_directory(parent, ec)) FolderError(folder);
    if (fs::exists(target, ec) && !fs::is_directory(target, ec)) FolderError(folder);
    const std::string prefix = StagingPrefix(target);
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) fs::remove_all(it->path(), ec);
    }
    std::string tmpl = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) FolderError(folder);
    m_entryStaging = tmpl + "/";
    zpdb::WatchWritten(m_entryStaging);
    g_filesWritten = 0;
    return m_entryStaging;
}

void CZpObjModuleFormat::CommitEntrySave() {
    if (m_saveStaged) {
        // The listing is taken now; the commit takes the string maps again.
        m_stagedManifest = std::make_shared<std::vector<zpdb::ManifestEntry>>(zpdb::ListManifest(m_entryStaging));
        // The staged save runs beside the layout: its thousands of entries go
        // into the journal here, where the closing save's first flush of a
        // project file waited for them.
        platform::SyncFolder(m_entryStaging);
        m_stagedPending = true;
        if (m_srcBuild) SetSourceStaged(true);
        return;
    }
    zpdb::WriteManifest(m_entryStaging);
    SwapInEntryFolder();
}

void CZpObjModuleFormat::SwapInEntryFolder() {
    const std::string staging = WithoutSlash(m_entryStaging);
    const std::string target = WithoutSlash(EntryFolder());
    std::error_code ec;
    if (fs::exists(target, ec)) {
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
            // No exchange on this file system: move the old folder aside first.
            const std::string aside = staging + ".old";
            if (::rename(target.c_str(), aside.c_str()) != 0) FolderError(EntryFolder());
            if (::rename(staging.c_str(), target.c_str()) != 0) {
                ::rename(aside.c_str(), target.c_str());
                FolderError(EntryFolder());
            }
            fs::remove_all(aside, ec);
        } else {
            fs::remove_all(staging, ec);  // now the old database
        }
    } else if (::rename(staging.c_str(), target.c_str()) != 0) {
        FolderError(EntryFolder());
    }
    m_entryStaging.clear();
    if (m_srcBuild) {
        ZpEntrySharedState().sourceCurrentToken = g_pendingToken;
        SetSourceStaged(false);
    }
}

void CZpObjModuleFormat::FinishStagedEntrySave() {
    if (!m_stagedPending) return;
    m_stagedPending = false;
    m_saveStaged = false;
    try {
        std::vector<std::string> rewritten;
        if (m_srcBuild) {
            CZpStrIdMap* maps[4] = {m_typeMap, m_nameMap, m_attrMap, m_pathMap};
            for (int i = 0; i < 4; ++i) {
                if (!maps[i]) ZP_SYM_RAISE(-2985);
                const std::string file = kStringMapFiles[i];
                maps[i]->SaveZpStr(m_entryStaging + file, true);
                for (const std::string& name :
                     {file, CZpStrIdMap::IdArrayFileName(file), CZpStrIdMap::PrefixMapFileName(file)})
                    rewritten.push_back(name);
            }
        }
        if (m_stagedManifest) {
            zpdb::RelistManifest(m_entryStaging, *m_stagedManifest, rewritten);
            zpdb::WriteManifest(m_entryStaging, *m_stagedManifest);
            m_stagedManifest.reset();
            SwapInEntryFolder();
        } else {
            CommitEntrySave();
        }
    } catch (...) {
        m_stagedManifest.reset();
        AbortEntrySave();
        throw;
    }
}

void CZpObjModuleFormat::DropStagedEntrySave() noexcept {
    m_saveStaged = false;
    m_stagedManifest.reset();
    if (!m_stagedPending) return;
    m_stagedPending = false;
    AbortEntrySave();
}

void CZpObjModuleFormat::AbortEntrySave() noexcept {
    if (m_srcBuild) {
        SetSourceStaged(false);
        g_tokenPrepared = false;
    }
    if (m_entryStaging.empty()) return;
    try {
        zpdb::TakeWritten(m_entryStaging);
    } catch (...) {  // out of memory: the notes of a removed folder stay
    }
    std::error_code ec;
    fs::remove_all(WithoutSlash(m_entryStaging), ec);
    m_entryStaging.clear();
}

void CZpObjModuleFormat::SaveBaseEntryFiles(const std::string& folder) {
    // A staged save writes the string maps at its commit, as they are then:
    // written here too, they were written twice and read back for the
    // listing in between.
    if (m_srcBuild && !m_saveStaged) {
        CZpStrIdMap* maps[4] = {m_typeMap, m_nameMap, m_attrMap, m_pathMap};
        for (int i = 0; i < 4; ++i) {
            zpdb::CountFile();
            if (!maps[i]) ZP_SYM_RAISE(-2985);
            maps[i]->SaveZpStr(folder + kStringMapFiles[i], true);
        }
    }
    for (int i = 0; i < 5; ++i) {
        static const ZpNodeMap kEmpty;
        zpdb::SaveNodeMap(folder + kNodeMapFiles[i], m_nodeMaps[i] ? *m_nodeMaps[i] : kEmpty);
    }
    zpdb::SaveIdMap(folder + "SrcParentIDMap", m_srcParent);
    zpdb::SaveIdMap(folder + "ClassParentIDMap", m_classParent);
    if (m_srcBuild) zpdb::SaveIdMap(PathCaseFile(folder), ZpPathCaseMap());
    for (int i = 0; i < ZL_COUNT; ++i) zpdb::SaveNodeArray(folder + "NodeAry" + std::to_string(i), m_lists[i]);
    zpdb::SaveNodeArray(folder + "SectionNodeAry", m_sections);
    zpdb::SaveNodeArray(folder + "VLabelNotDuplicateVarAry", m_variableLabels);
    zpdb::SaveNameBimap(folder + "NotUniqueFuncNameIdMap", *m_notUniqueFuncNames);
    zpdb::SaveNameBimap(folder + "NotUniqueVarNameIdMap", *m_notUniqueVarNames);
    // The source build's save renews the token; the comparison build keeps
    // the one of the source database its ids were made against.
    platform::ArchiveWriter w;
    if (m_srcBuild && !std::exchange(g_tokenPrepared, false)) g_pendingToken = NewToken();
    w.U64(m_srcBuild || SourceStaged() ? g_pendingToken : ZpEntrySharedState().sourceCurrentToken);
    zpdb::WriteArchiveFile(folder + kTokenFile, w);
}

void CZpObjModuleFormat::SaveEntryData() {
    const std::string folder = BeginEntrySave();
    try {
        SaveBaseEntryFiles(folder);
        CommitEntrySave();
    } catch (...) {
        AbortEntrySave();
        throw;
    }
    ++m_saveCount;
}

namespace {

// The base files but the string maps.
void ReadBaseTables(const std::string& folder, ZpBaseEntryData& out) {
    if (out.withStrings && !zpdb::LoadIdMap(PathCaseFile(folder), out.pathCase))
        zpdb::LoadError(kBaseLoadError, PathCaseFile(folder));
    for (int i = 0; i < 5; ++i)
        if (!zpdb::LoadNodeMap(folder + kNodeMapFiles[i], out.nodeMaps[i]))
            zpdb::LoadError(kBaseLoadError, folder + kNodeMapFiles[i]);
    auto idMap = [&](const char* name, std::map<uint64_t, uint64_t>& m) {
        if (!zpdb::LoadIdMap(folder + name, m)) zpdb::LoadError(kBaseLoadError, folder + name);
    };
    idMap("SrcParentIDMap", out.srcParent);
    idMap("ClassParentIDMap", out.classParent);
    auto array = [&](const std::string& name, ZpNodeList& list) {
        if (!zpdb::LoadNodeArray(folder + name, list)) zpdb::LoadError(kBaseLoadError, folder + name);
    };
    for (int i = 0; i < ZL_COUNT; ++i) array("NodeAry" + std::to_string(i), out.lists[i]);
    array("SectionNodeAry", out.sections);
    array("VLabelNotDuplicateVarAry", out.variableLabels);
    for (auto [name, map] : {std::pair{"NotUniqueFuncNameIdMap", &out.notUniqueFuncNames},
                             std::pair{"NotUniqueVarNameIdMap", &out.notUniqueVarNames}}) {
        const std::string file = folder + name;
        try {
            zpdb::LoadNameBimap(file, *map);
        } catch (const boost::archive::archive_exception&) {
            zpdb::LoadError(kBaseLoadError, file);
        } catch (const platform::ArchiveException&) {
            zpdb::LoadError(kBaseLoadError, file);
        }
    }
}

}  // namespace

void CZpObjModuleFormat::ReadBaseEntryFiles(const std::string& folder, ZpBaseEntryData& out) {
    out.withStrings = m_srcBuild;
    // The string maps are read into new maps first, so that the shared ones
    // are replaced only once every file has been read. That check runs on a
    // thread beside the reading of the other files, and so do those files,
    // on another, when the caller defers them; the check's failure comes
    // first, as the maps' files come first.
    std::array<uint64_t, 4> bases{};
    if (m_srcBuild) {
        CZpStrIdMap* maps[4] = {m_typeMap, m_nameMap, m_attrMap, m_pathMap};
        for (int i = 0; i < 4; ++i) {
            const std::string file = folder + kStringMapFiles[i];
            if (!maps[i] || !zpdb::Listed(CZpStrIdMap::IdArrayFileName(file)) ||
                !zpdb::Listed(CZpStrIdMap::PrefixMapFileName(file)))
                ZP_SYM_RAISE(-2984);
            bases[i] = maps[i]->baseId();
        }
    }
    if (m_srcBuild) {
        std::array<CZpStrIdMap*, 4> read{};
        for (int i = 0; i < 4; ++i) read[i] = (out.strings[i] = std::make_unique<CZpStrIdMap>(bases[i])).get();
        out.background[0].Run([read, folder] {
            for (int i = 0; i < 4; ++i) read[i]->RestoreZpStr(folder + kStringMapFiles[i], true);
        });
    }
    if (out.deferTables) out.background[1].Run([&out, folder] { ReadBaseTables(folder, out); });
    if (out.deferTables) return;
    try {
        ReadBaseTables(folder, out);
    } catch (...) {
        zpdb::FinishBaseEntryRead(out);
        throw;
    }
    zpdb::FinishBaseEntryRead(out);
}

void zpdb::FinishBaseEntryRead(ZpBaseEntryData& data) {
    data.JoinBackground();
    for (zpdb::Background& b : data.background) b.Finish();
}

void CZpObjModuleFormat::InstallBaseEntryStrings(ZpBaseEntryData& in) {
    if (!in.withStrings) return;
    CZpStrIdMap* maps[4] = {m_typeMap, m_nameMap, m_attrMap, m_pathMap};
    for (int i = 0; i < 4; ++i) {
        if (!in.strings[i]) ZP_SYM_RAISE(-2984);
        maps[i]->TakeRestored(*in.strings[i]);
    }
    ZpPathCaseMap() = std::move(in.pathCase);
}

void CZpObjModuleFormat::InstallBaseEntryData(ZpBaseEntryData& in) {
    for (int i = 0; i < 5; ++i) {
        if (!m_nodeMaps[i]) m_nodeMaps[i] = std::make_unique<ZpNodeMap>();
        zpdb::MergeLoaded(*m_nodeMaps[i], in.nodeMaps[i]);
    }
    zpdb::MergeLoaded(m_srcParent, in.srcParent);
    zpdb::MergeLoaded(m_classParent, in.classParent);
    for (int i = 0; i < ZL_COUNT; ++i) m_lists[i] = std::move(in.lists[i]);
    m_sections = std::move(in.sections);
    m_variableLabels = std::move(in.variableLabels);
    m_notUniqueFuncNames->swap(in.notUniqueFuncNames);
    m_notUniqueVarNames->swap(in.notUniqueVarNames);
    if (GetProgramKind() == 7) {
        for (const ZpSymNode& n : m_lists[ZL_FNC_UNIQUE]) {
            const char* name = m_nameMap ? m_nameMap->IdToStr(n.nameId) : nullptr;
            if (name && std::strncmp(name, ".cocofun", 8) == 0) ZpCocofunNameSet().insert(n.nameId);
        }
        MakeSameAdrGroupNodes(m_lists[ZL_FNC_UNIQUE], false);
        MakeSameAdrGroupNodes(m_narrowedLists[ZL_FNC_UNIQUE], true);
    }
}

void CZpObjModuleFormat::LoadEntryData() {
    ZpBaseEntryData data;
    {
        zpdb::CheckedFolder checked(EntryFolder());
        ReadBaseEntryFiles(EntryFolder(), data);
        checked.Finish();
    }
    InstallBaseEntryStrings(data);
    InstallBaseEntryData(data);
}

// The token a database folder holds; 0 when it has none.
void ZpPrepareSourceTokenForPair() {
    g_pendingToken = NewToken();
    g_tokenPrepared = true;
    SetSourceStaged(true);
}

uint64_t ZpReadEntryToken(const std::string& folder) {
    std::string bytes;
    if (!zpdb::ReadFileBytes(folder + kTokenFile, bytes) || bytes.size() != 8) return 0;
    platform::ArchiveReader r(bytes);
    return r.U64();
}
