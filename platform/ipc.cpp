#include "platform/ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>

namespace bip = boost::interprocess;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kReady = 0x51524e31;  // written last by the creator

// Boost's named sync objects stay locked forever when their owner dies; ours
// live in shared memory with robust process-shared pthread objects instead.
//
// A system name is "quarrin.<uid>.<pid>.<kind>.<name>", <pid> the creator's:
// objects a killed run left in /dev/shm can be told by it and removed, and
// the opener finds the object by the rest of the name.
constexpr const char* kShmFolder = "/dev/shm";

std::string UserPrefix() { return "quarrin." + std::to_string(::getuid()) + "."; }

std::string NameTail(const char* kind, const std::string& name) {
    std::string n = std::string(kind) + "." + name;
    std::replace(n.begin(), n.end(), '/', '_');
    return n;
}

std::string SystemName(const char* kind, const std::string& name, pid_t creator = ::getpid()) {
    return UserPrefix() + std::to_string(creator) + "." + NameTail(kind, name);
}

bool ProcessAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Each object of this user with its creator and the rest of its name.
template <class F>
void ForEachOwnObject(F f) {
    DIR* dir = ::opendir(kShmFolder);
    if (!dir) return;
    const std::string prefix = UserPrefix();
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(e->d_name);
    ::closedir(dir);
    for (const std::string& n : names) {
        const char* digits = n.c_str() + prefix.size();
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '.') continue;  // not of this form
        f(n, static_cast<pid_t>(pid), std::string(end + 1));
    }
}

timespec MonotonicAfter(std::chrono::milliseconds d) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long long ns = ts.tv_nsec + (d.count() % 1000) * 1000000LL;
    ts.tv_sec += d.count() / 1000 + ns / 1000000000LL;
    ts.tv_nsec = ns % 1000000000LL;
    return ts;
}

// The creator of the object this process opened last by reading the folder.
std::atomic<pid_t> lastCreator{0};

// One named block of shared memory; the creator unlinks the name on close.
struct Block {
    std::string name;
    std::string systemName;
    bool creator = false;
    bip::shared_memory_object shm;
    bip::mapped_region region;

    ~Block() {
        if (creator) bip::shared_memory_object::remove(systemName.c_str());
    }

    void CreateBlock(const char* kind, const std::string& n, std::size_t size) {
        name = n;
        systemName = SystemName(kind, n);
        try {
            // A dead run's object under this name is ours to replace.
            const std::string tail = NameTail(kind, n);
            ForEachOwnObject([&](const std::string& other, pid_t, const std::string& rest) {
                if (rest == tail) bip::shared_memory_object::remove(other.c_str());
            });
            shm = bip::shared_memory_object(bip::create_only, systemName.c_str(), bip::read_write,
                                            bip::permissions(0600));
            creator = true;
            shm.truncate(static_cast<bip::offset_t>(size));
            region = bip::mapped_region(shm, bip::read_write);
        } catch (const bip::interprocess_exception& e) {
            throw IpcError("cannot create \"" + n + "\": " + e.what());
        }
    }

