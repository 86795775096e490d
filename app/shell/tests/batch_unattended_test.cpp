// The built quarrin in batches that meet what a user meets: a project that
// cannot be opened, project and impact graph files that cannot be written, a
// report folder that cannot be made, leftovers of killed runs. No batch may
// wait for an answer; each ends with 255 and a line naming what failed and
// why, or cleans what a killed run left and goes on.
#include "quarrin_run.h"

#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <QLockFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct BatchEnd {
    bool ended = false;  // exited by itself within the limit
    int code = -1;
    std::string err;
};

// One start of quarrin in `work`, offscreen, killed when it outlives `limit`.
BatchEnd RunBatch(const fs::path& work, const std::vector<std::string>& args, std::chrono::seconds limit = 60s,
                  const std::vector<std::string>& moreEnvironment = {}) {
    fs::create_directories(work);
    std::vector<std::string> argv{std::string(QUARRIN_BIN_DIR) + "/quarrin"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions o;
    o.workingFolder = work.string();
    std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "QAR_LOG_DEBUG=1", "HOME=" + work.string(),
                                         "XDG_CONFIG_HOME=" + (work / "config").string()};
    environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
    o.environment = ChildEnvironment(environment);
    o.out = platform::Output::ToDiscard();
    o.err = platform::Output::ToPipe();
    o.timeLimit = limit;
    const platform::ProcessResult r = platform::RunProcess(argv, o);
    return BatchEnd{r.exited && !r.timedOut, r.exited ? r.exitCode : -1, r.err};
}

std::string Describe(const BatchEnd& r) {
    return (r.ended ? "exit " + std::to_string(r.code) : std::string("did not end")) + "\nstderr:\n" + r.err;
}

std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class BatchUnattended : public ::testing::Test {
protected:
    void SetUp() override {
        work = fs::path(QUARRIN_TEST_OUTPUT) / "batch_unattended" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(work);
        fs::create_directories(work);
        // The project keeps its object file here, where a case can take it away.
        elf = work / "sample.elf";
        fs::copy_file(std::string(QUARRIN_FIXTURES) + "/sample/sample.elf", elf);
    }
    fs::path Project() const { return work / "proj" / "P"; }
    void MakeProject(std::vector<std::string> more = {"-e"}) {
        std::vector<std::string> args{"-p", Project().string(), "-s", elf.string()};
        args.insert(args.end(), more.begin(), more.end());
        const BatchEnd made = RunBatch(work, args);
        ASSERT_EQ(made.code, 0) << Describe(made);
    }
    fs::path work;
    fs::path elf;
};

}  // namespace

