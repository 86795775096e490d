#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&fa_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
    posix_spawn_file_actions_t* get() { return &fa_; }

private:
    posix_spawn_file_actions_t fa_;
};

class Attr {
public:
    Attr() { posix_spawnattr_init(&a_); }
    ~Attr() { posix_spawnattr_destroy(&a_); }
    posix_spawnattr_t* get() { return &a_; }

private:
    posix_spawnattr_t a_;
};

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

std::string Describe(const std::vector<std::string>& argv) {
    return argv.empty() ? std::string("(no program)") : "\"" + argv[0] + "\"";
}

// Sets up one of the child's streams 1 or 2; `parentEnd` receives our end of a pipe.
void PrepareStream(const Output& o, int target, FileActions& fa, Fd& parentEnd, Fd& childEnd,
                   const std::vector<std::string>& argv) {
    switch (o.kind) {
    case Output::Pipe: {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) {
            int e = errno;
            throw ProcessError("cannot make a pipe for " + Describe(argv) + ": " + std::strerror(e), e);
        }
        parentEnd.fd = p[0];
        childEnd.fd = p[1];
        posix_spawn_file_actions_adddup2(fa.get(), childEnd.fd, target);
        break;
    }
    case Output::File: {
        childEnd.fd = ::open(o.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (childEnd.fd < 0) {
            int e = errno;
            throw ProcessError("cannot open \"" + o.path + "\" for the output of " + Describe(argv) + ": " +
                                   std::strerror(e),
                               e);
        }
        posix_spawn_file_actions_adddup2(fa.get(), childEnd.fd, target);
        break;
    }
    case Output::Discard:
        posix_spawn_file_actions_addopen(fa.get(), target, "/dev/null", O_WRONLY, 0);
        break;
    case Output::Inherit:
        break;
    }
}

void AppendAvailable(int fd, std::string& into, bool& open) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        open = false;  // end of file or a hard error
        return;
    }
}

}  // namespace

Process::Process(Process&& o) noexcept { *this = std::move(o); }

Process& Process::operator=(Process&& o) noexcept {
    if (this != &o) {
        if (running()) {
            Kill(SIGKILL);
            Wait(std::chrono::milliseconds(-1));
        }
        CloseAll();
        pid_ = o.pid_;
        pidFd_ = o.pidFd_;
        outFd_ = o.outFd_;
        errFd_ = o.errFd_;
        reaped_ = o.reaped_;
        status_ = std::move(o.status_);
        deadline_ = o.deadline_;
        hasDeadline_ = o.hasDeadline_;
        o.pid_ = -1;
        o.pidFd_ = o.outFd_ = o.errFd_ = -1;
        o.reaped_ = false;
    }
    return *this;
}

Process::~Process() {
    if (running()) {
        Kill(SIGKILL);
        Wait(std::chrono::milliseconds(-1));
    }
    CloseAll();
}

void Process::CloseAll() {
    for (int* f : {&pidFd_, &outFd_, &errFd_}) {
        if (*f >= 0) ::close(*f);
        *f = -1;
    }
}

