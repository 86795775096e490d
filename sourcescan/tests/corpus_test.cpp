// Functions found over a real C corpus, with universal-ctags as the oracle.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_helpers.h"
#include "tests/support/outside_programs.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program (no shell) with stdout to a file; the exit status.
int RunProgram(const std::vector<std::string>& argv, const std::string& outPath)
{
    // The file actions run in the child before the program starts. O_TRUNC matters because the
    // caller passes the same output path for each source: without it, the tail of a longer earlier
    // result would stay behind a shorter one and be read as records.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp wants mutable, null-terminated char pointers, so the arguments are copied
    // first. The copy must not grow or change after its pointers are taken, or they would dangle.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);
    pid_t pid = 0;
    // Stays -1 when the spawn fails or the child is ended by a signal, so neither can be taken for
    // an exit status of 0 to 255.
    int status = -1;
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argp.data(), environ) == 0) {
        int w = 0;
        ::waitpid(pid, &w, 0);
        if (WIFEXITED(w))
            status = WEXITSTATUS(w);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// Lines inside any #if block: SourceScan prints no function of a branch that
// the macro file leaves off, and the corpus has no macro file.
std::vector<bool> ConditionalLines(const std::string& source)
{
    std::vector<bool> inside;
    std::istringstream in(source);
    std::string line;
    int depth = 0;
    // The first pattern also matches #ifdef and #ifndef. #else and #elif match neither, so the
    // depth holds and all branches of a chain count as inside. For "#if X", "int a;", "#endif" the
    // result is true, true, false; element i stands for line i + 1.
    static const std::regex ifLine(R"(^\s*#\s*if)"), endLine(R"(^\s*#\s*endif)");
    while (std::getline(in, line)) {
        if (std::regex_search(line, ifLine))
            ++depth;
        else if (std::regex_search(line, endLine))
            --depth;
        inside.push_back(depth > 0);
    }
    return inside;
}

TEST(Corpus, FindsTheFunctionsCtagsFinds)
{
    const std::string tarball = outside::File("/usr/src/binutils/binutils-2.40.tar.xz");
    ASSERT_FALSE(tarball.empty());
    ASSERT_FALSE(outside::Path("xz").empty());  // tar -J starts it
    sstest::TempDir dir;
    const platform::ProcessResult unpacked =
        outside::Run({"tar", "-xJf", tarball, "-C", dir.path(), "binutils-2.40/libiberty", "binutils-2.40/binutils"});
    ASSERT_TRUE(unpacked.Succeeded()) << unpacked.err;
    // Captures the line where the declaration begins and the line of its "{". The comma right
    // after F keeps out the "F/" records of disabled functions.
    static const std::regex fLine(R"re(^F,".*",(\d+),\d+,(\d+),\d+,\d+,\d+,)re");
    std::size_t total = 0;
    std::size_t found = 0;
    std::vector<std::string> missed;
    for (const char* sub : {"libiberty", "binutils"}) {
        for (const auto& entry : fs::directory_iterator(dir.path() + "/binutils-2.40/" + sub)) {
            if (entry.path().extension() != ".c")
                continue;
            const std::string path = entry.path().string();
            const std::string out = dir.path() + "/out";
            const std::string tags = outside::Output({"ctags", "-x", "--c-kinds=f", "--language-force=C", path});
            // The exit status is not looked at here; a source that yields no records shows up as
            // missed functions in the tally.
            RunProgram({std::string(QUARRIN_BIN_DIR) + "/sourcescan", path}, out);
            const std::vector<bool> conditional = ConditionalLines(sstest::ReadAll(path));
            std::vector<std::pair<int, int>> spans;
            std::istringstream records(sstest::ReadAll(out));
            std::string line;
            std::smatch m;
            while (std::getline(records, line))
                if (std::regex_search(line, m, fLine))
                    spans.emplace_back(std::stoi(m[1]), std::stoi(m[2]));
            std::istringstream tagLines(tags);
            while (std::getline(tagLines, line)) {
                std::istringstream fields(line);
                std::string name, kind;
                int at = 0;
                fields >> name >> kind >> at;
                // The bounds test comes before the index, since ctags and getline may not agree on
                // the number of lines. Lines are 1-based, hence at - 1.
                if (kind != "function" || at < 1 || (static_cast<std::size_t>(at) <= conditional.size() &&
                                                     conditional[at - 1]))
                    continue;
                ++total;
                bool hit = false;
                // ctags gives the line of the name, which may come after a return type on its own
                // line, so any line from the declaration's start to its "{" is a hit.
                for (const auto& [first, body] : spans)
                    hit = hit || (first <= at && at <= body);
                if (hit)
                    ++found;
                else
                    missed.push_back(path + ":" + std::to_string(at) + " " + name);
            }
        }
    }
    // Keeps the ratio below from passing on an empty or barely unpacked corpus.
    ASSERT_GT(total, 1000u);
    // The 98 percent bound is kept in whole numbers: of 1100 functions, 1078 must be found, as
    // 1078 * 100 equals 1100 * 98.
    EXPECT_GE(found * 100, total * 98) << found << " of " << total << "; first missed: "
                                       << (missed.empty() ? "" : missed.front());
}

}  // namespace
