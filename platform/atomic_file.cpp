#include "platform/atomic_file.h"

#include "platform/paths.h"
#include "platform/temp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>
#include <thread>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string RandomSuffix() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::string s(10, '0');
    for (char& c : s) c = digits[engine() % 36];
    return s;
}

thread_local FolderSyncBatch* tCurrentBatch = nullptr;
thread_local HeldCommits* tHeldCommits = nullptr;

}  // namespace

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void FolderSyncBatch::Note(const fs::path& folder) {
    if (FolderSyncBatch* batch = tCurrentBatch) {
        if (std::find(batch->folders_.begin(), batch->folders_.end(), folder) == batch->folders_.end())
            batch->folders_.push_back(folder);
        return;
    }
    SyncFolder(folder);
}

HeldCommits::HeldCommits() : outer_(tHeldCommits) { tHeldCommits = this; }

HeldCommits::~HeldCommits() {
    if (!finished_) Finish();
}

std::vector<HeldCommits::Failure> HeldCommits::Finish() {
    std::vector<Failure> failures;
    if (finished_) return failures;
    finished_ = true;
    if (tHeldCommits == this) tHeldCommits = outer_;
    std::vector<Held> held = std::move(held_);
    // Every file's writing began at its commit. The flushes go at once, one
    // thread each: they share the journal's commit and the disk's cache
    // flush, where one after the other each waited for its own.
    std::vector<int> errors(held.size(), 0);
    auto flush = [&](std::size_t i) {
        if (::fsync(held[i].fd) != 0) errors[i] = errno;
    };
    std::vector<std::thread> others;
    try {
        others.reserve(held.size());
    } catch (const std::bad_alloc&) {  // one after the other, then
    }
    for (std::size_t i = 1; i < held.size(); ++i) {
        if (others.size() < others.capacity()) try {
                others.emplace_back(flush, i);
                continue;
            } catch (const std::system_error&) {
            }
        flush(i);
    }
    if (!held.empty()) flush(0);
    for (std::thread& t : others) t.join();
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < held.size(); ++i) {
        Held& h = held[i];
        const char* what = "cannot flush";
        int error = errors[i];
        if (::close(h.fd) != 0 && !error) {
            what = "cannot close";
            error = errno;
        }
        if (!error && ::rename(h.temp.c_str(), h.target.c_str()) != 0) {
            what = "cannot replace";
            error = errno;
        }
        if (error) {
            ::unlink(h.temp.c_str());
            try {
                failures.push_back(
                    {h.target, std::make_exception_ptr(fs::filesystem_error(
                                   what, h.target, std::error_code(error, std::generic_category())))});
            } catch (const std::bad_alloc&) {  // the file is gone either way
            }
        } else {
            const fs::path folder = h.target.parent_path();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        }
        if (h.lock >= 0) ::close(h.lock);
    }
    for (const fs::path& f : folders) FolderSyncBatch::Note(f);
    return failures;
}

FolderSyncBatch::FolderSyncBatch() : outer_(tCurrentBatch) { tCurrentBatch = this; }

FolderSyncBatch::~FolderSyncBatch() {
    tCurrentBatch = outer_;
    if (outer_) {
        for (fs::path& f : folders_)
            if (std::find(outer_->folders_.begin(), outer_->folders_.end(), f) == outer_->folders_.end())
                outer_->folders_.push_back(std::move(f));
        return;
    }
    for (const fs::path& f : folders_) SyncFolder(f);
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
    const fs::path folder = target_.parent_path();
    // A target name of full length still leaves its temporary name room.
    static constexpr size_t kDecoration = 1 + 5 + 10;  // ".", ".tmp-", the random part
    const std::string name(CutToBytes(target_.filename().string(), kFileNameMax - kDecoration));
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder / ("." + name + ".tmp-" + RandomSuffix());
        try {
            // 0666: the file gets the modes the user's umask allows, as a
            // file made in place would.
            const int fd = CreateFileExclusive(candidate, 0666).release();
            // Locked until it has its name: a clean-up of killed runs' files
            // leaves it alone. The lock is on a read-only descriptor, so that
            // its close after the rename is no write of the target. One that
            // took the file before the lock was taken removed the name:
            // another then. A file its owner may not read is not read by a
            // clean-up either.
            const int lock = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (lock < 0 && errno == ENOENT) {
                ::close(fd);
                continue;
            }
            struct stat made {}, locked {};
            if (lock >= 0 && (::flock(lock, LOCK_EX) != 0 || ::fstat(fd, &made) != 0 || ::fstat(lock, &locked) != 0 ||
                              made.st_ino != locked.st_ino || made.st_dev != locked.st_dev)) {
                ::close(lock);
                ::close(fd);
                continue;
            }
            fd_ = fd;
            lock_ = lock;
            temp_ = std::move(candidate);
            return;
        } catch (const TempError&) {
            const int e = errno ? errno : EIO;
            if (e != EEXIST) Fail("cannot create a temporary file for", e);
        }
    }
    Fail("cannot create a temporary file for", EEXIST);
}

