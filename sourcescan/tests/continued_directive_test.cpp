// Conditional directives continued over several lines, run through the real
// program; gcc -E tells which functions a C preprocessor keeps and on which
// source lines they stand.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_helpers.h"
#include "tests/support/outside_programs.h"

namespace {

// Function name -> source line of its head.
using Kept = std::map<std::string, int>;

// What gcc's preprocessor keeps: the line markers give each output line its
// source line.
Kept GccKeeps(const std::string& source, const std::vector<std::string>& defines)
{
    std::vector<std::string> argv = {"gcc", "-E", "-x", "c"};
    for (const std::string& d : defines)
        argv.push_back("-D" + d);
    argv.push_back(source);
    const platform::ProcessResult r = outside::Run(argv);
    if (!r.Succeeded())
        return {};
    const std::string& out = r.out;
    Kept kept;
    static const std::regex marker(R"(^# ([0-9]+) ")");
    static const std::regex head(R"(\b(f[0-9]+)\(void\))");
    std::istringstream in(out);
    std::string line;
    int number = 0;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, marker)) {
            number = std::stoi(m[1]);
            continue;
        }
        if (std::regex_search(line, m, head))
            kept[m[1]] = number;
        ++number;
    }
    return kept;
}

Kept SourceScanKeeps(const std::string& out)
{
    Kept kept;
    static const std::regex fLine(R"re(^F,"int (f[0-9]+)\(void\)",([0-9]+),)re");
    std::istringstream in(out);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, fLine))
            kept[m[1]] = std::stoi(m[2]);
    return kept;
}

struct ContinuedCase {
    const char* what;
    const char* source;
    // Functions kept with A defined, with C defined, with neither.
    std::set<std::string> withA, withC, withNone;
};

const ContinuedCase kCases[] = {
    {"#if continued onto a second line",
     "#if defined(A) || defined(B) || \\\n    defined(C)\nint f1(void) { return 1; }\n#else\n"
     "int f2(void) { return 2; }\n#endif\n",
     {"f1"}, {"f1"}, {"f2"}},
    {"#if continued over three lines",
     "#if defined(B) || \\\n defined(A) || \\\n defined(C)\nint f1(void)\n{\n  return 1;\n}\n#endif\n"
     "int f2(void) { return 2; }\n",
     {"f1", "f2"}, {"f1", "f2"}, {"f2"}},
    {"#elif continued",
     "#if defined(B)\nint f1(void) { return 1; }\n#elif defined(A) && \\\n      !defined(C)\n"
     "int f2(void) { return 2; }\n#else\nint f3(void) { return 3; }\n#endif\n",
     {"f2"}, {"f3"}, {"f3"}},
    {"#ifdef with its name on the next line", "#ifdef \\\nA\nint f1(void) { return 1; }\n#endif\nint f2(void) { return 2; }\n",
     {"f1", "f2"}, {"f2"}, {"f2"}},
    {"#ifndef with its name on the next line", "#ifndef \\\nC\nint f1(void) { return 1; }\n#endif\nint f2(void) { return 2; }\n",
     {"f1", "f2"}, {"f2"}, {"f1", "f2"}},
    {"keyword split by the continuation", "#i\\\nf defined(A)\nint f1(void) { return 1; }\n#endif\n",
     {"f1"}, {}, {}},
    {"blanks between backslash and line end",
     "#if defined(B) || \\  \n defined(C) || \\\t\n defined(A)\nint f1(void) { return 1; }\n#endif\n",
     {"f1"}, {"f1"}, {}},
    {"a line comment runs on over the continuation",
     "#if defined(C) // A is not tested: \\\n || defined(A)\nint f1(void) { return 1; }\n#endif\n",
     {}, {"f1"}, {}},
    {"a continued line inside a function body",
     "int f1(void)\n{\n#if defined(C) || \\\n    defined(A)\n  return 1;\n#else\n  return 0;\n#endif\n}\n"
     "#if defined(B) || \\\n    defined(A)\nint f2(void) { return 2; }\n#endif\nint f3(void) { return 3; }\n",
     {"f1", "f2", "f3"}, {"f1", "f3"}, {"f1", "f3"}},
};

// The branch a continued condition selects is the one gcc keeps, and every
// function keeps the source line it stands on.
TEST(ContinuedDirectives, KeepWhatGccKeepsOnTheSourceLines)
{
    sstest::TempDir dir;
    const struct {
        const char* label;
        const char* macros;
        std::vector<std::string> defines;
        std::set<std::string> ContinuedCase::*expected;
    } states[] = {
        {"A defined", "A,\"1\",1,0\n", {"A"}, &ContinuedCase::withA},
        {"C defined", "C,\"1\",1,0\n", {"C"}, &ContinuedCase::withC},
        {"neither", "Z,\"1\",1,0\n", {}, &ContinuedCase::withNone},
    };
    int compared = 0;
    for (const ContinuedCase& c : kCases) {
        const std::string source = dir.Write("x.c", c.source);
        for (const auto& state : states) {
            SCOPED_TRACE(std::string(c.what) + ", " + state.label);
            const Kept gcc = GccKeeps(source, state.defines);
            const std::string macros = dir.Write("m.macro", state.macros);
            const auto r = sstest::RunSourceScan({"sourcescan", "-macro", macros, source});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            // Names from the table; lines from gcc wherever it kept the function.
            Kept want;
            for (const std::string& n : c.*state.expected)
                want[n] = gcc.count(n) ? gcc.at(n) : -1;
            EXPECT_EQ(gcc, want) << "gcc -E disagrees with the table";
            EXPECT_EQ(SourceScanKeeps(r.out), want) << r.out;
            compared += static_cast<int>(gcc.size());
        }
    }
    EXPECT_GT(compared, 20) << "gcc -E kept no functions: is gcc installed?";
}

// The records after a continued directive carry the lines of the source, not
// of the joined directive; the first function's end too.
TEST(ContinuedDirectives, RecordsAfterTheDirectiveKeepTheirLines)
{
    sstest::TempDir dir;
    const std::string source = dir.Write(
        "x.c", "#if defined(A) || defined(B) || \\\n    defined(C)\nint f1(void)\n{\n  return 1;\n}\n#endif\n"
               "int f2(void) { return 2; }\n");
    const std::string macros = dir.Write("m.macro", "A,\"1\",1,0\n");
    const auto r = sstest::RunSourceScan({"sourcescan", "-macro", macros, source});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "F,\"int f1(void)\",3,0,4,0,6,0,,\n"
                     "F,\"int f2(void)\",8,0,8,13,8,25,,\n");
}

}  // namespace
