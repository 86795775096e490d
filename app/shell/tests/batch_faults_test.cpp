// The built quarrin under faults a user meets: a project reopened after an
// impact report, no display, full disks, project files that cannot be
// written, runs killed half-way. Each run must end, say what went wrong and
// where, and leave the project as it was.
#include "quarrin_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string FixtureFile(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct FaultRun {
    bool exited = false;
    int code = -1;
    bool timedOut = false;
    std::string err;
    std::string log;
};

// One start of quarrin in `work` (its log and settings go there), with the
// test's settings in force over the caller's.
// `wrapper` runs before quarrin and execs it with the arguments it is given.
FaultRun RunFaulted(const fs::path& work, const std::vector<std::string>& args, std::vector<std::string> settings = {},
            std::chrono::seconds limit = 90s, const std::vector<std::string>& wrapper = {}) {
    fs::create_directories(work);
    fs::remove_all(work / "log");
    std::vector<std::string> argv = wrapper;
    argv.push_back(std::string(QUARRIN_BIN_DIR) + "/quarrin");
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> all{"QT_QPA_PLATFORM=offscreen", "QAR_LOG_DEBUG=1", "HOME=" + work.string(),
                                 "XDG_CONFIG_HOME=" + (work / "config").string()};
    all.insert(all.end(), settings.begin(), settings.end());
    platform::ProcessOptions o;
    o.workingFolder = work.string();
    o.environment = ChildEnvironment(all);
    o.out = platform::Output::ToPipe();
    o.err = platform::Output::ToPipe();
    o.timeLimit = limit;
    const platform::ProcessResult r = platform::RunProcess(argv, o);
    FaultRun out;
    out.exited = r.exited;
    out.code = r.exited ? r.exitCode : -1;
    out.timedOut = r.timedOut;
    out.err = r.err;
    if (fs::is_directory(work / "log"))
        for (const auto& e : fs::directory_iterator(work / "log")) out.log += FileText(e.path());
    return out;
}

std::string Describe(const FaultRun& r) {
    return "exit " + std::to_string(r.code) + (r.timedOut ? " (timed out)" : "") + "\nstderr:\n" + r.err;
}

class BatchFaults : public ::testing::Test {
protected:
    void SetUp() override {
        work = fs::path(QUARRIN_TEST_OUTPUT) / "batch_faults" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(work);
        fs::create_directories(work);
    }
    fs::path Project() const { return work / "proj" / "P"; }
    fs::path work;
};

}  // namespace

// The impact window a report leaves in the project is restored by the next
// open, and the open must not wait for it for ever.
TEST_F(BatchFaults, ProjectWithAnImpactWindowOpensAgain) {
    const FaultRun made = RunFaulted(work, {"-p", Project().string(), "-s", FixtureFile("sample/sample.elf"), "-g", "main", "-h"});
    ASSERT_EQ(made.code, 0) << Describe(made);
    ASSERT_TRUE(fs::exists(Project() / "P.callgraph2-info"));
    const FaultRun opened = RunFaulted(work, {"-p", Project().string(), "-e"}, {}, 60s);
    EXPECT_EQ(opened.code, 0) << Describe(opened);
    EXPECT_EQ(opened.err.find("no display came"), std::string::npos) << opened.err;
    // The restored window is among the views that said they were displayed.
    EXPECT_NE(opened.log.find("2147418113 DispCompleted"), std::string::npos);
}

