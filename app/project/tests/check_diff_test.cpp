/*
 * Checks how two versions of a function are judged changed or unchanged, from single text edits up
 * to two opened builds. The edits work on source lines together with a record and comment blocks
 * that point into them: comments are cut, a macro use is replaced by its definition, and the
 * function's text is extracted and compared. CheckDiff gives its verdict on whole records, 1 for
 * changed and 0 for unchanged, with 0 also when a source cannot be opened. Lines count from 1 and
 * columns from 0, and last columns are inclusive, so an edit that moves text must move the
 * positions behind it.
 */
#include "project/check_diff.h"

#include "project/function_diff_manager.h"
#include "project/function_matching.h"
#include "project/project_manager.h"
#include "scan_output.h"
#include "symlib/zp_dwarf_macro.h"
#include "symlib/zp_program.h"
#include "symlib/zp_standard_readers.h"
#include "symlib/zp_trans_path.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

CommentBlock Block(std::int32_t l1, std::int32_t c1, std::int32_t l2, std::int32_t c2) { return {l1, c1, l2, c2}; }

// The reader's look-up in prepared macro information.
auto MacroLookup(CZpProgram& program, const ZpMacroMap& map) {
    // Holds the program and the map by reference, so both must outlive the returned look-up. The
    // name id is turned back into its path, which is the key of the map. A macro that is not found
    // gives an empty definition.
    return [&program, &map](std::uint64_t id, std::int32_t line, const std::string& name) {
        ZpMacro def;
        return program.GetMacroInfo(CZpProgram::IdToStr(id), static_cast<std::uint64_t>(line), name.c_str(), map, def)
                   ? def.definition
                   : std::string();
    };
}

// Makes a record from its first and last position. The middle position starts out equal to the
// first, and a test that needs another one sets it afterwards.
AnalyzedFunctionRecord At(std::int32_t l1, std::int32_t c1, std::int32_t l2, std::int32_t c2) {
    AnalyzedFunctionRecord r;
    r.firstLine = r.middleLine = l1;
    r.firstColumn = r.middleColumn = c1;
    r.lastLine = l2;
    r.lastColumn = c2;
    return r;
}

// --- the text edits on plain lines ---

TEST(RemoveHeaderComments, OneLineBlocksOnTheFirstLine) {
    // Cut out: a block ending before the function's first column; the block
    // and the record's columns behind it move left by its length.
    {
        SourceLines lines{"/* h */int f(void) { /* i */ return 0; }"};
        // The header block covers columns 0 to 6, so 7 characters go. The inner block moves from
        // 21..27 to 14..20, the middle column from 19 to 12 and the last from 39 to 32. The first
        // column is 0, where the cut begins, and stays there.
        std::list<CommentBlock> blocks{Block(1, 0, 1, 6), Block(1, 21, 1, 27)};
        AnalyzedFunctionRecord r = At(1, 0, 1, 39);
        r.middleColumn = 19;
        RemoveHeaderComments(blocks, r, lines);
        EXPECT_EQ(lines[0], "int f(void) { /* i */ return 0; }");
        EXPECT_EQ(blocks, (std::list<CommentBlock>{Block(1, 14, 1, 20)}));
        EXPECT_EQ(r.firstColumn, 0);
        EXPECT_EQ(r.middleColumn, 12);
        EXPECT_EQ(r.lastColumn, 32);
        EXPECT_EQ(ExtractFunctionText(r, lines), SourceLines{"int f(void) { /* i */ return 0; }"});
    }
    // Left alone: a block beginning after the first column, and one with a
    // "}" between it and the function.
    {
        SourceLines lines{"int /* x */ f(void) {}"};
        std::list<CommentBlock> blocks{Block(1, 4, 1, 10)};
        // The record begins at column 0 and the block at 4, so the comment is part of the
        // function's own text and not a header.
        AnalyzedFunctionRecord r = At(1, 0, 1, 21);
        RemoveHeaderComments(blocks, r, lines);
        EXPECT_EQ(lines[0], "int /* x */ f(void) {}");
        EXPECT_EQ(blocks.size(), 1u);
    }
    {
        SourceLines lines{"/* c */ } int g(void) {}"};
        std::list<CommentBlock> blocks{Block(1, 0, 1, 6)};
        AnalyzedFunctionRecord r = At(1, 10, 1, 23);
        RemoveHeaderComments(blocks, r, lines);
        EXPECT_EQ(lines[0], "/* c */ } int g(void) {}");
        EXPECT_EQ(blocks.size(), 1u);
    }
}

