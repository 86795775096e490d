// Functions that macro-file entries hold, and statement macros that only look
// like them, run through the real program.
#include <gtest/gtest.h>

#include <string>

#include "test_helpers.h"

namespace {

struct MacroCase {
    const char* what;
    const char* macros;
    const char* source;
    const char* out;
};

const MacroCase kMacroCases[] = {
    // A statement macro: its text before the brace opens with a control
    // keyword and is no function head, so the function it is used in keeps
    // its own closing brace.
    {"if statement macro inside a function", "M,\"if ((p) != 0) { free(p); }\",0,0\n",
     "void g1(char *p) { M(p) return; }\n", "F,\"void g1(char*p)\",1,0,1,17,1,32,,\"M:1\"\n"},
    {"free-and-null macro in two functions", "FREE_NULL,\"if ((p) != 0) { free(p); (p) = 0; }\",0,0\n",
     "void a(char *p)\n{\n  FREE_NULL(p)\n}\nvoid b(char *q)\n{\n  FREE_NULL(q)\n  FREE_NULL(q)\n}\n",
     "F,\"void a(char*p)\",1,0,2,0,4,0,,\"FREE_NULL:3\"\n"
     "F,\"void b(char*q)\",5,0,6,0,9,0,,\"FREE_NULL:7,FREE_NULL:8\"\n"},
    {"while and for statement macros", "W,\"while (n--) { g(); }\",0,0\nL,\"for (;;) { g(); }\",0,0\n",
     "int h(int n) { W L return n; }\n", "F,\"int h(int n)\",1,0,1,13,1,29,,\"W:1,L:1\"\n"},
    // A macro that does hold a function, used inside a body: the function it
    // makes is closed at once (its columns count characters of the
    // definition), and the closing brace of the body still ends the body's
    // own function.
    {"function-making macro inside a body", "FN,\"void inner(void) { x(); }\",0,0\n",
     "void g2(void)\n{\n  FN\n}\n",
     "F,\"void g2(void)\",1,0,2,0,4,0,,\"FN:3\"\n"
     "F,\"void inner(void)\",3,0,3,17,3,24,FN,\n"},
    {"function-making macro at file level", "FN,\"int made(void) { return 1; }\",0,0\n",
     "FN\nint after(void) { return 0; }\n",
     "F,\"int made(void)\",1,0,1,15,1,27,FN,\n"
     "F,\"int after(void)\",2,0,2,16,2,28,,\n"},
};

TEST(MacroFunctions, StatementMacrosMakeNoFunctionAndBodiesKeepTheirEnds)
{
    sstest::TempDir dir;
    for (const MacroCase& c : kMacroCases) {
        SCOPED_TRACE(c.what);
        const std::string macros = dir.Write("m.macro", c.macros);
        const std::string source = dir.Write("x.c", c.source);
        const auto r = sstest::RunSourceScan({"sourcescan", "-macro", macros, source});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
