// Named kernel objects shared between our programs: events, mutexes and
// shared memory, by the names the two sides agree on.
//
// Naming rule, so that a dead run never blocks the next one: a name belongs
// to its creator. Create removes whatever a dead run left under the name and
// makes it afresh; the creating object unlinks the name when it goes. Open
// only opens what a creator made. The names are private to the user (the
// system name holds the uid and the creator's pid) and readable by the user only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IpcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Removes the user's objects whose creating process is gone (a run killed
// by a signal leaves them behind); called as a program starts. Returns how
// many were removed.
int RemoveOrphanedObjects();

// "ZEP_VQ_EVENT" and 1234 give "ZEP_VQ_EVENT1234".
std::string MakeObjectName(std::string_view base, unsigned long long suffix);

// The calling thread's system-wide id (gettid), the usual suffix of a name.
unsigned long CurrentThreadId();

// -1 ms waits without limit.
inline constexpr std::chrono::milliseconds kWaitForever{-1};

// An event as the Windows named events behave: a manual-reset event stays set
// until Reset; an auto-reset event lets exactly one wait through per Set.
class NamedEvent {
public:
    static NamedEvent Create(const std::string& name, bool manualReset, bool initiallySet = false);
    static NamedEvent Open(const std::string& name);  // throws IpcError when missing

    NamedEvent(NamedEvent&&) noexcept;
    NamedEvent& operator=(NamedEvent&&) noexcept;
    ~NamedEvent();

    void Set();
    void Reset();
    // True when the event was (or became) set within the timeout.
    bool Wait(std::chrono::milliseconds timeout);
    const std::string& name() const;

    // Index of the first set event among `events`, or -1 after the timeout.
    // Only that one event is consumed when it is auto-reset. With a wake
    // descriptor (a child's Process::exitFd()), events.size() when it became
    // readable first: the other side is gone and nothing will be set.
    static int WaitAny(const std::vector<NamedEvent*>& events, std::chrono::milliseconds timeout,
                       int wakeFd = -1);

    struct Impl;

private:
    explicit NamedEvent(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A mutex owned by a thread, recursive like the Windows one. When its owner
// dies, the next Lock gets it with the result Abandoned instead of waiting.
class NamedMutex {
public:
    enum LockResult { Acquired, Abandoned, TimedOut };

    static NamedMutex Create(const std::string& name);
    static NamedMutex Open(const std::string& name);

    NamedMutex(NamedMutex&&) noexcept;
    NamedMutex& operator=(NamedMutex&&) noexcept;
    ~NamedMutex();

    LockResult Lock(std::chrono::milliseconds timeout);
    void Unlock();
    const std::string& name() const;

    struct Impl;

private:
    explicit NamedMutex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A block of shared memory mapped read-write, zero-filled when created.
class SharedMemory {
public:
    static SharedMemory Create(const std::string& name, std::size_t size);
    static SharedMemory Open(const std::string& name);

    SharedMemory(SharedMemory&&) noexcept;
    SharedMemory& operator=(SharedMemory&&) noexcept;
    ~SharedMemory();

    void* data() const;
    std::size_t size() const;
    const std::string& name() const;

    struct Impl;

private:
    explicit SharedMemory(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// One holder per name among the user's processes: an flock on a file in the
// user's private runtime folder, freed by the system when the holder dies.
// (A NamedMutex cannot refuse a second holder: Create replaces the name.)
class InstanceGuard {
public:
    // The guard, or none when another process holds the name.
    static std::unique_ptr<InstanceGuard> TryAcquire(const std::string& name);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

private:
    InstanceGuard(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

// The user's private runtime folder (0700): $XDG_RUNTIME_DIR/quarrin when
// set and ours, else <temp>/quarrin-<uid>.
std::string RuntimeFolder();

// Whether `threadId` is a live thread of process `processId` (its
// /proc/<thread>/status names the process as its thread group).
bool IsThreadOf(long threadId, pid_t processId);

// Makes this process end when its parent does: the signal comes when the
// thread that started us ends (PR_SET_PDEATHSIG). False when the parent is
// already gone (getppid() is no longer `expectedParent`): the caller should
// end, as the signal will never come.
bool WatchParent(pid_t expectedParent, int signal);

}  // namespace platform