// Without a display a run that shows no window goes on offscreen; the
// windowed program says it needs one and ends.
TEST_F(BatchFaults, RunsWithoutADisplay) {
    struct Case {
        const char* name;
        std::vector<std::string> display;
    };
    const Case displays[] = {
        {"none", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
        {"unreachable", {"DISPLAY=:4711", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
    };
    const std::string elf = FixtureFile("sample/sample.elf");
    for (const Case& d : displays) {
        SCOPED_TRACE(d.name);
        const fs::path at = work / d.name;
        const fs::path project = at / "proj" / "P";
        const FaultRun lists = RunFaulted(at, {"-p", project.string(), "-s", elf, "-r"}, d.display);
        EXPECT_EQ(lists.code, 0) << Describe(lists);
        EXPECT_TRUE(fs::exists(project / "Report" / "MethodList.CSV"));
        const FaultRun opened = RunFaulted(at, {"-p", project.string(), "-e"}, d.display);
        EXPECT_EQ(opened.code, 0) << Describe(opened);
        const FaultRun window = RunFaulted(at, {"-p", project.string()}, d.display, 30s);
        EXPECT_TRUE(window.exited) << Describe(window);
        EXPECT_EQ(window.code, 255) << Describe(window);
        EXPECT_NE(window.err.find("needs a display"), std::string::npos) << window.err;
    }
}

namespace {

// A small file system of its own that fills up: a tmpfs, which needs root.
class FullDisk {
public:
    FullDisk(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at_);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~FullDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const fs::path& Path() const { return at_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// The files of a folder whose names start with '.' and hold ".tmp-": what an
// unfinished write leaves.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 1 && n[0] == '.' && n.find(".tmp-") != std::string::npos) out.push_back(e.path().string());
    }
    return out;
}

}  // namespace

// A report that meets a full disk ends the run with 255, the file and the
// system's reason, and leaves nothing cut under a report's name.
TEST_F(BatchFaults, ReportsIntoAFullDiskEndWithTheCause) {
    const std::string elf = FixtureFile("firmware/firmware.elf");
    const FaultRun made = RunFaulted(work, {"-p", Project().string(), "-s", elf, "-e"});
    ASSERT_EQ(made.code, 0) << Describe(made);
    FullDisk disk(work / "full", "16k");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs here (not root)";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* names;  // a file the run must name
    };
    const Case cases[] = {
        {"lists", {"-r", (disk.Path() / "R").string()}, "MethodList.CSV"},
        {"call graph", {"-h", (disk.Path() / "H").string()}, "ReportFull.html"},
        {"impact graph", {"-g", "main", "-h", (disk.Path() / "G").string()}, ".html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"-p", Project().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const FaultRun run = RunFaulted(work, args, {}, 60s);
        EXPECT_TRUE(run.exited && !run.timedOut) << Describe(run);
        EXPECT_EQ(run.code, 255) << Describe(run);
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
        EXPECT_NE(run.log.find("No space left on device"), std::string::npos);
        // What is under a report's name is whole: no empty or cut page, list or picture.
        const fs::path folder = disk.Path() / fs::path(c.args.back()).filename();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name[0] == '.' || !e.is_regular_file()) continue;
            const std::string bytes = FileText(e.path());
            EXPECT_FALSE(bytes.empty()) << name;
            if (e.path().extension() == ".png") EXPECT_NE(bytes.find("IEND"), std::string::npos) << name << " is cut";
            if (e.path().extension() == ".html") EXPECT_NE(bytes.find("</html>"), std::string::npos) << name << " is cut";
        }
        for (const std::string& left : Temporaries(folder)) ADD_FAILURE() << left << " left behind";
        fs::remove_all(folder);
    }
}

// A project file that cannot be written fails the save with its name and
// the reason; the other files are saved and the file stays as it was.
TEST_F(BatchFaults, AProjectFileThatCannotBeWrittenIsNamed) {
    const std::string elf = FixtureFile("sample/sample.elf");
    const FaultRun made = RunFaulted(work, {"-p", Project().string(), "-s", elf, "-e"});
    ASSERT_EQ(made.code, 0) << Describe(made);
    struct Case {
        const char* file;
        bool folder;  // a folder in its place; otherwise the file made immutable
        const char* cause;
    };
    const Case cases[] = {
        {"NodeRelation.dat", true, "Is a directory"},
        {"Layout", true, "Is a directory"},
        {"PaneVisibleState.dat", true, "Is a directory"},
        {"NodeRelation.dat", false, "Operation not permitted"},
        {"TransPath.xml", false, "Operation not permitted"},
        {"Options.xml", false, "Operation not permitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.folder ? " (a folder)" : " (immutable)"));
        const fs::path target = Project() / c.file;
        const std::string before = FileText(target);
        if (c.folder) {
            fs::remove(target);
            fs::create_directory(target);
        } else if (!SetImmutable(target, true)) {
            GTEST_SKIP() << "no immutable files here (not root, or not this file system)";
        }
        // The save goes on past the file: the layout after it is written anew.
        const auto layoutTime = fs::last_write_time(Project() / "P.callgraph-layout");
        const FaultRun run = RunFaulted(work, {"-p", Project().string(), "-e"});
        if (!c.folder) SetImmutable(target, false);
        EXPECT_EQ(run.code, 255) << Describe(run);
        const std::string line = std::string("project file ") + target.string() + " not saved: " + c.cause;
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        EXPECT_NE(run.log.find(line), std::string::npos);
        EXPECT_GE(fs::last_write_time(Project() / "P.callgraph-layout"), layoutTime);
        if (c.folder) {
            fs::remove(target);
            std::ofstream(target, std::ios::binary) << before;
        } else {
            EXPECT_EQ(FileText(target), before);
        }
        EXPECT_TRUE(Temporaries(Project()).empty());
    }
    // A save killed after its temporary file was made leaves it; the next
    // open removes it.
    const fs::path left = Project() / ".Options.xml.tmp-0123456789";
    std::ofstream(left) << "<cut";
    const FaultRun opened = RunFaulted(work, {"-p", Project().string(), "-e"});
    EXPECT_EQ(opened.code, 0) << Describe(opened);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(Temporaries(Project()).empty());
}

// A function reached through 2^30 caller paths (gcc's call graph of the
// fixture: 30 levels of two functions, each calling both of the next): the
// batch answers what it is asked at once and says so, lists a bounded number
// of paths, says it stopped, and writes the report of what it found.
TEST_F(BatchFaults, ImpactReportOfAMuchCalledFunctionEnds) {
    const std::string ci = FileText(FixtureFile("paths/paths.truth/paths.ci"));
    const std::regex edge(R"re(edge: \{ sourcename: "([ab])(\d+)" targetname: "(\w+)")re");
    int edges = 0;
    for (std::sregex_iterator it(ci.begin(), ci.end(), edge), end; it != end; ++it) ++edges;
    ASSERT_EQ(edges, 120) << "each of the 60 level functions calls two";
    const FaultRun run =
        RunFaulted(work, {"-p", Project().string(), "-s", FixtureFile("paths/paths.elf"), "-g", "count", "-h"}, {}, 120s);
    EXPECT_EQ(run.code, 0) << Describe(run);
    const std::string line = "caller paths of count: the search stopped after 100000 of them";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_NE(run.log.find(line), std::string::npos);
    const std::string page = FileText(Project() / "HTML" / "count" / "ReportPart.html");
    EXPECT_NE(page.find("</html>"), std::string::npos);
    std::size_t rows = 0;
    for (std::size_t at = page.find("<tr"); at != std::string::npos; at = page.find("<tr", at + 1)) ++rows;
    EXPECT_GE(rows, 100000u);

    // A question in a batch: a project opened from another folder than it
    // was saved in asks whether to go on.
    const fs::path moved = work / "moved" / "P";
    fs::create_directories(moved.parent_path());
    fs::copy(Project(), moved, fs::copy_options::recursive);
    const FaultRun opened = RunFaulted(work, {"-p", moved.string(), "-e"});
    EXPECT_EQ(opened.code, 0) << Describe(opened);
    const std::string answer = "(nobody to ask: the default answer Yes is taken)";
    EXPECT_NE(opened.err.find(answer), std::string::npos) << opened.err;
    EXPECT_NE(opened.log.find("nobody to ask: the default answer Yes is taken"), std::string::npos);
}

// A full disk while a project is made says so, naming the file the symbol
// database could not write, in place of the library's internal error; at
// close it names the project file, and the files already there stay whole.
TEST_F(BatchFaults, AFullDiskSaysNoSpace) {
    const std::string elf = FixtureFile("firmware/firmware.elf");
    for (const char* size : {"64k", "200k", "800k"}) {
        SCOPED_TRACE(size);
        FullDisk disk(work / "full", size);
        if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs here (not root)";
        const FaultRun run = RunFaulted(work, {"-p", (disk.Path() / "N").string(), "-s", elf, "-e"});
        EXPECT_EQ(run.code, 255) << Describe(run);
        EXPECT_NE(run.err.find("No space left on device: " + (disk.Path() / "N").string()), std::string::npos) << run.err;
        for (const char* wrong : {"内部エラー", "StringPool保存エラー"}) EXPECT_EQ(run.err.find(wrong), std::string::npos) << run.err;
        EXPECT_NE(run.log.find("No space left on device (errno 28)"), std::string::npos);
    }
    // At close: the project is there, the disk fills before it is saved.
    FullDisk disk(work / "full", "8m");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs here (not root)";
    const fs::path project = disk.Path() / "P";
    const FaultRun made = RunFaulted(work, {"-p", project.string(), "-s", FixtureFile("sample/sample.elf"), "-e"});
    ASSERT_EQ(made.code, 0) << Describe(made);
    const std::string options = FileText(project / "Options.xml");
    {
        std::ofstream filler(disk.Path() / "filler", std::ios::binary);
        const std::string block(1 << 16, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    const FaultRun closed = RunFaulted(work, {"-p", project.string(), "-e"});
    EXPECT_EQ(closed.code, 255) << Describe(closed);
    EXPECT_NE(closed.err.find("not saved: No space left on device"), std::string::npos) << closed.err;
    EXPECT_EQ(FileText(project / "Options.xml"), options);
    EXPECT_TRUE(Temporaries(project).empty());
}

namespace {

// The sizes of the files under `top`, by their paths in it.
std::map<std::string, std::uintmax_t> FileSizes(const fs::path& top) {
    std::map<std::string, std::uintmax_t> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(top, ec))
        if (e.is_regular_file(ec)) out[fs::relative(e.path(), top).string()] = e.file_size(ec);
    return out;
}

// Writes into `file` until its file system takes not one byte more. True
// when it holds none then.
bool FillUp(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(1 << 16, 'x');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) == ssize_t(size)) {
        }
    ::fsync(fd);
    ::close(fd);
    struct statvfs v {};
    return ::statvfs(file.parent_path().c_str(), &v) == 0 && v.f_bavail == 0;
}

}  // namespace

// A reopen whose reports and saves cannot write a byte more: the disk is
// full (a tmpfs filled to its last byte; root only), or every file is held
// to a size (RLIMIT_FSIZE through prlimit with SIGXFSZ ignored, so a write
// past it fails with EFBIG; anywhere). Small limits fail the lists, whose
// rows live in mapped scratch files (before, a list cut to nothing was
// written and the run ended with 0). The run ends with 255 and names the
// file and the cause; every file of the project is still there at its size
// (the reopen writes the same reports again), and nothing half-written
// stays under any name.
TEST_F(BatchFaults, ReportsAndSavesThatCannotWriteLeaveEveryFileWhole) {
    const std::string elf = FixtureFile("firmware/firmware.elf");
    const bool prlimit = fs::exists("/usr/bin/prlimit");
    auto limited = [](const char* bytes) {
        return std::vector<std::string>{"/bin/sh", "-c",
                                        std::string("trap '' XFSZ; exec /usr/bin/prlimit --fsize=") + bytes + " -- \"$@\"",
                                        "sh"};
    };
    struct Case {
        const char* what;
        bool fullDisk;
        const char* fileSizeLimit;
        const char* said;  // on stderr, after the file's name
    };
    const Case cases[] = {
        {"full disk", true, nullptr, " not written: No space left on device"},
        {"pictures past the size limit", false, "32768", " not written: File too large"},
        {"list rows past the size limit", false, "8192", "List.CSV not written: Cannot allocate memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FullDisk> disk;
        fs::path at = work / "limited";
        if (c.fullDisk) {
            disk = std::make_unique<FullDisk>(work / "full", "16m");
            if (!disk->Mounted()) {
                std::cout << "[  SKIPPED ] " << c.what << ": no tmpfs here (not root)\n";
                continue;
            }
            at = disk->Path();
        } else if (!prlimit) {
            std::cout << "[  SKIPPED ] " << c.what << ": no prlimit here\n";
            continue;
        }
        const fs::path project = at / "fw";
        fs::remove_all(project);
        const FaultRun made = RunFaulted(work, {"-p", project.string(), "-s", elf, "-r", "-h"});
        ASSERT_EQ(made.code, 0) << Describe(made);
        // The first reopen writes the window layout of an opened project; from then on a reopen writes the same.
        const FaultRun settled = RunFaulted(work, {"-p", project.string(), "-r", "-h"});
        ASSERT_EQ(settled.code, 0) << Describe(settled);
        const auto before = FileSizes(project);
        if (c.fullDisk) ASSERT_TRUE(FillUp(at / "filler"));
        const FaultRun run = RunFaulted(work, {"-p", project.string(), "-r", "-h"}, {}, 60s,
                                        c.fileSizeLimit ? limited(c.fileSizeLimit) : std::vector<std::string>{});
        EXPECT_TRUE(run.exited && !run.timedOut) << Describe(run);
        EXPECT_EQ(run.code, 255) << Describe(run);
        const std::regex named(std::regex_replace(project.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                               "/[^\n]*" + c.said);
        EXPECT_TRUE(std::regex_search(run.err, named)) << run.err;
        EXPECT_EQ(FileSizes(project), before) << "a file of the project was cut, emptied, left or taken away";
    }
}