    // Waits briefly for a creator that is still setting the object up.
    void OpenBlock(const char* kind, const std::string& n, std::size_t minSize) {
        name = n;
        const std::string tail = NameTail(kind, n);
        systemName.clear();
        // The objects one process opens in a row are mostly one creator's
        // (an exchange's ten): that creator's name for this one is tried
        // before the folder is read.
        bool opened = false;
        if (const pid_t hint = lastCreator.load(std::memory_order_relaxed); hint > 0 && ProcessAlive(hint)) {
            const std::string guess = SystemName(kind, n, hint);
            try {
                shm = bip::shared_memory_object(bip::open_only, guess.c_str(), bip::read_write);
                systemName = guess;
                opened = true;
            } catch (const bip::interprocess_exception&) {
            }
        }
        if (!opened) {
            pid_t creator = 0;
            ForEachOwnObject([&](const std::string& other, pid_t pid, const std::string& rest) {
                if (rest == tail && (systemName.empty() || ProcessAlive(pid))) systemName = other, creator = pid;
            });
            if (systemName.empty()) throw IpcError("cannot open \"" + n + "\": no such object");
            lastCreator.store(creator, std::memory_order_relaxed);
        }
        try {
            if (!opened) shm = bip::shared_memory_object(bip::open_only, systemName.c_str(), bip::read_write);
            auto until = Clock::now() + std::chrono::seconds(2);
            bip::offset_t size = 0;
            while (shm.get_size(size), size < static_cast<bip::offset_t>(std::max<std::size_t>(minSize, 1))) {
                if (Clock::now() > until) throw IpcError("\"" + n + "\" is not set up");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            region = bip::mapped_region(shm, bip::read_write);
        } catch (const bip::interprocess_exception& e) {
            throw IpcError("cannot open \"" + n + "\": " + e.what());
        }
    }

    void WaitReady(const std::atomic<uint32_t>& ready) {
        auto until = Clock::now() + std::chrono::seconds(2);
        while (ready.load(std::memory_order_acquire) != kReady) {
            if (Clock::now() > until) throw IpcError("\"" + name + "\" is not set up");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

void InitRobustMutex(pthread_mutex_t* m, bool recursive) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    if (recursive) pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

// Returns the lock result; a dead owner's lock is taken over.
int LockRobust(pthread_mutex_t* m) {
    int rc = pthread_mutex_lock(m);
    if (rc == EOWNERDEAD) pthread_mutex_consistent(m);
    return rc;
}

struct EventData {
    std::atomic<uint32_t> ready;
    uint32_t manual;
    uint32_t signaled;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    // Counts the Sets: a futex word, so one waiter can sleep on several events.
    std::atomic<uint32_t> sets;
};

// Sleeps until one of the words no longer holds its value, or until the
// monotonic time `until`. False when the kernel has no vectored futex wait.
bool WaitOnWords(const std::vector<std::pair<std::atomic<uint32_t>*, uint32_t>>& words, const timespec& until) {
    std::vector<futex_waitv> w(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        w[i] = {};
        w[i].val = words[i].second;
        w[i].uaddr = reinterpret_cast<uintptr_t>(words[i].first);
        w[i].flags = FUTEX_32;  // shared between processes: not private
    }
    timespec t = until;
    const long rc = ::syscall(SYS_futex_waitv, w.data(), static_cast<unsigned>(w.size()), 0u, &t, CLOCK_MONOTONIC);
    return rc >= 0 || errno != ENOSYS;
}

void WakeWord(std::atomic<uint32_t>* word) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

struct MutexData {
    std::atomic<uint32_t> ready;
    pthread_mutex_t mutex;
};

}  // namespace

int RemoveOrphanedObjects() {
    int removed = 0;
    ForEachOwnObject([&](const std::string& n, pid_t pid, const std::string&) {
        if (!ProcessAlive(pid) && bip::shared_memory_object::remove(n.c_str())) ++removed;
    });
    return removed;
}

std::string MakeObjectName(std::string_view base, unsigned long long suffix) {
    return std::string(base) + std::to_string(suffix);
}

unsigned long CurrentThreadId() { return static_cast<unsigned long>(::gettid()); }

// ---- events

struct NamedEvent::Impl {
    Block block;
    EventData* d = nullptr;

    bool TryConsume() {
        LockRobust(&d->mutex);
        bool set = d->signaled != 0;
        if (set && !d->manual) d->signaled = 0;
        pthread_mutex_unlock(&d->mutex);
        return set;
    }
};

NamedEvent::NamedEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedEvent::NamedEvent(NamedEvent&&) noexcept = default;
NamedEvent& NamedEvent::operator=(NamedEvent&&) noexcept = default;
NamedEvent::~NamedEvent() = default;

NamedEvent NamedEvent::Create(const std::string& name, bool manualReset, bool initiallySet) {
    auto impl = std::make_unique<Impl>();
    impl->block.CreateBlock("ev", name, sizeof(EventData));
    auto* d = static_cast<EventData*>(impl->block.region.get_address());
    d->manual = manualReset;
    d->signaled = initiallySet;
    InitRobustMutex(&d->mutex, false);
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&d->cond, &ca);
    pthread_condattr_destroy(&ca);
    new (&d->sets) std::atomic<uint32_t>(0);
    new (&d->ready) std::atomic<uint32_t>(0);
    d->ready.store(kReady, std::memory_order_release);
    impl->d = d;
    return NamedEvent(std::move(impl));
}

NamedEvent NamedEvent::Open(const std::string& name) {
    auto impl = std::make_unique<Impl>();
    impl->block.OpenBlock("ev", name, sizeof(EventData));
    impl->d = static_cast<EventData*>(impl->block.region.get_address());
    impl->block.WaitReady(impl->d->ready);
    return NamedEvent(std::move(impl));
}

const std::string& NamedEvent::name() const { return impl_->block.name; }

void NamedEvent::Set() {
    LockRobust(&impl_->d->mutex);
    impl_->d->signaled = 1;
    impl_->d->sets.fetch_add(1, std::memory_order_release);
    // Every waiter rechecks the flag, so an auto-reset event still lets only one through.
    pthread_cond_broadcast(&impl_->d->cond);
    pthread_mutex_unlock(&impl_->d->mutex);
    WakeWord(&impl_->d->sets);
}

void NamedEvent::Reset() {
    LockRobust(&impl_->d->mutex);
    impl_->d->signaled = 0;
    pthread_mutex_unlock(&impl_->d->mutex);
}

bool NamedEvent::Wait(std::chrono::milliseconds timeout) {
    EventData* d = impl_->d;
    auto until = Clock::now() + timeout;
    LockRobust(&d->mutex);
    for (;;) {
        if (d->signaled) {
            if (!d->manual) d->signaled = 0;
            pthread_mutex_unlock(&d->mutex);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (timeout.count() >= 0 && left.count() <= 0) {
            pthread_mutex_unlock(&d->mutex);
            return false;
        }
        // Short slices: a waiter of another process that died inside the
        // condition variable must not cost us a wake-up for long.
        auto slice = std::chrono::milliseconds(50);
        if (timeout.count() >= 0) slice = std::min(slice, left + std::chrono::milliseconds(1));
        timespec ts = MonotonicAfter(slice);
        if (pthread_cond_timedwait(&d->cond, &d->mutex, &ts) == EOWNERDEAD) pthread_mutex_consistent(&d->mutex);
    }
}

int NamedEvent::WaitAny(const std::vector<NamedEvent*>& events, std::chrono::milliseconds timeout, int wakeFd) {
    if (events.size() == 1 && wakeFd < 0) return events[0]->Wait(timeout) ? 0 : -1;
    auto woken = [&] {
        if (wakeFd < 0) return false;
        pollfd p{wakeFd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    };
    // Asleep on the events' set counters: a Set after we read a counter
    // makes the wait return at once. The wake descriptor is looked at every
    // 50 ms, as no futex wakes when the other side dies.
    auto until = Clock::now() + timeout;
    std::vector<std::pair<std::atomic<uint32_t>*, uint32_t>> words;
    auto pause = std::chrono::microseconds(500);  // only where the kernel lacks the vectored wait
    bool vectored = true;
    for (;;) {
        words.clear();
        for (NamedEvent* e : events)
            words.emplace_back(&e->impl_->d->sets, e->impl_->d->sets.load(std::memory_order_acquire));
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i]->impl_->TryConsume()) return static_cast<int>(i);
        if (woken()) {
            for (size_t i = 0; i < events.size(); ++i)
                if (events[i]->impl_->TryConsume()) return static_cast<int>(i);
            return static_cast<int>(events.size());
        }
        auto now = Clock::now();
        if (timeout.count() >= 0 && now >= until) return -1;
        auto slice = std::chrono::milliseconds(wakeFd >= 0 ? 50 : 60000);
        if (timeout.count() >= 0)
            slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(until - now));
        if (vectored && (vectored = WaitOnWords(words, MonotonicAfter(slice)))) continue;
        std::this_thread::sleep_for(std::min<Clock::duration>(slice, pause));
        pause = std::min(pause * 2, std::chrono::microseconds(16000));
    }
}

// ---- mutexes

struct NamedMutex::Impl {
    Block block;
    MutexData* d = nullptr;
    int held = 0;