Process Process::Start(const std::vector<std::string>& argv, const ProcessOptions& options) {
    if (argv.empty() || argv[0].empty()) throw ProcessError("no program to start", EINVAL);

    FileActions fa;
    Fd outParent, outChild, errParent, errChild;
    posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
    PrepareStream(options.out, 1, fa, outParent, outChild, argv);
    PrepareStream(options.err, 2, fa, errParent, errChild, argv);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(fa.get(), options.workingFolder.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors that other threads open without O_CLOEXEC must not keep our
    // pipes' peers alive in the child.
    posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
#endif

    // The child starts with default signal handling even when we ignore SIGPIPE.
    Attr attr;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(attr.get(), &all);
    posix_spawnattr_setsigmask(attr.get(), &none);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    char** envp = environ;
    if (options.environment) {
        for (const auto& e : *options.environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        envp = env.data();
    }

    pid_t pid = -1;
    bool search = argv[0].find('/') == std::string::npos;
    int rc = search ? posix_spawnp(&pid, args[0], fa.get(), attr.get(), args.data(), envp)
                    : posix_spawn(&pid, args[0], fa.get(), attr.get(), args.data(), envp);
    if (rc != 0) {
        std::string where = options.workingFolder.empty() ? "" : " in \"" + options.workingFolder + "\"";
        throw ProcessError("cannot start " + Describe(argv) + where + ": " + std::strerror(rc), rc);
    }

    Process p;
    p.pid_ = pid;
    p.pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    p.outFd_ = outParent.release();
    p.errFd_ = errParent.release();
    for (int f : {p.outFd_, p.errFd_})
        if (f >= 0) ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) | O_NONBLOCK);
    if (options.timeLimit.count() > 0) {
        p.hasDeadline_ = true;
        p.deadline_ = Clock::now() + options.timeLimit;
    }
    return p;
}

void Process::Reap(int status) {
    reaped_ = true;
    if (WIFEXITED(status)) {
        status_.exited = true;
        status_.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        status_.exited = false;
        status_.signal = WTERMSIG(status);
    }
}

void Process::Kill(int signal) {
    if (running()) ::kill(pid_, signal);
}

bool Process::Wait(std::chrono::milliseconds timeout, ProcessResult* result) {
    if (pid_ <= 0) return false;
    auto until = Clock::now() + timeout;
    while (!reaped_) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, timeout.count() < 0 ? 0 : WNOHANG);
        if (r == pid_) {
            Reap(status);
            break;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {  // someone else reaped it: nothing more to learn
            reaped_ = true;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        if (pidFd_ >= 0) {
            pollfd p{pidFd_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        } else {
            ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 10) * 1000));
        }
    }
    if (result) *result = status_;
    return true;
}

ProcessResult Process::Communicate() {
    ProcessResult r;
    bool outOpen = outFd_ >= 0, errOpen = errFd_ >= 0;
    while (!reaped_) {
        int waitMs = -1;
        if (hasDeadline_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                Kill(SIGKILL);
                status_.timedOut = true;
                hasDeadline_ = false;
                continue;
            }
            waitMs = static_cast<int>(left.count());
        }
        // Without a pid descriptor the child's end is noticed by looking now and then.
        if (pidFd_ < 0 && (waitMs < 0 || waitMs > 20)) waitMs = 20;
        pollfd fds[3];
        int n = 0, outAt = -1, errAt = -1, pidAt = -1;
        if (outOpen) fds[outAt = n++] = {outFd_, POLLIN, 0};
        if (errOpen) fds[errAt = n++] = {errFd_, POLLIN, 0};
        if (pidFd_ >= 0) fds[pidAt = n++] = {pidFd_, POLLIN, 0};
        int pr = ::poll(fds, n, waitMs);
        if (pr < 0 && errno != EINTR) break;
        if (outAt >= 0 && fds[outAt].revents) AppendAvailable(outFd_, r.out, outOpen);
        if (errAt >= 0 && fds[errAt].revents) AppendAvailable(errFd_, r.err, errOpen);
        if (pidAt < 0 || fds[pidAt].revents || (!outOpen && !errOpen && pidFd_ < 0)) {
            int status = 0;
            pid_t w = ::waitpid(pid_, &status, WNOHANG);
            if (w == pid_)
                Reap(status);
            else if (w < 0 && errno != EINTR)
                reaped_ = true;
        }
    }
    // Whatever the child wrote before it ended is already in the pipes.
    if (outOpen) AppendAvailable(outFd_, r.out, outOpen);
    if (errOpen) AppendAvailable(errFd_, r.err, errOpen);
    CloseAll();
    r.exited = status_.exited;
    r.exitCode = status_.exitCode;
    r.signal = status_.signal;
    r.timedOut = status_.timedOut;
    return r;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    return Process::Start(argv, options).Communicate();
}

}  // namespace platform