TEST(RemoveHeaderComments, ABlockPastTheEndOfItsLineMovesNothing) {
    SourceLines lines{"ab"};
    // Both blocks lie behind the two characters of the line. The first one leaves the block list
    // but cuts no text, so the second block and the last column must not move by its nominal
    // length of 5.
    std::list<CommentBlock> blocks{Block(1, 5, 1, 9), Block(1, 12, 1, 14)};
    AnalyzedFunctionRecord r = At(1, 5, 1, 20);
    RemoveHeaderComments(blocks, r, lines);
    EXPECT_EQ(lines[0], "ab");
    EXPECT_EQ(r.lastColumn, 20);
    EXPECT_EQ(blocks, (std::list<CommentBlock>{Block(1, 12, 1, 14)}));
}

TEST(RemoveHeaderComments, AMultiLineBlockEndingOnTheFirstLine) {
    SourceLines lines{"x; /* one", "two", "three */ int f(void)", "{}"};
    std::list<CommentBlock> blocks{Block(1, 3, 3, 7), Block(5, 0, 5, 3)};
    AnalyzedFunctionRecord r = At(3, 9, 4, 1);
    RemoveHeaderComments(blocks, r, lines);
    EXPECT_EQ(lines, (SourceLines{"x; ", "", " int f(void)", "{}"}));
    EXPECT_EQ(r.firstColumn, 1);
    EXPECT_EQ(blocks, (std::list<CommentBlock>{Block(5, 0, 5, 3)}));
}

TEST(RemoveInnerComments, BlocksInsideTheFunction) {
    // Two one-line blocks on one line go with the running shift; the
    // record's columns stay.
    {
        SourceLines lines{"int f(void) {", "  a; /* x */ b; /* yy */", "}"};
        // The blocks keep their original columns while the line gets shorter. After the first cut
        // of 7 characters the second block, recorded at 16, is found at 9; without the running
        // shift the wrong characters would go.
        const std::list<CommentBlock> blocks{Block(2, 5, 2, 11), Block(2, 16, 2, 23)};
        const AnalyzedFunctionRecord r = At(1, 0, 3, 0);
        RemoveInnerComments(blocks, r, lines);
        EXPECT_EQ(lines[1], "  a;  b; ");
        EXPECT_EQ(lines[0], "int f(void) {");
    }
    // A block on the first line ending before the function begins stays.
    {
        SourceLines lines{"/* c */ int f(void) {", "}"};
        // The comment ends at column 6 and the function begins at 8. Text before the first column
        // is no part of the extracted function, so cutting it is not needed here.
        RemoveInnerComments({Block(1, 0, 1, 6)}, At(1, 8, 2, 0), lines);
        EXPECT_EQ(lines[0], "/* c */ int f(void) {");
    }
    // A multi-line block: its first line cut, the lines between emptied, its
    // last line cut up to its end; a one-line block behind it on that line
    // uses the shift.
    {
        SourceLines lines{"int f(void) {", "  x; /* one", "two", "three */ y; /* z */", "}"};
        RemoveInnerComments({Block(2, 5, 4, 7), Block(4, 12, 4, 18)}, At(1, 0, 5, 0), lines);
        EXPECT_EQ(lines, (SourceLines{"int f(void) {", "  x; ", "", " y; ", "}"}));
    }
    // The walk stops at the first block beginning after the last line.
    {
        SourceLines lines{"int f(void) {", "  a; /* x */", "}"};
        RemoveInnerComments({Block(6, 0, 6, 4), Block(2, 5, 2, 11)}, At(1, 0, 3, 0), lines);
        EXPECT_EQ(lines[1], "  a; /* x */");
    }
    // A column past the end of its line: no edit; a block's last column
    // past the end cuts to the end.
    {
        SourceLines lines{"int f(void) {", "  a;", "}"};
        RemoveInnerComments({Block(2, 40, 2, 50), Block(2, 2, 3, 90)}, At(1, 0, 3, 0), lines);
        EXPECT_EQ(lines, (SourceLines{"int f(void) {", "  ", ""}));
    }
}