AtomicFile::~AtomicFile() {
    if (!committed_) Discard();
}

void AtomicFile::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

void AtomicFile::Fail(const char* what, int error) {
    Discard();
    throw fs::filesystem_error(what, target_, std::error_code(error, std::generic_category()));
}

void AtomicFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0) Fail("write after the end of", EBADF);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", errno);
        }
        if (n == 0) Fail("cannot write", EIO);
        p += n;
        size -= std::size_t(n);
    }
}

void AtomicFile::Commit() {
    if (fd_ < 0) Fail("commit after the end of", EBADF);
    const fs::path folder = target_.parent_path();
    const bool scratch = InProcessWorkFolder(folder);
    if (HeldCommits* held = tHeldCommits; held && !scratch) {
        std::vector<HeldCommits::Held>& list = held->held_;
        if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(8, 2 * list.size()));
        // Written out now; flushed and named with the others.
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        list.push_back({target_, std::move(temp_), fd_, lock_});
        fd_ = lock_ = -1;
        temp_.clear();
        committed_ = true;
        return;
    }
    if (!scratch && ::fsync(fd_) != 0) Fail("cannot flush", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("cannot close", errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot replace", errno);
    committed_ = true;
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    temp_.clear();
    if (scratch) return;
    FolderSyncBatch::Note(folder);
}

void WriteFileAtomic(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.Write(bytes);
    file.Commit();
}

void WriteFileAtomic(const fs::path& target, const std::function<void(AtomicFile&)>& writer) {
    AtomicFile file(target);
    writer(file);
    file.Commit();
}

bool FileHoldsBytes(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) == bytes.size();
    char buffer[65536];
    for (std::size_t at = 0; same && at < bytes.size();) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, bytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = false;
            break;
        }
        same = std::memcmp(buffer, bytes.data() + at, std::size_t(n)) == 0;
        at += std::size_t(n);
    }
    ::close(fd);
    return same;
}

bool WriteFileAtomicIfChanged(const fs::path& target, std::string_view bytes) {
    // A file that could not be written (immutable, say) is tried as before,
    // so that its failure is still named.
    if (FileHoldsBytes(target, bytes) && ::access(target.c_str(), W_OK) == 0) return false;
    WriteFileAtomic(target, bytes);
    return true;
}

std::vector<fs::path> RemoveUncommittedFiles(const fs::path& folder, int depth) {
    // The names AtomicFile gives: "." NAME ".tmp-" and ten of [0-9a-z].
    auto temporary = [](const std::string& n) {
        const std::size_t at = n.rfind(".tmp-");
        if (n.size() < 2 || n[0] != '.' || at == std::string::npos || at == 0 || n.size() - at != 15) return false;
        for (std::size_t i = at + 5; i < n.size(); ++i)
            if (!((n[i] >= '0' && n[i] <= '9') || (n[i] >= 'a' && n[i] <= 'z'))) return false;
        return true;
    };
    std::vector<fs::path> removed;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        std::error_code ignored;
        if (!temporary(e.path().filename().string()) || e.is_symlink(ignored)) continue;
        // A write still going on holds its file's lock: only a killed one's goes.
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(e.path().c_str()) == 0)
            removed.push_back(e.path());
        ::close(fd);
    }
    if (depth > 0)
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
            std::error_code ignored;
            if (e.is_symlink(ignored) || !e.is_directory(ignored)) continue;
            for (fs::path& p : RemoveUncommittedFiles(e.path(), depth - 1)) removed.push_back(std::move(p));
        }
    return removed;
}

fs::path KeepDamagedFile(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string tail = std::string(".damaged-") + stamp;
    // Room for the stamp and a "-999" count, whatever the length of the name.
    const std::string base =
        std::string(CutToBytes(file.filename().string(), kFileNameMax - tail.size() - 4)) + tail;
    for (int n = 1; n < 1000; ++n) {
        const fs::path kept = file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        // A hard link claims the name only when it is free; the original
        // goes once the copy has its name.
        if (::link(file.c_str(), kept.c_str()) == 0) {
            if (::unlink(file.c_str()) != 0) {
                const int e = errno;
                ::unlink(kept.c_str());
                throw fs::filesystem_error("cannot move aside", file, std::error_code(e, std::generic_category()));
            }
            SyncFolder(file.parent_path());
            return kept;
        }
        if (errno != EEXIST) {
            if (errno == EPERM || errno == EXDEV || errno == ENOTSUP) {
                // No hard links here: a rename to a name checked free.
                std::error_code ec;
                if (fs::exists(kept, ec)) continue;
                fs::rename(file, kept);
                return kept;
            }
            throw fs::filesystem_error("cannot move aside", file, std::error_code(errno, std::generic_category()));
        }
    }
    throw fs::filesystem_error("cannot move aside", file, std::make_error_code(std::errc::file_exists));
}

std::string ReadFileWhole(const fs::path& path) {
    auto fail = [&](const char* what, int error) {
        throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", errno);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            fail("cannot read", e);
        }
        if (n == 0) break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace platform
