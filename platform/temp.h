// Private work folders: made with mkdtemp (mode 0700), files in them created
// exclusively, so nobody else can plant or swap a file we are about to use.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform {

class TempError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An open file descriptor, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_ = -1;
};

// Base folder for work folders: $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path TempBase();

// A folder that is removed with all it holds when the object goes, unless kept.
class TempFolder {
public:
    // Makes "<TempBase()>/<prefix>XXXXXX". Throws TempError.
    explicit TempFolder(const std::string& prefix = "quarrin-");
    TempFolder(TempFolder&& o) noexcept;
    TempFolder& operator=(TempFolder&&) = delete;
    TempFolder(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    void Keep(bool keep = true) { keep_ = keep; }
    bool kept() const { return keep_; }

    // Creates a new file (mode 0600) in the folder; throws TempError when the
    // name is taken or holds a "/" or is "." or "..".
    UniqueFd CreateFile(const std::string& name) const;

private:
    std::filesystem::path path_;
    bool keep_ = false;
    int ownerPid_ = 0;  // a forked child must not remove its parent's folder
};

// This process's own work folder, made on first use and removed when the
// process ends normally, unless SetKeepProcessWorkFolder(true).
const std::filesystem::path& ProcessWorkFolder();
void SetKeepProcessWorkFolder(bool keep);
// For an exit that skips the static destructors: the work folder goes now,
// unless kept (made again if something asks for it after).
void RemoveProcessWorkFolder();
// Whether `folder` is the process's work folder (made already) or lies in
// it; never makes the folder.
bool InProcessWorkFolder(const std::filesystem::path& folder);

// Opens a new file exclusively (O_CREAT|O_EXCL, no symbolic link followed).
UniqueFd CreateFileExclusive(const std::filesystem::path& path, int mode = 0600);

}  // namespace platform