TEST(ExpandMacroInvocation, TheUseIsReplacedAndTheColumnsFollow) {
    struct Case {
        const char* line;
        const char* macro;
        std::int32_t first, last;  // the record's columns on the line
        std::vector<CommentBlock> blocks;
        const char* edited;
        const char* extracted;
    } cases[] = {
        {"int v = LIMIT; int w;", "LIMIT", 0, 13, {}, "int v = 100; int w;", "int v = 100;"},
        {"DEFS(1)", "DEFS(1)", 0, 6, {}, "int f(void) {}", "int f(void) {}"},
        // Only the use whose arguments are the record's, blanks ignored.
        {"DEFS(2) DEFS( 1 )", "DEFS(1)", 8, 16, {}, "DEFS(2) int f(void) {}", "int f(void) {}"},
        // Parentheses inside literals do not close the list.
        {"DEFS(\")\") x", "DEFS(\")\")", 0, 8, {}, "int f(void) {} x", "int f(void) {}"},
        // A use inside a comment block is passed over.
        {"/* DEFS(1) */ DEFS(1)", "DEFS(1)", 14, 20, {Block(1, 0, 1, 12)}, "/* DEFS(1) */ int f(void) {}",
         "int f(void) {}"},
        // A column behind the use moves by the change in length.
        {"DEFS(1) /**/", "DEFS(1)", 0, 11, {}, "int f(void) {} /**/", "int f(void) {} /**/"},
    };
    // The change in length moves the record's last column. LIMIT to 100 is two characters shorter,
    // so 13 becomes 11. DEFS(1) to the 14-character definition is seven longer, so 6 becomes 13,
    // or 11 becomes 18 where a comment follows the use. The extraction afterwards shows whether
    // the columns still fit the edited line.
    for (const Case& c : cases) {
        SourceLines lines{c.line};
        AnalyzedFunctionRecord r = At(1, c.first, 1, c.last);
        r.macroName = c.macro;
        // rfind() with position 0 tests only the start of the name, so it serves as a prefix test.
        const std::string def = std::string(c.macro).rfind("LIMIT", 0) == 0 ? "100" : "int f(void) {}";
        std::list<CommentBlock> blocks(c.blocks.begin(), c.blocks.end());
        EXPECT_TRUE(ExpandMacroInvocation(r, def, lines, blocks)) << c.line;
        EXPECT_EQ(lines[0], c.edited) << c.line;
        EXPECT_EQ(ExtractFunctionText(r, lines), SourceLines{c.extracted}) << c.line;
    }
    SourceLines lines{"DEFS(2)"};
    AnalyzedFunctionRecord r = At(1, 0, 1, 6);
    r.macroName = "DEFS(1)";
    // Arguments count as well as the name: DEFS(2) is no use of DEFS(1). The call reports false
    // and leaves the line as it was.
    EXPECT_FALSE(ExpandMacroInvocation(r, "x", lines, {}));
    EXPECT_EQ(lines[0], "DEFS(2)");
}

TEST(ExtractFunctionText, ColumnsPastTheEndsAreCut) {
    const SourceLines lines{"ab", "cdef", "g"};
    struct Case {
        AnalyzedFunctionRecord r;
        SourceLines text;
    } cases[] = {
        {At(1, 1, 3, 0), {"b", "cdef", "g"}},
        {At(2, 1, 2, 2), {"de"}},
        {At(1, 9, 2, 90), {"", "cdef"}},
        {At(2, 0, 9, 0), {"cdef", "g"}},
        {At(3, 5, 3, 9), {""}},
        {At(0, -1, 1, -1), {""}},
    };
    // The last column is inclusive, so columns 1 to 2 of "cdef" give "de". A start behind the end
    // of its line gives an empty string in that line's place, not a missing line, and a last line
    // behind the text stops at the final line.
    for (const Case& c : cases) EXPECT_EQ(ExtractFunctionText(c.r, lines), c.text);
}

