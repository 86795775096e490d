/*
 * Runs the diff wrapper against real and scripted diff programs and checks the hunks, result code
 * and error text it hands back. Result 0 means no hunks, 1 means hunks and 2 a failure with a
 * message. Real runs are compared with a second reading of the same files through diff's group
 * formats, which avoids the header parser under test. Scripted programs stand in for an unknown
 * exit code, a hang and a look at the arguments. The program path and time limit are shared
 * settings, so the fixture sets them before each test and puts them back afterwards.
 */
#include "views/viewers/comparison/diff_runner.h"

#include "tests/support/outside_programs.h"
#include "views/viewers/comparison/tests/diff_corpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using difftest::TempFolder;

// gtest finds it by the hunk's namespace.
void PrintTo(const DiffLines& d, std::ostream* os) {
    *os << "{" << d.kind << "," << d.first1 << "," << d.last1 << "," << d.first2 << "," << d.last2 << "}";
}

namespace {

// The hunks by GNU diff's group formats, mapped to the list's numbering.
std::vector<DiffLines> OracleHunks(const std::string& a, const std::string& b, bool ignoreWhite) {
    // Each group prints one line of numbers and none of its text, and common groups print nothing,
    // so the output can be read with plain stream extraction.
    std::vector<std::string> argv{"diff"};
    if (ignoreWhite) argv.push_back("-w");
    argv.insert(argv.end(), {"--text", "--unchanged-group-format=", "--old-group-format=d %df %dl %dE\n",
                             "--new-group-format=a %de %dF %dL\n",
                             "--changed-group-format=c %df %dl %dF %dL\n", "--", a, b});
    std::istringstream in(outside::Run(argv).out);
    std::vector<DiffLines> hunks;
    char k;
    int p, q, r, s;
    // %dE of an old group is the line before it (e), %de of a new group likewise.
    while (in >> k) {
        if (k == 'c') {
            in >> p >> q >> r >> s;
            // Kinds are 0 added, 1 changed, 2 deleted. diff counts from 1 and the list from 0,
            // hence the - 1 on real lines.
            hunks.emplace_back(1, p - 1, q - 1, r - 1, s - 1);
        } else if (k == 'a') {
            in >> p >> r >> s;
            // The 1-based line before an insertion equals the 0-based index of the line after it,
            // so p stays as it is: "5a6,7" gives {0, 5, 5, 5, 6}.
            hunks.emplace_back(0, p, p, r - 1, s - 1);
        } else {
            in >> p >> q >> r;
            // Here r is the line before the gap in the new file, kept unshifted for the same
            // reason: "8d7" gives {2, 7, 7, 7, 7}.
            hunks.emplace_back(2, p - 1, q - 1, r, r);
        }
    }
    return hunks;
}

class DiffRunner : public ::testing::Test {
protected:
    void SetUp() override {
        SetDiffProgram(outside::Path("diff"));
        // Short enough for the hanging script to hit the limit quickly; every real diff run in
        // these tests has to finish within it too.
        SetDiffTimeLimit(std::chrono::seconds(1));
    }
    // gtest calls this even after a fatal assertion, so later tests in the process get the usual
    // program and limit back.
    void TearDown() override {
        SetDiffProgram("/usr/bin/diff");
        SetDiffTimeLimit(std::chrono::seconds(300));
    }
    TempFolder tmp;
};

TEST(DiffLinesHeader, HeadersAndOtherLines) {
    // "0a1,3" and "1,3d0" cover a side with no line before the gap, where the position is 0 and
    // must not become -1. Text lines that merely contain a header, or start with a space, are
    // refused.
    struct Case {
        const char* line;
        bool header;
        DiffLines hunk;
    } cases[] = {
        {"5a6,7", true, {0, 5, 5, 5, 6}},   {"3,4c3", true, {1, 2, 3, 2, 2}}, {"8d7", true, {2, 7, 7, 7, 7}},
        {"12c12", true, {1, 11, 11, 11, 11}}, {"0a1,3", true, {0, 0, 0, 0, 2}}, {"1,3d0", true, {2, 0, 2, 0, 0}},
        {"< 5a6", false, {}},  {"> 3c3", false, {}}, {"---", false, {}},
        {"\\ No newline at end of file", false, {}}, {" 5a6", false, {}}, {"", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDiffHunkHeader(c.line), c.header) << c.line;
        if (c.header) {
            EXPECT_EQ(DiffLines(c.line), c.hunk) << c.line;
        }
    }
}

TEST_F(DiffRunner, EveryPairEqualsGnuDiffsGroups) {
    std::vector<std::pair<std::string, std::string>> pairs = {
        {difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c")},
        {difftest::Fixture("zp_program_old.cpp"), difftest::Fixture("zp_program_new.cpp")},
        {difftest::Fixture("cmd_edited.c"), difftest::Fixture("cmd.c")},
    };
    for (const auto& m : difftest::MutatedCopies(tmp.path, 200)) pairs.emplace_back(difftest::Fixture("cmd.c"), m);
    std::size_t compared = 0, whiteOnly = 0;
    for (const auto& [a, b] : pairs) {
        // Both modes run on each pair, as -w can drop hunks or shrink them.
        for (bool white : {false, true}) {
            const std::vector<DiffLines> want = OracleHunks(a, b, white);
            DiffLinesArray list;
            std::string error;
            const int result = list.RunDiff(a, b, error, white);
            EXPECT_EQ(result, want.empty() ? 0 : 1) << b << " -w " << white << " " << error;
            EXPECT_EQ(std::vector<DiffLines>(list), want) << b << " -w " << white;
            compared += want.size();
            // Counts the pairs for which -w leaves nothing, where the result must be 0 rather than
            // 1.
            if (white && want.empty()) ++whiteOnly;
        }
    }
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(whiteOnly, 0u) << "the mutator makes white-space-only copies";
}

TEST_F(DiffRunner, EqualMissingAndForeignPrograms) {
    const std::string cmd = difftest::Fixture("cmd.c");
    {
        DiffLinesArray list;
        // A leftover hunk that RunDiff has to clear even when the files are equal.
        list.emplace_back(1, 1, 1, 1, 1);
        std::string error;
        EXPECT_EQ(list.RunDiff(cmd, cmd, error, false), 0);
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(error.empty());
        // Has to come before the blocks below, which write their scripts into this folder.
        EXPECT_TRUE(fs::is_empty(tmp.path)) << "nothing left behind";
    }
    {
        DiffLinesArray list;
        std::string error;
        EXPECT_EQ(list.RunDiff(tmp.path + "/none1", tmp.path + "/none2", error, false), 2);
        EXPECT_TRUE(list.empty());
        const std::string diff = outside::Path("diff");
        // diff's own messages come through with its path in front, joined by \r\n and without a
        // line end after the last.
        EXPECT_EQ(error, diff + ": " + tmp.path + "/none1: No such file or directory\r\n" + diff + ": " + tmp.path +
                             "/none2: No such file or directory");
    }
    {
        DiffLinesArray list;
        // A folder set on the list takes precedence over the program set in SetUp: the wrapper
        // looks for "diff" inside it.
        list.folder = tmp.path + "/nodiff";
        std::string error;
        EXPECT_EQ(list.RunDiff(cmd, cmd, error, false), 2);
        EXPECT_EQ(error, "Cannot find diff.exe: " + tmp.path + "/nodiff/diff");
    }
    {
        DiffLinesArray list;
        list.folder = tmp.path;
        // Exit code 3 lies outside diff's 0 to 2. The message then shows the command line, with
        // quotes only around the argument that holds a space; the file need not exist, as the
        // script opens nothing.
        tmp.Script("diff", "exit 3\n");
        std::string error;
        EXPECT_EQ(list.RunDiff(cmd, "my file.c", error, false), 2);
        EXPECT_EQ(error, "不明な戻り値: " + tmp.path + "/diff --text -- " + cmd + " \"my file.c\"");
    }
    {
        DiffLinesArray list;
        list.folder = tmp.path;
        tmp.Script("diff", "sleep 5\n");
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(list.RunDiff(cmd, cmd, error, false), 2);
        EXPECT_EQ(error, "diff timed out");
        // The script sleeps 5 seconds against a limit of 1, so returning in under 4 shows the
        // wrapper does not wait for it to end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    }
}

TEST_F(DiffRunner, ArgumentsReachDiffAsTheyAre) {
    // Writes each argument on its own line to "args" beside the script, then the locale. The first
    // redirection truncates the file, so no run sees the previous one's arguments.
    tmp.Script("diff", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                       "echo \"LC_ALL=$LC_ALL\" >> \"$(dirname \"$0\")/args\"\nexit 0\n");
    // Names a shell would split, expand or run, and one that looks like an option. Each must
    // arrive as a single unchanged argument.
    const std::vector<std::string> names = {"a b.c", "it's \"q\".c", "-x.c", "a;rm -f x.c", "$(echo).c"};
    for (bool white : {false, true}) {
        for (const std::string& n : names) {
            DiffLinesArray list;
            list.folder = tmp.path;
            std::string error;
            EXPECT_EQ(list.RunDiff(n, "-", error, white), 0) << n;
            std::ifstream in(tmp.path + "/args");
            std::vector<std::string> got;
            for (std::string line; std::getline(in, line);) got.push_back(line);
            std::vector<std::string> want;
            if (white) want.push_back("-w");
            // "--" makes diff take "-x.c" as a file name, and LC_ALL=C keeps its messages
            // untranslated.
            want.insert(want.end(), {"--text", "--", n, "-", "LC_ALL=C"});
            EXPECT_EQ(got, want) << n;
        }
    }
}

TEST_F(DiffRunner, ACopyWithANulGivesTextHunks) {
    const std::string a = tmp.Write("a.c", std::string("int a;\nint b;\nint c;\n"));
    // The length is given because a plain C string would end at the NUL: 7 + 8 + 7 + 7 = 29 bytes.
    const std::string b = tmp.Write("b.c", std::string("int a;\nint \0b;\nint c;\nint d;\n", 29));
    DiffLinesArray list;
    std::string error;
    EXPECT_EQ(list.RunDiff(a, b, error, false), 1) << error;
    EXPECT_EQ(std::vector<DiffLines>(list), OracleHunks(a, b, false));
    EXPECT_EQ(std::vector<DiffLines>(list), (std::vector<DiffLines>{{1, 1, 1, 1, 1}, {0, 3, 3, 3, 3}}));
}

}  // namespace
