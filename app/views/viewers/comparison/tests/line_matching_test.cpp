/*
 * Runs DiffComparison on small texts and on fixture files, and checks the result against
 * hand-written hunks or against what the outside programs diff, head and tail print. The tests
 * built on the fixture write both texts through Sources, set switches, function records and
 * comment spans on the two sides, and then mostly go through Compare; the function position test
 * needs no files. Side 0 is build 1 and side 1 is build 2. Function records, comment spans and
 * macro uses count lines from 1, while hunks, rows and ranges count them from 0, so expected
 * values are often one lower than the input.
 */
#include "views/viewers/comparison/diff_comparison.h"

#include "tests/support/outside_programs.h"
#include "views/viewers/comparison/tests/diff_corpus.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

// Declared outside the unnamed namespace so that googletest can find it through the argument's
// type when it prints hunks of a failed comparison.
void PrintTo(const DiffLines& d, std::ostream* os);

namespace {

class LineMatching : public ::testing::Test {
protected:
    // The diff program is set for the whole process and not per comparison, so TearDown has to put
    // the usual path back for tests that run later.
    void SetUp() override { SetDiffProgram(outside::Path("diff")); }
    void TearDown() override { SetDiffProgram("/usr/bin/diff"); }

    // Two sources; the copies diff reads are copies of them.
    void Sources(const std::string& a, const std::string& b) {
        // The copies get names of their own, so the four files can lie side by side in one folder.
        for (int s = 0; s < 2; ++s) {
            cmp.side[s].sourcePath = tmp.Write(s ? "b.c" : "a.c", s ? b : a);
            cmp.side[s].copyPath = tmp.Write(s ? "b.c_Dst" : "a.c_Src", s ? b : a);
        }
        // Must come after the copies are written. A test that calls Sources a second time gets new
        // line counts this way, but keeps the functions, comments and switches it set before.
        cmp.CountCopyLines();
    }
    static AnalyzedFunctionRecord Function(int first, int middle, int last, int firstColumn = 0) {
        AnalyzedFunctionRecord f;
        f.firstLine = first;
        f.middleLine = middle;
        f.lastLine = last;
        f.firstColumn = firstColumn;
        return f;
    }
    // The order matters: the diff fills the hunks, the marks are reset for them, and
    // post-processing comes last. What a test reads afterwards is the processed list, in which
    // hunks may have been dropped, split or added.
    void Compare(bool words) {
        if (words)
            cmp.DiffByWords();
        else
            cmp.DiffWholeFiles();
        cmp.ResetDiffMarks();
        cmp.PostProcessDiff();
    }
    // Gives a plain vector, which EXPECT_EQ can compare with a braced list of hunks.
    std::vector<DiffLines> Hunks() const { return cmp.hunks; }

