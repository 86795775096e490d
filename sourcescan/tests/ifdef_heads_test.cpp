// Function heads split by #if/#ifdef/#ifndef/#elif/#else, run through the real
// program: the F line carries the head of the live branch and starts where
// that branch's part of the head begins.
#include <gtest/gtest.h>

#include <string>

#include "test_helpers.h"

namespace {

// X true, X defined but 0, X not defined (another name is, so the file is read).
const char* const kMacroTrue = "X,\"1\",1,0\n";
const char* const kMacroZero = "X,\"0\",1,0\n";
const char* const kMacroUndefined = "Y,\"1\",1,0\n";

struct HeadCase {
    const char* what;
    const char* source;
    const char* whenTrue;
    const char* whenZero;
    const char* whenUndefined;
};

const HeadCase kHeadCases[] = {
    {"return type split", "#if X\nint\n#else\nlong\n#endif\nf(void)\n{\n}\n",
     "F,\"int f(void)\",2,0,7,0,8,0,,\n", "F,\"long f(void)\",4,0,7,0,8,0,,\n",
     "F,\"long f(void)\",4,0,7,0,8,0,,\n"},
    {"#ifdef tests definedness, not value", "#ifdef X\nstatic int\n#else\nint\n#endif\nk(void)\n{\n  return 0;\n}\n",
     "F,\"static int k(void)\",2,0,7,0,9,0,,\n", "F,\"static int k(void)\",2,0,7,0,9,0,,\n",
     "F,\"int k(void)\",4,0,7,0,9,0,,\n"},
    {"#ifndef", "#ifndef X\nvoid\n#else\nint\n#endif\nn(void)\n{\n}\n", "F,\"int n(void)\",4,0,7,0,8,0,,\n",
     "F,\"int n(void)\",4,0,7,0,8,0,,\n", "F,\"void n(void)\",2,0,7,0,8,0,,\n"},
    {"#elif picks the middle type", "#if X\nchar\n#elif Y\nshort\n#else\nlong\n#endif\nf(int a)\n{\n}\n",
     "F,\"char f(int a)\",2,0,9,0,10,0,,\n", "F,\"long f(int a)\",6,0,9,0,10,0,,\n",
     "F,\"short f(int a)\",4,0,9,0,10,0,,\n"},
    {"whole head per branch, one body", "#if X\nint h(int a)\n#else\nlong h(long a)\n#endif\n{\n}\n",
     "F,\"int h(int a)\",2,0,6,0,7,0,,\n", "F,\"long h(long a)\",4,0,6,0,7,0,,\n",
     "F,\"long h(long a)\",4,0,6,0,7,0,,\n"},
    {"name split after a shared return type", "int\n#if X\nfa(int a)\n#else\nfb(int a)\n#endif\n{\n}\n",
     "F,\"int fa(int a)\",1,0,7,0,8,0,,\n", "F,\"int fb(int a)\",1,0,7,0,8,0,,\n",
     "F,\"int fb(int a)\",1,0,7,0,8,0,,\n"},
    {"parameter list split", "int g(\n#if X\nint a\n#else\nlong a\n#endif\n)\n{\n}\n",
     "F,\"int g(int a)\",1,0,8,0,9,0,,\n", "F,\"int g(long a)\",1,0,8,0,9,0,,\n",
     "F,\"int g(long a)\",1,0,8,0,9,0,,\n"},
    {"second parameter split", "int g(int a,\n#ifdef X\nchar *b\n#else\nint b\n#endif\n)\n{\n  return a;\n}\n",
     "F,\"int g(int a,char*b)\",1,0,8,0,10,0,,\n", "F,\"int g(int a,char*b)\",1,0,8,0,10,0,,\n",
     "F,\"int g(int a,int b)\",1,0,8,0,10,0,,\n"},
};

TEST(IfdefHeads, LiveBranchMakesTheHead)
{
    sstest::TempDir dir;
    const struct {
        const char* label;
        const char* macros;
        const char* HeadCase::*expected;
    } states[] = {
        {"X=1", kMacroTrue, &HeadCase::whenTrue},
        {"X=0", kMacroZero, &HeadCase::whenZero},
        {"X undefined", kMacroUndefined, &HeadCase::whenUndefined},
    };
    for (const auto& state : states) {
        const std::string macros = dir.Write("m.macro", state.macros);
        for (const HeadCase& c : kHeadCases) {
            const std::string source = dir.Write("x.c", c.source);
            const auto r = sstest::RunSourceScan({"sourcescan", "-macro", macros, source});
            EXPECT_EQ(r.status, 0) << c.what << ", " << state.label;
            EXPECT_EQ(r.err, "") << c.what << ", " << state.label;
            EXPECT_EQ(r.out, c.*state.expected) << c.what << ", " << state.label;
        }
    }
}

// Without a macro file nothing is defined: the #else branch is live.
TEST(IfdefHeads, NoMacroFileTakesTheElseBranch)
{
    sstest::TempDir dir;
    const std::string source = dir.Write("x.c", kHeadCases[0].source);
    const auto r = sstest::RunSourceScan({"sourcescan", source});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHeadCases[0].whenUndefined);
}

}  // namespace
