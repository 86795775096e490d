// Work done in a forked child, so that its memory, limits and faults are its
// own: the child fills plain data, which comes back through a pipe.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <type_traits>

namespace platform {

// How a forked child ended.
struct ChildEnd {
    bool handedBack = false;  // the child wrote all of its result
    bool exited = false;      // ended by exit(); otherwise by a signal
    int exitCode = -1;
    int signal = 0;
    rusage usage{};
};

// Runs body(result) in a forked child, result starting as a copy of out;
// out takes the child's result when all of it came back. The child leaves
// through _exit, so buffered output of the parent is not written twice.
template <typename T, typename Body>
ChildEnd RunForked(T& out, Body body) {
    static_assert(std::is_trivially_copyable_v<T>, "the result crosses a pipe as bytes");
    ChildEnd end;
    int fd[2];
    if (pipe(fd) != 0) return end;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        T result = out;
        body(result);
        const char* p = reinterpret_cast<const char*>(&result);
        size_t left = sizeof result;
        while (left > 0) {
            const ssize_t n = write(fd[1], p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(1);
            p += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fd[1]);
    T got = out;
    size_t have = 0;
    if (pid > 0) {
        char* p = reinterpret_cast<char*>(&got);
        while (have < sizeof got) {
            const ssize_t n = read(fd[0], p + have, sizeof got - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            have += static_cast<size_t>(n);
        }
    }
    close(fd[0]);
    if (pid <= 0) return end;
    int status = 0;
    while (wait4(pid, &status, 0, &end.usage) < 0 && errno == EINTR) {
    }
    end.exited = WIFEXITED(status);
    end.exitCode = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end.handedBack = have == sizeof got;
    if (end.handedBack) out = got;
    return end;
}

}  // namespace platform