    ~Impl() {
        // Still held: keep the memory mapped, so that the system can mark the
        // mutex abandoned when the owner thread ends, as with a Windows handle
        // closed by its owner.
        if (held > 0) {
            static std::mutex m;
            static auto* kept = new std::vector<bip::mapped_region>;  // never unmapped
            std::lock_guard<std::mutex> lock(m);
            kept->push_back(std::move(block.region));
        }
    }
};

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedMutex::NamedMutex(NamedMutex&&) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&&) noexcept = default;
NamedMutex::~NamedMutex() = default;

NamedMutex NamedMutex::Create(const std::string& name) {
    auto impl = std::make_unique<Impl>();
    impl->block.CreateBlock("mx", name, sizeof(MutexData));
    auto* d = static_cast<MutexData*>(impl->block.region.get_address());
    InitRobustMutex(&d->mutex, true);
    new (&d->ready) std::atomic<uint32_t>(0);
    d->ready.store(kReady, std::memory_order_release);
    impl->d = d;
    return NamedMutex(std::move(impl));
}

NamedMutex NamedMutex::Open(const std::string& name) {
    auto impl = std::make_unique<Impl>();
    impl->block.OpenBlock("mx", name, sizeof(MutexData));
    impl->d = static_cast<MutexData*>(impl->block.region.get_address());
    impl->block.WaitReady(impl->d->ready);
    return NamedMutex(std::move(impl));
}