    difftest::TempFolder tmp;
    DiffComparison cmp;
};

// Words as a second reading gives them: split at the separators, then each
// delimiter apart.
std::vector<std::string> OtherTokenizer(const std::string& line) {
    std::vector<std::string> words;
    // The first alternative takes one delimiter, the second a run of ordinary characters. Blank,
    // tab, carriage return and backslash are in neither, so the iterator steps over them and they
    // only separate words. The sign = is no delimiter, so a=1 stays one word, while p->q gives
    // four.
    static const std::regex token(R"([.,:;?\[\](){}<>`'!"#$%&^~|@+\-/]|[^ \t\r\\.,:;?\[\](){}<>`'!"#$%&^~|@+\-/]+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), token); it != std::sregex_iterator(); ++it)
        words.push_back(it->str());
    return words;
}

TEST_F(LineMatching, WordFilesHoldOneWordALine) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"a(b)", {"a", "(", "b", ")"}},
        {"x\\y\tz\rw", {"x", "y", "z", "w"}},
        {"  int a=1;  ", {"int", "a=1", ";"}},
        {"", {}},
        {"\\", {}},
        {"p->q", {"p", "-", ">", "q"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // Both ends of a cut are inclusive, hence the + 1. In "  int a=1;  " the first word runs
        // from 2 to 4, which is a substring of 3 characters.
        for (auto [f, l] : CutWordLine(c.line)) got.push_back(c.line.substr(std::size_t(f), std::size_t(l - f + 1)));
        EXPECT_EQ(got, c.words) << c.line;
    }
    std::size_t lines = 0;
    for (const char* name : {"cmd.c", "cmd_edited.c", "zp_program_new.cpp"}) {
        const std::string path = difftest::Fixture(name);
        const auto source = difftest::ReadLines(path);
        // A new map for each file, because word indices start again at 0 with each word file.
        WordPositionMap positions;
        const std::string wordFile = tmp.path + "/w";
        ASSERT_TRUE(WriteWordFile(path, 1, int(source.size()), positions, wordFile));
        const auto written = difftest::ReadLines(wordFile);
        std::vector<std::string> want;
        for (const std::string& l : source)
            for (const std::string& w : OtherTokenizer(l)) want.push_back(w);
        EXPECT_EQ(written, want) << name;
        // ASSERT and not EXPECT, since the loop below uses the map's indices to reach into the
        // written lines.
        ASSERT_EQ(positions.size(), written.size());
        // Takes the way back: the position stored for a word must cut that same word out of the
        // source line. The stored line counts from 0, though the range given to WriteWordFile
        // starts at 1.
        for (const auto& [index, pos] : positions)
            EXPECT_EQ(source[std::size_t(pos.line)].substr(std::size_t(pos.first), std::size_t(pos.last - pos.first + 1)),
                      written[std::size_t(index)]);
        lines += source.size();
    }
    // Keeps the loop from passing on fixtures that could not be read, where two empty word lists
    // would agree.
    EXPECT_GT(lines, 1000u);
    WordPositionMap none;
    // A range of -1 to -1 means no lines: the call succeeds and leaves an empty word file,
    // replacing the one written to the same path above. A source that does not exist is a failure
    // instead.
    EXPECT_TRUE(WriteWordFile(difftest::Fixture("cmd.c"), -1, -1, none, tmp.path + "/w"));
    EXPECT_TRUE(difftest::ReadLines(tmp.path + "/w").empty());
    EXPECT_FALSE(WriteWordFile(tmp.path + "/missing", 1, 2, none, tmp.path + "/w"));
}

TEST_F(LineMatching, WordRangesAreDiffOverTheWordFiles) {
    Sources(difftest::ReadLines(difftest::Fixture("cmd.c")).empty() ? "" : "", "");
    cmp.side[0].copyPath = tmp.Write("a_Src", "");
    std::ifstream a(difftest::Fixture("cmd.c")), b(difftest::Fixture("cmd_edited.c"));
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    Sources(sa.str(), sb.str());
    // The range is the whole of both files, so the result can be compared with one diff run over
    // complete word files.
    cmp.DiffFunctionWords(1, cmp.side[0].lineCount, 1, cmp.side[1].lineCount);
    // The oracle: diff's word-index groups over the same word files, mapped by hand.
    WordPositionMap p1, p2;
    // The reference uses the same word files as the code under test. This test therefore covers
    // the grouping and the mapping back to columns; the cutting into words is checked against
    // OtherTokenizer above.
    WriteWordFile(cmp.side[0].copyPath, 1, cmp.side[0].lineCount, p1, tmp.path + "/o1");
    WriteWordFile(cmp.side[1].copyPath, 1, cmp.side[1].lineCount, p2, tmp.path + "/o2");
    std::istringstream groups(outside::Run({"diff", "--unchanged-group-format=", "--old-group-format=%df %dl\n",
                                            "--new-group-format=%dF %dL\n",
                                            "--changed-group-format=%df %dl\n%dF %dL\n", "--", tmp.path + "/o1",
                                            tmp.path + "/o2"})
                                  .out);
    // Each output line is one side's range; old lines of a change come first.
    std::map<int, std::vector<WordRange>> want[2];
    // Lower case f and l are the first and last line of the group in the old file, upper case
    // those in the new one. The leading o or n names the side, so a changed group can print two
    // lines and the loop below still knows where each belongs.
    std::string outFull = outside::Run({"diff", "--unchanged-group-format=", "--old-group-format=o %df %dl\n",
                                        "--new-group-format=n %dF %dL\n",
                                        "--changed-group-format=o %df %dl\nn %dF %dL\n", "--", tmp.path + "/o1",
                                        tmp.path + "/o2"})
                              .out;
    std::istringstream in(outFull);
    char which;
    int f, l;
    std::size_t words = 0;
    while (in >> which >> f >> l) {
        const WordPositionMap& p = which == 'o' ? p1 : p2;
        auto& m = want[which == 'o' ? 0 : 1];
        // diff counts lines from 1 and the position map from 0. A line "o 5 7" therefore visits
        // words 4, 5 and 6.
        for (int w = f - 1; w <= l - 1; ++w) {
            const WordPosition& pos = p.at(w);
            WordRange r{pos.line, pos.first, pos.last};
            auto& v = m[pos.line];
            // A range is listed once for its line, in the order diff reports it. The order counts,
            // because the maps are compared as a whole, vectors included.
            if (std::find(v.begin(), v.end(), r) == v.end()) v.push_back(r);
            ++words;
        }
    }
    // Two empty maps would be equal as well, so the fixtures must really differ in more than 20
    // words.
    EXPECT_GT(words, 20u);
    EXPECT_EQ(cmp.side[0].wordRanges, want[0]);
    EXPECT_EQ(cmp.side[1].wordRanges, want[1]);
}

// A line break is not a word, so both texts give the same word list although build 2 has one line
// more.
TEST_F(LineMatching, ReflowedStatementIsNoChangeInWordUnits) {
    Sources("int f(void)\n{\n    return g(1, 2);\n}\n", "int f(void)\n{\n    return g(1,\n             2);\n}\n");
    cmp.switches = {true, true, true, true, false};
    // Both sides use the same key, 7, which is what makes the two records a pair.
    cmp.side[0].functions[7] = Function(1, 2, 4);
    cmp.side[1].functions[7] = Function(1, 2, 5);
    Compare(true);
    EXPECT_TRUE(Hunks().empty());
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < cmp.side[s].rows.DisplayLineCount(); ++r) {
            // Only the changed kind is ruled out. Build 2 has an additional line, so the test
            // leaves open what other kind its rows may have.
            EXPECT_NE(cmp.side[s].rows.Kind(r), kRowChanged) << s << " " << r;
            EXPECT_NE(cmp.side[s].marks[std::size_t(r)], kRowChanged) << s << " " << r;
        }
    EXPECT_TRUE(cmp.side[0].wordRanges.empty());
    // A real change in the same place stays, with its words.
    Sources("int f(void)\n{\n    return g(1, 2);\n}\n", "int f(void)\n{\n    return g(1,\n             3);\n}\n");
    Compare(true);
    EXPECT_EQ(Hunks(), (std::vector<DiffLines>{{1, 2, 2, 2, 3}}));
    EXPECT_EQ(cmp.side[1].wordRanges.at(3), (std::vector<WordRange>{{3, 13, 13}}));
    EXPECT_TRUE(cmp.side[0].functionRows.count(1));
}