// A project that cannot be opened ends every kind of batch at once with its
// message; before, -h and -g NAME -h sat in the project dialog offscreen.
TEST_F(BatchUnattended, AProjectThatCannotBeOpenedEndsEveryBatch) {
    MakeProject();
    const fs::path file = work / "a-file";
    std::ofstream(file) << "not a folder";
    const std::string options = FileBytes(Project() / "Options.xml");
    struct Case {
        const char* what;
        std::vector<std::string> project;  // the switches that name the project
        const char* told;                  // on stderr
        std::function<void()> before, after;
    };
    std::unique_ptr<QLockFile> lock;
    const Case cases[] = {
        {"open in another program",
         {"-p", Project().string()},
         "is open in",
         [&] {
             lock = std::make_unique<QLockFile>(QString::fromStdString((Project() / ".quarrin-lock").string()));
             ASSERT_TRUE(lock->tryLock(0));
         },
         [&] { lock.reset(); }},
        {"folder missing", {"-p", (work / "none").string()}, "フォルダが存在しません", {}, {}},
        {"a file in place of the folder", {"-p", file.string()}, "フォルダが存在しません", {}, {}},
        {"-s names an existing project", {"-p", Project().string(), "-s", elf.string()}, "既に同名のワークスペース", {}, {}},
        {"Options.xml damaged",
         {"-p", Project().string()},
         "Options.xml could not be read",
         [&] { std::ofstream(Project() / "Options.xml", std::ios::binary) << options.substr(0, 100); },
         [&] { std::ofstream(Project() / "Options.xml", std::ios::binary) << options; }},
        {"Options.xml a folder",
         {"-p", Project().string()},
         "/P/Options.xml is not a file: a folder holds its name",
         [&] {
             fs::remove(Project() / "Options.xml");
             fs::create_directory(Project() / "Options.xml");
         },
         [&] {
             fs::remove(Project() / "Options.xml");
             std::ofstream(Project() / "Options.xml", std::ios::binary) << options;
         }},
        {"object file missing",
         {"-p", Project().string()},
         "シンボルエントリに失敗しました",
         [&] { fs::rename(elf, work / "elf.aside"); },
         [&] { fs::rename(work / "elf.aside", elf); }},
        {"object file not an ELF",
         {"-p", Project().string()},
         "シンボルファイルが更新されています",
         [&] {
             fs::rename(elf, work / "elf.aside");
             std::ofstream(elf) << "not an object file";
         },
         [&] {
             fs::remove(elf);
             fs::rename(work / "elf.aside", elf);
         }},
    };
    const std::vector<std::vector<std::string>> batches{{"-h"}, {"-g", "main", "-h"}, {"-g", "main"}, {"-r"}, {"-e"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        for (const auto& batch : batches) {
            SCOPED_TRACE(batch.front() + (batch.size() > 1 ? " " + batch.back() : std::string()));
            std::vector<std::string> args = c.project;
            args.insert(args.end(), batch.begin(), batch.end());
            const BatchEnd run = RunBatch(work, args, 30s);
            EXPECT_TRUE(run.ended) << Describe(run);
            EXPECT_EQ(run.code, 255) << Describe(run);
            EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        }
        if (c.after) c.after();
    }
    // The project itself is unharmed: it opens.
    const BatchEnd opened = RunBatch(work, {"-p", Project().string(), "-e"});
    EXPECT_EQ(opened.code, 0) << Describe(opened);
}

// The graph views' files and the impact graph's files that cannot be written
// are each named with the system's reason, and the batch ends with 255;
// before, the run ended with 0 and only the log knew. A file in place of the
// impact graph's folder, a folder in place of its layout copy, and folders
// in place of the graph views' files.
TEST_F(BatchUnattended, GraphFilesThatCannotBeWrittenAreNamed) {
    MakeProject({"-g", "main", "-h"});
    ASSERT_TRUE(fs::is_regular_file(Project() / "main" / "checkednode_0_all"));
    ASSERT_TRUE(fs::is_regular_file(Project() / "main.cgl"));
    const std::string layout = FileBytes(Project() / "main.cgl");
    fs::remove_all(Project() / "main");
    std::ofstream(Project() / "main") << "a file where the folder goes";
    fs::remove(Project() / "main.cgl");
    fs::create_directory(Project() / "main.cgl");
    const BatchEnd impact = RunBatch(work, {"-p", Project().string(), "-g", "main", "-h"});
    EXPECT_EQ(impact.code, 255) << Describe(impact);
    for (const char* tab : {"0_all", "0_part", "3_all", "3_part"})
        EXPECT_NE(impact.err.find("project file " + (Project() / "main" / "checkednode_").string() + tab +
                                  " not saved: Not a directory"),
                  std::string::npos)
            << impact.err;
    EXPECT_NE(impact.err.find("project file " + (Project() / "main.cgl").string() + " not saved: Is a directory"),
              std::string::npos)
        << impact.err;
    fs::remove(Project() / "main");
    fs::remove(Project() / "main.cgl");

    // The impact graph's layout is replaced whole: the copy saved now is
    // the window's file, never a cut one.
    const BatchEnd again = RunBatch(work, {"-p", Project().string(), "-g", "main", "-h"});
    EXPECT_EQ(again.code, 0) << Describe(again);
    EXPECT_EQ(FileBytes(Project() / "main.cgl"), layout);
    EXPECT_EQ(fs::file_size(Project() / "main" / "checkednode_0_all"), 57u);

    // A folder in place of a pair view's file; the main graph's files, which
    // a folder in their place would only move aside, made immutable.
    struct Case {
        const char* name;
        bool folder;
        const char* cause;
    };
    const Case cases[] = {
        {"P.classgraph2-info", true, "Is a directory"},
        {"P.filegraph2-info", true, "Is a directory"},
        {"P.callgraph-layout", false, "Operation not permitted"},
        {"P.callgraph2-info", false, "Operation not permitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = Project() / c.name;
        const std::string before = FileBytes(target);
        if (c.folder) {
            fs::remove(target);
            fs::create_directory(target);
            std::ofstream(target / "keep") << "the user's";
        } else if (!SetImmutable(target, true)) {
            GTEST_SKIP() << "no immutable files here (not root, or not this file system)";
        }
        const BatchEnd run = RunBatch(work, {"-p", Project().string(), "-e"});
        if (!c.folder) SetImmutable(target, false);
        EXPECT_EQ(run.code, 255) << Describe(run);
        EXPECT_NE(run.err.find("project file " + target.string() + " not saved: " + c.cause), std::string::npos)
            << run.err;
        if (c.folder) {
            EXPECT_TRUE(fs::is_regular_file(target / "keep"));
            fs::remove_all(target);
            std::ofstream(target, std::ios::binary) << before;
        } else {
            EXPECT_EQ(FileBytes(target), before);
        }
    }
}

// A report folder that cannot be made (a file holds its name, or a file is
// where one of its parents goes) is named with the system's reason.
TEST_F(BatchUnattended, AReportFolderThatCannotBeMadeIsNamed) {
    MakeProject();
    const fs::path file = work / "a-file";
    std::ofstream(file) << "not a folder";
    const std::vector<std::pair<std::string, fs::path>> cases{
        {"-r", file / "R"}, {"-h", file / "H"}, {"-r", file}, {"-h", file}};
    for (const auto& [kind, folder] : cases) {
        SCOPED_TRACE(kind + " " + folder.string());
        const BatchEnd run = RunBatch(work, {"-p", Project().string(), kind, folder.string()}, 30s);
        EXPECT_EQ(run.code, 255) << Describe(run);
        EXPECT_NE(run.err.find("report folder " + folder.string() + " not made: Not a directory"), std::string::npos)
            << run.err;
    }
    // The project's own folders, which -r and -h alone write into ("HTML/"
    // said "File exists" over a file).
    for (const char* name : {"Report", "HTML"}) {
        SCOPED_TRACE(name);
        const fs::path folder = Project() / name;
        fs::remove_all(folder);
        std::ofstream(folder) << "not a folder";
        const BatchEnd run = RunBatch(work, {"-p", Project().string(), "-r", "-h"}, 30s);
        EXPECT_EQ(run.code, 255) << Describe(run);
        EXPECT_NE(run.err.find("report folder " + folder.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" not made: Not a directory"), std::string::npos) << run.err;
        fs::remove(folder);
    }
}

// Every list report that cannot be written fails the batch with its name
// and cause, the last of the lists to answer (Class(Source)) as well as the
// first; the old file stays as it was.
TEST_F(BatchUnattended, EveryListReportThatCannotBeWrittenFailsTheBatch) {
    MakeProject({"-r"});
    std::vector<fs::path> lists;
    for (const auto& e : fs::directory_iterator(Project() / "Report"))
        if (e.path().extension() == ".CSV") lists.push_back(e.path());
    std::sort(lists.begin(), lists.end());
    ASSERT_FALSE(lists.empty());
    EXPECT_NE(std::find(lists.begin(), lists.end(), Project() / "Report" / "Class(Source)List.CSV"), lists.end());
    for (const fs::path& list : lists) {
        SCOPED_TRACE(list.filename().string());
        const std::string before = FileBytes(list);
        if (!SetImmutable(list, true)) GTEST_SKIP() << "no immutable files here (not root, or not this file system)";
        const BatchEnd run = RunBatch(work, {"-p", Project().string(), "-r"});
        SetImmutable(list, false);
        EXPECT_EQ(run.code, 255) << Describe(run);
        EXPECT_NE(run.err.find("batch: list report " + list.string() + " not written: Operation not permitted"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(FileBytes(list), before);
    }
}

namespace {

// What a report run killed half-way leaves: a file under a report's
// temporary name, whose writer is gone.
fs::path LeaveKilledTemporary(const fs::path& folder, const std::string& name) {
    const fs::path p = folder / name;
    std::ofstream(p, std::ios::binary) << std::string(4096, 'x');
    return p;
}

}  // namespace

// The temporaries of killed report runs go with the next report run into
// that folder and with the next open of the project (the impact reports'
// folders included); a write still going on, and files of other names, stay.
TEST_F(BatchUnattended, KilledReportRunsTemporariesGo) {
    MakeProject({"-g", "main", "-h"});
    const fs::path html = Project() / "HTML";
    ASSERT_TRUE(fs::is_regular_file(html / "main" / "ReportPart.html"));
    const fs::path outside = work / "reports";
    fs::create_directories(outside);
    const std::vector<fs::path> killed{
        LeaveKilledTemporary(outside, ".Quarrin_Report_0_0.png.tmp-0123456789"),
        LeaveKilledTemporary(outside, ".ReportFull.html.tmp-abcdefghij"),
    };
    // Not the names our writes give.
    const std::vector<fs::path> others{
        LeaveKilledTemporary(outside, ".ReportFull.html.tmp-short"),
        LeaveKilledTemporary(outside, "ReportFull.html.tmp-0123456789"),
        LeaveKilledTemporary(outside, ".ReportFull.html.tmp-ABCDEFGHIJ"),
    };
    {
        // A report of another run being written into the same folder.
        platform::AtomicFile inflight(outside / "ReportFull.html");
        inflight.Write("<html>");
        const BatchEnd run = RunBatch(work, {"-p", Project().string(), "-h", outside.string()});
        EXPECT_EQ(run.code, 0) << Describe(run);
        for (const fs::path& p : killed) EXPECT_FALSE(fs::exists(p)) << p;
        for (const fs::path& p : others) EXPECT_TRUE(fs::exists(p)) << p;
        EXPECT_TRUE(fs::exists(inflight.temporary())) << "the live write's file was taken";
        EXPECT_TRUE(fs::is_regular_file(outside / "ReportFull.html"));
    }

    // The project's own report folders, two deep for an impact report.
    const std::vector<fs::path> inProject{
        LeaveKilledTemporary(html, ".Quarrin_Report_0_0.png.tmp-0123456789"),
        LeaveKilledTemporary(html / "main", ".ReportPart.html.tmp-abcdefghij"),
        LeaveKilledTemporary(Project() / "Report", ".MethodList.CSV.tmp-klmnopqrst"),
    };
    platform::AtomicFile inflight(html / "main" / "ReportPart.html");
    const BatchEnd opened = RunBatch(work, {"-p", Project().string(), "-e"});
    EXPECT_EQ(opened.code, 0) << Describe(opened);
    for (const fs::path& p : inProject) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(inflight.temporary()));
}

// The list panes' scratch files go on a worker while the windows are torn
// down at the exit; the work folder, with them in it, is gone when the
// process has ended, after a create, a reopen and a reopen's reports.
TEST_F(BatchUnattended, NoWorkFolderIsLeftBehindAfterTheExit) {
    const fs::path tmp = work / "tmp";
    fs::create_directories(tmp);
    struct Run {
        std::vector<std::string> args;
        int code;
    };
    // The failed ones end without the static destructors.
    const std::vector<Run> runs{{{"-p", Project().string(), "-s", elf.string(), "-e"}, 0},
                                {{"-p", Project().string(), "-e"}, 0},
                                {{"-p", Project().string(), "-r", "-h"}, 0},
                                {{"-p", (work / "none").string(), "-e"}, 255},
                                {{"-p", (work / "p2").string(), "-s", (work / "none.elf").string(), "-e"}, 255}};
    for (const auto& [args, code] : runs) {
        const BatchEnd run = RunBatch(work, args, 60s, {"TMPDIR=" + tmp.string()});
        ASSERT_EQ(run.code, code) << Describe(run);
        // The process's own folder is "quarrin-PID-..."; the users' shared
        // lock folder "quarrin-UID" stays.
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(tmp)) {
            const std::string name = e.path().filename().string();
            const bool own = e.path().parent_path() == tmp && name.rfind("quarrin-", 0) == 0 &&
                             name.find('-', 8) != std::string::npos;
            if (own || name.find("MemMap") != std::string::npos) left.push_back(e.path().string());
        }
        EXPECT_TRUE(left.empty()) << args.back() << ": " << left.front();
    }
}

// A create killed while it saved its symbol database leaves the project
// folder holding only the database's hidden staging folder. The next open
// or create removes it, says so, and a create then makes the project; a
// folder that holds anything else, or whose create still runs, stays.
TEST_F(BatchUnattended, AKilledCreatesStagingFolderGoes) {
    MakeProject();
    const fs::path database = Project() / "sample.elf.zp.src";
    ASSERT_TRUE(fs::is_directory(database));
    const fs::path again = work / "proj" / "Q";
    const fs::path staging = again / ".sample.elf.zp.src.save-Ab3xYz";
    auto leaveKilledCreate = [&] {
        fs::remove_all(again);
        fs::create_directories(staging);
        fs::copy(database, staging, fs::copy_options::recursive);
    };

    leaveKilledCreate();
    const BatchEnd opened = RunBatch(work, {"-p", again.string(), "-e"});
    EXPECT_EQ(opened.code, 255) << Describe(opened);
    EXPECT_NE(opened.err.find("removed " + staging.string() + ", left by a project creation that did not finish"),
              std::string::npos)
        << opened.err;
    EXPECT_FALSE(fs::exists(again));

    leaveKilledCreate();
    const BatchEnd made = RunBatch(work, {"-p", again.string(), "-s", elf.string(), "-e"});
    EXPECT_EQ(made.code, 0) << Describe(made);
    EXPECT_NE(made.err.find("removed " + staging.string()), std::string::npos) << made.err;
    EXPECT_TRUE(fs::is_regular_file(again / "Options.xml"));
    EXPECT_TRUE(fs::is_directory(again / "sample.elf.zp.src"));
    EXPECT_FALSE(fs::exists(staging));

    // The user's file beside it: nothing is removed, the name stays taken.
    leaveKilledCreate();
    std::ofstream(again / "notes.txt") << "mine";
    const BatchEnd refused = RunBatch(work, {"-p", again.string(), "-s", elf.string(), "-e"});
    EXPECT_EQ(refused.code, 255) << Describe(refused);
    EXPECT_TRUE(fs::is_directory(staging));
    EXPECT_TRUE(fs::is_regular_file(again / "notes.txt"));

    // A create still running holds the folder's lock.
    leaveKilledCreate();
    QLockFile running(QString::fromStdString((again / ".quarrin-lock").string()));
    ASSERT_TRUE(running.tryLock(0));
    const BatchEnd busy = RunBatch(work, {"-p", again.string(), "-s", elf.string(), "-e"});
    EXPECT_EQ(busy.code, 255) << Describe(busy);
    EXPECT_NE(busy.err.find("is open in"), std::string::npos) << busy.err;
    EXPECT_TRUE(fs::is_directory(staging));
    running.unlock();

    // Killed right after it made the folder: nothing in it but the lock of a
    // process that is gone. The name is free again.
    fs::remove_all(again);
    fs::create_directories(again);
    const fs::path lockFile = again / ".quarrin-lock";
    std::string lockText;
    {
        QLockFile mine(QString::fromStdString(lockFile.string()));
        ASSERT_TRUE(mine.tryLock(0));
        lockText = FileBytes(lockFile);
    }
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    std::ofstream(lockFile, std::ios::binary) << std::to_string(gone) << lockText.substr(lockText.find('\n'));
    const BatchEnd remade = RunBatch(work, {"-p", again.string(), "-s", elf.string(), "-e"});
    EXPECT_EQ(remade.code, 0) << Describe(remade);
    EXPECT_NE(remade.err.find("removed " + again.string() + ", left by a project creation that did not finish"),
              std::string::npos)
        << remade.err;
    EXPECT_TRUE(fs::is_regular_file(again / "Options.xml"));

    // Killed while it wrote the reports, before its first save: the lock,
    // the staging folder and the report folders. Without the lock (a folder
    // of the user's) the same report folders stay.
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "a lock of a process that is gone" : "no lock");
        leaveKilledCreate();
        fs::create_directories(again / "Report");
        std::ofstream(again / "Report" / "MethodList.CSV") << "Name\r\n";
        fs::create_directories(again / "HTML");
        std::ofstream(again / "HTML" / ".Quarrin_Report_0_0.png.tmp-0123456789") << "cut";
        if (killed)
            std::ofstream(lockFile, std::ios::binary) << std::to_string(gone) << lockText.substr(lockText.find('\n'));
        const BatchEnd run = RunBatch(work, {"-p", again.string(), "-s", elf.string(), "-r", "-h"});
        if (killed) {
            EXPECT_EQ(run.code, 0) << Describe(run);
            for (const fs::path& p : {staging, again / "Report", again / "HTML"})
                EXPECT_NE(run.err.find("removed " + p.string() + ", left by a project creation"), std::string::npos)
                    << run.err;
            EXPECT_TRUE(fs::is_regular_file(again / "Options.xml"));
            EXPECT_GT(fs::file_size(again / "Report" / "MethodList.CSV"), 100u);
        } else {
            EXPECT_EQ(run.code, 255) << Describe(run);
            EXPECT_TRUE(fs::is_regular_file(again / "Report" / "MethodList.CSV"));
            EXPECT_TRUE(fs::is_directory(staging));
        }
    }
}