const std::string& NamedMutex::name() const { return impl_->block.name; }

NamedMutex::LockResult NamedMutex::Lock(std::chrono::milliseconds timeout) {
    pthread_mutex_t* m = &impl_->d->mutex;
    int rc;
    if (timeout.count() < 0) {
        rc = pthread_mutex_lock(m);
    } else {
        timespec ts = MonotonicAfter(timeout);
        rc = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &ts);
    }
    switch (rc) {
    case 0:
        ++impl_->held;
        return Acquired;
    case EOWNERDEAD:
        pthread_mutex_consistent(m);
        ++impl_->held;
        return Abandoned;
    case ETIMEDOUT:
        return TimedOut;
    default:
        throw IpcError("cannot lock \"" + impl_->block.name + "\": " + std::strerror(rc));
    }
}

void NamedMutex::Unlock() {
    if (pthread_mutex_unlock(&impl_->d->mutex) == 0 && impl_->held > 0) --impl_->held;
}

// ---- shared memory

struct SharedMemory::Impl {
    Block block;
};

SharedMemory::SharedMemory(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SharedMemory::SharedMemory(SharedMemory&&) noexcept = default;
SharedMemory& SharedMemory::operator=(SharedMemory&&) noexcept = default;
SharedMemory::~SharedMemory() = default;

SharedMemory SharedMemory::Create(const std::string& name, std::size_t size) {
    if (size == 0) throw IpcError("cannot create \"" + name + "\": size 0");
    auto impl = std::make_unique<Impl>();
    impl->block.CreateBlock("shm", name, size);
    return SharedMemory(std::move(impl));
}

SharedMemory SharedMemory::Open(const std::string& name) {
    auto impl = std::make_unique<Impl>();
    impl->block.OpenBlock("shm", name, 1);
    return SharedMemory(std::move(impl));
}

void* SharedMemory::data() const { return impl_->block.region.get_address(); }
std::size_t SharedMemory::size() const { return impl_->block.region.get_size(); }
const std::string& SharedMemory::name() const { return impl_->block.name; }

// ---- instance guard

std::string RuntimeFolder() {
    const uid_t uid = ::getuid();
    auto ours = [uid](const std::string& d) {
        struct stat st;
        return ::lstat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
               (st.st_mode & 0077) == 0;
    };
    std::string base;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && x[0] == '/' && ours(x)) {
        base = std::string(x) + "/quarrin";
    } else {
        const char* t = std::getenv("TMPDIR");
        base = std::string(t && t[0] == '/' ? t : "/tmp") + "/quarrin-" + std::to_string(uid);
    }
    ::mkdir(base.c_str(), 0700);
    if (!ours(base)) throw IpcError("\"" + base + "\" is not a private folder of this user");
    return base;
}

std::unique_ptr<InstanceGuard> InstanceGuard::TryAcquire(const std::string& name) {
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '_');
    const std::string path = RuntimeFolder() + "/" + file + ".lock";
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw IpcError("cannot open \"" + path + "\": " + std::strerror(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        // The holder before us removes the name before it lets go: a lock
        // on a file the name no longer names guards nothing, so try again.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return std::unique_ptr<InstanceGuard>(new InstanceGuard(fd, path));
        ::close(fd);
    }
}

// The name goes while the lock is held, so one file per name never piles
// up; whoever opened it meanwhile finds it unnamed and opens it afresh.
InstanceGuard::~InstanceGuard() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

bool IsThreadOf(long threadId, pid_t processId) {
    if (threadId <= 0) return false;
    std::ifstream in("/proc/" + std::to_string(threadId) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Tgid:", 0) == 0) return std::atol(line.c_str() + 5) == processId;
    return false;
}

// ---- parent watch

bool WatchParent(pid_t expectedParent, int signal) {
    ::prctl(PR_SET_PDEATHSIG, signal);
    // The parent may have died before prctl: then we were already handed on.
    return ::getppid() == expectedParent;
}

}  // namespace platform