TEST(CompareFunctionText, LineAndWordModes) {
    // The same words are spread differently over the lines, with a tab and a carriage return among
    // them. The result is true for a difference, so line mode reports one and word mode does not.
    SourceLines a{"int f()", "{ return 1; }"}, b{"int f() {", "\treturn 1;\r", "}"};
    EXPECT_TRUE(CompareFunctionText(a, b, false));
    EXPECT_FALSE(CompareFunctionText(a, b, true));
    // Comparing uses up the texts: after these calls both lists are empty, so a caller that needs
    // them later must keep a copy.
    EXPECT_TRUE(a.empty() && b.empty());
    SourceLines c{"x\r"}, d{"x"};
    EXPECT_TRUE(CompareFunctionText(c, d, false));  // a carriage return is a character in line mode
}

// --- CheckDiff on source pairs scanned by the real SourceScan ---

struct CheckDiffTest : ::testing::Test {
    CZpProgram p1, p2;
    CheckDiffBuild b1, b2;
    CheckDiffSwitches sw;
    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        b1.program = &p1;
        b2.program = &p2;
        sw.compareSources = true;
    }
    void TearDown() override { ResetZpProgramGlobalsForTest(); }

    // What one scan gives for one version of a function: its record and the comment blocks of the
    // whole source.
    struct Side {
        AnalyzedFunctionRecord record;
        std::list<CommentBlock> blocks;
    };
    // Scans one source and keeps its first function only. The path is entered as the source name
    // because CheckDiff gets no text, just records, and finds the file through that id. A scan
    // without records leaves a default record that still names the file.
    static Side Scan(const std::string& path, std::vector<std::string> options = {}) {
        options.push_back(path);
        ScannedSource s = ScanSource(options);
        Side side;
        if (!s.records.empty()) side.record = s.records.front();
        side.record.sourceNameId = CZpProgram::GetOrAddNameId(path.c_str());
        side.blocks = s.blocks;
        return side;
    }
    // Both sides are passed by value, so whatever CheckDiff does to the records and block lists
    // stays in this call's copies and a Side can be used for several cases.
    std::uint8_t Diff(Side a, Side b) { return CheckDiff(sw, b1, b2, a.record, b.record, a.blocks, b.blocks); }
};

TEST_F(CheckDiffTest, TheSwitchesDecideWhatCounts) {
    const Side indent1 = Scan(ProjectFixture("indent_v1.c")), indent2 = Scan(ProjectFixture("indent_v2.c"));
    const Side inner1 = Scan(ProjectFixture("inner_v1.c")), inner2 = Scan(ProjectFixture("inner_v2.c"));
    const Side head1 = Scan(ProjectFixture("header_v1.c")), head2 = Scan(ProjectFixture("header_v2.c"));
    // Scanned again with -header for the cases that compare header comments; the ignored case uses
    // the plain scans above.
    const Side headed1 = Scan(ProjectFixture("header_v1.c"), {"-header"});
    const Side headed2 = Scan(ProjectFixture("header_v2.c"), {"-header"});
    struct Case {
        const char* what;
        // The switches are given by position: the first turns source comparison on, the second
        // selects words, the third and fourth count header and inner comments. With the first one
        // off, the result is 0 whatever the others say.
        CheckDiffSwitches sw;
        const Side &a, &b;
        int expected;
    } cases[] = {
        {"indent, lines", {true, false, false, false, false}, indent1, indent2, 1},
        {"indent, words", {true, true, false, false, false}, indent1, indent2, 0},
        {"indent, sources off", {false, false, false, true, false}, indent1, indent2, 0},
        {"inner comment ignored", {true, false, false, false, false}, inner1, inner2, 0},
        {"inner comment compared", {true, false, false, true, false}, inner1, inner2, 1},
        {"inner comment, sources off", {false, false, true, true, true}, inner1, inner2, 0},
        {"header ignored", {true, false, false, false, false}, head1, head2, 0},
        {"header compared", {true, false, true, true, false}, headed1, headed2, 1},
        {"same text", {true, false, true, true, false}, headed1, headed1, 0},
    };
    for (const Case& c : cases) {
        sw = c.sw;
        EXPECT_EQ(Diff(c.a, c.b), c.expected) << c.what;
    }
}