TEST_F(LineMatching, CommentOnlyChanges) {
    const std::string a = "/* old head */\nint f(int x)\n{\n    int a = x;\n    int b = a; /* one */\n    return b;\n}\n";
    const std::string b = "/* new head */\nint f(int x)\n{\n    int a = x + 1;\n    int b = a; /* two */\n    return b + 1;\n}\n";
    // The third switch compares header comments and the fourth comments inside functions; with a
    // switch off, changes in that sort of comment are to disappear. Clear comes first because the
    // same object goes through three settings.
    auto setUp = [&](bool headers, bool comments) {
        cmp.Clear();
        Sources(a, b);
        cmp.switches = {true, false, headers, comments, false};
        for (int s = 0; s < 2; ++s) {
            cmp.side[s].functions = {{1, Function(1, 2, 7)}};  // from its header comment on
            // Lines count from 1, columns from 0, and the last column is included. The header
            // comment has 14 characters, so it runs from 0 to 13; the other one begins after "
            // int b = a; " at column 15 and ends at 23.
            cmp.side[s].comments = {{1, 0, 1, 13}, {5, 15, 5, 23}};
        }
    };
    setUp(false, false);
    Compare(false);
    // The header hunk goes; the three-line change splits round its middle line.
    EXPECT_EQ(Hunks(), (std::vector<DiffLines>{{1, 3, 3, 3, 5}, {1, 5, 5, 3, 5}}));
    EXPECT_EQ(cmp.side[0].rows.Kind(0), kRowEqual);
    EXPECT_EQ(cmp.side[0].rows.Kind(4), kRowEqual);
    EXPECT_EQ(cmp.side[1].rows.Kind(4), kRowEqual);
    EXPECT_EQ(cmp.side[0].marks[4], 0);
    EXPECT_EQ(cmp.side[0].rows.Kind(3), kRowChanged);
    // The last member tells a header comment (true) from one inside a function (false).
    EXPECT_EQ(cmp.side[0].commentRanges.at(0), (std::vector<CommentRange>{{0, 13, true}}));
    EXPECT_EQ(cmp.side[0].commentRanges.at(4), (std::vector<CommentRange>{{15, 23, false}}));

    setUp(false, true);  // in-function comments compared
    Compare(false);
    EXPECT_EQ(Hunks(), (std::vector<DiffLines>{{1, 3, 5, 3, 5}}));
    setUp(true, true);   // no step at all
    Compare(false);
    EXPECT_EQ(Hunks(), (std::vector<DiffLines>{{1, 0, 0, 0, 0}, {1, 3, 5, 3, 5}}));
    // Comment ranges are recorded for comments left out of the comparison; with both sorts
    // compared there are none.
    EXPECT_TRUE(cmp.side[0].commentRanges.empty());
}

