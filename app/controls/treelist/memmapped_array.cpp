#include "memmapped_array.h"

#include "core/option_keys.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "logging/log.h"
#include "platform/temp.h"

namespace treelist {

namespace {

std::mutex g_seamMutex;
OptionReader g_optionReader;
std::string g_workFolderOverride;
std::function<long long()> g_counter;
std::function<bool(const std::string&, size_t)> g_mapFailure;

long long NextCounterValue() {
    {
        std::lock_guard<std::mutex> guard(g_seamMutex);
        if (g_counter) return g_counter();
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string ReadOption(const ZepOption& key) {
    std::lock_guard<std::mutex> guard(g_seamMutex);
    return g_optionReader ? g_optionReader(int(key.group), int(key.item), int(key.sub)) : std::string();
}

// Like _wtoi: leading blanks, a sign, digits; anything else gives 0.
long long ParseLeadingInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 0x7FFFFFFF) v = v * 10 + (s[i++] - '0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    return neg ? -v : v;
}

// The worker of ScratchReleaseBeside and what is handed to it.
struct ScratchRelease {
    void* view = nullptr;
    size_t size = 0;
    int fd = -1;
    std::string path;
};

void ReleaseNow(const ScratchRelease& r) {
    if (r.view) munmap(r.view, r.size);
    if (r.fd >= 0) close(r.fd);
    if (!r.path.empty()) unlink(r.path.c_str());
}

class ScratchReleaser {
public:
    static ScratchReleaser& Instance() {
        static ScratchReleaser releaser;
        return releaser;
    }
    void Start() {
        std::lock_guard<std::mutex> guard(m_);
        if (users_++ > 0) return;
        try {
            stop_ = false;
            worker_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread: every deletion runs inline.
        }
    }
    void Stop() {
        std::thread worker;
        {
            std::lock_guard<std::mutex> guard(m_);
            if (--users_ > 0) return;
            stop_ = true;
            worker = std::move(worker_);
        }
        wake_.notify_all();
        if (worker.joinable()) worker.join();
    }
    // False when no worker takes it: the caller releases it itself.
    bool Hand(ScratchRelease&& r) {
        {
            std::lock_guard<std::mutex> guard(m_);
            if (!worker_.joinable() || stop_) return false;
            queue_.push_back(std::move(r));
        }
        wake_.notify_one();
        return true;
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopped with nothing left
            ScratchRelease r = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            lock.unlock();
            ReleaseNow(r);
            lock.lock();
            --busy_;
            if (queue_.empty() && busy_ == 0) done_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable wake_, done_;
    std::deque<ScratchRelease> queue_;
    std::thread worker_;
    int users_ = 0;
    int busy_ = 0;
    bool stop_ = false;
};

// "(text)" of the failure logs: the caller's empty text, a line break, the
// system's message and a line break.
std::string LastErrorText(int err) { return std::string("\n") + strerror(err) + "\n"; }

}  // namespace

ScratchReleaseBeside::ScratchReleaseBeside() { ScratchReleaser::Instance().Start(); }
ScratchReleaseBeside::~ScratchReleaseBeside() { ScratchReleaser::Instance().Stop(); }
void WaitForScratchRelease() { ScratchReleaser::Instance().Wait(); }

void SetOptionReader(OptionReader reader) {
    std::lock_guard<std::mutex> guard(g_seamMutex);
    g_optionReader = std::move(reader);
}

void SetProcessWorkFolderForTest(const std::string& folder) {
    std::lock_guard<std::mutex> guard(g_seamMutex);
    g_workFolderOverride = folder;
    if (!g_workFolderOverride.empty() && g_workFolderOverride.back() != '/') g_workFolderOverride += '/';
}

std::string ProcessWorkFolder() {
    {
        std::lock_guard<std::mutex> guard(g_seamMutex);
        if (!g_workFolderOverride.empty()) return g_workFolderOverride;
    }
    try {
        std::string folder = platform::ProcessWorkFolder().string();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        return folder;
    } catch (const std::exception&) {
        return std::string();
    }
}

void SetNameCounterForTest(std::function<long long()> counter) {
    std::lock_guard<std::mutex> guard(g_seamMutex);
    g_counter = std::move(counter);
}

void SetMapFailureForTest(std::function<bool(const std::string&, size_t)> hook) {
    std::lock_guard<std::mutex> guard(g_seamMutex);
    g_mapFailure = std::move(hook);
}

void ReplaceInvalidFileNameChars(std::u16string& text) {
    static const char16_t from[] = u"/<>*?\"|;:";
    static const char16_t to[] = u"_[]+$'_,.";
    for (auto& ch : text) {
        for (size_t i = 0; from[i]; ++i) {
            if (ch == from[i]) {
                ch = to[i];
                break;
            }
        }
    }
}

MemMappedFile::MemMappedFile(size_t typeSize, const char* label) : typeSize_(typeSize), label_(label) {}

MemMappedFile::~MemMappedFile() { DeleteMemMappedFile(); }

void MemMappedFile::Unmap() {
    if (view_) munmap(view_, mapSize_);
    view_ = nullptr;
    mapSize_ = 0;
}

void MemMappedFile::DeleteMemMappedFile() {
    ScratchRelease r{view_, mapSize_, fd_, path_};
    view_ = nullptr;
    mapSize_ = 0;
    fd_ = -1;
    if ((r.view || r.fd >= 0 || !r.path.empty()) && !ScratchReleaser::Instance().Hand(std::move(r))) ReleaseNow(r);
    path_.clear();
    folder_.clear();
    capacity_ = 0;
}

// The scratch names are predictable, so the folder is private (0700, inside
// the process's own work folder) and every file is created exclusively without
// following links; a name that is taken gets a new counter value.
void MemMappedFile::CreateFileExclusive() {
    folder_ = ProcessWorkFolder();
    if (!folder_.empty()) folder_ += "_$QarMemMaps$_/";
    struct stat st{};
    if (folder_.empty() ||
        (mkdir(folder_.c_str(), 0700) != 0 &&
         !(errno == EEXIST && lstat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
        folder_.clear();
        WriteLog("CreateMemMappedFile() CreateDirectory failed.");
        return;
    }
    std::u16string label;
    for (const char* p = label_; *p; ++p) {
        if (*p != ' ') label += static_cast<char16_t>(*p);
    }
    ReplaceInvalidFileNameChars(label);
    std::string narrow(label.begin(), label.end());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[128];
        snprintf(name, sizeof name, "MemMap_%lld_%s", NextCounterValue(), narrow.c_str());
        std::string path = folder_ + name;
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            return;
        }
        if (errno != EEXIST) break;
    }
    int err = errno;
    WriteLog("CreateMemMappedFile() CreateFile failed. (%s)", LastErrorText(err).c_str());
    DeleteMemMappedFile();
    throw MemoryException();
}

bool MemMappedFile::CreateMemMappedFile(size_t record, bool grow) {
    if (fd_ < 0) {
        uint32_t extra = extraBytes_;
        DeleteMemMappedFile();
        extraBytes_ = extra;
        CreateFileExclusive();
    }
    Unmap();

    long long minMiB = ParseLeadingInt(ReadOption(opt::kTempDriveMinFreeMiB));
    if (minMiB > 0 && !folder_.empty()) {
        long long minBytes = minMiB << 20;
        struct statvfs vfs{};
        if (statvfs(folder_.c_str(), &vfs) == 0) {
            unsigned long long freeBytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
            if (freeBytes < static_cast<unsigned long long>(minBytes)) {
                WriteLog("CreateMemMappedFile() lFreeBytesAvailableToCaller.QuadPart(%llu) < lMinDiskFreeSpace(%lld)",
                         freeBytes, minBytes);
                DeleteMemMappedFile();
                throw MemoryException();
            }
        }
    }

    size_t capacity = grow ? record + record / 2 + 64 : record + 1;
    size_t size = capacity * RecordSize();
    bool failHook = false;
    {
        std::lock_guard<std::mutex> guard(g_seamMutex);
        if (g_mapFailure) failHook = g_mapFailure(label_, capacity);
    }
    struct stat st{};
    off_t oldSize = (fd_ >= 0 && fstat(fd_, &st) == 0) ? st.st_size : 0;
    if (fd_ < 0 || failHook ||
        (static_cast<off_t>(size) > oldSize && ftruncate(fd_, static_cast<off_t>(size)) != 0)) {
        int err = fd_ < 0 ? ENOENT : (failHook ? ENOMEM : errno);
        WriteLog("CreateMemMappedFile() CreateFileMapping failed. (%s)", LastErrorText(err).c_str());
        DeleteMemMappedFile();
        throw MemoryException();
    }
    // A re-mapping never shrinks the file.
    size_t mapSize = std::max(size, static_cast<size_t>(oldSize));
    void* view = mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) {
        int err = errno;
        WriteLog("CreateMemMappedFile() MapViewOfFile failed. (%s)", LastErrorText(err).c_str());
        DeleteMemMappedFile();
        throw MemoryException();
    }
    view_ = view;
    mapSize_ = mapSize;
    capacity_ = mapSize / RecordSize();
    // ftruncate already made the added bytes read as zero; hand them back to
    // the system at once instead of keeping them resident.
    if (static_cast<off_t>(mapSize) > oldSize) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t from = (static_cast<size_t>(oldSize) + page - 1) / page * page;
        if (from < mapSize) {
            msync(static_cast<char*>(view_) + from, mapSize - from, MS_ASYNC);
        }
    }
    return true;
}

void* MemMappedFile::AtRaw(size_t record) {
    if (!view_ || capacity_ <= 1 || record > capacity_ - 1) CreateMemMappedFile(record, true);
    return static_cast<char*>(view_) + record * RecordSize();
}

bool MemMappedFile::Reserve(size_t count) {
    if (view_ && capacity_ >= count) return true;
    try {
        return CreateMemMappedFile(count, false);
    } catch (...) {
        return false;
    }
}

bool MemMappedFile::ReserveZeroed(size_t count, size_t first) {
    struct stat st{};
    const size_t held = (fd_ >= 0 && fstat(fd_, &st) == 0) ? static_cast<size_t>(st.st_size) : 0;
    if (!Reserve(count)) return false;
    const size_t from = first * RecordSize();
    const size_t to = std::min(held, capacity_ * RecordSize());
    if (to > from) memset(static_cast<char*>(view_) + from, 0, to - from);
    return true;
}

void MemMappedFile::Flush() {
    if (!view_) return;
    msync(view_, mapSize_, MS_ASYNC);
    // Older kernels lack MADV_COLD (EINVAL): nothing to do then.
#ifdef MADV_COLD
    madvise(view_, mapSize_, MADV_COLD);
#endif
}

void MemMappedFile::FlushRecent(size_t firstRecord, size_t count) {
    if (!view_) return;
    msync(view_, mapSize_, MS_ASYNC);
#ifdef MADV_COLD
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t from = firstRecord * RecordSize() / page * page;
    size_t to = std::min(mapSize_, (firstRecord + count) * RecordSize());
    if (to > from) madvise(static_cast<char*>(view_) + from, to - from, MADV_COLD);
#endif
}

void MemMappedFile::FlushRange(size_t firstRecord, size_t count) {
    if (!view_ || firstRecord >= capacity_) return;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t from = firstRecord * RecordSize() / page * page;
    size_t to = std::min(mapSize_, (firstRecord + count) * RecordSize());
    if (to > from) msync(static_cast<char*>(view_) + from, to - from, MS_ASYNC);
}

}  // namespace treelist