TEST_F(CheckDiffTest, AMissingFileCountsAsUnchanged) {
    Side a = Scan(ProjectFixture("inner_v1.c")), b = Scan(ProjectFixture("inner_v2.c"));
    sw.compareInnerComments = true;
    // Establishes that the two texts do differ, so the zeros below can only come from the missing
    // file.
    ASSERT_EQ(Diff(a, b), 1);
    b.record.sourceNameId = CZpProgram::GetOrAddNameId(ProjectFixture("no_such_file.c").c_str());
    EXPECT_EQ(Diff(a, b), 0);
    EXPECT_EQ(Diff(b, a), 0);
}

TEST_F(CheckDiffTest, RecordedColumnsPastTheTextAreCut) {
    Side a = Scan(ProjectFixture("indent_v1.c"));
    // The positions are far outside the file, as with a record that no longer fits its source.
    // Both sides carry the same ones, so the expected result is 0 in line mode and in word mode,
    // reached without reading past the text.
    a.record.firstColumn = 300;
    a.record.lastLine = 900;
    a.record.lastColumn = 5000;
    a.blocks = {Block(1, 200, 1, 400), Block(2, 9, 30, 70)};
    Side b = a;
    EXPECT_EQ(Diff(a, b), 0);
    sw.wordUnit = true;
    EXPECT_EQ(Diff(a, b), 0);
}

TEST_F(CheckDiffTest, MacrosTheFunctionUsesAndDefinesItThrough) {
    QTemporaryDir dir;
    const std::string macroFile = dir.filePath("u.macro").toStdString();
    {
        // The inner scope closes the stream, so the macro file is complete on disk before the scan
        // reads it.
        std::ofstream out(macroFile);
        out << "MAX,\"((a)>(b)?(a):(b))\",1,0\nDEFS,\"int made(void) { return x; }\",2,0\n";
    }
    const std::string source = ProjectFixture("macro_use.c");
    ScannedSource s = ScanSource({"-macro", macroFile, source});
    ASSERT_EQ(s.records.size(), 2u) << s.output;
    AnalyzedFunctionRecord pick = s.records[0], made = s.records[1];
    ASSERT_EQ(pick.macroUses, (std::map<std::string, std::int32_t>{{"MAX", 6}}));
    ASSERT_EQ(made.macroName, "DEFS(1)");
    // The id leads back to this path, which is also the key under which the definitions are
    // entered in the maps below. A different spelling of the path would make each look-up come
    // back empty.
    pick.sourceNameId = made.sourceNameId = CZpProgram::GetOrAddNameId(source.c_str());

    // Macro information prepared for both builds; the reader only looks it up.
    ZpRegisterStandardReaders();
    p1.Open(std::string(QUARRIN_FIXTURES) + "/cmp/macro-thumb-g3.elf");
    p2.Open(std::string(QUARRIN_FIXTURES) + "/cmp/macro-thumb-g3.elf");
    ZpMacroMap m1, m2;
    // DEFS and DEFT have the same body. A difference between functions made through them can
    // therefore come only from the macro's name, not from the expanded text.
    for (ZpMacroMap* m : {&m1, &m2}) {
        (*m)[source].Define("DEFS(x) int made(void) { return x; }", 2);
        (*m)[source].Define("DEFT(x) int made(void) { return x; }", 3);
    }
    m1[source].Define("MAX(a,b) ((a)>(b)?(a):(b))", 1);
    m2[source].Define("MAX(a,b) (((a)>(b))?(a):(b))", 1);
    b1.macroDefinition = MacroLookup(p1, m1);
    b2.macroDefinition = MacroLookup(p2, m2);
    sw.compareMacros = true;
    std::list<CommentBlock> none1, none2;

    // Both sides are the same record of the same file, so the source texts are equal. Only the
    // extra parentheses around (a)>(b) in the second map make the result 1.
    EXPECT_EQ(CheckDiff(sw, b1, b2, pick, pick, none1, none2), 1);  // MAX's definition differs
    sw.compareMacros = false;
    EXPECT_EQ(CheckDiff(sw, b1, b2, pick, pick, none1, none2), 0);
    sw.compareMacros = true;
    // Both builds now look up in m1, so the definitions agree while macro comparison stays on.
    b2.macroDefinition = MacroLookup(p2, m1);
    EXPECT_EQ(CheckDiff(sw, b1, b2, pick, pick, none1, none2), 0);
    AnalyzedFunctionRecord plain = pick;
    plain.macroUses.clear();
    // The check is one-sided: it goes by the uses of build 1's record. A use found in build 2
    // alone is passed over, while one that build 2 lacks counts as a change.
    EXPECT_EQ(CheckDiff(sw, b1, b2, plain, pick, none1, none2), 0);  // only build 2's uses it
    EXPECT_EQ(CheckDiff(sw, b1, b2, pick, plain, none1, none2), 1);  // build 2's does not

    // Defined through a macro: the same one compares the expanded texts,
    // two different ones differ.
    EXPECT_EQ(CheckDiff(sw, b1, b2, made, made, none1, none2), 0);
    AnalyzedFunctionRecord other = made;
    other.macroName = "DEFT(1)";
    EXPECT_EQ(CheckDiff(sw, b1, b2, made, other, none1, none2), 1);
}

