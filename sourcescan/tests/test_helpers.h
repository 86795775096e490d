#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "debug_stream.h"
#include "my_errors.h"

extern char** environ;

namespace sstest {

inline std::string Fixture(const std::string& name)
{
    return std::string(QUARRIN_TEST_DATA) + "/fixtures/" + name;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/sstest-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = m_path + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Catches what the code writes to standard output and standard error: the
// two descriptors point at temporary files while the object lives.
class CaptureStreams {
public:
    CaptureStreams() : m_out(1), m_err(2) {}
    std::string Out() const { return m_out.Text(); }
    std::string Err() const { return m_err.Text(); }

private:
    class Redirect {
    public:
        explicit Redirect(int fd) : m_fd(fd)
        {
            std::cout.flush();
            std::cerr.flush();
            m_file = std::tmpfile();
            m_saved = ::dup(fd);
            ::dup2(::fileno(m_file), fd);
        }
        ~Redirect()
        {
            std::cout.flush();
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
            std::fclose(m_file);
        }
        std::string Text() const
        {
            std::cout.flush();
            std::string text;
            char chunk[4096];
            for (off_t at = 0;;) {
                const ssize_t n = ::pread(::fileno(m_file), chunk, sizeof chunk, at);
                if (n <= 0)
                    return text;
                text.append(chunk, static_cast<std::size_t>(n));
                at += n;
            }
        }
        Redirect(const Redirect&) = delete;
        Redirect& operator=(const Redirect&) = delete;

    private:
        int m_fd;
        int m_saved;
        std::FILE* m_file;
    };

    Redirect m_out;
    Redirect m_err;
};

// Puts the process-wide state back as static initialisation left it.
inline void ResetGlobals(const std::string& programName = "SourceScan")
{
    g_debugStream.SetEnable(false);
    g_debugStream.SetLineEnable(false);
    g_debugLevel = 0;
    g_lastErrorNo = 0;
    g_myErrors.m_programName = programName;
}

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs the built program with this argv (argv[0] included), stdout and stderr apart.
inline RunResult RunSourceScan(const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& env = {})
{
    TempDir dir;
    const std::string outPath = dir.path() + "/out";
    const std::string errPath = dir.path() + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QAR_SOURCESCAN_KANJI=", 0) != 0)
            envText.emplace_back(*e);
    for (const auto& [k, v] : env)
        envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& s : envText)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    const std::string program = std::string(QUARRIN_BIN_DIR) + "/sourcescan";
    pid_t pid = 0;
    RunResult r;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data()) == 0) {
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        if (WIFEXITED(wstatus))
            r.status = WEXITSTATUS(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    return r;
}

}  // namespace sstest
