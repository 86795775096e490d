// The built quarrin under faults a user meets: a project reopened after an
// impact report, no display, full disks, project files that cannot be
// written, runs killed half-way. Each run must end, say what went wrong and
// where, and leave the project as it was.
#include "quarrin_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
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
FaultRun RunFaulted(const fs::path& work, const std::vector<std::string>& args, std::vector<std::string> settings = {},
            std::chrono::seconds limit = 90s) {
    fs::create_directories(work);
    fs::remove_all(work / "log");
    std::vector<std::string> argv{std::string(QUARRIN_BIN_DIR) + "/quarrin"};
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
