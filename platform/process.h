// Child processes started from an argument vector: never through a shell, so
// no argument byte can change what runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A program could not be started (missing, not executable, bad working folder).
class ProcessError : public std::runtime_error {
public:
    ProcessError(const std::string& message, int error) : std::runtime_error(message), error_(error) {}
    int error() const { return error_; }  // errno of the failure

private:
    int error_;
};

// Where one output stream of the child goes.
struct Output {
    enum Kind { Pipe, File, Inherit, Discard };
    Kind kind = Pipe;
    std::string path;  // File: truncated or created

    static Output ToPipe() { return {Pipe, {}}; }
    static Output ToFile(std::string p) { return {File, std::move(p)}; }
    static Output ToInherit() { return {Inherit, {}}; }
    static Output ToDiscard() { return {Discard, {}}; }
};

struct ProcessOptions {
    std::string workingFolder;                            // empty: ours
    std::optional<std::vector<std::string>> environment;  // "NAME=value" each; none: ours
    Output out;
    Output err;
    std::chrono::milliseconds timeLimit{0};  // 0: none; on expiry the child is killed
};

struct ProcessResult {
    bool exited = false;  // ended by exit(); otherwise by a signal
    int exitCode = -1;    // valid when exited
    int signal = 0;       // valid when not exited
    bool timedOut = false;
    std::string out;  // captured when the stream went to a pipe
    std::string err;

    bool Succeeded() const { return exited && exitCode == 0 && !timedOut; }
};

class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    // A child still running when its Process goes is killed and reaped.
    ~Process();

    // argv[0] is looked up on PATH when it holds no "/". stdin is /dev/null.
    // Throws ProcessError when the program cannot be started.
    static Process Start(const std::vector<std::string>& argv, const ProcessOptions& options = {});

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !reaped_; }

    // Reads the pipes until the child ends (or the time limit of Start passes:
    // then it is killed), and reports how it ended. Output that a grandchild
    // writes after the child ended is not waited for.
    ProcessResult Communicate();

    // Waits at most `timeout` (negative: without limit) for the child to end,
    // without reading its pipes; false when it is still running.
    bool Wait(std::chrono::milliseconds timeout, ProcessResult* result = nullptr);

    // Sends a signal to a child that has not been reaped yet.
    void Kill(int signal);

    // The reading ends of the pipes, -1 where the stream did not go to a pipe.
    int outFd() const { return outFd_; }
    int errFd() const { return errFd_; }
    // Becomes readable when the child ends (its pid descriptor), -1 when the
    // system gave none. For waits that must also wake on the child's end.
    int exitFd() const { return reaped_ ? -1 : pidFd_; }

private:
    void Reap(int status);
    void CloseAll();

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
    ProcessResult status_;
    std::chrono::steady_clock::time_point deadline_{};
    bool hasDeadline_ = false;
};

// Starts the program, captures both streams, waits for the end.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace platform
