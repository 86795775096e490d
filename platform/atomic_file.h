// Files written whole or not at all, and read whole. The new content goes to a temporary
// file beside the target, is flushed to the disk and then renamed over the
// target, so a crash or a full disk mid-write leaves the previous file as it
// was. Every failure removes the temporary file and raises
// std::filesystem::filesystem_error naming the target.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class AtomicFile {
public:
    // Creates the temporary file (exclusively, in the target's folder).
    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~AtomicFile();

    void Write(const void* data, std::size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    // Flushes, closes and renames the file over the target.
    void Commit();

    const std::filesystem::path& target() const { return target_; }
    // The open temporary file, for writers that stream through their own
    // buffer (a FILE*, a QFile); -1 once committed or failed.
    int descriptor() const { return fd_; }
    const std::filesystem::path& temporary() const { return temp_; }

private:
    [[noreturn]] void Fail(const char* what, int error);
    void Discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    // Read-only, holding the temporary file's lock until it has its name.
    int lock_ = -1;
    bool committed_ = false;
};

// While one lives on a thread, the files that thread commits have their
// folders flushed once, when the outermost batch ends, instead of once a
// file: each file is still on the disk before it takes its name, so a crash
// leaves every file whole, old or new; the names are on the disk when the
// batch ends. Files in the process's work folder (removed at exit, nothing
// in it has to outlive a crash) are not flushed at all, batch or not.
class FolderSyncBatch {
public:
    FolderSyncBatch();
    FolderSyncBatch(const FolderSyncBatch&) = delete;
    FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;
    ~FolderSyncBatch();

private:
    // The folder's flush of a file that has its name: when the thread's
    // batch ends, or now without one.
    static void Note(const std::filesystem::path& folder);

    FolderSyncBatch* outer_;
    std::vector<std::filesystem::path> folders_;
    friend class AtomicFile;
    friend class HeldCommits;
};

// While one lives on a thread, the files that thread commits (outside the
// work folder) are held: their bytes go to the disk at once, but they are
// flushed and take their names, in the order they were committed, only when
// Finish comes. A flush of one file commits the file system's journal, and a
// journal commit of a busy disk takes milliseconds; the held files share one.
// Each file is still on the disk before it takes its name. Until Finish the
// targets hold what they held.
class HeldCommits {
public:
    HeldCommits();
    HeldCommits(const HeldCommits&) = delete;
    HeldCommits& operator=(const HeldCommits&) = delete;
    // Finishes, when Finish has not; its failures are lost then.
    ~HeldCommits();

    struct Failure {
        std::filesystem::path target;
        // A std::filesystem::filesystem_error naming the target.
        std::exception_ptr error;
    };
    // Flushes the held files and gives each its name; the ones that could not
    // be are removed and returned, in commit order. The next commits on the
    // thread are no longer held.
    std::vector<Failure> Finish();

private:
    struct Held {
        std::filesystem::path target;
        std::filesystem::path temp;
        int fd;
        int lock;
    };
    HeldCommits* outer_;
    bool finished_ = false;
    std::vector<Held> held_;
    friend class AtomicFile;
};

// The whole content at once.
void WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes);
// The writer fills the file; an exception it throws leaves the target as it
// was and is passed on unchanged.
void WriteFileAtomic(const std::filesystem::path& target, const std::function<void(AtomicFile&)>& writer);
// The same, but a regular file that already holds exactly these bytes, and
// could be written, is left as it is (no temporary file, no flush, no
// rename); true when it was written.
bool WriteFileAtomicIfChanged(const std::filesystem::path& target, std::string_view bytes);
// Whether `path` is a regular file (not through a link) holding exactly `bytes`.
bool FileHoldsBytes(const std::filesystem::path& path, std::string_view bytes);

// Flushes the folder's entries: a rename is durable only once its folder
// entry is on the disk, and the flush commits every entry made before it.
void SyncFolder(const std::filesystem::path& folder);

// Removes the temporary files killed writers left uncommitted in `folder`
// and, down to `depth` levels, in its folders (not through links). A live
// writer's file is locked and stays, whatever process it is in. Returns
// the paths removed.
std::vector<std::filesystem::path> RemoveUncommittedFiles(const std::filesystem::path& folder, int depth = 0);

// Moves a file aside as NAME.damaged-YYYYmmdd-HHMMSS (local time) in its
// folder, so that a save does not replace what could not be read; a name
// already taken gets "-2", "-3", ... so older kept files stay. Returns the
// new path; std::filesystem::filesystem_error when the move fails.
std::filesystem::path KeepDamagedFile(const std::filesystem::path& file);

// The whole content of a file; std::filesystem::filesystem_error naming it
// when it cannot be opened or read (a folder included).
std::string ReadFileWhole(const std::filesystem::path& path);

}  // namespace platform