// The cmp pair was built elsewhere: its recorded paths lie under /fixture,
// which no path rule maps. The files the run found for those sources are compared.
TEST(CheckDiffOnBuilds, TheRecordedSourceFoundUnderItsRootIsCompared) {
    ZpRegisterStandardReaders();
    ResetZpProgramGlobalsForTest();
    // The manager's own programs are used instead of local ones because CheckDiffOfRun, further
    // down, gets no programs and works on the loaded builds.
    CZpProgram& p1 = ZPManager::Instance().Analysed();
    CZpProgram& p2 = ZPManager::Instance().Comparison();
    const std::string cmp = std::string(QUARRIN_FIXTURES) + "/cmp";
    p1.Open(cmp + "/thumb-pair-v1.elf");
    p1.StartAnalysis(false);
    CZpParam param;
    param.partner = &p1;
    p2.Open(cmp + "/thumb-pair-v2.elf", &param);
    p2.StartAnalysis(false);

    CheckDiffBuild b1, b2;
    b1.program = &p1;
    b2.program = &p2;
    std::map<std::uint64_t, AnalyzedFunctionRecord> records[2];
    for (int b = 0; b < 2; ++b) {
        CZpProgram& p = b == 0 ? p1 : p2;
        const std::string local = cmp + (b == 0 ? "/src/v1/pair.c" : "/src/v2/pair.c");
        std::uint64_t sourceName = 0;
        // Finds the name id under which this build recorded pair.c. IdToStr() can give null, so
        // the text is tested before it is searched.
        for (const ZpSymNode& src : *p.GetDSources(true, 0))
            if (const char* t = CZpProgram::IdToStr(src.nameId); t && std::string(t).find("pair.c") != std::string::npos)
                sourceName = src.nameId;
        ASSERT_NE(sourceName, 0u);
        (b == 0 ? b1 : b2).localPath = [sourceName, local](std::uint64_t id) {
            // Only the one recorded source has a local file; an empty string says that there is
            // none for the others.
            return id == sourceName ? local : std::string();
        };
        // The loop copies each record because its source name is replaced: the scan knows the
        // local path, but the builds know the recorded one. A key of 0 means no function was
        // matched, and such a record is left out. The keys are name ids, so the same function has
        // the same key in both maps.
        for (AnalyzedFunctionRecord r : ScanSource({local}).records) {
            r.sourceNameId = sourceName;
            if (const std::uint64_t key = MatchCFunctionRecord(p, r)) records[b][key] = r;
        }
    }
    CheckDiffSwitches sw;
    sw.compareSources = true;
    std::map<std::string, int> flags;
    for (const auto& [key, r1] : records[0]) {
        auto r2 = records[1].find(key);
        // Each function of build 1 must have its partner in build 2. This also lets the later loop
        // index records[1] by key without adding an empty record.
        ASSERT_NE(r2, records[1].end());
        std::list<CommentBlock> c1, c2;
        flags[CZpProgram::IdToStr(key)] = CheckDiff(sw, b1, b2, r1, r2->second, c1, c2);
    }
    EXPECT_EQ(flags, (std::map<std::string, int>{{"changed", 1}, {"main", 0}, {"moved", 0}}));
    // Without the run's files nothing can be opened, and nothing counts as changed.
    b2.localPath = nullptr;
    std::list<CommentBlock> c1, c2;
    std::uint64_t changed = 0;
    for (const auto& [key, r] : records[0])
        if (std::string(CZpProgram::IdToStr(key)) == "changed") changed = key;
    ASSERT_TRUE(records[0].count(changed) && records[1].count(changed));
    EXPECT_EQ(CheckDiff(sw, b1, b2, records[0][changed], records[1][changed], c1, c2), 0);

    // The manager's comparison: its switches, the loaded builds, and path
    // rules that map the recorded root onto the sources here.
    auto& pm = ProjectManager::Instance();
    auto& fd = FunctionDiffManager::Instance();
    // A changed option takes effect only after ReadDiffOptions(). The function that differs is
    // compared first with sources off and then with them on, so the step from 0 to 1 shows the
    // switch at work and also that the path rule leads to real files.
    pm.SetOption(opt::kCompareSources, QStringLiteral("False"));
    fd.ReadDiffOptions();
    for (CZpProgram* p : {&p1, &p2}) p->SourcePathTranslation().AddPathPair("/fixture", cmp + "/src", false, false);
    EXPECT_EQ(CheckDiffOfRun(fd, records[0][changed], records[1][changed], c1, c2), 0);
    pm.SetOption(opt::kCompareSources, QStringLiteral("True"));
    fd.ReadDiffOptions();
    EXPECT_EQ(CheckDiffOfRun(fd, records[0][changed], records[1][changed], c1, c2), 1);
    for (const auto& [key, r1] : records[0])
        if (key != changed) EXPECT_EQ(CheckDiffOfRun(fd, r1, records[1][key], c1, c2), 0);
    // These objects are shared with other tests, so options, loaded builds and names are put back
    // here. The comparison build, opened with p1 as its partner, is closed before p1.
    pm.Clear();
    fd.Reset();
    p2.Close();
    p1.Close();
    ResetZpProgramGlobalsForTest();
}

}  // namespace