TEST_F(LineMatching, CommentEditsAloneLeaveNothing) {
    // In-function comments changed on three lines, line counts kept.
    const std::string a = "int f(void)\n{\n    int a; /* x */\n    /* y */ int b;\n    return a /* z */ + b;\n}\n";
    const std::string b = "int f(void)\n{\n    int a; /* xx */\n    /* yy */ int b;\n    return a /* zz */ + b;\n}\n";
    Sources(a, b);
    cmp.switches = {true, false, false, false, false};
    // The comments stand behind, before and in the middle of code on three neighbouring lines.
    // diff sees one hunk of three lines, and it may go only if each of them is equal without its
    // comment.
    const std::list<CommentBlock> c1 = {{3, 11, 3, 17}, {4, 4, 4, 10}, {5, 13, 5, 19}};
    const std::list<CommentBlock> c2 = {{3, 11, 3, 18}, {4, 4, 4, 11}, {5, 13, 5, 20}};
    cmp.side[0].functions = {{1, Function(1, 2, 6)}};
    cmp.side[1].functions = {{1, Function(1, 2, 6)}};
    cmp.side[0].comments = c1;
    cmp.side[1].comments = c2;
    Compare(false);
    EXPECT_TRUE(Hunks().empty());
    // As diff says of the two texts with those spans cut.
    auto cutAll = [](std::string text, const std::list<CommentBlock>& spans) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        // Cuts from the last span to the first, so that an erased span would not move the columns
        // of an earlier one on the same line. It works within one line, so spans across lines
        // cannot be used here.
        for (auto it = spans.rbegin(); it != spans.rend(); ++it)
            lines[std::size_t(it->firstLine - 1)].erase(std::size_t(it->firstColumn),
                                                        std::size_t(it->lastColumn - it->firstColumn + 1));
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    };
    const std::string x = tmp.Write("x", cutAll(a, c1)), y = tmp.Write("y", cutAll(b, c2));
    // Exit code 0 is diff's answer for files without differences.
    EXPECT_EQ(outside::Run({"diff", x, y}).exitCode, 0);
}

