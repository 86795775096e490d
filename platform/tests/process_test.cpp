/*
 * Runs a small helper program as a real child and checks what comes back: its output, how it
 * ended, and the arguments, folder and environment it was given. The helper's first argument picks
 * its behaviour, so a test is mostly a mode plus a set of options. RunProcess covers start to end
 * in one call and returns a result, while one test goes through Process::Start, Wait and Kill step
 * by step. A program that cannot be started is expected as a ProcessError, not as a result with a
 * bad status.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/temp.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

const std::string kChild = std::string(::quarrin_test_paths::BuildDir()) + "/test-helpers/proc_child";

// A file that cannot be opened reads as empty text, so a missing output file shows up as a failed
// comparison.
std::string ReadProcessFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Process, StreamsApartAndExitStatus) {
    ProcessResult r = RunProcess({kChild, "streams"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);
    // Ending by itself is not enough: a status other than 0, here 3, does not count as success.
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.out, "to stdout\n");
    EXPECT_EQ(r.err, "to stderr\n");
}

TEST(Process, StreamsToFiles) {
    TempFolder t;
    ProcessOptions o;
    o.out = Output::ToFile((t.path() / "out.txt").string());
    o.err = Output::ToFile((t.path() / "err.txt").string());
    ProcessResult r = RunProcess({kChild, "streams"}, o);
    EXPECT_EQ(r.exitCode, 3);
    // Output sent to a file is not collected in the result as well.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadProcessFile(t.path() / "out.txt"), "to stdout\n");
    EXPECT_EQ(ReadProcessFile(t.path() / "err.txt"), "to stderr\n");
}

// Both pipes fill up while the child alternates: reading only one would hang.
TEST(Process, MoreThanAPipeHoldsOnBothStreams) {
    // Each stream carries 1 << 20 = 1,048,576 bytes, sixteen times the 65,536 a Linux pipe holds
    // by default.
    ProcessResult r = RunProcess({kChild, "big"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string(1 << 20, 'o'));
    EXPECT_EQ(r.err, std::string(1 << 20, 'e'));
}

TEST(Process, HostileArgumentsArriveByteForByte) {
    // A shell on the way would split, expand or run these, and the empty one at the end would be
    // easy to lose.
    const std::vector<std::string> args = {
        "two words",  "\"double\" and 'single'", "-leading", "--rm", ";rm -rf x", "$(touch pwned)", "`id`",
        "a|b&c>d<e",  "*.c ?",                   "日本語のテキスト", "back\\slash", "tab\there\nnewline", "",
    };
    std::vector<std::string> argv = {kChild, "args"};
    argv.insert(argv.end(), args.begin(), args.end());
    TempFolder t;
    ProcessOptions o;
    // If "$(touch pwned)" were ever run, the file would appear in this folder, where the last
    // check looks for it.
    o.workingFolder = t.path().string();
    ProcessResult r = RunProcess(argv, o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    // The child ends each argument with a zero byte, the one byte an argument cannot contain.
    // Newlines inside an argument therefore stay unambiguous, and the empty argument still shows
    // as one extra zero byte.
    for (const auto& a : args) expected += a + '\0';
    EXPECT_EQ(r.out, expected);
    EXPECT_FALSE(fs::exists(t.path() / "pwned"));
}

TEST(Process, WorkingFolderAndEnvironment) {
    TempFolder t;
    ProcessOptions o;
    o.workingFolder = t.path().string();
    // The temporary folder may lie behind a symbolic link, while the child reports the resolved
    // path.
    EXPECT_EQ(RunProcess({kChild, "cwd"}, o).out, fs::canonical(t.path()).string());

    ProcessOptions e;
    // A given environment replaces the inherited one instead of adding to it, which is why HOME is
    // unset in the child.
    e.environment = std::vector<std::string>{"QUARRIN_PROBE=yes 1"};
    EXPECT_EQ(RunProcess({kChild, "env", "QUARRIN_PROBE"}, e).out, "yes 1");
    EXPECT_EQ(RunProcess({kChild, "env", "HOME"}, e).out, "(unset)");
}

TEST(Process, SignalIsReported) {
    ProcessResult r = RunProcess({kChild, "signal"});
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_FALSE(r.timedOut);
}

TEST(Process, TimeLimitKillsAndSaysSo) {
    ProcessOptions o;
    o.timeLimit = std::chrono::milliseconds(100);
    ProcessResult r = RunProcess({kChild, "sleep"}, o);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    // SIGKILL cannot be caught, so the limit holds for any child; timedOut is what tells this end
    // from a kill by someone else.
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_FALSE(r.Succeeded());
}

TEST(Process, WaitWithoutPipes) {
    ProcessOptions o;
    o.out = Output::ToDiscard();
    o.err = Output::ToDiscard();
    Process p = Process::Start({kChild, "sleep"}, o);
    // A wait of 0 ms only looks: the child still sleeps, so the answer is false and the process
    // can be used further.
    EXPECT_FALSE(p.Wait(std::chrono::milliseconds(0)));
    p.Kill(SIGTERM);
    ProcessResult r;
    // This wait has to last until the signal has taken effect, and it fills in the result that the
    // next line reads.
    EXPECT_TRUE(p.Wait(std::chrono::milliseconds(-1), &r));
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_FALSE(p.running());
}

TEST(Process, ProgramsThatCannotStartAreClearErrors) {
    TempFolder t;
    {
        // The stream creates the file without execute permission, so the start fails with EACCES
        // although the file exists.
        std::ofstream(t.path() / "not-executable") << "#!/bin/sh\n";
    }
    struct Case {
        std::vector<std::string> argv;
        std::string workingFolder;
        int error;
    };
    // In the fourth case the program itself exists, so its ENOENT comes from the working folder.
    // An empty argument list is refused with EINVAL.
    const Case cases[] = {
        {{"/nonexistent/quarrin-no-such-program"}, "", ENOENT},
        {{"quarrin-no-such-program-on-path"}, "", ENOENT},
        {{(t.path() / "not-executable").string()}, "", EACCES},
        {{kChild, "cwd"}, "/nonexistent/folder", ENOENT},
        {{}, "", EINVAL},
    };
    for (const Case& c : cases) {
        ProcessOptions o;
        o.workingFolder = c.workingFolder;
        try {
            RunProcess(c.argv, o);
            // Without this a start that threw nothing would pass unnoticed.
            ADD_FAILURE() << "started " << (c.argv.empty() ? "nothing" : c.argv[0]);
        } catch (const ProcessError& e) {
            EXPECT_EQ(e.error(), c.error) << e.what();
            if (!c.argv.empty()) {
                // The message has to name the program even when the working folder was the cause.
                EXPECT_NE(std::string(e.what()).find(c.argv[0]), std::string::npos) << e.what();
            }
        }
    }
}
