/*
 * Checks the command line of the probe from two sides. Parsing tests call the parser inside this
 * process through Captured, then read the shared option set and the captured text. The usage and
 * .NET tests start the built program with RunProbe and look at its exit code and output. Two
 * further tests call the splitters for line:file and source:::function:::symbol directly. Options,
 * trace level and run state are process-wide, so a parsing case needs a fresh Captured to start
 * from defaults.
 */
#include <gtest/gtest.h>

#include "probe_test_util.h"

namespace {

// Printing usage counts as failure: the exit code is 1 here and also when -Usage asks for the
// text.
TEST(ProbeUsage, NoArgumentsPrintTheVersionAndTheShortUsage) {
    const ProbeRun r = RunProbe({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Symprobe version " SYMPROBE_TEST_VERSION
                     "\nUsage: Symprobe [-org <objectFile1>] [options] <objectfile>\n\n");
}

TEST(ProbeUsage, FullUsageLayout) {
    const ProbeRun r = RunProbe({"-Usage"});
    EXPECT_EQ(r.code, 1);
    const std::string head = "Symprobe version " SYMPROBE_TEST_VERSION "\n";
    ASSERT_EQ(r.out.compare(0, head.size(), head), 0);
    std::string text = r.out.substr(head.size());
    ASSERT_GE(text.size(), 2u);
    ASSERT_EQ(text.substr(text.size() - 1), "\n");  // the format's line end after the last line
    // Dropping one line end leaves the text's own last line end, if it has one, to Lines, which
    // adds no empty element for it. The count of 71 would show an extra blank line.
    const std::vector<std::string> lines = Lines(text.substr(0, text.size() - 1));
    ASSERT_EQ(lines.size(), 71u);
    EXPECT_EQ(lines[0], "Usage: Symprobe [-org <objectFile1>] [options] <objectfile>");
    for (int n = 2; n <= 42; ++n) {
        const std::string indent = n == 27 ? "    \t" : " \t";
        EXPECT_EQ(lines[n - 1].compare(0, indent.size(), indent), 0) << "line " << n;
        // The character after the indent must not be another tab, so a doubled tab fails even
        // though the prefix matches.
        EXPECT_NE(lines[n - 1][indent.size()], '\t') << "line " << n;
    }
    EXPECT_EQ(lines[26], "    \t    -- for Program Display View --");
    for (int n = 43; n <= 71; ++n) {
        EXPECT_EQ(lines[n - 1].compare(0, 6, "     -"), 0) << "line " << n;
    }
    EXPECT_EQ(lines[2], " \t-h: Print hexadecimal instead of string for Attr/Name/Type ID ");
    EXPECT_EQ(lines[3], " \t-I: Print ID ");
    EXPECT_EQ(lines[51], "     -tagged: change output from GetDLinesOfSource to the tagged layout. ");
    EXPECT_EQ(lines[53], "     -gnu2: Same as -gnu except register set becomes a1-a4,v1-v8  ");
    EXPECT_EQ(lines[70], "     -Usage: print full Usage");
}

TEST(ProbeOptionsParse, Table) {
    struct Case {
        std::vector<std::string> args;
        int result;
        // Null for command lines that are refused, where only the result and the message matter.
        std::function<void(const ProbeOptions&)> check;
        std::string output;  // expected exactly unless "*"
    };
    // Bare -t and -t0 both give trace level 1, while -t1f reads hex. -tagged must not be taken for
    // -t with a value. -pfz queues one query per letter, in order and with repeats kept, but C and
    // K together become flags. -0x1000 is hex and -0123 is decimal 123, not octal. -0x100000000
    // needs 33 bits and is refused. -macroout leaves a following word that starts with a dash to
    // be parsed as its own option. -T and -O work without an object file, whereas -pf alone gets
    // the usage text.
    const std::vector<Case> cases = {
        {{"-t", "a.elf"}, 0, [](const ProbeOptions&) { EXPECT_EQ(G_trace, 1u); }, "G_trace=1\n"},
        {{"-t0", "a.elf"}, 0, [](const ProbeOptions&) { EXPECT_EQ(G_trace, 1u); }, "G_trace=1\n"},
        {{"-t1f", "a.elf"}, 0, [](const ProbeOptions&) { EXPECT_EQ(G_trace, 0x1fu); }, "G_trace=1f\n"},
        {{"-pfz", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.queries, (std::vector<int>{3, 27})); }, ""},
        {{"-pCK", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.queryFlags, 3); }, ""},
        {{"-pff", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.queries, (std::vector<int>{3, 3})); }, ""},
        {{"-Ixyz", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_TRUE(o.printIds); }, ""},
        {{"-Dxyz", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_FALSE(o.declByDDecl); }, ""},
        {{"-DispRefSym", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_TRUE(o.dispRefSym); }, ""},
        {{"-0x1000", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.address, 0x1000u); }, ""},
        {{"-0123", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.address, 123u); }, ""},
        {{"-gnu", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.namingMode, 1); }, ""},
        {{"-gnux", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.namingMode, 1); }, ""},
        {{"-gnu2", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.namingMode, 2); }, ""},
        {{"-dmystksz1f", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.dummyStackSize, 0x1fu); }, ""},
        {{"a.elf", "-file"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.fileName, ""); }, ""},
        {{"-macroout", "-pf", "a.elf"}, 0,
         [](const ProbeOptions& o) {
             EXPECT_TRUE(o.macroMode);
             EXPECT_EQ(o.macroFolder, "");
             EXPECT_EQ(o.queries, (std::vector<int>{3}));
         },
         ""},
        {{"-macroout", "out", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.macroFolder, "out"); }, ""},
        {{"-line", "12:", "a.elf"}, 0,
         [](const ProbeOptions& o) {
             EXPECT_EQ(o.lineNumber, 12);
             EXPECT_EQ(o.lineFile, "");
         },
         ""},
        {{"-line", "abc", "a.elf"}, 1, nullptr, "Error -line \"abc\" can not be divided into line number|file name\n"},
        {{"-T"}, 0, [](const ProbeOptions& o) { EXPECT_TRUE(o.demangleTest); }, ""},
        {{"-O", "dir"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.opcodeFolder, u"dir"); }, ""},
        {{"-G", "src", "a.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.grepFolder, u"src"); }, ""},
        {{"a.elf", "b.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.objectFile, u"b.elf"); }, ""},
        {{"-rel", "a.elf"}, 0, [](const ProbeOptions&) { EXPECT_TRUE(ZpAllowRelocatable()); }, ""},
        {{"-tagged", "a.elf"}, 0,
         [](const ProbeOptions& o) {
             EXPECT_TRUE(o.tagged);
             EXPECT_EQ(G_trace, 0u);
         },
         ""},
        {{"-org", "b1.elf", "b2.elf"}, 0, [](const ProbeOptions& o) { EXPECT_EQ(o.orgFile, u"b1.elf"); }, ""},
        {{"-sym", "a:::b", "-notime", "a.elf"}, 0,
         [](const ProbeOptions& o) {
             EXPECT_EQ(o.symPath, "a:::b");
             EXPECT_TRUE(o.notime);
         },
         ""},
        {{"-pW", "a.elf"}, 1, nullptr, "*usage"},
        {{"-pZ", "a.elf"}, 1, nullptr, "*usage"},
        {{"-pf"}, 1, nullptr, "*usage"},
        {{"-0x", "a.elf"}, 1, nullptr, "*usage"},
        {{"-0x100000000", "a.elf"}, 1, nullptr, "*usage"},
        {{"-dmystksz", "a.elf"}, 1, nullptr, "*usage"},
        {{"-dmystkszg", "a.elf"}, 1, nullptr, "*usage"},
    };
    const std::string usage = "Symprobe version " SYMPROBE_TEST_VERSION
                              "\nUsage: Symprobe [-org <objectFile1>] [options] <objectfile>\n\n";
    for (const Case& c : cases) {
        // Built anew per row, which resets options, trace level and the relocatable switch, so one
        // row's settings cannot make a later row pass.
        Captured cap;
        const int r = cap.Parse(c.args);
        std::string args;
        for (const std::string& a : c.args) args += a + " ";
        EXPECT_EQ(r, c.result) << args;
        // The check reads the shared option set, so it has to run before the next row's Captured
        // resets it.
        if (c.check) c.check(Options());
        // "*usage" stands for the version and short usage text; other rows are compared as
        // written, and an empty string means that nothing may be printed.
        EXPECT_EQ(cap.text, c.output == "*usage" ? usage : c.output) << args;
    }
}

// The full usage text spells the display switches with a small d; that
// spelling and the capitalised one switch on the same display, each alone.
TEST(ProbeOptionsParse, DisplaySwitchesInBothSpellings) {
    struct Case {
        const char* arg;
        bool refSym, propertyAcc, eventAcc;
    };
    // Only the first letter may vary. -disprefsym and -DISPEVENTACC still parse with result 0 and
    // print nothing, but switch on none of the three displays.
    const Case cases[] = {
        {"-dispRefSym", true, false, false},     {"-DispRefSym", true, false, false},
        {"-dispPropertyAcc", false, true, false}, {"-DispPropertyAcc", false, true, false},
        {"-dispEventAcc", false, false, true},   {"-DispEventAcc", false, false, true},
        {"-disprefsym", false, false, false},    {"-DISPEVENTACC", false, false, false},
    };
    for (const Case& c : cases) {
        ResetProbeOptions();
        Captured cap;
        EXPECT_EQ(cap.Parse({c.arg, "a.elf"}), 0) << c.arg;
        EXPECT_EQ(Options().dispRefSym, c.refSym) << c.arg;
        EXPECT_EQ(Options().dispPropertyAcc, c.propertyAcc) << c.arg;
        EXPECT_EQ(Options().dispEventAcc, c.eventAcc) << c.arg;
        EXPECT_EQ(cap.text, "") << c.arg;
    }
    ResetProbeOptions();
    // Runs as a child process, so it does not touch the option set of this one.
    const std::string usage = RunProbe({"-Usage"}).out;
    for (const char* shown : {"-dispRefSym:", "-dispPropertyAcc:", "-dispEventAcc:"})
        EXPECT_NE(usage.find(shown), std::string::npos) << shown;
}

// On a real .NET image each switch widens the function list, and it does so
// in the spelling the usage text shows as in the capitalised one.
TEST(ProbeOptionsRun, DisplaySwitchesWidenTheFunctionListInBothSpellings) {
    const std::string image = Fixture("cs/App.exe");
    // The baseline without a display switch. It must succeed and list something, or the
    // comparisons below would prove little.
    const ProbeRun plain = RunProbe({"-notime", "-pf", image});
    ASSERT_EQ(plain.code, 0) << plain.out;
    ASSERT_FALSE(plain.out.empty());
    for (const char* name : {"RefSym", "PropertyAcc", "EventAcc"}) {
        const ProbeRun shown = RunProbe({"-notime", std::string("-disp") + name, "-pf", image});
        const ProbeRun capital = RunProbe({"-notime", std::string("-Disp") + name, "-pf", image});
        EXPECT_EQ(shown.code, 0) << name;
        EXPECT_EQ(capital.code, 0) << name;
        EXPECT_EQ(shown.out, capital.out) << name;
        // Strictly more lines than the baseline: a switch that is accepted but has no effect fails
        // here.
        EXPECT_GT(Lines(shown.out).size(), Lines(plain.out).size()) << name;
    }
}

TEST(ProbeOptionsParse, LongArgumentIsCutOnACharacterBoundary) {
    Captured cap;
    std::string name(511, 'a');
    // The name is 511 + 3 = 514 bytes, so a cut at 512 would keep just the first byte of the
    // character. The whole character must go instead, leaving 511 bytes of valid UTF-8.
    name += "関";  // three bytes across the 512-byte cut
    ASSERT_EQ(cap.Parse({name}), 0);
    EXPECT_EQ(Options().objectFile8, std::string(511, 'a'));
}

TEST(ProbeSplit, LineAndFile) {
    struct Case {
        std::string text;
        int line;
        std::string file;
    } cases[] = {{"12:main.c", 12, "main.c"}, {"12:", 12, ""}, {"abc", 0, ""}, {"12", 0, ""}, {":main.c", 0, ""},
                 {"1x:main.c", 0, ""}, {"7:a:b", 7, "a:b"}};
    for (const Case& c : cases) {
        std::string file;
        EXPECT_EQ(SplitLineAndFile(c.text, file), c.line) << c.text;
        EXPECT_EQ(file, c.file) << c.text;
    }
}

TEST(ProbeSplit, SymbolPath) {
    struct Case {
        std::string text;
        int parts;
        // With two parts the first one goes to source for "a.c" and to function for "f". The
        // return value is the number of parts, 0 for empty text and -1 for more than three.
        std::string source, function, symbol;
    } cases[] = {
        {"x", 1, "", "", "x"},          {"a.c:::x", 2, "a.c", "", "x"}, {"f:::x", 2, "", "f", "x"},
        {"a.c:::f:::x", 3, "a.c", "f", "x"}, {"", 0, "", "", ""},        {"a:::b:::c:::d", -1, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string s, f, y;
        EXPECT_EQ(SplitSymbolPath(c.text, s, f, y), c.parts) << c.text;
        // The three output strings are compared only after a successful split; what they hold
        // after 0 or -1 is left open.
        if (c.parts > 0) {
            EXPECT_EQ(s, c.source) << c.text;
            EXPECT_EQ(f, c.function) << c.text;
            EXPECT_EQ(y, c.symbol) << c.text;
        }
    }
}

}  // namespace