TEST_F(LineMatching, ChangedMacroAddsAChange) {
    std::string a, b;
    for (int i = 1; i <= 20; ++i) {
        a += "line" + std::to_string(i) + "\n";
        b += (i == 15 ? "changed" : "line" + std::to_string(i)) + "\n";
    }
    b = "extra\n" + b;  // build 2 is one line further down
    Sources(a, b);
    cmp.switches = {true, false, true, true, true};
    AnalyzedFunctionRecord f1 = Function(5, 6, 18), f2 = Function(6, 7, 19);
    f1.macroUses["LIMIT"] = 10;
    f2.macroUses["LIMIT"] = 11;
    cmp.side[0].functions = {{3, f1}};
    cmp.side[1].functions = {{3, f2}};
    cmp.macroInfo = [](int build, std::uint64_t, int line, const std::string& name) {
        return MacroTexts{"#define " + name, build == 0 && line == 10 ? "4" : "6"};
    };
    Compare(false);
    EXPECT_EQ(Hunks(), (std::vector<DiffLines>{{0, 0, 0, 0, 0}, {1, 9, 9, 10, 10}, {1, 14, 14, 15, 15}}));
    // Notes, kinds and marks go by display row, and the line inserted in build 2 can shift rows
    // against text lines, so the lines are translated first.
    const int r1 = cmp.side[0].rows.TextLineToDisplayLine(9), r2 = cmp.side[1].rows.TextLineToDisplayLine(10);
    EXPECT_EQ(cmp.side[0].macroNotes.at(r1), std::vector<std::u16string>{u"#define LIMIT"});
    EXPECT_EQ(cmp.side[1].macroNotes.at(r2), std::vector<std::u16string>{u"#define LIMIT"});
    EXPECT_EQ(cmp.side[0].rows.Kind(r1), kRowChanged);
    EXPECT_EQ(cmp.side[1].marks[std::size_t(r2)], kRowChanged);
}

TEST_F(LineMatching, MacroDefinedFunctionWithoutBuildTwoRange) {
    Sources("M(f)\n{\n  a;\n}\n", "M(f)\n{\n  b;\n}\n");
    cmp.switches = {true, true, true, true, false};
    AnalyzedFunctionRecord f = Function(1, 2, 4);
    f.macroName = "M";
    cmp.side[0].functions = {{1, f}};
    cmp.side[1].functions = {{1, f}};
    // Build 1 alone gets a range for M. The record's macro name leads to it, and the same lookup
    // finds nothing for build 2.
    cmp.side[0].macroRanges["M"] = {1, 4};
    cmp.DiffByWords();
    // Build 2's side had no lines: all of build 1's words are deleted ones.
    EXPECT_EQ(cmp.side[0].wordRanges.size(), 4u);
    EXPECT_TRUE(cmp.side[1].wordRanges.empty());
}

TEST_F(LineMatching, OddAnalysisResultsDoNotCrash) {
    Sources("a\nb\nc\n", "a\nB\nc\nd\n");
    cmp.switches = {true, true, false, false, true};
    cmp.macroInfo = [](int, std::uint64_t, int, const std::string&) { return MacroTexts{"x", "y"}; };
    AnalyzedFunctionRecord backwards = Function(3, 2, 1);
    backwards.macroUses["Q"] = 99;
    AnalyzedFunctionRecord past = Function(50, 60, 70);
    past.macroUses["Q"] = -4;
    for (int s = 0; s < 2; ++s) {
        cmp.side[s].functions = {{1, backwards}, {2, past}, {3, Function(1, 1, 3)}};
        cmp.side[s].comments = {{3, 5, 1, 0}, {1, 0, 9, 40}, {2, 100, 2, 200}, {-3, 0, -1, 0}, {1, 0, 1, 0}};
    }
    // Nothing is expected of the hunks here; both ways of comparing just have to come back.
    Compare(true);
    Compare(false);
    // The odd records stay in place, so they now meet texts without a single line.
    Sources("", "");
    Compare(true);
    EXPECT_TRUE(Hunks().empty());
    EXPECT_TRUE(SplitFileAtLine(cmp.side[0].copyPath, 1));
}

