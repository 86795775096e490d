// Runs the built quarrin as a user would from a shell, headless, with its
// own home folder, and collects its exit code, output streams and log.
#pragma once

#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

struct QuarrinRun {
    int code;
    std::string log;
    double seconds;
    std::string err;
};

// The log folder is the working folder's: runs that share one must not overlap.
inline QuarrinRun RunQuarrin(const QString& work, const std::vector<std::string>& args, const char* logLevel = "1") {
    QDir(work + "/log").removeRecursively();
    std::vector<std::string> argv = {(std::string(QUARRIN_BIN_DIR) + "/quarrin")};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.workingFolder = work.toStdString();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "QAR_LOG", 7) != 0 &&
            std::strncmp(*e, "HOME=", 5) != 0)
            env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(std::string("QAR_LOG_DEBUG=") + logLevel);
    env.push_back("HOME=" + work.toStdString());  // its own history and settings
    options.environment = env;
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
