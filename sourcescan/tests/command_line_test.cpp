/*
 * Runs sourcescan with tables of arguments and compares stdout, stderr and exit status, then calls
 * the command line parser, the program name helper and the environment reader directly. Rows are
 * checked with EXPECT macros, so one failing row does not hide the rest. The direct parser tests
 * share the process's debug globals and therefore reset them before parsing. The environment test
 * likewise removes its variable at the end.
 */
#include <gtest/gtest.h>

#include "option.h"
#include "test_helpers.h"

using sstest::Fixture;
using sstest::RunSourceScan;

namespace {

// Builds the expected help text. The second entry is indented by the length of the name so that
// the colons line up: ten blanks for "sourcescan".
std::string Usage(const std::string& prog)
{
    return "\n" + prog + " : -version : Print this command version\n" + std::string(prog.size(), ' ') +
           " : -help    : Show this message\n\n";
}

const std::string kProg = "sourcescan";
// Has a directory part, while the expected messages use kProg alone, so these runs also check that
// the path is stripped.
const std::string kArgv0 = std::string(QUARRIN_BIN_DIR) + "/sourcescan";

TEST(SourceScanProgram, UsageErrorsPrintUsageOnStdoutWithStatus1)
{
    // Help requests and bad arguments end alike. The rows also fix some precedence: a valid source
    // before -help does not prevent the usage text, a bad switch after -version wins over it, and
    // -macro does not accept another switch as its value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-help"},
        {"--help"},
        {"-Help"},
        {"-"},
        {"-x"},
        {"-macro", "-csharp"},
        {Fixture("a.c"), "-help"},
        {"-csharp", "-header", "-help", "-version"},
        {"-version", "-x"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{kArgv0};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = RunSourceScan(argv);
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(r.out, Usage(kProg));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
    }
    // Line 3 is as wide as the program name.
    const auto r = RunSourceScan({"/opt/q/SourceScan.exe", "-help"});
    // The name is ten characters without directory and ".exe", so the second entry has ten blanks
    // plus the one before its colon.
    EXPECT_EQ(r.out, "\nSourceScan : -version : Print this command version\n"
                     "           : -help    : Show this message\n\n");
}

TEST(SourceScanProgram, VersionPrintsOneLineAndAnalysesNothing)
{
    struct Case {
        std::vector<std::string> argv;
        std::string out;
    };
    // Missing source and macro files do not matter once -version is given: the status stays 0 and
    // stderr empty. The name printed follows argv[0], letter case included.
    const std::vector<Case> cases = {
        {{kArgv0, "-version"}, "sourcescan : 0.3(x64)\n"},
        {{kArgv0, "-version", "/nonexistent/missing.c"}, "sourcescan : 0.3(x64)\n"},
        {{kArgv0, "/nonexistent/missing.c", "-version", "-macro", "/nonexistent/m"}, "sourcescan : 0.3(x64)\n"},
        {{"/opt/q/SourceScan.exe", "-version"}, "SourceScan : 0.3(x64)\n"},
    };
    for (const auto& c : cases) {
        const auto r = RunSourceScan(c.argv);
        SCOPED_TRACE(::testing::PrintToString(c.argv));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Each row is one run with its own arguments and environment; stderr and status are compared
// exactly, stdout only where the row calls for it.
TEST(SourceScanProgram, RunsAndTheirStatuses)
{
    sstest::TempDir dir;
    // Only the path is formed and nothing is written there, so opening it fails.
    const std::string missing = dir.path() + "/b.c";
    // The same function in the wide encodings an editor saves with a mark.
    const std::string source = "int a(void)\n{\n    return 0;\n}\n";
    // Widens each character to a unit of the given width, with the character first for little
    // endian and last for big endian: at width 2, 'i' becomes 69 00 or 00 69. This holds only
    // while the source text is plain ASCII.
    auto wide = [&](const std::string& name, const std::string& mark, int width, bool big) {
        std::string bytes = mark;
        for (char c : source) {
            std::string unit(width, '\0');
            unit[big ? width - 1 : 0] = c;
            bytes += unit;
        }
        return dir.Write(name, bytes);
    };
    const std::string utf16le = wide("le.c", "\xFF\xFE", 2, false);
    const std::string utf16be = wide("be.c", "\xFE\xFF", 2, true);
    // The explicit length keeps the zero bytes of the mark. Without it the string would stop after
    // FF FE, which is the UTF-16 mark.
    const std::string utf32le = wide("le32.c", std::string("\xFF\xFE\0\0", 4), 4, false);
    const std::string utf32be = wide("be32.c", std::string("\0\0\xFE\xFF", 4), 4, true);
    const std::string utf8bom = dir.Write("bom8.c", "\xEF\xBB\xBF" + source);
    // Saved without a mark: told by their share of zero bytes.
    const std::string bare16le = wide("bare16le.c", "", 2, false);
    const std::string bare16be = wide("bare16be.c", "", 2, true);
    const std::string bare32le = wide("bare32le.c", "", 4, false);
    const std::string bare32be = wide("bare32be.c", "", 4, true);
    // The NUL is added as a one-character string because a literal converted without a length
    // would be cut at it.
    const std::string oneNul = dir.Write("nul.c", "/* \\0: " + std::string(1, '\0') + " */\n" + source);
    const std::string unsupported = " Error: Unsupported character codes are used.(";
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string err;
        int status;
    };
    // The same open failure ends with 255 when encoding detection meets it and with 3 when the
    // setting skips detection and the analysis meets it. -verbose takes the next argument as its
    // value unless that is a switch, which is why -csharp follows it in the rows that analyse a
    // file. The assembler suffixes match in either letter case, but ".sx" is not one of them.
    const std::vector<Case> cases = {
        // The last source path counts.
        {{Fixture("a.c"), missing}, {}, kProg + " Error: Failed to source file open(" + missing + ")\n", 255},
        {{missing, Fixture("a.c")}, {}, "", 0},
        // -macro as the last argument reads no macro file.
        {{Fixture("a.c"), "-macro"}, {}, "", 0},
        {{"-verbose", "-csharp", Fixture("a.c")}, {}, "Analyzing source file ", 0},
        // a.c is the verbose value; the empty path cannot be opened for detection.
        {{"-verbose", "a.c"}, {}, kProg + " Error: Failed to source file open()\n", 255},
        {{"-verbose", "a.c"}, {{"QAR_SOURCESCAN_KANJI", "abc"}}, kProg + " Error: Failed to source file open()\n", 255},
        // A non-zero setting skips detection; the analysis itself fails to open.
        {{missing}, {{"QAR_SOURCESCAN_KANJI", "1"}}, kProg + " Error: Failed to source file open(" + missing + ")\n", 3},
        {{"-macro", missing, Fixture("a.c")}, {}, kProg + " Error: Macro file can not be open.(" + missing + ")\n", 255},
        {{"-macro", dir.path(), Fixture("a.c")}, {}, kProg + " Error: Macro file can not be open.(" + dir.path() + ")\n", 255},
        // Assembler sources are skipped without a word.
        {{"-verbose", "-csharp", Fixture("x.s")}, {}, "", 0},
        {{"-verbose", "-csharp", Fixture("x.ASM")}, {}, "", 0},
        {{"-verbose", "-csharp", Fixture("x.Asm")}, {}, "", 0},
        {{"-verbose", "-csharp", Fixture("x.sx")}, {}, "Analyzing source file ", 0},
        // Wide sources are refused by name, whatever the setting says; a
        // UTF-8 mark is read as UTF-8 text.
        {{utf16le}, {}, kProg + unsupported + utf16le + ")\n", 255},
        {{utf16be}, {}, kProg + unsupported + utf16be + ")\n", 255},
        {{utf16le}, {{"QAR_SOURCESCAN_KANJI", "1"}}, kProg + unsupported + utf16le + ")\n", 255},
        {{utf32le}, {}, kProg + unsupported + utf32le + ")\n", 255},
        {{utf32be}, {}, kProg + unsupported + utf32be + ")\n", 255},
        {{utf8bom}, {}, "", 0},
        {{bare16le}, {}, kProg + unsupported + bare16le + ")\n", 255},
        {{bare16be}, {}, kProg + unsupported + bare16be + ")\n", 255},
        {{bare32le}, {{"QAR_SOURCESCAN_KANJI", "1"}}, kProg + unsupported + bare32le + ")\n", 255},
        {{bare32be}, {}, kProg + unsupported + bare32be + ")\n", 255},
        // A stray NUL in 8-bit text is no wide source.
        {{oneNul}, {}, "", 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kArgv0};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = RunSourceScan(argv, c.env);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A failed run prints no record; a.c's own F line is checked with the functions.
        if (c.status != 0 || c.args.back().find("x.") != std::string::npos) {
            // Covers the x.* fixtures too, which end with status 0 but give no record.
            EXPECT_EQ(r.out, "");
        }
        if (c.args.back() == utf8bom)
            EXPECT_EQ(r.out.rfind("F,\"int a(void)\",1,", 0), 0u) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// Compares two runs on the same source: the switch may add to stderr but must leave stdout and
// status as they were. Only one trace line is looked for, so other traces can change freely.
TEST(SourceScanProgram, DebugWritesTracesToStderrOnly)
{
    const auto plain = RunSourceScan({kArgv0, "-csharp", Fixture("sample.cs")});
    const auto traced = RunSourceScan({kArgv0, "-debug", "-csharp", Fixture("sample.cs")});
    EXPECT_EQ(plain.out, traced.out);
    EXPECT_EQ(plain.err, "");
    EXPECT_NE(traced.err.find("SourceScanExpress::DoAnalyze(IN)"), std::string::npos);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(traced.status, 0);
}

TEST(ParseCommandLine, FillsTheOptionsRecord)
{
    struct Case {
        std::vector<std::string> args;
        // When this is false, only the result and the program name are compared; the remaining
        // columns of that row carry no meaning.
        bool ok;
        std::string path;
        bool verbose;
        std::string verboseArg;
        bool header;
        std::string macro;
        bool csharp;
        bool version;
    };
    // "-verbose a.c" takes a.c as its value and leaves the path empty, while "-verbose -csharp
    // a.c" leaves the value empty and a.c becomes the path. For repeated sources or -macro values
    // the last one stays, here b.c and m2.
    const std::vector<Case> cases = {
        {{"a.c", "b.c"}, true, "b.c", false, "", false, "", false, false},
        {{"-verbose", "a.c"}, true, "", true, "a.c", false, "", false, false},
        {{"-verbose", "-csharp", "a.c"}, true, "a.c", true, "", false, "", true, false},
        {{"-verbose"}, true, "", true, "", false, "", false, false},
        {{"-macro", "m1", "x.c", "-macro", "m2"}, true, "x.c", false, "", false, "m2", false, false},
        {{"x.c", "-macro"}, true, "x.c", false, "", false, "", false, false},
        {{"-header", "x.c", "-header"}, true, "x.c", false, "", true, "", false, false},
        {{"-version", "x.c"}, true, "x.c", false, "", false, "", false, true},
        {{"-macro", "-csharp"}, false, "", false, "", false, "", false, false},
        {{"/home/u/x.c"}, true, "/home/u/x.c", false, "", false, "", false, false},
    };
    for (const auto& c : cases) {
        sstest::ResetGlobals();
        // Must exist before the parser is called, so that anything the parser prints is caught.
        sstest::CaptureStreams capture;
        // Holds pointers into the strings of the current row, which outlive the call. No null
        // pointer closes the array; the count passed with it is the only bound.
        std::vector<const char*> argv{"/opt/q/SourceScan.exe"};
        for (const auto& a : c.args)
            argv.push_back(a.c_str());
        Option option;
        std::string path;
        const bool ok = ParseCommandLine(option, static_cast<int>(argv.size()), argv.data(), path);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(ok, c.ok);
        // Checked before the early continue, because the name is filled in even when parsing
        // fails.
        EXPECT_EQ(option.m_programName, "SourceScan");
        if (!ok)
            continue;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(option.m_bVerbose, c.verbose);
        EXPECT_EQ(option.m_verboseArg, c.verboseArg);
        EXPECT_EQ(option.m_bHeader, c.header);
        EXPECT_EQ(option.m_macroFile, c.macro);
        EXPECT_EQ(option.m_bCSharp, c.csharp);
        EXPECT_EQ(option.m_bVersion, c.version);
        EXPECT_EQ(capture.Out(), "");
    }
}

TEST(ParseCommandLine, DebugSwitchesTheTraceStreamOn)
{
    sstest::ResetGlobals();
    // A non-zero start value shows that the parser itself sets the level to 0 when -debug is
    // absent.
    g_debugLevel = 5;
    std::vector<const char*> argv{"sourcescan", "x.c"};
    Option option;
    std::string path;
    ASSERT_TRUE(ParseCommandLine(option, 2, argv.data(), path));
    EXPECT_EQ(g_debugLevel, 0);
    EXPECT_FALSE(g_debugStream.IsEnable());
    argv = {"sourcescan", "-debug", "x.c"};
    ASSERT_TRUE(ParseCommandLine(option, 3, argv.data(), path));
    EXPECT_EQ(g_debugLevel, -1);
    EXPECT_TRUE(g_debugStream.IsEnable());
    // Leaves the level and the trace stream reset for tests that run later in this process.
    sstest::ResetGlobals();
}

TEST(ParseCommandLine, ProgramNameIsTheLastComponentWithoutItsLastExtension)
{
    // Only '/' separates components, so a path with backslashes keeps its directories. Only the
    // last extension goes: "scan.tar.gz" gives "scan.tar".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/q/SourceScan.exe", "SourceScan"},
        {"sourcescan", "sourcescan"},
        {"./tools/scan.tar.gz", "scan.tar"},
        {"C:\\tools\\SourceScan.exe", "C:\\tools\\SourceScan"},
    };
    for (const auto& [argv0, name] : cases)
        EXPECT_EQ(ProgramNameFromArgv0(argv0.c_str()), name) << argv0;
}

TEST(ReadKanjiSetting, DecimalFromTheEnvironmentElseZero)
{
    // The whole value has to be a number: "2x" gives 0, not 2, and a negative value is kept. A
    // null entry means that the variable is absent.
    const std::vector<std::pair<const char*, int>> cases = {
        {nullptr, 0}, {"", 0}, {"1", 1}, {"3", 3}, {"-1", -1}, {"abc", 0}, {"2x", 0},
    };
    for (const auto& [value, expected] : cases) {
        if (value)
            ::setenv("QAR_SOURCESCAN_KANJI", value, 1);
        else
            ::unsetenv("QAR_SOURCESCAN_KANJI");
        // The null entry needs its own label, since a null char pointer must not be streamed.
        EXPECT_EQ(ReadKanjiSetting(), expected) << (value ? value : "(absent)");
    }
    ::unsetenv("QAR_SOURCESCAN_KANJI");
}

}  // namespace