TEST_F(LineMatching, SplitFileAtLineIsHeadAndTail) {
    // Reads the file as a whole instead of joining the result of ReadLines, because the line ends
    // count in the comparison below.
    const std::string path = tmp.Write("s", difftest::ReadLines(difftest::Fixture("cmd.c")).size() ? [] {
        std::ifstream in(difftest::Fixture("cmd.c"));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }() : "");
    for (int n : {1, 2, 60, 119, 120, 500}) {
        ASSERT_TRUE(SplitFileAtLine(path, n));
        auto read = [](const std::string& p) {
            std::ifstream in(p, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            return ss.str();
        };
        EXPECT_EQ(read(path + "U"), outside::Run({"head", "-n", std::to_string(n - 1), path}).out) << n;
        EXPECT_EQ(read(path + "L"), outside::Run({"tail", "-n", "+" + std::to_string(n), path}).out) << n;
    }
    EXPECT_FALSE(SplitFileAtLine(tmp.path + "/missing", 3));
}

TEST_F(LineMatching, AlignedAtAFunction) {
    std::ifstream a(difftest::Fixture("cmd.c")), b(difftest::Fixture("cmd_edited.c"));
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    Sources(sa.str(), sb.str());
    // cmd_status: lines 71..83 in cmd.c, 55..67 in the copy.
    cmp.side[0].functions = {{9, Function(71, 71, 83)}};
    cmp.side[1].functions = {{9, Function(55, 55, 67)}};
    cmp.cursorLine = 75;
    int boxes = 0;
    cmp.noFunctionPair = [&] { ++boxes; };
    ASSERT_TRUE(cmp.DiffAlignedAtFunction());
    EXPECT_EQ(boxes, 0);
    DiffLinesArray upper, lower;
    std::string e;
    upper.RunDiff(cmp.side[0].copyPath + "U", cmp.side[1].copyPath + "U", e, false);
    lower.RunDiff(cmp.side[0].copyPath + "L", cmp.side[1].copyPath + "L", e, false);
    std::vector<DiffLines> want(upper.begin(), upper.end());
    for (DiffLines h : lower) want.emplace_back(h.kind, h.first1 + 70, h.last1 + 70, h.first2 + 54, h.last2 + 54);
    EXPECT_EQ(Hunks(), want);
    // Without a hunk in the lower part the shift would go unchecked.
    ASSERT_FALSE(lower.empty());
    cmp.ResetDiffMarks();
    // The purpose of the alignment: the function's first line stands on the same display row on
    // both sides.
    EXPECT_EQ(cmp.side[0].rows.TextLineToDisplayLine(70), cmp.side[1].rows.TextLineToDisplayLine(54));
    // Outside every function: the box, then the whole files.
    cmp.cursorLine = 2;
    ASSERT_TRUE(cmp.DiffAlignedAtFunction());
    EXPECT_EQ(boxes, 1);
    DiffLinesArray whole;
    whole.RunDiff(cmp.side[0].copyPath, cmp.side[1].copyPath, e, false);
    EXPECT_EQ(Hunks(), std::vector<DiffLines>(whole));
}

}  // namespace

namespace {

TEST(FunctionPositions, AMovedFunctionAsksForAlignment) {
    DiffComparison cmp;
    AnalyzedFunctionRecord f1, f2, other;
    f1.firstLine = 10;
    f1.lastLine = 20;
    other.firstLine = 30;
    other.lastLine = 40;
    cmp.side[0].functions = {{1, f1}, {2, other}};
    struct Case {
        int build2First, l1, l2;
        bool match;
    } cases[] = {
        {10, 14, 14, true},   // same place
        {13, 14, 17, true},   // three lines further down, and the cursors agree
        {40, 14, 17, false},  // moved elsewhere
        {40, 2, 2, true},     // the cursor is in no function
    };
    for (const Case& c : cases) {
        f2.firstLine = c.build2First;
        f2.lastLine = c.build2First + 10;
        cmp.side[1].functions = {{1, f2}};
        EXPECT_EQ(cmp.FunctionPositionsMatch(c.l1, c.l2), c.match) << c.build2First << " " << c.l1 << " " << c.l2;
    }
    cmp.side[1].functions.clear();
    EXPECT_TRUE(cmp.FunctionPositionsMatch(14, 14)) << "no build-2 counterpart";
}

}  // namespace
