// Runs the built quarrin as a user would from a shell, headless, with its
// own home folder, and collects its exit code, output streams and log.
#pragma once

#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

struct QuarrinRun {
    int code;
    std::string log;
    double seconds;
    std::string err;
};

// The caller's environment with `settings` in force, each over what came
// before it: "NAME=value" replaces NAME (a child reads the first of two
// entries), a bare "NAME" removes it.
inline std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& s : settings) {
        std::erase_if(env, [&](const std::string& entry) { return nameOf(entry) == nameOf(s); });
        if (s.find('=') != std::string::npos) env.push_back(s);
    }
    return env;
}

// The log folder is the working folder's: runs that share one must not overlap.
inline QuarrinRun RunQuarrin(const QString& work, const std::vector<std::string>& args, const char* logLevel = "1") {
    QDir(work + "/log").removeRecursively();
    std::vector<std::string> argv = {(std::string(QUARRIN_BIN_DIR) + "/quarrin")};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.workingFolder = work.toStdString();
    // Its own history and settings.
    options.environment = ChildEnvironment({"QT_QPA_PLATFORM=offscreen", std::string("QAR_LOG_DEBUG=") + logLevel,
                                            "QAR_LOG_NOTIFY_EXCLUDE", "HOME=" + work.toStdString(),
                                            "XDG_CONFIG_HOME"});
    options.timeLimit = std::chrono::seconds(90);
    const auto start = std::chrono::steady_clock::now();
    const platform::ProcessResult r = platform::RunProcess(argv, options);
    QuarrinRun out{r.exited ? r.exitCode : -1, {}, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                   r.err};
    for (const QFileInfo& f : QDir(work + "/log").entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly)) out.log += file.readAll().toStdString();
    }
    return out;
}

// Makes a file immutable (or not again): renames over it fail, reads work.
// False where that cannot be done (not root, or not this file system).
inline bool SetImmutable(const std::filesystem::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}
