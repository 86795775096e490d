// A quarrin killed by a signal while vq lays out its call graph leaves the
// exchange's events, mutex and shared memory in /dev/shm (nothing of its
// own can remove them); the next start of quarrin, or of vq, does.
#include "platform/process.h"
#include "app/tests/support/vq_child.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The names in /dev/shm of the objects the process made (the creator's pid
// is part of each name).
std::vector<std::string> ObjectsOf(pid_t pid) {
    const std::string prefix = "quarrin." + std::to_string(getuid()) + "." + std::to_string(pid) + ".";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("/dev/shm")) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0) names.push_back(n.substr(prefix.size()));
    }
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& start) {
    for (const std::string& n : names)
        if (n.rfind(start, 0) == 0) return true;
    return false;
}

template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

platform::ProcessOptions Options(const fs::path& work) {
    platform::ProcessOptions o;
    o.workingFolder = work.string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.emplace_back("HOME=" + work.string());
    env.emplace_back("XDG_CONFIG_HOME=" + (work / "config").string());
    o.environment = env;
    o.out = platform::Output::ToDiscard();
    o.err = platform::Output::ToDiscard();
    o.timeLimit = std::chrono::seconds(120);
    return o;
}

}  // namespace

TEST(KilledRun, ExchangeObjectsGoAtTheNextStart) {
    const std::string bin = QUARRIN_BIN_DIR;
    const std::string elf = std::string(QUARRIN_FIXTURES) + "/firmware/firmware.elf";
    char tmpl[] = "/tmp/quarrin_killed_runXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path work = tmpl;
    struct Next {
        const char* what;
        std::vector<std::string> argv;
    };
    // A batch that opens a project, and vq started on its own (it ends at
    // once: its id is no thread of its parent's).
    const Next nexts[] = {
        {"quarrin", {bin + "/quarrin", "-p", (work / "again" / "fw").string(), "-s", elf, "-e"}},
        {"vq", {bin + "/vq", "1"}},
    };
    int run = 0, removedByOthers = 0;
    for (const Next& next : nexts) {
        SCOPED_TRACE(next.what);
        // The batch's call graph report is laid out by vq.
        const fs::path project = work / ("killed" + std::to_string(run++)) / "fw";
        platform::Process quarrin =
            platform::Process::Start({bin + "/quarrin", "-p", project.string(), "-s", elf, "-r", "-h"}, Options(work));
        const pid_t pid = quarrin.pid();
        pid_t vq = 0;
        // In flight: vq runs and the request memory is there.
        const bool midExchange = WaitFor(
            [&] {
                if (!quarrin.Wait(0ms) && Has(ObjectsOf(pid), "shm.ZEP_VQ_SHARE_MEMORY_ZEP_VQ")) vq = VqChildOf(pid);
                return vq != 0 || !quarrin.running();
            },
            90s);
        ASSERT_TRUE(midExchange && vq != 0) << "no layout exchange seen";
        const std::vector<std::string> inFlight = ObjectsOf(pid);
        for (const char* kind : {"ev.", "mx.", "shm.ZEP_VQ_SHARE_MEMORY_ZEP_VQ", "shm.ZEP_VQ_SHARE_MEMORY_VQ_ZEP"})
            ASSERT_TRUE(Has(inFlight, kind)) << kind << " not among the exchange's objects";
        quarrin.Kill(SIGKILL);
        platform::ProcessResult end;
        ASSERT_TRUE(quarrin.Wait(10s, &end));
        EXPECT_FALSE(end.exited);
        // vq follows its parent; what they shared stays behind, unless a
        // program of this user started meanwhile (tests side by side).
        EXPECT_TRUE(WaitFor([&] { return ::kill(vq, 0) != 0 || VqChildOf(pid) == 0; }, 10s));
        if (ObjectsOf(pid).empty()) {
            ++removedByOthers;
            continue;
        }
        platform::RunProcess(next.argv, Options(work));
        EXPECT_EQ(ObjectsOf(pid), std::vector<std::string>{}) << "left after the next start of " << next.what;
    }
    fs::remove_all(work);
    if (removedByOthers == int(std::size(nexts))) GTEST_SKIP() << "other starts removed the killed runs' objects first";
}
