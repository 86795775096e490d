// Two programs on one project folder, through the built quarrin: the second
// is refused while the first has the project open, and nothing of the
// project changes; a lock left by a killed program is taken over.
#include "quarrin_run.h"

#include "platform/process.h"
#include "project/project_lock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::map<QString, QByteArray> Files(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile f(folder + "/" + name);
        files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<folder>");
    }
    return files;
}

TEST(ProjectLock, ASecondProgramIsRefusedUntilTheFirstIsGone) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath("p");
    const QString lock = project + "/.quarrin-lock";
    const std::string elf = std::string(QUARRIN_FIXTURES) + "/sample/sample.elf";
    const QuarrinRun created = RunQuarrin(work.path(), {"-p", project.toStdString(), "-s", elf, "-e"});
    ASSERT_EQ(created.code, 0) << created.err << created.log;
    EXPECT_FALSE(QFileInfo::exists(lock)) << "a batch that ended left its lock";

    // The user keeps the project open in the window.
    platform::ProcessOptions o;
    o.workingFolder = work.path().toStdString();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.emplace_back("HOME=" + work.path().toStdString());
    o.environment = env;
    o.out = platform::Output::ToDiscard();
    o.err = platform::Output::ToDiscard();
    o.timeLimit = 120s;
    platform::Process first = platform::Process::Start({std::string(QUARRIN_BIN_DIR) + "/quarrin", "-p", project.toStdString()}, o);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!QFileInfo::exists(lock) && first.running() && !first.Wait(0ms) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(QFileInfo::exists(lock)) << "the window took no lock";
    std::this_thread::sleep_for(2s);  // well into its open
    const std::map<QString, QByteArray> before = Files(project);

    const QuarrinRun second = RunQuarrin(work.path(), {"-p", project.toStdString(), "-e"});
    EXPECT_EQ(second.code, 255);
    const std::string told = "is open in quarrin (process " + std::to_string(first.pid());
    EXPECT_NE(second.err.find(told), std::string::npos) << second.err;
    EXPECT_NE(second.log.find(told), std::string::npos) << second.log;
    EXPECT_EQ(second.log.find("could not be read"), std::string::npos) << second.log;
    std::map<QString, QByteArray> after = Files(project);
    EXPECT_TRUE(after == before) << "the refused program changed the project";

    // Killed, the window leaves its lock behind; the next program takes it.
    first.Kill(SIGKILL);
    ASSERT_TRUE(first.Wait(10s));
    ASSERT_TRUE(QFileInfo::exists(lock));
    const QuarrinRun third = RunQuarrin(work.path(), {"-p", project.toStdString(), "-e"});
    EXPECT_EQ(third.code, 0) << third.err << third.log;
    EXPECT_EQ(third.err.find("is open in"), std::string::npos) << third.err;
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// The lock this program writes itself is read by Qt's lock file, which
// names the holder and decides staleness for every other program.
TEST(ProjectLock, ALockIsWrittenAsQtsLockFileWritesIt) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QByteArray qtBytes;
    {
        QLockFile oracle(work.filePath("qt.lock"));
        ASSERT_TRUE(oracle.tryLock(0));
        qtBytes = bytesOf(work.filePath("qt.lock"));
    }
    const QString project = work.filePath("p");
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(LockProjectFolder(project, nullptr));
    const QString lock = project + "/.quarrin-lock";
    EXPECT_EQ(bytesOf(lock), qtBytes);
    QLockFile probe(lock);
    probe.setStaleLockTime(std::chrono::hours(24 * 365 * 10));
    EXPECT_FALSE(probe.tryLock(0)) << "a live holder's lock was taken";
    EXPECT_EQ(probe.error(), QLockFile::LockFailedError);
    qint64 pid = 0;
    QString host, application;
    ASSERT_TRUE(probe.getLockInfo(&pid, &host, &application));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    EXPECT_EQ(application, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    UnlockProjectFolder();
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_TRUE(probe.tryLock(0));
}

// Two creates of one new project started together: the one that makes the
// folder first holds it from the start, the other is refused, and the
// project made is whole. Which refusal depends on when the other looked:
// before the folder was made it meets the lock, as a second program on an
// open project does (naming the holder once the holder has written its
// lines into the lock); after, it meets the folder, as any create onto an
// existing project does.
TEST(ProjectLock, TwoCreatesOfOneProjectAtOnce) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string project = work.filePath("p").toStdString();
    const std::string elf = std::string(QUARRIN_FIXTURES) + "/firmware/firmware.elf";
    struct Run {
        std::string folder;
        platform::Process process;
        platform::ProcessResult result;
        std::string err;
    };
    std::vector<Run> runs(2);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        r.folder = work.filePath(QString("run%1").arg(i)).toStdString();
        QDir().mkpath(QString::fromStdString(r.folder));
        platform::ProcessOptions o;
        o.workingFolder = r.folder;
        o.environment = ChildEnvironment({"QT_QPA_PLATFORM=offscreen", "QAR_LOG_DEBUG", "HOME=" + r.folder, "XDG_CONFIG_HOME"});
        o.out = platform::Output::ToDiscard();
        o.err = platform::Output::ToFile(r.folder + "/stderr");
        o.timeLimit = 120s;
        r.process = platform::Process::Start({std::string(QUARRIN_BIN_DIR) + "/quarrin", "-p", project, "-s", elf, "-r", "-h"}, o);
    }
    for (Run& r : runs) {
        ASSERT_TRUE(r.process.Wait(-1ms, &r.result));
        std::ifstream in(r.folder + "/stderr");
        std::ostringstream text;
        text << in.rdbuf();
        r.err = text.str();
    }
    const bool firstWon = runs[0].result.exitCode == 0;
    const Run& made = runs[firstWon ? 0 : 1];
    const Run& refused = runs[firstWon ? 1 : 0];
    EXPECT_TRUE(made.result.Succeeded()) << made.err;
    EXPECT_EQ(made.err.find("に失敗しました"), std::string::npos) << made.err;
    EXPECT_EQ(made.err.find("内部エラー"), std::string::npos) << made.err;
    ASSERT_TRUE(refused.result.exited);
    EXPECT_EQ(refused.result.exitCode, 255) << refused.err;
    const std::string open = "The project " + project + " is open in ";
    const std::string refusals[] = {open + "quarrin (process " + std::to_string(made.process.pid()) + " on ",
                                    open + "another program.", "既に同名のワークスペースが存在しています"};
    EXPECT_TRUE(std::any_of(std::begin(refusals), std::end(refusals),
                            [&](const std::string& text) { return refused.err.find(text) != std::string::npos; }))
        << refused.err;

    // Whole: the database and the reports are there, nothing half-saved is
    // left, and it opens again as it is.
    const QString folder = QString::fromStdString(project);
    for (const char* file : {"Options.xml", "firmware.elf.zp.src/EntryToken", "firmware.elf.zp.src/SymNodeMap",
                             "Report/MethodList.CSV", "HTML/ReportFull.html"})
        EXPECT_TRUE(QFileInfo(folder + "/" + file).isFile()) << file;
    const QStringList hidden = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : hidden) EXPECT_FALSE(name.startsWith('.')) << name.toStdString() << " left";
    const QuarrinRun reopened = RunQuarrin(work.path(), {"-p", project, "-e"});
    EXPECT_EQ(reopened.code, 0) << reopened.err;
    EXPECT_EQ(reopened.err.find("もう一度"), std::string::npos) << reopened.err;
}

}  // namespace