namespace {

TEST(DiffQueries, SwitchTextsAndTheMacroQueryWithoutMacroInformation) {
    auto& pm = ProjectManager::Instance();
    auto& fd = FunctionDiffManager::Instance();
    pm.Clear();
    fd.Reset();
    // Only the word "true" turns a switch on, in the upper and lower case forms listed; "yes" and
    // "1" leave it off.
    const std::pair<const char*, bool> texts[] = {{"TRUE", true}, {"true", true}, {"True", true},
                                                  {"", false},    {"yes", false}, {"1", false}};
    for (const auto& [text, on] : texts) {
        pm.SetOption(opt::kCompareComments, QString::fromLatin1(text));
        fd.ReadDiffOptions();
        EXPECT_EQ(fd.CompareInnerComments(), on) << text;
        // ReadDiffOptions() returns whether a switch changed, so a second read of the same options
        // gives false.
        EXPECT_FALSE(fd.ReadDiffOptions()) << text;  // unchanged options: nothing changed
    }
    // No macro information is loaded, so the query gives a blank macro: parameter position -1,
    // empty texts and line numbers 0. The -1 matters because 0 could be taken for a real position.
    const ZpMacro none = fd.GetMacroDefinitionAt(0, CZpProgram::GetOrAddNameId("/fixture/macro/main.c"), 17, "MAX");
    EXPECT_EQ(none.paramPos, -1);
    EXPECT_TRUE(none.name.empty() && none.definition.empty());
    EXPECT_EQ(none.firstLine, 0u);
    EXPECT_EQ(none.lastLine, 0u);
    pm.Clear();
    fd.Reset();
}

}  // namespace
