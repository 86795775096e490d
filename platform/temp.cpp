/*
 * Makes private work folders, creates files in them and removes them again. A TempFolder owns one
 * folder and deletes it in its destructor, but only in the process that made it. One such folder
 * serves the whole process: it lives in a function's static object, and the functions that use it
 * take gProcessMutex first. When that folder is found gone or changed, the next request makes it
 * again or puts a new one in its place.
 */
#include "platform/temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {

namespace fs = std::filesystem;

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    // Without this test a self-move would close the descriptor and keep its number.
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

fs::path TempBase() {
    const char* t = std::getenv("TMPDIR");
    if (t && t[0] == '/') return fs::path(t);
    return fs::path("/tmp");
}

TempFolder::TempFolder(const std::string& prefix) {
    if (prefix.find('/') != std::string::npos) throw TempError("bad work folder prefix \"" + prefix + "\"");
    std::string tmpl = (TempBase() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) {
        // Saved at once, since building the message may change errno.
        int e = errno;
        throw TempError("cannot make a work folder under \"" + TempBase().string() + "\": " + std::strerror(e));
    }
    path_ = tmpl;
    ownerPid_ = ::getpid();
}

TempFolder::TempFolder(TempFolder&& o) noexcept : path_(std::move(o.path_)), keep_(o.keep_), ownerPid_(o.ownerPid_) {
    // The emptied path tells the source's destructor that it owns nothing.
    o.path_.clear();
}

TempFolder::~TempFolder() {
    if (path_.empty() || keep_ || ownerPid_ != ::getpid()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

UniqueFd TempFolder::CreateFile(const std::string& name) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw TempError("bad file name \"" + name + "\"");
    return CreateFileExclusive(path_ / name);
}

UniqueFd CreateFileExclusive(const fs::path& path, int mode) {
    // O_EXCL fails on any existing name, a dangling link included; the umask may still narrow
    // mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        int e = errno;
        throw TempError("cannot create \"" + path.string() + "\": " + std::strerror(e));
    }
    return UniqueFd(fd);
}

namespace {

std::mutex gProcessMutex;
bool gKeepProcess = false;

// A static object: removed by the static destructors at a normal end.
std::unique_ptr<TempFolder>& ProcessFolder() {
    static std::unique_ptr<TempFolder> folder;
    return folder;
}

}  // namespace

const fs::path& ProcessWorkFolder() {
    std::lock_guard<std::mutex> lock(gProcessMutex);
    auto& f = ProcessFolder();
    const std::string prefix = "quarrin-" + std::to_string(::getpid()) + "-";
    if (!f) {
        f = std::make_unique<TempFolder>(prefix);
        f->Keep(gKeepProcess);
        return f->path();
    }
    // Whoever removed the folder (the main frame does when it goes), the next
    // user gets it back, private again. A name taken meanwhile by anything
    // else is left alone and a new folder made.
    struct stat st {};
    if (::lstat(f->path().c_str(), &st) != 0 && errno == ENOENT && ::mkdir(f->path().c_str(), 0700) == 0)
        return f->path();
    // lstat with S_ISDIR turns away a symbolic link; the owner and the exact mode 0700 turn away
    // another user's folder or one opened to others.
    if (::lstat(f->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 0777) == 0700)
        return f->path();
    // Keeps the old object's destructor from deleting whatever has that name now.
    f->Keep(true);
    f = std::make_unique<TempFolder>(prefix);
    f->Keep(gKeepProcess);
    return f->path();
}

void RemoveProcessWorkFolder() {
    std::lock_guard<std::mutex> lock(gProcessMutex);
    const auto& f = ProcessFolder();
    // The object stays: callers hold its path. A forked child leaves its
    // parent's folder alone.
    const std::string own = "quarrin-" + std::to_string(::getpid()) + "-";
    // A child with pid 4322 looks for "quarrin-4322-" and does not match its parent's
    // "quarrin-4321-" folder.
    if (!f || f->kept() || f->path().filename().string().rfind(own, 0) != 0) return;
    std::error_code ec;
    fs::remove_all(f->path(), ec);
}

bool InProcessWorkFolder(const fs::path& folder) {
    std::lock_guard<std::mutex> lock(gProcessMutex);
    const auto& f = ProcessFolder();
    if (!f || folder.empty()) return false;
    // Compares names only, without the disk: against "/tmp/w", "/tmp/w/a" gives "a" and the folder
    // itself ".", while "/tmp/x" gives "../x". A relative folder gives an empty result.
    const fs::path rel = folder.lexically_normal().lexically_relative(f->path().lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

void SetKeepProcessWorkFolder(bool keep) {
    std::lock_guard<std::mutex> lock(gProcessMutex);
    gKeepProcess = keep;
    if (auto& f = ProcessFolder()) f->Keep(keep);
}

}  // namespace platform