// An impact graph asked for a name the program does not hold: the graphs of
// the names it holds are written, the missing name is said on stderr and the
// batch ends with 255; before, only the log said it and the run ended with 0.
TEST_F(BatchUnattended, AnImpactGraphOfANameNotInTheProgramIsNamed) {
    MakeProject();
    const fs::path html = work / "H";
    const BatchEnd run = RunBatch(work, {"-p", Project().string(), "-g", "no_such_fn", "-g", "main", "-h", html.string()});
    EXPECT_EQ(run.code, 255) << Describe(run);
    EXPECT_NE(run.err.find("「no_such_fn」は関数/変数 影響グラフに見つかりませんでした。"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("「main」"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_regular_file(html / "main" / "ReportPart.html"));
    EXPECT_TRUE(fs::is_regular_file(Project() / "main" / "checkednode_0_all"));
}

// The project folder removed while a report run has the project open. The
// run reads NodeRelation.dat, here a pipe, after the database: the test
// removes the folder once the run has opened the pipe, then lets it go on.
// The closing save then names the folder and writes nothing; before, it made
// the folder again with the project's files and no database, and ended with 0.
TEST_F(BatchUnattended, AProjectFolderRemovedDuringARunIsNotMadeAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> reports;  // where the run writes them
        std::string cause;
    };
    const Case cases[] = {
        {"reports outside", {"-r", (work / "R").string(), "-h", (work / "H").string()}, "No such file or directory"},
        // The reports' own folders, in the project's, make a folder of its name again.
        {"reports inside", {"-r", "-h"}, "removed and made again since the project was opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work / "proj");
        MakeProject();
        const fs::path relation = Project() / "NodeRelation.dat";
        ASSERT_EQ(fs::file_size(relation), 0u);
        fs::remove(relation);
        ASSERT_EQ(::mkfifo(relation.c_str(), 0644), 0);
        std::vector<std::string> args{"-p", Project().string()};
        args.insert(args.end(), c.reports.begin(), c.reports.end());
        BatchEnd run;
        std::thread batch([&] { run = RunBatch(work, args); });
        // A writer may open the pipe once the run has it open to read.
        int fd = -1;
        for (const auto until = std::chrono::steady_clock::now() + 60s; fd < 0 && std::chrono::steady_clock::now() < until;) {
            fd = ::open(relation.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(5ms);
        }
        if (fd >= 0) {
            fs::remove_all(Project());
            ::close(fd);  // the run reads an empty file and goes on
        } else {
            ADD_FAILURE() << "the run never opened " << relation;
        }
        batch.join();
        EXPECT_EQ(run.code, 255) << Describe(run);
        EXPECT_NE(run.err.find("save: project folder " + Project().string() + " not saved: " + c.cause), std::string::npos)
            << run.err;
        for (const char* file : {"Options.xml", "Layout", "TransPath.xml", "P.callgraph-layout", "PaneVisibleState.dat"})
            EXPECT_FALSE(fs::exists(Project() / file)) << file;
    }
}

// Folders in place of the database's type files: the open reads the symbols
// again from the object file, as for an older database, and says why.
TEST_F(BatchUnattended, FoldersInPlaceOfTheTypeFilesAreSaid) {
    for (const char* name : {"TypeOftMap", "ArrayDimInfoMap"}) {
        SCOPED_TRACE(name);
        fs::remove_all(work / "proj");
        MakeProject();
        const fs::path file = Project() / "sample.elf.zp.src" / name;
        ASSERT_TRUE(fs::is_regular_file(file));
        fs::remove(file);
        fs::create_directory(file);
        const BatchEnd run = RunBatch(work, {"-p", Project().string(), "-e"});
        EXPECT_EQ(run.code, 0) << Describe(run);
        EXPECT_NE(run.err.find("symbols: " + file.string() +
                               " is not a file (a folder holds its name): the saved symbols are read again"),
                  std::string::npos)
            << run.err;
    }
}
